#pragma once
// The account page's preferences: the theme (light, dark or the desktop's) and whether closing
// the window keeps the client in the tray.
#include <QWidget>

#include "app/ui/style/desktop_theme.h"
#include "app/ui/widgets/card.h"

class ArrowComboBox;
class QCheckBox;
class QLabel;

class PreferencesCard : public Card {
    Q_OBJECT
  public:
    explicit PreferencesCard(QWidget* parent = nullptr);

    // Shows the stored choices again (after a theme change made elsewhere).
    void reload();
    void apply_theme(const theme::OptPalette& c = std::nullopt) override;

    ArrowComboBox* theme_choice() const { return theme_choice_; }
    QCheckBox* tray_choice() const { return tray_choice_; }

  signals:
    void theme_mode_chosen(desktop_theme::Mode mode);

  private:
    QLabel* theme_label_ = nullptr;
    ArrowComboBox* theme_choice_ = nullptr;
    QCheckBox* tray_choice_ = nullptr;
};
