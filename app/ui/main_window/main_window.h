#pragma once
// The window after sign-in: painted frameless body, sidebar navigation, header links, the page
// stack, and the connection control between the pages and the one core controller.
//
// Its state is private. Pages reach it through their context interfaces, served by the
// adapters in this folder (DashboardHost, NodesHost); tests and the screenshot tool read what
// they check through MainWindowProbe (main_window_probe.h).
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/json.h"
#include "app/base/task_runner.h"
#include "app/base/workers.h"
#include "app/core/node_model.h"
#include "app/panel/plan_state.h"
#include "app/ui/style/theme.h"

class ApiClient;
class UpdateContext;
class CoreController;
class DashboardPage;
class NodesPage;
class MinePage;
class OrderHost;
class StorePage;
class LoginWindow;
class NavButton;
class LinkButton;
class LogoView;
class Shell;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;

class MainWindow : public QWidget {
    Q_OBJECT
  public:
    static constexpr int WINDOW_RADIUS = 18;
    static constexpr int CONTENT_OVERLAP = 28;
    static constexpr int SIDEBAR_VISIBLE = 172;
    static constexpr int SIDEBAR_WIDTH = SIDEBAR_VISIBLE + CONTENT_OVERLAP;
    static constexpr int DASHBOARD_INDEX = 0;
    static constexpr int STORE_INDEX = 2;
    static constexpr int TITLE_BAR_HEIGHT = 40;

    using OkFn = std::function<void(const Json&)>;
    using FailFn = std::function<void(const QString&)>;
    using DoneFn = std::function<void()>;

    explicit MainWindow(const Json& session, QWidget* parent = nullptr);
    ~MainWindow() override;

    // --- shell ---
    void switch_page(int index);
    bool is_dark() const;
    void apply_theme(const theme::OptPalette& c = std::nullopt);
    void toggle_dark_mode();

    // --- connection control ---
    // The plan state's name (plan::name) of the loaded record, else the cached one.
    QString plan_state() const;
    bool has_plan() const;
    void goto_store();
    bool ask_subscribe(const QString& action = QString::fromUtf8("继续操作"));
    void toggle_connection();
    void connect();
    void disconnect();
    void set_mode(const QString& mode);
    void ensure_core_for_nodes(std::function<void(bool)> on_done = {});
    // on_done receives the node list, or null when nothing came.
    void refresh_nodes_async(OkFn on_done = {}, DoneFn done = {});
    // Switches to name: with a core the request runs on a task and on_done(true) follows once
    // the core took it (false after the user was told why not); without one the choice is
    // stored for the next start at once. A click during a switch waits for it; only the latest
    // waiting one is sent.
    void select_node(const QString& name, std::function<void(bool)> on_done = {});
    // True while a core start (connect or preview) runs on a task.
    bool start_in_flight() const { return starting_; }

    // --- session, data loading, account actions ---
    void load_subscription();
    // Account and orders into the account page, unless it shows orders and force is false.
    void load_user_and_orders(bool force = false);
    // Plans into the store, unless it shows plans and force is false.
    void load_plans(bool force = false);
    void open_order_dialog(const PlanRecord& plan);
    void pay_order(const QString& trade_no);
    // Asks, cancels on a task and reloads the orders.
    void cancel_order(const QString& trade_no);
    // Stops the core (errors ignored) and ends the application.
    void quit_program();
    void open_website();
    void open_service();
    void open_ticket_dialog();
    // The password-gated log viewer over the window (the Mine page's "日志").
    void open_dev_log();
    // The mobile download dialog over the window (the dashboard's "Android 端下载").
    void open_download();
    void fix_api();
    void manual_fix();
    void logout();
    // Ends the connection without asking, for a quit the user did not make at the window (a
    // quit signal): a start under way is disowned, the core stops and the system proxy with it.
    void shut_down();
    // The next sign-in after a logout (start-up hands it over).
    void _on_new_session(const Json& session);

    // --- online update ---
    // The update check: silent (manual false) 2.5 s after the window opens, manual from the
    // account page's "检查更新". A newer version is offered in the update dialog.
    void check_update(bool manual);
    // The new client has started: stops the core (the system proxy goes off with it, errors
    // ignored) and quits the application without the close question.
    void request_quit_for_update();
    // The version the account page's update entry announces; empty for none.
    void set_update_hint(const QString& version);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    friend class DashboardHost;
    friend class NodesHost;
    friend class TicketHost;
    friend class StoreHost;
    friend class MineHost;
    friend class OrderHost;
    friend class MainWindowProbe;

    void build_ui();
    QWidget* build_sidebar();
    QWidget* build_title_bar();
    QWidget* build_header();
    void style_window_buttons();
    void set_nav_index(int index);
    void on_nav_clicked(int index);
    void start_watchdog();
    void _check_core();
    void _sample_speed();
    // Runs fn on the window's task runner; an expired session of the current sign-in goes to
    // on_relogin.
    Worker* run_worker(Worker::Task fn, OkFn on_ok = {}, FailFn on_fail = {},
                       const std::string& tag = "worker", DoneFn finished = {});
    void on_relogin();
    void load_all();
    // The session's auth_data, else the stored one: the credential of every panel call.
    std::string auth_data() const;

    plan::State plan_now() const;
    void on_update_checked(const Json& result, bool manual);

    void _on_connect_failed(const QString& text);
    void finish_start();
    void _patch_mode();
    // Takes the list over (no copy on this thread).
    void _apply_nodes(Json nodes, const OkFn& on_done = {});
    // Worker-thread safe: touches only the controller and the settings store.
    std::string _resolve_selected_node();
    // The same from a node list already read (worker-thread safe).
    static std::string _resolve_selected_node(const nodes::Snapshot& snapshot);
    QString _current_node();
    // The node to show as current from a node list already read (worker-thread safe).
    static QString current_node_of(const nodes::Snapshot& snapshot);
    // What a connect task hands to the window besides success.
    struct Started {
        QString current;
        Json nodes;  // node records of the main group, null when the core listed none
    };
    void _on_connect_ok(Started started);
    std::string _subscribe_url(const Json& record = Json()) const;

    Json session_;
    std::shared_ptr<ApiClient> api_;
    std::shared_ptr<CoreController> core_;
    Json sub_data_ = Json::object();
    Json user_info_ = Json::object();
    Json proxies_ = Json::array();
    QString mode_ = QStringLiteral("rule");

    DashboardPage* dashboard_ = nullptr;
    NodesPage* nodes_page_ = nullptr;
    StorePage* store_ = nullptr;
    MinePage* mine_ = nullptr;
    QLabel* header_title_ = nullptr;
    QLabel* header_subtitle_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    LinkButton* theme_button_ = nullptr;
    std::vector<NavButton*> nav_buttons_;
    // The login window shown after a logout, until the next sign-in.
    QPointer<LoginWindow> login_window_;

    theme::Palette c_;
    // Serves the purchase dialogs.
    std::unique_ptr<OrderHost> order_host_;
    Shell* shell_ = nullptr;
    LogoView* logo_ = nullptr;
    QLabel* version_label_ = nullptr;
    QWidget* title_bar_ = nullptr;
    QPushButton* min_button_ = nullptr;
    QPushButton* close_button_ = nullptr;
    QPushButton* person_button_ = nullptr;
    std::vector<LinkButton*> header_links_;
    QTimer* watchdog_timer_ = nullptr;
    QTimer* speed_timer_ = nullptr;
    bool dragging_ = false;
    QPoint drag_offset_;
    // A start task (connect or preview) is running; a second start must wait.
    bool starting_ = false;
    // A node switch is with the core; the latest click made meanwhile waits here.
    bool switching_ = false;
    std::optional<std::pair<QString, std::function<void(bool)>>> pending_switch_;
    // A speed sample from /connections is still out.
    bool sampling_ = false;
    // Preview callbacks that arrived while a start ran; answered when it ends.
    std::vector<std::function<void(bool)>> pending_preview_;
    // Bumped by every stop the user asked for, so that a start finishing later is undone.
    int stop_epoch_ = 0;
    bool relogin_open_ = false;
    // Bumped by every logout: a late answer of the account that left is dropped.
    int account_gen_ = 0;
    // The update dialog's context, the version announced, checks answered, a quit for an update.
    std::unique_ptr<UpdateContext> update_host_;
    QString update_hint_;
    int update_checks_ = 0;
    bool quit_for_update_ = false;
    // Set while logout closes the window: the core is already stopped, nothing to ask.
    bool logging_out_ = false;
    // Last member: destroyed first, it waits for the tasks that use the members above.
    TaskRunner tasks_;
};
