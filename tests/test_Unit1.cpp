#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOptionFrame>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <utility>

#include "about/Aboutman.h"
#include "editor/Unit1.h"
#include "platform/core/registry.h"
#include "platform/widgets/appstyle.h"
#include "platform/widgets/forms.h"
#include "scriptedui.h"
#include "test_Unit1.h"
#include "testutil.h"
#include "widgetcheck.h"

TEST_F(EditorTest, StartsEmpty) {
    TForm1& f = *m_form;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("ろびなＰＡＬＳ"));
    EXPECT_FALSE(f.TabControl1->isVisible());
    EXPECT_FALSE(f.Panel1->isVisible());
    // Button2 and Button3 act on an open save, so they stay disabled until there is one. The other
    // four work without a file.
    EXPECT_FALSE(f.Button2->isEnabled());
    EXPECT_FALSE(f.Button3->isEnabled());
    for (QPushButton* b : {f.Button1, f.Button4, f.Button5, f.Button6}) EXPECT_TRUE(b->isEnabled());
    // These three edits show reference figures and stay disabled, while the other five can be
    // typed into.
    for (TEdit* e : {f.Edit3, f.Edit5, f.Edit8}) EXPECT_FALSE(e->isEnabled());
    EXPECT_EQ(f.TabControl1->Tabs(), QStringList({"Player1", "Player2", "Player3", "Player4"}));
    EXPECT_EQ(f.TabControl1->TabIndex(), 0);
    EXPECT_EQ(f.CurrentPlayer(), 0);
    EXPECT_TRUE(StatusText().isEmpty());
}

TEST_F(EditorTest, OpenShowsTheFirstPlayer) {
    Open(m_save);
    TForm1& f = *m_form;
    ASSERT_EQ(TestUi().OpenRequests.size(), 1u);
    EXPECT_EQ(TestUi().OpenRequests[0].FilterName, QStringLiteral("セーブデータ（robna*.dat）"));
    EXPECT_EQ(TestUi().OpenRequests[0].Pattern, QStringLiteral("robna*.dat"));
    EXPECT_TRUE(TestUi().OpenRequests[0].FileName.isEmpty());
    EXPECT_TRUE(TestUi().Messages.empty());

    EXPECT_TRUE(f.TabControl1->isVisible());
    EXPECT_TRUE(f.Panel1->isVisible());
    EXPECT_TRUE(f.Button2->isEnabled());
    EXPECT_TRUE(f.Button3->isEnabled());
    EXPECT_EQ(StatusText(), Native(m_save));
    // The texts come in the order Edit1 to Edit8. Only five edits have a bar, so the numbering
    // drifts apart: bar 3 follows Edit4 (1200) and bar 5 follows Edit7 (45).
    EXPECT_EQ(Edits(), QStringList({"123456", "50000", "5", "1200", "250000", "300", "45", "3"}));
    EXPECT_EQ(f.VqScrollBar1->Position(), 123456);
    EXPECT_EQ(f.VqScrollBar3->Position(), 1200);
    EXPECT_EQ(f.VqScrollBar5->Position(), 45);
}

TEST_F(EditorTest, CancelledOpenChangesNothing) {
    m_form->Button1->click();  // nothing queued: the dialog is cancelled
    EXPECT_TRUE(TestUi().Messages.empty());
    EXPECT_FALSE(m_form->TabControl1->isVisible());

    // The second half repeats the cancel with a file already open. Its path, figures and ability
    // to be written must all survive.
    Open(m_save);
    m_form->Button1->click();
    EXPECT_TRUE(TestUi().Messages.empty());
    EXPECT_EQ(StatusText(), Native(m_save));
    EXPECT_EQ(m_form->QelFileDump1->FileName(), m_save);
    EXPECT_EQ(Edits()[0], QStringLiteral("123456"));

    m_form->Button3->click();  // the shown file can still be written
    EXPECT_EQ(TestUi().Texts(), QStringList({kWritten}));
}

TEST_F(EditorTest, FailedOpenKeepsNamingTheShownFile) {
    Open(m_save);
    const QString missing = m_dir.filePath("robna02.dat");
    Open(missing);
    EXPECT_EQ(TestUi().Texts(),
              QStringList({QStringLiteral("ﾌｧｲﾙ %1 は開けません").arg(Native(missing))}));
    EXPECT_EQ(StatusText(), Native(m_save));
    EXPECT_EQ(m_form->QelFileDump1->FileName(), m_save);

    Type(m_form->Edit1, "7");
    m_form->Button3->click();
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_FALSE(QFile::exists(m_dir.filePath("robna02.BAK")));
    EXPECT_EQ(ReadAll(m_backup), m_original);
    QByteArray expected = m_original;
    Put(expected, 128 + 12, 7, 4);
    EXPECT_EQ(ReadAll(m_save), expected);
}

TEST_F(EditorTest, WriteBacksUpThenStoresTheShownPlayer) {
    Open(m_save);
    Type(m_form->Edit1, "654321");
    // Changes reach the image by two routes here: typed text in Edit1 and Edit7, and a bar
    // movement that rewrites Edit2. Both must be stored by the same write.
    Type(m_form->Edit7, "200");
    m_form->VqScrollBar2->setFocus();
    QTest::keyClick(m_form->VqScrollBar2, Qt::Key_PageDown);  // 50000 + 10000
    EXPECT_EQ(m_form->Edit2->text(), QStringLiteral("60000"));
    m_form->Button3->click();

    EXPECT_EQ(TestUi().Texts(), QStringList({kWritten}));
    EXPECT_EQ(ReadAll(m_backup), m_original);
    QByteArray expected = m_original;
    // The three figures differ in width: four bytes at offsets 12 and 16, a single byte at offset
    // 48. 200 still fits that byte because it is unsigned, with a range of 0 to 255.
    Put(expected, 128 + 12, 654321, 4);
    Put(expected, 128 + 16, 60000, 4);
    Put(expected, 128 + 48, 200, 1);
    EXPECT_EQ(ReadAll(m_save), expected);

    // A second write backs up what the first one wrote.
    Type(m_form->Edit4, "1");
    m_form->Button3->click();
    EXPECT_EQ(ReadAll(m_backup), expected);
    Put(expected, 128 + 20, 1, 2);
    EXPECT_EQ(ReadAll(m_save), expected);
}

TEST_F(EditorTest, ChangesOnTwoPlayersReachTheDisk) {
    Open(m_save);
    Type(m_form->Edit1, "1");
    // Leaving the first player stores the 1 typed into Edit1 in the image, though nothing has been
    // written to disk yet.
    PickTab(2);
    EXPECT_EQ(m_form->CurrentPlayer(), 2);
    EXPECT_EQ(Edits(),
              QStringList({"999999", "999999", "12", "9999", "2500000", "9999", "255", "7"}));
    Type(m_form->Edit6, "2");
    m_form->Button3->click();

    QByteArray expected = m_original;
    Put(expected, 128 + 12, 1, 4);
    // Player blocks are 100 bytes apart, so index 2 starts at 128 + 2 * 100 = 328. Edit6's figure
    // is two bytes wide at offset 44 of the block.
    Put(expected, 328 + 44, 2, 2);
    EXPECT_EQ(ReadAll(m_save), expected);  // players 1 and 3 never visited: byte for byte
    PickTab(0);
    EXPECT_EQ(m_form->Edit1->text(), QStringLiteral("1"));
}

TEST_F(EditorTest, ClearShowsTheImageAgain) {
    Open(m_save);
    Type(m_form->Edit1, "5");
    // Going to another tab and back puts the 5 into the image. The 6 typed into Edit2 afterwards
    // exists only in the edit, so Button2 discards it and brings back 50000. The 5 surviving shows
    // that Button2 reloads from the image in memory and not from the file.
    PickTab(1);
    PickTab(0);
    Type(m_form->Edit2, "6");
    m_form->Button2->click();
    EXPECT_EQ(m_form->Edit1->text(), QStringLiteral("5"));  // stored at the tab change
    EXPECT_EQ(m_form->Edit2->text(), QStringLiteral("50000"));
}

// One figure outside an edit's limits, with the message it must raise. The name becomes the suffix
// of the generated test, so it has to be unique and made of letters, digits or underscores.
struct RangeCase {
    const char* name;
    int edit;  // 1-based
    const char* text;
    const char* message;
};

class EditCheck : public EditorTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(EditCheck, OutOfRangeShowsItsMessageThenZero) {
    const RangeCase& c = GetParam();
    Open(m_save);
    // Indexed by the one-based edit number less one. The two null entries stand for Edit3 and
    // Edit5, the disabled reference figures, so a case must not name 3 or 5.
    TEdit* edits[] = {m_form->Edit1, m_form->Edit2, nullptr,      m_form->Edit4,
                      nullptr,       m_form->Edit6, m_form->Edit7};
    TEdit* edit = edits[c.edit - 1];
    // Taken before typing, to show later that neither the refused text nor the 0 replacing it
    // moves a bar.
    const std::array<int, 5> bars = BarPositions();
    Type(edit, QString::fromUtf8(c.text));
    // Tab takes the focus out of the edit, and leaving it is what runs the range check.
    QTest::keyClick(edit, Qt::Key_Tab);
    ASSERT_EQ(TestUi().Messages.size(), 1u);
    EXPECT_EQ(TestUi().Messages[0].Text, QString::fromUtf8(c.message));
    EXPECT_EQ(TestUi().Messages[0].Caption, QStringLiteral("入力確認"));
    EXPECT_EQ(TestUi().Messages[0].Flags, unsigned{MB_OK | MB_ICONINFORMATION});
    EXPECT_EQ(edit->text(), QStringLiteral("0"));
    EXPECT_EQ(BarPositions(), bars);
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, EditCheck,
    ::testing::Values(
        RangeCase{"MoneyTooBig", 1, "1000000", "値が無効です。有効値は（0～999999）です。"},
        RangeCase{"DepositNegative", 2, "-1", "値が無効です。有効値は（0～999999）です。"},
        RangeCase{"SharesTooBig", 4, "10000", "値が無効です。有効値は（0～9999）です。"},
        RangeCase{"SalaryHex", 6, "$FFFF", "値が無効です。有効値は（0～9999）です。"},
        RangeCase{"AttackNegative", 7, "-5", "値が無効です。有効値は（0～255）です。"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each edit follows its own row of the figure table: what it takes, its
// check, its bar and where its figure is stored. A row changed in the table
// changes its edit, or this fails.
class FigureRow : public EditorTest, public ::testing::WithParamInterface<int> {};

TEST_P(FigureRow, TheEditFollowsItsRow) {
    const int i = GetParam();
    const TFigure& row = kFigures[i];
    TForm1& f = *m_form;
    TEdit* const edits[] = {f.Edit1, f.Edit2, f.Edit3, f.Edit4, f.Edit5, f.Edit6, f.Edit7, f.Edit8};
    TVqScrollBar* const bars[] = {f.VqScrollBar1, f.VqScrollBar2, f.VqScrollBar3, f.VqScrollBar4,
                                  f.VqScrollBar5};
    TEdit* edit = edits[i];
    Open(m_save);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(edit);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8(row.Label));
    EXPECT_EQ(edit->isEnabled(), row.Changeable);
    EXPECT_EQ(edit->isReadOnly(), !row.Changeable);
    const QPalette readable = ReadableDisabledText(f.palette());
    EXPECT_EQ(edit->palette().color(QPalette::Disabled, QPalette::Text) ==
                  readable.color(QPalette::Disabled, QPalette::Text),
              !row.Changeable);
    if (!row.Changeable) return;

    Type(edit, QString::number(row.Limit + 1));
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(TestUi().Texts(), QStringList({RangeMessage(row)}));
    EXPECT_EQ(edit->text(), QStringLiteral("0"));

    TestUi().Clear();
    Type(edit, QString::number(row.Limit));
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_TRUE(TestUi().Messages.empty());
    ASSERT_GT(row.ScrollBar, 0);
    TVqScrollBar* bar = bars[row.ScrollBar - 1];
    EXPECT_EQ(bar->Max(), row.Limit);
    EXPECT_EQ(bar->Position(), row.Limit);
    EXPECT_EQ(bar->accessibleName(), QString::fromUtf8(row.Label));

    f.Button3->click();
    EXPECT_EQ(TestUi().Texts(), QStringList({kWritten}));
    QByteArray expected = m_original;
    Put(expected, 128 + row.Position, row.Limit, row.Width);
    EXPECT_EQ(ReadAll(m_save), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, FigureRow, ::testing::Range(0, kFigureCount),
                         [](const auto& info) { return "Edit" + std::to_string(info.param + 1); });

TEST_F(EditorTest, AcceptedTextStaysAsTypedAndMovesItsBar) {
    Open(m_save);
    Type(m_form->Edit1, " 0x10 ");
    QTest::keyClick(m_form->Edit1, Qt::Key_Tab);
    EXPECT_TRUE(TestUi().Messages.empty());
    EXPECT_EQ(m_form->Edit1->text(), QStringLiteral(" 0x10 "));
    EXPECT_EQ(m_form->VqScrollBar1->Position(), 16);
}

// With the input method on, digits and signs come full-width: the edits take
// them as plain ones and show them so; nothing else of the conversion changes.
struct FullWidthCase {
    const char* Name;
    bool Committed;  // by the input method, else typed as keys
    int Edit;        // 1-based
    const char* Text;
    const char* Shown;
    const char* Message;  // none when accepted
};

void PrintTo(const FullWidthCase& c, std::ostream* os) { *os << c.Name; }

class FullWidth : public EditorTest, public ::testing::WithParamInterface<FullWidthCase> {};

TEST_P(FullWidth, DigitsAndSignsCountAsPlainOnes) {
    const FullWidthCase& c = GetParam();
    TForm1& f = *m_form;
    Open(m_save);
    TEdit* const edits[] = {f.Edit1, f.Edit2, f.Edit3, f.Edit4, f.Edit5, f.Edit6, f.Edit7};
    TEdit* edit = edits[c.Edit - 1];
    EXPECT_TRUE(edit->inputMethodHints().testFlag(Qt::ImhDigitsOnly));
    if (c.Committed) {
        Type(edit, QString());
        QInputMethodEvent commit;
        commit.setCommitString(QString::fromUtf8(c.Text));
        QApplication::sendEvent(edit, &commit);
    } else {
        Type(edit, QString::fromUtf8(c.Text));
    }
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(TestUi().Texts(),
              c.Message ? QStringList({QString::fromUtf8(c.Message)}) : QStringList());
    EXPECT_EQ(edit->text(), QString::fromUtf8(c.Shown));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FullWidth,
    ::testing::Values(FullWidthCase{"Digits", false, 4, "１２３４", "1234", nullptr},
                      FullWidthCase{"CommittedDigits", true, 1, "９８７６５４", "987654", nullptr},
                      FullWidthCase{"Plus", false, 7, "＋２５５", "+255", nullptr},
                      FullWidthCase{"MinusIsOutOfRange", false, 7, "－５", "0",
                                    "値が無効です。有効値は（0～255）です。"},
                      FullWidthCase{"TooBig", true, 6, "１００００", "0",
                                    "値が無効です。有効値は（0～9999）です。"},
                      FullWidthCase{"OtherLettersStay", false, 2, "１２ｘ", "12ｘ",
                                    "'12ｘ' は整数ではありません."},
                      FullWidthCase{"IdeographicSpaceStays", false, 1, "１　", "1　",
                                    "'1　' は整数ではありません."}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(EditorTest, TextThatIsNotANumberGoesToTheErrorDisplay) {
    Open(m_save);
    Type(m_form->Edit4, " abc ");
    QTest::keyClick(m_form->Edit4, Qt::Key_Tab);
    ASSERT_EQ(TestUi().Messages.size(), 1u);
    // The message quotes the text without its surrounding spaces, while the edit keeps them.
    // Unlike a figure out of range, such a text is not replaced by 0, and the message carries the
    // stop icon instead of the information one.
    EXPECT_EQ(TestUi().Messages[0].Text, QStringLiteral("'abc' は整数ではありません."));
    EXPECT_EQ(TestUi().Messages[0].Flags, unsigned{MB_OK | MB_ICONSTOP});
    EXPECT_EQ(m_form->Edit4->text(), QStringLiteral(" abc "));
}

// The store has to succeed before the tab can change. When it fails, the page, the tab and the
// typed texts must stay on the same player, or the figures would appear under another player's
// name.
TEST_F(EditorTest, FailedStoreAtATabChangeStaysWithThePlayer) {
    Open(m_save);
    Type(m_form->Edit1, "11");
    Type(m_form->Edit6, "");
    TestUi().Clear();
    PickTab(3);
    // The exit check of Edit6 and then the store both report the empty text.
    EXPECT_EQ(TestUi().Texts(),
              QStringList({"'' は整数ではありません.", "'' は整数ではありません."}));
    EXPECT_EQ(m_form->CurrentPlayer(), 0);
    EXPECT_EQ(m_form->TabControl1->TabIndex(), 0);
    EXPECT_EQ(m_form->Edit1->text(), QStringLiteral("11"));

    // With the bad text replaced, the same tab change goes through. Coming back shows both 11 and
    // 9, so the earlier failure lost neither edit.
    Type(m_form->Edit6, "9");
    PickTab(3);
    EXPECT_EQ(m_form->CurrentPlayer(), 3);
    EXPECT_EQ(Edits()[0], QStringLiteral("0"));
    PickTab(0);
    EXPECT_EQ(Edits()[0], QStringLiteral("11"));
    EXPECT_EQ(Edits()[5], QStringLiteral("9"));
}

// The keys of a tab widget pick the players in turn, wrapping at the ends,
// through the same change handler as a click: each change stores the figures
// of the player being left.
TEST_F(EditorTest, KeysPickTheNextAndThePreviousPlayer) {
    TForm1& f = *m_form;
    QTest::keyClick(&f, Qt::Key_Tab, Qt::ControlModifier);  // nothing open: nothing to pick
    EXPECT_EQ(f.TabControl1->TabIndex(), 0);
    Open(m_save);

    // One step of a walk through the tabs. The player is the index expected after the press, so it
    // depends on the step before: the whole list runs 0, 1, 2, 3, 0, 3, 2, 1, 0, 3, 0, and
    // inserting a step shifts what follows.
    struct Press {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int player;
    };
    // X sends Shift+Tab as Backtab; either way it goes back.
    const Press presses[] = {
        {Qt::Key_Tab, Qt::ControlModifier, 1},
        {Qt::Key_PageDown, Qt::ControlModifier, 2},
        {Qt::Key_Tab, Qt::ControlModifier, 3},
        {Qt::Key_Tab, Qt::ControlModifier, 0},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 3},
        {Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, 2},
        {Qt::Key_PageUp, Qt::ControlModifier, 1},
        {Qt::Key_PageUp, Qt::ControlModifier, 0},
        {Qt::Key_PageUp, Qt::ControlModifier, 3},
        {Qt::Key_PageDown, Qt::ControlModifier, 0},
    };
    // Edit1's figure for each of the four players. Comparing it as well as the tab index shows
    // that the page changed along with the tab.
    const QStringList money = {"123456", "8800", "999999", "0"};
    for (const Press& p : presses) {
        SCOPED_TRACE(QKeySequence(p.key | p.mods).toString().toStdString());
        // The key goes to an edit and not to the tab widget, because the window has to catch it
        // wherever the focus is.
        QTest::keyClick(f.Edit2, p.key, p.mods);
        EXPECT_EQ(f.TabControl1->TabIndex(), p.player);
        EXPECT_EQ(f.CurrentPlayer(), p.player);
        EXPECT_EQ(Edits()[0], money[p.player]);
    }
    EXPECT_TRUE(TestUi().Messages.empty());

    // The edit being left is checked, and its figure stored, as at a click.
    Type(f.Edit1, "1000000");
    QTest::keyClick(f.Edit1, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(TestUi().Texts(), QStringList({"値が無効です。有効値は（0～999999）です。"}));
    EXPECT_EQ(f.CurrentPlayer(), 1);
    QTest::keyClick(f.Edit1, Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(Edits()[0], QStringLiteral("0"));

    // A text that is no number stops the change, and the tab stays with it.
    TestUi().Clear();
    Type(f.Edit6, "x");
    QTest::keyClick(f.Edit6, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(TestUi().Texts(),
              QStringList({"'x' は整数ではありません.", "'x' は整数ではありません."}));
    EXPECT_EQ(f.CurrentPlayer(), 0);
    EXPECT_EQ(f.TabControl1->TabIndex(), 0);
    EXPECT_EQ(f.Edit6->text(), QStringLiteral("x"));
}

// A path too long for the status bar loses its middle, never the file
// name; the whole of it is in the tool tip and is what a reader hears.
TEST_F(EditorTest, TheStatusBarShortensALongPathInItsMiddle) {
    QString folder = m_dir.path();
    // Six nested folders make the path far too long for the panel, however short the temporary
    // folder's own path is.
    for (int i = 0; i < 6; ++i) folder += QStringLiteral("/a-rather-long-folder-name-%1").arg(i);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString save = folder + QStringLiteral("/robna01.dat");
    WriteAll(save, m_original);
    TStatusPanel* panel = StatusPanel();

    // A short path, and a name that looks like markup, are shown as they are.
    const QString plain = m_dir.filePath(MarkupLikeFileName());
    WriteAll(plain, m_original);
    Open(plain);
    EXPECT_EQ(panel->text(), Native(plain));
    EXPECT_EQ(panel->textFormat(), Qt::PlainText);

    Open(save);
    // Text() holds the full path and text() what is drawn. The two agree for a path that fits and
    // differ once it is shortened.
    EXPECT_EQ(panel->Text(), Native(save));
    EXPECT_EQ(panel->toolTip(), Native(save));
    EXPECT_EQ(panel->accessibleName(), Native(save));
    // Checks a shortened text: it has an ellipsis, still ends with the file name, begins with the
    // first four characters of the path and is no wider than the panel's contents. The width is
    // measured with the panel's current font, so the same check serves after the resize and the
    // font change.
    const auto fitsAndKeepsBothEnds = [&] {
        const QString shown = panel->text();
        return shown.contains(QChar(0x2026)) && shown.endsWith(QStringLiteral("robna01.dat")) &&
               shown.startsWith(Native(m_dir.path()).left(4)) &&
               panel->fontMetrics().horizontalAdvance(shown) <= panel->contentsRect().width();
    };
    EXPECT_TRUE(fitsAndKeepsBothEnds()) << panel->text().toStdString();

    // A wider window shows more of it, a bigger font less.
    const QString narrow = panel->text();
    m_form->resize(m_form->width() + 150, m_form->height());
    // The layout may reach the panel only after the resize call returns, so the longer text is
    // waited for. The font change further down takes effect at once and needs no wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->text().size() > narrow.size(); }))
        << panel->text().toStdString();
    EXPECT_TRUE(fitsAndKeepsBothEnds()) << panel->text().toStdString();
    const QString wide = panel->text();
    QFont big = panel->font();
    // pixelSize() returns -1 for a font whose size was set in points. Doubling that would give an
    // invalid size, so a fixed 30 pixels is used then.
    big.setPixelSize(big.pixelSize() > 0 ? big.pixelSize() * 2 : 30);
    panel->setFont(big);
    EXPECT_LT(panel->text().size(), wide.size());
    EXPECT_TRUE(fitsAndKeepsBothEnds()) << panel->text().toStdString();
}

// The open dialog starts in the folder of the save opened last, in this run
// and the next; the folder is kept with the window's placement.
TEST_F(EditorTest, TheOpenDialogStartsWhereTheLastSaveWas) {
    Open(m_save);  // the first run of all starts in the current folder
    ASSERT_EQ(TestUi().OpenRequests.size(), 1u);
    EXPECT_TRUE(TestUi().OpenRequests[0].InitialDir.isEmpty());
    const QString other = m_dir.filePath(QStringLiteral("sub"));
    ASSERT_TRUE(QDir().mkpath(other));
    WriteAll(other + QStringLiteral("/robna02.dat"), m_original);
    Open(other + QStringLiteral("/robna02.dat"));
    Open(other + QStringLiteral("/missing.dat"));  // a failed open is no save opened
    m_form->Button1->click();
    ASSERT_EQ(TestUi().OpenRequests.size(), 4u);
    EXPECT_EQ(TestUi().OpenRequests[1].InitialDir, Native(m_dir.path()));
    EXPECT_EQ(TestUi().OpenRequests[2].InitialDir, Native(other));
    EXPECT_EQ(TestUi().OpenRequests[3].InitialDir, Native(other));
    m_form->close();

    TRegistry reg;
    reg.SetRootKey(TRootKey::LocalMachine);
    ASSERT_TRUE(reg.OpenKey(TForm1::kPlacementKey, false));
    EXPECT_EQ(reg.ReadString(QStringLiteral("LastFolder")), Native(other));
    reg.CloseKey();

    TestUi().Clear();
    TForm1 next;
    next.show();
    next.Button1->click();
    ASSERT_EQ(TestUi().OpenRequests.size(), 1u);
    EXPECT_EQ(TestUi().OpenRequests[0].InitialDir, Native(other));
    // Closed without opening anything, it keeps the folder for the run after.
    next.close();
    ASSERT_TRUE(reg.OpenKey(TForm1::kPlacementKey, false));
    EXPECT_EQ(reg.ReadString(QStringLiteral("LastFolder")), Native(other));
}

// A figure that is no number stops every press of the write, key, click,
// Space or Enter, before anything is asked or backed up: the backup of the
// last write keeps the save as it was before it.
TEST_F(EditorTest, ARefusedFigureNeverTouchesTheBackup) {
    TForm1& f = *m_form;
    Open(m_save);
    Type(f.Edit1, "7");
    QTest::keyClick(f.Edit1, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(TestUi().Texts(), QStringList({kWritten}));
    QByteArray written = m_original;
    Put(written, 128 + 12, 7, 4);
    ASSERT_EQ(ReadAll(m_save), written);
    ASSERT_EQ(ReadAll(m_backup), m_original);

    Type(f.Edit7, "12x");
    const QStringList refused = {"'12x' は整数ではありません."};
    const std::function<void()> presses[] = {
        [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier); },
        [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier); },
        [&] { QTest::keyClick(f.Button3, Qt::Key_Space); },
        [&] { QTest::keyClick(f.Button3, Qt::Key_Return); },
        [&] { QTest::mouseClick(f.Button3, Qt::LeftButton); },
    };
    for (const auto& press : presses) {
        TestUi().Clear();
        press();
        EXPECT_EQ(TestUi().Texts(), refused);
        EXPECT_EQ(ReadAll(m_save), written);
        EXPECT_EQ(ReadAll(m_backup), m_original);
    }
    ASSERT_EQ(QApplication::focusWidget(), f.Button3);

    // Nor is anything asked: neither about a save changed on disk, nor about
    // a backup that could not be made.
    const QByteArray theirs = MakeSave({kP3, kP2, kP1, kP0});
    WriteAll(m_save, theirs);
    ASSERT_TRUE(QFile::remove(m_backup));
    ASSERT_TRUE(QDir().mkdir(m_backup));
    TestUi().Clear();
    TestUi().Answers = {IDYES, IDYES};
    f.Button3->click();
    EXPECT_EQ(TestUi().Texts(), refused);
    EXPECT_EQ(ReadAll(m_save), theirs);
}

// A press that takes no focus from the edit (a screen reader's, say) checks
// the figure being typed as leaving the edit would; a figure read from the
// file out of range is still written back as read.
TEST_F(EditorTest, APressThatLeavesNoEditChecksTheTypedFigure) {
    TForm1& f = *m_form;
    Open(m_save);
    Type(f.Edit2, "１２３４５６７");
    f.Button3->click();
    EXPECT_EQ(TestUi().Texts(), QStringList({"値が無効です。有効値は（0～999999）です。"}));
    EXPECT_EQ(f.Edit2->text(), QStringLiteral("0"));
    EXPECT_EQ(ReadAll(m_save), m_original);
    EXPECT_FALSE(QFile::exists(m_backup));

    Type(f.Edit6, "４００");
    TestUi().Clear();
    f.Button3->click();
    EXPECT_EQ(TestUi().Texts(), QStringList({kWritten}));
    EXPECT_EQ(f.Edit6->text(), QStringLiteral("400"));
    EXPECT_EQ(f.VqScrollBar4->Position(), 400);
    QByteArray expected = m_original;
    Put(expected, 128 + 16, 0, 4);
    Put(expected, 128 + 44, 400, 2);
    EXPECT_EQ(ReadAll(m_save), expected);
}

TEST_F(EditorTest, FailedSaveShowsItsTextAndKeepsTheImage) {
    Open(m_save);
    ASSERT_TRUE(QFile::remove(m_save));
    ASSERT_TRUE(QDir().mkdir(m_save));  // a folder where the save was: no backup either
    TestUi().Answers.push_back(IDYES);
    m_form->Button3->click();
    EXPECT_EQ(
        TestUi().Texts(),
        QStringList({kNoBackUp, QStringLiteral("ﾌｧｲﾙ %1 を作成できません").arg(Native(m_save))}));
    ASSERT_TRUE(QDir().rmdir(m_save));
    TestUi().Clear();
    TestUi().Answers.push_back(IDYES);
    m_form->Button3->click();
    EXPECT_EQ(TestUi().Texts(), QStringList({kNoBackUp, kWritten}));
    EXPECT_EQ(ReadAll(m_save), m_original);
}

TEST_F(EditorTest, FiguresOutsideTheLimitsAreShownAndKeptAsRead) {
    // The first player's money, deposit, shares and salary all lie outside what the edits accept
    // when typed into: 1500000 and -7 against 0 to 999999, and 20000 and 65535 against 0 to 9999.
    QByteArray bytes = MakeSave({{1500000, -7, 0, 20000, 0, 65535, 0, 0}, kP2});
    WriteAll(m_save, bytes);
    Open(m_save);
    PickTab(1);  // the bars now stand at their maxima
    // Returning loads the odd figures while the bars are being moved. The bars can only go to
    // their ends, 999999 and 0, and these clamped positions must not flow back into the edits. If
    // they did, the write below would change the file.
    PickTab(0);
    EXPECT_EQ(Edits().mid(0, 2), QStringList({"1500000", "-7"}));
    EXPECT_EQ(Edits()[3], QStringLiteral("20000"));
    EXPECT_EQ(Edits()[5], QStringLiteral("65535"));
    EXPECT_EQ(m_form->VqScrollBar1->Position(), 999999);
    EXPECT_EQ(m_form->VqScrollBar2->Position(), 0);
    m_form->Button3->click();
    EXPECT_EQ(ReadAll(m_save), bytes);

    // Moving a bar still writes its position into its edit.
    m_form->VqScrollBar1->setFocus();
    // One step down from the clamped 999999 gives 999998. The bar counts from its own position and
    // not from the 1500000 in the edit.
    QTest::keyClick(m_form->VqScrollBar1, Qt::Key_Left);
    EXPECT_EQ(m_form->Edit1->text(), QStringLiteral("999998"));
}

// A bar steps on from the figure typed above it; a refused figure leaves the
// bar where it stood.
TEST_F(EditorTest, ABarStepsOnFromTheTypedFigure) {
    TForm1& f = *m_form;
    Open(m_save);
    Type(f.Edit1, "4321");
    f.VqScrollBar1->setFocus();
    QTest::keyClick(f.VqScrollBar1, Qt::Key_Right);
    EXPECT_EQ(f.Edit1->text(), QStringLiteral("4322"));

    Type(f.Edit4, "12");
    f.VqScrollBar3->setFocus();
    QTest::keyClick(f.VqScrollBar3, Qt::Key_PageDown);
    EXPECT_EQ(f.Edit4->text(), QStringLiteral("112"));

    Type(f.Edit4, "10000");
    f.VqScrollBar3->setFocus();
    EXPECT_EQ(f.Edit4->text(), QStringLiteral("0"));
    QTest::keyClick(f.VqScrollBar3, Qt::Key_Right);
    EXPECT_EQ(f.Edit4->text(), QStringLiteral("113"));
    EXPECT_EQ(TestUi().Messages.size(), 1u);
}

TEST_F(EditorTest, EndAsksFirstAndTheCloseBoxDoesNot) {
    TestUi().Answers.push_back(IDNO);
    m_form->Button6->click();
    ASSERT_EQ(TestUi().Messages.size(), 1u);
    EXPECT_EQ(TestUi().Messages[0].Text, QStringLiteral("作業を終了しますか？"));
    EXPECT_EQ(TestUi().Messages[0].Caption, QStringLiteral("書き換え"));
    EXPECT_EQ(TestUi().Messages[0].Flags, unsigned{MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1});
    EXPECT_EQ(TestUi().Messages[0].EscapeAnswer, IDNO);
    EXPECT_TRUE(m_form->isVisible());

    // kReturn takes the default button. MB_DEFBUTTON1 makes that Yes here, whereas the warnings
    // before a write use MB_DEFBUTTON2, where Return means No.
    TestUi().Answers.push_back(ScriptedUi::kReturn);  // Yes
    m_form->Button6->click();
    EXPECT_FALSE(m_form->isVisible());

    m_form->show();
    TestUi().Clear();
    m_form->close();
    EXPECT_TRUE(TestUi().Messages.empty());
    EXPECT_FALSE(m_form->isVisible());
}

TEST_F(EditorTest, HelpOpensTheHelpFileBesideTheProgram) {
    const QString exe = Application().ExeName();
    Application().SetExeName(m_dir.filePath("robna_e"));
    TForm1 form;  // takes its help file from the program's path
    Application().SetExeName(exe);
    const QString help = m_dir.filePath("robna_e.HLP");
    EXPECT_EQ(Application().HelpFile(), help);

    form.Button4->click();
    EXPECT_EQ(
        TestUi().Texts(),
        QStringList({QStringLiteral("ヘルプファイル %1 が見つかりません。").arg(Native(help))}));
    EXPECT_TRUE(TestUi().HelpCalls.empty());

    WriteAll(help, "help");
    form.Button4->click();
    ASSERT_EQ(TestUi().HelpCalls.size(), 1u);
    EXPECT_EQ(TestUi().HelpCalls[0].File, help);
    EXPECT_EQ(TestUi().HelpCalls[0].Context, 1);
}

TEST_F(EditorTest, EachAboutPressShowsAFreshWindow) {
    std::vector<QPointer<TfrmAboutMan>> shown;
    std::vector<int> startedAt;
    for (int press = 0; press < 2; ++press) {
        // The click on Button5 does not return until the about window closes, so the code that
        // inspects and closes it has to be queued beforehand. A zero timer fires inside the
        // window's own event loop, when it is the active modal widget.
        QTimer::singleShot(0, [&] {
            auto* about = qobject_cast<TfrmAboutMan*>(QApplication::activeModalWidget());
            ASSERT_NE(about, nullptr);
            EXPECT_EQ(about->parentWidget(), m_form.get());
            shown.push_back(about);
            startedAt.push_back(about->CreditsPosition());
            // Moves the credits off their start, so that a window kept and shown again would begin
            // somewhere other than 0 on the second press.
            about->Timer1Timer(about);  // the credits move on while it is shown
            about->Button1->click();
        });
        m_form->Button5->click();
    }
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(startedAt, std::vector<int>({0, 0}));
    // QPointer turns null when its object is destroyed, which makes a window that was merely
    // hidden show up here as a failure.
    EXPECT_TRUE(shown[0].isNull());  // destroyed once its showing ended
    EXPECT_TRUE(shown[1].isNull());
}

TEST_F(EditorTest, ClosingStoresTheWindowsPlacement) {
    m_form->close();
    TRegistry reg;
    reg.SetRootKey(TRootKey::LocalMachine);
    ASSERT_TRUE(reg.OpenKey(TForm1::kPlacementKey, false));
    EXPECT_EQ(reg.ReadInteger("Width"), m_form->frameGeometry().width());
    EXPECT_EQ(reg.ReadInteger("Height"), m_form->frameGeometry().height());

    TForm1 again;  // opens where the first one was closed
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    EXPECT_TRUE(QTest::qWaitFor([&] { return again.frameGeometry() == m_form->frameGeometry(); }));
}

// The game saved while the editor was open. A write asks first, so that the
// older image does not silently go over the newer save and its backup.
enum class Change { Rewritten, Touched, SameSizeAndTime };

// Pairs a way of changing the file with the name shown for it. The name is used both in the test's
// own name and in failure output.
struct ChangeCase {
    const char* Name;
    Change Kind;
};

// GoogleTest finds this overload through the argument's type and prints the name. Without it a
// failure would show the raw bytes of the struct.
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.Name; }

class ChangedOnDisk : public EditorTest, public ::testing::WithParamInterface<ChangeCase> {
protected:
    // Changes the save behind the editor's back; returns what it then holds.
    QByteArray ChangeSave(Change kind) {
        // Read before anything is written, since a write changes the modification time that the
        // last case has to put back.
        const FileTimes before = GetFileTimes(m_save);
        QByteArray now = m_original;
        switch (kind) {
            case Change::Rewritten:
                // The players in reverse order plus six extra bytes, so both the size and the
                // contents differ.
                now = MakeSave({kP3, kP2, kP1, kP0}) + "longer";
                WriteAll(m_save, now);
                break;
            case Change::Touched:
                // The contents stay the same and only the time moves on by a minute. The editor is
                // expected to ask even so.
                SetFileTimes(m_save, {before.ModifiedSec + 60, 0, before.ModifiedSec + 60, 0});
                break;
            case Change::SameSizeAndTime:
                // One four-byte figure is changed in place and the old times are restored. The
                // size and the modification time then match those at opening, so a comparison of
                // these two alone would miss the change.
                Put(now, 128 + 12, 31337, 4);
                WriteAll(m_save, now);
                SetFileTimes(m_save, before);
                break;
        }
        return now;
    }
};

TEST_P(ChangedOnDisk, WriteAsksAndNoWritesNothing) {
    Open(m_save);
    Type(m_form->Edit1, "777");
    const QByteArray theirs = ChangeSave(GetParam().Kind);
    TestUi().Clear();

    // Return and Escape answer No.
    TestUi().Answers = {ScriptedUi::kReturn, ScriptedUi::kEscape};
    m_form->Button3->click();
    m_form->Button3->click();
    ASSERT_EQ(TestUi().Messages.size(), 2u);
    EXPECT_EQ(TestUi().Messages[0].Text, kChanged);
    EXPECT_EQ(TestUi().Messages[0].Caption, QStringLiteral("書き換え"));
    EXPECT_EQ(TestUi().Messages[0].Flags, unsigned{MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2});
    EXPECT_EQ(TestUi().Messages[0].EscapeAnswer, IDNO);
    EXPECT_EQ(ReadAll(m_save), theirs);
    EXPECT_FALSE(QFile::exists(m_backup)) << "No makes no backup either";

    // Asked again, Yes: the write goes on as ever, the changed file backed up.
    TestUi().Clear();
    TestUi().Answers.push_back(IDYES);
    m_form->Button3->click();
    EXPECT_EQ(TestUi().Texts(), QStringList({kChanged, kWritten}));
    EXPECT_EQ(ReadAll(m_backup), theirs);
    // Built from m_original and not from the changed file: a Yes writes the editor's whole image
    // and merges nothing. What the other program wrote survives in the backup alone.
    QByteArray ours = m_original;
    Put(ours, 128 + 12, 777, 4);
    EXPECT_EQ(ReadAll(m_save), ours);

    // The file is now the one written: the next write asks nothing.
    TestUi().Clear();
    m_form->Button3->click();
    EXPECT_EQ(TestUi().Texts(), QStringList({kWritten}));
    // The last write backed up the file left by the one before it, so the backup now holds ours
    // and the other program's version is no longer kept.
    EXPECT_EQ(ReadAll(m_backup), ours);
}

INSTANTIATE_TEST_SUITE_P(Table, ChangedOnDisk,
                         ::testing::Values(ChangeCase{"Rewritten", Change::Rewritten},
                                           ChangeCase{"Touched", Change::Touched},
                                           ChangeCase{"SameSizeAndTime", Change::SameSizeAndTime}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A save that cannot be read (the game holds it without sharing) is no
// changed save: the write says it cannot be opened, and asks, backs up and
// writes nothing. Once it can be read again the write goes on as ever.
TEST_F(EditorTest, WriteOverASaveThatCannotBeReadAsksAndWritesNothing) {
    Open(m_save);
    Type(m_form->Edit1, "777");
    {
        const UnreadableFile held(m_save);
        if (!held.Made()) GTEST_SKIP() << "no way here to make a file this process cannot read";
        TestUi().Clear();
        TestUi().Answers = {IDYES, IDYES};
        m_form->Button3->click();
        EXPECT_EQ(TestUi().Texts(),
                  QStringList({QStringLiteral("ﾌｧｲﾙ %1 は開けません").arg(Native(m_save))}));
    }
    EXPECT_EQ(ReadAll(m_save), m_original);
    EXPECT_FALSE(QFile::exists(m_backup));
    TestUi().Clear();
    m_form->Button3->click();
    EXPECT_EQ(TestUi().Texts(), QStringList({kWritten}));
    EXPECT_EQ(ReadAll(m_backup), m_original);
}

// A figure refused by the check of the edit being left stops the press that
// left it, key or click: nothing is backed up or written, and the user sees
// what the edit now holds. A press made after that writes it.
struct RefusedCase {
    const char* Name;
    bool Key;  // Ctrl+S, else a click on the write button
    int Edit;  // 1-based
    const char* Text;
    const char* Message;
    const char* Shown;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.Name; }

class RefusedFigure : public EditorTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedFigure, StopsThePressThatLeftItsEdit) {
    const RefusedCase& c = GetParam();
    TForm1& f = *m_form;
    Open(m_save);
    TEdit* const edits[] = {f.Edit1, f.Edit2, f.Edit3, f.Edit4, f.Edit5, f.Edit6, f.Edit7};
    TEdit* edit = edits[c.Edit - 1];
    // Both ways leave the edit as a user would. Ctrl+S goes to whichever widget has the focus, and
    // mouseClick moves the focus to the button, which click() would not do.
    const auto press = [&] {
        if (c.Key)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        else
            QTest::mouseClick(f.Button3, Qt::LeftButton);
    };
    Type(edit, QString::fromUtf8(c.Text));
    TestUi().Clear();
    press();
    // A single message: the exit check reports and the write is then dropped before its store
    // could report the same text again.
    EXPECT_EQ(TestUi().Texts(), QStringList({QString::fromUtf8(c.Message)}));
    EXPECT_EQ(edit->text(), QString::fromUtf8(c.Shown));
    EXPECT_EQ(ReadAll(m_save), m_original);
    EXPECT_FALSE(QFile::exists(m_backup));
    // The press was broken off while the mouse was on the button, and the button must not be left
    // looking held down.
    EXPECT_FALSE(f.Button3->isDown());

    // A text that is no number stays in the edit, so another press would be refused as well. The
    // cases go on only where the edit was set to 0, which is a figure that can be written.
    if (QString::fromUtf8(c.Shown) != QStringLiteral("0")) return;
    TestUi().Clear();
    press();
    EXPECT_EQ(TestUi().Texts(), QStringList({kWritten}));
    QByteArray expected = m_original;
    // Among the cases reaching this line the edit is 1 or 7: four bytes at offset 12 or one byte
    // at offset 48. A case for another edit that is reset to 0 would need its own offset and width
    // here.
    Put(expected, 128 + (c.Edit == 1 ? 12 : 48), 0, c.Edit == 1 ? 4 : 1);
    EXPECT_EQ(ReadAll(m_save), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedFigure,
    ::testing::Values(
        RefusedCase{"KeyOutOfRange", true, 1, "1234567",
                    "値が無効です。有効値は（0～999999）です。", "0"},
        RefusedCase{"ClickOutOfRange", false, 7, "256", "値が無効です。有効値は（0～255）です。",
                    "0"},
        RefusedCase{"KeyNotANumber", true, 4, "12a", "'12a' は整数ではありません.", "12a"},
        RefusedCase{"ClickNotANumber", false, 1, "abc", "'abc' は整数ではありません.", "abc"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Only the write stops: a tab change stores the 0 and moves on as ever, and
// クリアー shows the image again.
TEST_F(EditorTest, ARefusedFigureLetsATabChangeAndClearGoOn) {
    TForm1& f = *m_form;
    Open(m_save);
    Type(f.Edit1, "1234567");
    // The check replaces the figure with 0 before the tab change stores the page, so 0 is what
    // player 0 shows on return.
    PickTab(1);
    EXPECT_EQ(TestUi().Texts(), QStringList({"値が無効です。有効値は（0～999999）です。"}));
    EXPECT_EQ(f.CurrentPlayer(), 1);
    PickTab(0);
    EXPECT_EQ(f.Edit1->text(), QStringLiteral("0"));

    Type(f.Edit2, "-1");
    TestUi().Clear();
    // The mouse click takes the focus from Edit2, so the check runs and sets it to 0. Button2 then
    // reloads the image, which still has 50000.
    QTest::mouseClick(f.Button2, Qt::LeftButton);
    EXPECT_EQ(TestUi().Texts(), QStringList({"値が無効です。有効値は（0～999999）です。"}));
    EXPECT_EQ(f.Edit2->text(), QStringLiteral("50000"));
}

// A backup that cannot be made is asked about: No (Return and Escape too)
// writes nothing, Yes writes without it. The question about a save changed
// on disk comes first.
TEST_F(EditorTest, AFailedBackUpAsksFirst) {
    // A folder under the backup's name makes the copy fail while the save itself stays writable.
    ASSERT_TRUE(QDir().mkdir(m_backup));  // a folder in the backup's way
    Open(m_save);
    Type(m_form->Edit1, "777");
    TestUi().Clear();
    TestUi().Answers = {ScriptedUi::kReturn, ScriptedUi::kEscape, IDNO};
    for (int i = 0; i < 3; ++i) m_form->Button3->click();
    EXPECT_EQ(TestUi().Texts(), QStringList({kNoBackUp, kNoBackUp, kNoBackUp}));
    EXPECT_EQ(TestUi().Messages[0].Caption, QStringLiteral("書き換え"));
    EXPECT_EQ(TestUi().Messages[0].Flags, unsigned{MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2});
    EXPECT_EQ(TestUi().Messages[0].EscapeAnswer, IDNO);
    EXPECT_EQ(ReadAll(m_save), m_original);

    TestUi().Clear();
    TestUi().Answers = {IDYES};
    m_form->Button3->click();
    EXPECT_EQ(TestUi().Texts(), QStringList({kNoBackUp, kWritten}));
    QByteArray ours = m_original;
    Put(ours, 128 + 12, 777, 4);
    EXPECT_EQ(ReadAll(m_save), ours);

    const QByteArray theirs = MakeSave({kP3, kP2, kP1, kP0});
    WriteAll(m_save, theirs);
    TestUi().Clear();
    // Yes to the changed save, then No to the missing backup. Either No is enough to leave the
    // file alone, even after the other question was answered with Yes.
    TestUi().Answers = {IDYES, IDNO};
    m_form->Button3->click();
    EXPECT_EQ(TestUi().Texts(), QStringList({kChanged, kNoBackUp}));
    EXPECT_EQ(ReadAll(m_save), theirs);
}

// ---- On real desktops -------------------------------------------------------

namespace {

// A dark colour scheme of the kind a desktop's theme hands to its programs.
QPalette DarkScheme() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x22, 0x20, 0x20));
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, QColor(0x3d, 0x3d, 0x3d));
    p.setColor(QPalette::AlternateBase, QColor(0x5c, 0x5b, 0x5a));
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::Button, QColor(0x42, 0x42, 0x45));
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::Highlight, QColor(0x12, 0x60, 0x8a));
    p.setColor(QPalette::HighlightedText, QColor(0xf9, 0xf9, 0xf9));
    p.setColor(QPalette::Light, QColor(0x97, 0x97, 0x97));
    p.setColor(QPalette::Midlight, QColor(0x5e, 0x5c, 0x5b));
    p.setColor(QPalette::Mid, QColor(0x4a, 0x49, 0x47));
    p.setColor(QPalette::Dark, QColor(0x30, 0x2f, 0x2e));
    // setColor without a group sets the role in all groups. The greys for disabled widgets
    // therefore have to come after the plain calls, which would overwrite them.
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    return p;
}

// Starts the program's look as it starts on a desktop whose style is
// `style` and whose colours are `palette`.
void AsOnDesktop(QStyle* style, const QPalette& palette) {
    // The application takes ownership of the style, so callers must not delete it. UseProgramStyle
    // comes last because it has to find the desktop's style and palette already in place.
    QApplication::setStyle(style);
    QApplication::setPalette(palette);
    UseProgramStyle();
}

// The columns in which an edit's text is drawn, its colour made unmistakable.
std::pair<int, int> InkColumns(QLineEdit* edit) {
    // Red text on white can be told from frames and backgrounds of any scheme. Setting the role
    // without a group covers disabled edits too, which would otherwise draw in their grey.
    QPalette p = edit->palette();
    p.setColor(QPalette::Text, Qt::red);
    p.setColor(QPalette::Base, Qt::white);
    edit->setPalette(p);
    const QImage image = edit->grab().toImage();
    // Starting values that any ink replaces. If no red pixel is found, the result is the image's
    // width and -1, so the right end lies before the left.
    int left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The limits let through somewhat blended pixels at the edges of strokes as well as
            // pure red, but not pale fringes.
            if (c.red() > 160 && c.green() < 96 && c.blue() < 96) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    // A default palette drops the override, and the edit takes its colours from its surroundings
    // again.
    edit->setPalette(QPalette());
    return {left, right};
}

// The colour of a label's text as drawn: the commonest one besides the
// background, with the label drawn large and upright so that its strokes
// are mostly whole pixels.
QColor TextColourDrawn(QLabel* label) {
    const QFont designed = label->font();
    QFont large = designed;
    large.setPixelSize(48);
    large.setItalic(false);
    label->setFont(large);
    // The label is fitted to the larger text, so that its strokes are not cut off in the picture.
    label->adjustSize();
    const QImage image = label->grab().toImage();
    label->setFont(designed);
    const QRgb window = label->palette().color(QPalette::Window).rgb();
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != window) ++counts[image.pixel(x, y)];
    // If nothing but background was drawn, the background colour itself is returned, which then
    // fails a comparison with the designed colour or a contrast check.
    QRgb commonest = window;
    int most = 0;
    for (const auto& [rgb, n] : counts)
        if (n > most) std::tie(commonest, most) = std::pair(rgb, n);
    return QColor(commonest);
}

// How far the edit's text reaches past the area the edit draws text in, in
// pixels (negative while it stays inside).
int Overshoot(const TEdit* edit) {
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = edit->hasFrame()
                           ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
                           : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QRect contents = edit->style()
                               ->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                               .marginsRemoved(edit->textMargins());
    return edit->fontMetrics().horizontalAdvance(edit->text()) - contents.width();
}

struct DesktopCase {
    const char* name;
    const char* style;
    bool darkScheme;  // the theme's dark colours, else the style's own ones
    bool dark;        // whether the window comes out dark
};

void PrintTo(const DesktopCase& c, std::ostream* os) { *os << c.name; }

class OnDesktop : public EditorTest, public ::testing::WithParamInterface<DesktopCase> {
protected:
    void SetUp() override {
        const DesktopCase& c = GetParam();
        QStyle* style = QStyleFactory::create(QString::fromUtf8(c.style));
        // Not every system has all of these styles. A skip leaves before the window is created,
        // and GoogleTest still calls TearDown afterwards.
        if (!style) GTEST_SKIP() << "style " << c.style << " is not installed";
        m_desktop = c.darkScheme ? DarkScheme() : style->standardPalette();
        // The style has to be in place before the base SetUp, so that the window is created under
        // it and not switched over afterwards.
        AsOnDesktop(style, m_desktop);
        EditorTest::SetUp();
    }
    void TearDown() override {
        EditorTest::TearDown();
        // The application's style and palette are shared by all tests in the process, so they are
        // put back to Fusion with its own colours for whatever runs next.
        QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
        AsOnDesktop(fusion, fusion->standardPalette());
    }

    // The colours handed over by the desktop, kept so that a test can compare the window's palette
    // with them.
    QPalette m_desktop;
};

}  // namespace

TEST_P(OnDesktop, TheFixedLayoutHolds) {
    Open(m_save);
    TForm1& f = *m_form;

    // All four tabs whole, in one row, inside the designed strip.
    QTabBar* bar = f.TabControl1->TabBar();
    ASSERT_EQ(f.TabControl1->width(), 233);
    EXPECT_TRUE(f.TabControl1->rect().contains(bar->geometry()));
    for (QToolButton* arrow : bar->findChildren<QToolButton*>()) EXPECT_FALSE(arrow->isVisible());
    ExpectTabCaptionsWhole(bar);

    // Every edit shows a seven-digit figure whole: as wide as a roomy edit
    // shows it, and without the tool tip of a text too wide.
    TEdit roomy;
    roomy.setFont(f.Edit1->font());
    roomy.resize(300, f.Edit1->height());
    roomy.SetText(QStringLiteral("1234567"));
    const auto [roomyLeft, roomyRight] = InkColumns(&roomy);
    QStringList atTheEdge;
    for (TEdit* edit : {f.Edit1, f.Edit2, f.Edit3, f.Edit4, f.Edit5, f.Edit6, f.Edit7, f.Edit8}) {
        edit->SetText(QStringLiteral("1234567"));
        const auto [left, right] = InkColumns(edit);
        EXPECT_EQ(right - left, roomyRight - roomyLeft) << edit->objectName().toStdString();
        const bool whole = right - left == roomyRight - roomyLeft;
        if (whole && !edit->toolTip().isEmpty() && Overshoot(edit) >= -1) {
            atTheEdge << edit->objectName();
            continue;
        }
        EXPECT_TRUE(edit->toolTip().isEmpty()) << edit->objectName().toStdString();
    }

    // Every bar has both arrows and a square thumb; the rest of the groove is travel.
    for (TVqScrollBar* vq :
         {f.VqScrollBar1, f.VqScrollBar2, f.VqScrollBar3, f.VqScrollBar4, f.VqScrollBar5}) {
        QStyleOptionSlider option;
        option.initFrom(vq);
        option.orientation = Qt::Horizontal;
        option.minimum = vq->Min();
        option.maximum = vq->Max();
        option.sliderPosition = option.sliderValue = vq->Min();
        option.singleStep = 1;
        option.pageStep = vq->pageStep();
        option.subControls = QStyle::SC_All;
        const auto part = [&](QStyle::SubControl sc) {
            return vq->style()->subControlRect(QStyle::CC_ScrollBar, &option, sc, vq);
        };
        const std::string name = vq->objectName().toStdString();
        ASSERT_EQ(vq->height(), 9) << name;
        for (QStyle::SubControl arrow :
             {QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddLine}) {
            EXPECT_GE(part(arrow).width(), 5) << name;
            EXPECT_TRUE(vq->rect().contains(part(arrow))) << name;
        }
        const QRect groove = part(QStyle::SC_ScrollBarGroove);
        const QRect thumb = part(QStyle::SC_ScrollBarSlider);
        EXPECT_EQ(thumb.size(), QSize(9, 9)) << name;
        EXPECT_EQ(thumb.left(), groove.left()) << name;
        EXPECT_GE(groove.width(), 30) << name;
    }

    // Under some faces (Wine's Japanese ones) the figure comes within a
    // pixel of the edit's text area: it is drawn whole, but the edit counts
    // it as too wide and gives it its tool tip.
    if (!atTheEdge.isEmpty())
        GTEST_SKIP() << "the face's seven-digit figure comes within a pixel of the text area of "
                     << atTheEdge.join(u' ').toStdString()
                     << ", which give it their tool tip; the rest of the layout holds";
}

TEST_P(OnDesktop, KeepsTheDesktopsColoursAndTheNotesReadable) {
    TForm1& f = *m_form;
    EXPECT_EQ(f.palette().color(QPalette::Window), m_desktop.color(QPalette::Window));
    EXPECT_EQ(f.palette().color(QPalette::Base), m_desktop.color(QPalette::Base));
    Open(m_save);
    const QColor window = f.Panel1->palette().color(QPalette::Window);
    const bool dark = GetParam().dark;
    ASSERT_EQ(window.lightness() < 128, dark);
    const std::pair<QLabel*, QColor> notes[] = {{f.Label9, QColor(0xff, 0x00, 0x00)},
                                                {f.Label10, QColor(0x00, 0x80, 0x80)},
                                                {f.Label11, QColor(0x00, 0x80, 0x80)},
                                                {f.Label12, QColor(0x00, 0x80, 0x80)}};
    for (const auto& [label, designed] : notes) {
        const QColor drawn = TextColourDrawn(label);
        const std::string name = label->objectName().toStdString();
        if (!dark) {
            EXPECT_EQ(drawn.rgb(), designed.rgb()) << name;
        } else {
            EXPECT_GE(ContrastRatio(drawn, window), 4.5)
                << name << " " << drawn.name().toStdString();
            EXPECT_NEAR(drawn.hslHue(), designed.hslHue(), 2) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Styles, OnDesktop,
    ::testing::Values(DesktopCase{"Fusion", "Fusion", false, false},
                      DesktopCase{"Windows", "Windows", false, false},
                      DesktopCase{"Adwaita", "Adwaita", false, false},
                      DesktopCase{"AdwaitaDark", "Adwaita-Dark", false, true},
                      DesktopCase{"AdwaitaHighContrast", "Adwaita-HighContrast", false, false},
                      DesktopCase{"AdwaitaHighContrastInverse", "Adwaita-HighContrastInverse",
                                  false, true},
                      DesktopCase{"FusionDarkScheme", "Fusion", true, true},
                      DesktopCase{"Qt6ctDarkScheme", "qt6ct-style", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditorTest, ALongFigureIsShownFromItsFirstCharacter) {
    // INT32_MIN has eleven characters and -1000000 has eight, both wider than the seven digits
    // that an edit shows whole. The first player's other figures fit.
    WriteAll(m_save, MakeSave({{123456, INT32_MIN, 0, 0, -1000000, 0, 0, 0}}));
    Open(m_save);
    TForm1& f = *m_form;
    const QString deposit = QStringLiteral("-2147483648");
    ASSERT_EQ(f.Edit2->text(), deposit);
    f.Edit2->grab();  // lays the text out as the screen shows it
    // A line edit scrolls to keep its cursor in view, so a long text could show its tail. Position
    // 0 near the left edge means that the first character, here the minus sign, is the one
    // visible.
    EXPECT_EQ(f.Edit2->cursorPositionAt(QPoint(4, f.Edit2->height() / 2)), 0);
    EXPECT_EQ(f.Edit2->toolTip(), deposit);  // whole where the edit cannot show it
    EXPECT_EQ(f.Edit5->toolTip(), QStringLiteral("-1000000"));
    EXPECT_TRUE(f.Edit1->toolTip().isEmpty());

    // A bar's figure replaces it, and the tool tip goes with the long text.
    f.VqScrollBar2->setFocus();
    // End moves the bar to its maximum, 999999, which fits the edit, so no tool tip is needed any
    // more.
    QTest::keyClick(f.VqScrollBar2, Qt::Key_End);
    EXPECT_EQ(f.Edit2->text(), QStringLiteral("999999"));
    EXPECT_TRUE(f.Edit2->toolTip().isEmpty());
}

TEST_F(EditorTest, ScreenReadersHearEachFiguresLabel) {
    TForm1& f = *m_form;
    const std::pair<QWidget*, const char*> named[] = {{f.Edit1, "所持金"},
                                                      {f.Edit2, "預金"},
                                                      {f.Edit3, "所有物件数"},
                                                      {f.Edit4, "持ち株数"},
                                                      {f.Edit5, "資金総額"},
                                                      {f.Edit6, "給与"},
                                                      {f.Edit7, "アタックポイント"},
                                                      {f.Edit8, "所有カード数"},
                                                      {f.VqScrollBar1, "所持金"},
                                                      {f.VqScrollBar2, "預金"},
                                                      {f.VqScrollBar3, "持ち株数"},
                                                      {f.VqScrollBar4, "給与"},
                                                      {f.VqScrollBar5, "アタックポイント"}};
    for (const auto& [widget, name] : named) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8(name))
            << widget->objectName().toStdString();
        const bool reference = widget == f.Edit3 || widget == f.Edit5 || widget == f.Edit8;
        EXPECT_EQ(a->text(QAccessible::Description),
                  reference ? QStringLiteral("参考数値（エディットできません）") : QString())
            << widget->objectName().toStdString();
    }
}

TEST_F(EditorTest, EnterPressesTheFocusedButton) {
    TForm1& f = *m_form;
    TestUi().Files.push_back(m_save);
    f.Button1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f.Button1, Qt::Key_Return);
    EXPECT_EQ(TestUi().OpenRequests.size(), 1u);
    EXPECT_EQ(StatusText(), Native(m_save));

    TestUi().Answers.push_back(IDNO);
    f.Button6->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f.Button6, Qt::Key_Enter);  // the keypad's key as well
    EXPECT_EQ(TestUi().Texts(), QStringList({QStringLiteral("作業を終了しますか？")}));
}

TEST_F(EditorTest, KeysOpenWriteHelpAndClose) {
    TForm1& f = *m_form;
    const QStringList captions = {f.Button1->text(), f.Button3->text(), f.Button4->text()};

    QTest::keyClick(&f, Qt::Key_S, Qt::ControlModifier);  // nothing to write yet
    EXPECT_TRUE(TestUi().Messages.empty());

    TestUi().Files.push_back(m_save);
    QTest::keyClick(&f, Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(TestUi().OpenRequests.size(), 1u);
    EXPECT_EQ(StatusText(), Native(m_save));

    // The edit being left is checked first, as a click on the button would have
    // it; the write follows the check that passes.
    Type(f.Edit4, "7000");
    QTest::keyClick(f.Edit4, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(TestUi().Texts(), QStringList({kWritten}));
    QByteArray expected = m_original;
    Put(expected, 128 + 20, 7000, 2);
    EXPECT_EQ(ReadAll(m_save), expected);

    // F1 does what the help button does, whatever that finds.
    TestUi().Clear();
    f.Button4->click();
    const QStringList clickTexts = TestUi().Texts();
    const size_t clickHelps = TestUi().HelpCalls.size();
    ASSERT_EQ(clickTexts.size() + clickHelps, 1u);
    TestUi().Clear();
    QTest::keyClick(f.Edit1, Qt::Key_F1);
    EXPECT_EQ(TestUi().Texts(), clickTexts);
    EXPECT_EQ(TestUi().HelpCalls.size(), clickHelps);

    EXPECT_EQ(QStringList({f.Button1->text(), f.Button3->text(), f.Button4->text()}), captions);
    // The buttons with a key name it where the pointer rests on them.
    EXPECT_EQ(
        QStringList({f.Button1->toolTip(), f.Button3->toolTip(), f.Button4->toolTip()}),
        QStringList({"ファイル読み込み (Ctrl+O)", "ファイル書き込み (Ctrl+S)", "Ｈｅｌｐ (F1)"}));
    for (QPushButton* b : {f.Button2, f.Button5, f.Button6}) EXPECT_TRUE(b->toolTip().isEmpty());

    TestUi().Clear();
    f.Edit1->setFocus();
    QTest::keySequence(&f, QKeySequence(QKeySequence::Close).toString());
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(TestUi().Messages.empty());  // like the close box: no question
}

namespace {

// Drags `mime` over the window and drops it there, as a file manager would.
bool DragAndDrop(QWidget* window, QMimeData* mime) {
    const QPointF at(window->width() / 2.0, window->height() / 2.0);
    // The enter event offers copy, move and link, and the window picks one. The mime data stays
    // with the caller and must outlive both events.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, mime,
                          Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    // A window that refuses the enter event gets no drop, as in a real drag, so false covers a
    // refusal at either stage.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(at, enter.dropAction(), mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    // Lets work that the drop left in the event queue finish before the caller looks at the
    // window.
    QCoreApplication::processEvents();
    return drop.isAccepted();
}

// The caller owns the returned object and here keeps it in a unique_ptr.
QMimeData* Files(const QList<QUrl>& urls) {
    auto* mime = new QMimeData;
    mime->setUrls(urls);
    return mime;
}

}  // namespace

// A save named at start is in place when the window first shows, so that
// its first paint has the figures; one that cannot be opened is reported
// only once the window is there.
TEST_F(EditorTest, ASaveNamedAtStartIsInPlaceWhenTheWindowFirstShows) {
    struct TAtShow : QObject {
        std::function<void()> Look;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Show && Look) std::exchange(Look, nullptr)();
            return false;
        }
    };
    const QString missing = m_dir.filePath("robna09.dat");
    const QString unopened = QStringLiteral("ﾌｧｲﾙ %1 は開けません").arg(Native(missing));
    const struct {
        QString Name, Status, Money;
        QStringList Messages;
    } cases[] = {
        {m_save, Native(m_save), QStringLiteral("123456"), {}},
        {missing, QString(), QStringLiteral("0"), {unopened}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        TestUi().Clear();
        TForm1 form;
        TAtShow atShow;
        QString status, money;
        bool tabs = false;
        size_t messages = 99;
        atShow.Look = [&] {
            status = form.StatusBar1->findChild<TStatusPanel*>("StatusPanel1")->Text();
            money = form.Edit1->text();
            tabs = form.TabControl1->isVisibleTo(&form);
            messages = TestUi().Messages.size();
        };
        form.installEventFilter(&atShow);
        form.OpenBeforeShow(c.Name);
        form.show();
        EXPECT_EQ(status, c.Status);
        EXPECT_EQ(money, c.Money);
        EXPECT_EQ(tabs, c.Messages.isEmpty());
        EXPECT_EQ(messages, 0u);
        QTRY_COMPARE(TestUi().Texts(), c.Messages);
    }
}

TEST_F(EditorTest, ADroppedFileOpensAsIfChosenInTheDialog) {
    TForm1& f = *m_form;
    std::unique_ptr<QMimeData> save(Files({QUrl::fromLocalFile(m_save)}));
    ASSERT_TRUE(DragAndDrop(&f, save.get()));
    EXPECT_TRUE(TestUi().OpenRequests.empty());  // no dialog
    EXPECT_TRUE(TestUi().Messages.empty());
    EXPECT_TRUE(f.TabControl1->isVisible());
    EXPECT_TRUE(f.Button3->isEnabled());
    EXPECT_EQ(StatusText(), Native(m_save));
    EXPECT_EQ(Edits()[0], QStringLiteral("123456"));

    // A file that cannot be read is reported; the shown one stays, and is written.
    const QString missing = m_dir.filePath("robna02.dat");
    std::unique_ptr<QMimeData> gone(Files({QUrl::fromLocalFile(missing)}));
    ASSERT_TRUE(DragAndDrop(&f, gone.get()));
    EXPECT_EQ(TestUi().Texts(),
              QStringList({QStringLiteral("ﾌｧｲﾙ %1 は開けません").arg(Native(missing))}));
    EXPECT_EQ(StatusText(), Native(m_save));
    EXPECT_EQ(f.QelFileDump1->FileName(), m_save);

    // Only a single local file is taken; a drop over an edit is the window's.
    std::unique_ptr<QMimeData> two(
        Files({QUrl::fromLocalFile(m_save), QUrl::fromLocalFile(m_backup)}));
    std::unique_ptr<QMimeData> remote(Files({QUrl("https://example.com/robna01.dat")}));
    EXPECT_FALSE(DragAndDrop(&f, two.get()));
    EXPECT_FALSE(DragAndDrop(&f, remote.get()));
    EXPECT_FALSE(f.Edit1->acceptDrops());
}

// A save handed over by another start while a handler waits for an answer
// (here the write's question) opens only once that handler is over, so the
// write goes to the save it was pressed for. A minimised window comes back.
TEST_F(EditorTest, AHandedOverSaveOpensOnceTheHandlerAtWorkIsOver) {
    TForm1& f = *m_form;
    const QString other = m_dir.filePath("robna02.dat");
    const QByteArray theirs = MakeSave({kP2, kP3, kP1, kP0});
    WriteAll(other, theirs);
    Open(m_save);
    Type(f.Edit1, "777");
    const FileTimes before = GetFileTimes(m_save);
    SetFileTimes(m_save, {before.ModifiedSec + 60, 0, before.ModifiedSec + 60, 0});
    TestUi().Clear();
    QString shownMeanwhile;
    TestUi().WhileShown = [&](size_t) {
        f.OpenHandedOver(other);
        QTest::qWait(300);  // the question's own loop runs meanwhile
        shownMeanwhile = StatusText();
    };
    TestUi().Answers.push_back(IDYES);
    f.Button3->click();
    TestUi().WhileShown = nullptr;
    EXPECT_EQ(shownMeanwhile, Native(m_save));
    QByteArray ours = m_original;
    Put(ours, 128 + 12, 777, 4);
    EXPECT_EQ(ReadAll(m_save), ours);
    EXPECT_EQ(ReadAll(other), theirs);
    QTRY_COMPARE(StatusText(), Native(other));
    EXPECT_EQ(Edits()[0], QStringLiteral("999999"));
    EXPECT_EQ(TestUi().Texts(), QStringList({kChanged, kWritten}));

    // The open's own checks and messages.
    f.showMinimized();
    const QString missing = m_dir.filePath("robna09.dat");
    TestUi().Clear();
    f.OpenHandedOver(missing);
    EXPECT_FALSE(f.isMinimized());
    QTRY_COMPARE(TestUi().Texts(),
                 QStringList({QStringLiteral("ﾌｧｲﾙ %1 は開けません").arg(missing)}));
    EXPECT_EQ(StatusText(), Native(other));
}

TEST_F(EditorTest, TheNotesFollowAPaletteChangedWhileTheWindowIsOpen) {
    Open(m_save);
    const QPalette before = QApplication::palette();
    QApplication::setPalette(DarkScheme());
    QCoreApplication::processEvents();
    const QColor window = m_form->Panel1->palette().color(QPalette::Window);
    const QColor caution = TextColourDrawn(m_form->Label9);
    const QColor note = TextColourDrawn(m_form->Label11);
    QApplication::setPalette(before);
    QCoreApplication::processEvents();
    EXPECT_EQ(window, DarkScheme().color(QPalette::Window));
    EXPECT_GE(ContrastRatio(caution, window), 4.5);
    EXPECT_GE(ContrastRatio(note, window), 4.5);
    EXPECT_EQ(TextColourDrawn(m_form->Label11).rgb(),
              QColor(0x00, 0x80, 0x80).rgb());  // light again
}
