#pragma once
// The tray (status) icon: the connection state at a glance, and connect, node, show and quit
// without bringing the window back. It only shows and asks; the window acts.
#include <QObject>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;
class QSystemTrayIcon;

class Tray : public QObject {
    Q_OBJECT
  public:
    enum class State { Idle, Connecting, Connected };
    // The node submenu lists this many of the main group's nodes; the rest are on the page.
    static constexpr int MAX_NODES = 20;

    // Without a tray on the desktop nothing is built, unless force (tests) asks for it anyway.
    explicit Tray(QObject* parent = nullptr, bool force = false);
    ~Tray() override;

    // True when the icon exists (the desktop has a tray, or forced).
    bool available() const { return icon_ != nullptr; }
    void set_state(State state, const QString& node = QString());
    void set_nodes(const QStringList& names);
    // The note that the client goes on in the tray; once per installation.
    void show_hidden_note();

    State state() const { return state_; }
    QMenu* menu() const { return menu_; }
    QSystemTrayIcon* icon() const { return icon_; }
    QAction* connect_action() const { return connect_; }
    QMenu* node_menu() const { return nodes_; }
    QString tool_tip() const;

    // Tests: one desktop-tray check for all of them.
    static bool desktop_has_tray();

  signals:
    void toggle_connection_requested();
    void node_chosen(const QString& name);
    void more_nodes_requested();
    void show_window_requested();
    // A left click: show a hidden window, hide a shown one.
    void window_toggle_requested();
    void quit_requested();

  private:
    void rebuild_nodes();
    void restyle();

    QSystemTrayIcon* icon_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* connect_ = nullptr;
    QMenu* nodes_ = nullptr;
    State state_ = State::Idle;
    QString node_;
    QStringList names_;
};
