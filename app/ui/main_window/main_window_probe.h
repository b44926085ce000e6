#pragma once
// The one test seam of the main window: what tests, the screenshot tool and the benchmark read
// (and the subscription record a test puts in place) without the window making it public.
// Application code never includes this header.
#include <memory>
#include <vector>

#include "app/session/session.h"
#include "app/session/session_probe.h"
#include "app/ui/login/login_window.h"
#include "app/ui/main_window/main_window.h"

class MainWindowProbe {
  public:
    explicit MainWindowProbe(MainWindow& window) : w_(window) {}
    explicit MainWindowProbe(MainWindow* window) : w_(*window) {}

    Session* session() const { return w_.session_.get(); }
    CoreController* core() const { return w_.session_->core().get(); }
    // The record of the last subscription load; a test may replace it.
    Json& sub_data() const { return SessionProbe(*w_.session_).sub_data(); }
    const std::vector<nodes::Node>& proxies() const { return w_.session_->node_list(); }
    QString current_node() const { return w_._current_node(); }
    std::string auth_data() const { return w_.session_->auth_data(); }

    DashboardPage* dashboard() const { return w_.dashboard_; }
    NodesPage* nodes_page() const { return w_.nodes_page_; }
    StorePage* store() const { return w_.store_; }
    MinePage* mine() const { return w_.mine_; }
    const Json& user_info() const { return w_.session_->user_info(); }
    QStackedWidget* stack() const { return w_.stack_; }
    QLabel* header_title() const { return w_.header_title_; }
    QLabel* header_subtitle() const { return w_.header_subtitle_; }
    LinkButton* theme_button() const { return w_.theme_button_; }
    const std::vector<NavButton*>& nav_buttons() const { return w_.nav_buttons_; }
    LoginWindow* login_window() const { return w_.login_window_; }
    // The version the account page's update entry announces; update checks answered so far;
    // whether the window asked the application to quit for a new version.
    QString update_hint() const { return w_.update_.hint; }
    int update_checks() const { return w_.update_.checks; }
    bool quit_for_update_requested() const { return w_.update_.quit_requested; }

  private:
    MainWindow& w_;
};
