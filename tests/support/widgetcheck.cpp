/*
 * Compares each tab's rectangle with the bar's, and each caption's width with the room the style
 * leaves for it.
 */
#include "widgetcheck.h"

#include <gtest/gtest.h>

#include <QStyle>
#include <QStyleOptionTab>
#include <QTabBar>

void ExpectTabCaptionsWhole(const QTabBar* bar) {
    for (int i = 0; i < bar->count(); ++i) {
        const QRect tab = bar->tabRect(i);
        EXPECT_TRUE(bar->rect().contains(tab)) << i;
        EXPECT_EQ(tab.top(), bar->tabRect(0).top()) << i;
        // Nothing else tells the style which tab is meant, so it is described here.
        QStyleOptionTab option;
        option.initFrom(bar);
        option.rect = tab;
        option.text = bar->tabText(i);
        option.shape = bar->shape();
        const QRect caption = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &option, bar);
        EXPECT_LE(bar->fontMetrics().horizontalAdvance(bar->tabText(i)), caption.width()) << i;
    }
}
