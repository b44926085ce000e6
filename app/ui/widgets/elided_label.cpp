#include "app/ui/widgets/elided_label.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QTextDocument>

#include "app/ui/widgets/plain_text.h"

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent, const QString& color)
    : QLabel(parent), color_(color) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(0);
    setTextFormat(Qt::PlainText);
    setText(text);
}

void ElidedLabel::setText(const QString& text) {
    full_ = text;
    // The label keeps the text too, so accessibility and its height work as for any label.
    QLabel::setText(text);
    setToolTip(plain_text::tooltip(text));
    update();
}

void ElidedLabel::set_color(const QString& color) {
    color_ = color;
    update();
}

void ElidedLabel::set_shrink_to_fit(int min_pixel_size) {
    min_pixel_size_ = min_pixel_size;
    update();
}

QFont ElidedLabel::displayed_font() const {
    QFont f = font();
    const int width = qMax(0, contentsRect().width());
    if (min_pixel_size_ <= 0) return f;
    // A style sheet may hand the label a font sized in points: shrink from its pixel size.
    if (f.pixelSize() <= 0) f.setPixelSize(qMax(1, QFontInfo(f).pixelSize()));
    // Judged as the painting judges it: a text whose advance equals the width is still elided.
    auto cut = [&](const QFont& font) {
        return QFontMetrics(font).elidedText(full_, Qt::ElideRight, width) != full_;
    };
    while (f.pixelSize() > min_pixel_size_ && cut(f)) f.setPixelSize(f.pixelSize() - 1);
    return f;
}

QString ElidedLabel::displayed_text() const {
    return QFontMetrics(displayed_font())
        .elidedText(full_, Qt::ElideRight, qMax(0, contentsRect().width()));
}

QSize ElidedLabel::sizeHint() const {
    return QSize(0, QLabel::sizeHint().height());
}

QSize ElidedLabel::minimumSizeHint() const {
    return QSize(0, QLabel::minimumSizeHint().height());
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(displayed_font());
    p.setPen(color_.isEmpty() ? palette().color(foregroundRole()) : QColor(color_));
    p.drawText(contentsRect(), int(alignment()), displayed_text());
}
