#pragma once
#include <QLabel>
#include <QString>

#include "app/ui/widgets/card.h"
#include "app/ui/widgets/elided_label.h"

class IconBox;
class LineProgressBar;

// A statistics card: big value, caption, tinted icon box, percentage and bar.
class StatTile : public Card {
    Q_OBJECT
  public:
    // color: the tint of the icon box, a colour string; empty for the palette's accent.
    StatTile(const QString& kind, const QString& caption,
             const QString& value = QStringLiteral("-"), QWidget* parent = nullptr,
             const QString& color = QString(), double percent = 0);

    void set_value(const QString& text);
    // The whole part of v clamped to 0..100, to the bar and the label.
    void set_percent(double v);
    void set_color(const QString& color);
    void apply_theme(const theme::OptPalette& c = std::nullopt) override;

    QLabel* value_label() const { return value_; }
    QLabel* caption_label() const { return caption_; }
    QLabel* percent_label() const { return percent_; }
    LineProgressBar* bar() const { return bar_; }
    IconBox* icon_box() const { return icon_; }

  private:
    void restyle_labels();

    ElidedLabel* value_;
    QLabel* caption_;
    QLabel* percent_;
    LineProgressBar* bar_;
    IconBox* icon_;
    QString color_;
};
