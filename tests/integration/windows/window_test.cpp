// The real client under Windows on the panel and core stand-ins: signed in through its login
// window, connected (the registry points at 127.0.0.1:7890), disconnected (the user's earlier
// setting back exactly), and ended as Task Manager ends a program (proxy off, no core).
#include <gtest/gtest.h>

#include <filesystem>

#include "app/base/logger.h"
#include "app/base/storage.h"
#include "app/base/utils.h"
#include "app/platform/ownership.h"
#include "tests/integration/windows/internet_settings.h"
#include "tests/integration/windows/windows_client.h"
#include "tests/support/core_stand_in.h"
#include "tests/support/testenv.h"
#include "tests/ui/login/panel_fixture.h"

namespace fs = std::filesystem;

namespace {

using winclient::Client;
using winclient::port_open;
using winclient::process_gone;

constexpr int MIXED_PORT = 7890;
constexpr int CONTROLLER_PORT = 9097;

std::string client_log() {
    return testenv::read_file(logger::log_path());
}

// A user whose machine already had a proxy of its own, with a PAC address beside it.
const inet::Values EARLIER{1, L"proxy.corp.example:3128", L"*.corp.example;<local>",
                           L"http://wpad.corp.example/proxy.pac"};

class WindowsClient : public ::testing::Test {
  protected:
    void SetUp() override {
        testenv::reset_state();
        testenv::install_core_stand_in();
        panel::origin();
        testenv::write_file(testenv::app_dir() + "/defaults.json", panel::overrides().dump());
        platform::remove_core_record(testenv::core_runtime_dir());
        inet::write(EARLIER);
    }
    void TearDown() override { storage::reset_for_tests(); }

    std::vector<std::string> args(bool sign_in) const {
        std::vector<std::string> a = {testenv::bin_dir() + "/quillvane-test-client.exe",
                                      testenv::app_dir(), "--connect"};
        if (sign_in) a.insert(a.end(), {"--sign-in", panel::DEMO_EMAIL, panel::DEMO_PASSWORD});
        return a;
    }

    // Waits for the connected window; answers the core's process id.
    int connect(Client& client) {
        EXPECT_FALSE(client.wait_line("SIGNED IN", 60).empty()) << client_log();
        const std::string line = client.wait_line("CONNECTED ", 60);
        EXPECT_FALSE(line.empty()) << client_log();
        int core = -1, guardian = -1;
        std::sscanf(line.c_str(), "CONNECTED %d %d", &core, &guardian);
        return core;
    }

    static void expect_ours(const inet::Values& v) {
        EXPECT_EQ(v.enable, 1u);
        EXPECT_EQ(inet::narrow(v.server), "127.0.0.1:7890");
        // The user's own exceptions stay, ours join them.
        const std::string exceptions = ";" + inet::narrow(v.override_list) + ";";
        for (const char* host : {";localhost;", ";127.*;", ";<local>;", ";*.corp.example;"})
            EXPECT_NE(exceptions.find(host), std::string::npos) << host << " in " << exceptions;
        // A PAC address would win over the server in WinINet.
        EXPECT_TRUE(v.pac.empty()) << inet::narrow(v.pac);
    }
};

TEST_F(WindowsClient, SignInConnectDisconnectGivesTheEarlierSettingBack) {
    Client client(args(true));
    ASSERT_TRUE(client.started());
    const int core = connect(client);
    ASSERT_GT(core, 0) << client_log();
    expect_ours(inet::read());
    EXPECT_FALSE(process_gone(core));
    EXPECT_TRUE(port_open(MIXED_PORT));
    EXPECT_TRUE(port_open(CONTROLLER_PORT));
    // The stand-in's own output reaches the core log through the launcher.
    EXPECT_TRUE(testenv::eventually(
        [] {
            return testenv::read_file(testenv::core_runtime_dir() + "/mihomo.log")
                       .find("Mixed(http+socks) proxy listening") != std::string::npos;
        },
        5));

    testenv::write_file(testenv::app_dir() + "/disconnect", "");
    ASSERT_FALSE(client.wait_line("DISCONNECTED", 30).empty()) << client_log();
    EXPECT_TRUE(inet::read() == EARLIER) << inet::narrow(inet::read().server);
    EXPECT_TRUE(testenv::eventually([&] { return process_gone(core); }, 3));
    EXPECT_TRUE(testenv::eventually([] { return !port_open(CONTROLLER_PORT); }, 3));

    // Ended now, the proxy it no longer owns is left alone by its guardian.
    ASSERT_TRUE(client.kill());
    EXPECT_NE(client.wait_exit(10), -1);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_TRUE(inet::read() == EARLIER);
}

TEST_F(WindowsClient, KilledClientLeavesNeitherProxyNorCore) {
    Client client(args(true));
    ASSERT_TRUE(client.started());
    const int core = connect(client);
    ASSERT_GT(core, 0) << client_log();
    expect_ours(inet::read());
    ASSERT_TRUE(fs::exists(platform::core_record_path(testenv::core_runtime_dir())));

    ASSERT_TRUE(client.kill());
    EXPECT_NE(client.wait_exit(5), -1);
    EXPECT_TRUE(testenv::eventually([] { return inet::read().enable == 0; }, 3)) << client_log();
    // The job ends the launcher, and the stand-in behind it ends with its connection.
    EXPECT_TRUE(testenv::eventually([&] { return process_gone(core); }, 3));
    EXPECT_TRUE(testenv::eventually(
        [] { return !port_open(CONTROLLER_PORT) && !port_open(MIXED_PORT); }, 3));
    EXPECT_NE(client_log().find("守护进程已关闭系统代理"), std::string::npos) << client_log();
}

TEST_F(WindowsClient, ASecondClientLeavesTheFirstInCharge) {
    Client first(args(true));
    ASSERT_TRUE(first.started());
    const int core = connect(first);
    ASSERT_GT(core, 0) << client_log();

    // The same user starts it again: the second hands over and leaves, nothing changes.
    Client second({testenv::bin_dir() + "/quillvane-test-client.exe", testenv::app_dir()});
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.wait_exit(20), 0) << client_log();
    EXPECT_TRUE(second.wait_line("READY", 0.5).empty());
    EXPECT_FALSE(process_gone(core));
    expect_ours(inet::read());
    EXPECT_EQ(first.wait_exit(0.5), -1) << "the first client ended";
}

}  // namespace
