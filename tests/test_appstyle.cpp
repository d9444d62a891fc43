#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>
#include <memory>
#include <vector>

#include "about/Aboutman.h"
#include "components/VqScroll.h"
#include "editor/Unit1.h"
#include "platform/widgets/appstyle.h"
#include "platform/widgets/stdctrls.h"
#include "platform/widgets/tabcontrol.h"

namespace {

// Sets both roles for all colour groups and leaves the others at their defaults, so tests that
// depend on Button or Highlight set those afterwards.
QPalette WindowOn(const QColor& window, const QColor& text) {
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    return p;
}

}  // namespace

TEST(Contrast, FollowsTheRelativeLuminanceFormula) {
    // White has luminance 1 and black 0, so the ratio is (1 + 0.05) / (0 + 0.05) = 21, the highest
    // there is. Swapping the arguments must not change it.
    EXPECT_DOUBLE_EQ(ContrastRatio(Qt::black, Qt::white), 21.0);
    EXPECT_DOUBLE_EQ(ContrastRatio(Qt::white, Qt::black), 21.0);
    // Equal colours give 1, the lowest ratio.
    EXPECT_DOUBLE_EQ(ContrastRatio(QColor(0x12, 0x34, 0x56), QColor(0x12, 0x34, 0x56)), 1.0);
    // The well-known borders: #767676 is the lightest grey that passes on white, #777777 fails.
    EXPECT_NEAR(ContrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
    EXPECT_NEAR(ContrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
    EXPECT_NEAR(ContrastRatio(Qt::red, Qt::white), 4.0, 0.01);
    // Teal has no red, and its green and blue are each about 0.2159 once linear, so the sum is
    // (0.7152 + 0.0722) * 0.2159, about 0.170.
    EXPECT_NEAR(RelativeLuminance(QColor(0x00, 0x80, 0x80)), 0.1700, 0.0005);
}

struct ToneCase {
    // Also becomes the end of the test's name, where GoogleTest takes only letters, digits and
    // underscores.
    const char* name;
    QColor designed;
    QColor window;
};

// GoogleTest finds this by the argument's type and prints the name in place of the raw bytes of
// the struct.
void PrintTo(const ToneCase& c, std::ostream* os) { *os << c.name; }

class DarkTone : public ::testing::TestWithParam<ToneCase> {};

TEST_P(DarkTone, IsTheLeastLighteningOfTheHueThatReads) {
    const ToneCase& c = GetParam();
    const QPalette dark = WindowOn(c.window, QColor(0xee, 0xee, 0xee));
    ASSERT_TRUE(IsDarkPalette(dark));
    const QColor tone = ReadableTone(c.designed, dark);
    EXPECT_GE(ContrastRatio(tone, c.window), 4.5) << tone.name().toStdString();
    // Only the lightness may move: hue and saturation have to come back exactly as designed.
    EXPECT_EQ(tone.hslHue(), c.designed.hslHue());
    EXPECT_EQ(tone.hslSaturation(), c.designed.hslSaturation());
    // One step less light would not read.
    const QColor less = QColor::fromHsl(tone.hslHue(), tone.hslSaturation(), tone.lightness() - 1);
    // A tone handed back unchanged may lie far above 4.5, as in AlreadyReadable, and then one step
    // less would still read.
    if (tone != c.designed) {
        EXPECT_LT(ContrastRatio(less, c.window), 4.5);
    }

    // On a light window the designed colour stays, whatever its contrast.
    EXPECT_EQ(ReadableTone(c.designed, WindowOn(QColor(0xef, 0xef, 0xef), Qt::black)), c.designed);
}

// The first four start below 4.5 and have to be lightened: teal on #353535 gives (0.170 + 0.05) /
// (0.036 + 0.05), about 2.6. AlreadyReadable starts far above and has to come back unchanged, or
// the step below it would still read and fail the test.
INSTANTIATE_TEST_SUITE_P(
    Notes, DarkTone,
    ::testing::Values(ToneCase{"TealOnGrey", QColor(0x00, 0x80, 0x80), QColor(0x35, 0x35, 0x35)},
                      ToneCase{"RedOnGrey", QColor(0xff, 0x00, 0x00), QColor(0x35, 0x35, 0x35)},
                      ToneCase{"TealOnBlack", QColor(0x00, 0x80, 0x80), QColor(0x22, 0x20, 0x20)},
                      ToneCase{"RedOnMidGrey", QColor(0xff, 0x00, 0x00), QColor(0x60, 0x60, 0x60)},
                      ToneCase{"AlreadyReadable", QColor(0x80, 0xff, 0xff),
                               QColor(0x20, 0x20, 0x20)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Palette, IsDarkWhenTheWindowIsDarkerThanItsText) {
    EXPECT_FALSE(IsDarkPalette(WindowOn(QColor(0xef, 0xef, 0xef), Qt::black)));
    EXPECT_TRUE(IsDarkPalette(WindowOn(QColor(0x35, 0x35, 0x35), QColor(0xee, 0xee, 0xec))));
    // Mid-grey text on a near-white window is still a light palette.
    EXPECT_FALSE(IsDarkPalette(WindowOn(QColor(0xf6, 0xf5, 0xf4), QColor(0x2e, 0x34, 0x36))));
}

// The parameter is true for the dark palette and false for the one the window gets by default.
class FocusFrame : public ::testing::TestWithParam<bool> {};

TEST_P(FocusFrame, ShowsWhichScrollBarHasTheFocus) {
    QWidget window;
    if (GetParam()) {
        QPalette dark = WindowOn(QColor(0x22, 0x20, 0x20), Qt::white);
        dark.setColor(QPalette::Button, QColor(0x42, 0x42, 0x45));
        // On this window it reaches only about 0.153 / 0.065 = 2.4, short of the 3.0 asked below,
        // so a frame drawn in the plain highlight would fail.
        dark.setColor(QPalette::Highlight, QColor(0x12, 0x60, 0x8a));  // dark itself
        window.setPalette(dark);
    }
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new TEdit(&window);
    auto* bar = new TVqScrollBar(&window);
    bar->setFixedSize(73, 9);
    bar->SetMax(999999);
    layout->addWidget(edit);
    layout->addWidget(bar);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // The edit takes the focus first; a bar that already had it would make both grabs alike.
    edit->setFocus(Qt::TabFocusReason);
    const QImage unfocused = bar->grab().toImage();
    bar->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(bar->hasFocus());
    const QImage focused = bar->grab().toImage();
    EXPECT_NE(focused, unfocused);

    // A frame of one colour all round, over the arrows' ends as well, that
    // stands out from the window.
    const QColor highlight = bar->palette().color(QPalette::Highlight);
    const QColor frame = focused.pixelColor(0, 0);
    if (!GetParam()) {
        EXPECT_EQ(frame, highlight);
    }
    EXPECT_GE(ContrastRatio(frame, bar->palette().color(QPalette::Window)), 3.0);
    const QRect r(QPoint(0, 0), focused.size() / focused.devicePixelRatio());
    // The three other corners and the middle of each side; the corner at (0, 0) gave the reference
    // colour.
    for (const QPoint& p : {r.topRight(), r.bottomLeft(), r.bottomRight(),
                            QPoint(r.center().x(), r.top()), QPoint(r.center().x(), r.bottom()),
                            QPoint(r.left(), r.center().y()), QPoint(r.right(), r.center().y())}) {
        EXPECT_EQ(focused.pixelColor(p), frame) << p.x() << "," << p.y();
        // Without the focus the same points must not have the frame's colour, or the frame would
        // tell nothing.
        EXPECT_NE(unfocused.pixelColor(p), frame) << p.x() << "," << p.y();
    }
}

INSTANTIATE_TEST_SUITE_P(Palettes, FocusFrame, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

namespace {

// The palettes the program meets: its base style's own, the other styles'
// that a desktop may bring (those installed), and a dark one of a theme.
std::vector<std::pair<std::string, QPalette>> DesktopPalettes() {
    std::vector<std::pair<std::string, QPalette>> palettes;
    for (const char* name : {"Fusion", "Windows", "Adwaita", "Adwaita-Dark"}) {
        // The caller owns a created style, and standardPalette returns by value, so the palette
        // outlives it. For a style that is not installed create returns null, so the number of
        // palettes differs between machines; FusionDark is there in any case.
        std::unique_ptr<QStyle> style(QStyleFactory::create(QString::fromLatin1(name)));
        if (style) palettes.emplace_back(name, style->standardPalette());
    }
    QPalette dark = WindowOn(QColor(0x22, 0x20, 0x20), Qt::white);
    dark.setColor(QPalette::Button, QColor(0x42, 0x42, 0x45));
    dark.setColor(QPalette::Base, QColor(0x3d, 0x3d, 0x3d));
    dark.setColor(QPalette::Text, Qt::white);
    // Has to follow the line that gives Text to all colour groups, which would otherwise overwrite
    // this one.
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    dark.setColor(QPalette::Highlight, QColor(0x12, 0x60, 0x8a));
    palettes.emplace_back("FusionDark", dark);
    return palettes;
}

}  // namespace

TEST(TabStrip, FocusFrameAndPickedTabStandOutOnEveryPalette) {
    for (const auto& [name, palette] : DesktopPalettes()) {
        SCOPED_TRACE(name);
        QWidget window;
        window.setPalette(palette);
        auto* layout = new QVBoxLayout(&window);
        auto* edit = new TEdit(&window);
        auto* tabs = new TTabControl(&window);
        tabs->setFixedSize(233, 60);
        tabs->SetTabs({"Player1", "Player2", "Player3", "Player4"});
        layout->addWidget(edit);
        layout->addWidget(tabs);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QTabBar* bar = tabs->TabBar();
        edit->setFocus(Qt::TabFocusReason);
        const QImage unfocused = bar->grab().toImage();
        // A click gives the focus as well as the Tab key, and shows it as well.
        tabs->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(bar->hasFocus());
        const QImage focused = bar->grab().toImage();

        // Whatever the focus changes stands out at least 3:1 from what was there.
        int changed = 0;
        double least = 21;
        for (int y = 0; y < focused.height(); ++y) {
            for (int x = 0; x < focused.width(); ++x) {
                if (focused.pixel(x, y) == unfocused.pixel(x, y)) continue;
                ++changed;
                least = std::min(
                    least, ContrastRatio(focused.pixelColor(x, y), unfocused.pixelColor(x, y)));
            }
        }
        EXPECT_GT(changed, 40);
        EXPECT_GE(least, kFocusContrast);

        // On a dark palette the picked tab differs from the others at 3:1
        // somewhere above the captions.
        if (IsDarkPalette(palette)) {
            const QRect picked = bar->tabRect(0);
            const QRect other = bar->tabRect(1);
            double apart = 1;
            for (int y = picked.top(); y < picked.top() + 5; ++y) {
                apart = std::max(apart, ContrastRatio(unfocused.pixelColor(picked.center().x(), y),
                                                      unfocused.pixelColor(other.center().x(), y)));
            }
            EXPECT_GE(apart, kFocusContrast);
        }
    }
}

TEST(ScrollBar, ThumbStandsOutFromItsTroughOnEveryPalette) {
    for (const auto& [name, palette] : DesktopPalettes()) {
        SCOPED_TRACE(name);
        TVqScrollBar bar;
        bar.setPalette(palette);
        bar.resize(73, 9);
        bar.SetMax(999999);
        bar.SetPosition(500000);
        const QImage image = bar.grab().toImage();
        QStyleOptionSlider option;
        option.initFrom(&bar);
        option.orientation = Qt::Horizontal;
        option.minimum = bar.Min();
        option.maximum = bar.Max();
        option.sliderPosition = option.sliderValue = bar.Position();
        option.subControls = QStyle::SC_All;
        const auto part = [&](QStyle::SubControl sc) {
            return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, sc, &bar);
        };
        const QRect thumb = part(QStyle::SC_ScrollBarSlider);
        const QRect groove = part(QStyle::SC_ScrollBarGroove);
        ASSERT_TRUE(groove.contains(thumb));
        ASSERT_GT(thumb.left() - groove.left(), 4);
        // The thumb's middle, and the trough halfway between the thumb and the groove's ends.
        const int y = thumb.center().y();
        const QColor middle = image.pixelColor(thumb.center().x(), y);
        for (int x : {(groove.left() + thumb.left()) / 2, (thumb.right() + groove.right()) / 2}) {
            EXPECT_GE(ContrastRatio(middle, image.pixelColor(x, y)), kFocusContrast)
                << middle.name().toStdString() << " on "
                << image.pixelColor(x, y).name().toStdString();
        }
    }
}

// A high-contrast theme's colours (Windows' black and white ones): every
// edit's frame and scroll bar's track is found against the window.
TEST(HighContrast, FramesAndTracksStandOutFromTheWindow) {
    struct Theme {
        const char* Name;
        QColor Window, Text;
    };
    for (const Theme& t :
         {Theme{"Black", Qt::black, Qt::white}, Theme{"White", Qt::white, Qt::black}}) {
        SCOPED_TRACE(t.Name);
        QPalette p;
        for (QPalette::ColorRole r : {QPalette::Window, QPalette::Base, QPalette::Button})
            p.setColor(r, t.Window);
        for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            p.setColor(r, t.Text);
        ASSERT_TRUE(IsHighContrastPalette(p));
        QWidget window;
        window.setPalette(p);
        auto* edit = new TEdit(&window);
        edit->setGeometry(8, 8, 73, 23);
        auto* bar = new TVqScrollBar(&window);
        bar->setGeometry(8, 40, 73, 9);
        bar->SetMax(999999);
        bar->SetPosition(500000);
        const QImage frame = edit->grab().toImage();
        const QImage track = bar->grab().toImage();
        for (const QPoint& at : {QPoint(0, 11), QPoint(36, 0), QPoint(72, 11), QPoint(36, 22)})
            EXPECT_GE(ContrastRatio(frame.pixelColor(at), t.Window), kFocusContrast)
                << "edit " << at.x() << "," << at.y();
        for (const QPoint& at : {QPoint(20, 0), QPoint(20, 8), QPoint(52, 0), QPoint(52, 8)})
            EXPECT_GE(ContrastRatio(track.pixelColor(at), t.Window), kFocusContrast)
                << "bar " << at.x() << "," << at.y();
        EXPECT_GE(ContrastRatio(track.pixelColor(36, 4), track.pixelColor(20, 4)), kFocusContrast)
            << "thumb";
    }
    // The desktops' own palettes are not taken for one.
    for (const auto& [name, palette] : DesktopPalettes())
        EXPECT_FALSE(IsHighContrastPalette(palette)) << name;
}

namespace {

// The face most desktops bring for Japanese, whose kana are all a full em
// wide where the designed faces' are narrower.
const QString kWideFace = QStringLiteral("Noto Sans CJK JP");

// Gives every control of a window that has a face of its own the wide face.
void InWideFace(QWidget* window) {
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* w : widgets) {
        if (!w->testAttribute(Qt::WA_SetFont)) continue;
        QFont font = w->font();
        font.setFamilies({kWideFace});
        w->setFont(font);
    }
}

// How many columns right of a label's place its caption would cover, drawn
// by the program's style as the label draws it, were nothing cut off there.
int InkBeyond(const QLabel* label) {
    const QRect place = label->contentsRect();
    QImage image(place.width() + 100, place.height(), QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(label->logicalDpiX() / 0.0254));
    image.setDotsPerMeterY(qRound(label->logicalDpiY() / 0.0254));
    image.fill(Qt::white);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    QPainter painter(&image);
    painter.setFont(label->font());
    label->style()->drawItemText(&painter, QRect(QPoint(0, 0), place.size()),
                                 int(label->alignment()) | Qt::TextDontClip, palette, true,
                                 label->text(), QPalette::WindowText);
    painter.end();
    int beyond = 0;
    for (int x = place.width(); x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (qGray(image.pixel(x, y)) < 200) {
                ++beyond;
                break;
            }
        }
    }
    return beyond;
}

}  // namespace

// Every caption of both windows stays whole in its designed place: in the
// installed faces as designed, and in a face with wider kana set tighter.
TEST(Captions, StayWholeInTheirPlacesInWiderFaces) {
    if (!QFontDatabase::hasFamily(kWideFace))
        GTEST_SKIP() << kWideFace.toStdString() << " is not installed";
    TForm1 editor;
    TfrmAboutMan about(&editor);
    for (QWidget* window : std::initializer_list<QWidget*>{&editor, &about}) {
        QList<QLabel*> labels;
        for (QLabel* label : window->findChildren<QLabel*>())
            if (!label->text().isEmpty() && !label->wordWrap()) labels << label;
        ASSERT_FALSE(labels.isEmpty());
        // In the faces the layout was made for, nothing is set tighter.
        for (QLabel* label : labels)
            EXPECT_EQ(
                TProgramStyle::FittingFont(label->font(), label->text(), int(label->alignment()),
                                           label->contentsRect().width(), label),
                label->font())
                << label->objectName().toStdString() << " "
                << label->font().toString().toStdString();
        InWideFace(window);
        for (QLabel* label : labels) {
            ASSERT_EQ(label->font().family(), kWideFace) << label->objectName().toStdString();
            EXPECT_EQ(InkBeyond(label), 0)
                << label->objectName().toStdString() << " " << label->text().toStdString();
        }
    }
}
