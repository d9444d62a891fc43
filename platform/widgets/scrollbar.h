#pragma once

#include <QScrollBar>
#include <cstdint>

#include "platform/core/scrollmath.h"

class QEvent;
class QFocusEvent;
class QHideEvent;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

// The standard scroll bar. Every way a person moves it (arrow buttons and
// their auto-repeat, trough clicks, thumb drags, keys, the wheel) becomes a
// scroll notification with its code, and each notification moves the bar by
// one rule: start from Position, apply the code, clamp to Min..Max, let the
// virtual Scroll adjust the result, then take it as Position. Qt's own
// stepping is only used to learn what the person did; Qt's value always
// equals Position.
class TScrollBar : public QScrollBar {
    Q_OBJECT
    Q_PROPERTY(TScrollBarKind Kind READ Kind WRITE SetKind)
    Q_PROPERTY(int Min READ Min WRITE SetMin)
    Q_PROPERTY(int Max READ Max WRITE SetMax)
    Q_PROPERTY(int Position READ Position WRITE SetPosition)
    Q_PROPERTY(int SmallChange READ SmallChange WRITE SetSmallChange)
    Q_PROPERTY(int LargeChange READ LargeChange WRITE SetLargeChange)

public:
    enum TScrollBarKind { sbHorizontal, sbVertical };
    Q_ENUM(TScrollBarKind)

    // Horizontal, 121 pixels wide, Min 0, Max 100, Position 0, both changes
    // 1, and a tab stop.
    explicit TScrollBar(QWidget* parent = nullptr);

    TScrollBarKind Kind() const;
    // Turning the bar also swaps its width and height.
    void SetKind(TScrollBarKind v);
    std::int32_t Min() const { return minimum(); }
    // A Min above Max raises Max with it; Position is kept inside the range.
    void SetMin(std::int32_t v);
    std::int32_t Max() const { return maximum(); }
    // A Max below Min lowers Min with it; Position is kept inside the range.
    void SetMax(std::int32_t v);
    std::int32_t Position() const { return m_position; }
    // Clamped to Min..Max; OnChange fires only when the position changes.
    void SetPosition(std::int32_t v);
    // Both steps lie within 1..32767; other values are brought into it.
    std::int32_t SmallChange() const { return m_smallChange; }
    void SetSmallChange(std::int32_t v);
    // The step of trough clicks and PageUp/PageDown; the thumb's size does not depend on it.
    std::int32_t LargeChange() const { return m_largeChange; }
    void SetLargeChange(std::int32_t v);

    TScrollMetrics Metrics() const { return {Min(), Max(), m_smallChange, m_largeChange}; }

signals:
    void OnChange();
    void OnScroll(int ScrollCode, int ScrollPos);

protected:
    // Called once per notification with the position the bar is about to
    // take; may change it. The base only fires OnScroll.
    virtual void Scroll(TScrollCode ScrollCode, int& ScrollPos);
    // Fires OnChange after a real change of Position.
    virtual void Change();

    // The thumb's full 32-bit position during the current thumb
    // notification (the notification itself carries only 16 bits of it).
    std::int32_t TrackPos() const { return m_trackPos; }

    // Runs one notification through the rule above.
    void Notify(TScrollCode code);

    void sliderChange(SliderChange change) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void OnAction(int action);
    void SyncSlider();
    void EndKeyScroll();
    void EndMouseGesture();

    std::int32_t m_position = 0;
    std::int32_t m_smallChange = 1;
    std::int32_t m_largeChange = 1;
    std::int32_t m_trackPos = 0;
    std::int64_t m_wheelRest = 0;  // wheel angle not yet worth a whole notch
    int m_scrollKey = 0;           // the key whose release ends a key scroll
    bool m_syncing = false;        // our own writes to Qt's range and value
    bool m_keyScrolling = false;   // a key scrolled; SB_ENDSCROLL on its release
    bool m_mouseGesture = false;   // a button is down on an arrow, the trough or the thumb
};
