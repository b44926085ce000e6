// The main window's side of the tray icon: what the tray shows follows the window's state, and
// what the tray asks goes through the same paths as the window's own controls.
#include <QTimer>

#include "app/base/storage.h"
#include "app/core/controller.h"
#include "app/core/subscription.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/main_window/tray.h"
#include "app/ui/style/qt_text.h"

namespace {
bool g_force_tray = false;
}

void MainWindow::force_tray_for_tests(bool on) {
    g_force_tray = on;
}

void MainWindow::build_tray() {
    tray_ = new Tray(this, g_force_tray);
    if (!tray_->available()) return;
    QObject::connect(tray_, &Tray::toggle_connection_requested, this,
                     [this] { toggle_connection(); });
    QObject::connect(tray_, &Tray::node_chosen, this,
                     [this](const QString& name) { select_node(name); });
    QObject::connect(tray_, &Tray::more_nodes_requested, this, [this] {
        show_from_tray();
        switch_page(1);
    });
    QObject::connect(tray_, &Tray::show_window_requested, this, [this] { show_from_tray(); });
    QObject::connect(tray_, &Tray::window_toggle_requested, this, [this] {
        if (isVisible() && !isMinimized())
            hide();
        else
            show_from_tray();
    });
    QObject::connect(tray_, &Tray::quit_requested, this, [this] { quit_program(); });
    // The state lives in several places of the window; a cheap look twice a second keeps the
    // tray true without a hook in each of them. Nothing here talks to the core.
    auto* sync = new QTimer(this);
    sync->setInterval(500);
    QObject::connect(sync, &QTimer::timeout, this, [this] { sync_tray(); });
    sync->start();
    sync_tray();
}

void MainWindow::sync_tray() {
    if (!tray_ || !tray_->available()) return;
    const Tray::State state = starting_             ? Tray::State::Connecting
                              : core_->proxy_on()   ? Tray::State::Connected
                                                    : Tray::State::Idle;
    const std::string chosen = storage::get_str(storage::Key::SelectedNode);
    const QString node = qs(chosen.empty() ? subscription::AUTO_GROUP : chosen);
    if (state != tray_->state() || node != tray_node_) {
        tray_node_ = node;
        tray_->set_state(state, node);
    }
    if (tray_nodes_size_ != proxies_.size()) {
        tray_nodes_size_ = proxies_.size();
        QStringList names;
        for (const Json& n : proxies_) {
            if (names.size() >= Tray::MAX_NODES) break;
            if (n.is_object() && n.contains("name") && n["name"].is_string())
                names << qs(n["name"].get<std::string>());
        }
        tray_->set_nodes(names);
    }
}

void MainWindow::show_from_tray() {
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

bool MainWindow::hide_to_tray() {
    if (!tray_ || !tray_->available() || !storage::get_bool(storage::Key::MinimizeToTray))
        return false;
    hide();
    tray_->show_hidden_note();
    return true;
}
