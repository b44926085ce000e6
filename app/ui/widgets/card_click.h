#pragma once
// Makes a card one big button, the same way for every card: a left-button press and release
// inside it activates it, as do Return, Enter and Space while it has the focus (Tab reaches
// it); the other mouse buttons do nothing. A focus ring in the accent colour shows where the
// keyboard is.
#include <QObject>
#include <QPointer>
#include <functional>

class QFocusFrame;
class QWidget;

class CardClick : public QObject {
    Q_OBJECT
  public:
    // Installs itself on target (which owns it); activate runs on a click or one of the keys
    // above. radius is the target's corner radius, so the ring follows its shape.
    CardClick(QWidget* target, std::function<void()> activate, int radius);

  protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

  private:
    void show_ring(bool on);

    QWidget* target_;
    std::function<void()> activate_;
    int radius_;
    // A left press landed on the card; only its release may activate.
    bool pressed_ = false;
    QPointer<QFocusFrame> ring_;
};
