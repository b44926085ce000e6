#pragma once
// One order of the account page: trade number and state, plan and period, amount and time,
// and for a pending order the cancel and pay buttons.
#include <QString>

#include "app/panel/records.h"
#include "app/ui/widgets/card.h"

class OutlineButton;
class PrimaryButton;
class QLabel;
class StatusPill;

class OrderRow : public Card {
    Q_OBJECT
  public:
    explicit OrderRow(const OrderRecord& order, QWidget* parent = nullptr);
    void apply_theme(const theme::OptPalette& c = std::nullopt) override;

    QString trade_no() const { return trade_no_; }
    QLabel* number_label() const { return number_; }
    StatusPill* status_pill() const { return pill_; }
    QLabel* plan_label() const { return plan_; }
    QLabel* amount_label() const { return amount_; }
    QLabel* time_label() const { return time_; }
    // Null unless the order awaits payment and has a trade number.
    OutlineButton* cancel_button() const { return cancel_; }
    PrimaryButton* pay_button() const { return pay_; }

  signals:
    void pay(const QString& trade_no);
    void cancel(const QString& trade_no);

  private:
    QString trade_no_;
    QLabel* number_ = nullptr;
    StatusPill* pill_ = nullptr;
    QLabel* plan_ = nullptr;
    QLabel* amount_ = nullptr;
    QLabel* time_ = nullptr;
    OutlineButton* cancel_ = nullptr;
    PrimaryButton* pay_ = nullptr;
};
