// Every text colour the client paints on a palette surface, and every control outline, reaches
// its contrast ratio in both themes, computed through the same functions the widgets call.
#include <gtest/gtest.h>

#include <QApplication>
#include <functional>
#include <string>
#include <vector>

#include "app/ui/pages/order/period_card.h"
#include "app/ui/style/theme.h"
#include "app/ui/widgets/link_button.h"
#include "app/ui/widgets/load_failure.h"
#include "app/ui/widgets/outline_button.h"
#include "app/ui/widgets/primary_button.h"
#include "app/ui/widgets/status_pill.h"

namespace {

using theme::Palette;

struct Pair {
    std::string what;
    QColor fg;
    QColor bg;
    double ratio;
};

QColor key(const Palette& c, const char* k) {
    return c.color(k);
}

// The pairs as the widgets paint them.
std::vector<Pair> painted_pairs(const Palette& c) {
    const QColor white(Qt::white);
    std::vector<Pair> out;
    auto text = [&](const char* fg, std::initializer_list<const char*> bgs) {
        for (const char* bg : bgs)
            out.push_back(
                {std::string(fg) + " on " + bg, key(c, fg), key(c, bg), theme::TEXT_RATIO});
    };
    // Body, secondary and dim text (captions, timestamps, hints, the download address, the
    // forced-update note) on every surface they sit on.
    text("text", {"card", "window", "tile", "sidebar", "input_bg", "accent_soft", "hover_soft"});
    text("text_sub", {"card", "window", "tile", "hover_soft", "accent_soft"});
    text("text_dim", {"card", "window", "tile", "hover_soft"});
    text("sidebar_text", {"sidebar", "sidebar_hover"});
    // White labels on filled faces: primary buttons (登 录, 立即购买, 确认购买, 确认支付,
    // 延迟测速) in every state, active mode tabs, the active navigation item, own messages.
    const std::vector<QColor> faces = PrimaryButton::fills(c);
    for (size_t i = 0; i < faces.size(); ++i)
        out.push_back(
            {"white on primary face " + std::to_string(i), white, faces[i], theme::TEXT_RATIO});
    for (const char* fill : {"grad_a", "grad_b", "sidebar_active_bg", "accent"})
        out.push_back({std::string("white on ") + fill, key(c, "sidebar_active_text"),
                       theme::white_text_fill(c, fill), theme::TEXT_RATIO});
    // Pills: each tone's text on its tint.
    for (const QString& tone : StatusPill::TONES()) {
        StatusPill pill(QStringLiteral("x"), tone);
        pill.apply_theme(c);
        out.push_back({"pill " + tone.toStdString(), pill.foreground(), pill.background(),
                       theme::TEXT_RATIO});
    }
    // Failure texts.
    const QColor ink = LoadFailure::ink(c);
    out.push_back({"load failure on window", ink, key(c, "window"), theme::TEXT_RATIO});
    out.push_back({"load failure on card", ink, key(c, "card"), theme::TEXT_RATIO});
    out.push_back({"download failure on card", theme::text_on(c, "danger", "card"), key(c, "card"),
                   theme::TEXT_RATIO});
    // Hovered links and outline buttons.
    out.push_back(
        {"link hover", LinkButton::hover_color(c), key(c, "accent_soft"), theme::TEXT_RATIO});
    out.push_back({"outline hover", theme::text_on(c, "accent", "accent_soft"),
                   key(c, "accent_soft"), theme::TEXT_RATIO});
    // The chosen period: its texts on its fill, its outline and check mark as controls.
    const QColor chosen = PeriodCard::selected_fill(c);
    out.push_back({"period label", key(c, "text"), chosen, theme::TEXT_RATIO});
    out.push_back({"period price", key(c, "text_sub"), chosen, theme::TEXT_RATIO});
    out.push_back(
        {"period ring on dialog", PeriodCard::ring_color(c), key(c, "card"), theme::CONTROL_RATIO});
    out.push_back(
        {"period ring on its fill", PeriodCard::ring_color(c), chosen, theme::CONTROL_RATIO});
    out.push_back({"period check disc", PeriodCard::check_fill(c), chosen, theme::CONTROL_RATIO});
    out.push_back({"period check mark", white, PeriodCard::check_fill(c), theme::CONTROL_RATIO});
    // Focus rings.
    for (const char* bg : {"card", "window"}) {
        out.push_back({std::string("outline ring on ") + bg, OutlineButton::ring_color(c),
                       key(c, bg), theme::CONTROL_RATIO});
        out.push_back({std::string("primary ring on ") + bg, key(c, "text"), key(c, bg),
                       theme::CONTROL_RATIO});
    }
    return out;
}

TEST(Contrast, EveryPaintedPairReachesItsRatioInBothThemes) {
    for (const Palette* p : {&theme::LIGHT, &theme::DARK}) {
        const char* theme_name = p == &theme::LIGHT ? "light" : "dark";
        for (const Pair& pair : painted_pairs(*p)) {
            EXPECT_GE(theme::contrast(pair.fg, pair.bg), pair.ratio)
                << theme_name << ": " << pair.what << " " << pair.fg.name().toStdString() << " on "
                << pair.bg.name().toStdString();
        }
    }
}

// Made readable by as little change as needed: the hue stays, and a colour that reads already
// is left alone.
TEST(Contrast, ReadableKeepsTheHueAndChangesOnlyWhatFails) {
    struct Case {
        const char* fg;
        const char* bg;
        bool darker;  // the light theme darkens, the dark one lightens
    };
    const Case cases[] = {{"#E9A23B", "#FCF1E2", true},   // warn on its tint
                          {"#2E9E78", "#E4F4EC", true},   // accent on accent_soft
                          {"#6B7178", "#2A2C30", false},  // old dark dim on tile
                          {"#E8735A", "#3A2622", false}};
    for (const Case& c : cases) {
        const QColor fg(QString::fromLatin1(c.fg)), bg(QString::fromLatin1(c.bg));
        const QColor out = theme::readable(fg, {bg}, theme::TEXT_RATIO);
        EXPECT_GE(theme::contrast(out, bg), theme::TEXT_RATIO) << c.fg;
        EXPECT_NEAR(out.hsvHueF(), fg.hsvHueF(), 0.03) << c.fg;
        EXPECT_EQ(out.lightnessF() < fg.lightnessF(), c.darker) << c.fg;
        // Just enough: one more step back would fail (or nothing changed at all).
        if (out != fg) {
            EXPECT_LT(theme::contrast(out, bg), theme::TEXT_RATIO * 1.15) << c.fg;
        }
    }
    EXPECT_EQ(theme::readable(Qt::black, {QColor(Qt::white)}, 4.5), QColor(Qt::black));
    EXPECT_EQ(theme::readable(Qt::white, {QColor(Qt::black)}, 4.5), QColor(Qt::white));
}

}  // namespace
