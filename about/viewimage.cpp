#include "about/viewimage.h"

#include <QPainter>

TViewImage::TViewImage(QWidget* parent) : QWidget(parent) {
    // The bitmap covers the whole control, so nothing behind needs painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QImage& TViewImage::Bitmap() {
    if (m_bitmap.isNull()) {
        m_bitmap = QImage(size(), QImage::Format_RGB32);
        m_bitmap.fill(Qt::white);
    }
    return m_bitmap;
}

void TViewImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (m_bitmap.isNull())
        p.fillRect(rect(), palette().window());
    else
        p.drawImage(0, 0, m_bitmap);
}
