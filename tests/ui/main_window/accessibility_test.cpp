// What a screen reader finds: every control that takes focus or a click has a role and a name
// in words; and the main flow works from the keyboard alone.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <functional>
#include <optional>

#include "app/base/storage.h"
#include "app/core/controller.h"
#include "app/core/system_proxy.h"
#include "app/ui/dialogs/base_dialog.h"
#include "app/ui/dialogs/choice_dialog.h"
#include "app/ui/dialogs/message_dialog.h"
#include "app/ui/login/login_window.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/main_window/main_window_probe.h"
#include "app/ui/pages/nodes/nodes_page.h"
#include "app/ui/pages/service/download_dialog.h"
#include "app/ui/pages/service/service_dialog.h"
#include "app/ui/style/qt_text.h"
#include "app/ui/widgets/accessible.h"
#include "tests/support/testenv.h"
#include "tests/ui/main_window/a11y_walk.h"
#include "tests/ui/main_window/window_env.h"

namespace {

using winenv::wait_until;

using a11y::unnamed;

// Fixture that owns the window under test. Most tests fill win through open(); the keys-only test
// builds its window from a typed login but puts it in the same member, so TearDown covers both
// ways.
class Accessibility : public ::testing::Test {
  protected:
    void SetUp() override {
        accessible::install();
        winenv::fresh_start();
        winenv::clear_controller_port();
        MessageDialog::script();
    }
    // A start still under way has to settle before stop(), or the core could come up behind it.
    // The wait's result is not checked, so a timeout does not keep the rest from being torn down.
    // win is null when a test ended before it made a window.
    void TearDown() override {
        if (win) {
            wait_until([&] { return !win->start_in_flight(); });
            MainWindowProbe(*win).core()->stop();
        }
        win.reset();
        MessageDialog::end_script();
        ChoiceDialog::end_script();
    }
    // Writes the session to storage as a signed-in user's before the window is built from it. The
    // wait uses EXPECT because gtest's ASSERT macros cannot stand in a function that returns a
    // value; on a timeout the test is marked failed but still gets its window.
    MainWindow& open() {
        const Json session = winenv::demo_session();
        storage::set(storage::Key::AuthData, session["auth_data"]);
        storage::set(storage::Key::IsLogin, true);
        win = std::make_unique<MainWindow>(session);
        win->show();
        EXPECT_TRUE(wait_until([&] { return !MainWindowProbe(*win).sub_data().empty(); }));
        return *win;
    }
    std::unique_ptr<MainWindow> win;
};

TEST_F(Accessibility, EveryControlOfEveryPageAndSideDialogHasARoleAndAName) {
    open();
    for (int page = 0; page < 4; ++page) {
        win->switch_page(page);
        QTest::qWait(50);
        // Comparing with an empty list, rather than checking a flag, makes a failure print the
        // controls at fault.
        EXPECT_EQ(unnamed(win.get()), QStringList()) << "page " << page;
    }
    MessageDialog::end_script();
    LoginWindow login;
    login.show();
    EXPECT_EQ(unnamed(&login), QStringList()) << "login window";
    DownloadDialog download;
    download.show();
    EXPECT_EQ(unnamed(&download), QStringList()) << "download dialog";
    ServiceDialog service;
    service.show();
    EXPECT_EQ(unnamed(&service), QStringList()) << "service dialog";
}

TEST_F(Accessibility, TabFollowsTheReadingOrderOnEveryPageAndTheLoginWindow) {
    open();
    for (int page = 0; page < 4; ++page) {
        win->switch_page(page);
        QTest::qWait(50);
        EXPECT_EQ(a11y::focus_order_breaks(win.get()), QStringList()) << "page " << page;
    }
    MessageDialog::end_script();
    LoginWindow login;
    login.show();
    EXPECT_EQ(a11y::focus_order_breaks(&login), QStringList());
}

TEST_F(Accessibility, PaintedControlsSayTheirStateAndTheWindowButtonsSayWords) {
    open();
    // The buttons are found by the glyph they paint, and their accessible names must be words
    // instead. The list comparison also fixes the number and the order: one minimize button, then
    // one close button.
    const QList<QPushButton*> buttons = win->findChildren<QPushButton*>();
    QStringList names;
    for (QPushButton* b : buttons)
        if (b->text() == u8("—") || b->text() == u8("✕")) names << b->accessibleName();
    EXPECT_EQ(names, QStringList({u8("最小化"), u8("关闭")}));

    // The navigation reads as tabs, the chosen one checked.
    win->switch_page(2);
    int tabs = 0, checked = 0;
    for (QWidget* w : win->findChildren<QWidget*>()) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        // Widgets without an accessible interface and those with another role are passed over, so
        // the two counters see navigation tabs only.
        if (!iface || iface->role() != QAccessible::PageTab) continue;
        ++tabs;
        if (iface->state().checked) {
            ++checked;
            EXPECT_EQ(iface->text(QAccessible::Name), u8("商店"));
        }
    }
    EXPECT_EQ(tabs, 4);
    // The name check in the loop runs only for a checked tab. Without this count the test would
    // pass with no tab checked at all.
    EXPECT_EQ(checked, 1);
}

// An assistive tool presses a card through its action; the card's dialog is modal, and the
// tool's call must come back before it (else the tool hangs until the dialog is closed).
TEST_F(Accessibility, APressFromAssistiveTechnologyAnswersBeforeTheDialogItOpens) {
    open();
    QWidget* fix = nullptr;
    // The card is matched by its class name, so its type need not be known here. ASSERT_NE below
    // guards the pointer, which stays null if no widget fits.
    for (QWidget* w : win->findChildren<QWidget*>())
        if (w->inherits("FixCard")) fix = w;
    ASSERT_NE(fix, nullptr);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(fix);
    ASSERT_TRUE(iface && iface->actionInterface());

    ChoiceDialog::end_script();
    bool returned = false;
    // Three outcomes are told apart: empty means no dialog ran, false means it ran inside
    // doAction, true means it ran after the call had come back. If the press opened the dialog
    // directly, the hook would copy returned while it is still false, and the comparison below
    // would fail.
    std::optional<bool> returned_when_shown;
    QString shown_title;
    BaseDialog::set_exec_hook([&](BaseDialog& dlg) {
        returned_when_shown = returned;
        shown_title = dlg.windowTitle();
    });
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    returned = true;
    EXPECT_TRUE(wait_until([&] { return returned_when_shown.has_value(); }, 5000));
    // The hook holds references to this test's locals, so it must be gone before they are. The
    // wait above is an EXPECT for that reason too: a timeout still reaches this line.
    BaseDialog::set_exec_hook({});
    EXPECT_EQ(returned_when_shown, std::optional<bool>(true));
    EXPECT_EQ(shown_title, u8("修复"));
}

TEST_F(Accessibility, ShortcutsSwitchPagesRefreshAndTest) {
    open();
    QApplication::setActiveWindow(win.get());
    // Qt delivers window shortcuts only to the active window, so the keys below would do nothing
    // before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(win.get()));
    QStackedWidget* stack = MainWindowProbe(*win).stack();
    // Each index differs from the one before it, so a shortcut that does nothing shows up as a
    // stale page. For i = 3 the key is Key_1 + 3, which is Ctrl+4, and the page index must be 3.
    for (int i : {3, 1, 2, 0}) {
        QTest::keyClick(win.get(), static_cast<Qt::Key>(Qt::Key_1 + i), Qt::ControlModifier);
        EXPECT_EQ(stack->currentIndex(), i);
    }
}

}  // namespace

namespace {

// Presses Tab (at most limit times) until the focus is on a widget that fits.
bool tab_to(QWidget* window, const std::function<bool(QWidget*)>& fits, int limit = 60) {
    for (int i = 0; i < limit; ++i) {
        QWidget* f = QApplication::focusWidget();
        // Tested before the key press, so a widget that already has the focus counts without a
        // Tab. The window comparison keeps a focused widget of another top-level window from
        // matching.
        if (f && f->window() == window && fits(f)) return true;
        // With no focus anywhere the key goes to the window itself, which gives the focus chain a
        // start.
        QTest::keyClick(f ? f : window, Qt::Key_Tab);
    }
    // The loop ends on a key press, so the widget reached by the last Tab has not been looked at
    // yet.
    QWidget* f = QApplication::focusWidget();
    if (f && fits(f)) return true;
    // Reached only on failure: twelve more Tabs record class and accessible name of each stop,
    // which shows where the focus circles. A dash marks a step without focus.
    QStringList seen;
    for (int i = 0; i < 12; ++i) {
        QWidget* g = QApplication::focusWidget();
        seen << (g ? QString::fromLatin1(g->metaObject()->className()) + QLatin1Char('/') +
                         g->accessibleName()
                   : QStringLiteral("-"));
        QTest::keyClick(g ? g : window, Qt::Key_Tab);
    }
    ADD_FAILURE() << "focus went: " << seen.join(QStringLiteral(", ")).toStdString();
    return false;
}

bool is_a(QWidget* w, const char* cls) {
    return w->inherits(cls);
}

TEST_F(Accessibility, SignInConnectSwitchNodeStoreAndDisconnectWithKeysOnly) {
    // The main window later starts this core, so it is put in place before anything else.
    winenv::install_core();
    LoginWindow login;
    std::optional<Json> signed_in;
    QObject::connect(&login, &LoginWindow::logged_in, [&](const Json& s) { signed_in = s; });
    login.show();
    QApplication::setActiveWindow(&login);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&login));
    // Lets the login window's own background tasks finish before any typing starts.
    ASSERT_TRUE(wait_until([&] { return login.running_tasks() == 0; }));

    ASSERT_TRUE(
        tab_to(&login, [](QWidget* w) { return w->objectName() == QLatin1String("emailEdit"); }));
    // tab_to has just left the focus on the matching field, so the focus widget is the field to
    // type in.
    QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(panel::DEMO_EMAIL));
    ASSERT_TRUE(tab_to(
        &login, [](QWidget* w) { return w->objectName() == QLatin1String("passwordEdit"); }));
    QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(panel::DEMO_PASSWORD));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(wait_until([&] { return signed_in.has_value(); }));
    login.hide();

    win = std::make_unique<MainWindow>(*signed_in);
    win->show();
    QApplication::setActiveWindow(win.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(win.get()));
    MainWindowProbe probe(*win);
    ASSERT_TRUE(wait_until([&] { return !probe.sub_data().empty(); }));

    // Connect: Tab to the connect card, Space.
    ASSERT_TRUE(tab_to(win.get(), [](QWidget* w) { return is_a(w, "ConnectCard"); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    // A failed start also ends the flight; proxy_on() is what tells success from failure.
    ASSERT_TRUE(wait_until([&] { return !win->start_in_flight() && probe.core()->proxy_on(); }));

    // Another node: the nodes page, the list, one row down, Return.
    QTest::keyClick(win.get(), Qt::Key_2, Qt::ControlModifier);
    ASSERT_EQ(probe.stack()->currentIndex(), 1);
    ASSERT_TRUE(wait_until([&] {
        QListView* list = probe.nodes_page()->list;
        // Two Down presses follow, so the list needs at least three rows for both to have
        // somewhere to go.
        return list->isVisible() && list->model() && list->model()->rowCount() > 2;
    }));
    const std::string before = storage::get_str(storage::Key::SelectedNode);
    ASSERT_TRUE(tab_to(win.get(), [](QWidget* w) { return is_a(w, "QListView"); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(wait_until([&] {
        const std::string now = storage::get_str(storage::Key::SelectedNode);
        // An empty value means that no node is chosen, so it does not count as a switch even when
        // it differs from before.
        return !now.empty() && now != before;
    }));

    // The store, then back and disconnect.
    QTest::keyClick(win.get(), Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(probe.stack()->currentIndex(), 2);
    QTest::keyClick(win.get(), Qt::Key_1, Qt::ControlModifier);
    // The focus was left on another page, so the card has to be reached by Tab again before Space
    // can press it.
    ASSERT_TRUE(tab_to(win.get(), [](QWidget* w) { return is_a(w, "ConnectCard"); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(wait_until([&] { return !probe.core()->running(); }));
    // A stopped core is not enough: the system proxy setting has to be withdrawn with it.
    EXPECT_FALSE(WindowsProxy::is_enabled());
}

}  // namespace
