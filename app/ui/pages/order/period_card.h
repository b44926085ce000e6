#pragma once
// One orderable period of the order dialog: its label over its price; a click (or Return, Enter
// or Space) selects it.
#include <QString>

#include "app/ui/widgets/card.h"

class QLabel;

class PeriodCard : public Card {
    Q_OBJECT
  public:
    PeriodCard(const QString& key, const QString& label, long long price,
               QWidget* parent = nullptr);

    void set_selected(bool selected);
    bool selected() const { return selected_; }
    QString key() const { return key_; }
    QLabel* label() const { return label_; }
    QLabel* price() const { return price_; }
    void apply_theme(const theme::OptPalette& c = std::nullopt) override;

    // The selected card's fill, its outline and the disc under its check mark (white): each
    // reads at the control ratio on what lies beneath it, in both themes.
    static QColor selected_fill(const theme::Palette& c);
    static QColor ring_color(const theme::Palette& c);
    static QColor check_fill(const theme::Palette& c);

  signals:
    void clicked(const QString& key);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString key_;
    bool selected_ = false;
    QLabel* label_ = nullptr;
    QLabel* price_ = nullptr;
};
