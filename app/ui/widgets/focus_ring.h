#pragma once
// Whether a widget's focus ring shows: only once the Tab key moved the focus there, as a
// browser's :focus-visible. Focus given by a click, by a dialog opening (Qt reports that as Tab
// focus too) or by the program wears no ring; leaving the window and coming back keeps
// whatever showed before.
#include <QFocusEvent>

class QWidget;

class FocusRing {
  public:
    // Feed every FocusIn and FocusOut event of widget; true when the ring's visibility changed.
    bool update(const QFocusEvent* event, const QWidget* widget);
    // The rule itself: by_key tells whether a Tab or Backtab press in the widget's window moved
    // the focus.
    bool update(const QFocusEvent* event, bool by_key);
    bool visible() const { return visible_; }

    // True while the last Tab or Backtab press went to widget's window and no mouse button was
    // pressed since (watched application-wide from the first use).
    static bool tabbed_into(const QWidget* widget);

  private:
    bool visible_ = false;
};
