#pragma once
// Whether the desktop composites windows. Without a compositor the transparent margin that
// carries a frameless window's shadow shows as solid black, so frames turn opaque and square.
#include <QObject>
#include <optional>

namespace compositing {

// True when translucent pixels blend with what lies beneath: X11 with an owner of the
// _NET_WM_CM_S<screen> selection, Wayland, Windows and the offscreen platform (unless forced).
bool active();

// Tests and the screenshot tool: force either state (absent: detect again). Emits changed()
// when the answer flips.
void force(std::optional<bool> state);

// Tells frames when the answer flips (a compositor started or stopped). On X11 the selection is
// looked at every few seconds while something listens.
class Watcher : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
  signals:
    void changed(bool active);
};

// The process-wide watcher (created on first use, owned by the application).
Watcher* watcher();

}  // namespace compositing
