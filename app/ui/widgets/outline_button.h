#pragma once
#include <QPushButton>
#include <QString>

#include "app/ui/style/theme.h"
#include "app/ui/widgets/focus_ring.h"

// The secondary button: card face with an outline.
class OutlineButton : public QPushButton, public theme::Themed {
    Q_OBJECT
  public:
    explicit OutlineButton(const QString& text, QWidget* parent = nullptr, int height = 44);

    // Rebuilds the button's own style sheet from the palette.
    void apply_theme(const theme::OptPalette& c = std::nullopt) override;

    // True while the focus ring shows (keyboard focus only).
    bool focus_ring_visible() const { return ring_.visible(); }
    // The keyboard ring: accent, at the control ratio against the face and the page around it.
    static QColor ring_color(const theme::Palette& c);

  protected:
    virtual QString build_qss() const;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    theme::Palette c_;
    FocusRing ring_;
};
