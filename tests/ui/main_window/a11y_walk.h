#pragma once
// What a screen reader would find missing in a widget tree: every control that takes focus or
// a click needs a role and a name in words.
#include <QAbstractButton>
#include <QAccessible>
#include <QLineEdit>
#include <QList>
#include <QRect>
#include <QStackedWidget>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <ostream>

#include "app/ui/widgets/accessible.h"

namespace a11y {

// A glyph is not a name: at least one letter or CJK character.
inline bool has_words(const QString& s) {
    for (const QChar c : s)
        if (c.isLetter()) return true;
    return false;
}

// Buttons and fields, and whatever else Tab reaches: lists, text areas, scrolling panes.
inline bool interactive(QWidget* w, QWidget* root) {
    // A combo box's list is a window of its own, closed here.
    if (w->window() != root->window()) return false;
    if (!w->isVisibleTo(w->window()) || !w->isEnabled()) return false;
    if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w)) return true;
    return (w->focusPolicy() & Qt::TabFocus) && !qobject_cast<QStackedWidget*>(w) &&
           w->inherits("QScrollBar") == false && w != w->window();
}

// "Class objectName: why" for each control a screen reader could not use, and each painted one
// that reads with another role than it was given.
inline QStringList unnamed(QWidget* root) {
    QStringList out;
    QList<QWidget*> all = root->findChildren<QWidget*>();
    for (QWidget* w : all) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        const QString what =
            QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
        // A painted control reads with the role it was given, even when asked early.
        const QAccessible::Role given = accessible::described_role(w);
        if (given != QAccessible::NoRole && iface && iface->role() != given)
            out << what + QStringLiteral(": role %1, given %2").arg(iface->role()).arg(given);
        if (!interactive(w, root)) continue;
        if (!iface) {
            out << what + QStringLiteral(": no interface");
            continue;
        }
        const QAccessible::Role role = iface->role();
        if (role == QAccessible::NoRole || role == QAccessible::Client)
            out << what + QStringLiteral(": no role");
        const QString name = iface->text(QAccessible::Name);
        if (!has_words(name)) out << what + QStringLiteral(": name '") + name + QLatin1Char('\'');
    }
    return out;
}

// Where Tab goes back against the reading order in window: "A -> B" for each step that moves up
// without moving on to a column further right (a new column may start higher), or moves left
// within a row.
inline QStringList focus_order_breaks(QWidget* window) {
    QList<QWidget*> chain;
    QWidget* w = window->nextInFocusChain();
    for (int guard = 0; w && w != window && guard < 1000; ++guard, w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() &&
            w->window() == window)
            chain << w;
    const auto rect_of = [window](QWidget* x) {
        return QRect(x->mapTo(window, QPoint(0, 0)), x->size());
    };
    const auto label = [](QWidget* x) {
        const QString name = x->accessibleName();
        return QString::fromLatin1(x->metaObject()->className()) +
               (name.isEmpty() ? QString() : QLatin1Char(' ') + name);
    };
    QStringList out;
    for (int i = 1; i < chain.size(); ++i) {
        const QRect a = rect_of(chain[i - 1]), b = rect_of(chain[i]);
        if (a.contains(b) || b.contains(a)) continue;  // a pane and what it holds
        const bool same_row = b.top() < a.bottom() && a.top() < b.bottom();
        const bool back =
            same_row ? b.right() <= a.left() : b.top() < a.top() && b.left() <= a.right();
        if (back) out << label(chain[i - 1]) + QStringLiteral(" -> ") + label(chain[i]);
    }
    return out;
}

}  // namespace a11y

// Readable failures: the list as text.
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '[' << list.join(QStringLiteral("; ")).toStdString() << ']';
}
