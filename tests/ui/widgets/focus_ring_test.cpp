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

bool ring_in_sheet(const QPushButton& b) {
    return b.styleSheet().contains(QLatin1String("border: 2px solid"));
}

TEST(FocusRing, OnlyKeyboardFocusShowsItAndAWindowSwitchKeepsIt) {
    struct Step {
        QEvent::Type type;
        Qt::FocusReason reason;
        bool visible;
    };
    const Step steps[] = {
        {QEvent::FocusIn, Qt::OtherFocusReason, false},  // a dialog giving its default focus
        {QEvent::FocusIn, Qt::MouseFocusReason, false},  // a click
        {QEvent::FocusOut, Qt::MouseFocusReason, false},
        {QEvent::FocusIn, Qt::TabFocusReason, true},            // Tab
        {QEvent::FocusOut, Qt::ActiveWindowFocusReason, true},  // the window lost activation
        {QEvent::FocusIn, Qt::ActiveWindowFocusReason, true},   // and got it back
        {QEvent::FocusOut, Qt::TabFocusReason, false},          // Tab moved on
        {QEvent::FocusIn, Qt::BacktabFocusReason, true},
        {QEvent::FocusOut, Qt::PopupFocusReason, true},  // a menu opened over it
        {QEvent::FocusIn, Qt::MouseFocusReason, false},
    };
    FocusRing ring;
    for (const Step& s : steps) {
        const QFocusEvent ev(s.type, s.reason);
        ring.update(&ev);
        EXPECT_EQ(ring.visible(), s.visible) << int(s.type) << " " << int(s.reason);
    }
}

TEST(FocusRing, ADialogOpensWithoutARingAndTabBringsIt) {
    MessageDialog dlg(nullptr, QStringLiteral("t"), QStringLiteral("x"), QStringLiteral("question"),
                      QStringLiteral("ok"), QStringLiteral("cancel"));
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    dlg.activateWindow();
    QApplication::processEvents();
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
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), ok);
    EXPECT_TRUE(ok->focus_ring_visible());
    EXPECT_TRUE(ring_in_sheet(*ok));
    dlg.reject();
}

}  // namespace
