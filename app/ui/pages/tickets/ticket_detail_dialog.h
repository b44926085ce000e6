#pragma once
// One ticket: the conversation, a reply box, and closing the ticket.
#include <functional>
#include <vector>

#include "app/panel/records.h"
#include "app/ui/pages/tickets/ticket_job_dialog.h"

class OutlineButton;
class PrimaryButton;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;
class StatusPill;

class TicketDetailDialog : public TicketJobDialog {
    Q_OBJECT
  public:
    using ChangedFn = std::function<void()>;

    // ticket: a ticket record; on_changed runs after a successful reply or close.
    TicketDetailDialog(TicketContext* ctx, const TicketRecord& ticket, ChangedFn on_changed = {});

    void load_detail();
    // Shows a ticket detail record (what a load does on success): the conversation, and the
    // status with the buttons when the record has one.
    void apply_detail(const TicketDetail& record);
    // Replaces the conversation with the record's messages; "暂无对话内容" only when the panel
    // listed none at all.
    void render_messages(const TicketDetail& record);
    void on_reply();
    void on_close_ticket();
    void apply_theme(const theme::OptPalette& c = std::nullopt) override;

    const TicketRecord& ticket() const { return ticket_; }
    // The message rows shown, top to bottom (the "暂无对话内容" label counts as none).
    int message_count() const;
    QLabel* title_label() const { return title_; }
    QLabel* time_label() const { return time_; }
    StatusPill* pill() const { return pill_; }
    QProgressBar* busy_bar() const { return busy_; }
    QScrollArea* conversation() const { return scroll_; }
    QWidget* conversation_body() const { return content_; }
    QLabel* empty_label() const { return empty_; }
    QPlainTextEdit* reply_edit() const { return reply_; }
    OutlineButton* close_ticket_button() const { return close_ticket_; }
    OutlineButton* back_button() const { return back_; }
    PrimaryButton* reply_button() const { return reply_button_; }

  private:
    void clear_messages();

    TicketRecord ticket_;
    ChangedFn on_changed_;
    TicketDetail detail_;
    QLabel* title_ = nullptr;
    StatusPill* pill_ = nullptr;
    QLabel* time_ = nullptr;
    QProgressBar* busy_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QLabel* empty_ = nullptr;
    QPlainTextEdit* reply_ = nullptr;
    OutlineButton* close_ticket_ = nullptr;
    OutlineButton* back_ = nullptr;
    PrimaryButton* reply_button_ = nullptr;
};
