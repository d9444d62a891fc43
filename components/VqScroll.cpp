#include "components/VqScroll.h"

#include <algorithm>

#include "components/vqscrollmath.h"

TVqScrollBar::TVqScrollBar(QWidget* parent) : TScrollBar(parent) {}

void TVqScrollBar::SetPageSize(std::int32_t v) {
    v = std::max(v, 0);
    if (v == m_pageSize) return;
    m_pageSize = v;
    // Qt's page step only sizes the thumb here; all stepping goes through
    // Scroll. Qt redraws the thumb by itself and leaves the keyboard focus
    // where it is, so a focused bar keeps it and no other bar takes it; no
    // disable/enable round to refresh the thumb, which would hand the focus
    // to the next control and back.
    setPageStep(v);
}

void TVqScrollBar::Scroll(TScrollCode ScrollCode, int& ScrollPos) {
    ScrollPos = vqscroll::LimitedPosition(ScrollCode, ScrollPos, TrackPos(), m_pageSize, Max());
    TScrollBar::Scroll(ScrollCode, ScrollPos);
}
