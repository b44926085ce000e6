// Account side of the main window: plans and orders into their pages, the purchase dialogs,
// cancelling an order, and quitting from the account page.
#include <QApplication>

#include "app/base/logger.h"
#include "app/base/utils.h"
#include "app/panel/api.h"
#include "app/panel/record_json.h"
#include "app/session/session.h"
#include "app/ui/dialogs/message_dialog.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/main_window/order_host.h"
#include "app/ui/pages/mine/mine_page.h"
#include "app/ui/pages/order/order_dialog.h"
#include "app/ui/pages/order/payment_dialog.h"
#include "app/ui/pages/store/store_page.h"
#include "app/ui/style/qt_text.h"

void MainWindow::load_user_and_orders(bool force) {
    if (!mine_->rows().empty() && !force) return;
    mine_->set_loading(true);
    session_->load_user_and_orders(
        [this](const std::optional<UserInfo>& info, const std::vector<OrderRecord>& orders) {
            mine_->set_user(info, records::read<SubscriptionRecord>(session_->subscription()));
            mine_->set_orders(orders);
            mine_->set_loading(false);
        },
        [this](const QString& message) {
            mine_->set_loading(false);
            mine_->set_failed(message);
            logger::e("main", "用户数据获取失败：" + ss(message));
        },
        [this] { mine_->set_loading(false); });
}

void MainWindow::load_plans(bool force) {
    if (!store_->items().empty() && !force) return;
    store_->set_loading(true);
    session_->load_plans(
        [this](const std::vector<PlanRecord>& plans) {
            store_->set_plans(plans);
            store_->set_loading(false);
        },
        [this](const QString& message) {
            store_->set_loading(false);
            store_->set_failed(message);
        },
        [this] { store_->set_loading(false); });
}

void MainWindow::open_order_dialog(const PlanRecord& plan) {
    OrderDialog::open(order_host_.get(), plan, this);
}

void MainWindow::pay_order(const QString& trade_no) {
    PaymentDialog::open(order_host_.get(), trade_no, this);
}

void MainWindow::cancel_order(const QString& trade_no) {
    if (!MessageDialog::question(this, u8("取消订单"),
                                 u8("确定要取消该订单吗？取消后可以重新下单。"), u8("确定取消"),
                                 u8("取消")))
        return;
    auto client = session_->api();
    const std::string auth = session_->auth_data();
    const std::string number = ss(trade_no);
    session_->run_panel(
        "cancel",
        [client, auth, number] {
            client->cancel_order_judged(auth, number);
            return Json(true);
        },
        [this](const Json&) {
            MessageDialog::info(this, u8("已完成"), u8("订单已取消"));
            load_user_and_orders(true);
        },
        [this](const Failure& f) { MessageDialog::warning(this, u8("取消失败"), f.message); });
}

void MainWindow::quit_program() {
    session_->shut_down();
    QApplication::quit();
}
