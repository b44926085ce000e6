#pragma once
// Whether a widget's focus ring shows: only once the keyboard moved the focus there (Tab or
// Backtab), as a browser's :focus-visible. Focus given by a click or by a dialog opening wears
// no ring; leaving the window and coming back keeps whatever showed before.
#include <QFocusEvent>

class FocusRing {
  public:
    // Feed every FocusIn and FocusOut event; true when the ring's visibility changed.
    bool update(const QFocusEvent* event) {
        const bool was = visible_;
        const Qt::FocusReason why = event->reason();
        if (event->gotFocus()) {
            if (why == Qt::TabFocusReason || why == Qt::BacktabFocusReason) {
                visible_ = true;
            } else if (why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason) {
                visible_ = false;
            }
        } else if (why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason) {
            visible_ = false;
        }
        return visible_ != was;
    }
    bool visible() const { return visible_; }

  private:
    bool visible_ = false;
};
