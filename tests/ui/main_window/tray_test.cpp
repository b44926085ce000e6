// The tray icon and the theme that follows the desktop: both drive the window's own paths.
#include "app/ui/main_window/tray.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTest>

#include "app/base/storage.h"
#include "app/core/controller.h"
#include "app/core/system_proxy.h"
#include "app/ui/dialogs/choice_dialog.h"
#include "app/ui/dialogs/message_dialog.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/main_window/main_window_probe.h"
#include "app/ui/pages/mine/mine_page.h"
#include "app/ui/pages/mine/preferences_card.h"
#include "app/ui/style/qt_text.h"
#include "app/ui/style/theme.h"
#include "app/ui/widgets/arrow_combo_box.h"
#include "tests/support/testenv.h"
#include "tests/ui/main_window/window_env.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "tests/support/fake_portal.h"
#endif

namespace {

using testenv::wait_until;

// The desktop's light or dark switch, in the portal's words (1 dark, 2 light): a fake portal on
// Linux, the per-user AppsUseLightTheme value on Windows.
class DesktopScheme {
  public:
#ifdef _WIN32
    explicit DesktopScheme(unsigned scheme) {
        set(scheme);
    }
    bool ready() const {
        return true;
    }
    void set(unsigned scheme) {
        const DWORD light = scheme == 1 ? 0 : 1;
        RegSetKeyValueW(HKEY_CURRENT_USER,
                        L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                        L"AppsUseLightTheme", REG_DWORD, &light, sizeof light);
    }
#else
    explicit DesktopScheme(unsigned scheme) : portal_(scheme) {}
    bool ready() const {
        return portal_.ready();
    }
    void set(unsigned scheme) {
        portal_.set_color_scheme(scheme);
    }

  private:
    testenv::FakePortal portal_;
#endif
};

QStringList action_texts(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) out << a->text();
    return out;
}

QAction* find_action(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

TEST(TrayIcon, MenuFollowsTheStateAndListsTheFirstTwentyNodes) {
    testenv::reset_state();
    Tray tray(nullptr, true);
    ASSERT_TRUE(tray.available());
    EXPECT_EQ(action_texts(tray.menu()),
              QStringList({u8("连接"), u8("当前节点：-"), u8("显示主窗口"), u8("退出")}));
    EXPECT_EQ(tray.tool_tip(), u8("Quillvane PC · 未连接"));

    tray.set_state(Tray::State::Connecting, u8("🇯🇵 日本 01"));
    EXPECT_EQ(tray.connect_action()->text(), u8("断开"));
    EXPECT_EQ(tray.tool_tip(), u8("Quillvane PC · 正在连接...\n节点：🇯🇵 日本 01"));
    tray.set_state(Tray::State::Connected, u8("🇯🇵 日本 01"));
    EXPECT_EQ(tray.icon()->toolTip(), u8("Quillvane PC · 已连接\n节点：🇯🇵 日本 01"));

    QStringList names;
    for (int i = 0; i < 25; ++i) names << QStringLiteral("node %1").arg(i);
    tray.set_nodes(names);
    const QStringList listed = action_texts(tray.node_menu());
    ASSERT_EQ(listed.size(), Tray::MAX_NODES + 1);
    EXPECT_EQ(listed.back(), u8("更多节点…"));
    EXPECT_EQ(tray.node_menu()->title(), u8("当前节点：🇯🇵 日本 01"));

    QSignalSpy chosen(&tray, &Tray::node_chosen);
    QSignalSpy more(&tray, &Tray::more_nodes_requested);
    QSignalSpy toggle(&tray, &Tray::toggle_connection_requested);
    QSignalSpy quit(&tray, &Tray::quit_requested);
    find_action(tray.node_menu(), QStringLiteral("node 3"))->trigger();
    find_action(tray.node_menu(), u8("更多节点…"))->trigger();
    tray.connect_action()->trigger();
    find_action(tray.menu(), u8("退出"))->trigger();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0][0].toString(), QStringLiteral("node 3"));
    EXPECT_EQ(more.size(), 1);
    EXPECT_EQ(toggle.size(), 1);
    EXPECT_EQ(quit.size(), 1);

    // The note that the client went on in the tray comes once.
    EXPECT_FALSE(storage::get_bool(storage::Key::TrayNoteShown));
    tray.show_hidden_note();
    EXPECT_TRUE(storage::get_bool(storage::Key::TrayNoteShown));
}

class TrayWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        winenv::fresh_start();
        winenv::clear_controller_port();
        MainWindow::force_tray_for_tests(true);
    }
    void TearDown() override {
        if (win) {
            wait_until([&] { return !win->start_in_flight(); });
            probe().core()->stop();
        }
        win.reset();
        MainWindow::force_tray_for_tests(false);
        MessageDialog::end_script();
        ChoiceDialog::end_script();
    }
    MainWindow& open() {
        const Json session = winenv::demo_session();
        storage::set(storage::Key::AuthData, session["auth_data"]);
        storage::set(storage::Key::IsLogin, true);
        win = std::make_unique<MainWindow>(session);
        win->show();
        EXPECT_TRUE(wait_until([&] { return !probe().sub_data().empty(); }));
        return *win;
    }
    MainWindowProbe probe() { return MainWindowProbe(*win); }
    Tray* tray() { return probe().tray(); }
    std::unique_ptr<MainWindow> win;
};

TEST_F(TrayWindow, ConnectAndDisconnectFromTheMenuAreTheCardsPath) {
    open();
    ASSERT_NE(tray(), nullptr);
    ASSERT_TRUE(tray()->available());
    EXPECT_EQ(tray()->connect_action()->text(), u8("连接"));

    tray()->connect_action()->trigger();
    ASSERT_TRUE(wait_until([&] { return !win->start_in_flight(); }));
    EXPECT_TRUE(probe().core()->proxy_on());
    EXPECT_TRUE(WindowsProxy::is_enabled());
    ASSERT_TRUE(wait_until([&] { return tray()->state() == Tray::State::Connected; }));
    EXPECT_EQ(tray()->connect_action()->text(), u8("断开"));
    EXPECT_FALSE(action_texts(tray()->node_menu()).isEmpty());

    tray()->connect_action()->trigger();
    EXPECT_TRUE(wait_until([&] { return !probe().core()->running(); }));
    EXPECT_FALSE(WindowsProxy::is_enabled());
    ASSERT_TRUE(wait_until([&] { return tray()->state() == Tray::State::Idle; }));
    EXPECT_EQ(tray()->connect_action()->text(), u8("连接"));
}

TEST_F(TrayWindow, MinimizedToTrayTheCoreStaysUntilTheTraysQuit) {
    open();
    // Off by default: closing asks, as it always did.
    win->toggle_connection();
    ASSERT_TRUE(wait_until([&] { return !win->start_in_flight(); }));
    ASSERT_TRUE(probe().core()->proxy_on());
    MessageDialog::script({false});
    EXPECT_FALSE(win->close());
    EXPECT_EQ(MessageDialog::shown().size(), 1u);

    probe().mine()->preferences()->tray_choice()->setChecked(true);
    EXPECT_TRUE(storage::get_bool(storage::Key::MinimizeToTray));
    EXPECT_FALSE(win->close());
    EXPECT_FALSE(win->isVisible());
    EXPECT_EQ(MessageDialog::shown().size(), 1u);
    EXPECT_TRUE(probe().core()->running());
    EXPECT_TRUE(WindowsProxy::is_enabled());
    EXPECT_TRUE(storage::get_bool(storage::Key::TrayNoteShown));

    // A left click brings it back; the tray's quit ends core and proxy.
    emit tray()->window_toggle_requested();
    EXPECT_TRUE(win->isVisible());
    QAction* quit = find_action(tray()->menu(), u8("退出"));
    ASSERT_NE(quit, nullptr);
    quit->trigger();
    EXPECT_TRUE(wait_until([&] { return !probe().core()->running(); }));
    EXPECT_FALSE(WindowsProxy::is_enabled());
}

TEST_F(TrayWindow, FollowingTheDesktopSwitchesWithItAndKeepsThePage) {
    DesktopScheme portal(2);
    if (!portal.ready()) GTEST_SKIP() << "no dbus-daemon";
    open();
    win->switch_page(2);
    ArrowComboBox* choice = probe().mine()->preferences()->theme_choice();
    choice->setCurrentIndex(choice->findText(u8("跟随系统")));
    EXPECT_TRUE(storage::get_bool(storage::Key::ThemeFollowSystem));
    EXPECT_FALSE(theme::is_dark());

    portal.set(1);
    ASSERT_TRUE(wait_until([] { return theme::is_dark(); }, 5000));
    EXPECT_TRUE(storage::get_bool(storage::Key::ThemeDark));
    EXPECT_EQ(probe().stack()->currentIndex(), 2);
    portal.set(2);
    ASSERT_TRUE(wait_until([] { return !theme::is_dark(); }, 5000));

    // The header's button is an explicit choice: it ends following.
    win->toggle_dark_mode();
    EXPECT_FALSE(storage::get_bool(storage::Key::ThemeFollowSystem));
    EXPECT_TRUE(theme::is_dark());
    EXPECT_EQ(choice->currentText(), u8("深色"));
    portal.set(2);
    QTest::qWait(300);
    EXPECT_TRUE(theme::is_dark());
}

}  // namespace
