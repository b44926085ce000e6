// A purchase through the real windows against the panel and core stand-ins: the store, an order
// with a coupon over an unpaid one, the payment page in the browser, the account page, a cancel,
// the logout and the next sign-in in the same window; and an order that needs no payment.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QUrl>

#include "app/base/config.h"
#include "app/base/http.h"
#include "app/base/storage.h"
#include "app/base/utils.h"
#include "app/core/controller.h"
#include "app/core/system_proxy.h"
#include "app/panel/api.h"
#include "app/ui/dialogs/choice_dialog.h"
#include "app/ui/dialogs/message_dialog.h"
#include "app/ui/login/login_window.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/main_window/main_window_probe.h"
#include "app/ui/pages/dashboard/dashboard_page.h"
#include "app/ui/pages/mine/mine_page.h"
#include "app/ui/pages/mine/order_row.h"
#include "app/ui/pages/order/order_dialog.h"
#include "app/ui/pages/order/payment_dialog.h"
#include "app/ui/pages/store/plan_item.h"
#include "app/ui/pages/store/store_page.h"
#include "app/ui/startup/startup.h"
#include "app/ui/style/qt_text.h"
#include "app/ui/widgets/elided_label.h"
#include "app/ui/widgets/nav_button.h"
#include "app/ui/widgets/outline_button.h"
#include "app/ui/widgets/primary_button.h"
#include "app/ui/widgets/status_pill.h"
#include "tests/support/testenv.h"
#include "tests/ui/login/panel_fixture.h"
#include "tests/ui/main_window/window_env.h"

namespace {

using testenv::wait_until;

// The browser: records every page it is handed and, while paying is on, visits it the way the
// user would pay on it.
class Browser : public QObject {
    Q_OBJECT
  public:
    Browser() {
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    }
    ~Browser() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }
    QStringList opened;
    bool pays = false;

  public slots:
    void open(const QUrl& url) {
        opened << url.toString(QUrl::FullyEncoded);
        if (pays) http::get(url.toString(QUrl::FullyEncoded).toStdString());
    }
};

// The orders as the panel stand-in lists them, with the fields the client does not read.
Json sim_orders() {
    ApiClient client;
    const Json session = winenv::demo_session();
    const std::string url = utils::join_url(client._ensure_base(), config::PATH_ORDERS);
    const Json answer = ApiClient::_json_or_none(
        client._request("GET", url, nullptr, session["auth_data"].get<std::string>()));
    return utils::field(answer, "data");
}

std::string pending_trade_no() {
    for (const Json& o : sim_orders())
        if (o["status"] == 0) return o["trade_no"];
    return {};
}

void sign_in(LoginWindow* login) {
    ASSERT_TRUE(wait_until([&] { return login->running_tasks() == 0; }));
    login->findChild<QLineEdit*>(QStringLiteral("emailEdit"))->setText(u8(panel::DEMO_EMAIL));
    login->findChild<QLineEdit*>(QStringLiteral("passwordEdit"))->setText(u8(panel::DEMO_PASSWORD));
    login->findChild<QPushButton*>(QStringLiteral("loginButton"))->click();
}

PlanItem* card_of(StorePage* store, int plan_id) {
    for (PlanItem* item : store->items())
        if (item->plan().id == plan_id) return item;
    return nullptr;
}

OrderRow* row_of(MinePage* mine, const std::string& trade_no) {
    for (OrderRow* row : mine->rows())
        if (row->trade_no() == qs(trade_no)) return row;
    return nullptr;
}

// The order dialog: apply coupon, confirm. The payment dialog: pick method_index, pay.
void script_purchase(const QString& coupon, int method_index) {
    OrderDialog::script([coupon](OrderDialog& d) {
        d.coupon_edit->setText(coupon);
        QTest::mouseClick(d.coupon_btn, Qt::LeftButton);
        QTest::mouseClick(d.submit_btn, Qt::LeftButton);
    });
    PaymentDialog::script([method_index](PaymentDialog& d) {
        ASSERT_GT(d.radio_buttons().size(), method_index);
        d.radio_buttons()[method_index]->click();
        QTest::mouseClick(d.pay_btn, Qt::LeftButton);
    });
}

class Purchase : public ::testing::Test {
  protected:
    void SetUp() override {
        testenv::reset_state();
        panel::origin();
        panel::reset();
        MessageDialog::script();
        ChoiceDialog::script_cancel();
    }
    void TearDown() override {
        OrderDialog::end_script();
        PaymentDialog::end_script();
        MessageDialog::end_script();
        ChoiceDialog::end_script();
    }
};

}  // namespace

TEST_F(Purchase, CancelLogoutAndSignInAgain) {
    winenv::install_core();
    winenv::clear_controller_port();
    WindowsProxy::disable();

    startup::run(*qApp);
    // After start-up, which routes pages to the desktop's browser: nothing real opens.
    Browser browser;
    LoginWindow* login = startup::login_window();
    ASSERT_NE(login, nullptr);
    sign_in(login);
    ASSERT_TRUE(wait_until([&] { return startup::main_window() != nullptr; }));
    MainWindow* main = startup::main_window();
    std::unique_ptr<MainWindow> owner(main);
    MainWindowProbe probe(main);
    ASSERT_TRUE(wait_until([&] { return !probe.sub_data().empty(); }));

    // The store shows the stand-in's plans.
    QTest::mousePress(probe.nav_buttons()[MainWindow::STORE_INDEX], Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return probe.store()->items().size() == 4; }));
    PlanItem* plan = card_of(probe.store(), 2);
    ASSERT_NE(plan, nullptr);

    // An unpaid order exists: the dialog cancels it and its second save goes to payment.
    const std::string unpaid = pending_trade_no();
    ASSERT_FALSE(unpaid.empty());
    script_purchase(QStringLiteral("QV10"), 2);
    browser.pays = true;
    QTest::mouseClick(plan->buy_button(), Qt::LeftButton);
    ASSERT_EQ(OrderDialog::shown().size(), 1);
    EXPECT_EQ(OrderDialog::shown()[0].result, QDialog::Accepted);
    ASSERT_TRUE(wait_until([] { return PaymentDialog::shown().size() == 1; }));
    EXPECT_EQ(PaymentDialog::shown()[0].result, QDialog::Accepted);

    // The browser got exactly the stand-in's payment page of the new order, paying it.
    std::string bought;
    for (const Json& o : sim_orders())
        if (o["trade_no"] != unpaid && o["coupon_code"] == "QV10") bought = o["trade_no"];
    ASSERT_FALSE(bought.empty());
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened[0], qs(panel::origin() + "pay/" + bought + "?method=3"));
    EXPECT_EQ(MessageDialog::shown().last().text, u8("完成支付后返回客户端，套餐将自动到账。"));

    // The account page, reloaded after the checkout, shows it paid and the old one cancelled.
    QTest::mousePress(probe.nav_buttons()[3], Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return row_of(probe.mine(), bought) != nullptr; }));
    EXPECT_EQ(row_of(probe.mine(), bought)->status_pill()->text(), u8("已支付"));
    ASSERT_NE(row_of(probe.mine(), unpaid), nullptr);
    EXPECT_EQ(row_of(probe.mine(), unpaid)->status_pill()->text(), u8("已取消"));

    // A new pending order (checked out, not paid) is cancelled from the account page.
    browser.pays = false;
    QTest::mousePress(probe.nav_buttons()[MainWindow::STORE_INDEX], Qt::LeftButton);
    script_purchase(QString(), 0);
    QTest::mouseClick(card_of(probe.store(), 1)->buy_button(), Qt::LeftButton);
    ASSERT_TRUE(wait_until([] { return PaymentDialog::shown().size() == 2; }));
    const std::string pending = pending_trade_no();
    ASSERT_FALSE(pending.empty());
    QTest::mousePress(probe.nav_buttons()[3], Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return row_of(probe.mine(), pending) != nullptr; }));
    ASSERT_NE(row_of(probe.mine(), pending)->cancel_button(), nullptr);
    MessageDialog::script({true});
    QTest::mouseClick(row_of(probe.mine(), pending)->cancel_button(), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] {
        OrderRow* row = row_of(probe.mine(), pending);
        return row && row->status_pill()->text() == u8("已取消");
    }));
    EXPECT_TRUE(pending_trade_no().empty());

    // Connected, then logout: proxy off before the login window shows, fields empty.
    QTest::mousePress(probe.nav_buttons()[0], Qt::LeftButton);
    main->toggle_connection();
    ASSERT_TRUE(wait_until([&] { return probe.dashboard()->connected(); }))
        << probe.dashboard()->sub_hint()->text().toStdString();
    EXPECT_TRUE(WindowsProxy::is_enabled());
    QTest::mousePress(probe.nav_buttons()[3], Qt::LeftButton);
    QTest::mouseClick(probe.mine()->logout_btn(), Qt::LeftButton);
    LoginWindow* again = probe.login_window();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isVisible());
    EXPECT_FALSE(WindowsProxy::is_enabled());
    EXPECT_FALSE(probe.core()->running());
    EXPECT_TRUE(again->findChild<QLineEdit*>(QStringLiteral("emailEdit"))->text().isEmpty());
    EXPECT_TRUE(again->findChild<QLineEdit*>(QStringLiteral("passwordEdit"))->text().isEmpty());
    EXPECT_TRUE(probe.mine()->rows().empty());
    EXPECT_TRUE(probe.store()->items().empty());

    // Signing in again comes back to the same window on the dashboard, and the loads rerun.
    panel::admin("hits/clear");
    sign_in(again);
    ASSERT_TRUE(wait_until([&] { return main->isVisible(); }));
    EXPECT_EQ(startup::main_window(), main);
    EXPECT_EQ(probe.stack()->currentIndex(), 0);
    ASSERT_TRUE(wait_until([&] { return probe.store()->items().size() == 4; }));
    bool subscription_again = false;
    for (const Json& h : Json::parse(http::get(panel::origin() + "_sim/hits").body))
        if (h["path"].get<std::string>().find("user/getSubscribe") != std::string::npos)
            subscription_again = true;
    EXPECT_TRUE(subscription_again);
}

TEST_F(Purchase, FullValueCouponOrderCompletesWithoutTheBrowser) {
    panel::set_switch("refuse_unpaid", false);
    Browser browser;
    const Json session = winenv::demo_session();
    storage::set(storage::Key::AuthData, session["auth_data"]);
    storage::set(storage::Key::IsLogin, true);
    auto main = std::make_unique<MainWindow>(session);
    MainWindowProbe probe(*main);
    main->show();
    ASSERT_TRUE(wait_until([&] { return probe.store()->items().size() == 4; }));

    script_purchase(QStringLiteral("QVFREE"), 0);
    QTest::mouseClick(card_of(probe.store(), 3)->buy_button(), Qt::LeftButton);
    ASSERT_TRUE(wait_until([] { return PaymentDialog::shown().size() == 1; }));
    EXPECT_EQ(PaymentDialog::shown()[0].result, QDialog::Accepted);
    EXPECT_TRUE(browser.opened.isEmpty());
    EXPECT_EQ(MessageDialog::shown().last().title, u8("温馨提示"));
    EXPECT_EQ(MessageDialog::shown().last().text, u8("订单已完成，套餐将自动到账。"));
    std::string free_order;
    for (const Json& o : sim_orders())
        if (o["coupon_code"] == "QVFREE") free_order = o["trade_no"];
    ASSERT_FALSE(free_order.empty());
    // The forced reload after the checkout shows it paid.
    ASSERT_TRUE(wait_until([&] { return row_of(probe.mine(), free_order) != nullptr; }));
    EXPECT_EQ(row_of(probe.mine(), free_order)->status_pill()->text(), u8("已支付"));
    // The subscription reloaded too: the plan of the free order is now the account's.
    ASSERT_TRUE(wait_until([&] { return probe.sub_data()["plan_id"] == 3; }));
}

#include "purchase_e2e_test.moc"
