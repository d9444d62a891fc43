#pragma once

#include <QByteArray>
#include <QList>
#include <QRgb>
#include <cstdint>
#include <vector>

// A palette picture: one palette index per pixel, rows top to bottom.
struct TIndexedPicture {
    int Width = 0;
    int Height = 0;
    QList<QRgb> Palette;
    std::vector<std::uint8_t> Pixels;

    std::uint8_t At(int x, int y) const { return Pixels[std::size_t(y) * Width + x]; }
};

// An uncompressed (BI_RGB) Windows bitmap file with 4 or 8 bits per pixel and
// the whole palette stored. Qt writes palette bitmaps only at 8 bits, so the
// files are put together here.
QByteArray BmpFile(const TIndexedPicture& picture, int bitsPerPixel);

// One picture of an icon: `Transparent[i]` set marks pixel i as see-through;
// its colour index should be 0 (black), so the XOR step leaves the desktop
// unchanged.
struct TIconImage {
    TIndexedPicture Picture;
    std::vector<bool> Transparent;
};

// A Windows icon file with one 4-bit entry for each picture, in the order
// given: the colour bitmap followed by its AND mask.
QByteArray IcoFile(const std::vector<TIconImage>& images);
