#include "about/viewimage.h"

#include <QPaintEvent>
#include <QPainter>

TViewImage::TViewImage(QWidget* parent) : QWidget(parent) {
    // The bitmap covers the whole control, so nothing behind needs painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QImage& TViewImage::Bitmap() {
    const qreal ratio = devicePixelRatioF();
    if (m_bitmap.isNull() || m_bitmap.devicePixelRatio() != ratio) {
        // The window system's own pixel format, so showing it is a plain copy.
        m_bitmap = QImage(size() * ratio, QImage::Format_RGB32);
        m_bitmap.setDevicePixelRatio(ratio);
        m_bitmap.fill(Qt::white);
    }
    return m_bitmap;
}

void TViewImage::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    if (m_bitmap.isNull()) {
        p.fillRect(rect(), palette().window());
        return;
    }
    // Only the part asked for: a tick repaints just the rows that changed.
    const QRect r = event->rect();
    const qreal ratio = m_bitmap.devicePixelRatio();
    p.drawImage(r, m_bitmap,
                QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio));
}
