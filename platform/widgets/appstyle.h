#pragma once

#include <QColor>
#include <QProxyStyle>
#include <initializer_list>

class QPalette;

// The program's own style. The windows have a fixed pixel layout, so their
// controls are always drawn by one known style (Fusion underneath) with the
// few measures that layout needs, whatever style the desktop brings:
// - tabs with a narrow margin around their captions, so that four of them
//   fit the tab strip's designed width;
// - line edits with Fusion's one-pixel frame, so that a seven-digit figure fits;
// - a page-less scroll bar's thumb as long as the bar is thick, so that the
//   whole groove serves a drag, set off from its trough, and a focus frame
//   on a focused scroll bar;
// - a tab strip whose focus frame reads against its tabs, and, on a dark
//   palette, a bar across the top of the picked tab, whose face is hardly
//   lighter than the others' there, and captions clear of that frame;
// - a one-line caption (a label's, a button's) too wide for its place set
//   tighter until it fits, so that it stays whole in a face wider than the
//   designed one.
class TProgramStyle : public QProxyStyle {
    Q_OBJECT

public:
    TProgramStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette,
                      bool enabled, const QString& text,
                      QPalette::ColorRole textRole = QPalette::NoRole) const override;

    // Under a high-contrast theme every edit's frame and every scroll bar's
    // track is drawn in the text's colour, so that each field can be found;
    // a palette of black or white with text of the utmost contrast counts
    // as one too.
    void SetHighContrast(bool on) { m_highContrast = on; }
    bool HighContrast(const QPalette& palette) const;

    // The font a one-line text is drawn in within `width` pixels: `font`
    // itself where the text fits, else the same with its letters set closer,
    // by at most a seventh of the font's size.
    static QFont FittingFont(const QFont& font, const QString& text, int flags, int width,
                             QPaintDevice* device = nullptr);
    // The font a one-line text centred in `width` pixels is drawn in so that
    // its ink keeps `gap` pixels from both ends, within the same bounds.
    static QFont ClearFont(const QFont& font, const QString& text, int width, int gap,
                           QPaintDevice* device = nullptr);

private:
    bool m_highContrast = false;
};

// Puts the program's style on the whole application and keeps the colours
// the desktop gave it (its theme's palette, or its style's own one, a dark
// one included), or, where the system asks for them apart from the toolkit
// (Windows' dark app mode, its high-contrast themes), the program's dark
// palette or the theme's colours. Needs a QApplication; call it once before
// any window.
void UseProgramStyle();

// The program's own dark colours, for a system that asks for dark programs
// without giving their colours.
QPalette DarkPalette();

// A palette like a high-contrast theme's: a black or white window with text
// of the utmost contrast on it.
bool IsHighContrastPalette(const QPalette& palette);

// A scroll bar's trough, a shade of the buttons' colour, and its thumb, the
// least changed tone of that colour that stands out 3:1 from the trough.
QColor ScrollTroughColor(const QPalette& palette);
QColor ScrollThumbColor(const QPalette& palette);

// A palette whose window is darker than its text.
bool IsDarkPalette(const QPalette& palette);

// Relative luminance of a colour and the contrast ratio of two, as the web
// accessibility guidelines define them (1:1 to 21:1).
double RelativeLuminance(const QColor& color);
double ContrastRatio(const QColor& a, const QColor& b);

// The smallest contrast against the window that text must reach on a dark
// palette, and that a focus frame must reach.
constexpr double kReadableContrast = 4.5;
constexpr double kFocusContrast = 3.0;
// What the colour of small, thin, smoothed text (the note's 12-pixel italic
// names) must reach on a dark palette so that its strokes, mostly blends
// with the window, still read at 4.5:1 on the screen.
constexpr double kThinTextContrast = 8.0;

// The colour of something drawn in a designed colour: that colour itself on
// a light palette; on a dark one the least lightened tone of the same hue
// that reaches `contrast` against the window.
QColor ReadableTone(const QColor& designed, const QPalette& palette,
                    double contrast = kReadableContrast);

// The least darkened (on light backgrounds) or lightened (on dark ones) tone
// of a colour's hue that reaches `contrast` against every one of the
// backgrounds; the colour itself when it already does.
QColor ToneAgainst(const QColor& color, std::initializer_list<QColor> backgrounds, double contrast);

// The colours of the text of a disabled edit that must still be read (a
// figure shown for reference only): the palette's disabled text, darkened or
// lightened until it reads against the disabled edit's background, whether
// the style fills it with the disabled base or window colour. Only that
// role is set, so the rest follows the parent.
QPalette ReadableDisabledText(const QPalette& palette);
