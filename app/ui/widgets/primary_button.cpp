#include "app/ui/widgets/primary_button.h"

PrimaryButton::PrimaryButton(const QString& text, QWidget* parent, int height)
    : OutlineButton(text, parent, height) {
    // The base constructor could only build the outline sheet.
    setStyleSheet(build_qss());
}

std::vector<QColor> PrimaryButton::fills(const theme::Palette& c) {
    return {theme::white_text_fill(c, "grad_a"), theme::white_text_fill(c, "grad_b"),
            theme::white_text_fill(c, "accent"), theme::white_text_fill(c, "accent2")};
}

QString PrimaryButton::build_qss() const {
    const QString grad =
        QStringLiteral("qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %1, stop:1 %2)");
    // The brand colours, darkened just enough for the white label (hue kept).
    const std::vector<QColor> f = fills(c_);
    QString qss =
        QStringLiteral(
            "PrimaryButton { color: #FFFFFF; background: %1; border: none;"
            " border-radius: 13px; font-size: 15px; font-weight: 600; padding: 0px 16px; }\n"
            "PrimaryButton:hover { background: %2; }\n"
            "PrimaryButton:pressed { background: %3; }\n"
            "PrimaryButton:disabled { background: %4; color: %5; }\n")
            .arg(grad.arg(f[0].name(), f[1].name()), grad.arg(f[2].name(), f[3].name()),
                 f[2].name(), c_.value("progress_bg"), c_.value("text_dim"));
    // Keyboard focus only: a ring in the text colour around the face.
    if (ring_.visible())
        qss += QStringLiteral("PrimaryButton { border: 2px solid %1; }\n").arg(c_.value("text"));
    return qss;
}
