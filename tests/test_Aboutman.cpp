/*
 * Tests the About window from three sides: the scrolling credits, the placement kept from one
 * opening to the next, and the pictures built into the program. The drawing tests stop Timer1 and
 * call Timer1Timer by hand; a tick draws at the current position and then moves it, so in the
 * first cycle tick n draws at 1 - n. Frames are copied from pbxView's bitmap and judged pixel by
 * pixel, with CheckFrame and BlackIn, against the picture that Background loads. The picture tests
 * read the raw BMP and ICO bytes at their offsets besides letting Qt decode them.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStaticText>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>

#include "about/Aboutman.h"
#include "about/aboutres.h"
#include "about/credits.h"
#include "support/scriptedui.h"
#include "support/testutil.h"

// Readable points in failure messages.
void PrintTo(const QPoint& p, std::ostream* os) { *os << "(" << p.x() << ", " << p.y() << ")"; }

namespace {

// The committed output of the picture generator.
const QString kPictureDir = QStringLiteral(ROBNA_SOURCE_DIR "/about/res/");

// qRgb sets the alpha byte to 255, so whatever is compared with these two must have it set as
// well.
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kGrey = qRgb(128, 128, 128);

// The credits exactly as the window must hold them.
const QStringList kCreditLines = {
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    QStringLiteral("         \u3000ろびなＰＡＬＳ"),
    "",
    QStringLiteral("           改造プログラム"),
    "",
    QStringLiteral("            Version 1.00"),
    "",
    QStringLiteral("  この改造プログラムはQELの作品です"),
    QStringLiteral("  (C) QEL"),
    "",
    "",
};

// --- the arithmetic ----------------------------------------------------------

TEST(CreditsArithmetic, AMemoTooTallForThePositionStartsOverInsteadOfWrapping) {
    // 200,000,000 lines of 19 pixels are 3.8 billion pixels, more than a 32-bit position can reach
    // going down from 0. The position may still step onto the smallest value, but from there it
    // has to go back to 0, as one more step would overflow.
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    EXPECT_EQ(Credits::NextTop(kMin + 1, 200'000'000, 19), kMin);
    EXPECT_EQ(Credits::NextTop(kMin, 200'000'000, 19), 0);
}

// --- the window --------------------------------------------------------------

QImage Background() {
    // The init call comes before the load from the resource path. The picture is stored with a
    // palette, and QImage's == takes images of different formats as unequal, so it is brought to
    // the RGB32 the frames are compared in.
    InitAboutResources();
    return QImage(QString::fromLatin1(AboutResources::Back)).convertToFormat(QImage::Format_RGB32);
}

// The alpha byte is forced on, so only red, green and blue decide.
bool IsBlack(const QImage& f, int x, int y) { return (f.pixel(x, y) | 0xFF000000u) == kBlack; }
bool IsGrey(const QImage& f, int x, int y) { return (f.pixel(x, y) | 0xFF000000u) == kGrey; }

// What a frame must be: every pixel the background's, black text or grey
// shadow; every shadow pixel has text 3 pixels up and left of it (the shadow
// is the same glyphs drawn first), and every text pixel covers its shadow or
// has it 3 pixels down and right.
struct TFrameCheck {
    int Black = 0;
    int Grey = 0;
    int Other = 0;  // neither the background nor one of the two colours
    // Grey pixels with no black one up and left of them.
    int LoneShadow = 0;
    // Black pixels whose place down and right is neither black nor grey.
    int LoneText = 0;
};

// `shift` is the shadow's offset in the frame's own pixels.
TFrameCheck CheckFrame(const QImage& frame, const QImage& back, int shift = 3) {
    TFrameCheck r;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            if (IsBlack(frame, x, y)) {
                ++r.Black;
                const int sx = x + shift, sy = y + shift;
                // A shadow that would fall outside the frame cannot be seen, so text close to the
                // right or bottom edge is not counted. Black at the shadow's place is fine too:
                // there other text covers it.
                if (sx < frame.width() && sy < frame.height() && !IsBlack(frame, sx, sy) &&
                    !IsGrey(frame, sx, sy))
                    ++r.LoneText;
            } else if (IsGrey(frame, x, y)) {
                ++r.Grey;
                // Text above the view's top edge is clipped while its shadow still shows.
                if (y >= shift && !IsBlack(frame, x - shift, y - shift)) ++r.LoneShadow;
            } else if (frame.pixel(x, y) != back.pixel(x, y)) {
                ++r.Other;
            }
        }
    }
    return r;
}

// Black pixels in rows [top, bottom) and their leftmost column.
struct TBand {
    int Black = 0;
    // Stays at the largest int when the band holds no black, so an upper bound on Left fails for
    // an empty band while a lower bound passes; the pixel count has to be checked beside it.
    int Left = std::numeric_limits<int>::max();
};

// Rows outside the frame are cut off, so a caller may pass a line's computed top even when part of
// that line has scrolled out. Grey is not counted.
TBand BlackIn(const QImage& frame, int top, int bottom) {
    TBand b;
    for (int y = std::max(top, 0); y < std::min(bottom, frame.height()); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (IsBlack(frame, x, y)) {
                ++b.Black;
                b.Left = std::min(b.Left, x);
            }
    return b;
}

// A memo of `Lines` lines, only line `Line` not empty, in a view font of
// `FontPx` pixels: the line is drawn `Pitch` pixels per line down from the
// scroll position, its shadow 3 pixels down and right of it, and the
// position runs from 0 one pixel up per tick until every line has passed,
// `Cycle` ticks in all, then starts over.
struct CycleCase {
    const char* Name;
    int Lines;
    int FontPx;
    int Line;
    int Pitch;
    int Cycle;
};
// Googletest finds this by the argument's type, so it has to stand in the same namespace as
// CycleCase.
void PrintTo(const CycleCase& c, std::ostream* os) { *os << c.Name; }

class CreditsCycle : public ::testing::TestWithParam<CycleCase> {};

// Runs a whole cycle and one tick more, noting the position before each tick, and examines the
// picture only on the tick that puts the line at y 100.
TEST_P(CreditsCycle, TheLineIsDrawnAtItsPlaceAndTheCreditsStartOver) {
    const CycleCase& c = GetParam();
    TestUi().Clear();
    const QImage back = Background();
    TfrmAboutMan w(nullptr);
    // Stopped before the first tick, so that only the calls below move the credits.
    w.Timer1->stop();
    QStringList lines(c.Lines);
    if (c.Lines > 0) lines[c.Line] = QStringLiteral("ろびなＰＡＬＳ");
    // A break ends a line and does not begin another, so the join alone, with an empty last line,
    // would count as 20 lines instead of 21. The added break makes the count come out as c.Lines.
    w.Memo1->setPlainText(c.Lines > 0 ? lines.join(u'\n') + u'\n' : QString());
    ASSERT_EQ(w.MemoLines().size(), c.Lines);
    // The view's font is changed after the form was built, so the pitch has to come from the font
    // the view holds at the tick.
    QFont font = w.pbxView->CanvasFont();
    font.setPixelSize(c.FontPx);
    w.pbxView->SetCanvasFont(font);

    // The tick that draws the line with its top at y 100.
    const int atMiddle = c.Pitch * c.Line - 100;
    std::vector<std::int32_t> drawn;
    int seen = 0;
    for (int t = 0; t <= c.Cycle; ++t) {
        // Read before the tick, because the tick draws with this position and then advances it.
        drawn.push_back(w.CreditsPosition());
        w.Timer1Timer(nullptr);
        // Without lines there is nothing to compare, and lines[c.Line] further down would be out
        // of range.
        if (c.Lines == 0 || drawn.back() != -atMiddle) continue;
        ++seen;
        SCOPED_TRACE("the tick that draws with " + std::to_string(drawn.back()));
        const QImage frame = w.pbxView->Bitmap().copy();
        // The text's pixels are those of the line drawn alone at x 20, y 100.
        QImage alone = frame;
        alone.fill(Qt::white);
        {
            // The inner block ends the painter before the pixels are read.
            QPainter p(&alone);
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawStaticText(20, 100, QStaticText(lines[c.Line]));
        }
        // Without this the comparison below would also pass if both images held no text.
        EXPECT_GT(BlackIn(frame, 0, frame.height()).Black, 20);
        // Uses ASSERT so that the first differing pixel ends the test instead of reporting
        // thousands of them.
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                ASSERT_EQ(IsBlack(frame, x, y), IsBlack(alone, x, y)) << x << "," << y;
        const TFrameCheck check = CheckFrame(frame, back);
        EXPECT_GT(check.Grey, 0);
        EXPECT_EQ(check.Other, 0);
        EXPECT_EQ(check.LoneShadow, 0);
        EXPECT_EQ(check.LoneText, 0);
    }
    // One pixel up per tick, with no step left out or repeated: 0, -1, -2 and so on to 1 - Cycle.
    for (int t = 0; t < c.Cycle; ++t) ASSERT_EQ(drawn[t], -t) << "tick " << t;
    EXPECT_EQ(drawn[c.Cycle], 0) << "the tick after a full cycle starts over";
    // Guards the checks inside the loop: had the position skipped the chosen tick, none of them
    // would have run and the test would have passed.
    EXPECT_EQ(seen, c.Lines > 0 ? 1 : 0) << "ticks that drew the line at y 100";
    EXPECT_TRUE(TestUi().Messages.empty());
}

// The last case has no lines and a cycle of 1 tick, so its position is 0 before each tick.
INSTANTIATE_TEST_SUITE_P(Credits, CreditsCycle,
                         ::testing::Values(CycleCase{"TwentyOneLinesOf15px", 21, 15, 11, 19, 400},
                                           CycleCase{"EighteenPixelFont", 21, 18, 11, 22, 463},
                                           CycleCase{"TenLinesOf12px", 10, 12, 9, 16, 161},
                                           CycleCase{"NoLinesStaysAtZero", 0, 15, 0, 19, 1}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A fresh window for each test, with the credits at position 0 and the timer stopped, beside a
// clean background to compare with.
class AboutDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        TestUi().Clear();
        m_back = Background();
        m_form = std::make_unique<TfrmAboutMan>(nullptr);
        m_form->Timer1->stop();  // the test ticks by hand
    }
    // Runs after each test of the fixture, so a message that a tick brings up fails the test even
    // if its own checks passed.
    void TearDown() override { EXPECT_TRUE(TestUi().Messages.empty()); }

    // Runs `n` ticks; returns the frame the last one drew.
    QImage Tick(int n) {
        for (int i = 0; i < n; ++i) m_form->Timer1Timer(nullptr);
        return m_form->pbxView->Bitmap().copy();
    }
    // Width of the blanks in front of a line's text, in the view's font. Both the plain and the
    // wide blank count; a line without other characters gives index -1, for which left() returns
    // the whole line.
    int Indent(const QString& line) const {
        const QFontMetrics fm(m_form->pbxView->CanvasFont());
        const qsizetype text = line.indexOf(QRegularExpression(QStringLiteral("[^ \u3000]")));
        return fm.horizontalAdvance(line.left(text));
    }

    QImage m_back;
    std::unique_ptr<TfrmAboutMan> m_form;
};

TEST_F(AboutDrawing, TheBackgroundHasNeitherTheTextNorTheShadowColour) {
    // Otherwise the checks below could not tell drawing from picture.
    ASSERT_EQ(m_back.size(), QSize(300, 200));
    for (int y = 0; y < m_back.height(); ++y)
        for (int x = 0; x < m_back.width(); ++x)
            ASSERT_TRUE(!IsBlack(m_back, x, y) && !IsGrey(m_back, x, y)) << x << "," << y;
}

TEST_F(AboutDrawing, TheFirstTickDrawsFromTheTopWithOnlyTheBackgroundInView) {
    EXPECT_EQ(m_form->CreditsPosition(), 0);
    EXPECT_EQ(Tick(1), m_back) << "the title starts at y 209, below the view";
    EXPECT_EQ(m_form->CreditsPosition(), -1);
}

TEST_F(AboutDrawing, LinesAreBlackOverAGreyShadowThreePixelsDownRight) {
    // The 110th tick draws with -109: the title's top at y 100.
    const QImage frame = Tick(110);
    const int pitch = 19;

    const TFrameCheck check = CheckFrame(frame, m_back);
    EXPECT_GT(check.Black, 0);
    EXPECT_GT(check.Grey, 0);
    EXPECT_EQ(check.Other, 0) << "outside the text the background is unchanged";
    EXPECT_EQ(check.LoneShadow, 0) << "every shadow pixel lies 3 px down-right of text";
    EXPECT_EQ(check.LoneText, 0) << "every text pixel has its shadow 3 px down-right";

    // The non-empty lines 11, 13 and 15 sit in their rows, indented by their blanks.
    for (int line : {11, 13, 15}) {
        SCOPED_TRACE(line);
        // Gives 100, 138 and 176 for the three lines; the last band ends at 195, still inside the
        // 200 rows.
        const int top = pitch * line - 109;
        const TBand band = BlackIn(frame, top, top + pitch);
        // Has to hold before the bounds on Left mean anything, as an empty band leaves Left at its
        // start value.
        EXPECT_GT(band.Black, 20);
        // The text starts at x 20, and the line's own leading blanks push the first glyph further
        // right.
        const int indent = 20 + Indent(kCreditLines[line]);
        EXPECT_GE(band.Left, indent - 3);  // italic overhang
        EXPECT_LE(band.Left, indent + 6);
    }
    // The empty lines in between stay bare.
    EXPECT_EQ(BlackIn(frame, 0, pitch * 11 - 109).Black, 0);
    EXPECT_EQ(BlackIn(frame, pitch * 12 - 109, pitch * 13 - 109).Black, 0);
    EXPECT_EQ(BlackIn(frame, pitch * 14 - 109, pitch * 15 - 109).Black, 0);
}

TEST_F(AboutDrawing, EachTickMovesTheCreditsUpOnePixel) {
    // Drawn with -109; the single tick after it draws with -110 and leaves the position at -111.
    const QImage before = Tick(110);
    const QImage after = Tick(1);
    EXPECT_EQ(m_form->CreditsPosition(), -111);
    int moved = 0;
    // Stops one row early: the lowest row of the later frame has just come into view and has no
    // counterpart in the earlier one.
    for (int y = 0; y + 1 < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x) {
            ASSERT_EQ(IsBlack(after, x, y), IsBlack(before, x, y + 1)) << x << "," << y;
            // Counts the text that was compared, so that two frames without text do not pass as a
            // correct move.
            moved += IsBlack(after, x, y);
        }
    EXPECT_GT(moved, 0);
}

TEST_F(AboutDrawing, ThePitchFollowsTheViewFontOnEveryTick) {
    // The font is set after the form was built, which shows that the pitch is not fixed at that
    // time. 15 px gave 19, and 18 px must give 22.
    QFont font = m_form->pbxView->CanvasFont();
    font.setPixelSize(18);
    m_form->pbxView->SetCanvasFont(font);

    // With pitch 22 the tick drawing with -142 puts line 11 at y 100 and line 13 at 144.
    const QImage frame = Tick(143);
    EXPECT_GT(BlackIn(frame, 100, 122).Black, 20);
    EXPECT_EQ(BlackIn(frame, 122, 144).Black, 0);
    EXPECT_GT(BlackIn(frame, 144, 166).Black, 20);

    // The cycle lasts 21 x 22 + 1 = 463 ticks.
    Tick(462 - 143);
    // After 462 ticks the 21 lines of 22 pixels have passed, but this position is still drawn
    // once, by the tick that then sets it back to 0.
    EXPECT_EQ(m_form->CreditsPosition(), -462);
    Tick(1);
    EXPECT_EQ(m_form->CreditsPosition(), 0);
}

TEST_F(AboutDrawing, AnEmptyMemoShowsTheBackgroundAndNeverScrolls) {
    // With no lines the height to scroll is 0, so each tick starts over at once and the position
    // stays at 0.
    m_form->Memo1->clear();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Tick(1), m_back);
        EXPECT_EQ(m_form->CreditsPosition(), 0);
    }
}

TEST_F(AboutDrawing, TheViewShowsItsBitmap) {
    const QImage frame = Tick(110);
    // grab() paints the widget into a pixmap. It is converted because == needs both images in one
    // format.
    EXPECT_EQ(m_form->pbxView->grab().toImage().convertToFormat(QImage::Format_RGB32), frame);
}

// At a screen scale of 2 the credits are drawn at the screen's own pixels
// rather than drawn at 1x and doubled, while every place stays in layout
// pixels; the placement store keeps layout pixels too. The scale is fixed
// when the application starts, so the test runs itself again in a child at
// scale 2.
TEST(AboutAtScale2, CreditsAreSharpAndPlacedInLayoutPixels) {
    // The first run starts the child and only reports how that ended; the child finds the variable
    // set and goes on to the checks, which also keeps it from starting a child of its own.
    if (qgetenv("QT_SCALE_FACTOR") != "2") {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        EXPECT_TRUE(ChildPassed(RunThisProgramAgain(QStringLiteral("AboutAtScale2.*"), env)));
        return;
    }
    // If the scale did not take effect the numbers below would have no meaning, so the test ends
    // here.
    ASSERT_EQ(qApp->devicePixelRatio(), 2.0);
    TestUi().Clear();
    // Declared outside the block so that it outlives the window, which stores its placement on
    // closing.
    StoreFixture store;
    {
        TfrmAboutMan w(nullptr);
        w.Timer1->stop();
        QImage& bitmap = w.pbxView->Bitmap();
        EXPECT_EQ(bitmap.size(), QSize(600, 400));
        EXPECT_EQ(bitmap.devicePixelRatio(), 2.0);

        // The tick that draws with -109 puts the title's top at layout row 100.
        for (int i = 0; i < 110; ++i) w.Timer1Timer(nullptr);
        const QImage frame = w.pbxView->Bitmap().copy();
        // The fast transformation repeats pixels without blending, so each layout pixel becomes an
        // exact 2 x 2 block and no new colours arise that CheckFrame would count as Other.
        const QImage back =
            Background().scaled(600, 400, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        // The shadow's 3 layout pixels are 6 pixels in this bitmap.
        const TFrameCheck check = CheckFrame(frame, back, 6);
        EXPECT_GT(check.Black, 0);
        EXPECT_EQ(check.Other, 0) << "outside the text the (doubled) background is unchanged";
        EXPECT_EQ(check.LoneShadow, 0) << "the shadow lies 3 layout pixels down-right";
        EXPECT_EQ(check.LoneText, 0);
        const int pitch = 19;
        for (int line : {11, 13, 15}) {
            SCOPED_TRACE(line);
            const int top = 2 * (pitch * line - 109);
            // Four times the 20 pixels asked for at 1x, as each layout pixel covers four here.
            EXPECT_GT(BlackIn(frame, top, top + 2 * pitch).Black, 80);
            // The left margin of 20 and the italic overhang of 3, both doubled, put the bound at
            // 34.
            EXPECT_GE(BlackIn(frame, top, top + 2 * pitch).Left, 2 * 20 - 6);
        }
        EXPECT_EQ(BlackIn(frame, 0, 2 * (pitch * 11 - 109)).Black, 0);
        EXPECT_EQ(BlackIn(frame, 2 * (pitch * 12 - 109), 2 * (pitch * 13 - 109)).Black, 0);

        // A doubled 1x picture is made of uniform 2 x 2 blocks; sharp text is not.
        int mixedBlocks = 0;
        for (int y = 0; y + 1 < frame.height(); y += 2)
            for (int x = 0; x + 1 < frame.width(); x += 2) {
                const int black = IsBlack(frame, x, y) + IsBlack(frame, x + 1, y) +
                                  IsBlack(frame, x, y + 1) + IsBlack(frame, x + 1, y + 1);
                // Blocks of one to three black pixels are the outlines that a doubled drawing
                // cannot have: there each block holds 0 or 4.
                mixedBlocks += black > 0 && black < 4;
            }
        EXPECT_GT(mixedBlocks, 50) << "the text is a doubled 1x drawing";

        // The view shows the bitmap at the screen's pixels.
        const QImage shown = w.pbxView->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shown.size(), QSize(600, 400));
        EXPECT_TRUE(shown == frame) << "the view does not show its bitmap pixel for pixel";

        w.show();
        // The window has to be on screen before it is moved, and the move itself may take effect
        // later, so both are waited for.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.move(137, 91);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return w.frameGeometry().topLeft() == QPoint(137, 91); }));
        // Taken while the window still stands at its place, because the click closes it and stores
        // the placement.
        const QSize outer = w.frameGeometry().size();
        w.Button1->click();
        const QByteArray saved = ReadAll(store.Store());
        // Looks for an entry as it stands in the store's text, with eight hexadecimal digits: for
        // Left 137 that is dword:00000089, and for Top 91 it is dword:0000005b.
        auto value = [&](const char* name, int v) {
            return saved.contains(QByteArray("\"") + name +
                                  "\"=dword:" + QByteArray::number(v, 16).rightJustified(8, '0'));
        };
        EXPECT_TRUE(value("Left", 137) && value("Top", 91)) << saved.toStdString();
        EXPECT_TRUE(value("Width", outer.width()) && value("Height", outer.height()))
            << saved.toStdString();
        // The window is 344 wide plus its frame; in screen pixels it would be at least 688.
        EXPECT_LT(outer.width(), 400) << "the outer size is in layout pixels";
    }
    EXPECT_TRUE(TestUi().Messages.empty());
}

// A tick repaints only the rows that changed; what reaches the screen must
// still be the whole bitmap, tick after tick.
TEST(AboutWindow, TheScreenShowsEachTicksBitmap) {
    TestUi().Clear();
    TfrmAboutMan w(nullptr);
    w.Timer1->stop();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The panel's (12, 4) plus the view's (8, 52) in it, so the view starts at (20, 56) of the
    // window.
    const QPoint at = w.pbxView->mapTo(&w, QPoint(0, 0));
    for (int tick = 0; tick < 240; ++tick) {
        w.Timer1Timer(nullptr);
        // A repaint is only queued by the tick. Handling events after each one paints its rows by
        // themselves; otherwise several ticks would merge into one repaint and a missed row could
        // be hidden.
        QCoreApplication::processEvents();
        // Every seventh tick is grabbed, from 0 to 238, but the ones between are painted too, so a
        // row left stale by one of them can still show up.
        if (tick % 7 != 0) continue;
        const QImage onScreen = w.screen()
                                    ->grabWindow(w.winId(), at.x(), at.y(), 300, 200)
                                    .toImage()
                                    .convertToFormat(QImage::Format_RGB32);
        ASSERT_TRUE(onScreen == w.pbxView->Bitmap()) << "after tick " << tick;
    }
    w.close();
}

struct LinesCase {
    const char* Name;
    QString Text;
    int Count;
};

// A break ends a line, so a final one adds no empty line: a with one break is 1 line, with two
// breaks 2. The length of the credits' cycle rests on this count.
TEST(AboutMemo, LinesCountLikeTheMemoShowsThem) {
    const LinesCase cases[] = {
        {"Empty", "", 0},          {"OneLine", "a", 1},       {"BreakEndsLine", "a\n", 1},
        {"EmptyLast", "a\n\n", 2}, {"OneEmptyLine", "\n", 1},
    };
    TfrmAboutMan w(nullptr);
    for (const LinesCase& c : cases) {
        SCOPED_TRACE(c.Name);
        w.Memo1->setPlainText(c.Text);
        EXPECT_EQ(w.MemoLines().size(), c.Count);
    }
}

TEST(AboutWindow, TheFormHoldsItsControlsAndSettings) {
    QWidget editor;
    TfrmAboutMan w(&editor);
    EXPECT_EQ(w.parentWidget(), &editor);
    EXPECT_EQ(w.objectName(), "frmAboutMan");
    EXPECT_EQ(w.windowTitle(), "About...");
    // Equal minimum and maximum sizes keep the window from being resized.
    EXPECT_EQ(w.minimumSize(), QSize(344, 302));
    EXPECT_EQ(w.maximumSize(), QSize(344, 302));
    EXPECT_FALSE(w.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(w.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(w.font().family(), "ＭＳ Ｐゴシック");
    EXPECT_EQ(w.font().pixelSize(), 12);

    // Each geometry is relative to the control's own parent, so the parent is checked along with
    // it.
    struct Place {
        QWidget* Control;
        QWidget* Parent;
        QRect Geometry;
    };
    const Place places[] = {
        {w.Panel1, &w, {12, 4, 317, 257}},        {w.imgBack, w.Panel1, {8, 52, 300, 200}},
        {w.Image2, w.Panel1, {12, 12, 32, 32}},   {w.Label1, w.Panel1, {112, 20, 120, 15}},
        {w.pbxView, w.Panel1, {8, 52, 300, 200}}, {w.Button1, &w, {120, 268, 101, 25}},
        {w.Memo1, &w, {20, 224, 301, 29}},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.Control->objectName().toStdString());
        EXPECT_EQ(p.Control->parentWidget(), p.Parent);
        EXPECT_EQ(p.Control->geometry(), p.Geometry);
    }
    // The form has not been shown, so isVisible() would be false for all controls; isHidden()
    // tells those hidden on their own from those that only wait for the form.
    EXPECT_TRUE(w.imgBack->isHidden());
    EXPECT_TRUE(w.Memo1->isHidden());
    EXPECT_FALSE(w.pbxView->isHidden());
    // Among siblings a later child lies above an earlier one, so the index in the list gives the
    // stacking.
    const QObjectList inPanel = w.Panel1->children();
    EXPECT_GT(inPanel.indexOf(w.pbxView), inPanel.indexOf(w.imgBack)) << "the view lies on top";
    EXPECT_EQ(w.Panel1->frameShape(), QFrame::Box);
    EXPECT_EQ(w.Panel1->frameShadow(), QFrame::Sunken);

    EXPECT_EQ(w.imgBack->pixmap().size(), QSize(300, 200));
    EXPECT_EQ(w.Image2->pixmap().size(), QSize(32, 32));
    EXPECT_EQ(w.Label1->text(), "Ａｂｏｕｔ 情報");
    EXPECT_EQ(w.Label1->font().pixelSize(), 15);
    EXPECT_TRUE(w.Label1->font().bold() && w.Label1->font().italic());
    EXPECT_EQ(w.Button1->text(), "OK");
    EXPECT_EQ(w.Memo1->font().family(), "ＭＳ ゴシック");
    EXPECT_EQ(w.Memo1->font().pixelSize(), 15);
    EXPECT_TRUE(w.Memo1->font().italic());
    EXPECT_EQ(w.MemoLines(), kCreditLines);

    // Tab order: the panel, then the button, then the memo.
    QList<QWidget*> order;
    // The focus chain is a ring that leads back to the form, which ends the loop. It also passes
    // through other widgets, so only the three of interest are gathered.
    for (QWidget* c = w.nextInFocusChain(); c != &w; c = c->nextInFocusChain())
        if (c == w.Panel1 || c == w.Button1 || c == w.Memo1) order << c;
    EXPECT_EQ(order, (QList<QWidget*>{w.Panel1, w.Button1, w.Memo1}));

    // What FormCreate set up.
    EXPECT_TRUE(w.Timer1->isActive());
    // At 100 ms a tick, the 400 ticks of a cycle take 40 seconds.
    EXPECT_EQ(w.Timer1->interval(), 100);
    const QFont view = w.pbxView->CanvasFont();
    EXPECT_EQ(view.family(), w.Memo1->font().family());
    EXPECT_EQ(TfrmAboutMan::FontPixelHeight(view), 15);
    EXPECT_TRUE(view.italic());
    EXPECT_EQ(w.pbxView->Bitmap().size(), QSize(300, 200));
}

TEST(AboutWindow, EachOpeningStartsTheCreditsFromTheTop) {
    const QImage back = Background();
    QWidget editor;
    {
        // The first window is scrolled and destroyed before the second is made, which shows that
        // the position belongs to the window and is not carried over.
        TfrmAboutMan first(&editor);
        first.Timer1->stop();
        for (int i = 0; i < 50; ++i) first.Timer1Timer(nullptr);
        EXPECT_EQ(first.CreditsPosition(), -50);
    }
    TfrmAboutMan second(&editor);
    EXPECT_EQ(second.CreditsPosition(), 0);
    // Checked before the timer is stopped, since the tick below is made by hand.
    EXPECT_TRUE(second.Timer1->isActive());
    second.Timer1->stop();
    second.Timer1Timer(nullptr);
    EXPECT_EQ(second.pbxView->Bitmap(), back);
}

// exec() does not return until the dialog ends, so the clicking is done by a second timer that
// runs in the dialog's own event loop.
TEST(AboutWindow, ShownModallyTheCreditsRunUntilOkEndsTheShowing) {
    QWidget editor;
    TfrmAboutMan w(&editor);
    bool gaveUp = false;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // -2 means that two ticks came from the running timer, as nothing here calls Timer1Timer.
        if (w.CreditsPosition() <= -2) {
            // Ends exec(). Should the credits stand still, the other branch does so after 10
            // seconds, so the test fails instead of hanging.
            w.Button1->click();
        } else if (clock.elapsed() > 10000) {
            gaveUp = true;
            w.reject();
        }
    });
    poll.start(10);
    const int result = w.exec();
    EXPECT_FALSE(gaveUp) << "the timer did not tick during the modal showing";
    // Neither QDialog::Rejected, which is 0, nor QDialog::Accepted, which is 1.
    EXPECT_EQ(result, 2);
    EXPECT_FALSE(w.isVisible());
    EXPECT_LE(w.CreditsPosition(), -2);
}

// --- placement -----------------------------------------------------------------
// These need the registry-backed placement store.

struct CloseCase {
    const char* Name;
    std::function<void(TfrmAboutMan&)> Close;
};
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.Name; }

class AboutPlacement : public ::testing::TestWithParam<CloseCase> {
protected:
    // A member of the fixture, so it is there before the test's first window and goes after its
    // last.
    StoreFixture m_store;
};

TEST_P(AboutPlacement, TheNextWindowOpensWhereTheLastWasClosed) {
    QWidget editor;
    QPoint closedAt;
    {
        TfrmAboutMan w(&editor);
        w.show();
        w.move(137, 91);
        // Read back instead of taken as (137, 91), so the test holds wherever the window really
        // was when it closed.
        closedAt = w.frameGeometry().topLeft();
        GetParam().Close(w);
        EXPECT_FALSE(w.isVisible());
        // Closing again a window already hidden is no closing: nothing is stored.
        w.move(closedAt + QPoint(60, 40));
        w.close();
        w.reject();
    }
    TfrmAboutMan again(&editor);
    again.show();
    EXPECT_EQ(again.frameGeometry().topLeft(), closedAt);
    EXPECT_EQ(again.size(), QSize(344, 302));
    again.close();
}

INSTANTIATE_TEST_SUITE_P(
    About, AboutPlacement,
    ::testing::Values(CloseCase{"OkButton", [](TfrmAboutMan& w) { w.Button1->click(); }},
                      CloseCase{"CloseBox", [](TfrmAboutMan& w) { w.close(); }},
                      CloseCase{"Escape",
                                [](TfrmAboutMan& w) { QTest::keyClick(&w, Qt::Key_Escape); }}),
    [](const auto& info) { return std::string(info.param.Name); });

// --- the pictures ----------------------------------------------------------------

std::uint16_t U16(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<std::uint16_t>(b.constData() + at);
}
std::uint32_t U32(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<std::uint32_t>(b.constData() + at);
}
// Signed, because a bitmap's height may be negative: that marks rows stored from the top down, and
// the tests expect positive ones.
std::int32_t I32(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<std::int32_t>(b.constData() + at);
}

// The bytes as built into the program, to be compared with the file in the source tree.
QByteArray Resource(const QString& name) {
    InitAboutResources();
    return ReadAll(QStringLiteral(":/about/") + name);
}

struct BmpCase {
    const char* Name;
    const char* File;
    int Width;
    int Height;
    int Bits;
    int Colours;
};
void PrintTo(const BmpCase& c, std::ostream* os) { *os << c.Name; }

class BmpPicture : public ::testing::TestWithParam<BmpCase> {};

// Checks the header fields at their byte offsets and then lets Qt decode the same bytes.
TEST_P(BmpPicture, IsAnUncompressedPaletteBitmapBuiltIntoTheProgram) {
    const BmpCase& c = GetParam();
    const QByteArray file = ReadAll(kPictureDir + c.File);
    // 14 bytes of file header and 40 of bitmap header; the fixed offsets read below lie within
    // them.
    ASSERT_GT(file.size(), 54);
    EXPECT_EQ(Resource(c.File), file) << "the program carries the committed picture";

    EXPECT_EQ(file.left(2), "BM");
    EXPECT_EQ(U32(file, 2), std::uint32_t(file.size()));  // bfSize
    const std::uint32_t offBits = U32(file, 10);
    EXPECT_EQ(U32(file, 14), 40u);  // BITMAPINFOHEADER
    EXPECT_EQ(I32(file, 18), c.Width);
    EXPECT_EQ(I32(file, 22), c.Height);
    EXPECT_EQ(U16(file, 26), 1);  // planes
    EXPECT_EQ(U16(file, 28), c.Bits);
    EXPECT_EQ(U32(file, 30), 0u);  // BI_RGB
    const std::uint32_t used = U32(file, 46);
    // 0 stands for as many colours as the bit depth allows, so both forms describe a full palette.
    EXPECT_TRUE(used == 0 || used == std::uint32_t(c.Colours)) << used;
    // With 256 colours the pixels start at 14 + 40 + 1024 = 1078, with 16 colours at 118.
    EXPECT_EQ(offBits, 14u + 40u + 4u * c.Colours) << "a full palette right after the header";
    // Rows are padded to whole groups of 4 bytes: 300 pixels of 8 bits take 300 bytes, 32 pixels
    // of 4 bits take 16. The files are then 61078 and 630 bytes long, with nothing after the
    // pixels.
    const int stride = (c.Width * c.Bits + 31) / 32 * 4;
    EXPECT_EQ(std::uint32_t(file.size()), offBits + std::uint32_t(stride * c.Height));

    QImage image;
    ASSERT_TRUE(image.loadFromData(file, "BMP"));
    EXPECT_EQ(image.size(), QSize(c.Width, c.Height));
    EXPECT_EQ(image.colorCount(), c.Colours);
}

INSTANTIATE_TEST_SUITE_P(About, BmpPicture,
                         ::testing::Values(BmpCase{"Background", "back.bmp", 300, 200, 8, 256},
                                           BmpCase{"Monitor", "monitor.bmp", 32, 32, 4, 16}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(AboutPictures, TheBackgroundIsALightBlueFieldWithGreenSpecklesAndTheMarkAcrossItsMiddle) {
    const QImage back = Background();
    // The three colour tests may overlap: a cyan with more blue than green also passes as sky, so
    // the counts need not add up to the number of pixels.
    auto isSky = [](QRgb c) {
        return qBlue(c) >= 200 && qRed(c) < qBlue(c) && qGreen(c) < qBlue(c);
    };
    auto isLeaf = [](QRgb c) { return qGreen(c) > qRed(c) + 40 && qGreen(c) > qBlue(c); };
    auto isCyan = [](QRgb c) { return qRed(c) < 60 && qGreen(c) > 180 && qBlue(c) > 180; };
    int sky = 0, leaf = 0, cyanTop = 0, cyanMiddle = 0;
    for (int y = 0; y < back.height(); ++y)
        for (int x = 0; x < back.width(); ++x) {
            const QRgb c = back.pixel(x, y);
            sky += isSky(c);
            leaf += isLeaf(c);
            // cyanTop gathers the upper and the lower 30 rows together, cyanMiddle the 140 between
            // them.
            if (isCyan(c)) (y < 30 || y >= 170 ? cyanTop : cyanMiddle)++;
        }
    // 60000 pixels, so more than 20000 must be sky and more than 6000 cyan in the middle.
    const int all = back.width() * back.height();
    EXPECT_GT(sky, all / 3);
    EXPECT_GT(leaf, 200);
    EXPECT_GT(cyanMiddle, all / 10);
    EXPECT_EQ(cyanTop, 0);
}

// One entry of an icon file as the system reads it: its size, colour count
// and pixels, see-through ones transparent.
struct IcoEntry {
    int Width = 0, Height = 0, Colours = 0, Bits = 0;
    QImage Image;
};

// Walks the directory, 16 bytes per picture after a 6-byte header, and decodes each picture by
// hand. It handles only uncompressed ones of 16 colours, and the checks on the way report anything
// else.
std::vector<IcoEntry> IcoEntries(const QByteArray& ico) {
    std::vector<IcoEntry> entries;
    EXPECT_EQ(U16(ico, 0), 0);
    EXPECT_EQ(U16(ico, 2), 1);
    // Where the next picture has to begin, at first right after the directory: with 5 entries at 6
    // + 80 = 86.
    qsizetype end = 6 + 16 * qsizetype(U16(ico, 4));
    for (int i = 0; i < int(U16(ico, 4)); ++i) {
        const qsizetype at = 6 + 16 * i;
        IcoEntry e;
        // The size has only one byte, so 256 is written as 0.
        e.Width = quint8(ico[at]) ? quint8(ico[at]) : 256;
        e.Height = quint8(ico[at + 1]) ? quint8(ico[at + 1]) : 256;
        e.Colours = quint8(ico[at + 2]);
        e.Bits = U16(ico, at + 6);
        const qsizetype dib = U32(ico, at + 12);
        const std::uint32_t size = U32(ico, at + 8);
        EXPECT_EQ(dib, end) << "the pictures follow one another";
        end = dib + size;
        // The DIB: its height counts the colour bitmap and the mask.
        EXPECT_EQ(U32(ico, dib), 40u);
        EXPECT_EQ(I32(ico, dib + 4), e.Width);
        EXPECT_EQ(I32(ico, dib + 8), 2 * e.Height);
        EXPECT_EQ(U16(ico, dib + 12), 1);
        EXPECT_EQ(U16(ico, dib + 14), e.Bits);
        EXPECT_EQ(U32(ico, dib + 16), 0u);
        const qsizetype palette = dib + 40;
        const qsizetype colour = palette + 16 * 4;
        // Both kinds of row are padded to 4 bytes. At a width of 24 the colours take 96 bits, or
        // 12 bytes, and the mask 24 bits, padded to 4 bytes.
        const int stride = (e.Width * 4 + 31) / 32 * 4;
        const int maskStride = (e.Width + 31) / 32 * 4;
        const qsizetype mask = colour + qsizetype(stride) * e.Height;
        // For 32 x 32 this is 40 + 64 + (16 + 4) x 32 = 744.
        EXPECT_EQ(qsizetype(size), 40 + 16 * 4 + qsizetype(stride + maskStride) * e.Height);
        e.Image = QImage(e.Width, e.Height, QImage::Format_ARGB32);
        for (int y = 0; y < e.Height; ++y) {
            const int row = e.Height - 1 - y;  // both bitmaps are stored bottom-up
            for (int x = 0; x < e.Width; ++x) {
                // Two pixels share a byte, the left one in the high half: x 5 is the low half of
                // byte 2.
                const quint8 pair = quint8(ico[colour + row * stride + x / 2]);
                const int index = (x % 2 == 0) ? pair >> 4 : pair & 0x0F;
                // One bit per pixel, the leftmost in the highest bit: x 10 is bit 0x20 of byte 1.
                // A set bit means see-through.
                const bool clear = quint8(ico[mask + row * maskStride + x / 8]) & (0x80 >> (x % 8));
                // A see-through pixel must leave the desktop as it is.
                if (clear) {
                    EXPECT_EQ(index, 0) << x << "," << y;
                }
                // A palette entry is stored as blue, green, red and a spare byte, hence red at p +
                // 2.
                const qsizetype p = palette + 4 * index;
                e.Image.setPixel(
                    x, y,
                    clear ? 0u : qRgb(quint8(ico[p + 2]), quint8(ico[p + 1]), quint8(ico[p])));
            }
        }
        entries.push_back(e);
    }
    // The last picture must reach the end of the file, with no bytes left over.
    EXPECT_EQ(end, ico.size());
    return entries;
}

// Whether `big` is `small` with each pixel made a square of `factor` pixels.
bool Enlarges(const QImage& big, const QImage& small, int factor) {
    // Checked first, so that the divided coordinates below stay inside the small image.
    if (big.size() != small.size() * factor) return false;
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x)
            if (big.pixel(x, y) != small.pixel(x / factor, y / factor)) return false;
    return true;
}

// The sizes Windows uses, each with 16 colours and its mask; the 32 x 32 one
// is the desktop picture's, the larger ones smaller ones enlarged by whole
// numbers, so nothing is blurred.
TEST(AboutPictures, TheIconHasEverySizeWindowsUsesDrawnSharp) {
    const QByteArray ico = ReadAll(kPictureDir + "robna_e.ico");
    EXPECT_EQ(Resource("robna_e.ico"), ico);
    const std::vector<IcoEntry> entries = IcoEntries(ico);
    std::map<int, QImage> bySize;
    for (const IcoEntry& e : entries) {
        SCOPED_TRACE(e.Width);
        EXPECT_EQ(e.Height, e.Width);
        EXPECT_EQ(e.Colours, 16);
        EXPECT_EQ(e.Bits, 4);
        // emplace() does not replace an entry, so a second picture of the same size gives false
        // here.
        EXPECT_TRUE(bySize.emplace(e.Width, e.Image).second) << "one picture a size";
        int seeThrough = 0;
        for (int y = 0; y < e.Height; ++y)
            for (int x = 0; x < e.Width; ++x) seeThrough += qAlpha(e.Image.pixel(x, y)) == 0;
        EXPECT_GT(seeThrough, 0);
        // At 32 x 32 fewer than 256 of the 1024 pixels may be see-through, so a mask that hides
        // the picture is caught.
        EXPECT_LT(seeThrough, e.Width * e.Height / 4);
    }
    ASSERT_EQ(entries.size(), 5u);
    // Makes sure that the lookups by [] below find a picture, as a missing size would quietly add
    // an empty one.
    for (int size : {16, 24, 32, 48, 256}) ASSERT_EQ(bySize.count(size), 1u) << size;
    // The first is the 32 x 32 picture, the one a reader of one entry takes.
    EXPECT_EQ(entries.front().Width, 32);

    const QByteArray pngBytes = ReadAll(kPictureDir + "robna_e.png");
    EXPECT_EQ(Resource("robna_e.png"), pngBytes);
    QImage png;
    ASSERT_TRUE(png.loadFromData(pngBytes, "PNG"));
    // The comparison covers alpha too, and see-through pixels were decoded as 0, so those of the
    // PNG must be 0 in all four bytes.
    EXPECT_EQ(bySize[32], png.convertToFormat(QImage::Format_ARGB32));
    EXPECT_TRUE(Enlarges(bySize[48], bySize[24], 2));
    EXPECT_TRUE(Enlarges(bySize[256], bySize[32], 8));

    // Reading ICO depends on a Qt plugin, so this part runs only where one is present.
    if (QImageReader::supportedImageFormats().contains("ico")) {
        QImage read;
        ASSERT_TRUE(read.loadFromData(ico, "ICO"));
        EXPECT_EQ(read.size(), QSize(32, 32));
    }
}

TEST(AboutPictures, TheProgramIconIsTheMark) {
    const QIcon icon = ProgramIcon();
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    // Each size must be offered by the icon itself, so that none has to be scaled from another.
    for (int size : {16, 24, 32, 48, 256}) EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
    const QImage shown = icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    QImage png(kPictureDir + "robna_e.png");
    EXPECT_EQ(shown, png.convertToFormat(QImage::Format_ARGB32));
}

}  // namespace
