// The proxy and the core never outlive the client: the real client process on the stand-ins,
// ended by kill -9, by SIGTERM/SIGINT/SIGHUP, and started again after a power cut.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/base/json.h"
#include "app/base/logger.h"
#include "app/base/storage.h"
#include "app/base/utils.h"
#include "app/panel/api.h"
#include "app/platform/ownership.h"
#include "app/platform/process.h"
#include "app/platform/quit_signals.h"
#include "tests/support/client_run.h"
#include "tests/support/core_stand_in.h"
#include "tests/support/testenv.h"
#include "tests/ui/login/panel_fixture.h"

namespace fs = std::filesystem;

namespace {

using clientrun::Client;
using clientrun::process_gone;
using clientrun::proxy_on_in_keyfile;
using clientrun::within;

std::string driver() {
    return testenv::bin_dir() + "/quillvane-test-client";
}

std::string runtime() {
    return testenv::core_runtime_dir();
}

std::string client_log() {
    return testenv::read_file(logger::log_path());
}

class ClientLifetime : public ::testing::Test {
  protected:
    void SetUp() override {
        testenv::reset_state();
        testenv::install_core_stand_in();
        panel::origin();
        testenv::write_file(testenv::app_dir() + "/defaults.json", panel::overrides().dump());
        std::error_code ec;
        fs::remove(clientrun::keyfile_path(), ec);
        platform::remove_core_record(runtime());
    }
    void TearDown() override { storage::reset_for_tests(); }

    // A stored session, so that the client opens its main window at once.
    void sign_in() {
        ApiClient api;
        const Json payload = api.login(panel::DEMO_EMAIL, panel::DEMO_PASSWORD);
        std::string auth = utils::as_text(utils::field(payload, "auth_data"));
        if (auth.empty()) auth = utils::as_text(utils::field(payload, "token"));
        storage::set(storage::Key::IsLogin, true);
        storage::set(storage::Key::AuthData, auth);
        storage::set(storage::Key::Token, utils::as_text(utils::field(payload, "token")));
        storage::reset_for_tests();
    }

    // Waits until the client has connected; answers the core's process id (and the guardian's).
    int connect(Client& client, int* guardian = nullptr) {
        const std::string line = client.wait_line("CONNECTED ", 40);
        EXPECT_FALSE(line.empty()) << client_log();
        if (line.empty()) return -1;
        // The switch may still be on its way to the file while the client already reads it.
        EXPECT_TRUE(within(2, proxy_on_in_keyfile));
        int core = -1, guard = -1;
        std::sscanf(line.c_str(), "CONNECTED %d %d", &core, &guard);
        if (guardian) *guardian = guard;
        return core;
    }
};

TEST_F(ClientLifetime, KilledClientLeavesNeitherProxyNorCore) {
    sign_in();
    Client client(driver(), testenv::app_dir(), true);
    const int core = connect(client);
    ASSERT_GT(core, 0);
    ASSERT_FALSE(process_gone(core));
    ASSERT_TRUE(fs::exists(platform::core_record_path(runtime())));

    ASSERT_EQ(::kill(client.pid(), SIGKILL), 0);
    EXPECT_EQ(client.wait_exit(5), 128 + SIGKILL);
    EXPECT_TRUE(within(3, [] { return !proxy_on_in_keyfile(); })) << client_log();
    EXPECT_TRUE(within(3, [&] { return process_gone(core); }));
    EXPECT_TRUE(within(3, [] { return !fs::exists(platform::core_record_path(runtime())); }));
    EXPECT_NE(client_log().find("守护进程已关闭系统代理"), std::string::npos) << client_log();
}

TEST_F(ClientLifetime, CoreEndsWithTheClientEvenWithoutTheGuardian) {
    sign_in();
    Client client(driver(), testenv::app_dir(), true);
    int guardian = -1;
    const int core = connect(client, &guardian);
    ASSERT_GT(core, 0);
    ASSERT_GT(guardian, 0);
    // Both at once, as a kill of everything the user runs would: the core's parent-death
    // signal still ends it, and the next start switches the orphaned proxy off.
    ASSERT_EQ(::kill(guardian, SIGKILL), 0);
    ASSERT_EQ(::kill(client.pid(), SIGKILL), 0);
    client.wait_exit(5);
    EXPECT_TRUE(within(3, [&] { return process_gone(core); }));
    EXPECT_TRUE(proxy_on_in_keyfile());

    Client next(driver(), testenv::app_dir(), false);
    ASSERT_FALSE(next.wait_line("READY", 20).empty()) << client_log();
    EXPECT_FALSE(proxy_on_in_keyfile());
    EXPECT_FALSE(fs::exists(platform::core_record_path(runtime())));
    ::kill(next.pid(), SIGTERM);
    EXPECT_EQ(next.wait_exit(10), 0);
}

TEST_F(ClientLifetime, QuitSignalsTakeTheQuitPath) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        testenv::reset_state();
        sign_in();
        Client client(driver(), testenv::app_dir(), true);
        const int core = connect(client);
        ASSERT_GT(core, 0);
        const std::string settings_before = testenv::read_file(storage::settings_path());

        ASSERT_EQ(::kill(client.pid(), sig), 0);
        EXPECT_EQ(client.wait_exit(10), 0);
        // Switched off by the client itself, not left to the guardian.
        EXPECT_FALSE(proxy_on_in_keyfile());
        EXPECT_TRUE(within(1, [&] { return process_gone(core); }));
        EXPECT_FALSE(fs::exists(platform::core_record_path(runtime())));
        const std::string log = client_log();
        EXPECT_NE(log.find(std::string("收到 ") + platform::signal_name(sig)), std::string::npos);
        EXPECT_NE(log.find("核心已停止"), std::string::npos) << log;
        EXPECT_EQ(log.find("守护进程"), std::string::npos) << log;

        // Still readable and still signed in: nothing lost or half-written on the way out.
        const Json after = Json::parse(testenv::read_file(storage::settings_path()));
        const Json before = Json::parse(settings_before);
        for (const char* key : {"is_login", "auth_data", "token", "base_url", "theme_dark"})
            EXPECT_EQ(after.value(key, Json()), before.value(key, Json())) << key;
        EXPECT_GE(after.size(), before.size());
        EXPECT_EQ(after["is_login"], true);
    }
}

TEST_F(ClientLifetime, StartAfterPowerCutCleansUpBeforeTheFirstWindow) {
    struct Case {
        const char* label;
        bool core_left;  // a core of ours still runs from the earlier run
    } cases[] = {{"stale record, no core", false}, {"core of ours left running", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        testenv::reset_state();
        // A process that is gone (its id recorded) or a core of ours that still runs.
        testenv::write_file(runtime() + "/profile.yaml", "mixed-port: 7890\n");
        std::unique_ptr<Client> left;
        int pid;
        // A core file that only waits, started as the client starts its core.
        const std::string core = testenv::app_dir() + "/core/left-core";
        testenv::write_file(core, "#!/bin/sh\nsleep 60\n:\n");
        fs::permissions(core, fs::perms::owner_all);
        if (c.core_left) {
            pid = ::fork();
            if (pid == 0) {
                ::setpgid(0, 0);
                const std::string profile = runtime() + "/profile.yaml";
                ::execl(core.c_str(), core.c_str(), "-f", profile.c_str(),
                        static_cast<char*>(nullptr));
                _exit(127);
            }
            ASSERT_TRUE(within(5, [&] {
                return platform::is_core_of_ours(pid, runtime() + "/profile.yaml", core);
            }));
        } else {
            pid = ::fork();
            if (pid == 0) _exit(0);
            int st;
            ::waitpid(pid, &st, 0);
        }
        platform::write_core_record(runtime(), {pid, 999999, core});
        clientrun::write_proxy_on(7890);

        Client client(driver(), testenv::app_dir(), false);
        ASSERT_FALSE(client.wait_line("READY", 20).empty()) << client_log();
        // READY comes after the first window opened: the clean-up ran before it.
        EXPECT_FALSE(proxy_on_in_keyfile());
        EXPECT_FALSE(fs::exists(platform::core_record_path(runtime())));
        const std::string log = client_log();
        const auto cleaned = log.find("已清理上次遗留的失效系统代理");
        ASSERT_NE(cleaned, std::string::npos) << log;
        EXPECT_LT(cleaned, log.find("启动Quillvane PC 面板"));
        if (c.core_left) {
            int st = 0;
            EXPECT_TRUE(within(3, [&] { return ::waitpid(pid, &st, WNOHANG) == pid; }));
            EXPECT_NE(log.find("已结束上次遗留的核心进程 PID=" + std::to_string(pid)),
                      std::string::npos);
        }
        ::kill(client.pid(), SIGTERM);
        EXPECT_EQ(client.wait_exit(10), 0);
    }
}

TEST_F(ClientLifetime, ForeignProcessesAndProxiesAreLeftAlone) {
    // A process of another program under a recorded id, a pager whose arguments name our
    // profile, and a proxy that points elsewhere.
    const std::string profile = runtime() + "/profile.yaml";
    testenv::write_file(profile, "mixed-port: 7890\n");
    const int other = ::fork();
    if (other == 0) {
        ::execlp("tail", "tail", "-f", profile.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_TRUE(within(5, [&] {
        const auto argv = platform::process_argv(other);
        return !argv.empty() && argv.back() == profile;
    }));
    platform::write_core_record(runtime(), {other, 999999, testenv::core_stand_in_path()});
    clientrun::write_proxy_on(3128);

    Client client(driver(), testenv::app_dir(), false);
    ASSERT_FALSE(client.wait_line("READY", 20).empty()) << client_log();
    EXPECT_TRUE(proxy_on_in_keyfile());
    int st = 0;
    EXPECT_EQ(::waitpid(other, &st, WNOHANG), 0) << "the other program was ended";
    ::kill(other, SIGKILL);
    ::waitpid(other, &st, 0);
    ::kill(client.pid(), SIGTERM);
    EXPECT_EQ(client.wait_exit(10), 0);
}

TEST_F(ClientLifetime, SecondStartShowsTheRunningClientAndLeaves) {
    Client first(driver(), testenv::app_dir(), false);
    ASSERT_FALSE(first.wait_line("READY", 20).empty()) << client_log();
    Client second(driver(), testenv::app_dir(), false);
    EXPECT_EQ(second.wait_exit(10), 0);
    EXPECT_TRUE(within(5, [] {
        return client_log().find("再次启动：显示已打开的窗口") != std::string::npos;
    })) << client_log();
    EXPECT_NE(client_log().find("客户端已在运行，已切换到已打开的窗口"), std::string::npos);
    EXPECT_EQ(first.wait_exit(0.2), -1) << "the first client must keep running";
    ::kill(first.pid(), SIGTERM);
    EXPECT_EQ(first.wait_exit(10), 0);
}

TEST_F(ClientLifetime, DataFolderAndSettingsAreTheUsersAlone) {
    // An install made before: open modes everywhere.
    const std::string dir = utils::data_dir();
    storage::set(storage::Key::ThemeDark, false);
    ::chmod(dir.c_str(), 0755);
    ::chmod(storage::settings_path().c_str(), 0644);
    storage::reset_for_tests();

    Client client(driver(), testenv::app_dir(), false);
    ASSERT_FALSE(client.wait_line("READY", 20).empty()) << client_log();
    ::kill(client.pid(), SIGTERM);
    EXPECT_EQ(client.wait_exit(10), 0);
    auto mode = [](const std::string& p) {
        struct stat st {};
        ::stat(p.c_str(), &st);
        return st.st_mode & 0777;
    };
    EXPECT_EQ(mode(dir), 0700u);
    EXPECT_EQ(mode(storage::settings_path()), 0600u);
    // An atomic rewrite keeps the mode.
    storage::set(storage::Key::ThemeDark, true);
    EXPECT_EQ(mode(storage::settings_path()), 0600u);
    EXPECT_EQ(mode(logger::log_path()), 0600u);
}

}  // namespace
