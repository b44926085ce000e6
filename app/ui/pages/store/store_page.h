#pragma once
// The store: the panel's plans as cards with their price, badges and a buy button. The window
// pushes the plans in; buying goes to the window's order dialog.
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
class PlanItem;
class QLabel;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;
class StoreContext;

class StorePage : public QWidget, public theme::Themed {
    Q_OBJECT
  public:
    // Owns its host (the main window's adapter).
    explicit StorePage(std::unique_ptr<StoreContext> ctx, QWidget* parent = nullptr);
    // Hosted by any context (tests); ctx must outlive the page.
    explicit StorePage(StoreContext* ctx, QWidget* parent = nullptr);
    ~StorePage() override;

    // The loading bar shows exactly while busy; the empty label when idle without cards.
    void set_loading(bool busy);
    // Rebuilds the cards unless the (id, name) list is the one shown; entries that are not
    // records are dropped. Null counts as an empty list.
    void set_plans(const std::vector<PlanRecord>& plans);
    // A failed load: its cause and a retry button in place of "暂无套餐信息", until the next
    // set_loading(true) or set_plans.
    void set_failed(const QString& message);
    // Forgets the cards and the signature (a new account must not see the old one's plans).
    void clear();
    void apply_theme(const theme::OptPalette& c = std::nullopt) override;

  signals:
    // The user asked to load the plans again after a failure.
    void retry_requested();

  public:
    // The cards shown, in the plans' order; the window loads plans only while this is empty.
    const std::vector<PlanItem*>& items() const { return items_; }
    QProgressBar* loading_bar() const { return loading_; }
    QLabel* empty_label() const { return empty_; }
    LoadFailure* failure() const { return failure_; }
    // Times the cards were rebuilt (tests, benchmarks).
    int rebuilds() const { return rebuilds_; }

  private:
    void build();
    void update_empty();

    std::unique_ptr<StoreContext> owned_ctx_;
    StoreContext* ctx_ = nullptr;
    theme::Palette c_;
    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    QProgressBar* loading_ = nullptr;
    QLabel* empty_ = nullptr;
    LoadFailure* failure_ = nullptr;
    bool failed_ = false;
    std::vector<PlanItem*> items_;
    std::optional<QVector<QPair<long long, QString>>> signature_;
    bool busy_ = false;
    int rebuilds_ = 0;
};
