#pragma once
// What assistive technology (AT-SPI, UI Automation) is told about the painted controls: a role,
// a name in words, and where it has one a checked state and a value. Plain Qt widgets already
// speak for themselves; these do not, because they draw everything themselves.
#include <QAccessible>
#include <QString>

class QWidget;

namespace accessible {

// Installs the interface factory once; before any window is shown.
void install();
// Marks w as a control of role with name; description carries a value or a hint.
void describe(QWidget* w, QAccessible::Role role, const QString& name,
              const QString& description = QString());
// The role describe() gave w; NoRole for a widget it never saw.
QAccessible::Role described_role(const QWidget* w);
// Updates the name (a state text that changed) and tells listeners.
void rename(QWidget* w, const QString& name);
// A checkable control (tab, radio button, toggle) and whether it is checked now.
void set_checked(QWidget* w, bool checked);

}  // namespace accessible
