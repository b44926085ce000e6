// Account side of the main window: plans and orders into their pages, the purchase dialogs,
// cancelling an order, and quitting from the account page.
#include <QApplication>

#include "app/base/logger.h"
#include "app/base/utils.h"
#include "app/core/controller.h"
#include "app/panel/api.h"
#include "app/panel/record_json.h"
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
    auto client = api_;
    const std::string auth = auth_data();
    const int gen = account_gen_;
    struct Account {
        std::optional<UserInfo> info;
        std::vector<OrderRecord> orders;
    };
    auto got = std::make_shared<Account>();
    run_worker(
        [client, auth, got] {
            got->info = client->get_user_info(auth);
            got->orders = client->get_orders(auth);
            return Json(true);
        },
        [this, gen, got](const Json&) {
            // A late answer for the account that logged out must not reach the next one.
            if (gen != account_gen_) return;
            user_info_ = got->info ? Json(*got->info) : Json::object();
            mine_->set_user(got->info, records::read<SubscriptionRecord>(sub_data_));
            mine_->set_orders(got->orders);
            mine_->set_loading(false);
        },
        [this](const QString& message) {
            mine_->set_loading(false);
            logger::e("main", "用户数据获取失败：" + ss(message));
        },
        "user", [this] { mine_->set_loading(false); });
}

void MainWindow::load_plans(bool force) {
    if (!store_->items().empty() && !force) return;
    store_->set_loading(true);
    auto client = api_;
    const std::string auth = auth_data();
    const int gen = account_gen_;
    auto plans = std::make_shared<std::vector<PlanRecord>>();
    run_worker(
        [client, auth, plans] {
            *plans = client->get_plans(auth);
            return Json(true);
        },
        [this, gen, plans](const Json&) {
            if (gen != account_gen_) return;
            store_->set_plans(*plans);
            store_->set_loading(false);
        },
        [this](const QString&) { store_->set_loading(false); }, "plans",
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
    auto client = api_;
    const std::string auth = auth_data();
    const std::string number = ss(trade_no);
    run_worker(
        [client, auth, number] {
            client->cancel_order_judged(auth, number);
            return Json(true);
        },
        [this](const Json&) {
            MessageDialog::info(this, u8("已完成"), u8("订单已取消"));
            load_user_and_orders(true);
        },
        [this](const QString& message) { MessageDialog::warning(this, u8("取消失败"), message); },
        "cancel");
}

void MainWindow::quit_program() {
    ++stop_epoch_;
    core_->stop();
    QApplication::quit();
}
