#pragma once
// The window after sign-in: painted frameless body, sidebar navigation, header links and the
// page stack. It renders the Session (app/session), which owns the panel client, the core
// controller and the connection state machine, and asks the user the questions the Session's
// answers call for.
//
// Its state is private. Pages reach it through their context interfaces, served by the
// adapters in this folder (DashboardHost, NodesHost); tests and the screenshot tool read what
// they check through MainWindowProbe (main_window_probe.h).
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/errors.h"
#include "app/base/json.h"
#include "app/panel/plan_state.h"
#include "app/ui/style/theme.h"

class UpdateContext;
class Session;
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
    // Disconnects while connected, else connects: the Session decides, the window asks the
    // user what its answer calls for.
    void toggle_connection();
    void set_mode(const QString& mode);
    void ensure_core_for_nodes(std::function<void(bool)> on_done = {});
    // Switches to name: with a core the request runs on a task and on_done(true) follows once
    // the core took it (false after the user was told why not); without one the choice is
    // stored for the next start at once. A click during a switch waits for it; only the latest
    // waiting one is sent.
    void select_node(const QString& name, std::function<void(bool)> on_done = {});
    // True while a core start (connect or preview) or a disconnect's stop runs on a task.
    bool start_in_flight() const;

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
    void apply_frame();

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
    void connect_session();
    void style_window_buttons();
    void set_nav_index(int index);
    void on_nav_clicked(int index);
    void start_watchdog();
    void on_relogin();
    void load_all();
    // Renders the header title of the dashboard for the connection state.
    void show_connection_title(bool connected);
    void on_update_checked(const Json& result, bool manual);
    void on_foreign_offer(const std::string& version, const std::string& url, bool manual);
    void on_connect_failed(const Failure& failure);
    QString _current_node();

    // Owns the panel client, the controller and every task; the pages' hosts reach it here.
    std::unique_ptr<Session> session_;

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
    // The title bar's minimise and close buttons, the header's person button.
    QPushButton* min_button_ = nullptr;
    QPushButton* close_button_ = nullptr;
    QPushButton* person_button_ = nullptr;
    std::vector<LinkButton*> header_links_;
    // The pointer's offset from the window's corner while a drag is under way.
    std::optional<QPoint> drag_offset_;
    bool relogin_open_ = false;
    // The update dialog's context, the version announced, checks answered, a quit for an update.
    struct UpdateState {
        std::unique_ptr<UpdateContext> host;
        QString hint;
        int checks = 0;
        bool quit_requested = false;
    };
    UpdateState update_;
    // Set while logout closes the window: the core is already stopped, nothing to ask.
    bool logging_out_ = false;
};
