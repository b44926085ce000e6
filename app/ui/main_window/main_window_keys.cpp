// Keyboard shortcuts of the main window: every page and the everyday actions without a mouse.
#include <QKeySequence>
#include <QShortcut>
#include <QStackedWidget>

#include "app/base/logger.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/pages/nodes/nodes_page.h"

void MainWindow::install_shortcuts() {
    auto add = [this](const QKeySequence& keys, std::function<void()> action) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        QObject::connect(s, &QShortcut::activated, this, [action] { action(); });
    };
    // Ctrl+1 … Ctrl+4: the pages in the sidebar's order.
    for (int i = 0; i < 4; ++i)
        add(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + i)),
            [this, i] { switch_page(i); });
    add(QKeySequence(Qt::CTRL | Qt::Key_R), [this] { refresh_current_page(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_T), [this] {
        if (stack_->currentIndex() != 1) return;
        logger::i("ui", "快捷键：延迟测速");
        nodes_page_->test_delay();
    });
}

void MainWindow::refresh_current_page() {
    switch (stack_->currentIndex()) {
        case 0:
            load_subscription();
            break;
        case 1:
            nodes_page_->refresh();
            break;
        case STORE_INDEX:
            load_plans(true);
            break;
        default:
            load_user_and_orders(true);
            break;
    }
}
