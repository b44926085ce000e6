#include "app/ui/pages/order/period_card.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/panel/plans.h"
#include "app/ui/style/qt_text.h"
#include "app/ui/widgets/accessible.h"
#include "app/ui/widgets/card_click.h"

PeriodCard::PeriodCard(const QString& key, const QString& label, long long price, QWidget* parent)
    : Card(parent, 14, true), key_(key) {
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(76);
    new CardClick(
        this, [this] { emit clicked(key_); }, 14);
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
    accessible::describe(this, QAccessible::RadioButton,
                         label + QStringLiteral(" ") + price_->text());
    accessible::set_checked(this, false);
    PeriodCard::apply_theme();
}

void PeriodCard::set_selected(bool selected) {
    selected_ = selected;
    accessible::set_checked(this, selected);
    apply_theme(c_);
}

void PeriodCard::apply_theme(const theme::OptPalette& c) {
    const theme::Palette pal = c ? *c : theme::current();
    set_bg_override(selected_ ? selected_fill(pal).name() : QString());
    Card::apply_theme(pal);
    label_->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(c_.value("text")));
    price_->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(c_.value("text_sub")));
}

QColor PeriodCard::selected_fill(const theme::Palette& c) {
    return c.color("accent_soft");
}

QColor PeriodCard::ring_color(const theme::Palette& c) {
    return theme::readable(c.color("accent"), {c.color("card"), selected_fill(c)},
                           theme::CONTROL_RATIO);
}

QColor PeriodCard::check_fill(const theme::Palette& c) {
    return theme::readable(theme::white_text_fill(c, "accent"), {selected_fill(c)},
                           theme::CONTROL_RATIO);
}

void PeriodCard::paintEvent(QPaintEvent* event) {
    Card::paintEvent(event);
    if (!selected_) return;
    // The choice must not rest on a fill a shade off the dialog: an accent outline and a
    // check mark say which period is chosen.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(ring_color(c_), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius() - 1, radius() - 1);
    const QRectF disc(width() - 24, 6, 18, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(check_fill(c_));
    p.drawEllipse(disc);
    QPainterPath tick;
    tick.moveTo(disc.left() + 4.5, disc.center().y() + 0.5);
    tick.lineTo(disc.left() + 7.8, disc.center().y() + 3.6);
    tick.lineTo(disc.right() - 4.2, disc.top() + 5.6);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tick);
}
