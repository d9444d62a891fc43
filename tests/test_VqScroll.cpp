/*
 * Drives a scroll bar by notification, key, click, wheel, drag and plain setter call, and checks
 * where it ends and what it reports. A probe subclass records the position at each OnChange, and
 * the code and position at each OnScroll. A typical test sets the bar up, forgets what the setup
 * recorded, acts, then compares Position, Qt's own value and the two records, so a move that is
 * right but reported twice still fails. Tests that aim at a part of the bar show it first and ask
 * the style where that part lies. The last tests cover the page size with its effect on focus, and
 * a bar built from a form.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <optional>
#include <utility>
#include <vector>

#include "components/VqScroll.h"
#include "ui_vqscroll_form.h"

namespace {

// Gives tests the geometry of the bar's parts, as the style lays them out.
template <class Base>
class Probe : public Base {
public:
    // OnChange is recorded by reading Position back at that moment, so an entry shows what a
    // handler would see if it asked the bar itself.
    Probe() {
        QObject::connect(this, &TScrollBar::OnChange,
                         [this] { Changes.push_back(this->Position()); });
        QObject::connect(this, &TScrollBar::OnScroll,
                         [this](int code, int pos) { Scrolls.emplace_back(code, pos); });
    }
    // The option is filled from the bar's present state, so the rectangle holds for the current
    // size, range and position. Ask again after changing one of these, as the thumb and the trough
    // on both sides of it move.
    QRect Part(QStyle::SubControl sc) const {
        QStyleOptionSlider opt;
        this->initStyleOption(&opt);
        return this->style()->subControlRect(QStyle::CC_ScrollBar, &opt, sc, this);
    }
    // Drops the positions, for tests where the order and number of the codes matter.
    std::vector<int> Codes() const {
        std::vector<int> codes;
        for (const auto& s : Scrolls) codes.push_back(s.first);
        return codes;
    }
    // Call this after the setup and before the action: a SetPosition(50) on a new bar already
    // records a change, which would otherwise be counted as the action's.
    void Forget() {
        Changes.clear();
        Scrolls.clear();
    }

    // One entry for each signal, in order of arrival, so that a repeated or missing signal shows
    // as well as a wrong figure.
    std::vector<std::int32_t> Changes;
    std::vector<std::pair<int, int>> Scrolls;
};

using VqProbe = Probe<TVqScrollBar>;

// ---- One notification ------------------------------------------------------------

// A bar that takes a notification as a person's action hands it over.
class Notifier : public VqProbe {
public:
    using TScrollBar::Notify;
};

// The figures stand in the order Min, Max, SmallChange, LargeChange.
constexpr TScrollMetrics kHundred{0, 100, 1, 10};
constexpr TScrollMetrics kMoney{0, 999999, 1, 10000};
constexpr TScrollMetrics kMin20{20, 100, 1, 10};
// From five below INT32_MAX a step of 32767 leaves the 32-bit range, so a sum that wrapped would
// land near the other end.
constexpr TScrollMetrics kWhole{INT32_MIN, INT32_MAX, 32767, 32767};
// With a page of INT32_MAX the limit Max - page + 1 is -4294967284, far below what 32 bits hold.
// The bar and its report must both come out at INT32_MIN.
constexpr TScrollMetrics kLow{INT32_MIN, INT32_MIN + 10, 1, 1};

// One notification with its outcome. With a page the highest position a notification may leave is
// Max - pageSize + 1, so 100 - 10 + 1 = 91 for kHundred and a page of 10.
struct NotifyCase {
    const char* name;
    TScrollCode code;  // SB_THUMBPOSITION: the thumb put down at trackPos
    std::int32_t position;
    // Read for SB_THUMBPOSITION alone; the other cases leave it 0.
    std::int32_t trackPos;
    TScrollMetrics metrics;
    // 0 or less means no page, and then Max itself is the limit.
    std::int32_t pageSize;
    std::int32_t expected;
    // What OnScroll reports, when not the position the bar ends at.
    std::optional<std::int32_t> reported = std::nullopt;
};

// GoogleTest finds this by the argument's type and prints the case's name in a failure instead of
// its raw bytes.
void PrintTo(const NotifyCase& c, std::ostream* os) { *os << c.name; }

class Notification : public ::testing::TestWithParam<NotifyCase> {};

TEST_P(Notification, MovesTheBarAndIsReported) {
    const NotifyCase& c = GetParam();
    Notifier bar;
    // The range goes in before the position, since SetPosition clamps to it: 995000 set while Max
    // is still 100 would become 100.
    bar.SetMin(c.metrics.Min);
    bar.SetMax(c.metrics.Max);
    bar.SetSmallChange(c.metrics.SmallChange);
    bar.SetLargeChange(c.metrics.LargeChange);
    bar.SetPageSize(c.pageSize);
    // The page does not limit a position set from code: EndScrollLoweredToLimit starts at 100
    // although its limit is 91, and the notification is what brings it down.
    bar.SetPosition(c.position);
    bar.Forget();
    if (c.code == SB_THUMBPOSITION) {
        // Qt's thumb moved outside a drag, as "Scroll here" moves it.
        bar.setSliderPosition(c.trackPos);
    } else {
        bar.Notify(c.code);
    }
    // Position and Qt's value are two views of one figure, so each outcome is checked on both.
    EXPECT_EQ(bar.Position(), c.expected);
    EXPECT_EQ(bar.value(), c.expected);
    // Stops the test here, because front() on an empty vector is undefined.
    ASSERT_FALSE(bar.Scrolls.empty());
    // The first report is the one compared. It can differ from where the bar ends: with Max 100
    // and a page of 200 it carries 100 - 200 + 1 = -99, while the bar stops at Min 20.
    EXPECT_EQ(bar.Scrolls.front(), std::pair(int(c.code), int(c.reported.value_or(c.expected))));
    // A notification that leaves the bar where it was, such as a line up at Min, is still reported
    // by OnScroll but must give no OnChange.
    const std::vector<std::int32_t> changes =
        c.expected == c.position ? std::vector<std::int32_t>{} : std::vector{c.expected};
    EXPECT_EQ(bar.Changes, changes);
}

// A step is taken first and then cut to the limits. PageDownWithPage goes from 85 to 95 and back
// to 91; PageDownMoney goes from 995000 to 1005000 and back to 999999. The names become parts of
// the test names, so they must be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Rule, Notification,
    ::testing::Values(
        NotifyCase{"LineUp", SB_LINEUP, 50, 0, kHundred, 0, 49},
        NotifyCase{"LineUpAtMin", SB_LINEUP, 0, 0, kHundred, 0, 0},
        NotifyCase{"LineUpWithPage", SB_LINEUP, 91, 0, kHundred, 10, 90},
        NotifyCase{"LineDown", SB_LINEDOWN, 50, 0, kHundred, 0, 51},
        NotifyCase{"LineDownAtMax", SB_LINEDOWN, 100, 0, kHundred, 0, 100},
        NotifyCase{"LineDownAtPageLimitStays", SB_LINEDOWN, 91, 0, kHundred, 10, 91},
        NotifyCase{"PageUp", SB_PAGEUP, 50, 0, kHundred, 0, 40},
        NotifyCase{"PageUpPastMin", SB_PAGEUP, 5, 0, kHundred, 0, 0},
        NotifyCase{"PageUpWithPage", SB_PAGEUP, 91, 0, kHundred, 10, 81},
        NotifyCase{"PageDown", SB_PAGEDOWN, 50, 0, kHundred, 0, 60},
        NotifyCase{"PageDownWithPage", SB_PAGEDOWN, 85, 0, kHundred, 10, 91},
        NotifyCase{"PageDownMoney", SB_PAGEDOWN, 995000, 0, kMoney, 0, 999999},
        NotifyCase{"Thumb", SB_THUMBPOSITION, 0, 95, kHundred, 0, 95},
        NotifyCase{"ThumbWithPage", SB_THUMBPOSITION, 0, 95, kHundred, 10, 91},
        NotifyCase{"ThumbAbove16Bits", SB_THUMBPOSITION, 0, 70000, kMoney, 0, 70000},
        NotifyCase{"ThumbInUpperHalf16Bits", SB_THUMBPOSITION, 0, 40000, kMoney, 0, 40000},
        NotifyCase{"ThumbMoney", SB_THUMBPOSITION, 0, 500000, kMoney, 0, 500000},
        NotifyCase{"Top", SB_TOP, 50, 0, kMin20, 0, 20},
        NotifyCase{"TopWithPage", SB_TOP, 50, 0, kHundred, 10, 0},
        NotifyCase{"Bottom", SB_BOTTOM, 50, 0, kHundred, 0, 100},
        NotifyCase{"BottomWithPage", SB_BOTTOM, 50, 0, kHundred, 10, 91},
        NotifyCase{"EndScrollKeeps", SB_ENDSCROLL, 50, 0, kHundred, 0, 50},
        NotifyCase{"EndScrollLoweredToLimit", SB_ENDSCROLL, 100, 0, kHundred, 10, 91},
        NotifyCase{"UnknownCodeKeeps", static_cast<TScrollCode>(9), 50, 0, kHundred, 0, 50},
        // A page beyond the range puts the limit below Min; the bar stops at Min.
        NotifyCase{"PageBeyondRangeEndsAtMin", SB_BOTTOM, 50, 0, kMin20, 200, 20, -99},
        NotifyCase{"PageBeyondRangeLineUp", SB_LINEUP, 50, 0, kMin20, 200, 20, -99},
        NotifyCase{"PageOfWholeRangeEndsAtMin", SB_LINEDOWN, 0, 0, kHundred, 101, 0},
        NotifyCase{"NegativePageIsNone", SB_BOTTOM, 50, 0, kHundred, -5, 100},
        NotifyCase{"NoWrapAtTop", SB_PAGEDOWN, INT32_MAX - 5, 0, kWhole, 0, INT32_MAX},
        NotifyCase{"NoWrapAtBottom", SB_PAGEUP, INT32_MIN + 5, 0, kWhole, 0, INT32_MIN},
        NotifyCase{"LimitBelow32Bits", SB_LINEDOWN, INT32_MIN + 5, 0, kLow, INT32_MAX, INT32_MIN}),
    [](const auto& info) { return std::string(info.param.name); });

// 32767 is the largest figure that survives. Above it the sign bit of the low half is set, so
// 40000 becomes -25536, while 70000 loses a whole 65536 and becomes 4464.
TEST(NotifiedThumb, CarriesOnlyTheLow16BitsSignExtended) {
    EXPECT_EQ(scrollmath::NotifiedThumb(32767), 32767);
    EXPECT_EQ(scrollmath::NotifiedThumb(40000), 40000 - 65536);
    EXPECT_EQ(scrollmath::NotifiedThumb(70000), 70000 - 65536);
    EXPECT_EQ(scrollmath::NotifiedThumb(-1), -1);
}

// ---- The widgets --------------------------------------------------------------

void ShowBar(QWidget& w) {
    w.show();
    // A failed ASSERT returns from this helper alone; the calling test is marked as failed but
    // runs on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
}

// Like the editor's money bar.
void MakeMoney(TScrollBar& bar) {
    // Min and SmallChange stay at their defaults of 0 and 1, which the tests using this bar count
    // on.
    bar.SetMax(999999);
    bar.SetLargeChange(10000);
}

TEST(TScrollBar, StartsWithThePlatformDefaults) {
    TVqScrollBar bar;
    EXPECT_EQ(bar.Kind(), TScrollBar::sbHorizontal);
    EXPECT_EQ(bar.width(), 121);
    EXPECT_EQ(bar.height(), bar.sizeHint().height());
    EXPECT_EQ(bar.Min(), 0);
    EXPECT_EQ(bar.Max(), 100);
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_EQ(bar.SmallChange(), 1);
    // A new bar pages by 1, so tests that need a larger page step have to set LargeChange
    // themselves.
    EXPECT_EQ(bar.LargeChange(), 1);
    EXPECT_EQ(bar.PageSize(), 0);
    EXPECT_EQ(bar.focusPolicy(), Qt::StrongFocus);
}

// Of the four calls two move the bar: 1500000 is cut to 999999 and -3 to 0. Each is followed by a
// call for the position already reached, which must stay silent.
TEST(TScrollBar, PositionFromCodeIsClampedAndChangesOnlyOnChange) {
    VqProbe bar;
    MakeMoney(bar);
    bar.SetPosition(1500000);  // a figure above Max
    bar.SetPosition(999999);
    bar.SetPosition(-3);
    bar.SetPosition(0);
    EXPECT_EQ(bar.Changes, (std::vector<std::int32_t>{999999, 0}));
    EXPECT_EQ(bar.value(), 0);
    // OnScroll tells of a person's action, so setting the position from code must not raise it.
    EXPECT_TRUE(bar.Scrolls.empty());
    // Qt's own setters count as writes from code too, and keep one position.
    bar.setValue(42);
    EXPECT_EQ(bar.Position(), 42);
    // Lowering Max below the position pulls the bar from 42 down to 10, and that counts as one
    // change.
    bar.SetMax(10);
    EXPECT_EQ(bar.Position(), 10);
    EXPECT_EQ(bar.value(), 10);
    EXPECT_EQ(bar.Changes, (std::vector<std::int32_t>{999999, 0, 42, 10}));
}

struct KeyCase {
    const char* name;
    std::int32_t max;
    std::int32_t largeChange;
    std::int32_t pageSize;
    std::int32_t start;
    Qt::Key key;
    std::int32_t expected;
    // The code expected ahead of SB_ENDSCROLL.
    int code;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeyPress : public ::testing::TestWithParam<KeyCase> {};

// The bar is not shown here; the key events go straight to it, so no window has to be active.
TEST_P(KeyPress, MovesByTheNotificationRule) {
    const KeyCase& c = GetParam();
    VqProbe bar;
    bar.SetMax(c.max);
    bar.SetLargeChange(c.largeChange);
    bar.SetPageSize(c.pageSize);
    bar.SetPosition(c.start);
    bar.Forget();
    QTest::keyClick(&bar, c.key);
    EXPECT_EQ(bar.Position(), c.expected);
    EXPECT_EQ(bar.value(), c.expected);
    // A key that cannot move the bar, as in LeftAtMin, still reports its code and the end of the
    // scroll; the list of changes alone stays empty.
    EXPECT_EQ(bar.Codes(), (std::vector<int>{c.code, SB_ENDSCROLL}));
    const std::vector<std::int32_t> changes =
        c.expected == c.start ? std::vector<std::int32_t>{} : std::vector{c.expected};
    EXPECT_EQ(bar.Changes, changes);
}

// PageUp goes from 15000 to 5000, and PageDownAtEnd is cut from 1005000 to 999999. With a page of
// 10 both End and Right stop at 91.
INSTANTIATE_TEST_SUITE_P(
    MoneyAndPage, KeyPress,
    ::testing::Values(
        KeyCase{"PageDown", 999999, 10000, 0, 0, Qt::Key_PageDown, 10000, SB_PAGEDOWN},
        KeyCase{"PageUp", 999999, 10000, 0, 15000, Qt::Key_PageUp, 5000, SB_PAGEUP},
        KeyCase{"PageDownAtEnd", 999999, 10000, 0, 995000, Qt::Key_PageDown, 999999, SB_PAGEDOWN},
        KeyCase{"Right", 999999, 10000, 0, 0, Qt::Key_Right, 1, SB_LINEDOWN},
        KeyCase{"Left", 999999, 10000, 0, 7, Qt::Key_Left, 6, SB_LINEUP},
        KeyCase{"LeftAtMin", 999999, 10000, 0, 0, Qt::Key_Left, 0, SB_LINEUP},
        KeyCase{"End", 999999, 10000, 0, 0, Qt::Key_End, 999999, SB_BOTTOM},
        KeyCase{"Home", 999999, 10000, 0, 500, Qt::Key_Home, 0, SB_TOP},
        // The page only sizes the thumb: PageDown still steps by LargeChange.
        KeyCase{"PageDownWithPage", 100, 5, 20, 0, Qt::Key_PageDown, 5, SB_PAGEDOWN},
        KeyCase{"EndWithPage", 100, 10, 10, 0, Qt::Key_End, 91, SB_BOTTOM},
        KeyCase{"RightAtPageLimit", 100, 10, 10, 91, Qt::Key_Right, 91, SB_LINEDOWN}),
    [](const auto& info) { return std::string(info.param.name); });

struct ClickCase {
    const char* name;
    std::int32_t max;
    std::int32_t largeChange;
    std::int32_t pageSize;
    // The part whose centre is clicked. The trough cases need room on that side of the thumb, so
    // TroughLeft starts at 500000 rather than at 0.
    QStyle::SubControl part;
    std::int32_t start;
    std::int32_t expected;
    int code;
};

void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

class Click : public ::testing::TestWithParam<ClickCase> {};

// The position is set before the part is looked up, because the thumb's place decides where the
// trough on either side lies.
TEST_P(Click, OnArrowOrTroughMovesByItsStep) {
    const ClickCase& c = GetParam();
    VqProbe bar;
    bar.SetMax(c.max);
    bar.SetLargeChange(c.largeChange);
    bar.SetPageSize(c.pageSize);
    bar.SetPosition(c.start);
    ShowBar(bar);
    bar.Forget();
    const QRect part = bar.Part(c.part);
    // An empty rectangle has no centre worth clicking, and the click would land on some other
    // part.
    ASSERT_FALSE(part.isEmpty());
    // The click is a press and a release at one point: the press gives the step and the release
    // the SB_ENDSCROLL.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, part.center());
    EXPECT_EQ(bar.Position(), c.expected);
    EXPECT_EQ(bar.value(), c.expected);
    EXPECT_EQ(bar.Codes(), (std::vector<int>{c.code, SB_ENDSCROLL}));
    const std::vector<std::int32_t> changes =
        c.expected == c.start ? std::vector<std::int32_t>{} : std::vector{c.expected};
    EXPECT_EQ(bar.Changes, changes);
}

// A page of 20 puts the limit at 100 - 20 + 1 = 81, so the right arrow stays there. In the trough
// the same bar goes from 0 to 5, its LargeChange, and not to 20.
INSTANTIATE_TEST_SUITE_P(
    MoneyAndPage, Click,
    ::testing::Values(ClickCase{"RightArrow", 999999, 10000, 0, QStyle::SC_ScrollBarAddLine, 500,
                                501, SB_LINEDOWN},
                      ClickCase{"LeftArrow", 999999, 10000, 0, QStyle::SC_ScrollBarSubLine, 500,
                                499, SB_LINEUP},
                      ClickCase{"TroughRight", 999999, 10000, 0, QStyle::SC_ScrollBarAddPage, 0,
                                10000, SB_PAGEDOWN},
                      ClickCase{"TroughLeft", 999999, 10000, 0, QStyle::SC_ScrollBarSubPage, 500000,
                                490000, SB_PAGEUP},
                      // Qt's own stepping would go by the page here; the bar must not follow it.
                      ClickCase{"TroughRightWithPage", 100, 5, 20, QStyle::SC_ScrollBarAddPage, 0,
                                5, SB_PAGEDOWN},
                      ClickCase{"RightArrowAtPageLimit", 100, 5, 20, QStyle::SC_ScrollBarAddLine,
                                81, 81, SB_LINEDOWN}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TScrollBar, HeldArrowRepeatsThroughTheRule) {
    VqProbe bar;
    MakeMoney(bar);
    ShowBar(bar);
    const QPoint arrow = bar.Part(QStyle::SC_ScrollBarAddLine).center();
    QTest::mousePress(&bar, Qt::LeftButton, {}, arrow);
    // Waits with the event loop running, so the repeat timer can fire, and gives up after three
    // seconds. The test asks for at least three steps because timing decides the exact number.
    QTRY_VERIFY_WITH_TIMEOUT(bar.Position() >= 3, 3000);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, arrow);
    // Read after the release, since further repeats may have come in before it. From 0 in steps of
    // 1 the position equals the number of steps, so a bar at 3 must have reported three
    // SB_LINEDOWN and one SB_ENDSCROLL.
    const std::int32_t reached = bar.Position();
    EXPECT_EQ(bar.value(), reached);
    // One line per notification, one change per line, and the end after the release.
    std::vector<int> codes(reached, SB_LINEDOWN);
    codes.push_back(SB_ENDSCROLL);
    EXPECT_EQ(bar.Codes(), codes);
    EXPECT_EQ(bar.Changes.size(), static_cast<size_t>(reached));
}

TEST(TScrollBar, DragCutShortByHidingEndsThereAndTheBarStillWorks) {
    VqProbe bar;
    MakeMoney(bar);
    ShowBar(bar);
    const QPoint from = bar.Part(QStyle::SC_ScrollBarSlider).center();
    QTest::mousePress(&bar, Qt::LeftButton, {}, from);
    QTest::mouseMove(&bar, from + QPoint(10, 0));
    // How far ten pixels carry the bar depends on the style's track, so the figure is taken from
    // the bar and not fixed here.
    const std::int32_t dragged = bar.Position();
    ASSERT_GT(dragged, 0);
    bar.hide();  // the release goes nowhere
    // Hiding has to supply the two closing codes that the release would have brought.
    EXPECT_EQ(bar.Codes(), (std::vector<int>{SB_THUMBTRACK, SB_THUMBPOSITION, SB_ENDSCROLL}));
    EXPECT_FALSE(bar.isSliderDown());
    ShowBar(bar);
    bar.Forget();
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.Part(QStyle::SC_ScrollBarAddLine).center());
    // One step on from the dragged position shows both that hiding kept it and that the bar takes
    // clicks again.
    EXPECT_EQ(bar.Position(), dragged + 1);
    EXPECT_EQ(bar.Codes(), (std::vector<int>{SB_LINEDOWN, SB_ENDSCROLL}));
}

TEST(TScrollBar, WheelScrollsByLines) {
    VqProbe bar;
    MakeMoney(bar);
    bar.SetPosition(100);
    bar.Forget();
    const QPoint at(5, 5);
    // An angle of -120 is one notch of a common wheel, turned towards the user. The pixel distance
    // is left empty, so the angle is what counts.
    QWheelEvent down(at, bar.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&bar, &down);
    // The number of lines is a setting of the application. With 3 the bar goes from 100 to 103 and
    // reports three SB_LINEDOWN, then a single SB_ENDSCROLL.
    const int lines = QApplication::wheelScrollLines();
    EXPECT_EQ(bar.Position(), 100 + lines);
    std::vector<int> codes(lines, SB_LINEDOWN);
    codes.push_back(SB_ENDSCROLL);
    EXPECT_EQ(bar.Codes(), codes);
}

// Drags the thumb from the start of its track to the middle, in one move.
// With Min 0 and an odd Max the middle pixel stands for exactly (Max + 1) / 2.
template <class Bar>
void DragThumbToMiddle(Bar& bar) {
    // The pixels the thumb can travel: the groove's width less the thumb's. An odd number has no
    // middle pixel, so the loop widens the bar until the number is even, which replaces any width
    // set before.
    int span = 0;
    for (int w = 400; w < 410; ++w) {
        bar.resize(w, bar.height());
        span = bar.Part(QStyle::SC_ScrollBarGroove).width() -
               bar.Part(QStyle::SC_ScrollBarSlider).width();
        if (span % 2 == 0) break;
    }
    ASSERT_EQ(span % 2, 0);
    // The bar must still stand at Min here. Gripping the thumb at its centre and moving by half
    // the span then puts it exactly halfway.
    const QPoint from = bar.Part(QStyle::SC_ScrollBarSlider).center();
    const QPoint to = from + QPoint(span / 2, 0);
    QTest::mousePress(&bar, Qt::LeftButton, {}, from);
    QTest::mouseMove(&bar, to);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, to);
}

struct DragCase {
    const char* name;
    // The test sets Max to twice this less 1. For 500000 that is 999999, whose half, 499999.5,
    // rounds up to the target.
    std::int32_t target;
    std::int32_t onPlainBar;  // what the 16-bit notification makes of it
};

void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }

class ThumbDrag : public ::testing::TestWithParam<DragCase> {};

// The subclassed bar must deliver the full figure, also where it does not fit into 16 bits.
TEST_P(ThumbDrag, ArrivesWhole) {
    const DragCase& c = GetParam();
    VqProbe bar;
    bar.SetMax(2 * c.target - 1);
    ShowBar(bar);
    bar.Forget();
    DragThumbToMiddle(bar);
    EXPECT_EQ(bar.Position(), c.target);
    EXPECT_EQ(bar.value(), c.target);
    // One change while dragging; the release keeps the position.
    EXPECT_EQ(bar.Changes, std::vector{c.target});
    EXPECT_EQ(bar.Scrolls, (std::vector<std::pair<int, int>>{{SB_THUMBTRACK, c.target},
                                                             {SB_THUMBPOSITION, c.target},
                                                             {SB_ENDSCROLL, c.target}}));
}

// The same drag on the base class keeps the low 16 bits, read as signed, and then clamps to the
// range. No records are compared, so nothing needs forgetting.
TEST_P(ThumbDrag, OnThePlainBarGoesThrough16Bits) {
    const DragCase& c = GetParam();
    Probe<TScrollBar> bar;
    bar.SetMax(2 * c.target - 1);
    ShowBar(bar);
    DragThumbToMiddle(bar);
    EXPECT_EQ(bar.Position(), c.onPlainBar);
}

// 500000 less seven times 65536 is 41248, which reads as -24288 and is clamped to 0; 40000 reads
// as -25536 and ends at 0 too. 1000 fits and comes through unchanged.
INSTANTIATE_TEST_SUITE_P(Positions, ThumbDrag,
                         ::testing::Values(DragCase{"Money500000", 500000, 0},
                                           DragCase{"Upper16BitHalf40000", 40000, 0},
                                           DragCase{"Above16Bits70000", 70000, 70000 - 65536},
                                           DragCase{"Small1000", 1000, 1000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TVqScrollBar, DraggedPastThePageLimitStopsThere) {
    VqProbe bar;
    bar.SetMax(199);       // the middle stands for 100
    bar.SetPageSize(150);  // the last whole page starts at 50
    ShowBar(bar);
    bar.Forget();
    DragThumbToMiddle(bar);
    EXPECT_EQ(bar.Position(), 50);
    // The drag asks for 100 but is already held at 50 while tracking, so the release finds nothing
    // left to change.
    EXPECT_EQ(bar.Changes, std::vector<std::int32_t>{50});
    EXPECT_EQ(bar.Scrolls, (std::vector<std::pair<int, int>>{
                               {SB_THUMBTRACK, 50}, {SB_THUMBPOSITION, 50}, {SB_ENDSCROLL, 50}}));
}

// ---- PageSize and the keyboard focus -----------------------------------------

struct FocusCase {
    const char* name;
    // When false, the line edit above the bar holds the focus.
    bool barFocused;
    bool barEnabled;
    bool barVisible;
};

void PrintTo(const FocusCase& c, std::ostream* os) { *os << c.name; }

class PageSizeFocus : public ::testing::TestWithParam<FocusCase> {};

TEST_P(PageSizeFocus, NeitherLosesNorTakesTheFocus) {
    const FocusCase& c = GetParam();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new QLineEdit(&window);
    auto* bar = new TVqScrollBar(&window);
    layout->addWidget(edit);
    layout->addWidget(bar);
    window.show();
    window.activateWindow();
    // Until the window is active the application has no focus widget to compare with.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    (c.barFocused ? static_cast<QWidget*>(bar) : edit)->setFocus();
    // Done after the focus is given. Qt takes the focus from a widget that is disabled or hidden,
    // so the cases that do either leave it with the edit.
    bar->setEnabled(c.barEnabled);
    bar->setVisible(c.barVisible);
    QWidget* const focused = QApplication::focusWidget();
    // Makes sure the case really starts with the focus where it claims, or the comparison at the
    // end would prove nothing.
    ASSERT_EQ(focused, c.barFocused ? static_cast<QWidget*>(bar) : edit);

    bar->SetPageSize(20);
    EXPECT_EQ(bar->PageSize(), 20);
    // The page size is also handed to Qt's page step, which sizes the thumb.
    EXPECT_EQ(bar->pageStep(), 20);
    EXPECT_EQ(QApplication::focusWidget(), focused);
}

INSTANTIATE_TEST_SUITE_P(States, PageSizeFocus,
                         ::testing::Values(FocusCase{"Focused", true, true, true},
                                           FocusCase{"NotFocused", false, true, true},
                                           FocusCase{"Disabled", false, false, true},
                                           FocusCase{"Hidden", false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TVqScrollBar, SamePageSizeAgainChangesNothing) {
    VqProbe bar;
    bar.SetPageSize(20);
    // A mark that differs from 20: if setting the same size again were passed on to Qt, the 7
    // would be overwritten.
    bar.setPageStep(7);  // stands in for whatever the thumb shows now
    bar.SetPageSize(20);
    EXPECT_EQ(bar.pageStep(), 7);
    bar.SetPageSize(-4);  // outside the range: no page
    EXPECT_EQ(bar.PageSize(), 0);
    EXPECT_EQ(bar.pageStep(), 0);
    EXPECT_TRUE(bar.Changes.empty());
}

// ---- In a form description -------------------------------------------------------

TEST(TVqScrollBar, WorksPromotedInAForm) {
    QWidget form;
    Ui::VqScrollForm ui;
    // Creates the bar as a child of the form, which owns it, and applies the properties written in
    // the form description.
    ui.setupUi(&form);
    TVqScrollBar* bar = ui.VqScrollBar1;
    EXPECT_EQ(bar->Kind(), TScrollBar::sbHorizontal);
    EXPECT_EQ(bar->geometry(), QRect(128, 88, 73, 9));
    EXPECT_EQ(bar->Max(), 999999);
    EXPECT_EQ(bar->LargeChange(), 10000);
    EXPECT_EQ(bar->PageSize(), 0);
    // Going from 0 to 10000 shows that the LargeChange from the form drives the bar and is not
    // merely stored.
    QTest::keyClick(bar, Qt::Key_PageDown);
    EXPECT_EQ(bar->Position(), 10000);
}

}  // namespace
