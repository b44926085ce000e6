#include "app/ui/pages/store/feature_label.h"

FeatureLabel::FeatureLabel(const QString& caption, const QString& value, QWidget* parent)
    : QLabel(caption + QLatin1Char(' ') + value, parent) {
    setTextFormat(Qt::PlainText);
    setFont(theme::font(12));
    apply_theme();
}

void FeatureLabel::apply_theme(const theme::OptPalette& c) {
    c_ = c ? *c : theme::current();
    setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: none;"
                                 " border-radius: 9px; padding: 5px 11px; }")
                      .arg(c_.value("text"), c_.value("accent_soft")));
}
