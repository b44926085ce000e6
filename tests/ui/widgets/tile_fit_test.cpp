// The statistics tiles at the smallest window: each shows its whole value, shrinking its font
// if it must, whatever unit the font was given in.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>

#include "app/base/utils.h"
#include "app/panel/record_json.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/pages/dashboard/dashboard_context.h"
#include "app/ui/pages/dashboard/dashboard_page.h"
#include "app/ui/widgets/elided_label.h"
#include "app/ui/widgets/stat_tile.h"

namespace {

// Stands in for the page's host with actions that do nothing, so the tests deal with layout alone.
struct StillHost : DashboardContext {
    void toggle_connection() override {}
    void set_mode(const QString&) override {}
    void fix_api() override {}
    void manual_fix() override {}
    void open_download() override {}
};

// Runs the same check twice, since a QFont given a point size reports no pixel size of its own:
// pixelSize() is then -1.
TEST(TileFit, ShrinksAFontSizedInPointsToo) {
    for (const bool points : {false, true}) {
        ElidedLabel label(QStringLiteral("43.03 GB"));
        QFont f = label.font();
        if (points)
            f.setPointSize(17);
        else
            f.setPixelSize(22);
        f.setBold(true);
        label.setFont(f);
        // The 13 px used below lies just above this 12, so a fitting size is within reach.
        label.set_shrink_to_fit(12);
        QFont small = f;
        small.setPixelSize(13);
        // The width is that of the bold text at 13 px plus 2 px to spare: too narrow for 22 px,
        // wide enough once the font has shrunk.
        label.resize(QFontMetrics(small).horizontalAdvance(label.text()) + 2, 30);
        EXPECT_EQ(label.displayed_text(), label.text()) << (points ? "points" : "pixels");
        EXPECT_LT(label.displayed_font().pixelSize(), 17);
    }
}

TEST(TileFit, EveryTileShowsItsWholeValueAtTheSmallestWindow) {
    // The LL suffix keeps the products in 64 bits; 1000 * gb is about 1.07e12, far past a 32-bit
    // int.
    const long long gb = 1024LL * 1024 * 1024;
    StillHost host;
    DashboardPage page(&host);
    // The page area of the main window at its minimum width.
    page.resize(940 - MainWindow::SIDEBAR_WIDTH, 578);
    const long long now = static_cast<long long>(utils::now());
    page.update_subscription(
        records::read<SubscriptionRecord>(Json{{"u", 3 * gb + 90LL * 1024 * 1024},
                                               {"d", 40 * gb},
                                               {"transfer_enable", 1000 * gb},
                                               {"expired_at", now + 365LL * 86400},
                                               {"plan", {{"id", 2}, {"name", "标准套餐"}}}}));
    page.set_node_count(1288);
    page.show();
    // Lets the pending show and layout events run, so the labels have their final widths before
    // they are read.
    QApplication::processEvents();
    for (StatTile* tile :
         {page.remaining_tile(), page.used_tile(), page.days_tile(), page.nodes_tile()}) {
        auto* value = static_cast<ElidedLabel*>(tile->value_label());
        // An empty value would equal its displayed text and prove nothing, so it ends the test
        // first.
        ASSERT_FALSE(value->text().isEmpty());
        EXPECT_EQ(value->displayed_text(), value->text()) << value->text().toStdString();
    }
}

}  // namespace
