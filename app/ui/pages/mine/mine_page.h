#pragma once
// The account page: e-mail, saved password on request, UUID, usage or balance; update check,
// developer log, quit and logout; the user's orders with pay and cancel on pending ones. The
// window pushes the data in; every action is the window's.
#include <QPair>
#include <QString>
#include <QVector>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "app/panel/records.h"
#include "app/ui/style/theme.h"

class LoadFailure;
class Avatar;
class Card;
class LinkButton;
class MineContext;
class OrderRow;
class OutlineButton;
class PreferencesCard;
class PrimaryButton;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

class MinePage : public QWidget, public theme::Themed {
    Q_OBJECT
  public:
    static constexpr int MAX_ORDERS = 50;
    static constexpr int COPY_HINT_MS = 1200;

    // Owns its host (the main window's adapter).
    explicit MinePage(std::unique_ptr<MineContext> ctx, QWidget* parent = nullptr);
    // Hosted by any context (tests); ctx must outlive the page.
    explicit MinePage(MineContext* ctx, QWidget* parent = nullptr);
    ~MinePage() override;

    // User info record and subscription record, each none or empty when not part of this
    // update.
    void set_user(const std::optional<UserInfo>& info, const SubscriptionRecord& sub);
    // Newest first, at most MAX_ORDERS; the rows stay when (trade_no, status) is unchanged.
    void set_orders(const std::vector<OrderRecord>& orders);
    void set_loading(bool busy);
    // A failed load: its cause and a retry button in place of "暂无订单", until the next
    // set_loading(true) or set_orders.
    void set_failed(const QString& message);
    // Empty: no newer version known.
    void set_update_hint(const QString& version);
    // Forgets the account and its orders (after a logout).
    void clear_account();
    void apply_theme(const theme::OptPalette& c = std::nullopt) override;

    void toggle_password();
    void copy_email();
    void copy_password();
    void quit_app();
    PreferencesCard* preferences() const { return preferences_; }

    // The rows shown; the window loads orders while this is empty unless forced.
    const std::vector<OrderRow*>& rows() const { return rows_; }
    bool password_visible() const { return password_visible_; }
    int rebuilds() const { return rebuilds_; }

    // Widgets tests and the screenshots reach.
    QLabel* email_label() const { return email_label_; }
    QLabel* password_label() const { return password_label_; }
    LinkButton* eye_button() const { return eye_button_; }
    QLabel* uuid_label() const { return uuid_label_; }
    QLabel* usage_label() const { return usage_label_; }
    OutlineButton* copy_email_btn() const { return copy_email_btn_; }
    OutlineButton* copy_password_btn() const { return copy_password_btn_; }
    OutlineButton* update_btn() const { return update_btn_; }
    OutlineButton* log_btn() const { return log_btn_; }
    OutlineButton* quit_btn() const { return quit_btn_; }
    PrimaryButton* logout_btn() const { return logout_btn_; }
    QLabel* version_label() const { return version_label_; }
    QLabel* heading() const { return heading_; }
    QLabel* note_label() const { return note_label_; }
    QProgressBar* loading() const { return loading_; }
    QLabel* empty_label() const { return empty_label_; }
    LoadFailure* failure() const { return failure_; }

  signals:
    // The user asked to load the orders again after a failure.
    void retry_requested();

  private:
    PreferencesCard* preferences_ = nullptr;
    QLabel* email_label_ = nullptr;
    QLabel* password_label_ = nullptr;
    LinkButton* eye_button_ = nullptr;
    QLabel* uuid_label_ = nullptr;
    QLabel* usage_label_ = nullptr;
    OutlineButton* copy_email_btn_ = nullptr;
    OutlineButton* copy_password_btn_ = nullptr;
    OutlineButton* update_btn_ = nullptr;
    OutlineButton* log_btn_ = nullptr;
    OutlineButton* quit_btn_ = nullptr;
    PrimaryButton* logout_btn_ = nullptr;
    QLabel* version_label_ = nullptr;
    QLabel* heading_ = nullptr;
    QLabel* note_label_ = nullptr;
    QProgressBar* loading_ = nullptr;
    QLabel* empty_label_ = nullptr;
    LoadFailure* failure_ = nullptr;
    void build();
    void render_password();
    void restyle_eye();
    void update_empty();
    void copy_and_hint(const QString& text, const char* what, QPushButton* button,
                       const QString& label);
    QString account() const;

    std::unique_ptr<MineContext> owned_ctx_;
    MineContext* ctx_ = nullptr;
    theme::Palette c_;
    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    Card* account_card_ = nullptr;
    Avatar* avatar_ = nullptr;
    std::vector<OrderRow*> rows_;
    std::optional<QVector<QPair<QString, long long>>> signature_;
    bool password_visible_ = false;
    bool busy_ = false;
    bool failed_ = false;
    int rebuilds_ = 0;
};
