// The five clickable cards answer the same inputs the same way: the left button released on
// the card (or on one of its parts) and Return, Enter or Space; never another button, a drag
// off the card or another key.
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

#include "app/ui/dialogs/choice_dialog.h"
#include "app/ui/pages/dashboard/action_card.h"
#include "app/ui/pages/dashboard/connect_card.h"
#include "app/ui/pages/dashboard/fix_card.h"
#include "app/ui/pages/order/period_card.h"
#include "app/ui/pages/service/option_row.h"
#include "app/ui/widgets/donut_chart.h"
#include "tests/ui/pages/page_fakes.h"

namespace {

struct Input {
    const char* what;
    // Acts on the card, or on a part of it (a label, the ring).
    std::function<void(QWidget* card, QWidget* part)> act;
    int activations;
};

QPoint inside(QWidget* w) {
    return QPoint(6, w->height() / 2);
}

const std::vector<Input>& inputs() {
    static const std::vector<Input> all = {
        {"left click",
         [](QWidget* c, QWidget*) { QTest::mouseClick(c, Qt::LeftButton, {}, inside(c)); }, 1},
        {"right click",
         [](QWidget* c, QWidget*) { QTest::mouseClick(c, Qt::RightButton, {}, inside(c)); }, 0},
        {"middle click",
         [](QWidget* c, QWidget*) { QTest::mouseClick(c, Qt::MiddleButton, {}, inside(c)); }, 0},
        {"left click on a part",
         [](QWidget*, QWidget* p) { QTest::mouseClick(p, Qt::LeftButton, {}, inside(p)); }, 1},
        {"right click on a part",
         [](QWidget*, QWidget* p) { QTest::mouseClick(p, Qt::RightButton, {}, inside(p)); }, 0},
        {"left press dragged off before the release",
         [](QWidget* c, QWidget*) {
             QTest::mousePress(c, Qt::LeftButton, {}, inside(c));
             QTest::mouseRelease(c, Qt::LeftButton, {}, QPoint(-4, c->height() + 4));
         },
         0},
        {"release without a press on the card",
         [](QWidget* c, QWidget*) { QTest::mouseRelease(c, Qt::LeftButton, {}, inside(c)); }, 0},
        {"Return", [](QWidget* c, QWidget*) { QTest::keyClick(c, Qt::Key_Return); }, 1},
        {"Enter", [](QWidget* c, QWidget*) { QTest::keyClick(c, Qt::Key_Enter); }, 1},
        {"Space", [](QWidget* c, QWidget*) { QTest::keyClick(c, Qt::Key_Space); }, 1},
        {"another key", [](QWidget* c, QWidget*) { QTest::keyClick(c, Qt::Key_A); }, 0},
    };
    return all;
}

// One card under test: the widget, a part of it and how many times it has acted so far.
struct Subject {
    const char* name;
    QWidget* card;
    QWidget* part;
    std::function<int()> count;
};

TEST(CardClick, EveryCardTakesTheLeftButtonAndTheKeysOnly) {
    ChoiceDialog::end_script();
    QWidget root;
    auto* lay = new QHBoxLayout(&root);
    FakeDashboardHost host;

    auto* connect = new ConnectCard(&root);
    auto* action = new ActionCard(QStringLiteral("send"), QStringLiteral("Join"), &root);
    auto* fix = new FixCard(&host, &root);
    auto* period =
        new PeriodCard(QStringLiteral("month_price"), QStringLiteral("Month"), 990, &root);
    auto* option = new OptionRow(QStringLiteral("download"), QStringLiteral("Copy"),
                                 QStringLiteral("The link"), &root);
    for (QWidget* w : std::initializer_list<QWidget*>{connect, action, fix, period, option}) {
        w->setMinimumSize(160, 120);
        lay->addWidget(w);
    }
    root.show();

    QSignalSpy connect_spy(connect, &ConnectCard::clicked);
    QSignalSpy action_spy(action, &ActionCard::clicked);
    QSignalSpy period_spy(period, &PeriodCard::clicked);
    QSignalSpy option_spy(option, &OptionRow::clicked);
    // The repair card asks which repair to run: each question shown is one activation.
    int fix_questions = 0;

    const Subject subjects[] = {
        {"connect card (its ring)", connect, connect->donut(),
         [&] { return int(connect_spy.count()); }},
        {"action card", action, action->findChild<QLabel*>(),
         [&] { return int(action_spy.count()); }},
        {"repair card", fix, fix->findChild<QLabel*>(), [&] { return fix_questions; }},
        {"period card", period, period->label(), [&] { return int(period_spy.count()); }},
        {"option row", option, option->findChild<QLabel*>(),
         [&] { return int(option_spy.count()); }},
    };
    for (const Subject& s : subjects) {
        ASSERT_NE(s.part, nullptr) << s.name;
        for (const Input& in : inputs()) {
            const int before = s.count();
            ChoiceDialog::script_cancel();
            in.act(s.card, s.part);
            fix_questions += ChoiceDialog::shown().size();
            ChoiceDialog::end_script();
            EXPECT_EQ(s.count() - before, in.activations) << s.name << ": " << in.what;
        }
    }
    EXPECT_EQ(host.toggles + host.fix_api_calls + host.manual_fix_calls, 0);
    ASSERT_GT(period_spy.count(), 0);
    EXPECT_EQ(period_spy.at(0).at(0).toString(), QStringLiteral("month_price"));
}

}  // namespace
