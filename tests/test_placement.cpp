#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <climits>
#include <optional>
#include <vector>

#include "placement/placement.h"
#include "placement/screenfit.h"
#include "platform/core/registry.h"
#include "support/testutil.h"
#include "test_placement.h"

namespace {

struct RestoreCase {
    const char* name;
    std::optional<QByteArray> store;  // nullopt: no store file at all
    std::vector<std::string> calls;
    TPosition position;
};

void PrintTo(const RestoreCase& c, std::ostream* os) { *os << c.name; }

std::vector<RestoreCase> RestoreCases() {
    return {
        {"NoStore", std::nullopt, {}, poScreenCenter},
        {"OnlyTheOtherWindowsKey",
         "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QEL\\ROBNA_E\\Aboutman]\n"
         "\"Top\"=dword:00000001\n\"Left\"=dword:00000001\n"
         "\"Width\"=dword:00000001\n\"Height\"=dword:00000001\n",
         {},
         poScreenCenter},
        {"SameKeyUnderCurrentUserIsNotUsed",
         "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\QEL\\ROBNA_E\\UNIT1]\n"
         "\"Top\"=dword:00000001\n\"Left\"=dword:00000001\n"
         "\"Width\"=dword:00000001\n\"Height\"=dword:00000001\n",
         {},
         poScreenCenter},
        {"TopAndLeftOnly",
         Unit1Store("\"Top\"=dword:0000000a\n\"Left\"=dword:00000014"),
         {"SetTop 10", "SetLeft 20"},
         poScreenCenter},
        {"HeightStoredAsText",
         Unit1Store("\"Top\"=dword:0000000a\n\"Left\"=dword:00000014\n"
                    "\"Width\"=dword:0000012c\n\"Height\"=\"100\""),
         {"SetTop 10", "SetLeft 20", "SetWidth 300"},
         poScreenCenter},
        {"MissingTopStopsAtOnce",
         Unit1Store("\"Left\"=dword:00000014\n\"Width\"=dword:0000012c\n"
                    "\"Height\"=dword:000000c8"),
         {},
         poScreenCenter},
        {"AllFourOffTheScreenInAnyFileOrder",
         Unit1Store("\"Height\"=dword:000001e0\n\"Width\"=dword:00000280\n"
                    "\"Left\"=dword:ffffb1e0\n\"Top\"=dword:00002710"),
         {"SetTop 10000", "SetLeft -20000", "SetWidth 640", "SetHeight 480",
          "SetPosition poDesigned"},
         poDesigned},
    };
}

class RestoreTable : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(RestoreTable, AppliesEachValueAsRead) {
    const RestoreCase& c = GetParam();
    StoreFixture fx;
    if (c.store) WriteAll(fx.Store(), *c.store);
    const QStringList before = fx.Entries();
    FakeWindow w(1, 2, 3, 4);
    RestoreWindowPlacement(w, kUnit1);
    EXPECT_EQ(w.Calls(), c.calls);
    EXPECT_EQ(w.CurrentPosition(), c.position);
    // A restore only reads: the store is neither created nor touched.
    EXPECT_EQ(fx.Entries(), before);
    if (c.store) {
        EXPECT_EQ(ReadAll(fx.Store()), *c.store);
    }
}

INSTANTIATE_TEST_SUITE_P(Placement, RestoreTable, ::testing::ValuesIn(RestoreCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// First run: the save creates the key with its parents and exactly the four
// integers, and the next restore brings back every one, negatives included.
TEST(Placement, FirstSaveThenRestoreRoundTrip) {
    StoreFixture fx;
    FakeWindow closing(-4, -4, 640, 480);
    SaveWindowPlacement(closing, kUnit1);
    EXPECT_EQ(closing.Calls(), (std::vector<std::string>{"Top", "Left", "Width", "Height"}));
    EXPECT_EQ(ReadAll(fx.Store()), QByteArray(R"(REGEDIT4

[HKEY_LOCAL_MACHINE\SOFTWARE]

[HKEY_LOCAL_MACHINE\SOFTWARE\QEL]

[HKEY_LOCAL_MACHINE\SOFTWARE\QEL\ROBNA_E]

[HKEY_LOCAL_MACHINE\SOFTWARE\QEL\ROBNA_E\UNIT1]
"Top"=dword:fffffffc
"Left"=dword:fffffffc
"Width"=dword:00000280
"Height"=dword:000001e0

)"));

    FakeWindow opening(1, 2, 3, 4);
    RestoreWindowPlacement(opening, kUnit1);
    EXPECT_EQ(opening.Calls(),
              (std::vector<std::string>{"SetTop -4", "SetLeft -4", "SetWidth 640", "SetHeight 480",
                                        "SetPosition poDesigned"}));

    // The other window's key sits beside it and leaves this one alone.
    FakeWindow about(5, 6, 7, 8);
    SaveWindowPlacement(about, kAboutman);
    FakeWindow again(1, 2, 3, 4);
    RestoreWindowPlacement(again, kUnit1);
    EXPECT_EQ(again.Calls(), opening.Calls());
}

// A window's text value (the editor's last folder) goes into its key after
// the four placement values and comes back with the restore, whether or not
// the placement itself could be restored.
TEST(Placement, ATextValueTravelsWithThePlacement) {
    StoreFixture fx;
    FakeWindow closing(1, 2, 3, 4);
    const TPlacementText folder{QStringLiteral("LastFolder"), QStringLiteral(R"(C:\a "b")")};
    SaveWindowPlacement(closing, kUnit1, &folder);
    const QByteArray saved = ReadAll(fx.Store());
    EXPECT_TRUE(
        saved.endsWith("\"Height\"=dword:00000004\n\"LastFolder\"=\"C:\\\\a \\\"b\\\"\"\n\n"))
        << saved.toStdString();

    TPlacementText read{QStringLiteral("LastFolder"), {}};
    FakeWindow opening(0, 0, 0, 0);
    RestoreWindowPlacement(opening, kUnit1, &read);
    EXPECT_EQ(read.Value, folder.Value);
    EXPECT_EQ(opening.CurrentPosition(), poDesigned);

    // Nothing to store: the value in the key stays as it was.
    TPlacementText none{QStringLiteral("LastFolder"), {}};
    SaveWindowPlacement(closing, kUnit1, &none);
    EXPECT_EQ(ReadAll(fx.Store()), saved);

    struct Case {
        const char* name;
        QByteArray store;
        QString value;
    };
    const Case cases[] = {
        {"PlacementIncomplete", Unit1Store("\"Top\"=dword:00000001\n\"LastFolder\"=\"/saves\""),
         "/saves"},
        {"NotAText", Unit1Store("\"LastFolder\"=dword:00000001"), ""},
        {"Missing", Unit1Store("\"Top\"=dword:00000001"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(fx.Store(), c.store);
        TPlacementText text{QStringLiteral("LastFolder"), QStringLiteral("stale")};
        FakeWindow w(0, 0, 0, 0);
        EXPECT_NO_THROW(RestoreWindowPlacement(w, kUnit1, &text));
        EXPECT_EQ(text.Value, c.value);
    }
}

TEST(Placement, SaveIntoUnwritableStoreIsSilent) {
    StoreFixture fx;
    WriteAll(fx.Dir() + "/plain", "not a folder");
    fx.UseStore(fx.Dir() + "/plain/registry.reg");
    FakeWindow w(1, 2, 3, 4);
    EXPECT_NO_THROW(SaveWindowPlacement(w, kUnit1));
    // The key could not be opened, so the very first write failed.
    EXPECT_EQ(w.Calls(), (std::vector<std::string>{"Top"}));
    EXPECT_EQ(fx.Entries(), QStringList{"plain"});
}

QByteArray Utf16(const QByteArray& utf8) {
    QByteArray out("\xFF\xFE");
    for (const QChar c : QString::fromUtf8(utf8)) {
        out += static_cast<char>(c.unicode() & 0xFF);
        out += static_cast<char>(c.unicode() >> 8);
    }
    return out;
}

struct ForeignStoreCase {
    const char* name;
    QByteArray store;
    bool holdsAboutman;  // the About window's key, complete
};

void PrintTo(const ForeignStoreCase& c, std::ostream* os) { *os << c.name; }

const char kAboutmanKey[] =
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\QEL\\ROBNA_E\\Aboutman]\r\n"
    "\"Top\"=dword:00000005\r\n\"Left\"=dword:00000006\r\n"
    "\"Width\"=dword:00000007\r\n\"Height\"=dword:00000008";

// Stores that the editor's save once spoiled: after saving the editor window
// both windows come back where they were closed, and the file keeps its own
// format.
class ForeignStoreTable : public ::testing::TestWithParam<ForeignStoreCase> {};

TEST_P(ForeignStoreTable, BothWindowsComeBack) {
    const ForeignStoreCase& c = GetParam();
    StoreFixture fx;
    WriteAll(fx.Store(), c.store);
    const std::vector<std::string> aboutCalls =
        c.holdsAboutman ? std::vector<std::string>{"SetTop 5", "SetLeft 6", "SetWidth 7",
                                                   "SetHeight 8", "SetPosition poDesigned"}
                        : std::vector<std::string>{};
    FakeWindow about(1, 2, 3, 4);
    RestoreWindowPlacement(about, kAboutman);
    EXPECT_EQ(about.Calls(), aboutCalls);

    FakeWindow closing(-4, -4, 640, 480);
    SaveWindowPlacement(closing, kUnit1);

    FakeWindow editor(1, 2, 3, 4);
    RestoreWindowPlacement(editor, kUnit1);
    EXPECT_EQ(editor.Calls(),
              (std::vector<std::string>{"SetTop -4", "SetLeft -4", "SetWidth 640", "SetHeight 480",
                                        "SetPosition poDesigned"}));
    FakeWindow again(1, 2, 3, 4);
    RestoreWindowPlacement(again, kAboutman);
    EXPECT_EQ(again.Calls(), aboutCalls);
    // The new key is written in the file's own encoding.
    const QByteArray after = ReadAll(fx.Store());
    const QByteArray header = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\QEL\\ROBNA_E\\UNIT1]";
    if (c.store.startsWith("\xFF\xFE")) {
        EXPECT_EQ(after.size() % 2, 0);
        EXPECT_EQ(after.indexOf(Utf16(header).mid(2)) % 2, 0);
    } else {
        EXPECT_TRUE(after.contains(header));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Placement, ForeignStoreTable,
    ::testing::Values(
        // The editor's key ends the file with a hex value still asking for
        // its next line.
        ForeignStoreCase{"UnfinishedValueAtTheEnd",
                         "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QEL\\ROBNA_E\\UNIT1]\n"
                         "\"X\"=hex:01,\\",
                         false},
        // The file was cut between the CR and the LF of its last line.
        ForeignStoreCase{"CutBetweenCrAndLf", QByteArray("REGEDIT4\r\n\r\n") + kAboutmanKey + "\r",
                         true},
        // What the system's registry editor exports today.
        ForeignStoreCase{"Version5InUtf16",
                         Utf16(QByteArray("Windows Registry Editor Version 5.00\r\n\r\n") +
                               kAboutmanKey + "\r\n\r\n"),
                         true}),
    [](const auto& info) { return std::string(info.param.name); });

// Screens as their available areas, the values a window asks for, and the
// frame it gets.
struct FitCase {
    const char* name;
    QList<QRect> areas;
    TFrameRequest request;
    QRect frame;
    bool kept;
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

const QRect kScreen(0, 0, 1280, 1024);
const QRect kRight(1280, 0, 1920, 1080);  // a second screen to its right
const QSize kEditor(427, 494);

TFrameRequest Stored(std::int64_t left, std::int64_t top, std::int64_t width, std::int64_t height,
                     TFitRule rule = TFitRule::Reachable, int home = 0) {
    TFrameRequest r;
    r.Left = left;
    r.Top = top;
    r.Width = width;
    r.Height = height;
    r.Rule = rule;
    r.Least = kEditor;
    r.Caption = 20;
    r.Home = home;
    return r;
}

// The editor centred on the screen: where a first run puts it.
const QRect kCentred(426, 265, 427, 494);

std::vector<FitCase> FitCases() {
    // One case a line or two, as a table reads.
    // clang-format off
    return {
        // Partly beyond the edges, the title bar still there to take hold of.
        {"CornerAtMinusFourKept", {kScreen}, Stored(-4, -4, 427, 494), {-4, -4, 427, 494}, true},
        {"BorderOverTheRightEdgeKept", {kScreen}, Stored(861, 10, 427, 494),
         {861, 10, 427, 494}, true},
        {"MoreThanHalfOnScreenKept", {kScreen}, Stored(100, 760, 427, 494),
         {100, 760, 427, 494}, true},
        {"TitleBarAcrossTwoScreensKept", {kScreen, kRight}, Stored(1000, 100, 600, 494),
         {1000, 100, 600, 494}, true},
        // Out of reach: centred as without a stored place, the size kept.
        {"LeftBeyondTheScreen", {kScreen}, Stored(2000, 100, 427, 494), kCentred, false},
        {"FortyPixelsLeftOnScreen", {kScreen}, Stored(1240, 100, 427, 494), kCentred, false},
        {"TitleBarPastTheRightEdge", {kScreen}, Stored(873, 10, 427, 494), kCentred, false},
        {"TitleBarAboveTheScreen", {kScreen}, Stored(100, -12, 427, 494), kCentred, false},
        {"LessThanHalfOnScreen", {kScreen}, Stored(100, 800, 427, 494), kCentred, false},
        {"MinimisedAtMinus32000", {kScreen}, Stored(-32000, -32000, 500, 600),
         {390, 212, 500, 600}, false},
        {"UnderATopPanel", {QRect(0, 24, 1280, 1000)}, Stored(100, 4, 427, 494),
         {426, 277, 427, 494}, false},
        {"NearestScreenIsTheSecond", {kScreen, kRight}, Stored(3300, 100, 427, 494),
         {2026, 293, 427, 494}, false},
        // Scale 2 on a 1024 x 768 screen: the stored place puts the buttons off
        // it, and the layout is taller than the screen.
        {"ScaledScreenTooSmall", {QRect(0, 0, 512, 384)}, Stored(429, 266, 427, 494),
         {42, 0, 427, 384}, false},
        // Sizes: at least the layout's, at most the screen's.
        {"ShrunkWindowGrowsToItsLayout", {kScreen}, Stored(100, 100, 200, 150),
         {100, 100, 427, 494}, true},
        {"HugeSizeBoundedByTheScreen", {kScreen}, Stored(0, 0, 100000, 100000), kScreen, true},
        {"HugeSizeOnTheScreenItLandsOn", {kScreen, kRight}, Stored(1280, 0, 100000, 100000),
         kRight, true},
        {"AllAtIntMax", {kScreen}, Stored(INT_MAX, INT_MAX, INT_MAX, INT_MAX), kScreen, false},
        {"AllAtIntMin", {kScreen}, Stored(INT_MIN, INT_MIN, INT_MIN, INT_MIN), kCentred, false},
        {"NothingStoredCentredOnItsOwnScreen", {kScreen, kRight},
         Stored(5, 5, 427, 494, TFitRule::Centred, 1), {2026, 293, 427, 494}, false},
        {"CentredTooBigForTheScreen", {QRect(0, 0, 512, 384)},
         Stored(0, 0, 427, 494, TFitRule::Centred), {42, 0, 427, 384}, false},
        // A move by the program goes where it says, the size bounded, the far
        // edge still within the range of a coordinate.
        {"ExactFarOff", {kScreen}, Stored(INT_MAX, -20, 100000, 300, TFitRule::Exact),
         {1 << 24, -20, 1280, 494}, false},
        {"ExactOffTheScreenKept", {kScreen}, Stored(-3000, 5, 427, 494, TFitRule::Exact),
         {-3000, 5, 427, 494}, true},
        {"NoScreenAtAll", {}, Stored(-32000, 0, 5, 5), {0, 0, 427, 494}, false},
    };
    // clang-format on
}

class FitTable : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitTable, PlacesTheFrame) {
    const FitCase& c = GetParam();
    const TFrameFit fit = FitFrame(c.areas, c.request);
    EXPECT_EQ(fit.Frame, c.frame) << fit.Frame.x() << "," << fit.Frame.y() << " "
                                  << fit.Frame.width() << "x" << fit.Frame.height();
    EXPECT_EQ(fit.Kept, c.kept);
}

INSTANTIATE_TEST_SUITE_P(Placement, FitTable, ::testing::ValuesIn(FitCases()),
                         [](const auto& info) { return std::string(info.param.name); });

QMargins FrameOf(const QWidget& w) {
    return w.windowHandle() ? w.windowHandle()->frameMargins() : QMargins();
}

// The real window: values set before the first show are what is read back
// and what the window gets once it is on the screen, frame included (the
// offscreen platform draws a frame of its own and keeps frames on the screen
// unless told where the frame goes).
TEST(FormPlacement, ValuesSetBeforeShowAreApplied) {
    QWidget w;
    w.resize(300, 200);
    w.move(5, 6);
    TFormPlacement p(&w);
    // Unset values read the window's own.
    EXPECT_EQ(p.Width(), 300);
    EXPECT_EQ(p.Height(), 200);
    EXPECT_EQ(p.Left(), 5);
    EXPECT_EQ(p.Top(), 6);
    EXPECT_EQ(p.Position(), poScreenCenter);

    p.SetTop(-4);
    p.SetLeft(-4);
    p.SetWidth(500);
    p.SetHeight(350);
    p.SetPosition(poDesigned);
    EXPECT_EQ(p.Top(), -4);
    EXPECT_EQ(p.Left(), -4);
    EXPECT_EQ(p.Width(), 500);
    EXPECT_EQ(p.Height(), 350);

    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QRect wanted(-4, -4, 500, 350);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.frameGeometry() == wanted; }))
        << "frame at " << w.frameGeometry().x() << "," << w.frameGeometry().y() << " "
        << w.frameGeometry().width() << "x" << w.frameGeometry().height();
    EXPECT_EQ(QRect(p.Left(), p.Top(), p.Width(), p.Height()), wanted);
    const QMargins m = FrameOf(w);
    EXPECT_EQ(w.size(), QSize(500 - m.left() - m.right(), 350 - m.top() - m.bottom()));

    // Once shown, each writer changes the live window and keeps the rest.
    p.SetHeight(300);
    EXPECT_EQ(QRect(p.Left(), p.Top(), p.Width(), p.Height()), QRect(-4, -4, 500, 300));
}

TEST(FormPlacement, CentredKeepingRestoredSize) {
    StoreFixture fx;
    WriteAll(fx.Store(), Unit1Store("\"Top\"=dword:0000000a\n\"Left\"=dword:00000014\n"
                                    "\"Width\"=dword:0000012c\n\"Height\"=\"100\""));
    QWidget w;
    w.resize(200, 150);
    TFormPlacement p(&w);
    RestoreWindowPlacement(p, kUnit1);
    EXPECT_EQ(p.Position(), poScreenCenter);
    EXPECT_EQ(p.Left(), 20);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The restored outer width, the designed client height.
    const QMargins m = FrameOf(w);
    const QSize outer(300, 150 + m.top() + m.bottom());
    const QRect area = w.screen()->availableGeometry();
    const QRect wanted(area.left() + (area.width() - outer.width()) / 2,
                       area.top() + (area.height() - outer.height()) / 2, outer.width(),
                       outer.height());
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.frameGeometry() == wanted; }));
    EXPECT_EQ(w.height(), 150);
}

// Restore, show, close: the next run finds the window where it was.
TEST(FormPlacement, RestoreShowSaveRoundTrip) {
    StoreFixture fx;
    WriteAll(fx.Store(), Unit1Store("\"Top\"=dword:00000032\n\"Left\"=dword:0000003c\n"
                                    "\"Width\"=dword:00000190\n\"Height\"=dword:0000012c"));
    const QByteArray stored = ReadAll(fx.Store());
    QWidget w;
    w.resize(200, 150);
    TFormPlacement p(&w);
    RestoreWindowPlacement(p, kUnit1);
    EXPECT_EQ(p.Position(), poDesigned);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.frameGeometry() == QRect(60, 50, 400, 300); }));
    SaveWindowPlacement(p, kUnit1);
    EXPECT_EQ(ReadAll(fx.Store()), stored);
}

// Whatever the store holds, the window comes up whole on its screen, at
// least at its designed size, and the next close stores where it stood.
TEST(FormPlacement, AnyStoredValuesComeUpOnTheScreen) {
    struct Case {
        const char* name;
        int top, left, width, height;
    };
    const Case cases[] = {
        {"AllAtIntMax", INT_MAX, INT_MAX, INT_MAX, INT_MAX},
        {"AllAtIntMin", INT_MIN, INT_MIN, INT_MIN, INT_MIN},
        {"Huge", 16, 16, 100000, 100000},
        {"Minimised", -32000, -32000, 320, 240},
        {"LeftBeyondTheScreen", 100, 5000, 400, 300},
        {"Shrunk", 10, 10, 50, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture fx;
        const auto dword = [](int v) {
            return QByteArray::number(static_cast<unsigned>(v), 16).rightJustified(8, '0');
        };
        WriteAll(fx.Store(), Unit1Store("\"Top\"=dword:" + dword(c.top) + "\n\"Left\"=dword:" +
                                        dword(c.left) + "\n\"Width\"=dword:" + dword(c.width) +
                                        "\n\"Height\"=dword:" + dword(c.height)));
        QWidget w;
        w.resize(300, 200);
        TFormPlacement p(&w);
        RestoreWindowPlacement(p, kUnit1);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        const QRect area = w.screen()->availableGeometry();
        EXPECT_TRUE(QTest::qWaitFor([&] { return area.contains(w.frameGeometry()); }))
            << "frame at " << w.frameGeometry().x() << "," << w.frameGeometry().y() << " "
            << w.frameGeometry().width() << "x" << w.frameGeometry().height();
        EXPECT_GE(w.width(), 300);
        EXPECT_GE(w.height(), 200);
        SaveWindowPlacement(p, kUnit1);
        FakeWindow read(0, 0, 0, 0);
        RestoreWindowPlacement(read, kUnit1);
        EXPECT_EQ(QRect(read.Left(), read.Top(), read.Width(), read.Height()), w.frameGeometry());
    }
}

}  // namespace
