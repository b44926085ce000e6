#include "app/session/session.h"

#include "app/base/logger.h"
#include "app/base/manual_line.h"
#include "app/base/storage.h"
#include "app/base/utils.h"
#include "app/core/controller.h"
#include "app/core/subscription.h"
#include "app/panel/api.h"
#include "app/panel/record_json.h"

namespace {

const std::string& AUTO_GROUP = subscription::AUTO_GROUP;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

void register_types() {
    static const int id = qRegisterMetaType<Session::Connection>("Session::Connection");
    (void)id;
    register_json_metatype();
}

}  // namespace

Session::Session(const Json& record, QObject* parent)
    : QObject(parent),
      record_(record),
      api_(std::make_shared<ApiClient>()),
      core_(std::make_shared<CoreController>()),
      tasks_(this) {
    register_types();
}

Session::~Session() {
    // Tasks hold their own references to the client and the controller; wait for them so that
    // no core start finishes after the session that would stop it is gone.
    tasks_.wait_all();
    if (core_->running()) core_->stop();
}

// --- account ---

std::string Session::auth_data() const {
    const std::string auth = utils::as_text(utils::field(record_, "auth_data"));
    return auth.empty() ? storage::get_str(storage::Key::AuthData) : auth;
}

bool Session::end_account() {
    const bool was_connected = core_->proxy_on();
    stop_core();
    PreferenceManager::clear_login();
    // Whatever the account that left still has out is dropped on arrival; its credential,
    // subscription and nodes are forgotten, so nothing is fetched or shown for it any more.
    ++account_gen_;
    record_ = Json::object();
    sub_data_ = Json::object();
    user_info_ = Json::object();
    nodes_ = nodes::List();
    emit nodes_changed(0);
    emit state_changed(Connection::Idle);
    return was_connected;
}

void Session::begin_account(const Json& record) {
    record_ = record;
    ++account_gen_;
    api_->base_url = storage::get_str(storage::Key::BaseUrl);
}

void Session::run_panel(const std::string& tag, Worker::Task fn,
                        std::function<void(const Json&)> ok,
                        std::function<void(const Failure&)> fail, DoneFn done) {
    const int gen = account_gen_;
    TaskRunner::Callbacks cb;
    if (ok)
        cb.ok = [this, gen, ok = std::move(ok)](const Json& result) {
            if (current_account(gen)) ok(result);
        };
    if (fail)
        cb.failure = [this, gen, fail = std::move(fail)](const Failure& failure) {
            if (current_account(gen)) fail(failure);
        };
    cb.relogin = [this, gen] {
        // A refusal of an account that left says nothing about the current one.
        if (current_account(gen)) emit relogin();
    };
    cb.done = std::move(done);
    tasks_.run(tag, std::move(fn), std::move(cb));
}

// --- panel data ---

plan::State Session::plan_now() const {
    const Json cached = storage::get(storage::Key::CachedSubscribe);
    return plan::state_of(plan::current_record(sub_data_, cached));
}

bool Session::has_plan() const {
    return plan::usable(plan_now());
}

std::string Session::subscribe_url(const Json& record) const {
    // The one place the URL is built: the record's, the manual line applied.
    const std::string url =
        plan::subscribe_url(record, sub_data_, storage::get(storage::Key::CachedSubscribe));
    return apply_manual_host(url, storage::effective_manual_host());
}

void Session::load_subscription() {
    auto client = api_;
    const std::string auth = auth_data();
    run_panel(
        // Kept in the panel's field names, the form the settings store.
        "sub", [client, auth] { return Json(client->get_subscribe(auth)); },
        [this](const Json& record) {
            if (plan::is_empty_record(record) || !record.is_object()) {
                emit subscription_loaded(Json());
                return;
            }
            sub_data_ = record;
            storage::set(storage::Key::CachedSubscribe, record);
            emit subscription_loaded(record);
            emit plan_changed(plan_now());
            logger::i("main", "订阅数据已更新");
            refresh_nodes();
        });
}

void Session::load_user_and_orders(
    std::function<void(const std::optional<UserInfo>&, const std::vector<OrderRecord>&)> ok,
    std::function<void(const QString&)> fail, DoneFn done) {
    auto client = api_;
    const std::string auth = auth_data();
    struct Account {
        std::optional<UserInfo> info;
        std::vector<OrderRecord> orders;
    };
    // Filled on the task's thread, read once its success has arrived.
    auto got = std::make_shared<Account>();
    run_panel(
        "user",
        [client, auth, got] {
            got->info = client->get_user_info(auth);
            got->orders = client->get_orders(auth);
            return Json(true);
        },
        [this, got, ok = std::move(ok)](const Json&) {
            user_info_ = got->info ? Json(*got->info) : Json::object();
            if (ok) ok(got->info, got->orders);
        },
        [fail = std::move(fail)](const Failure& failure) {
            if (fail) fail(failure.message);
        },
        std::move(done));
}

void Session::load_plans(std::function<void(const std::vector<PlanRecord>&)> ok,
                         std::function<void(const QString&)> fail, DoneFn done) {
    auto client = api_;
    const std::string auth = auth_data();
    auto plans = std::make_shared<std::vector<PlanRecord>>();
    run_panel(
        "plans",
        [client, auth, plans] {
            *plans = client->get_plans(auth);
            return Json(true);
        },
        [plans, ok = std::move(ok)](const Json&) {
            if (ok) ok(*plans);
        },
        [fail = std::move(fail)](const Failure& failure) {
            if (fail) fail(failure.message);
        },
        std::move(done));
}

// --- connection ---

Session::Connection Session::state() const {
    // A core that is being stopped is gone for the user already.
    if (stopping_) return Connection::Idle;
    if (core_->proxy_on()) return Connection::Connected;
    return core_->running() ? Connection::Preview : Connection::Idle;
}

Session::ConnectGate Session::connect() {
    if (starting_) {
        // One start at a time on the one controller; the press is dropped.
        logger::i("main", "核心正在启动，忽略重复操作");
        return ConnectGate::Busy;
    }
    if (core_->find_exe().empty()) return ConnectGate::NoCore;
    if (!has_plan()) return ConnectGate::NoPlan;
    const std::string url = subscribe_url();
    if (url.empty()) return ConnectGate::NoSubscription;

    emit hint(QString::fromUtf8("正在连接..."));
    starting_ = true;
    if (stopping_) {
        // The stop of the last connection is still on its task: this start follows it.
        connect_after_stop_ = url;
        return ConnectGate::Started;
    }
    start_connect(url);
    return ConnectGate::Started;
}

void Session::start_connect(const std::string& url) {
    const int epoch = stop_epoch_;
    // Taken now, before any download: a disconnect or quit from here on ends this start, which
    // then never turns the system proxy on.
    const unsigned long long stops = core_->stop_count();
    auto ctl = core_;
    TaskRunner::Callbacks cb;
    cb.failure = [this, epoch](const Failure& failure) {
        if (epoch == stop_epoch_) on_connect_failed(failure);
    };
    const int gen = account_gen_;
    cb.relogin = [this, gen] {
        if (current_account(gen)) emit relogin();
    };
    cb.done = [this] { finish_start(); };
    tasks_.run_for<Started>(
        "connect",
        [ctl, url, stops] {
            ctl->start(url, true, stops);
            // One read of the node list serves the stored choice, the node shown and the count.
            nodes::Snapshot snap = ctl->node_snapshot();
            const std::string target = resolve_selected_node(snap);
            if (!ctl->select(target))
                logger::w("main", "启动后切换节点失败：" + snap.group + " -> " + target);
            Started started;
            started.current = current_node_of(snap);
            started.listed = !snap.nodes.empty();
            started.nodes = std::move(snap.nodes);
            return started;
        },
        [this, epoch](Started started) {
            if (epoch != stop_epoch_) {
                // Stopped (logout, close) while the start ran: do not leave a core behind.
                core_->stop();
                return;
            }
            on_connect_ok(std::move(started));
        },
        std::move(cb));
}

void Session::finish_start() {
    starting_ = false;
    auto callbacks = std::move(pending_preview_);
    pending_preview_.clear();
    for (auto& cb : callbacks)
        if (cb) cb(core_->running());
}

void Session::on_connect_ok(Started started) {
    storage::set(storage::Key::VpnConnectTime, static_cast<long long>(utils::now()));
    emit state_changed(Connection::Connected);
    emit connected(started.current);
    patch_mode();
    // The node list read right after the start, as a refresh would read it again.
    if (started.listed)
        apply_nodes(nodes::List(std::move(started.nodes)), {});
    else
        refresh_nodes();
}

void Session::on_connect_failed(const Failure& failure) {
    emit state_changed(Connection::Idle);
    if (failure.kind == FailureKind::Subscription) {
        emit hint(QString::fromUtf8("未获取到节点，请先订阅套餐"));
        logger::w("main", "连接被拦截：" + failure.message.toStdString());
    } else {
        emit hint(QString::fromUtf8("连接失败：") + failure.message);
    }
    emit connect_failed(failure);
}

void Session::stop_core() {
    ++stop_epoch_;
    core_->stop();
}

void Session::disconnect() {
    ++stop_epoch_;
    connect_after_stop_.reset();
    // A start on its task ends on this stop (its stop count moved) and leaves nothing on.
    const bool first = !stopping_;
    stopping_ = true;
    emit state_changed(Connection::Idle);
    emit disconnected();
    logger::i("main", "已断开连接");
    if (!first) return;
    // Stopping waits for the traffic monitor and the process: never on this thread.
    auto ctl = core_;
    TaskRunner::Callbacks cb;
    // The core is gone but the desktop may still point at it: the user has to switch it off.
    cb.ok = [this, ctl](const Json& released) {
        if (released.is_boolean() && !released.get<bool>())
            emit proxy_left_on(QString::fromStdString(ctl->stop_error()));
    };
    cb.done = [this] {
        stopping_ = false;
        if (connect_after_stop_) {
            const std::string url = std::move(*connect_after_stop_);
            connect_after_stop_.reset();
            start_connect(url);
        }
    };
    tasks_.run(
        "stop", [ctl] { return Json(ctl->stop()); }, std::move(cb));
}

void Session::shut_down() {
    connect_after_stop_.reset();
    stop_core();
}

void Session::check_core() {
    core_->forget_stale_subscription();
    if (stopping_ || !core_->running() || core_->alive()) return;
    const bool was_connected = core_->proxy_on();
    logger::w("main", std::string("核心进程已退出（已连接=") + (was_connected ? "True" : "False") +
                          "），自动清理系统代理");
    stop_core();
    if (was_connected) {
        emit state_changed(Connection::Idle);
        emit hint(QString::fromUtf8("核心已退出，请重新连接"));
    }
    emit core_exited(was_connected);
}

void Session::sample_speed() {
    if (!core_->running()) {
        emit speed(0, 0);
        return;
    }
    if (core_->monitor_alive()) {
        const auto [up, down] = core_->traffic_speed();
        emit speed(down, up);
        return;
    }
    // Without the monitor the estimate asks the core for /connections: on a task, one at a time.
    if (sampling_) return;
    sampling_ = true;
    auto ctl = core_;
    TaskRunner::Callbacks cb;
    cb.ok = [this](const Json& rates) {
        if (rates.is_array() && rates.size() == 2)
            emit speed(rates[1].get<double>(), rates[0].get<double>());
    };
    cb.done = [this] { sampling_ = false; };
    tasks_.run(
        "speed",
        [ctl] {
            const auto [up, down] = ctl->traffic_speed();
            return Json::array({up, down});
        },
        std::move(cb));
}

void Session::set_mode(const QString& mode) {
    mode_ = mode;
    if (core_->running()) patch_mode();
}

void Session::patch_mode() {
    // On a task, like every controller call. A refusal keeps the session's mode; the next
    // connect sends it again.
    auto ctl = core_;
    const std::string value = mode_ == QLatin1String("global") ? "global" : "rule";
    tasks_.run("mode", [ctl, value] {
        ctl->set_mode(value);
        return Json(true);
    });
}

std::string Session::resolve_selected_node(const nodes::Snapshot& snapshot) {
    const std::string chosen = storage::get_str(storage::Key::SelectedNode);
    if (chosen.empty() || chosen == AUTO_GROUP) return AUTO_GROUP;
    for (const nodes::Node& node : snapshot.nodes)
        if (node.name == chosen) return chosen;
    logger::w("main", "已保存的节点 " + chosen + " 不在当前节点列表中，已回退" + AUTO_GROUP);
    storage::set(storage::Key::SelectedNode, "");
    return AUTO_GROUP;
}

QString Session::current_node() const {
    const std::string chosen = storage::get_str(storage::Key::SelectedNode);
    if (!chosen.empty()) return qs(chosen);
    if (!core_->running()) return qs(AUTO_GROUP);
    const std::string now = core_->group_now(core_->main_group());
    return qs(now.empty() ? AUTO_GROUP : now);
}

QString Session::current_node_of(const nodes::Snapshot& snapshot) {
    // The stored choice wins: the core does not keep its selection across restarts.
    const std::string chosen = storage::get_str(storage::Key::SelectedNode);
    if (!chosen.empty()) return qs(chosen);
    return qs(snapshot.now.empty() ? AUTO_GROUP : snapshot.now);
}

void Session::ensure_core_for_nodes(FlagFn on_done) {
    if (stopping_) {
        // The core is on its way out; the page lists the subscription's nodes instead.
        if (on_done) on_done(false);
        return;
    }
    if (core_->running()) {
        if (on_done) on_done(true);
        return;
    }
    if (starting_) {
        // A start is already under way; answer when it ends rather than start a second one.
        pending_preview_.push_back(std::move(on_done));
        return;
    }
    const std::string url = subscribe_url();
    if (url.empty() || core_->find_exe().empty()) {
        if (on_done) on_done(false);
        return;
    }
    starting_ = true;
    const int epoch = stop_epoch_;
    const unsigned long long stops = core_->stop_count();
    auto ctl = core_;
    auto done = std::make_shared<FlagFn>(std::move(on_done));
    TaskRunner::Callbacks cb;
    cb.ok = [this, epoch, done](const Json&) {
        if (epoch != stop_epoch_) {
            core_->stop();
            if (*done) (*done)(false);
            return;
        }
        logger::i("main", "已启动核心用于节点预览（未接管系统代理）");
        emit state_changed(Connection::Preview);
        if (*done) (*done)(true);
    };
    cb.failure = [done](const Failure& failure) {
        logger::w("main", "节点预览核心启动失败：" + failure.message.toStdString());
        if (*done) (*done)(false);
    };
    cb.done = [this] { finish_start(); };
    tasks_.run(
        "preview",
        [ctl, url, stops] {
            ctl->start(url, false, stops);
            ctl->select(resolve_selected_node(ctl->node_snapshot()));
            return Json(true);
        },
        std::move(cb));
}

void Session::refresh_nodes(NodesFn on_done, DoneFn done) {
    if (!has_plan()) {
        apply_nodes(nodes::List(), on_done);
        if (done) done();
        return;
    }
    const std::string url = subscribe_url();
    auto ctl = core_;
    const int gen = account_gen_;
    using List = std::optional<nodes::List>;
    TaskRunner::Callbacks cb;
    cb.done = std::move(done);
    // The list is made on the task and shared on arrival: never copied on this thread.
    tasks_.run_for<List>(
        "nodes",
        [ctl, url]() -> List {
            if (ctl->running()) {
                nodes::Snapshot snap = ctl->node_snapshot();
                if (!snap.nodes.empty()) return nodes::List(std::move(snap.nodes));
            }
            if (url.empty()) return std::nullopt;
            try {
                return nodes::List(ctl->subscription_nodes(url));
            } catch (const std::exception& ex) {
                logger::w("main", std::string("订阅获取失败：") + ex.what());
                return std::nullopt;
            }
        },
        [this, on_done, gen](List list) {
            // Nodes of an account that signed out meanwhile are not shown.
            apply_nodes(current_account(gen) ? std::move(list) : std::nullopt, on_done);
        },
        std::move(cb));
}

void Session::apply_nodes(std::optional<nodes::List> list, const NodesFn& on_done) {
    const bool present = list.has_value();
    if (present) {
        nodes_ = std::move(*list);
        emit nodes_changed(static_cast<int>(nodes_.size()));
    }
    if (!on_done) return;
    if (present)
        on_done(nodes_);
    else
        on_done(std::nullopt);
}

void Session::select_node(const QString& name, FlagFn on_done) {
    if (switching_) {
        // The core ends on the last node clicked; a click overtaken meanwhile is dropped.
        if (pending_switch_ && pending_switch_->second) pending_switch_->second(false);
        pending_switch_.emplace(name, std::move(on_done));
        return;
    }
    const std::string node = name.toStdString();
    auto take = [this, name, node](bool with_core) {
        storage::set(storage::Key::SelectedNode, node);
        emit node_taken(name, with_core);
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
    TaskRunner::Callbacks cb;
    cb.ok = [this, name, node, take, on_done, answer](const Json& r) {
        *answer = true;
        if (r.value("ok", false)) {
            take(true);
            if (on_done) on_done(true);
            return;
        }
        if (!core_->running()) {
            // The core stopped while the request was out: the choice waits for the next start,
            // as without a core.
            take(false);
            if (on_done) on_done(true);
            return;
        }
        const std::string group = utils::as_text(utils::field(r, "group"));
        logger::e("main", "切换节点失败：" + node + "（主组 " + group + "）");
        emit switch_refused(name, qs(group));
        if (on_done) on_done(false);
    };
    cb.done = [this, on_done, answer] {
        if (!*answer && on_done) on_done(false);
        switching_ = false;
        if (pending_switch_) {
            auto next = std::move(*pending_switch_);
            pending_switch_.reset();
            select_node(next.first, std::move(next.second));
        }
    };
    tasks_.run(
        "switch",
        [ctl, node]() -> Json {
            const bool ok = ctl->select(node);
            return Json{{"ok", ok}, {"group", ok ? std::string() : ctl->main_group()}};
        },
        std::move(cb));
}

void Session::load_core_nodes(std::function<void(nodes::List, QString)> on_done) {
    using Read = std::pair<nodes::List, QString>;
    auto ctl = core_;
    const int gen = account_gen_;
    TaskRunner::Callbacks cb;
    cb.failure = [on_done](const Failure&) {
        if (on_done) on_done({}, QString());
    };
    tasks_.run_for<Read>(
        "nodes",
        [ctl] {
            nodes::Snapshot s = ctl->node_snapshot();
            QString current = current_node_of(s);
            return Read(nodes::List(std::move(s.nodes)), std::move(current));
        },
        [this, on_done, gen](Read read) {
            // One list for the page and the session: the newer one replaces the session's.
            if (!read.first.empty() && current_account(gen)) apply_nodes(read.first, {});
            if (on_done) on_done(std::move(read.first), std::move(read.second));
        },
        std::move(cb));
}
