#include "app/ui/pages/service/option_row.h"
#include "app/ui/widgets/accessible.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

#include "app/ui/widgets/icon_view.h"
#include "app/ui/widgets/key_activation.h"

OptionRow::OptionRow(const QString& icon_kind, const QString& title, const QString& desc,
                     QWidget* parent)
    : IconRow(icon_kind, 22, title, desc, parent) {
    setCursor(Qt::PointingHandCursor);
    new KeyActivation(
        this, [this] { emit clicked(); }, 16);
    chevron_ = new IconView(QStringLiteral("chevron_right"), 16, this);
    row()->addWidget(chevron_, 0, Qt::AlignVCenter);
    accessible::describe(this, QAccessible::Button, title, desc);
    OptionRow::apply_theme(c_);
}

void OptionRow::set_desc(const QString& text) {
    desc_label()->setText(text);
    setAccessibleDescription(text);
}

void OptionRow::apply_theme(const theme::OptPalette& c) {
    IconRow::apply_theme(c);
    chevron_->set_color(c_.value("text_dim"));
    chevron_->apply_theme(c_);
}

void OptionRow::mousePressEvent(QMouseEvent* e) {
    // Accepted, so the dialog underneath does not start a drag.
    e->accept();
}

void OptionRow::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    if (e->button() == Qt::LeftButton && rect().contains(e->pos())) emit clicked();
}
