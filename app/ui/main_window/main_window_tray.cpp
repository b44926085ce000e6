// The main window's side of the tray icon: what the tray shows follows the window's state, and
// what the tray asks goes through the same paths as the window's own controls.

#include "app/base/storage.h"
#include "app/core/subscription.h"
#include "app/session/session.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/main_window/tray.h"
#include "app/ui/style/qt_text.h"

namespace {
bool g_force_tray = false;
}

void MainWindow::force_tray_for_tests(bool on) {
    g_force_tray = on;
}

Tray* MainWindow::tray() const {
    return findChild<Tray*>(QString(), Qt::FindDirectChildrenOnly);
}

void MainWindow::build_tray() {
    Tray* tray = new Tray(this, g_force_tray);
    if (!tray->available()) return;
    QObject::connect(tray, &Tray::toggle_connection_requested, this,
                     [this] { toggle_connection(); });
    QObject::connect(tray, &Tray::node_chosen, this,
                     [this](const QString& name) { select_node(name); });
    QObject::connect(tray, &Tray::more_nodes_requested, this, [this] {
        show_from_tray();
        switch_page(1);
    });
    QObject::connect(tray, &Tray::show_window_requested, this, [this] { show_from_tray(); });
    QObject::connect(tray, &Tray::window_toggle_requested, this, [this] {
        if (isVisible() && !isMinimized())
            hide();
        else
            show_from_tray();
    });
    QObject::connect(tray, &Tray::quit_requested, this, [this] { quit_program(); });
    // The session tells every change; a connect under way shows first as its hint.
    Session* session = session_.get();
    QObject::connect(session, &Session::state_changed, this, [this] { sync_tray(); });
    QObject::connect(session, &Session::hint, this, [this] { sync_tray(); });
    QObject::connect(session, &Session::node_taken, this, [this] { sync_tray(); });
    QObject::connect(session, &Session::connected, this, [this] { sync_tray(); });
    QObject::connect(session, &Session::nodes_changed, this, [tray, session] {
        QStringList names;
        for (const nodes::Node& n : session->node_list()) {
            if (names.size() >= Tray::MAX_NODES) break;
            names << qs(n.name);
        }
        tray->set_nodes(names);
    });
    sync_tray();
}

void MainWindow::sync_tray() {
    Tray* tray = this->tray();
    if (!tray || !tray->available()) return;
    const Session::Connection now = session_->state();
    const Tray::State state = now == Session::Connection::Connected ? Tray::State::Connected
                              : session_->starting()                ? Tray::State::Connecting
                                                                    : Tray::State::Idle;
    // The stored choice is what the next start takes; nothing here asks the core.
    const std::string chosen = storage::get_str(storage::Key::SelectedNode);
    tray->set_state(state, qs(chosen.empty() ? subscription::AUTO_GROUP : chosen));
}

void MainWindow::show_from_tray() {
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

bool MainWindow::hide_to_tray() {
    Tray* tray = this->tray();
    if (!tray || !tray->available() || !storage::get_bool(storage::Key::MinimizeToTray))
        return false;
    hide();
    tray->show_hidden_note();
    return true;
}
