// Connection control of the main window: plan state, connect and disconnect, proxy mode, the
// preview core and the node list.
#include <QLabel>
#include <QStackedWidget>

#include "app/base/config.h"
#include "app/base/logger.h"
#include "app/base/manual_line.h"
#include "app/base/storage.h"
#include "app/base/utils.h"
#include "app/core/controller.h"
#include "app/core/nodes.h"
#include "app/core/subscription.h"
#include "app/panel/plan_state.h"
#include "app/platform/memory.h"
#include "app/ui/dialogs/message_dialog.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/pages/dashboard/dashboard_page.h"
#include "app/ui/pages/nodes/nodes_page.h"
#include "app/ui/style/qt_text.h"

namespace {

const std::string& AUTO_GROUP = subscription::AUTO_GROUP;

QString sub_prompt(plan::State state) {
    if (state == plan::State::None)
        return u8("您还未订阅任何套餐。\n订阅后即可查看节点、切换线路并开启加速。");
    if (state == plan::State::Expired) return u8("您的订阅已到期，请续费订阅开启服务。");
    return u8("您的套餐流量已用尽，请续费或升级套餐后继续使用。");
}

}  // namespace

plan::State MainWindow::plan_now() const {
    const Json cached = storage::get(storage::Key::CachedSubscribe);
    return plan::state_of(plan::current_record(sub_data_, cached));
}

QString MainWindow::plan_state() const {
    return qs(plan::name(plan_now()));
}

bool MainWindow::has_plan() const {
    return plan::usable(plan_now());
}

void MainWindow::goto_store() {
    switch_page(STORE_INDEX);
}

bool MainWindow::ask_subscribe(const QString& action) {
    const plan::State state = plan_now();
    if (plan::usable(state)) return true;
    logger::i("main", (action + u8("被拦截：套餐状态 ") + qs(plan::name(state))).toStdString());
    if (MessageDialog::question(this, u8("提示"), sub_prompt(state), u8("去订阅"), u8("取消")))
        goto_store();
    return false;
}

std::string MainWindow::_subscribe_url(const Json& record) const {
    const std::string url =
        plan::subscribe_url(record, sub_data_, storage::get(storage::Key::CachedSubscribe));
    return apply_manual_host(url, storage::effective_manual_host());
}

void MainWindow::toggle_connection() {
    if (core_->proxy_on())
        disconnect();
    else
        connect();
}

void MainWindow::connect() {
    if (starting_) {
        // One start at a time on the one controller; the press is dropped.
        logger::i("main", "核心正在启动，忽略重复操作");
        return;
    }
    if (core_->find_exe().empty()) {
        MessageDialog::warning(
            this, u8("缺少核心"),
            u8("未找到代理核心程序。\n请下载 mihomo.exe 并放置到 PC\\core\\ 目录下后重试。"));
        return;
    }
    if (!ask_subscribe(u8("连接加速"))) return;
    const std::string url = _subscribe_url();
    if (url.empty()) {
        if (MessageDialog::question(this, u8("提示"),
                                    u8("当前账号暂无可用订阅，请先订阅套餐后重试。"), u8("去订阅"),
                                    u8("取消")))
            goto_store();
        return;
    }
    dashboard_->set_hint(u8("正在连接..."));
    starting_ = true;
    const int epoch = stop_epoch_;
    // Taken now, before any download: a disconnect or quit from here on ends this start, which
    // then never turns the system proxy on.
    const unsigned long long stops = core_->stop_count();
    auto ctl = core_;
    auto started = std::make_shared<Started>();
    run_worker(
        [ctl, url, stops, started] {
            ctl->start(url, true, stops);
            // One read of the node list serves the stored choice, the node shown and the count.
            const nodes::Snapshot snap = ctl->node_snapshot();
            const std::string target = _resolve_selected_node(snap);
            if (!ctl->select(target))
                logger::w("main", "启动后切换节点失败：" + snap.group + " -> " + target);
            started->current = current_node_of(snap);
            if (!snap.nodes.empty()) started->nodes = nodes::records_of(snap.nodes);
            return Json(true);
        },
        [this, epoch, started](const Json&) {
            if (epoch != stop_epoch_) {
                // Stopped (logout, close) while the start ran: do not leave a core behind.
                core_->stop();
                return;
            }
            _on_connect_ok(std::move(*started));
        },
        [this, epoch](const QString& text) {
            if (epoch == stop_epoch_) _on_connect_failed(text);
        },
        "connect", [this] { finish_start(); });
}

void MainWindow::finish_start() {
    starting_ = false;
    auto callbacks = std::move(pending_preview_);
    pending_preview_.clear();
    for (auto& cb : callbacks)
        if (cb) cb(core_->running());
}

void MainWindow::_on_connect_ok(Started started) {
    storage::set(storage::Key::VpnConnectTime, static_cast<long long>(utils::now()));
    dashboard_->set_connected(true);
    if (stack_->currentIndex() == DASHBOARD_INDEX) header_title_->setText(u8("加速成功"));
    dashboard_->set_node(started.current);
    _patch_mode();
    // The node list read right after the start, as a refresh would read it again.
    if (!started.nodes.is_null())
        _apply_nodes(std::move(started.nodes));
    else
        refresh_nodes_async();
}

void MainWindow::_on_connect_failed(const QString& text) {
    dashboard_->set_connected(false);
    if (text.contains(u8("订阅不可用")) || text.contains(u8("无法识别"))) {
        dashboard_->set_hint(u8("未获取到节点，请先订阅套餐"));
        logger::w("main", (u8("连接被拦截：") + text).toStdString());
        ask_subscribe(u8("连接加速"));
        return;
    }
    dashboard_->set_hint(u8("连接失败：") + text);
    MessageDialog::warning(this, u8("连接失败"), text);
}

void MainWindow::disconnect() {
    ++stop_epoch_;
    const bool released = core_->stop();
    dashboard_->set_connected(false);
    dashboard_->reset_speed();
    if (stack_->currentIndex() == DASHBOARD_INDEX) header_title_->setText(u8("仪表盘"));
    logger::i("main", "已断开连接");
    // The core is gone but the desktop still points at it: the user has to switch it off.
    if (!released) {
        const QString why = qs(core_->stop_error());
        dashboard_->set_hint(why);
        MessageDialog::warning(this, u8("系统代理未关闭"), why);
    }
}

void MainWindow::set_mode(const QString& new_mode) {
    mode_ = new_mode;
    dashboard_->set_mode(new_mode);
    if (core_->running()) _patch_mode();
}

void MainWindow::_patch_mode() {
    // On a task, like every controller call. A refusal keeps the window's and the switch's
    // mode; the next connect sends it again.
    auto ctl = core_;
    const std::string value = mode_ == QLatin1String("global") ? "global" : "rule";
    run_worker(
        [ctl, value] {
            ctl->set_mode(value);
            return Json(true);
        },
        {}, {}, "mode");
}

std::string MainWindow::_resolve_selected_node() {
    const std::string chosen = storage::get_str(storage::Key::SelectedNode);
    if (chosen.empty() || chosen == AUTO_GROUP) return AUTO_GROUP;
    return _resolve_selected_node(core_->node_snapshot());
}

std::string MainWindow::_resolve_selected_node(const nodes::Snapshot& snapshot) {
    const std::string chosen = storage::get_str(storage::Key::SelectedNode);
    if (chosen.empty() || chosen == AUTO_GROUP) return AUTO_GROUP;
    for (const nodes::Node& node : snapshot.nodes)
        if (node.name == chosen) return chosen;
    logger::w("main", "已保存的节点 " + chosen + " 不在当前节点列表中，已回退" + AUTO_GROUP);
    storage::set(storage::Key::SelectedNode, "");
    return AUTO_GROUP;
}

QString MainWindow::_current_node() {
    const std::string chosen = storage::get_str(storage::Key::SelectedNode);
    if (!chosen.empty()) return qs(chosen);
    if (!core_->running()) return qs(AUTO_GROUP);
    const std::string now = core_->group_now(core_->main_group());
    return qs(now.empty() ? AUTO_GROUP : now);
}

QString MainWindow::current_node_of(const nodes::Snapshot& snapshot) {
    // The stored choice wins: the core does not keep its selection across restarts.
    const std::string chosen = storage::get_str(storage::Key::SelectedNode);
    if (!chosen.empty()) return qs(chosen);
    return qs(snapshot.now.empty() ? AUTO_GROUP : snapshot.now);
}

void MainWindow::ensure_core_for_nodes(std::function<void(bool)> on_done) {
    if (core_->running()) {
        if (on_done) on_done(true);
        return;
    }
    if (starting_) {
        // A start is already under way; answer when it ends rather than start a second one.
        pending_preview_.push_back(std::move(on_done));
        return;
    }
    const std::string url = _subscribe_url();
    if (url.empty() || core_->find_exe().empty()) {
        if (on_done) on_done(false);
        return;
    }
    starting_ = true;
    const int epoch = stop_epoch_;
    const unsigned long long stops = core_->stop_count();
    auto ctl = core_;
    auto done = std::make_shared<std::function<void(bool)>>(std::move(on_done));
    run_worker(
        [ctl, url, stops] {
            ctl->start(url, false, stops);
            ctl->select(_resolve_selected_node(ctl->node_snapshot()));
            return Json(true);
        },
        [this, epoch, done](const Json&) {
            if (epoch != stop_epoch_) {
                core_->stop();
                if (*done) (*done)(false);
                return;
            }
            logger::i("main", "已启动核心用于节点预览（未接管系统代理）");
            if (*done) (*done)(true);
        },
        [done](const QString& msg) {
            logger::w("main", (u8("节点预览核心启动失败：") + msg).toStdString());
            if (*done) (*done)(false);
        },
        "preview", [this] { finish_start(); });
}

void MainWindow::refresh_nodes_async(OkFn on_done, DoneFn done) {
    if (!has_plan()) {
        _apply_nodes(Json::array(), on_done);
        if (done) done();
        return;
    }
    const std::string url = _subscribe_url();
    auto ctl = core_;
    // The list travels beside the signal and is moved in on arrival: a large list is never
    // copied on this thread.
    auto got = std::make_shared<Json>();
    run_worker(
        [ctl, url, got]() -> Json {
            if (ctl->running()) {
                Json nodes = ctl->nodes();
                if (nodes.is_array() && !nodes.empty()) {
                    *got = std::move(nodes);
                    return true;
                }
            }
            if (url.empty()) return false;
            try {
                *got = subscription::nodes_from_subscription(
                    subscription::download_subscription_raw(url));
                // The text and the document of a large subscription are gone: hand their pages
                // back before the connect builds its own.
                platform::release_free_memory();
                return true;
            } catch (const std::exception& ex) {
                logger::w("main", std::string("订阅获取失败：") + ex.what());
                return false;
            }
        },
        [this, on_done, got](const Json& ok) {
            _apply_nodes(ok.is_boolean() && ok.get<bool>() ? std::move(*got) : Json(), on_done);
        },
        {}, "nodes", std::move(done));
}

void MainWindow::_apply_nodes(Json nodes, const OkFn& on_done) {
    if (!nodes.is_null()) {
        proxies_ = nodes.is_array() ? std::move(nodes) : Json::array();
        dashboard_->set_node_count(static_cast<int>(proxies_.size()));
    }
    if (on_done) on_done(nodes.is_null() ? Json() : proxies_);
}

void MainWindow::select_node(const QString& name, std::function<void(bool)> on_done) {
    if (switching_) {
        // The core ends on the last node clicked; a click overtaken meanwhile is dropped.
        if (pending_switch_ && pending_switch_->second) pending_switch_->second(false);
        pending_switch_.emplace(name, std::move(on_done));
        return;
    }
    const std::string node = name.toStdString();
    auto take = [this, name, node](bool with_core) {
        storage::set(storage::Key::SelectedNode, node);
        dashboard_->set_node(name);
        nodes_page_->show_current(name);
        if (with_core)
            logger::i("main", "已切换节点：" + node);
        else
            logger::i("main", "已记录节点：" + node + "（连接后生效）");
    };
    if (!core_->running()) {
        take(false);
        if (on_done) on_done(true);
        return;
    }
    // The request (and, at worst, the proxy map read for the main group) waits up to its time
    // out: off this thread, so that a large subscription never freezes the window.
    switching_ = true;
    auto ctl = core_;
    auto answer = std::make_shared<bool>(false);
    run_worker(
        [ctl, node]() -> Json {
            const bool ok = ctl->select(node);
            return Json{{"ok", ok}, {"group", ok ? std::string() : ctl->main_group()}};
        },
        [this, name, node, take, on_done, answer](const Json& r) {
            *answer = true;
            if (r.value("ok", false)) {
                take(true);
                if (on_done) on_done(true);
                return;
            }
            if (!core_->running()) {
                // The core stopped while the request was out: the choice waits for the next
                // start, as without a core.
                take(false);
                if (on_done) on_done(true);
                return;
            }
            logger::e("main", "切换节点失败：" + node + "（主组 " +
                                  utils::as_text(utils::field(r, "group")) + "）");
            MessageDialog::warning(
                this, u8("切换失败"),
                u8("无法切换到「") + name +
                    u8("」\n\n核心未接受该切换，请检查核心状态或刷新订阅后重试。"));
            if (on_done) on_done(false);
        },
        {}, "switch",
        [this, on_done, answer] {
            if (!*answer && on_done) on_done(false);
            switching_ = false;
            if (pending_switch_) {
                auto next = std::move(*pending_switch_);
                pending_switch_.reset();
                select_node(next.first, std::move(next.second));
            }
        });
}
