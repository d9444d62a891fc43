#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

#include "platform/stdctrls.h"
#include "platform/tabcontrol.h"

TEST(TabControl, OnlyAPersonsPickRaisesAChange) {
    QWidget window;
    auto* tabs = new TTabControl(&window);
    tabs->setGeometry(16, 8, 233, 425);
    tabs->SetTabs({"Player1", "Player2", "Player3", "Player4"});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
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

    edit->setFocus(Qt::MouseFocusReason);
    QWidget popup;  // another window taking the focus, as a message box does
    popup.show();
    popup.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&popup));
    EXPECT_EQ(exits.count(), 1);
}
