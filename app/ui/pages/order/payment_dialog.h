#pragma once
// "确认支付": the order's amount and the panel's payment methods; the checkout's payment page
// opens in the browser, exactly as the panel gave it, and the account data reload.
#include <QDialog>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "app/panel/records.h"
#include "app/ui/pages/order/dialog_script.h"
#include "app/ui/style/theme.h"

class DialogTask;
class OrderContext;
class PrimaryButton;
class QButtonGroup;
class QLabel;
class QProgressBar;
class QRadioButton;
class QVBoxLayout;

class PaymentDialog : public QDialog, public theme::Themed, public PurchaseScripted<PaymentDialog> {
    Q_OBJECT
  public:
    PaymentDialog(OrderContext* ctx, const QString& trade_no, QWidget* parent = nullptr);
    ~PaymentDialog() override;

    // Opens the dialog for trade_no modally over parent; it starts loading at once.
    static void open(OrderContext* ctx, const QString& trade_no, QWidget* parent);

    // Fetches the order's amount and the payment methods (open() starts it).
    void load();
    // Shows what the load brought: the order's amount and the payment methods.
    void on_loaded(const OrderDetail& detail, const std::vector<PaymentMethod>& methods);
    void on_pay();
    void apply_theme(const theme::OptPalette& c = std::nullopt) override;

    bool busy() const;
    QString trade_no() const { return trade_no_; }
    const std::vector<PaymentMethod>& methods() const { return methods_; }
    const QList<QRadioButton*>& radio_buttons() const { return radios_; }

    QLabel* amount_label = nullptr;
    QProgressBar* progress = nullptr;
    PrimaryButton* pay_btn = nullptr;

    // What a scripted run records (see dialog_script.h).
    PurchaseShown shown_record() const;

  private:
    void set_busy(bool busy, const QString& text);
    void on_checkout_ok(const QString& url);
    void on_failed(const QString& message);
    void on_relogin();

    OrderContext* ctx_;
    QString trade_no_;
    std::vector<PaymentMethod> methods_;
    QList<QRadioButton*> radios_;
    QButtonGroup* group_ = nullptr;
    QVBoxLayout* method_list_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* amount_caption_ = nullptr;
    QLabel* methods_caption_ = nullptr;
    QLabel* hint_ = nullptr;
    theme::Palette c_;
    std::unique_ptr<DialogTask> task_;
};
