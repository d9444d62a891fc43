#include "about/aboutres.h"

#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QString>

// Q_INIT_RESOURCE declares its function at namespace scope, so it cannot sit
// inside a namespace or a member function.
static void RegisterAboutResources() { Q_INIT_RESOURCE(aboutres); }

void InitAboutResources() {
    static const bool registered = (RegisterAboutResources(), true);
    (void)registered;
}

namespace {

// The pictures of the ICO file that mkpictures writes: entries of
// uncompressed DIBs of up to 8 bits a pixel with their palettes and AND
// masks. Read here rather than through QImageReader, which first goes
// through every installed image plugin; for one small icon at every start-up
// that costs more than the icon itself. An entry of any other kind gives
// nothing.
QImage IconEntry(const QByteArray& ico, int entry) {
    const auto byte = [&](qint64 at) { return static_cast<unsigned char>(ico[at]); };
    const auto u16 = [&](qint64 at) { return quint32(byte(at) | (byte(at + 1) << 8)); };
    const auto u32 = [&](qint64 at) { return u16(at) | (u16(at + 2) << 16); };
    const qint64 at = 6 + 16 * qint64(entry);
    if (at + 16 > ico.size()) return {};
    const int width = byte(at) ? byte(at) : 256;
    const int height = byte(at + 1) ? byte(at + 1) : 256;
    const qint64 dib = u32(at + 12);
    if (dib + 40 > ico.size() || u32(dib) != 40) return {};
    const int bits = int(u16(dib + 14));
    if (int(u32(dib + 4)) != width || int(u32(dib + 8)) != 2 * height || u16(dib + 12) != 1 ||
        (bits != 1 && bits != 4 && bits != 8) || u32(dib + 16) != 0)
        return {};
    const qint64 colours = u32(dib + 32) ? qint64(u32(dib + 32)) : qint64(1) << bits;
    if (colours > (qint64(1) << bits)) return {};
    const qint64 palette = dib + 40;
    const qint64 colourStride = (qint64(width) * bits + 31) / 32 * 4;
    const qint64 maskStride = (qint64(width) + 31) / 32 * 4;
    const qint64 pixels = palette + 4 * colours;
    const qint64 mask = pixels + colourStride * height;
    if (mask + maskStride * height > ico.size()) return {};

    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        const qint64 row = pixels + colourStride * (height - 1 - y);  // stored bottom-up
        const qint64 maskRow = mask + maskStride * (height - 1 - y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            if (byte(maskRow + x / 8) & (0x80 >> (x % 8))) {
                out[x] = 0;  // see-through
                continue;
            }
            const qint64 bit = qint64(x) * bits;
            const unsigned index =
                (byte(row + bit / 8) >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
            if (index >= colours) return {};
            const qint64 colour = palette + 4 * qint64(index);  // blue, green, red, unused
            out[x] = qRgb(byte(colour + 2), byte(colour + 1), byte(colour));
        }
    }
    return image;
}

QList<QImage> IconImages(const QByteArray& ico) {
    const auto u16 = [&](qint64 at) {
        return quint32(static_cast<unsigned char>(ico[at]) |
                       (static_cast<unsigned char>(ico[at + 1]) << 8));
    };
    QList<QImage> images;
    if (ico.size() < 6 || u16(0) != 0 || u16(2) != 1) return images;
    for (int entry = 0; entry < int(u16(4)); ++entry) {
        const QImage image = IconEntry(ico, entry);
        if (!image.isNull()) images << image;
    }
    return images;
}

}  // namespace

QIcon ProgramIcon() {
    InitAboutResources();
    QFile file(QString::fromLatin1(AboutResources::IconIco));
    QList<QImage> images;
    if (file.open(QIODevice::ReadOnly)) images = IconImages(file.readAll());
    if (images.isEmpty()) {
        QImageReader reader(QString::fromLatin1(AboutResources::IconPng), "PNG");
        reader.setAutoDetectImageFormat(false);
        images << reader.read();
    }
    // Every size: the system picks the one it draws, the title bar's 16 or
    // 24 pixels, the task switcher's 32 or 48.
    QIcon icon;
    for (const QImage& image : images) icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}
