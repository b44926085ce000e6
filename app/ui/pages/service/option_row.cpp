#include "app/ui/pages/service/option_row.h"

#include <QHBoxLayout>
#include <QLabel>

#include "app/ui/widgets/accessible.h"
#include "app/ui/widgets/card_click.h"
#include "app/ui/widgets/icon_view.h"

OptionRow::OptionRow(const QString& icon_kind, const QString& title, const QString& desc,
                     QWidget* parent)
    : IconRow(icon_kind, 22, title, desc, parent) {
    setCursor(Qt::PointingHandCursor);
    new CardClick(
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
