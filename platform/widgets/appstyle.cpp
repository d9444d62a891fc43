#include "platform/widgets/appstyle.h"

#include "platform/widgets/systemcolours.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>
#include <algorithm>
#include <cmath>

namespace {

// Room beside a tab's caption, both sides together: four bold 15-pixel
// "PlayerN" captions then fit the 233-pixel strip.
constexpr int kTabCaptionMargin = 4;

// How much closer a caption too wide for its place may set its letters: by
// steps of a quarter pixel, up to a seventh of the font's size (wide kana
// keep a pixel or two between them), so that the captions designed for
// proportional kana fit in faces whose kana are all a full em wide.
constexpr qreal kTighteningStep = 0.25;
constexpr qreal kMostTightening = 7.0;

// The bar that marks the picked tab on a dark palette.
constexpr int kPickedTabBar = 2;

// The colour of a tab strip's focus frame and of the picked tab's bar: the
// palette's highlight, toned to stand out against the tabs' faces.
QColor TabMarkColor(const QPalette& palette) {
    return ToneAgainst(palette.color(QPalette::Highlight),
                       {palette.color(QPalette::Window), palette.color(QPalette::Button)},
                       kFocusContrast);
}

// `font` where `fits` holds for it, else the same with its letters set
// closer, step by step, until it holds or the closest allowed is reached.
template <typename Fits>
QFont Tightened(const QFont& font, QPaintDevice* device, Fits fits) {
    if (fits(font)) return font;
    const qreal base =
        font.letterSpacingType() == QFont::AbsoluteSpacing ? font.letterSpacing() : 0.0;
    const qreal em = font.pixelSize() > 0
                         ? font.pixelSize()
                         : font.pointSizeF() * (device ? device->logicalDpiY() : 96) / 72.0;
    const qreal limit = em / kMostTightening;
    QFont tighter = font;
    for (qreal closer = kTighteningStep; closer <= limit; closer += kTighteningStep) {
        tighter.setLetterSpacing(QFont::AbsoluteSpacing, base - closer);
        if (fits(tighter)) break;
    }
    return tighter;
}

double Linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

}  // namespace

TProgramStyle::TProgramStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int TProgramStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                               const QWidget* widget) const {
    switch (metric) {
        case PM_TabBarTabHSpace:
            return kTabCaptionMargin;
        case PM_ScrollBarSliderMin:
            // Without a page the thumb stands for a position only: a square,
            // as on the platform the layout was drawn for.
            if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
                bar && bar->pageStep == 0) {
                return bar->orientation == Qt::Horizontal ? bar->rect.height() : bar->rect.width();
            }
            break;
        default:
            break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void TProgramStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                       QPainter* painter, const QWidget* widget) const {
    if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        control == CC_ScrollBar && bar) {
        // The base draws its thumb hardly apart from the trough (1.2:1 on
        // its own palette); here the trough is one flat colour and the thumb
        // stands out from it. The base draws the arrows.
        QStyleOptionSlider arrows(*bar);
        arrows.subControls &=
            ~(SC_ScrollBarGroove | SC_ScrollBarSlider | SC_ScrollBarAddPage | SC_ScrollBarSubPage);
        const bool contrast = HighContrast(bar->palette);
        const QColor text = bar->palette.color(QPalette::WindowText);
        painter->fillRect(bar->rect, ScrollTroughColor(bar->palette));
        QProxyStyle::drawComplexControl(control, &arrows, painter, widget);
        if ((bar->subControls & SC_ScrollBarSlider) && bar->maximum > bar->minimum)
            painter->fillRect(subControlRect(control, bar, SC_ScrollBarSlider, widget),
                              contrast ? text : ScrollThumbColor(bar->palette));
        if (contrast) {
            // The track's outline, as a high-contrast theme draws one.
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing, false);
            painter->setPen(text);
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(bar->rect.adjusted(0, 0, -1, -1));
            painter->restore();
        }
    } else {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
    if (control == CC_ScrollBar && (option->state & State_HasFocus)) {
        // The base draws no focus on a scroll bar; the keyboard must see where it is.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(ReadableTone(option->palette.color(QPalette::Highlight), option->palette,
                                     kFocusContrast));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }
}

void TProgramStyle::drawControl(ControlElement element, const QStyleOption* option,
                                QPainter* painter, const QWidget* widget) const {
    const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
    if (element == CE_TabBarTabLabel && tab && (tab->state & State_Selected)) {
        // The picked tab's caption lies between the sides of the focus frame
        // it may carry, clear of them, or the frame would blend into its
        // strokes; a face wider than the designed one is set that much tighter.
        const QRect room = subElementRect(SE_TabBarTabText, tab, widget);
        const QFont font = painter->font();
        const QFont clear = ClearFont(font, tab->text, room.width(), 1, painter->device());
        painter->save();
        painter->setFont(clear);
        QProxyStyle::drawControl(element, option, painter, widget);
        painter->restore();
        return;
    }
    if (element != CE_TabBarTabShape || !tab) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // The base marks a focused tab with a faint tint of the highlight; a tab
    // strip's focus must be seen as well as a scroll bar's, so the tab is
    // drawn plain and framed here.
    QStyleOptionTab plain(*tab);
    plain.state &= ~State_HasFocus;
    QProxyStyle::drawControl(element, &plain, painter, widget);
    const QColor mark = TabMarkColor(tab->palette);
    if ((tab->state & State_Selected) && IsDarkPalette(tab->palette)) {
        QRect bar = tab->rect.adjusted(1, 1, -1, 0);
        bar.setHeight(kPickedTabBar);
        painter->fillRect(bar, mark);
    }
    if (tab->state & State_HasFocus) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(mark);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(tab->rect.adjusted(2, 1 + kPickedTabBar, -3, -2));
        painter->restore();
    }
}

void TProgramStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                  QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element == PE_FrameLineEdit && HighContrast(option->palette)) {
        // The base's frame is a shade of the window, which a high-contrast
        // theme makes black on black.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(option->palette.color(QPalette::Text));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }
}

bool TProgramStyle::HighContrast(const QPalette& palette) const {
    return m_highContrast || IsHighContrastPalette(palette);
}

void TProgramStyle::drawItemText(QPainter* painter, const QRect& rect, int flags,
                                 const QPalette& palette, bool enabled, const QString& text,
                                 QPalette::ColorRole textRole) const {
    const QFont font = painter->font();
    const QFont fitting = FittingFont(font, text, flags, rect.width(), painter->device());
    if (fitting == font) {
        QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
        return;
    }
    painter->save();
    painter->setFont(fitting);
    QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
    painter->restore();
}

QFont TProgramStyle::FittingFont(const QFont& font, const QString& text, int flags, int width,
                                 QPaintDevice* device) {
    // Wrapped and multi-line texts find their own room.
    if (width <= 0 || (flags & Qt::TextWordWrap) || text.contains(u'\n')) return font;
    return Tightened(font, device, [&](const QFont& f) {
        return QFontMetricsF(f, device).size(flags, text).width() <= width;
    });
}

QFont TProgramStyle::ClearFont(const QFont& font, const QString& text, int width, int gap,
                               QPaintDevice* device) {
    if (width <= 0 || text.isEmpty()) return font;
    return Tightened(font, device, [&](const QFont& f) {
        const QFontMetricsF metrics(f, device);
        const qreal advance = metrics.horizontalAdvance(text);
        const QRectF ink = metrics.tightBoundingRect(text);
        const qreal slack = (width - advance) / 2;  // centred
        return slack + ink.left() >= gap && slack + advance - ink.right() >= gap;
    });
}

void UseProgramStyle() {
    // Qt sets up the desktop's style (one given by -style, say) and its
    // colours only when the style is first asked for.
    QApplication::style();
    // Every colour taken as set, or Qt would fill them in from the new
    // style's own palette.
    const QPalette desktop = QApplication::palette();
    QPalette kept;
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto g = static_cast<QPalette::ColorGroup>(group);
            const auto r = static_cast<QPalette::ColorRole>(role);
            kept.setBrush(g, r, desktop.brush(g, r));
        }
    }
    auto* style = new TProgramStyle;
    const TSystemColours system = SystemColours();
    if (system.HighContrast) {
        kept = system.Palette;
        style->SetHighContrast(true);
    } else if (system.Dark && !IsDarkPalette(kept)) {
        kept = DarkPalette();
    }
    QApplication::setStyle(style);
    QApplication::setPalette(kept);
}

QPalette DarkPalette() {
    QPalette p;
    const auto all = [&p](QPalette::ColorRole role, QColor colour) {
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            p.setColor(g, role, colour);
    };
    all(QPalette::Window, QColor(0x35, 0x35, 0x35));
    all(QPalette::WindowText, QColor(0xee, 0xee, 0xec));
    all(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    all(QPalette::AlternateBase, QColor(0x30, 0x30, 0x30));
    all(QPalette::Text, QColor(0xee, 0xee, 0xec));
    all(QPalette::Button, QColor(0x40, 0x40, 0x40));
    all(QPalette::ButtonText, QColor(0xee, 0xee, 0xec));
    all(QPalette::BrightText, Qt::white);
    all(QPalette::Highlight, QColor(0x2a, 0x76, 0xc6));
    all(QPalette::HighlightedText, Qt::white);
    all(QPalette::Link, QColor(0x8a, 0xb4, 0xf8));
    all(QPalette::ToolTipBase, QColor(0x26, 0x26, 0x26));
    all(QPalette::ToolTipText, QColor(0xee, 0xee, 0xec));
    all(QPalette::PlaceholderText, QColor(0xa0, 0xa0, 0xa0));
    all(QPalette::Light, QColor(0x50, 0x50, 0x50));
    all(QPalette::Midlight, QColor(0x45, 0x45, 0x45));
    all(QPalette::Mid, QColor(0x2a, 0x2a, 0x2a));
    all(QPalette::Dark, QColor(0x23, 0x23, 0x23));
    all(QPalette::Shadow, QColor(0x14, 0x14, 0x14));
    for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, r, QColor(0x8c, 0x8c, 0x8c));
    p.setColor(QPalette::Disabled, QPalette::Base, QColor(0x30, 0x30, 0x30));
    p.setColor(QPalette::Disabled, QPalette::Button, QColor(0x38, 0x38, 0x38));
    return p;
}

bool IsHighContrastPalette(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Window).toRgb();
    const bool blackOrWhite = window == QColor(Qt::black) || window == QColor(Qt::white);
    return blackOrWhite && ContrastRatio(window, palette.color(QPalette::WindowText)) >= 15.0;
}

QColor ScrollTroughColor(const QPalette& palette) {
    return palette.color(QPalette::Button).darker(105);
}

QColor ScrollThumbColor(const QPalette& palette) {
    return ToneAgainst(palette.color(QPalette::Button), {ScrollTroughColor(palette)},
                       kFocusContrast);
}

bool IsDarkPalette(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() <
           palette.color(QPalette::WindowText).lightness();
}

double RelativeLuminance(const QColor& color) {
    const QColor c = color.toRgb();
    return 0.2126 * Linear(c.redF()) + 0.7152 * Linear(c.greenF()) + 0.0722 * Linear(c.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableTone(const QColor& designed, const QPalette& palette, double contrast) {
    if (!IsDarkPalette(palette)) return designed;
    return ToneAgainst(designed, {palette.color(QPalette::Window)}, contrast);
}

QColor ToneAgainst(const QColor& color, std::initializer_list<QColor> backgrounds,
                   double contrast) {
    const auto reads = [&](const QColor& tone) {
        return std::all_of(backgrounds.begin(), backgrounds.end(), [&](const QColor& back) {
            return ContrastRatio(tone, back) >= contrast;
        });
    };
    if (reads(color)) return color;
    double luminance = 0;
    for (const QColor& back : backgrounds) luminance += RelativeLuminance(back);
    // Away from the backgrounds: darker tones gain contrast against light
    // ones, lighter tones against dark ones. The middle of the luminance
    // scale, as contrast counts it, is where black and white read equally.
    const bool lighter = luminance / double(backgrounds.size()) < 0.18;
    const QColor hsl = color.toHsl();
    const int step = lighter ? 1 : -1;
    for (int lightness = hsl.lightness(); lightness >= 0 && lightness <= 255; lightness += step) {
        const QColor tone =
            QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), lightness, hsl.alpha()).toRgb();
        if (reads(tone)) return tone;
    }
    return lighter ? QColor(Qt::white) : QColor(Qt::black);
}

QPalette ReadableDisabledText(const QPalette& palette) {
    QPalette p;
    p.setColor(QPalette::Disabled, QPalette::Text,
               ToneAgainst(palette.color(QPalette::Disabled, QPalette::Text),
                           // The style may fill a disabled edit with either.
                           {palette.color(QPalette::Disabled, QPalette::Base),
                            palette.color(QPalette::Disabled, QPalette::Window)},
                           kReadableContrast));
    return p;
}
