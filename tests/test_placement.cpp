#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <optional>
#include <vector>

#include "editor/placement.h"
#include "platform/registry.h"
#include "support/testutil.h"

namespace {

const QString kUnit1 = QStringLiteral("SOFTWARE\\QEL\\ROBNA_E\\UNIT1");
const QString kAboutman = QStringLiteral("SOFTWARE\\QEL\\ROBNA_E\\Aboutman");

// A window that records every call made on it, in order.
class FakeWindow : public TPlacementWindow {
public:
    FakeWindow(int top, int left, int width, int height)
        : m_top(top), m_left(left), m_width(width), m_height(height) {}
    int Top() const override { return Get("Top", m_top); }
    void SetTop(int v) override { Set("SetTop", m_top, v); }
    int Left() const override { return Get("Left", m_left); }
    void SetLeft(int v) override { Set("SetLeft", m_left, v); }
    int Width() const override { return Get("Width", m_width); }
    void SetWidth(int v) override { Set("SetWidth", m_width, v); }
    int Height() const override { return Get("Height", m_height); }
    void SetHeight(int v) override { Set("SetHeight", m_height, v); }
    TPosition Position() const override {
        m_calls.push_back("Position");
        return m_position;
    }
    void SetPosition(TPosition v) override {
        m_calls.push_back(v == poDesigned ? "SetPosition poDesigned"
                                          : "SetPosition poScreenCenter");
        m_position = v;
    }
    const std::vector<std::string>& Calls() const { return m_calls; }
    TPosition CurrentPosition() const { return m_position; }

private:
    int Get(const char* name, int v) const {
        m_calls.push_back(name);
        return v;
    }
    void Set(const char* name, int& field, int v) {
        m_calls.push_back(std::string(name) + " " + std::to_string(v));
        field = v;
    }
    int m_top, m_left, m_width, m_height;
    TPosition m_position = poScreenCenter;
    mutable std::vector<std::string> m_calls;
};

QByteArray Unit1Store(const char* values) {
    return QByteArray("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QEL\\ROBNA_E\\UNIT1]\n") +
           values + "\n";
}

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

// A write that fails halfway: what was written before stays, and nothing
// after it is written even where it would fit.
TEST(Placement, SaveStopsAtFirstFailedWrite) {
    StoreFixture fx;
    const QByteArray before =
        Unit1Store("\"Top\"=dword:00000001\n\"Width\"=dword:00000003\n\"Height\"=dword:00000004");
    WriteAll(fx.Store(), before);
    const int rc = RunWithFileSizeLimit(before.size(), [] {
        FakeWindow w(10, 20, 30, 40);
        try {
            SaveWindowPlacement(w, kUnit1);
        } catch (...) {
            return 1;
        }
        return w.Calls() == std::vector<std::string>{"Top", "Left"} ? 0 : 2;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ReadAll(fx.Store()), Unit1Store("\"Top\"=dword:0000000a\n\"Width\"=dword:00000003\n"
                                              "\"Height\"=dword:00000004"));
}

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

}  // namespace
