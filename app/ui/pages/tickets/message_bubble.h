#pragma once
// One message of a ticket's conversation: the user's own in accent on the right, the staff's
// on a tile on the left.
#include "app/panel/records.h"
#include "app/ui/style/theme.h"
#include "app/ui/widgets/card.h"

class QLabel;

class MessageBubble : public Card {
    Q_OBJECT
  public:
    static constexpr int MAX_WIDTH = 330;

    // message: a ticket message record; colours from c.
    MessageBubble(const TicketMessage& message, const theme::Palette& c, QWidget* parent = nullptr);

    bool is_me() const { return mine_; }
    QLabel* text_label() const { return text_; }
    QLabel* byline_label() const { return byline_; }

  private:
    bool mine_;
    QLabel* text_ = nullptr;
    QLabel* byline_ = nullptr;
};
