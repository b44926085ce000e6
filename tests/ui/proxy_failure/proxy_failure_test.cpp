// A desktop whose proxy setting cannot be changed, the case where a connect used to claim
// success with the proxy untouched: GSettings with only its memory backend (no dconf; a process
// of its own, because GIO picks its backend once per process), or on Windows an Internet
// Settings key this user may only read.
#include <gtest/gtest.h>

#include <QLabel>
#include <cstdlib>

#ifdef _WIN32
// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on
#endif

#include "app/base/config.h"
#include "app/base/storage.h"
#include "app/core/controller.h"
#include "app/core/system_proxy.h"
#include "app/ui/dialogs/message_dialog.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/main_window/main_window_probe.h"
#include "app/ui/pages/dashboard/dashboard_page.h"
#include "app/ui/style/qt_text.h"
#include "app/ui/widgets/elided_label.h"
#include "tests/support/testenv.h"
#include "tests/ui/login/panel_fixture.h"
#include "tests/ui/main_window/window_env.h"

namespace {

using testenv::wait_until;

#ifdef _WIN32
// The Internet Settings key made read-only for this user, as a policy would, for the run.
class ReadOnlySettings : public ::testing::Environment {
  public:
    void SetUp() override {
        RegCreateKeyExW(HKEY_CURRENT_USER, KEY, 0, nullptr, 0, KEY_READ | WRITE_DAC, nullptr, &key_,
                        nullptr);
        PSECURITY_DESCRIPTOR read_only = nullptr;
        ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;KR;;;WD)", SDDL_REVISION_1,
                                                             &read_only, nullptr);
        RegSetKeySecurity(key_, DACL_SECURITY_INFORMATION, read_only);
        LocalFree(read_only);
    }
    void TearDown() override {
        PSECURITY_DESCRIPTOR open = nullptr;
        ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;KA;;;WD)", SDDL_REVISION_1,
                                                             &open, nullptr);
        RegSetKeySecurity(key_, DACL_SECURITY_INFORMATION, open);
        LocalFree(open);
        RegCloseKey(key_);
    }

  private:
    static constexpr const wchar_t* KEY =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
    HKEY key_ = nullptr;
};
const auto* const g_read_only = ::testing::AddGlobalTestEnvironment(new ReadOnlySettings);
#else
// Before anything in the process opens GSettings.
class MemoryBackend : public ::testing::Environment {
  public:
    void SetUp() override {
        setenv("GSETTINGS_BACKEND", "memory", 1);
        unsetenv("XDG_CURRENT_DESKTOP");
    }
};
const auto* const g_memory = ::testing::AddGlobalTestEnvironment(new MemoryBackend);
#endif

TEST(ProxyFailure, ConnectShowsTheFailureWithTheAddressAndStopsTheCore) {
    testenv::reset_state();
    panel::origin();
    panel::reset();
    winenv::install_core();
    winenv::clear_controller_port();
    MessageDialog::script();

    const Json session = winenv::demo_session();
    storage::set(storage::Key::AuthData, session["auth_data"]);
    storage::set(storage::Key::IsLogin, true);
    auto win = std::make_unique<MainWindow>(session);
    win->show();
    const MainWindowProbe probe(*win);
    ASSERT_TRUE(wait_until([&] { return !probe.sub_data().empty(); }));

    win->toggle_connection();
    ASSERT_TRUE(wait_until([&] { return !win->start_in_flight(); }));

    ASSERT_EQ(MessageDialog::shown().size(), 1);
    const auto dialog = MessageDialog::shown()[0];
    EXPECT_EQ(dialog.title, u8("连接失败"));
    EXPECT_TRUE(dialog.text.contains(u8("无法设置系统代理"))) << dialog.text.toStdString();
    EXPECT_TRUE(dialog.text.contains(u8("请手动将系统代理设为 127.0.0.1:7890")))
        << dialog.text.toStdString();
    EXPECT_TRUE(probe.dashboard()->sub_hint()->text().startsWith(u8("连接失败：")));
    EXPECT_FALSE(probe.dashboard()->connected());
    EXPECT_FALSE(probe.core()->running());
    EXPECT_FALSE(probe.core()->proxy_on());
    EXPECT_TRUE(wait_until([] { return !is_port_listening(config::CONTROLLER_PORT); }, 5000))
        << "the core was left running";
    EXPECT_NE(probe.header_title()->text(), u8("加速成功"));

    win.reset();
    MessageDialog::end_script();
}

}  // namespace
