#pragma once
// The signed-in session without any window: the panel client, the one core controller, the
// subscription record and the start / switch / stop state machine, with the account generation
// kept here alone. A window (or a tray, or a command line) asks and renders; this object decides
// and reports through its signals, always on the thread that owns it.
//
// Every panel answer is dropped when the account changed while it was out (a logout or a new
// sign-in), the subscription's included; so is an expired-session report of the account before.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/base/errors.h"
#include "app/base/json.h"
#include "app/base/task_runner.h"
#include "app/core/node_model.h"
#include "app/panel/plan_state.h"

class ApiClient;
class CoreController;

class Session : public QObject {
    Q_OBJECT
  public:
    // What the core flags say: no core, a core for the node list only, a core holding the
    // system proxy.
    enum class Connection { Idle, Preview, Connected };
    // Why connect did not start a core; Started when it did.
    enum class ConnectGate { Started, Busy, NoCore, NoPlan, NoSubscription };

    using FlagFn = std::function<void(bool)>;
    using NodesFn = std::function<void(const std::optional<nodes::List>&)>;
    using DoneFn = std::function<void()>;

    explicit Session(const Json& record, QObject* parent = nullptr);
    // Waits for the tasks still running, then stops a core that is still up.
    ~Session() override;

    // --- account ---
    // The session's auth_data, else the stored one: the credential of every panel call.
    std::string auth_data() const;
    // Bumped by every logout and sign-in.
    int account_generation() const { return account_gen_; }
    // Stops the core, clears the stored login and forgets the account's data; late answers of
    // the account are dropped from here on. True when the user was connected.
    bool end_account();
    // A new sign-in in the same session object.
    void begin_account(const Json& record);

    // --- panel data ---
    // The record of the last subscription load (an empty object before one).
    const Json& subscription() const { return sub_data_; }
    const Json& user_info() const { return user_info_; }
    plan::State plan_now() const;
    bool has_plan() const;
    // The subscription URL with the manual line applied: from record, else the loaded one, else
    // the cached one; empty when none.
    std::string subscribe_url(const Json& record = Json()) const;
    // Task "sub": subscription_loaded follows, then a node list refresh.
    void load_subscription();
    // Task "user": info (none when the panel gave none) and orders; fail the message.
    void load_user_and_orders(
        std::function<void(const std::optional<UserInfo>&, const std::vector<OrderRecord>&)> ok,
        std::function<void(const QString&)> fail, DoneFn done);
    // Task "plans".
    void load_plans(std::function<void(const std::vector<PlanRecord>&)> ok,
                    std::function<void(const QString&)> fail, DoneFn done);
    // Runs fn on the session's runner with the account check: ok and fail are dropped when the
    // account changed meanwhile; an expired session of the current account emits relogin.
    void run_panel(const std::string& tag, Worker::Task fn, std::function<void(const Json&)> ok,
                   std::function<void(const Failure&)> fail = {}, DoneFn done = {});

    // --- connection ---
    Connection state() const;
    // True while a core start (connect or preview) runs on a task, or waits for a stop.
    bool starting() const { return starting_; }
    // True while the core stops on a task after a disconnect.
    bool stopping() const { return stopping_; }
    ConnectGate connect();
    // Ends the connection at once for the user: the window shows it disconnected while the core
    // stops on a task (the system proxy goes off with it); a start under way is disowned. A
    // connect meanwhile starts once the stop is done.
    void disconnect();
    // Ends everything without a word to the window (quit, close, update).
    void shut_down();
    // Watchdog: a core that died is cleaned up; core_exited tells whether the user was on it.
    void check_core();
    // One speed sample: speed(down, up) now or from a task.
    void sample_speed();
    const QString& mode() const { return mode_; }
    void set_mode(const QString& mode);
    // A core for the node list, system proxy untouched; on_done(true) once one runs.
    void ensure_core_for_nodes(FlagFn on_done = {});
    // The node list from the running core or the subscription; absent when nothing came.
    void refresh_nodes(NodesFn on_done = {}, DoneFn done = {});
    // The nodes of the last list (shared with the nodes page, not copied for it).
    const std::vector<nodes::Node>& node_list() const { return *nodes_; }
    // Switches to name (see node_taken and switch_refused); only the latest click waiting
    // behind a switch under way is sent. on_done(true) once it stands.
    void select_node(const QString& name, FlagFn on_done = {});
    // The node to show as current: the stored choice, else the core's, else the auto group.
    QString current_node() const;
    // The same from a node list already read (any thread).
    static QString current_node_of(const nodes::Snapshot& snapshot);
    // Reads the core's node list on a task: its nodes and the current one. A list that came
    // becomes the session's list too (nodes_changed).
    void load_core_nodes(std::function<void(nodes::List, QString)> on_done);

    std::shared_ptr<ApiClient> api() const { return api_; }
    std::shared_ptr<CoreController> core() const { return core_; }
    // The runner every dialog of the session starts its panel tasks on.
    TaskRunner& tasks() { return tasks_; }

  signals:
    // Every change of the connection state.
    void state_changed(Session::Connection state);
    // A text for the connect card's hint line.
    void hint(const QString& text);
    // Connect took: the node in use.
    void connected(const QString& current);
    // The user's disconnect (or a logout) ended the connection.
    void disconnected();
    // The disconnect ended the core but could not switch the system proxy off; why, with the
    // address to clear by hand.
    void proxy_left_on(const QString& why);
    // A connect start failed; the hint is already out.
    void connect_failed(const Failure& failure);
    // The watchdog found the core dead and stopped everything.
    void core_exited(bool was_connected);
    // A new node list; its size.
    void nodes_changed(int count);
    // A subscription answer: the record, or null for an empty answer.
    void subscription_loaded(const Json& record);
    // The plan state may have changed (a subscription record arrived).
    void plan_changed(plan::State state);
    // Rates in bytes per second.
    void speed(double down, double up);
    // name is the node in use now; with_core false when only stored for the next start.
    void node_taken(const QString& name, bool with_core);
    // The core refused the switch to name in group.
    void switch_refused(const QString& name, const QString& group);
    // The panel refused the current account's session.
    void relogin();

  private:
    friend class SessionProbe;
    struct Started {
        QString current;
        std::vector<nodes::Node> nodes;
        bool listed = false;
    };
    static std::string resolve_selected_node(const nodes::Snapshot& snapshot);
    void on_connect_ok(Started started);
    void on_connect_failed(const Failure& failure);
    void finish_start();
    void patch_mode();
    void apply_nodes(std::optional<nodes::List> list, const NodesFn& on_done);
    void stop_core();
    // Starts the core for a connect on a task; the gates have passed.
    void start_connect(const std::string& url);
    bool current_account(int gen) const { return gen == account_gen_; }

    Json record_;
    std::shared_ptr<ApiClient> api_;
    std::shared_ptr<CoreController> core_;
    Json sub_data_ = Json::object();
    Json user_info_ = Json::object();
    nodes::List nodes_;
    QString mode_ = QStringLiteral("rule");
    bool starting_ = false;
    bool stopping_ = false;
    // A connect pressed while the stop ran: its subscription URL.
    std::optional<std::string> connect_after_stop_;
    bool switching_ = false;
    std::optional<std::pair<QString, FlagFn>> pending_switch_;
    bool sampling_ = false;
    std::vector<FlagFn> pending_preview_;
    // Bumped by every stop the user asked for, so that a start finishing later is undone.
    int stop_epoch_ = 0;
    int account_gen_ = 0;
    // Last member: destroyed first, it waits for the tasks that use the members above.
    TaskRunner tasks_;
};

Q_DECLARE_METATYPE(Session::Connection)
