#pragma once
#include <QPushButton>
#include <QString>

#include "app/ui/style/theme.h"

// A flat text button for header links and small actions.
class LinkButton : public QPushButton, public theme::Themed {
    Q_OBJECT
  public:
    explicit LinkButton(const QString& text, QWidget* parent = nullptr);

    void apply_theme(const theme::OptPalette& c = std::nullopt) override;
    // The text colour under the pointer or the keyboard: accent, readable on accent_soft.
    static QColor hover_color(const theme::Palette& c);

  private:
    theme::Palette c_;
};
