// Session side of the main window: loading the account data, the header's links, the two
// repair actions, logout and the next sign-in.
#include <QApplication>
#include <QLabel>
#include <QStackedWidget>

#include "app/base/config.h"
#include "app/base/logger.h"
#include "app/base/storage.h"
#include "app/base/utils.h"
#include "app/core/controller.h"
#include "app/panel/api.h"
#include "app/panel/plan_state.h"
#include "app/panel/record_json.h"
#include "app/ui/dialogs/endpoint_switch.h"
#include "app/ui/dialogs/line_chooser.h"
#include "app/ui/dialogs/message_dialog.h"
#include "app/ui/login/login_window.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/main_window/ticket_host.h"
#include "app/ui/pages/dashboard/dashboard_page.h"
#include "app/ui/pages/devlog/dev_log.h"
#include "app/ui/pages/mine/mine_page.h"
#include "app/ui/pages/service/download_dialog.h"
#include "app/ui/pages/service/service_dialog.h"
#include "app/ui/pages/store/store_page.h"
#include "app/ui/pages/tickets/ticket_dialog.h"
#include "app/ui/style/qt_text.h"
#include "app/ui/style/url_opener.h"

std::string MainWindow::auth_data() const {
    const std::string auth = utils::as_text(utils::field(session_, "auth_data"));
    return auth.empty() ? storage::get_str(storage::Key::AuthData) : auth;
}

void MainWindow::load_all() {
    // Two tasks side by side.
    load_subscription();
    load_plans();
}

void MainWindow::load_subscription() {
    const std::string auth = auth_data();
    auto client = api_;
    // The record in the panel's field names: the form the window and the settings keep.
    run_worker([client, auth] { return Json(client->get_subscribe(auth)); },
               [this](const Json& stored) {
                   const auto record = records::read<SubscriptionRecord>(stored);
                   if (record.empty) {
                       dashboard_->update_subscription({});
                       return;
                   }
                   sub_data_ = stored;
                   storage::set(storage::Key::CachedSubscribe, stored);
                   dashboard_->update_subscription(record);
                   mine_->set_user(std::nullopt, record);
                   logger::i("main", "订阅数据已更新");
                   refresh_nodes_async();
               },
               {}, "sub");
}

void MainWindow::open_website() {
    const std::string url = config::WEBSITE_URL();
    logger::i("main", "打开官网：" + url);
    url_opener::open(url, "main");
}

void MainWindow::open_service() {
    ServiceDialog dlg(this);
    dlg.exec();
}

void MainWindow::open_ticket_dialog() {
    TicketHost host(*this);
    TicketDialog dlg(&host);
    dlg.exec();
}

void MainWindow::open_dev_log() {
    dev_log::open_dev_log(this);
}

void MainWindow::open_download() {
    DownloadDialog dlg(this);
    dlg.exec();
}

void MainWindow::fix_api() {
    const std::optional<bool> use_fix = endpoint_switch::ask(this);
    if (!use_fix) return;
    auto client = api_;
    run_worker([client, to = *use_fix] { return endpoint_switch::run(*client, to); },
               [this](const Json&) { MessageDialog::info(this, u8("完成"), u8("接口已切换")); },
               [this](const QString& m) { MessageDialog::warning(this, u8("切换失败"), m); },
               "fixapi");
}

void MainWindow::manual_fix() {
    const auto [changed, label] = choose_subscribe_host(this);
    if (!changed) return;
    const QString tail =
        core_->running() ? u8("当前连接仍使用旧线路，重新连接后生效。") : u8("下次连接时生效。");
    MessageDialog::info(this, u8("登录修复"), u8("订阅线路已切换为：") + label + u8("\n\n") + tail);
}

void MainWindow::logout() {
    ++stop_epoch_;
    const bool was_connected = core_->proxy_on();
    core_->stop();
    if (was_connected) {
        dashboard_->set_connected(false);
        dashboard_->reset_speed();
    }
    PreferenceManager::clear_login();
    // The next account must not see this one's e-mail, balance, orders or plans.
    ++account_gen_;
    mine_->clear_account();
    store_->clear();

    // The hand-over must not end the application although no window is visible for a moment.
    const bool quit_on_last = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);
    logging_out_ = true;
    close();
    logging_out_ = false;
    if (login_window_) login_window_->deleteLater();
    login_window_ = new LoginWindow();
    login_window_->setAttribute(Qt::WA_DeleteOnClose);
    login_window_->apply_theme();
    QObject::connect(login_window_, &LoginWindow::logged_in, this,
                     [this](const Json& record) { _on_new_session(record); });
    login_window_->show();
    QApplication::setQuitOnLastWindowClosed(quit_on_last);
}

void MainWindow::_on_new_session(const Json& record) {
    session_ = record;
    // A late refusal of the older session says nothing about this one.
    tasks_.new_session();
    api_->base_url = storage::get_str(storage::Key::BaseUrl);
    switch_page(DASHBOARD_INDEX);
    load_all();
    show();
    if (LoginWindow* login = login_window_) {
        login_window_ = nullptr;
        login->hide();
        login->close();
    }
}
