#include "app/ui/widgets/accessible.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QVariant>
#include <QWidget>

namespace accessible {
namespace {

constexpr const char* ROLE = "quillvane_a11y_role";
constexpr const char* CHECKED = "quillvane_a11y_checked";

class Painted : public QAccessibleWidget {
  public:
    Painted(QWidget* w, QAccessible::Role role) : QAccessibleWidget(w, role) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        const QVariant checked = widget()->property(CHECKED);
        if (checked.isValid()) {
            s.checkable = true;
            s.checked = checked.toBool();
        }
        if (widget()->focusPolicy() != Qt::NoFocus) s.focusable = true;
        return s;
    }

    QStringList actionNames() const override {
        const QAccessible::Role r = role();
        if (r == QAccessible::Button || r == QAccessible::PageTab ||
            r == QAccessible::RadioButton || r == QAccessible::CheckBox ||
            r == QAccessible::ListItem)
            return {pressAction()};
        return QAccessibleWidget::actionNames();
    }

    // "Press" is what a click does: the control's own key handling turns Space into it.
    void doAction(const QString& name) override {
        if (name != pressAction()) return QAccessibleWidget::doAction(name);
        widget()->setFocus(Qt::OtherFocusReason);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(widget(), &press);
        QCoreApplication::sendEvent(widget(), &release);
    }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    const QVariant role = object->property(ROLE);
    if (!role.isValid()) return nullptr;
    return new Painted(static_cast<QWidget*>(object), static_cast<QAccessible::Role>(role.toInt()));
}

}  // namespace

void install() {
    static bool done = false;
    if (done) return;
    done = true;
    QAccessible::installFactory(&factory);
}

void describe(QWidget* w, QAccessible::Role role, const QString& name, const QString& description) {
    install();
    w->setProperty(ROLE, static_cast<int>(role));
    w->setAccessibleName(name);
    if (!description.isNull()) w->setAccessibleDescription(description);
}

void rename(QWidget* w, const QString& name) {
    if (w->accessibleName() == name) return;
    w->setAccessibleName(name);  // Qt sends the NameChanged event itself
}

void set_checked(QWidget* w, bool checked) {
    const QVariant before = w->property(CHECKED);
    w->setProperty(CHECKED, checked);
    if (before.isValid() && before.toBool() == checked) return;
    if (!QAccessible::isActive()) return;
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent ev(w, changed);
    QAccessible::updateAccessibility(&ev);
}

}  // namespace accessible
