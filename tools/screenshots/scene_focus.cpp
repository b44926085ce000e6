// The main window with its keyboard focus order drawn over it: a numbered badge on each control
// that Tab reaches, in the order Tab reaches it.
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVector>

#include "app/base/storage.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/style/theme.h"
#include "tools/screenshots/scene.h"

namespace {

class FocusOrderOverlay : public QWidget {
  public:
    explicit FocusOrderOverlay(QWidget* window) : QWidget(window), window_(window) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(window->rect());
        raise();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent(0xC2, 0x41, 0x0C);
        int n = 0;
        QWidget* start = window_;
        QWidget* w = start->nextInFocusChain();
        for (int guard = 0; w && w != start && guard < 500; ++guard, w = w->nextInFocusChain()) {
            if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisible() || !w->isEnabled() ||
                w == this)
                continue;
            const QRect r(w->mapTo(window_, QPoint(0, 0)), w->size());
            p.setPen(QPen(accent, 1.5, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), 6, 6);
            const QRectF badge(r.left() - 6, r.top() - 6, 20, 20);
            p.setPen(Qt::NoPen);
            p.setBrush(accent);
            p.drawEllipse(badge);
            p.setPen(Qt::white);
            QFont f = theme::font(10, true);
            p.setFont(f);
            p.drawText(badge, Qt::AlignCenter, QString::number(++n));
        }
    }

  private:
    QPointer<QWidget> window_;
};

shots::Scene focus("main-focus-order", [] {
    storage::set(storage::Key::ThemeDark, theme::is_dark());
    auto* w = new MainWindow(Json{{"auth_data", ""}, {"token", ""}});
    new FocusOrderOverlay(w);
    return static_cast<QWidget*>(w);
});

}  // namespace
