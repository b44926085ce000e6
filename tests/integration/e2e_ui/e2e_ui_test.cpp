// The whole road of a user, through the real windows, against the panel and core stand-ins.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include "app/base/storage.h"
#include "app/base/utils.h"
#include "app/core/controller.h"
#include "app/core/system_proxy.h"
#include "app/ui/dialogs/choice_dialog.h"
#include "app/ui/dialogs/message_dialog.h"
#include "app/ui/login/login_window.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/main_window/main_window_probe.h"
#include "app/ui/pages/dashboard/connect_card.h"
#include "app/ui/pages/dashboard/dashboard_page.h"
#include "app/ui/pages/dashboard/speed_card.h"
#include "app/ui/pages/nodes/nodes_page.h"
#include "app/ui/startup/startup.h"
#include "app/ui/style/qt_text.h"
#include "app/ui/widgets/elided_label.h"
#include "app/ui/widgets/nav_button.h"
#include "tests/support/testenv.h"
#include "tests/ui/login/panel_fixture.h"
#include "tests/ui/main_window/window_env.h"

namespace {

using testenv::wait_until;

void click_card(QWidget* card) {
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(12, 12));
}

TEST(EndToEnd, SignInConnectSwitchMeasureWatchAndDisconnect) {
    testenv::reset_state();
    panel::origin();
    panel::reset();
    winenv::install_core();
    winenv::clear_controller_port();
    MessageDialog::script();  // any unexpected question is refused and recorded
    ChoiceDialog::script_cancel();
    WindowsProxy::disable();

    // Start-up without a stored session opens the login window.
    startup::run(*qApp);
    // Closing deletes the window (WA_DeleteOnClose): only a guarded pointer may be asked later.
    QPointer<LoginWindow> login = startup::login_window();
    ASSERT_FALSE(login.isNull());
    ASSERT_TRUE(wait_until([&] { return login->running_tasks() == 0; }));
    login->findChild<QLineEdit*>(QStringLiteral("emailEdit"))->setText(u8(panel::DEMO_EMAIL));
    login->findChild<QLineEdit*>(QStringLiteral("passwordEdit"))->setText(u8(panel::DEMO_PASSWORD));
    login->findChild<QPushButton*>(QStringLiteral("loginButton"))->click();

    // Signed in: the main window replaces the login window.
    ASSERT_TRUE(wait_until([&] { return startup::main_window() != nullptr; }));
    MainWindow* main = startup::main_window();
    MainWindowProbe probe(main);
    // Whatever fails below, the window goes and takes its core with it.
    std::unique_ptr<MainWindow> owner(main);
    ASSERT_TRUE(main->isVisible());
    ASSERT_TRUE(wait_until([&] { return !login || !login->isVisible(); }));
    EXPECT_EQ(probe.header_title()->text(), u8("仪表盘"));
    ASSERT_TRUE(wait_until([&] { return !probe.sub_data().empty(); }));
    EXPECT_TRUE(main->has_plan());

    // Connect from the dashboard's card.
    click_card(probe.dashboard()->connect_card());
    EXPECT_EQ(probe.dashboard()->sub_hint()->text(), u8("正在连接..."));
    ASSERT_TRUE(wait_until([&] { return probe.dashboard()->connected(); }))
        << probe.dashboard()->sub_hint()->text().toStdString();
    EXPECT_TRUE(probe.core()->proxy_on());
    EXPECT_EQ(probe.header_title()->text(), u8("加速成功"));
    const QString node = probe.dashboard()->connect_card()->node_value()->text();
    EXPECT_FALSE(node.isEmpty());
    EXPECT_NE(node, QStringLiteral("-"));
    EXPECT_TRUE(WindowsProxy::is_enabled());
    EXPECT_GT(storage::get_int(storage::Key::VpnConnectTime), 0);
    ASSERT_TRUE(wait_until([&] { return !probe.proxies().empty(); }));

    // The nodes page lists the core's nodes and tests them without being asked.
    probe.nav_buttons()[1]->setFocus();
    QTest::mousePress(probe.nav_buttons()[1], Qt::LeftButton);
    EXPECT_EQ(probe.stack()->currentIndex(), 1);
    NodesPage* page = probe.nodes_page();
    ASSERT_TRUE(wait_until([&] { return page->has_nodes() && page->tested(); }))
        << page->node_list().size() << " nodes, tested " << page->tested() << ", core group '"
        << probe.core()->main_group() << "' with " << probe.core()->nodes().size() << " nodes";
    EXPECT_FALSE(page->delays().empty());

    // A node switch is accepted by the core and shown on both pages.
    std::string target;
    for (const nodes::Node& n : page->node_list()) {
        const std::string& name = n.name;
        if (name != "自动选择" && name.find("日本") != std::string::npos) target = name;
    }
    ASSERT_FALSE(target.empty());
    ASSERT_TRUE(winenv::select_and_wait(*main, QString::fromStdString(target)));
    const Json map = probe.core()->proxies();
    EXPECT_EQ(map[probe.core()->main_group()]["now"], target);
    EXPECT_EQ(storage::get_str(storage::Key::SelectedNode), target);
    EXPECT_EQ(page->current().toStdString(), target);
    EXPECT_EQ(probe.dashboard()->connect_card()->node_value()->text().toStdString(), target);

    // Live download speed while data flows through the system proxy's port.
    QTest::mousePress(probe.nav_buttons()[0], Qt::LeftButton);
    EXPECT_EQ(probe.header_title()->text(), u8("加速成功"));
    {
        winenv::SlowDownload download(6);
        const QString idle = u8("↓ 0 B/s");
        EXPECT_TRUE(wait_until([&] {
            return probe.dashboard()->speed_card()->down_label->text() != idle;
        })) << "received "
            << download.received();
        EXPECT_GT(download.received(), 0);
    }

    // Disconnect: the second press. The card shows it at once; the core stops on a task.
    click_card(probe.dashboard()->connect_card());
    EXPECT_FALSE(probe.dashboard()->connected());
    ASSERT_TRUE(wait_until([&] { return !main->start_in_flight(); }));
    EXPECT_FALSE(probe.core()->running());
    EXPECT_FALSE(WindowsProxy::is_enabled());
    EXPECT_FALSE(probe.dashboard()->connected());
    EXPECT_EQ(probe.header_title()->text(), u8("仪表盘"));
    EXPECT_TRUE(MessageDialog::shown().isEmpty());

    // Logout hands over to a fresh login window and a sign-in comes back to the same window.
    main->logout();
    ASSERT_NE(probe.login_window(), nullptr);
    QPointer<LoginWindow> again = probe.login_window();
    EXPECT_TRUE(again->isVisible());
    EXPECT_FALSE(main->isVisible());
    EXPECT_FALSE(storage::get_bool(storage::Key::IsLogin));
    ASSERT_TRUE(wait_until([&] { return again->running_tasks() == 0; }));
    again->findChild<QLineEdit*>(QStringLiteral("emailEdit"))->setText(u8(panel::DEMO_EMAIL));
    again->findChild<QLineEdit*>(QStringLiteral("passwordEdit"))->setText(u8(panel::DEMO_PASSWORD));
    again->findChild<QPushButton*>(QStringLiteral("loginButton"))->click();
    ASSERT_TRUE(wait_until([&] { return main->isVisible(); }));
    EXPECT_EQ(startup::main_window(), main);
    EXPECT_EQ(probe.login_window(), nullptr);

    MessageDialog::end_script();
    ChoiceDialog::end_script();
}

}  // namespace
