#pragma once
// The ticket centre: write a new ticket, or list the user's tickets and open one.
#include <QString>
#include <vector>

#include "app/panel/records.h"
#include "app/ui/pages/tickets/ticket_job_dialog.h"

class LoadFailure;
class IconView;
class ModeSwitch;
class OutlineButton;
class PrimaryButton;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QProgressBar;
class QStackedWidget;

class TicketDialog : public TicketJobDialog {
    Q_OBJECT
  public:
    static constexpr int SUBJECT_MAX = 60;

    // ctx must outlive the dialog; its window is the parent.
    explicit TicketDialog(TicketContext* ctx);

    // "new" shows the create page; anything else the list page, which is loaded.
    void switch_tab(const QString& key);
    void set_busy(bool busy);
    void on_submit();
    void on_submit_ok();
    void load_tickets();
    // Keeps the objects of list as tickets and renders them (what a load does on success).
    void set_tickets(const std::vector<TicketRecord>& list);
    void render_tickets();
    void on_ticket_clicked(QListWidgetItem* item);
    void open_detail(const TicketRecord& ticket);
    void apply_theme(const theme::OptPalette& c = std::nullopt) override;

    // The list last loaded: only its objects, in the panel's order.
    const std::vector<TicketRecord>& tickets() const { return tickets_; }

    ModeSwitch* tabs() const { return tabs_; }
    QStackedWidget* pages() const { return stack_; }
    QLineEdit* subject_edit() const { return subject_; }
    QPlainTextEdit* message_edit() const { return message_; }
    PrimaryButton* submit_button() const { return submit_; }
    OutlineButton* refresh_button() const { return refresh_; }
    QProgressBar* busy_bar() const { return busy_; }
    QListWidget* list() const { return list_; }
    QLabel* empty_note() const { return empty_; }
    // The failed list load's cause with "重试"; hidden otherwise.
    LoadFailure* load_failure() const { return failure_; }
    OutlineButton* close_button() const { return close_; }

  private:
    QWidget* build_create_page();
    QWidget* build_list_page();

    std::vector<TicketRecord> tickets_;
    IconView* icon_ = nullptr;
    QLabel* title_ = nullptr;
    ModeSwitch* tabs_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QLabel* tip_ = nullptr;
    QLabel* subject_label_ = nullptr;
    QLabel* message_label_ = nullptr;
    QLineEdit* subject_ = nullptr;
    QPlainTextEdit* message_ = nullptr;
    PrimaryButton* submit_ = nullptr;
    QLabel* hint_ = nullptr;
    OutlineButton* refresh_ = nullptr;
    QProgressBar* busy_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* empty_ = nullptr;
    LoadFailure* failure_ = nullptr;
    OutlineButton* close_ = nullptr;
};
