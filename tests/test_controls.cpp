/*
 * Drives the tab control and the edit in real, shown windows with simulated clicks and keys, to
 * pin down what they report to the program. Each test waits until its window is exposed or active
 * before it sends input, because layout and focus are settled only then. Signal spies count the
 * events: a tab chosen from code must stay silent, while one chosen by mouse or key counts once.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/widgets/stdctrls.h"
#include "platform/widgets/tabcontrol.h"

TEST(TabControl, OnlyAPersonsPickRaisesAChange) {
    QWidget window;
    auto* tabs = new TTabControl(&window);
    tabs->setGeometry(16, 8, 233, 425);
    tabs->SetTabs({"Player1", "Player2", "Player3", "Player4"});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Made only after SetTabs and the first show, so signals from building the control cannot
    // enter the counts below.
    QSignalSpy changes(tabs, &TTabControl::OnChange);

    tabs->SetTabIndex(2);
    EXPECT_EQ(tabs->TabIndex(), 2);
    EXPECT_EQ(changes.count(), 0);

    QTabBar* bar = tabs->TabBar();
    for (int i = 0; i < bar->count(); ++i)  // all four tabs fit the strip's width
        EXPECT_LE(bar->tabRect(i).right(), bar->width()) << i;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
    EXPECT_EQ(tabs->TabIndex(), 3);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(bar->hasFocus());  // the click takes the focus, as the edits' checks expect
    // From tab 3 the Left key goes to tab 2 and raises the second change; the same index set from
    // code above raised none.
    QTest::keyClick(bar, Qt::Key_Left);
    EXPECT_EQ(tabs->TabIndex(), 2);
    EXPECT_EQ(changes.count(), 2);
}

TEST(Edit, ExitIsLeavingForAnotherControlOnly) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new TEdit(&window);
    auto* other = new TEdit(&window);
    layout->addWidget(edit);
    layout->addWidget(other);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy exits(edit, &TEdit::OnExit);

    edit->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(edit, "12");
    EXPECT_EQ(exits.count(), 0);  // typing is not leaving
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_TRUE(other->hasFocus());
    EXPECT_EQ(exits.count(), 1);

    // Coming back takes the focus from other, not from edit, so the count is still 1 when the
    // popup appears.
    edit->setFocus(Qt::MouseFocusReason);
    QWidget popup;  // another window taking the focus, as a message box does
    popup.show();
    popup.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&popup));
    EXPECT_EQ(exits.count(), 1);
}

TEST(TabControl, CaptionsTooWideForTheStripStillLeaveEveryTabInReach) {
    QWidget window;
    auto* tabs = new TTabControl(&window);
    tabs->setGeometry(16, 8, 233, 425);
    QFont large = tabs->font();
    large.setPixelSize(24);  // as a desktop with a much larger font would have it
    tabs->setFont(large);
    tabs->SetTabs({"Player1", "Player2", "Player3", "Player4"});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QTabBar* bar = tabs->TabBar();
    // Qt's tab bar has its scroll arrows as QToolButton children; they must stay hidden, as the
    // tabs are to fit without scrolling.
    for (QToolButton* arrow : bar->findChildren<QToolButton*>()) EXPECT_FALSE(arrow->isVisible());
    for (int i = 0; i < bar->count(); ++i) {
        EXPECT_TRUE(bar->rect().contains(bar->tabRect(i))) << i;
    }
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
    EXPECT_EQ(tabs->TabIndex(), 3);
}

TEST(Edit, TextFromCodeShowsItsStartAndAnyTextTooWideIsWholeInTheToolTip) {
    QWidget window;
    auto* edit = new TEdit(&window);
    edit->setGeometry(10, 10, 73, 23);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const QPoint start(4, edit->height() / 2);  // just inside the frame

    const QString wide = QStringLiteral("-2147483648123");
    edit->SetText(wide);
    edit->grab();  // lays the text out as the screen shows it
    // Position 0 at the left edge means the text is not scrolled; a field showing the text's end
    // would give a later position.
    EXPECT_EQ(edit->cursorPositionAt(start), 0);
    EXPECT_EQ(edit->toolTip(), wide);

    edit->SetText(QStringLiteral("12"));
    EXPECT_TRUE(edit->toolTip().isEmpty());
    edit->SetText(QStringLiteral("123456"));
    EXPECT_TRUE(edit->toolTip().isEmpty());
    // Only the width changes here, so the tooltip has to be worked out again on a resize as well
    // as in SetText.
    edit->resize(30, 23);  // now too narrow for it
    EXPECT_EQ(edit->toolTip(), QStringLiteral("123456"));
    edit->resize(73, 23);
    EXPECT_TRUE(edit->toolTip().isEmpty());

    // Typing is Qt's own: the cursor stays where the person types.
    edit->setFocus(Qt::TabFocusReason);
    edit->selectAll();
    // The first 9 replaces the selected 123456, which leaves 14 characters with the cursor behind
    // the last.
    QTest::keyClicks(edit, "99999999999999");
    EXPECT_EQ(edit->cursorPosition(), 14);
    EXPECT_EQ(edit->toolTip(), QStringLiteral("99999999999999"));
}
