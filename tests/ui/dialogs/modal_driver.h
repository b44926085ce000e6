#pragma once
// Drives a real modal loop from inside: once the dialog under test is the active modal
// widget, the action runs on it. A dialog that never shows up is closed after a while, so a
// broken test fails instead of hanging.
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace modal {

inline void when_shown(std::function<void(QDialog&)> action, int tries = 500) {
    QTimer::singleShot(10, [action, tries]() {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dlg && dlg->isVisible()) {
            action(*dlg);
        } else if (tries > 0) {
            when_shown(action, tries - 1);
        } else {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
        }
    });
}

// The widget that receives keys the way a user's keystroke would: the focus widget, if any.
inline QWidget* key_target(QDialog& dlg) {
    return dlg.focusWidget() ? dlg.focusWidget() : &dlg;
}

}  // namespace modal
