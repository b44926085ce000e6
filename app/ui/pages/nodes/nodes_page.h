#pragma once
// The nodes page: the main group's nodes with their latency, a latency test over the group and
// the choice of the node in use; a subscribe prompt instead when the plan is not usable.
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/base/task_runner.h"
#include "app/core/node_model.h"
#include "app/ui/style/theme.h"

class Card;
class IconView;
class NodeListModel;
class NodeRowDelegate;
class ScrollHint;
class NodesContext;
class OutlineButton;
class PrimaryButton;
class QLabel;
class QListView;
class QProgressBar;
class QScrollArea;
class QTimer;
class StatusPill;

class NodesPage : public QWidget, public theme::Themed {
    Q_OBJECT
  public:
    // Owns its context (the main window's adapter).
    explicit NodesPage(std::unique_ptr<NodesContext> ctx, QWidget* parent = nullptr);
    // Borrows its context (tests); ctx must outlive the page.
    explicit NodesPage(NodesContext* ctx, QWidget* parent = nullptr);
    ~NodesPage() override;

    void refresh(bool auto_test = true);
    // Replaces the list; current becomes the given name, or stays when none is given. The list
    // is held as it is (shared with the host), never copied.
    void set_node_list(nodes::List nodes, const std::optional<QString>& current = std::nullopt);
    void show_need_subscribe();
    // The latencies of a finished test: name -> ms.
    void set_delays(std::unordered_map<std::string, long long> delays);
    void test_delay();
    void _render();
    // The host switched to name itself (a choice made elsewhere); shown once a list is there.
    void show_current(const QString& name);
    void apply_theme(const theme::OptPalette& c = std::nullopt) override;

    static QString _flag(const QString& name);

    // Page state: the rows, the node in use, the last test's latencies.
    const std::vector<nodes::Node>& node_list() const;
    bool has_nodes() const { return !node_list().empty(); }
    QString current() const;
    bool tested() const;
    const std::unordered_map<std::string, long long>& delays() const;

    // Widgets the tests reach.
    QLabel* cur_name() const { return cur_name_; }
    OutlineButton* refresh_btn() const { return refresh_btn_; }
    PrimaryButton* test_btn() const { return test_btn_; }
    PrimaryButton* buy_btn() const { return buy_btn_; }
    QLabel* count_label() const { return count_label_; }
    QLabel* empty_label() const { return empty_label_; }
    QProgressBar* loading() const { return loading_; }
    QListView* list() const { return list_; }
    NodeListModel* model() const { return model_; }

    // The running latency test, if any.
    bool testing() const { return testing_; }
    // Results of a running test reach the rows at most this often, in one repaint each time.
    static constexpr int DELAY_BATCH_MS = 100;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build();
    void _after_core(bool ok, bool auto_test);
    void _load_from_core(bool auto_test);
    void _fallback();
    void on_row_clicked(const QString& name);
    void merge_delay_batch();
    void finish_test();
    void restyle_list();

    std::unique_ptr<NodesContext> owned_ctx_;
    NodesContext* ctx_ = nullptr;
    theme::Palette c_;

    QScrollArea* scroll_ = nullptr;
    QLabel* cur_name_ = nullptr;
    OutlineButton* refresh_btn_ = nullptr;
    PrimaryButton* test_btn_ = nullptr;
    PrimaryButton* buy_btn_ = nullptr;
    QLabel* count_label_ = nullptr;
    QLabel* empty_label_ = nullptr;
    QProgressBar* loading_ = nullptr;
    QListView* list_ = nullptr;
    NodeListModel* model_ = nullptr;
    Card* cur_card_ = nullptr;
    Card* list_card_ = nullptr;
    IconView* globe_ = nullptr;
    QLabel* cur_caption_ = nullptr;
    StatusPill* auto_pill_ = nullptr;
    QLabel* list_title_ = nullptr;
    QWidget* empty_box_ = nullptr;
    NodeRowDelegate* delegate_ = nullptr;
    ScrollHint* list_hint_ = nullptr;
    bool testing_ = false;
    // Results handed over by the test's threads, taken by the batch timer.
    struct DelayInbox;
    std::shared_ptr<DelayInbox> inbox_;
    std::unordered_map<std::string, long long> test_results_;
    QTimer* batch_timer_ = nullptr;
    std::shared_ptr<std::atomic<bool>> cancel_test_;
    // Last member: destroyed first, it waits for the latency test that uses ctx_.
    TaskRunner tasks_{this};
};
