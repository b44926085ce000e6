#include "app/ui/widgets/accessible.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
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

    // "Press" is what a click does: the control's own key handling turns Space into it. Later,
    // as Qt's own buttons click: the request is a call from the screen reader, and a control
    // that opens a modal dialog would hold its answer until the dialog closed.
    void doAction(const QString& name) override {
        if (name != pressAction()) return QAccessibleWidget::doAction(name);
        QPointer<QWidget> w = widget();
        QMetaObject::invokeMethod(
            w,
            [w] {
                if (!w) return;
                w->setFocus(Qt::OtherFocusReason);
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier,
                                QStringLiteral(" "));
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier,
                                  QStringLiteral(" "));
                QCoreApplication::sendEvent(w, &press);
                QCoreApplication::sendEvent(w, &release);
            },
            Qt::QueuedConnection);
    }
};

// Qt asks for a widget's interface at its first event, often in its constructor (a button's
// text), and keeps it: one made before the role was set is the stock one.
void forget_stock_interface(QWidget* w) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    if (iface && !dynamic_cast<Painted*>(iface))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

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
    forget_stock_interface(w);
    w->setAccessibleName(name);
    if (!description.isNull()) w->setAccessibleDescription(description);
}

QAccessible::Role described_role(const QWidget* w) {
    const QVariant role = w->property(ROLE);
    return role.isValid() ? static_cast<QAccessible::Role>(role.toInt()) : QAccessible::NoRole;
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
