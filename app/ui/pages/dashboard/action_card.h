#pragma once
// A bordered card that acts as one big button: a centred icon and label.
#include "app/ui/style/theme.h"
#include "app/ui/widgets/card.h"

class IconView;
class QLabel;

class ActionCard : public Card {
    Q_OBJECT
  public:
    ActionCard(const QString& kind, const QString& text, QWidget* parent = nullptr);

    void apply_theme(const theme::OptPalette& c = std::nullopt) override;
    QString text() const;

  signals:
    void clicked();

  private:
    IconView* icon_ = nullptr;
    QLabel* label_ = nullptr;
};
