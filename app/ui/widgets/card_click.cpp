#include "app/ui/widgets/card_click.h"

#include <QEvent>
#include <QFocusFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include "app/ui/style/theme.h"

CardClick::CardClick(QWidget* target, std::function<void()> activate, int radius)
    : QObject(target), target_(target), activate_(std::move(activate)), radius_(radius) {
    target->setFocusPolicy(Qt::TabFocus);
    target->installEventFilter(this);
}

void CardClick::show_ring(bool on) {
    if (!on) {
        if (ring_) ring_->hide();
        return;
    }
    if (!ring_) {
        ring_ = new QFocusFrame(target_->parentWidget());
        ring_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        ring_->setWidget(target_);
    }
    // Coloured at each showing, so a theme change since the last one is followed.
    ring_->setStyleSheet(
        QStringLiteral("QFocusFrame { border: 2px solid %1; border-radius: %2px; }")
            .arg(theme::current().value("accent"))
            .arg(radius_));
    ring_->show();
    ring_->raise();
}

bool CardClick::eventFilter(QObject* obj, QEvent* ev) {
    if (obj != target_) return false;
    switch (ev->type()) {
        case QEvent::FocusIn:
            show_ring(true);
            break;
        case QEvent::FocusOut:
        case QEvent::Hide:
            pressed_ = false;
            show_ring(false);
            break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(ev)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                if (activate_) activate_();
                return true;
            }
            break;
        }
        // Every button's press and release end here (the children's too, which pass them up),
        // so a dialog underneath never starts a drag from a card.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            pressed_ = static_cast<QMouseEvent*>(ev)->button() == Qt::LeftButton;
            ev->accept();
            return true;
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(ev);
            ev->accept();
            if (e->button() != Qt::LeftButton) return true;
            // Dragging off the card before letting go cancels the click.
            const bool click = pressed_ && target_->rect().contains(e->pos());
            pressed_ = false;
            if (click && activate_) activate_();
            return true;
        }
        default:
            break;
    }
    return false;
}
