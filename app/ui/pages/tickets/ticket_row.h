#pragma once
// One ticket of the list: its title and time, the status pill and the "查看" button.
#include <QWidget>

#include "app/panel/records.h"
#include "app/ui/style/theme.h"

class ElidedLabel;
class OutlineButton;
class QLabel;
class StatusPill;

class TicketRow : public QWidget, public theme::Themed {
    Q_OBJECT
  public:
    explicit TicketRow(const TicketRecord& ticket, QWidget* parent = nullptr);

    void apply_theme(const theme::OptPalette& c = std::nullopt) override;

    const TicketRecord& ticket() const { return ticket_; }
    ElidedLabel* title_label() const { return title_; }
    QLabel* time_label() const { return time_; }
    StatusPill* pill() const { return pill_; }
    OutlineButton* view_button() const { return view_; }

  signals:
    void open_requested(const TicketRecord& ticket);

  private:
    theme::Palette c_;
    TicketRecord ticket_;
    ElidedLabel* title_ = nullptr;
    QLabel* time_ = nullptr;
    StatusPill* pill_ = nullptr;
    OutlineButton* view_ = nullptr;
};
