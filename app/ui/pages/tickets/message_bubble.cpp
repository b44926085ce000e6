#include "app/ui/pages/tickets/message_bubble.h"

#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "app/base/utils.h"
#include "app/ui/style/qt_text.h"

MessageBubble::MessageBubble(const TicketMessage& message, const theme::Palette& c, QWidget* parent)
    // The own bubble's accent darkened until its white text reads.
    : Card(parent, 12, false,
           message.is_me ? theme::white_text_fill(c, "accent").name() : c.value("tile")),
      mine_(message.is_me) {
    Card::apply_theme(c);
    setMaximumWidth(MAX_WIDTH);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(12, 8, 12, 8);
    lay->setSpacing(4);

    // Messages are the panel's text: shown as written, never read as markup.
    text_ = new QLabel(qs(message.message), this);
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text_->setFont(theme::font(12));
    text_->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                             .arg(mine_ ? QStringLiteral("#FFFFFF") : c.value("text")));

    byline_ = new QLabel(
        (mine_ ? u8("我 · ") : u8("客服 · ")) + qs(utils::fmt_time(message.created_at)), this);
    byline_->setTextFormat(Qt::PlainText);
    byline_->setFont(theme::font(10));
    byline_->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                               .arg(mine_ ? QStringLiteral("#FFFFFF") : c.value("text_dim")));
    lay->addWidget(text_);
    lay->addWidget(byline_);
    // A wrapped label asks for a narrow width of its own: give it the width its longest
    // line needs, up to the bubble's limit.
    const int room = MAX_WIDTH - lay->contentsMargins().left() - lay->contentsMargins().right();
    int natural = byline_->sizeHint().width();
    for (const QString& line : text_->text().split(QLatin1Char('\n')))
        natural = std::max(natural, text_->fontMetrics().horizontalAdvance(line) + 2);
    text_->setMinimumWidth(std::min(natural, room));
}
