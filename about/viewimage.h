#pragma once

#include <QFont>
#include <QImage>
#include <QWidget>

// An image control that draws into a bitmap of its own: the bitmap is made at
// the control's size on first use, all drawing goes into it off screen, and
// the control shows it whenever it repaints.
//
// The bitmap has the control's size in layout pixels and the device pixel
// ratio of the control's screen, so that what is drawn into it in layout
// pixels comes out sharp on a screen that doubles them; on a screen of
// another ratio it is made afresh at the next use.
class TViewImage : public QWidget {
    Q_OBJECT

public:
    explicit TViewImage(QWidget* parent = nullptr);

    // The drawing surface; made (white) at the control's size on first use.
    QImage& Bitmap();

    // The font text is drawn in on the surface.
    QFont CanvasFont() const { return m_canvasFont; }
    void SetCanvasFont(const QFont& font) { m_canvasFont = font; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_bitmap;
    QFont m_canvasFont;
};
