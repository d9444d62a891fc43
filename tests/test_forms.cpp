/*
 * Checks the desktop layer around the forms: program title, font replacement, the late window
 * icon, message boxes, guarded handlers, help and the open dialog. Tests built on FormsTest go
 * through the scripted interface behind TestUi, which records messages and help calls and gives
 * answers queued beforehand; the QtMessageBox and open dialog tests use the real Qt interface
 * instead. Application() and the program's icon are shared by the whole process, so tests that
 * change them restore or clear them at the end. The locale test runs its checks in a second copy
 * of this program.
 */
#include <gtest/gtest.h>

#include <QAbstractItemDelegate>
#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "platform/widgets/desktop.h"
#include "platform/widgets/forms.h"
#include "scriptedui.h"
#include "testutil.h"

namespace {

class Handlers : public QObject {
public:
    int after = 0;
    void Throws(TObject*) {
        StrToInt(QStringLiteral(" abc "));
        ++after;  // never reached
    }
    void Counts(TObject*) { ++after; }
};

class FormsTest : public ::testing::Test {
protected:
    // The scripted interface and the application outlive a test, so old messages are cleared and
    // the title is kept for TearDown to put back.
    void SetUp() override {
        TestUi().Clear();
        m_title = Application().Title();
        Application().SetTitle(QStringLiteral("Robna_e"));
    }
    void TearDown() override { Application().SetTitle(m_title); }
    QString m_title;
};

}  // namespace

// The folder is dropped, the rest is cut at its first dot, and all but the first letter goes to
// lower case: EDITOR.EXE becomes EDITOR, then Editor. The robna_e case shows that the first letter
// is kept as it is, not raised, and My.Tool.exe that the cut is not at the last dot.
TEST(ApplicationTitle, FileNameCutAtFirstDotAndLowered) {
    EXPECT_EQ(TApplication::TitleFromExeName(QStringLiteral("C:\\Tools\\EDITOR.EXE")),
              QStringLiteral("Editor"));
    EXPECT_EQ(TApplication::TitleFromExeName(QStringLiteral("/usr/bin/robna_e")),
              QStringLiteral("robna_e"));
    EXPECT_EQ(TApplication::TitleFromExeName(QStringLiteral("/opt/My.Tool.exe")),
              QStringLiteral("My"));
}

namespace {

// A label in a font, drawn.
QImage Drawn(const QFont& font, const QString& text) {
    QLabel label(text);
    label.setFont(font);
    // One fixed size for all, so that two images can differ only by what the fonts draw, not by
    // their dimensions.
    label.resize(240, 40);
    return label.grab().toImage();
}

}  // namespace

TEST(InstalledFaces, ControlsMadeMeanwhileNameTheFaceTheyAreDrawnIn) {
    QFont heading(QStringLiteral("ＭＳ Ｐゴシック"), 11);
    heading.setBold(true);
    QFont memo(QStringLiteral("ＭＳ ゴシック"), 9);
    memo.setItalic(true);
    const QFont other(QStringLiteral("DejaVu Sans"), 9);

    QWidget form;
    QLineEdit* edit = nullptr;
    QLabel* label = nullptr;
    QLabel* plain = nullptr;
    {
        // Acts only while it lives: the fonts are given inside this block and checked after its
        // end.
        const TInstalledFaces faces;
        form.setFont(heading);
        edit = new QLineEdit(&form);  // made after its parent took a font
        label = new QLabel(&form);
        label->setFont(memo);
        plain = new QLabel(&form);
        plain->setFont(other);
    }
    EXPECT_EQ(form.font().family(), QFontInfo(heading).family());
    // Holds only on a system that draws ＭＳ Ｐゴシック in IPAPGothic, so the test depends on the fonts
    // installed.
    EXPECT_EQ(form.font().family(), "IPAPGothic");
    EXPECT_EQ(form.font().pointSize(), 11);
    EXPECT_TRUE(form.font().bold());
    EXPECT_EQ(edit->font().family(), "IPAPGothic");
    EXPECT_EQ(label->font().family(), QFontInfo(memo).family());
    EXPECT_TRUE(label->font().italic());
    EXPECT_EQ(plain->font().family(), "DejaVu Sans");

    // The same pixels as the designed face gives.
    const QString text = QStringLiteral("ファイル読み込み Ｈｅｌｐ 123");
    EXPECT_EQ(Drawn(form.font(), text), Drawn(heading, text));
    QFont designedLabel = label->font();  // italic, and bold from the form
    // Changes the family alone, so size, italic and bold stay those of the label and only the face
    // is compared.
    designedLabel.setFamilies({QStringLiteral("ＭＳ ゴシック")});
    EXPECT_EQ(Drawn(label->font(), text), Drawn(designedLabel, text));

    // Once the form is made, a designed face given later stays as given.
    label->setFont(heading);
    EXPECT_EQ(label->font().family(), "ＭＳ Ｐゴシック");
}

// The window draws before the program's icon is made and handed over, and
// gets it right after; a window that never draws gets it all the same.
TEST(ProgramIcon, FollowsTheFirstPaint) {
    QApplication::setWindowIcon(QIcon());
    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    const QIcon icon(picture);
    int made = 0;
    // Returns copies of one icon, which share its cacheKey; the comparisons below rest on that.
    const auto make = [&] {
        ++made;
        return icon;
    };

    QWidget window;
    window.resize(120, 80);
    // Notes at the first Paint event whether the application had an icon yet. Paints goes up only
    // for Paint events, since && stops earlier for others, and the false returned lets the window
    // still handle the event.
    struct TFirstPaint : QObject {
        int Paints = 0;
        bool HadIcon = false;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint && Paints++ == 0)
                HadIcon = !QApplication::windowIcon().isNull();
            return false;
        }
    } watch;
    window.installEventFilter(&watch);
    SetIconAfterFirstPaint(window, make);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return made > 0; }, 2000));
    EXPECT_GT(watch.Paints, 0);
    EXPECT_FALSE(watch.HadIcon);
    EXPECT_EQ(QApplication::windowIcon().cacheKey(), icon.cacheKey());
    EXPECT_EQ(window.windowIcon().cacheKey(), icon.cacheKey());
    window.update();
    QTest::qWait(50);
    EXPECT_EQ(made, 1);

    QApplication::setWindowIcon(QIcon());
    QWidget hidden;
    // This window is not shown, so no paint will come. The icon must not be set during the call,
    // yet must arrive without a paint; made then goes from 1 to 2.
    SetIconAfterFirstPaint(hidden, make, 30);
    EXPECT_TRUE(QApplication::windowIcon().isNull());
    ASSERT_TRUE(QTest::qWaitFor([&] { return made == 2; }, 2000));
    EXPECT_EQ(QApplication::windowIcon().cacheKey(), icon.cacheKey());
    QApplication::setWindowIcon(QIcon());
}

TEST_F(FormsTest, MessageBoxesCarryTheTitle) {
    Application().ShowMessage(QStringLiteral("すでに起動しています"));
    // Queued after ShowMessage and before MessageBox, as the scripted box has no person to wait
    // for and takes its answer from here.
    TestUi().Answers.push_back(IDYES);
    EXPECT_EQ(Application().MessageBox(QStringLiteral("q"), QStringLiteral("c"),
                                       MB_YESNO | MB_ICONQUESTION),
              IDYES);
    ASSERT_EQ(TestUi().Messages.size(), 2u);
    EXPECT_EQ(TestUi().Messages[0].Caption, QStringLiteral("Robna_e"));
    EXPECT_EQ(TestUi().Messages[0].Flags, unsigned{MB_OK});
    EXPECT_EQ(TestUi().Messages[1].Caption, QStringLiteral("c"));
    EXPECT_EQ(TestUi().Messages[1].Flags, unsigned{MB_YESNO | MB_ICONQUESTION});
}

// The real box answers Return with its default button and Escape with its
// escape answer, the keys going where a person's would: to the focus.
TEST(QtMessageBox, ReturnAndEscapeGiveTheAnswersAsked) {
    struct Case {
        const char* Name;
        unsigned Flags;
        int Escape;
        Qt::Key Key;
        int Answer;
    };
    // MB_DEFBUTTON2 makes No the default, so Return gives IDNO; EscapeYes still gives IDYES,
    // because the escape answer does not depend on the default. EscapeOnOk asks for IDNO, but a
    // box with only an OK button answers IDOK.
    const Case cases[] = {
        {"ReturnOnFirst", MB_YESNO | MB_ICONQUESTION, IDNO, Qt::Key_Return, IDYES},
        {"ReturnOnSecond", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, IDNO, Qt::Key_Return, IDNO},
        {"EnterOnSecond", MB_YESNO | MB_DEFBUTTON2, IDNO, Qt::Key_Enter, IDNO},
        {"EscapeNo", MB_YESNO, IDNO, Qt::Key_Escape, IDNO},
        {"EscapeYes", MB_YESNO | MB_DEFBUTTON2, IDYES, Qt::Key_Escape, IDYES},
        {"EscapeOnOk", MB_OK, IDNO, Qt::Key_Escape, IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QString focused;
        // MessageBox below blocks until the box is answered, so the key has to come from inside
        // the box's own event loop, where the zero timer fires.
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowActive(box));
            QWidget* focus = QApplication::focusWidget();
            // Read before the key is sent, since the key closes the box.
            if (auto* button = qobject_cast<QPushButton*>(focus)) focused = button->text();
            QTest::keyClick(focus ? focus : box, c.Key);
        });
        EXPECT_EQ(
            TQtUserInterface().MessageBox(nullptr, TMessageRequest{"q", "c", c.Flags, c.Escape}),
            c.Answer);
        // Return and Enter press the focused button, so its caption must match the answer; for
        // Escape the focus does not decide.
        if (c.Key != Qt::Key_Escape) {
            EXPECT_EQ(focused, c.Answer == IDYES ? QStringLiteral("はい(&Y)")
                                                 : QStringLiteral("いいえ(&N)"));
        }
    }
}

TEST_F(FormsTest, GuardShowsTheFailureAndTheProgramGoesOn) {
    Handlers h;
    QPushButton failing, working;
    Bind(&failing, &QPushButton::clicked, &h, &Handlers::Throws);
    Bind(&working, &QPushButton::clicked, &h, &Handlers::Counts);

    // A click runs its handler before it returns. Throws leaves by an exception at StrToInt, so
    // after can reach 1 only through Counts, and the exception must not get out of the click.
    failing.click();
    working.click();

    EXPECT_EQ(h.after, 1);
    ASSERT_EQ(TestUi().Messages.size(), 1u);
    const TMessageRequest& m = TestUi().Messages[0];
    // The handler passed the text with a space on either side, yet the message quotes it without
    // them.
    EXPECT_EQ(m.Text, QStringLiteral("'abc' は整数ではありません."));
    EXPECT_EQ(m.Caption, QStringLiteral("Robna_e"));
    EXPECT_EQ(m.Flags, unsigned{MB_OK | MB_ICONSTOP});
}

TEST_F(FormsTest, HelpOpensAnExistingFileAndNamesAMissingOne) {
    QTemporaryDir dir;
    const QString help = dir.filePath(QStringLiteral("robna_e.HLP"));
    const QString old = Application().HelpFile();
    Application().SetHelpFile(help);

    // The file does not exist yet, so no help is opened and one message names its path, written
    // with the system's own separators.
    Application().HelpContext(1);
    EXPECT_TRUE(TestUi().HelpCalls.empty());
    ASSERT_EQ(TestUi().Messages.size(), 1u);
    EXPECT_TRUE(TestUi().Messages[0].Text.contains(QDir::toNativeSeparators(help)));
    EXPECT_EQ(TestUi().Messages[0].Flags, unsigned{MB_OK});

    WriteAll(help, "help");
    Application().HelpContext(1);
    ASSERT_EQ(TestUi().HelpCalls.size(), 1u);
    EXPECT_EQ(TestUi().HelpCalls[0].File, help);
    EXPECT_EQ(TestUi().HelpCalls[0].Context, 1);
    EXPECT_EQ(TestUi().Messages.size(), 1u);
    // TearDown puts back only the title, so the help file is restored here.
    Application().SetHelpFile(old);
}

namespace {

// The open dialog, as the editor shows it, in a folder with one folder and
// one save modified at a known time. Checked in a child started under the
// given LANG, since the system locale is fixed once a program has read it.
constexpr const char* kChildLocale = "ROBNA_TEST_CHILD_LOCALE";

void CheckOpenDialogIsJapanese() {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("saves")));
    const QString save = dir.filePath(QStringLiteral("robna01.dat"));
    WriteAll(save, QByteArray(1024, '\0'));
    QFile file(save);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7)),
                                 QFileDevice::FileModificationTime));
    file.close();

    const TOpenFileRequest request{QStringLiteral("セーブデータ（robna*.dat）"),
                                   QStringLiteral("robna*.dat"), QString(), QString()};
    {
        // Qt's dialogs, any program's, leave their column widths to the
        // next one: here a date column that someone made narrow.
        const auto before = TQtUserInterface::MakeOpenDialog(nullptr, request);
        auto* view = before->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr);
        // Section 3 is the date. Leaving the block destroys this dialog, and that is when Qt saves
        // the widths for the next one.
        view->header()->resizeSection(3, 40);
    }
    const auto dialog = TQtUserInterface::MakeOpenDialog(nullptr, request);
    dialog->setDirectory(dir.path());
    dialog->setViewMode(QFileDialog::Detail);
    dialog->show();
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    QAbstractItemModel* model = view->model();
    // Qt reads the folder in the background, so the rows come later; two are awaited, saves and
    // robna01.dat.
    QTRY_COMPARE(model->rowCount(view->rootIndex()), 2);

    auto label = [&](const char* name) {
        auto* l = dialog->findChild<QLabel*>(QString::fromLatin1(name));
        return l ? l->text() : QStringLiteral("(none)");
    };
    EXPECT_EQ(label("lookInLabel"), QStringLiteral("アドレス:"));
    EXPECT_EQ(label("fileNameLabel"), QStringLiteral("ファイル名(&N):"));
    EXPECT_EQ(label("fileTypeLabel"), QStringLiteral("ファイルの種類:"));
    QStringList buttons;
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) buttons << b->text();
    // Sorted so that the comparison does not depend on the order in which Qt made the buttons; an
    // extra button would fail it too.
    buttons.sort();
    EXPECT_EQ(buttons, QStringList({QStringLiteral("キャンセル"), QStringLiteral("開く(&O)")}));
    QStringList headers;
    for (int c = 0; c < 4; ++c) headers << model->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, QStringList({QStringLiteral("名前"), QStringLiteral("サイズ"),
                                    QStringLiteral("タイプ"), QStringLiteral("更新日")}));

    QStringList folderRow, saveRow;
    // The row order is left open: a row with saves in its first column is the folder's, the other
    // the file's. The value() calls below give an empty string, where an index would stop the
    // program, if a list was left unfilled.
    for (int r = 0; r < 2; ++r) {
        QStringList row;
        for (int c = 0; c < 4; ++c) row << model->index(r, c, view->rootIndex()).data().toString();
        (row[0] == QStringLiteral("saves") ? folderRow : saveRow) = row;
    }
    ASSERT_EQ(saveRow.value(0), QStringLiteral("robna01.dat"));
    EXPECT_EQ(folderRow.value(2), QStringLiteral("フォルダ"));
    EXPECT_EQ(saveRow.value(3), QStringLiteral("2024/03/05 14:07"));
    // The whole date fits its column, as the view's delegate measures it.
    for (int r = 0; r < 2; ++r) {
        const QModelIndex date = model->index(r, 3, view->rootIndex());
        // Takes the view's own font and metrics so that sizeHint measures the text as shown. The
        // column must be that wide in spite of the 40 pixels set in the earlier dialog.
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.font = view->font();
        option.fontMetrics = view->fontMetrics();
        EXPECT_GE(view->header()->sectionSize(3),
                  view->itemDelegate()->sizeHint(option, date).width())
            << date.data().toString().toStdString();
    }
    // Nothing in English: the kind of file and its size neither.
    static const QRegularExpression english(QStringLiteral("[A-Za-z]{2,}"));
    EXPECT_FALSE(saveRow.value(2).contains(english)) << saveRow.value(2).toStdString();
    // Only the word bytes is ruled out here, since a unit such as KB would itself match the
    // pattern for two Latin letters.
    EXPECT_FALSE(saveRow.value(1).contains(QStringLiteral("bytes")))
        << saveRow.value(1).toStdString();
}

// The dialog starts in the folder it is given, or, when that is gone, in
// the current folder as it always did.
TEST(OpenDialog, StartsInItsInitialFolderWhileThereIsOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Makes a dialog without showing it and tells which folder it is in. canonicalPath resolves
    // links, so a temporary folder reached through a link still compares equal.
    const auto start = [](const QString& folder) {
        const auto dialog = TQtUserInterface::MakeOpenDialog(
            nullptr, TOpenFileRequest{QStringLiteral("セーブデータ（robna*.dat）"),
                                      QStringLiteral("robna*.dat"), QString(), folder});
        return QDir(dialog->directory()).canonicalPath();
    };
    EXPECT_EQ(start(QString()), QDir::current().canonicalPath());
    EXPECT_EQ(start(dir.path()), QDir(dir.path()).canonicalPath());
    // Where Qt's own dialog starts by itself: where the last one was.
    const QString byItself = start(QString());
    const QString gone = dir.filePath(QStringLiteral("gone"));
    const QString file = dir.filePath(QStringLiteral("robna01.dat"));
    WriteAll(file, "x");
    ASSERT_TRUE(QDir().mkpath(gone));
    EXPECT_EQ(start(gone), QDir(gone).canonicalPath());
    // The same path is tried before and after the removal, so only the folder's existence makes
    // the difference.
    ASSERT_TRUE(QDir().rmdir(gone));
    EXPECT_EQ(start(gone), byItself);
    EXPECT_EQ(start(file), byItself);  // a file, not a folder
}

class OpenDialogLocale : public ::testing::TestWithParam<const char*> {};

TEST_P(OpenDialogLocale, SpeaksOnlyJapanese) {
    if (UseSystemFileDialog())
        GTEST_SKIP() << "the system's own dialog speaks the system's language";
    // The same body runs in two processes: the parent finds the variable unset and starts a child
    // with it set, and the child does the checks. Without it each child would start another.
    if (qEnvironmentVariableIsSet(kChildLocale)) {
        CheckOpenDialogIsJapanese();
        return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These take precedence over LANG, so one left in could override the locale under test.
    for (const char* name : {"LC_ALL", "LC_TIME", "LC_MESSAGES", "LANGUAGE"}) env.remove(name);
    env.insert(QStringLiteral("LANG"), QString::fromLatin1(GetParam()));
    env.insert(QString::fromLatin1(kChildLocale), QStringLiteral("1"));
    // Where Qt's dialogs keep their state.
    QTemporaryDir config;
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    // The full name includes the parameter's suffix, as in
    // Lang/OpenDialogLocale.SpeaksOnlyJapanese/C, so the child runs this one case and GetParam
    // gives it the same value.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    EXPECT_TRUE(ChildPassed(RunThisProgramAgain(
        QString::fromUtf8(test->test_suite_name()) + u'.' + QString::fromUtf8(test->name()), env)));
}

INSTANTIATE_TEST_SUITE_P(Lang, OpenDialogLocale, ::testing::Values("C", "en_US.UTF-8"),
                         [](const auto& info) {
                             // Test names may not hold the dot and the hyphen of en_US.UTF-8, so
                             // the names go by index; a third value would need a name of its own
                             // here.
                             return info.index == 0 ? std::string("C") : std::string("en_US");
                         });

}  // namespace
