/*
 * Builds Windows bitmap and icon files in memory, byte by byte, from palette pictures. Both
 * builders append to one array in file order through the same helpers: info header, palette, then
 * pixel rows from the bottom up. Sizes and offsets are written ahead of the data they describe, so
 * they are computed beforehand and must match what the helpers append later.
 */
#include "dibwriter.h"

namespace {

// Low byte first, whatever the machine's own order: 0x1234 is stored as 34 12.
void Put16(QByteArray& out, std::uint16_t v) {
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

void Put32(QByteArray& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xFF));
}

// Rows of a bitmap are padded to whole 32-bit words.
int Stride(int width, int bitsPerPixel) { return (width * bitsPerPixel + 31) / 32 * 4; }

// The bytes PutInfoHeader writes: nine 32-bit fields and two 16-bit ones, 36 + 4.
constexpr std::uint32_t kInfoHeaderSize = 40;
// 96 / 0.0254 is 3779.5, rounded up.
constexpr std::uint32_t kPelsPerMeter96Dpi = 3780;

// BITMAPINFOHEADER; `height` is the stored height (doubled inside icons).
void PutInfoHeader(QByteArray& out, int width, int height, int bitsPerPixel,
                   std::uint32_t imageSize, std::uint32_t colours) {
    Put32(out, kInfoHeaderSize);
    Put32(out, std::uint32_t(width));
    Put32(out, std::uint32_t(height));  // positive: rows stored bottom-up
    Put16(out, 1);                      // planes
    Put16(out, std::uint16_t(bitsPerPixel));
    Put32(out, 0);  // BI_RGB
    Put32(out, imageSize);
    Put32(out, kPelsPerMeter96Dpi);
    Put32(out, kPelsPerMeter96Dpi);
    Put32(out, colours);
    Put32(out, 0);  // all colours important
}

// Writes exactly `entries` colours of four bytes, blue first. A short palette is filled up with
// black and a long one cut, so the pixel data starts where the headers say.
void PutPalette(QByteArray& out, const QList<QRgb>& palette, int entries) {
    for (int i = 0; i < entries; ++i) {
        const QRgb c = i < palette.size() ? palette[i] : qRgb(0, 0, 0);
        out.append(char(qBlue(c)));
        out.append(char(qGreen(c)));
        out.append(char(qRed(c)));
        out.append(char(0));
    }
}

void PutPixels(QByteArray& out, const TIndexedPicture& p, int bitsPerPixel) {
    const int stride = Stride(p.Width, bitsPerPixel);
    for (int y = p.Height - 1; y >= 0; --y) {
        // Zeros serve as the row's padding and as the clean start the 4-bit branch needs to OR
        // into.
        QByteArray row(stride, '\0');
        for (int x = 0; x < p.Width; ++x) {
            const std::uint8_t index = p.At(x, y);
            if (bitsPerPixel == 8) {
                row[x] = char(index);
            } else {  // 4 bits: the left pixel in the high nibble
                const int shift = (x % 2 == 0) ? 4 : 0;
                // Indices 3 and 10 side by side give the byte 0x3A. An index above 15 would lose
                // its upper bits.
                row[x / 2] = char(std::uint8_t(row[x / 2]) | ((index & 0x0F) << shift));
            }
        }
        out.append(row);
    }
}

}  // namespace

// Pass 4 or 8 only: PutPixels packs any depth other than 8 as 4 bits.
QByteArray BmpFile(const TIndexedPicture& picture, int bitsPerPixel) {
    const int colours = 1 << bitsPerPixel;
    const std::uint32_t imageSize =
        std::uint32_t(Stride(picture.Width, bitsPerPixel)) * std::uint32_t(picture.Height);
    // The file header's 14 bytes, the info header and the palette: 118 at 4 bits, 1078 at 8 bits.
    const std::uint32_t offBits = 14 + kInfoHeaderSize + 4 * std::uint32_t(colours);

    QByteArray out;
    out.append("BM");
    Put32(out, offBits + imageSize);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, offBits);
    PutInfoHeader(out, picture.Width, picture.Height, bitsPerPixel, imageSize,
                  std::uint32_t(colours));
    PutPalette(out, picture.Palette, colours);
    PutPixels(out, picture, bitsPerPixel);
    return out;
}

QByteArray IcoFile(const std::vector<TIconImage>& images) {
    constexpr int kBits = 4;
    constexpr int kColours = 16;
    constexpr std::uint32_t kEntrySize = 16;
    // Must equal what the last loop appends for a picture, since the offsets are summed from it. A
    // 32 x 32 picture takes 40 + 64 + 512 + 128 = 744 bytes.
    const auto dibSize = [](const TIndexedPicture& p) {
        return kInfoHeaderSize + 4 * kColours + std::uint32_t(Stride(p.Width, kBits)) * p.Height +
               std::uint32_t(Stride(p.Width, 1)) * p.Height;
    };

    QByteArray out;
    // ICONDIR
    Put16(out, 0);
    Put16(out, 1);  // icon
    Put16(out, std::uint16_t(images.size()));
    // ICONDIRENTRY for each, then the DIBs in the same order.
    std::uint32_t offset = 6 + kEntrySize * std::uint32_t(images.size());
    for (const TIconImage& image : images) {
        const TIndexedPicture& p = image.Picture;
        out.append(char(p.Width & 0xFF));  // 256 is written as 0
        out.append(char(p.Height & 0xFF));
        out.append(char(kColours));
        out.append(char(0));
        Put16(out, 1);  // planes
        Put16(out, kBits);
        Put32(out, dibSize(p));
        Put32(out, offset);
        // With five pictures the first DIB starts at 6 + 5 * 16 = 86; if it is 32 x 32, the next
        // starts at 830.
        offset += dibSize(p);
    }
    for (const TIconImage& image : images) {
        const TIndexedPicture& p = image.Picture;
        // The DIB: its height counts the colour bitmap and the mask together.
        PutInfoHeader(out, p.Width, 2 * p.Height, kBits,
                      std::uint32_t(Stride(p.Width, kBits) + Stride(p.Width, 1)) * p.Height,
                      kColours);
        PutPalette(out, p.Palette, kColours);
        PutPixels(out, p, kBits);
        // Mask rows are padded like colour rows: 16 pixels need 2 bytes but take 4.
        const int maskStride = Stride(p.Width, 1);
        for (int y = p.Height - 1; y >= 0; --y) {
            QByteArray row(maskStride, '\0');
            for (int x = 0; x < p.Width; ++x) {
                // `Transparent` runs top to bottom and needs an element for every pixel. The
                // leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
                if (image.Transparent[std::size_t(y) * p.Width + x])
                    row[x / 8] = char(std::uint8_t(row[x / 8]) | (0x80 >> (x % 8)));
            }
            out.append(row);
        }
    }
    return out;
}
