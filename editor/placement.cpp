/*
 * Lets a Qt widget be read and changed through TPlacementWindow: the bounds calls go straight to
 * the widget, while the position rule is only held in m_position.
 */
#include "editor/placement.h"

#include <QWidget>

// Placeholder until the store exists: nothing is remembered yet.
void RestoreWindowPlacement(TPlacementWindow&, const QString&) {}
void SaveWindowPlacement(TPlacementWindow&, const QString&) {}

// The widget is borrowed, not owned, and must still exist whenever a bound is read or set.
TFormPlacement::TFormPlacement(QWidget* window) : m_window(window) {}
int TFormPlacement::Top() const { return m_window->frameGeometry().top(); }
// x() and move() both count the frame, so the left edge stays put.
void TFormPlacement::SetTop(int v) { m_window->move(m_window->x(), v); }
int TFormPlacement::Left() const { return m_window->frameGeometry().left(); }
void TFormPlacement::SetLeft(int v) { m_window->move(v, m_window->y()); }
int TFormPlacement::Width() const { return m_window->frameGeometry().width(); }
void TFormPlacement::SetWidth(int v) { m_window->resize(v, m_window->height()); }
int TFormPlacement::Height() const { return m_window->frameGeometry().height(); }
void TFormPlacement::SetHeight(int v) { m_window->resize(m_window->width(), v); }
TPosition TFormPlacement::Position() const { return m_position; }
void TFormPlacement::SetPosition(TPosition v) { m_position = v; }
