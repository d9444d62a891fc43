#pragma once

class QTabBar;

// Checks of what a window shows, for the tests that have widgets.

// Every tab of the strip lies inside it, in one row, and shows its caption
// whole.
void ExpectTabCaptionsWhole(const QTabBar* bar);
