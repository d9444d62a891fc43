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

// The icon from the ICO file that mkpictures writes: one entry, an
// uncompressed DIB of up to 8 bits a pixel with its palette and the AND mask.
// Read here rather than through QImageReader, which first goes through
// every installed image plugin; for one small picture at every start-up that
// costs more than the picture itself. Anything else gives a null image.
QImage IconFromIco(const QByteArray& ico) {
    const auto byte = [&](qsizetype at) { return static_cast<unsigned char>(ico[at]); };
    const auto u16 = [&](qsizetype at) { return quint32(byte(at) | (byte(at + 1) << 8)); };
    const auto u32 = [&](qsizetype at) { return u16(at) | (u16(at + 2) << 16); };
    if (ico.size() < 22 || u16(0) != 0 || u16(2) != 1 || u16(4) < 1) return {};
    const int width = byte(6) ? byte(6) : 256;
    const int height = byte(7) ? byte(7) : 256;
    const qint64 dib = u32(18);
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
            const qint64 entry = palette + 4 * qint64(index);  // blue, green, red, unused
            out[x] = qRgb(byte(entry + 2), byte(entry + 1), byte(entry));
        }
    }
    return image;
}

}  // namespace

QIcon ProgramIcon() {
    InitAboutResources();
    QFile file(QString::fromLatin1(AboutResources::IconIco));
    QImage image;
    if (file.open(QIODevice::ReadOnly)) image = IconFromIco(file.readAll());
    if (image.isNull()) {
        QImageReader reader(QString::fromLatin1(AboutResources::IconPng), "PNG");
        reader.setAutoDetectImageFormat(false);
        image = reader.read();
    }
    return QIcon(QPixmap::fromImage(image));
}
