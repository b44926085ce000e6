// Connection control of the main window: the questions the Session's answers call for, and the
// rendering of its connection signals on the dashboard, the header and the nodes page.
#include <QLabel>
#include <QStackedWidget>

#include "app/base/logger.h"
#include "app/panel/plan_state.h"
#include "app/panel/record_json.h"
#include "app/session/session.h"
#include "app/ui/dialogs/message_dialog.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/pages/dashboard/dashboard_page.h"
#include "app/ui/pages/mine/mine_page.h"
#include "app/ui/pages/nodes/nodes_page.h"
#include "app/ui/style/qt_text.h"

namespace {

QString sub_prompt(plan::State state) {
    if (state == plan::State::None)
        return u8("您还未订阅任何套餐。\n订阅后即可查看节点、切换线路并开启加速。");
    if (state == plan::State::Expired) return u8("您的订阅已到期，请续费订阅开启服务。");
    return u8("您的套餐流量已用尽，请续费或升级套餐后继续使用。");
}

}  // namespace

void MainWindow::connect_session() {
    Session* s = session_.get();
    QObject::connect(s, &Session::hint, this,
                     [this](const QString& text) { dashboard_->set_hint(text); });
    QObject::connect(s, &Session::state_changed, this, [this](Session::Connection state) {
        // A preview core shows nothing: the card keeps whatever it says.
        if (state == Session::Connection::Preview) return;
        const bool on = state == Session::Connection::Connected;
        dashboard_->set_connected(on);
        show_connection_title(on);
    });
    QObject::connect(s, &Session::connected, this,
                     [this](const QString& current) { dashboard_->set_node(current); });
    QObject::connect(s, &Session::disconnected, this, [this] { dashboard_->reset_speed(); });
    QObject::connect(s, &Session::proxy_left_on, this, [this](const QString& why) {
        dashboard_->set_hint(why);
        MessageDialog::warning(this, u8("系统代理未关闭"), why);
    });
    QObject::connect(s, &Session::connect_failed, this,
                     [this](const Failure& failure) { on_connect_failed(failure); });
    QObject::connect(s, &Session::nodes_changed, this,
                     [this](int count) { dashboard_->set_node_count(count); });
    QObject::connect(s, &Session::speed, this,
                     [this](double down, double up) { dashboard_->push_speed(down, up); });
    QObject::connect(s, &Session::node_taken, this, [this](const QString& name, bool) {
        dashboard_->set_node(name);
        nodes_page_->show_current(name);
    });
    QObject::connect(s, &Session::switch_refused, this,
                     [this](const QString& name, const QString&) {
                         MessageDialog::warning(
                             this, u8("切换失败"),
                             u8("无法切换到「") + name +
                                 u8("」\n\n核心未接受该切换，请检查核心状态或刷新订阅后重试。"));
                     });
    QObject::connect(s, &Session::subscription_loaded, this, [this](const Json& stored) {
        const auto record = records::read<SubscriptionRecord>(stored);
        dashboard_->update_subscription(record);
        if (!record.empty) mine_->set_user(std::nullopt, record);
    });
    QObject::connect(s, &Session::relogin, this, [this] { on_relogin(); });
}

void MainWindow::show_connection_title(bool connected) {
    if (stack_->currentIndex() == DASHBOARD_INDEX)
        header_title_->setText(connected ? u8("加速成功") : u8("仪表盘"));
}

QString MainWindow::plan_state() const {
    return qs(plan::name(session_->plan_now()));
}

bool MainWindow::has_plan() const {
    return session_->has_plan();
}

void MainWindow::goto_store() {
    switch_page(STORE_INDEX);
}

bool MainWindow::ask_subscribe(const QString& action) {
    const plan::State state = session_->plan_now();
    if (plan::usable(state)) return true;
    logger::i("main", (action + u8("被拦截：套餐状态 ") + qs(plan::name(state))).toStdString());
    if (MessageDialog::question(this, u8("提示"), sub_prompt(state), u8("去订阅"), u8("取消")))
        goto_store();
    return false;
}

bool MainWindow::start_in_flight() const {
    return session_->starting() || session_->stopping();
}

void MainWindow::toggle_connection() {
    if (session_->state() == Session::Connection::Connected) {
        session_->disconnect();
        return;
    }
    switch (session_->connect()) {
        case Session::ConnectGate::Started:
        case Session::ConnectGate::Busy:
            return;
        case Session::ConnectGate::NoCore:
            MessageDialog::warning(
                this, u8("缺少核心"),
                u8("未找到代理核心程序。\n请下载 mihomo.exe 并放置到 PC\\core\\ 目录下后重试。"));
            return;
        case Session::ConnectGate::NoPlan:
            ask_subscribe(u8("连接加速"));
            return;
        case Session::ConnectGate::NoSubscription:
            if (MessageDialog::question(this, u8("提示"),
                                        u8("当前账号暂无可用订阅，请先订阅套餐后重试。"),
                                        u8("去订阅"), u8("取消")))
                goto_store();
            return;
    }
}

void MainWindow::on_connect_failed(const Failure& failure) {
    // The Session has shown the disconnected card and the hint; what is left is the question.
    if (failure.kind == FailureKind::Subscription) {
        ask_subscribe(u8("连接加速"));
        return;
    }
    MessageDialog::warning(this, u8("连接失败"), failure.message);
}

void MainWindow::set_mode(const QString& new_mode) {
    dashboard_->set_mode(new_mode);
    session_->set_mode(new_mode);
}

void MainWindow::ensure_core_for_nodes(std::function<void(bool)> on_done) {
    session_->ensure_core_for_nodes(std::move(on_done));
}

QString MainWindow::_current_node() {
    return session_->current_node();
}

void MainWindow::select_node(const QString& name, std::function<void(bool)> on_done) {
    session_->select_node(name, std::move(on_done));
}
