#include "app/ui/pages/order/period_card.h"

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "app/panel/plans.h"
#include "app/ui/style/qt_text.h"

PeriodCard::PeriodCard(const QString& key, const QString& label, long long price, QWidget* parent)
    : Card(parent, 14, true), key_(key) {
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(76);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(12, 10, 12, 10);
    lay->setSpacing(4);
    label_ = new QLabel(label, this);
    label_->setTextFormat(Qt::PlainText);
    label_->setFont(theme::font(14, true));
    label_->setAlignment(Qt::AlignCenter);
    price_ = new QLabel(qs(plans::yuan_amount(price)), this);
    price_->setAlignment(Qt::AlignCenter);
    lay->addWidget(label_);
    lay->addWidget(price_);
    PeriodCard::apply_theme();
}

void PeriodCard::set_selected(bool selected) {
    selected_ = selected;
    apply_theme(c_);
}

void PeriodCard::apply_theme(const theme::OptPalette& c) {
    const theme::Palette pal = c ? *c : theme::current();
    set_bg_override(selected_ ? pal.value("hover_soft") : QString());
    Card::apply_theme(pal);
    label_->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(c_.value("text")));
    price_->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(c_.value("text_sub")));
}

void PeriodCard::mousePressEvent(QMouseEvent* event) {
    Card::mousePressEvent(event);
    emit clicked(key_);
}
