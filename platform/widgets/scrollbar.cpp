#include "platform/widgets/scrollbar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

TScrollBar::TScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {
    m_syncing = true;
    setRange(0, 100);
    setValue(0);
    setSingleStep(1);
    // No page: the thumb stands for a position only (the program's style
    // draws it square).
    setPageStep(0);
    m_syncing = false;
    setFocusPolicy(Qt::StrongFocus);
    resize(121, sizeHint().height());
    connect(this, &QAbstractSlider::actionTriggered, this, &TScrollBar::OnAction);
}

TScrollBar::TScrollBarKind TScrollBar::Kind() const {
    return orientation() == Qt::Horizontal ? sbHorizontal : sbVertical;
}

void TScrollBar::SetKind(TScrollBarKind v) {
    if (v == Kind()) return;
    setOrientation(v == sbHorizontal ? Qt::Horizontal : Qt::Vertical);
    resize(height(), width());
}

void TScrollBar::SetMin(std::int32_t v) {
    m_syncing = true;
    setRange(v, std::max(v, maximum()));
    m_syncing = false;
    SetPosition(m_position);
}

void TScrollBar::SetMax(std::int32_t v) {
    m_syncing = true;
    setRange(std::min(v, minimum()), v);
    m_syncing = false;
    SetPosition(m_position);
}

void TScrollBar::SetPosition(std::int32_t v) {
    v = scrollmath::Clamp(v, Min(), Max());
    const bool changed = v != m_position;
    m_position = v;
    // Also when unchanged: a notification may have left Qt's thumb where
    // Qt's own stepping would have put it.
    SyncSlider();
    if (changed) Change();
}

void TScrollBar::SetSmallChange(std::int32_t v) {
    m_smallChange = std::clamp(v, 1, 32767);
    m_syncing = true;
    setSingleStep(m_smallChange);
    m_syncing = false;
}

void TScrollBar::SetLargeChange(std::int32_t v) { m_largeChange = std::clamp(v, 1, 32767); }

void TScrollBar::Scroll(TScrollCode ScrollCode, int& ScrollPos) {
    emit OnScroll(ScrollCode, ScrollPos);
}

void TScrollBar::Change() { emit OnChange(); }

void TScrollBar::Notify(TScrollCode code) {
    int pos = scrollmath::BasePosition(code, m_position, scrollmath::NotifiedThumb(m_trackPos),
                                       Metrics());
    Scroll(code, pos);
    SetPosition(pos);
}

void TScrollBar::SyncSlider() {
    if (value() == m_position && sliderPosition() == m_position) return;
    m_syncing = true;
    setValue(m_position);  // moves the thumb as well
    m_syncing = false;
}

// Qt reports here what the person did, with the thumb already moved to where
// Qt's own stepping would put it; the notification decides instead, and
// taking its result as Position puts the thumb back before Qt copies the
// thumb into its value.
void TScrollBar::OnAction(int action) {
    TScrollCode code;
    switch (action) {
        case SliderSingleStepSub:
            code = SB_LINEUP;
            break;
        case SliderSingleStepAdd:
            code = SB_LINEDOWN;
            break;
        case SliderPageStepSub:
            code = SB_PAGEUP;
            break;
        case SliderPageStepAdd:
            code = SB_PAGEDOWN;
            break;
        case SliderToMinimum:
            code = SB_TOP;
            break;
        case SliderToMaximum:
            code = SB_BOTTOM;
            break;
        case SliderMove:
            m_trackPos = sliderPosition();
            // A move outside a drag ("Scroll here" in the context menu) puts the thumb down at
            // once.
            code = m_mouseGesture ? SB_THUMBTRACK : SB_THUMBPOSITION;
            break;
        default:
            return;
    }
    Notify(code);
    // Outside a mouse gesture (the context menu, a call from code) the
    // action is complete at once.
    if (!m_mouseGesture) Notify(SB_ENDSCROLL);
}

void TScrollBar::sliderChange(SliderChange change) {
    QScrollBar::sliderChange(change);
    if (m_syncing) return;
    // Qt's own setters (say from a form description) count as writes from code.
    if (change == SliderRangeChange) {
        SetPosition(m_position);
    } else if (change == SliderValueChange && value() != m_position) {
        SetPosition(value());
    }
}

// The keys of a focused scroll bar, the same for both kinds: Qt's own
// mapping turns Left into a step up the range on a horizontal bar.
void TScrollBar::keyPressEvent(QKeyEvent* e) {
    const bool mirrored = orientation() == Qt::Horizontal && isRightToLeft();
    TScrollCode code;
    switch (e->key()) {
        case Qt::Key_Up:
            code = SB_LINEUP;
            break;
        case Qt::Key_Down:
            code = SB_LINEDOWN;
            break;
        case Qt::Key_Left:
            code = mirrored ? SB_LINEDOWN : SB_LINEUP;
            break;
        case Qt::Key_Right:
            code = mirrored ? SB_LINEUP : SB_LINEDOWN;
            break;
        case Qt::Key_PageUp:
            code = SB_PAGEUP;
            break;
        case Qt::Key_PageDown:
            code = SB_PAGEDOWN;
            break;
        case Qt::Key_Home:
            code = SB_TOP;
            break;
        case Qt::Key_End:
            code = SB_BOTTOM;
            break;
        default:
            QScrollBar::keyPressEvent(e);
            return;
    }
    e->accept();
    if (!m_keyScrolling) m_scrollKey = e->key();
    m_keyScrolling = true;
    Notify(code);
}

void TScrollBar::keyReleaseEvent(QKeyEvent* e) {
    QScrollBar::keyReleaseEvent(e);
    if (!e->isAutoRepeat() && e->key() == m_scrollKey) EndKeyScroll();
}

void TScrollBar::focusOutEvent(QFocusEvent* e) {
    QScrollBar::focusOutEvent(e);
    // The key's release goes elsewhere now; its scroll is over all the same.
    EndKeyScroll();
}

void TScrollBar::EndKeyScroll() {
    if (!m_keyScrolling) return;
    m_keyScrolling = false;
    m_scrollKey = 0;
    Notify(SB_ENDSCROLL);
}

void TScrollBar::mousePressEvent(QMouseEvent* e) {
    if (m_mouseGesture && (e->buttons() & ~e->button())) {
        QScrollBar::mousePressEvent(e);  // another button joins the gesture; Qt ignores it
        return;
    }
    EndMouseGesture();  // one whose release never arrived
    m_trackPos = m_position;
    m_mouseGesture = true;
    QScrollBar::mousePressEvent(e);
    // Qt arms a repeat for arrows and trough and holds the thumb for a drag;
    // a press that does neither (outside the bar's parts, no range) is no gesture.
    m_mouseGesture = isSliderDown() || repeatAction() != SliderNoAction;
}

void TScrollBar::mouseReleaseEvent(QMouseEvent* e) {
    const bool thumb = isSliderDown();
    QScrollBar::mouseReleaseEvent(e);
    if (!m_mouseGesture || isSliderDown() || repeatAction() != SliderNoAction) return;
    m_mouseGesture = false;
    if (thumb) Notify(SB_THUMBPOSITION);
    Notify(SB_ENDSCROLL);
}

void TScrollBar::hideEvent(QHideEvent* e) {
    QScrollBar::hideEvent(e);
    EndMouseGesture();
}

void TScrollBar::changeEvent(QEvent* e) {
    QScrollBar::changeEvent(e);
    if (e->type() == QEvent::EnabledChange && !isEnabled()) EndMouseGesture();
}

// A hidden or disabled bar gets no release: the gesture ends where it stands.
void TScrollBar::EndMouseGesture() {
    if (!m_mouseGesture) return;
    m_mouseGesture = false;
    const bool thumb = isSliderDown();
    setRepeatAction(SliderNoAction);
    if (thumb) setSliderDown(false);
    if (thumb) Notify(SB_THUMBPOSITION);
    Notify(SB_ENDSCROLL);
}

void TScrollBar::wheelEvent(QWheelEvent* e) {
    e->accept();
    const QPoint angle = e->angleDelta();
    m_wheelRest += angle.y() != 0 ? angle.y() : angle.x();
    const std::int64_t notches = m_wheelRest / 120;  // a notch of a common wheel
    m_wheelRest -= notches * 120;
    if (notches == 0) return;
    // Ctrl or Shift scrolls by pages, as Qt's own scroll bars do.
    const bool page = e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    const TScrollCode code =
        notches > 0 ? (page ? SB_PAGEUP : SB_LINEUP) : (page ? SB_PAGEDOWN : SB_LINEDOWN);
    const std::int64_t lines = page ? 1 : std::max(1, QApplication::wheelScrollLines());
    const std::int64_t count = std::llabs(notches) * lines;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int32_t before = m_position;
        Notify(code);
        if (m_position == before) break;  // at the end: the rest would change nothing
    }
    Notify(SB_ENDSCROLL);
}
