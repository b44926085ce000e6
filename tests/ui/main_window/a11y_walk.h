#pragma once
// What a screen reader would find missing in a widget tree: every control that takes focus or
// a click needs a role and a name in words.
#include <QAbstractButton>
#include <QAccessible>
#include <QLineEdit>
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

}  // namespace a11y

// Readable failures: the list as text.
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '[' << list.join(QStringLiteral("; ")).toStdString() << ']';
}
