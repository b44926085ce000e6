#pragma once
// "配置订单": the period, an optional coupon, and the save of the order, which cleans up pending
// orders once when the panel refuses a new one; the saved order goes on to the payment dialog.
#include <QDialog>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "app/panel/plans.h"
#include "app/ui/pages/order/dialog_script.h"
#include "app/ui/style/theme.h"

class DialogTask;
class InfoRow;
class OrderContext;
class PeriodCard;
class PrimaryButton;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class OrderDialog : public QDialog, public theme::Themed, public PurchaseScripted<OrderDialog> {
    Q_OBJECT
  public:
    OrderDialog(OrderContext* ctx, const PlanRecord& plan, QWidget* parent = nullptr);
    ~OrderDialog() override;

    // Opens the dialog for plan modally over parent; on a save, the payment dialog follows.
    static void open(OrderContext* ctx, const PlanRecord& plan, QWidget* parent);

    void select_period(const QString& key);
    // Takes the field's text as the coupon ("使用").
    void apply_coupon();
    void on_submit();
    void apply_theme(const theme::OptPalette& c = std::nullopt) override;

    bool busy() const;
    const std::vector<plans::Period>& periods() const { return periods_; }
    QString period() const { return period_; }
    QString coupon() const { return coupon_; }
    PeriodCard* card(const QString& key) const { return cards_.value(key); }
    QList<PeriodCard*> cards() const { return cards_.values(); }

    InfoRow* name_row = nullptr;
    InfoRow* period_row = nullptr;
    InfoRow* traffic_row = nullptr;
    InfoRow* amount_row = nullptr;
    QLabel* no_period_label = nullptr;
    QLineEdit* coupon_edit = nullptr;
    QPushButton* coupon_btn = nullptr;
    QLabel* coupon_hint = nullptr;
    QProgressBar* progress = nullptr;
    PrimaryButton* submit_btn = nullptr;

    // What a scripted run records (see dialog_script.h).
    PurchaseShown shown_record() const;

  private:
    void sync_info();
    void set_busy(bool busy);
    void on_order_created(const QString& trade_no);
    void on_failed(const QString& message);
    void on_relogin();

    OrderContext* ctx_;
    PlanRecord plan_;
    std::vector<plans::Period> periods_;
    QString period_;
    QString coupon_;
    QMap<QString, PeriodCard*> cards_;
    QLabel* title_ = nullptr;
    QLabel* period_caption_ = nullptr;
    QLabel* hint_ = nullptr;
    theme::Palette c_;
    std::unique_ptr<DialogTask> task_;
};
