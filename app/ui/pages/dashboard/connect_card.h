#pragma once
// The connect card: press to connect or disconnect; shows the hint line, the usage ring with the
// connection state, the proxy mode switch and the node in use with its latency.
#include "app/ui/style/theme.h"
#include "app/ui/widgets/tint_card.h"

class DonutChart;
class ElidedLabel;
class ModeSwitch;
class QLabel;

class ConnectCard : public TintCard {
    Q_OBJECT
  public:
    explicit ConnectCard(QWidget* parent = nullptr);

    void apply_theme(const theme::OptPalette& c = std::nullopt) override;

    ElidedLabel* sub_hint() const { return sub_hint_; }
    DonutChart* donut() const { return donut_; }
    ModeSwitch* mode_switch() const { return mode_switch_; }
    ElidedLabel* node_value() const { return node_value_; }
    QLabel* delay_value() const { return delay_value_; }

  signals:
    // A click anywhere on the card (the ring included) but the mode switch, or a key.
    void clicked();

  private:
    ElidedLabel* sub_hint_ = nullptr;
    DonutChart* donut_ = nullptr;
    ModeSwitch* mode_switch_ = nullptr;
    // Elides: a long node name must not widen the card.
    ElidedLabel* node_value_ = nullptr;
    QLabel* delay_value_ = nullptr;
    QLabel* title_ = nullptr;
    QList<QLabel*> captions_;
};
