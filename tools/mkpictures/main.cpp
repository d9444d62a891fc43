// Draws the About window's pictures and the program icon:
//   back.bmp     300 x 200, 8 bits per pixel, 256-colour palette
//   monitor.bmp  32 x 32, 4 bits per pixel, 16-colour palette
//   robna_e.ico  16 colours, a 4-bit entry with its AND mask for each size
//                Windows uses: 32 x 32 first, then 16, 24, 48 and 256
//   robna_e.png  the same icon for desktop entries
//   robna_e_48.png, robna_e_64.png, robna_e_128.png, robna_e_256.png and
//   robna_e.svg  the icon drawn from the mark's outline for the larger sizes
// The files are kept in the repository, so the program build never runs this.
// To regenerate them after changing the drawing:
//   cmake -S . -B build && make -C build mkpictures
//   build/tools/mkpictures/mkpictures about/res
// Everything is drawn from shapes and pixel glyphs of its own (no text
// rendering), so the output depends on no installed font.

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dibwriter.h"

namespace {

// --- colours ----------------------------------------------------------------

constexpr QRgb kSky = qRgb(184, 222, 246);  // the light blue field
constexpr QRgb kLeaf1 = qRgb(46, 150, 70);  // speckle greens
constexpr QRgb kLeaf2 = qRgb(96, 184, 84);
constexpr QRgb kLeaf3 = qRgb(24, 112, 56);
constexpr QRgb kCyan = qRgb(0, 224, 238);    // the mark's letters
constexpr QRgb kOutline = qRgb(16, 36, 88);  // their outline: dark, never pure black
constexpr QRgb kWhite = qRgb(255, 255, 255);

QRgb Mix(QRgb a, QRgb b, double t) {
    // Colour values are never negative, so this rounds half up, as the
    // pictures kept under about/res/ were made.
    // NOLINTNEXTLINE(bugprone-incorrect-roundings)
    auto lerp = [t](int x, int y) { return int(x + (y - x) * t + 0.5); };
    return qRgb(lerp(qRed(a), qRed(b)), lerp(qGreen(a), qGreen(b)), lerp(qBlue(a), qBlue(b)));
}

// `steps` colours from a to b, both ends included.
void AddRamp(QList<QRgb>& palette, QRgb a, QRgb b, int steps) {
    for (int i = 0; i < steps; ++i) palette.append(Mix(a, b, double(i) / (steps - 1)));
}

// Maps every pixel to the nearest palette colour (squared RGB distance).
TIndexedPicture Quantize(const QImage& image, const QList<QRgb>& palette) {
    TIndexedPicture out;
    out.Width = image.width();
    out.Height = image.height();
    out.Palette = palette;
    out.Pixels.resize(std::size_t(out.Width) * out.Height);
    QHash<QRgb, std::uint8_t> nearest;
    for (int y = 0; y < out.Height; ++y) {
        for (int x = 0; x < out.Width; ++x) {
            const QRgb c = image.pixel(x, y) | 0xFF000000u;
            auto it = nearest.find(c);
            if (it == nearest.end()) {
                int best = 0;
                long bestDistance = -1;
                for (int i = 0; i < palette.size(); ++i) {
                    const long dr = qRed(c) - qRed(palette[i]);
                    const long dg = qGreen(c) - qGreen(palette[i]);
                    const long db = qBlue(c) - qBlue(palette[i]);
                    const long d = dr * dr + dg * dg + db * db;
                    if (bestDistance < 0 || d < bestDistance) {
                        bestDistance = d;
                        best = i;
                    }
                }
                it = nearest.insert(c, std::uint8_t(best));
            }
            out.Pixels[std::size_t(y) * out.Width + x] = it.value();
        }
    }
    return out;
}

// A fixed little generator, so the speckles come out the same on every run.
class TLcg {
public:
    explicit TLcg(std::uint32_t seed) : m_state(seed) {}
    std::uint32_t Next() {
        m_state = m_state * 1664525u + 1013904223u;
        return m_state >> 8;
    }
    double Unit() { return double(Next() % 1000000u) / 1000000.0; }

private:
    std::uint32_t m_state;
};

// --- the background ---------------------------------------------------------

// The mark as one outline, upright, letters 92 high with their top at y 0.
QPainterPath MarkPath() {
    QPainterPath q;
    q.addEllipse(QRectF(0, 0, 82, 92));
    QPainterPath hole;
    hole.addEllipse(QRectF(19, 18, 44, 56));
    q = q.subtracted(hole);
    QPainterPath tail;
    tail.addPolygon(QPolygonF(
        {QPointF(44, 60), QPointF(58, 50), QPointF(88, 88), QPointF(74, 98), QPointF(44, 60)}));

    // Overlapping bars must merge, not cancel out.
    QPainterPath e;
    e.setFillRule(Qt::WindingFill);
    e.addRect(96, 0, 20, 92);
    e.addRect(96, 0, 62, 18);
    e.addRect(96, 37, 54, 17);
    e.addRect(96, 74, 62, 18);

    QPainterPath l;
    l.setFillRule(Qt::WindingFill);
    l.addRect(170, 0, 20, 92);
    l.addRect(170, 74, 58, 18);

    QPainterPath all = q.united(tail);
    for (const QPainterPath& part : {e, l}) all = all.united(part.simplified());
    return all;
}

QImage DrawBackground() {
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(kSky);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);

    TLcg random(0x51E1u);
    const QRgb leaves[] = {kLeaf1, kLeaf2, kLeaf3};
    for (int i = 0; i < 650; ++i) {
        const double x = random.Unit() * 300.0;
        const double y = random.Unit() * 200.0;
        const double r = 0.7 + random.Unit() * 1.6;
        p.setBrush(QColor(leaves[random.Next() % 3]));
        p.drawEllipse(QPointF(x, y), r, r * (0.7 + random.Unit() * 0.5));
    }

    // Centred on the picture and leaning right like italic type.
    const QPainterPath mark = MarkPath();
    const QRectF box = mark.boundingRect();
    QTransform t;
    t.translate(150, 100);
    t.shear(-0.22, 0);
    t.translate(-box.center().x(), -box.center().y());
    const QPainterPath placed = t.map(mark);
    p.setBrush(QColor(kCyan));
    p.setPen(QPen(QColor(kOutline), 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(placed);
    return image;
}

QList<QRgb> BackgroundPalette() {
    QList<QRgb> palette;
    AddRamp(palette, kSky, kOutline, 40);
    AddRamp(palette, kOutline, kCyan, 40);
    AddRamp(palette, kSky, kCyan, 24);
    for (QRgb leaf : {kLeaf1, kLeaf2, kLeaf3}) AddRamp(palette, kSky, leaf, 24);
    for (QRgb leaf : {kLeaf1, kLeaf2, kLeaf3}) AddRamp(palette, leaf, kOutline, 16);
    AddRamp(palette, kLeaf1, kLeaf2, 8);
    AddRamp(palette, kLeaf1, kLeaf3, 8);
    AddRamp(palette, kLeaf2, kLeaf3, 8);
    AddRamp(palette, kSky, kWhite, 8);
    return palette;  // 256
}

// --- pixel pictures ---------------------------------------------------------

using TGlyph = std::vector<const char*>;

void PutGlyph(QPainter& p, const TGlyph& glyph, int x, int y, QRgb colour, bool lean) {
    const int rows = int(glyph.size());
    for (int r = 0; r < rows; ++r) {
        // Leaning: the upper rows move right, one pixel every four rows.
        const int shift = lean ? (rows - 1 - r) / 4 : 0;
        for (int c = 0; glyph[r][c] != '\0'; ++c)
            if (glyph[r][c] == '#') p.fillRect(x + c + shift, y + r, 1, 1, QColor(colour));
    }
}

int GlyphWidth(const TGlyph& g) { return int(std::strlen(g[0])); }

// The mark in 5 x 7 letters, for the monitor's screen.
const TGlyph kSmallQ = {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"};
const TGlyph kSmallE = {"#####", "#....", "#....", "####.", "#....", "#....", "#####"};
const TGlyph kSmallL = {"#....", "#....", "#....", "#....", "#....", "#....", "#####"};

// The mark in letters 11 high with two-pixel strokes, for the icon.
const TGlyph kBigQ = {"..#####..", ".#######.", "##.....##", "##.....##", "##.....##", "##.....##",
                      "##..##.##", "##...###.", ".#######.", "..####.##", ".......##"};
const TGlyph kBigE = {"#######", "#######", "##.....", "##.....", "######.", "######.",
                      "##.....", "##.....", "#######", "#######", "......."};
const TGlyph kBigL = {"##.....", "##.....", "##.....", "##.....", "##.....", "##.....",
                      "##.....", "##.....", "#######", "#######", "......."};

void PutMark(QPainter& p, const TGlyph* letters, int x, int y, QRgb colour, bool lean) {
    for (int i = 0; i < 3; ++i) {
        PutGlyph(p, letters[i], x, y, colour, lean);
        x += GlyphWidth(letters[i]) + 1;
    }
}

const QList<QRgb> kMonitorPalette = {
    qRgb(239, 239, 239),  // 0 around the monitor
    qRgb(0, 0, 0),        // 1 outline
    qRgb(64, 64, 64),     // 2 shadow
    qRgb(128, 128, 128),  // 3 neck
    qRgb(192, 192, 192),  // 4 casing
    qRgb(255, 255, 255),  // 5 highlight
    qRgb(16, 32, 96),     // 6 screen
    qRgb(40, 72, 160),    // 7 screen glare
    qRgb(0, 224, 238),    // 8 the mark
    qRgb(0, 176, 64),     // 9 power lamp
    qRgb(224, 224, 216),  // 10 casing, lit
    qRgb(96, 96, 96),     // 11 .. 15 spare
    qRgb(160, 160, 160), qRgb(0, 0, 128), qRgb(0, 128, 128), qRgb(128, 0, 0),
};

QImage DrawMonitor() {
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(kMonitorPalette[0]);
    QPainter p(&image);
    auto box = [&](int x0, int y0, int x1, int y1, int index) {
        p.fillRect(QRect(QPoint(x0, y0), QPoint(x1, y1)), QColor(kMonitorPalette[index]));
    };
    // Casing with light from the top left.
    box(1, 1, 30, 24, 1);
    box(2, 2, 29, 23, 4);
    box(2, 2, 29, 2, 5);
    box(2, 2, 2, 23, 5);
    box(3, 3, 28, 3, 10);
    box(2, 23, 29, 23, 2);
    box(29, 2, 29, 23, 2);
    // Screen in its bezel, with a glare in the top left corner.
    box(4, 4, 27, 19, 2);
    box(5, 5, 26, 18, 6);
    box(6, 6, 9, 6, 7);
    box(6, 7, 7, 7, 7);
    const TGlyph mark[] = {kSmallQ, kSmallE, kSmallL};
    PutMark(p, mark, 7, 9, kMonitorPalette[8], false);
    // Power lamp.
    box(25, 21, 26, 21, 9);
    // Neck and foot.
    box(12, 25, 19, 26, 1);
    box(13, 25, 18, 26, 3);
    box(7, 27, 24, 30, 1);
    box(8, 28, 23, 29, 4);
    box(8, 28, 23, 28, 5);
    return image;
}

const QList<QRgb> kIconPalette = {
    qRgb(0, 0, 0),        // 0 only where the icon is see-through
    qRgb(16, 36, 88),     // 1 tile
    qRgb(40, 80, 168),    // 2 tile, upper half
    qRgb(96, 144, 224),   // 3 tile rim, lit
    qRgb(0, 224, 238),    // 4 the mark
    qRgb(255, 255, 255),  // 5 glint
    qRgb(8, 16, 40),      // 6 rim and letter shadow
    qRgb(0, 128, 160),    // 7 underline
    qRgb(128, 128, 128),  // 8 .. 15 spare
    qRgb(192, 192, 192), qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
    qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128),
};

QImage DrawIcon() {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    auto box = [&](int x0, int y0, int x1, int y1, int index) {
        p.fillRect(QRect(QPoint(x0, y0), QPoint(x1, y1)), QColor(kIconPalette[index]));
    };
    // A tile with cut corners.
    box(2, 0, 29, 31, 6);
    box(1, 1, 30, 30, 6);
    box(0, 2, 31, 29, 6);
    box(2, 1, 29, 30, 1);
    box(1, 2, 30, 29, 1);
    box(2, 2, 29, 14, 2);
    box(2, 1, 29, 1, 3);
    box(1, 2, 1, 14, 3);
    const TGlyph mark[] = {kBigQ, kBigE, kBigL};
    PutMark(p, mark, 4, 10, kIconPalette[6], true);  // shadow
    PutMark(p, mark, 3, 9, kIconPalette[4], true);
    box(4, 23, 27, 24, 7);
    box(4, 23, 27, 23, 4);
    box(27, 3, 27, 3, 5);
    box(26, 4, 28, 4, 5);
    box(27, 5, 27, 5, 5);
    return image;
}

// The mark in letters 5 high with one-pixel strokes, for the smallest icon.
const TGlyph kTinyQ = {".##.", "#..#", "#..#", "#.##", ".###"};
const TGlyph kTinyE = {"###", "#..", "##.", "#..", "###"};
const TGlyph kTinyL = {"#..", "#..", "#..", "#..", "###"};

// The icon drawn anew for a smaller square, pixel for pixel as the 32 x 32
// one: the tile with its lit rim and upper half, the leaning mark with its
// shadow (upright when too small to lean), the underline and the glint; `corner` is how far the
// corners are cut, `rule` how many rows the underline has.
QImage DrawSmallIcon(int n, const TGlyph* mark, int markX, int markY, int lineY, int corner,
                     int rule) {
    QImage image(n, n, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    auto box = [&](int x0, int y0, int x1, int y1, int index) {
        p.fillRect(QRect(QPoint(x0, y0), QPoint(x1, y1)), QColor(kIconPalette[index]));
    };
    const int middle = n / 2 - 2;
    for (int i = 0; i <= corner; ++i) box(corner - i, i, n - 1 - corner + i, n - 1 - i, 6);
    for (int i = 0; i < corner; ++i) box(corner - i, i + 1, n - 1 - corner + i, n - 2 - i, 1);
    box(corner, corner, n - 1 - corner, middle, 2);
    box(corner, 1, n - 1 - corner, 1, 3);
    box(1, corner, 1, middle, 3);
    int width = -1;
    for (int i = 0; i < 3; ++i) width += GlyphWidth(mark[i]) + 1;
    const bool lean = mark[0].size() >= 7;                          // five rows are too few to lean
    PutMark(p, mark, markX + 1, markY + 1, kIconPalette[6], lean);  // shadow
    PutMark(p, mark, markX, markY, kIconPalette[4], lean);
    box(markX, lineY, markX + width, lineY + rule - 1, 7);
    box(markX, lineY, markX + width, lineY, 4);
    box(n - 4, 3, n - 4, 3, 5);
    return image;
}

// A picture of the icon `factor` times as large, each pixel a square of
// pixels: larger, and exactly as sharp.
TIconImage Enlarged(const TIconImage& image, int factor) {
    const TIndexedPicture& from = image.Picture;
    TIconImage big;
    big.Picture.Width = from.Width * factor;
    big.Picture.Height = from.Height * factor;
    big.Picture.Palette = from.Palette;
    big.Picture.Pixels.resize(std::size_t(big.Picture.Width) * big.Picture.Height);
    big.Transparent.resize(big.Picture.Pixels.size());
    for (int y = 0; y < big.Picture.Height; ++y)
        for (int x = 0; x < big.Picture.Width; ++x) {
            const std::size_t to = std::size_t(y) * big.Picture.Width + x;
            const std::size_t at = std::size_t(y / factor) * from.Width + x / factor;
            big.Picture.Pixels[to] = from.Pixels[at];
            big.Transparent[to] = image.Transparent[at];
        }
    return big;
}

// The icon's pixels as palette indices, see-through pixels as index 0.
TIndexedPicture IconIndices(const QImage& icon, std::vector<bool>& transparent) {
    QImage opaque = icon.convertToFormat(QImage::Format_RGB32);
    TIndexedPicture picture = Quantize(opaque, kIconPalette);
    transparent.assign(picture.Pixels.size(), false);
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x)
            if (qAlpha(icon.pixel(x, y)) < 128) {
                transparent[std::size_t(y) * icon.width() + x] = true;
                picture.Pixels[std::size_t(y) * icon.width() + x] = 0;
            }
    return picture;
}

QImage IconPng(const TIndexedPicture& picture, const std::vector<bool>& transparent) {
    QImage png(picture.Width, picture.Height, QImage::Format_Indexed8);
    QList<QRgb> table = kIconPalette;
    table[0] = qRgba(0, 0, 0, 0);  // index 0 is only ever the see-through part
    png.setColorTable(table);
    for (int y = 0; y < picture.Height; ++y)
        for (int x = 0; x < picture.Width; ++x)
            png.setPixel(x, y,
                         transparent[std::size_t(y) * picture.Width + x] ? 0 : picture.At(x, y));
    return png;
}

// --- the icon for the larger sizes -----------------------------------------

// One shape of the drawing: a filled outline, perhaps with a stroke.
struct TLayer {
    QPainterPath Path;
    QRgb Fill;
    QRgb Stroke = 0;
    double StrokeWidth = 0;  // none when 0
};

// The tile and the mark of the 32 x 32 icon as outlines on a 256-unit square:
// one drawing for every larger size and the scalable file alike.
std::vector<TLayer> VectorIcon() {
    auto polygon = [](std::initializer_list<QPointF> points) {
        QPainterPath path;
        path.addPolygon(QPolygonF(points));
        path.closeSubpath();
        return path;
    };
    // The tile with cut corners, its dark rim and its lighter upper half.
    const QPainterPath rim = polygon(
        {{16, 0}, {240, 0}, {256, 16}, {256, 240}, {240, 256}, {16, 256}, {0, 240}, {0, 16}});
    const QPainterPath tile = polygon(
        {{20, 8}, {236, 8}, {248, 20}, {248, 236}, {236, 248}, {20, 248}, {8, 236}, {8, 20}});
    QPainterPath half;
    half.addRect(0, 0, 256, 120);
    const QPainterPath upper = tile.intersected(half);
    QPainterPath lit;
    lit.addRect(0, 0, 256, 16);
    const QPainterPath litRim = tile.intersected(lit);

    // The mark leaning right, as in the About picture, across the tile.
    const QPainterPath mark = MarkPath();
    const QRectF box = mark.boundingRect();
    const double scale = 196.0 / (box.width() + 0.22 * box.height());
    QTransform t;
    t.translate(128, 124);
    t.shear(-0.22, 0);
    t.scale(scale, scale);
    t.translate(-box.center().x(), -box.center().y());
    const QPainterPath placed = t.map(mark);
    const QPainterPath shadow = QTransform::fromTranslate(7, 7).map(placed);

    QPainterPath underline, underlineLit;
    underline.addRect(32, 190, 192, 16);
    underlineLit.addRect(32, 190, 192, 8);
    const QPainterPath glint = polygon({{212, 20},
                                        {220, 20},
                                        {220, 28},
                                        {228, 28},
                                        {228, 36},
                                        {220, 36},
                                        {220, 44},
                                        {212, 44},
                                        {212, 36},
                                        {204, 36},
                                        {204, 28},
                                        {212, 28}});
    return {
        {rim, kIconPalette[6]},       {tile, kIconPalette[1]},
        {upper, kIconPalette[2]},     {litRim, kIconPalette[3]},
        {shadow, kIconPalette[6]},    {placed, kIconPalette[4], kOutline, 5.0},
        {underline, kIconPalette[7]}, {underlineLit, kIconPalette[4]},
        {glint, kIconPalette[5]},
    };
}

QImage DrawVectorIcon(const std::vector<TLayer>& layers, int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);
    for (const TLayer& layer : layers) {
        if (layer.StrokeWidth > 0)
            p.setPen(QPen(QColor(layer.Stroke), layer.StrokeWidth, Qt::SolidLine, Qt::RoundCap,
                          Qt::RoundJoin));
        else
            p.setPen(Qt::NoPen);
        p.setBrush(QColor(layer.Fill));
        p.drawPath(layer.Path);
    }
    return image;
}

QByteArray SvgPathData(const QPainterPath& path) {
    QByteArray d;
    auto number = [](double v) { return QByteArray::number(v, 'f', 2); };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
            case QPainterPath::MoveToElement:
                d += "M" + number(e.x) + ' ' + number(e.y);
                break;
            case QPainterPath::LineToElement:
                d += "L" + number(e.x) + ' ' + number(e.y);
                break;
            case QPainterPath::CurveToElement: {
                const QPainterPath::Element c2 = path.elementAt(i + 1);
                const QPainterPath::Element end = path.elementAt(i + 2);
                d += "C" + number(e.x) + ' ' + number(e.y) + ' ' + number(c2.x) + ' ' +
                     number(c2.y) + ' ' + number(end.x) + ' ' + number(end.y);
                i += 2;
                break;
            }
            case QPainterPath::CurveToDataElement:
                break;
        }
    }
    return d + 'Z';
}

QByteArray Svg(const std::vector<TLayer>& layers) {
    auto colour = [](QRgb c) { return QColor(c).name(QColor::HexRgb).toLatin1(); };
    QByteArray svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
        "viewBox=\"0 0 256 256\">\n";
    for (const TLayer& layer : layers) {
        svg += "  <path fill=\"" + colour(layer.Fill) + "\" fill-rule=\"" +
               (layer.Path.fillRule() == Qt::WindingFill ? "nonzero" : "evenodd") + "\"";
        if (layer.StrokeWidth > 0)
            svg += " stroke=\"" + colour(layer.Stroke) + "\" stroke-width=\"" +
                   QByteArray::number(layer.StrokeWidth) +
                   "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"";
        svg += " d=\"" + SvgPathData(layer.Path) + "\"/>\n";
    }
    return svg + "</svg>\n";
}

bool Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "mkpictures: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkpictures <output folder>\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]) + u'/';

    const QList<QRgb> backPalette = BackgroundPalette();
    if (backPalette.size() != 256) {
        std::fprintf(stderr, "mkpictures: background palette has %d colours\n",
                     int(backPalette.size()));
        return 1;
    }
    const TIndexedPicture back = Quantize(DrawBackground(), backPalette);
    const TIndexedPicture monitor = Quantize(DrawMonitor(), kMonitorPalette);

    std::vector<bool> transparent;
    const TIndexedPicture icon = IconIndices(DrawIcon(), transparent);
    // The sizes Windows asks for: 16 and 24 drawn for their size, 32 the
    // icon itself, 48 and 256 the 24 and the 32 enlarged by whole numbers.
    const TGlyph tiny[] = {kTinyQ, kTinyE, kTinyL};
    const TGlyph small[] = {kSmallQ, kSmallE, kSmallL};
    TIconImage icon16, icon24;
    icon16.Picture = IconIndices(DrawSmallIcon(16, tiny, 2, 5, 12, 1, 1), icon16.Transparent);
    icon24.Picture = IconIndices(DrawSmallIcon(24, small, 3, 6, 16, 2, 2), icon24.Transparent);
    const TIconImage icon32{icon, transparent};
    const std::vector<TIconImage> icons = {icon32, icon16, icon24, Enlarged(icon24, 2),
                                           Enlarged(icon32, 8)};

    bool ok = Write(dir + "back.bmp", BmpFile(back, 8));
    ok = Write(dir + "monitor.bmp", BmpFile(monitor, 4)) && ok;
    ok = Write(dir + "robna_e.ico", IcoFile(icons)) && ok;
    const QImage png = IconPng(icon, transparent);
    if (!png.save(dir + "robna_e.png", "PNG")) {
        std::fprintf(stderr, "mkpictures: cannot write %srobna_e.png\n", qPrintable(dir));
        ok = false;
    }

    const std::vector<TLayer> vector = VectorIcon();
    for (int size : {48, 64, 128, 256}) {
        const QString name = QStringLiteral("robna_e_%1.png").arg(size);
        if (!DrawVectorIcon(vector, size).save(dir + name, "PNG")) {
            std::fprintf(stderr, "mkpictures: cannot write %s%s\n", qPrintable(dir),
                         qPrintable(name));
            ok = false;
        }
    }
    ok = Write(dir + "robna_e.svg", Svg(vector)) && ok;
    return ok ? 0 : 1;
}
