// The focus ring follows the keyboard only, as :focus-visible does in a browser.
#include "app/ui/widgets/focus_ring.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "app/ui/dialogs/message_dialog.h"
#include "app/ui/widgets/outline_button.h"
#include "app/ui/widgets/primary_button.h"

namespace {

// Looks for the border rule in the sheet's text, while focus_ring_visible() reports the state. The
// tests ask both, so a state that never reaches the sheet is caught. A new border width or style
// must be changed here too.
bool ring_in_sheet(const QPushButton& b) {
    return b.styleSheet().contains(QLatin1String("border: 2px solid"));
}

TEST(FocusRing, OnlyKeyboardFocusShowsItAndAWindowSwitchKeepsIt) {
    struct Step {
        QEvent::Type type;
        Qt::FocusReason reason;
        bool by_key;
        bool visible;
    };
    // The rows run in order on a single ring, so an expectation can rest on the row before. Coming
    // back with ActiveWindowFocusReason and no key shows the ring only because the FocusOut before
    // it left it up.
    const Step steps[] = {
        {QEvent::FocusIn, Qt::OtherFocusReason, false, false},  // the program's choice
        {QEvent::FocusIn, Qt::TabFocusReason, false, false},    // a window opening: no key
        {QEvent::FocusIn, Qt::MouseFocusReason, false, false},  // a click
        {QEvent::FocusOut, Qt::MouseFocusReason, false, false},
        {QEvent::FocusIn, Qt::TabFocusReason, true, true},            // Tab
        {QEvent::FocusOut, Qt::ActiveWindowFocusReason, true, true},  // the window lost focus
        {QEvent::FocusIn, Qt::ActiveWindowFocusReason, false, true},  // and got it back
        {QEvent::FocusOut, Qt::TabFocusReason, true, false},          // Tab moved on
        {QEvent::FocusIn, Qt::BacktabFocusReason, true, true},
        {QEvent::FocusOut, Qt::PopupFocusReason, true, true},  // a menu opened over it
        {QEvent::FocusIn, Qt::MouseFocusReason, false, false},
    };
    FocusRing ring;
    for (const Step& s : steps) {
        const QFocusEvent ev(s.type, s.reason);
        // The reason alone can't decide: the second and fifth rows are both FocusIn with
        // TabFocusReason, and only by_key makes the first of them false and the other true.
        ring.update(&ev, s.by_key);
        EXPECT_EQ(ring.visible(), s.visible) << int(s.type) << " " << int(s.reason);
    }
}

TEST(FocusRing, ADialogOpensWithoutARingAndTabBringsIt) {
    // A Tab pressed in another window before must not count for the new dialog.
    QWidget before;
    auto* other = new OutlineButton(QStringLiteral("a"), &before);
    before.show();
    QTest::keyClick(other, Qt::Key_Tab);
    MessageDialog dlg(nullptr, QStringLiteral("t"), QStringLiteral("x"), QStringLiteral("question"),
                      QStringLiteral("ok"), QStringLiteral("cancel"));
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    dlg.activateWindow();
    // Activation and focus changes arrive as events, so they are run before the focus widget is
    // read.
    QApplication::processEvents();
    // The cast gives null both when nothing has the focus and when another kind of widget has it.
    // The assertion ends the test before the pointer is used.
    auto* ok = qobject_cast<PrimaryButton*>(QApplication::focusWidget());
    ASSERT_NE(ok, nullptr) << "the OK button has the focus";
    EXPECT_FALSE(ok->focus_ring_visible());
    EXPECT_FALSE(ring_in_sheet(*ok));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QApplication::processEvents();
    auto* next = qobject_cast<OutlineButton*>(QApplication::focusWidget());
    ASSERT_NE(next, nullptr);
    ASSERT_NE(next, ok);
    EXPECT_TRUE(next->focus_ring_visible());
    EXPECT_TRUE(ring_in_sheet(*next));
    EXPECT_FALSE(ring_in_sheet(*ok)) << "the ring left with the focus";
    // The Tab chain is a circle, so landing on OK again shows that the dialog has two stops and
    // that a button which lost its ring can get it back.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), ok);
    EXPECT_TRUE(ok->focus_ring_visible());
    EXPECT_TRUE(ring_in_sheet(*ok));
    dlg.reject();
}

}  // namespace
