#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include "editor/Unit1.h"
#include "platform/widgets/desktop.h"
#include "platform/widgets/forms.h"
#include "platform/widgets/helpwindow.h"
#include "scriptedui.h"
#include "testutil.h"

#include <map>
#include <set>

namespace {

// The help text the build made for the system under test, as it ships.
const QString kShippedHelp = QStringLiteral(ROBNA_PROGRAM_DIR "/robna_e.html");

// The anchors a help text's document holds.
QStringList Anchors(const QTextDocument& doc) {
    QStringList names;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            names << it.fragment().charFormat().anchorNames();
    return names;
}

// The application's help settings, as a test leaves them.
class HelpTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        TestUi().Clear();
        m_exe = Application().ExeName();
        m_helpFile = Application().HelpFile();
        m_dataDir = Application().DataDir();
    }
    void TearDown() override {
        Application().SetExeName(m_exe);
        Application().SetHelpFile(m_helpFile);
        Application().SetDataDir(m_dataDir);
    }
    QString Path(const QString& relative) const { return m_dir.filePath(relative); }
    void Make(const QString& relative) {
        QDir().mkpath(QFileInfo(Path(relative)).path());
        WriteAll(Path(relative), "<html><title>t</title><body>help</body></html>");
    }

    StoreFixture m_store;  // the editor window keeps its placement here
    QTemporaryDir m_dir;
    QString m_exe, m_helpFile, m_dataDir;
};

// A program laid out as installed (prefix/bin, prefix/share/robna_e) or as
// built (build/robna_e, with the copy of the help text the build leaves
// beside it), beside a source tree with its data folder.
struct HelpCase {
    const char* Name;
    bool Installed;
    std::vector<const char*> Files;  // made under the test folder
    const char* Viewer;              // help file handed to the desktop's viewer, or null
    const char* Text;                // help text shown in the help window, or null
    const char* Missing;             // help file named as not found, or null
};

void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.Name; }

class HelpLookup : public HelpTest, public ::testing::WithParamInterface<HelpCase> {};

TEST_P(HelpLookup, FindsTheHelpWhereThePlaceSays) {
    const HelpCase& c = GetParam();
    for (const char* f : c.Files) Make(QString::fromUtf8(f));
    const QString bin = Path(c.Installed ? "usr/bin" : "build");
    Application().SetExeName(bin + "/robna_e");
    Application().SetHelpFile(TApplication::HelpFileFromExeName(bin + "/robna_e"));
    // As the program makes it: relative to its own folder.
    Application().SetDataDir(bin + "/../share/robna_e");

    Application().HelpContext(1);

    std::vector<QString> viewer, text;
    for (const auto& h : TestUi().HelpCalls) {
        viewer.push_back(h.File);
        EXPECT_EQ(h.Context, 1);
    }
    for (const auto& h : TestUi().HelpTextCalls) {
        text.push_back(h.File);
        EXPECT_EQ(h.Context, 1);
    }
    EXPECT_EQ(viewer, c.Viewer ? std::vector<QString>{Path(c.Viewer)} : std::vector<QString>{});
    EXPECT_EQ(text, c.Text ? std::vector<QString>{Path(c.Text)} : std::vector<QString>{});
    const QStringList missing = {
        QStringLiteral("ヘルプファイル %1 が見つかりません。")
            .arg(QDir::toNativeSeparators(Path(c.Missing ? c.Missing : "")))};
    EXPECT_EQ(TestUi().Texts(), c.Missing ? missing : QStringList());
    for (const TMessageRequest& m : TestUi().Messages) EXPECT_EQ(m.Flags, unsigned{MB_OK});
}

INSTANTIATE_TEST_SUITE_P(
    Places, HelpLookup,
    ::testing::Values(
        HelpCase{"BuiltWithHelpFileBeside",
                 false,
                 {"build/robna_e.HLP", "build/robna_e.html"},
                 "build/robna_e.HLP",
                 nullptr,
                 nullptr},
        HelpCase{"BuiltUsesTheTextBesideIt",
                 false,
                 {"build/robna_e.html", "data/robna_e.html"},
                 nullptr,
                 "build/robna_e.html",
                 nullptr},
        HelpCase{"BuiltWithoutItsCopy",
                 false,
                 {"data/robna_e.html"},
                 nullptr,
                 nullptr,
                 "build/robna_e.HLP"},
        HelpCase{"InstalledUsesItsDataFolder",
                 true,
                 {"usr/share/robna_e/robna_e.html", "data/robna_e.html"},
                 nullptr,
                 "usr/share/robna_e/robna_e.html",
                 nullptr},
        HelpCase{"InstalledNeverLooksInTheBinFolder",
                 true,
                 {"usr/bin/robna_e.HLP", "usr/bin/robna_e.html", "usr/share/robna_e/robna_e.html"},
                 nullptr,
                 "usr/share/robna_e/robna_e.html",
                 nullptr},
        HelpCase{"InstalledHelpFileInTheDataFolder",
                 true,
                 {"usr/share/robna_e/robna_e.HLP", "usr/share/robna_e/robna_e.html"},
                 "usr/share/robna_e/robna_e.HLP",
                 nullptr,
                 nullptr},
        // The message names the file by its clean path, without "bin/..".
        HelpCase{"InstalledWithoutItsText",
                 true,
                 {"usr/bin/robna_e.html", "usr/share/robna_e/README", "data/robna_e.html"},
                 nullptr,
                 nullptr,
                 "usr/share/robna_e/robna_e.HLP"},
        HelpCase{"NothingAnywhere", false, {}, nullptr, nullptr, "build/robna_e.HLP"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The viewer could not open the help file: the press still gets help, after
// the message, where there is a help text.
TEST_F(HelpTest, AViewerThatFailsIsReportedAndTheTextShown) {
    for (const bool withText : {true, false}) {
        SCOPED_TRACE(withText ? "with the help text" : "without it");
        TestUi().Clear();
        Make("bin/robna_e.HLP");
        if (withText)
            Make("bin/robna_e.html");
        else
            QFile::remove(Path("bin/robna_e.html"));
        Application().SetExeName(Path("bin/robna_e"));
        Application().SetHelpFile(Path("bin/robna_e.HLP"));
        Application().SetDataDir(QString());
        TestUi().HelpResult = false;

        Application().HelpContext(1);

        ASSERT_EQ(TestUi().HelpCalls.size(), 1u);
        EXPECT_EQ(TestUi().Texts(),
                  QStringList({QStringLiteral("ヘルプファイル %1 を開けません。")
                                   .arg(QDir::toNativeSeparators(Path("bin/robna_e.HLP")))}));
        EXPECT_EQ(TestUi().Messages[0].Caption, Application().Title());
        EXPECT_EQ(TestUi().Messages[0].Flags, unsigned{MB_OK});
        ASSERT_EQ(TestUi().HelpTextCalls.size(), withText ? 1u : 0u);
        if (withText) {
            EXPECT_EQ(TestUi().HelpTextCalls[0].File, Path("bin/robna_e.html"));
            EXPECT_EQ(TestUi().HelpTextCalls[0].Context, 1);
        }
    }
}

// A stand-in for the desktop's viewer on PATH: it notes its arguments, one
// a line, and exits with the given code.
class ViewerTest : public HelpTest {
protected:
    void SetUp() override {
        HelpTest::SetUp();
        if (!ViewerProgram()) GTEST_SKIP() << "the system's shell opens files here";
        m_path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(Path("bin")) + ':' + m_path);
        QDir().mkpath(Path("bin"));
    }
    void TearDown() override {
        if (ViewerProgram()) qputenv("PATH", m_path);
        HelpTest::TearDown();
    }
    void Viewer(int code) {
        const QString script = Path("bin/") + QString::fromLatin1(ViewerProgram());
        WriteAll(script,
                 QStringLiteral(
                     "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >'%1'\nexit %2\n")
                     .arg(Path("args"))
                     .arg(code)
                     .toUtf8());
        QFile(script).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QByteArray m_path;
};

TEST_F(ViewerTest, TheViewersExitCodeDecides) {
    // Shell characters in the name stay part of the name.
    const QString help = Path("my help; $(touch pwned) `x`.HLP");
    Make(QFileInfo(help).fileName());
    TQtUserInterface ui;

    Viewer(3);  // xdg-open's "no viewer for this file"
    EXPECT_FALSE(ui.ShowHelp(help, 1));
    EXPECT_EQ(ReadAll(Path("args")), (help + u'\n').toUtf8());

    Viewer(0);
    EXPECT_TRUE(ui.ShowHelp(help, 1));
    EXPECT_FALSE(QFileInfo::exists(Path("pwned")));
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("pwned")));
}

TEST_F(ViewerTest, NoViewerAtAllIsAFailure) {
    qputenv("PATH", QFile::encodeName(Path("bin")));
    Make("robna_e.HLP");
    EXPECT_FALSE(TQtUserInterface().ShowHelp(Path("robna_e.HLP"), 1));
}

TEST_F(HelpTest, OneHelpWindowBesideTheEditorAtTheTopic) {
    QWidget main;
    main.show();
    TQtUserInterface ui;
    ui.ShowHelpText(&main, kShippedHelp, 1);

    auto windows = main.findChildren<THelpWindow*>();
    ASSERT_EQ(windows.size(), 1);
    THelpWindow* help = windows[0];
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(help->isWindow());
    EXPECT_FALSE(help->isModal());
    EXPECT_EQ(help->source().fragment(), THelpWindow::TopicAnchor(1));
    EXPECT_EQ(help->windowTitle(), help->documentTitle());
    EXPECT_FALSE(help->windowTitle().isEmpty());
    EXPECT_TRUE(help->toPlainText().contains(QStringLiteral("ファイル書き込み")));

    // Closed and asked for again: the same window comes back.
    help->close();
    ui.ShowHelpText(&main, kShippedHelp, 1);
    EXPECT_EQ(main.findChildren<THelpWindow*>().size(), 1);
    EXPECT_TRUE(help->isVisible());
    delete help;
}

// The program in the build folder, as the build leaves it: its help button
// shows the help text of the source tree, copied beside it.
TEST_F(HelpTest, TheHelpButtonOpensTheShippedText) {
    const QString program = QStringLiteral(ROBNA_PROGRAM_DIR "/robna_e");
    Application().SetExeName(program);
    Application().SetDataDir(QStringLiteral(ROBNA_PROGRAM_DIR "/../share/robna_e"));
    TForm1 form;
    form.Button4->click();
    ASSERT_EQ(TestUi().HelpTextCalls.size(), 1u);
    // As the system spells the folder (a drive letter on Windows).
    EXPECT_EQ(TestUi().HelpTextCalls[0].File,
              QFileInfo(QStringLiteral(ROBNA_PROGRAM_DIR "/robna_e.html")).absoluteFilePath());
    EXPECT_EQ(TestUi().HelpTextCalls[0].Context, 1);
    EXPECT_EQ(ReadAll(TestUi().HelpTextCalls[0].File), ReadAll(kShippedHelp));
    EXPECT_TRUE(TestUi().Messages.empty());
}

// The shipped text covers what a user meets: every button by its caption,
// the limits, the backup's name and the placement store.
TEST(ShippedHelp, CoversTheWindowAndWhereFilesGo) {
    QFile file(kShippedHelp);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QTextDocument doc;
    doc.setHtml(QString::fromUtf8(file.readAll()));
    EXPECT_TRUE(Anchors(doc).contains(THelpWindow::TopicAnchor(1)));
    const QString text = doc.toPlainText();

    StoreFixture store;
    TForm1 form;
    for (QPushButton* b :
         {form.Button1, form.Button2, form.Button3, form.Button4, form.Button5, form.Button6})
        EXPECT_TRUE(text.contains(b->text())) << b->text().toStdString();
    for (const char* figure : {"所持金", "預金", "持ち株数", "給与", "アタックポイント",
                               "所有物件数", "資金総額", "所有カード数"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(figure))) << figure;
    for (const char* limit : {"0～999999", "0～9999", "0～255"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(limit))) << limit;
    for (const char* name : {".BAK", "LastFolder", "ROBNA_E_REGISTRY"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(name))) << name;
}

// Every sentence holds on the system the text ships for: it names where
// this system's program keeps things and nothing of the other system's.
TEST(ShippedHelp, SpeaksOfItsOwnSystem) {
    QTextDocument doc;
    doc.setHtml(QString::fromUtf8(ReadAll(kShippedHelp)));
    const QString text = doc.toPlainText();
#ifdef _WIN32
    const QStringList own = {QStringLiteral("HKEY_CURRENT_USER\\") + TForm1::kPlacementKey,
                             QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\QEL\\ROBNA_E\\Aboutman"),
                             QStringLiteral("HKEY_CURRENT_USER\\Software\\QtProject"),
                             QStringLiteral("AppMutex"),
                             QStringLiteral("見本\\robna01.dat"),
                             QStringLiteral("プログラムから開く")};
    const QStringList foreign = {QStringLiteral("registry.reg"), QStringLiteral("XDG_CONFIG_HOME"),
                                 QStringLiteral("/usr/share"), QStringLiteral("~/.config"),
                                 QStringLiteral("デスクトップ")};
#else
    const QStringList own = {QStringLiteral("registry.reg"), QStringLiteral("XDG_CONFIG_HOME"),
                             QStringLiteral("/usr/share/robna_e")};
    const QStringList foreign = {QStringLiteral("HKEY_"), QStringLiteral("Windows"),
                                 QStringLiteral("AppMutex"), QStringLiteral("見本")};
#endif
    for (const QString& s : own) EXPECT_TRUE(text.contains(s)) << s.toStdString();
    for (const QString& s : foreign) EXPECT_FALSE(text.contains(s)) << s.toStdString();
    // No passage of either system left unselected.
    EXPECT_FALSE(ReadAll(kShippedHelp).contains("<!--"));
}

// A key as the help writes it, in Qt's words ("Ctrl+O"); a name Qt does not
// know stays as written, marked, so that a failure shows it.
QString KeyName(const QString& written) {
    const QString known = QKeySequence::fromString(written, QKeySequence::PortableText)
                              .toString(QKeySequence::PortableText);
    return known.isEmpty() ? QStringLiteral("unknown key: ") + written : known;
}

// The help's list of keys is the window's key table, row for row: the list
// names every key of the window, a key that presses a button names that
// button wherever the help gives it, no key named anywhere in the help is
// missing from the window, and the window has no key outside its table.
TEST(ShippedHelp, ListsTheWindowsKeys) {
    const QString html = QString::fromUtf8(ReadAll(kShippedHelp));
    const QRegularExpression kbd(QStringLiteral("<kbd>([^<]*)</kbd>"));
    const QRegularExpression row(
        QStringLiteral("<tr><td>((?:<kbd>[^<]*</kbd>、?)+)</td><td>(.*?)</td></tr>"));
    std::map<QString, QString> listed;  // key -> what the list says it does
    for (const auto& r : row.globalMatch(html)) {
        for (const auto& k : kbd.globalMatch(r.captured(1))) {
            const bool fresh = listed.emplace(KeyName(k.captured(1)), r.captured(2)).second;
            EXPECT_TRUE(fresh) << "listed twice: " << k.captured(1).toStdString();
        }
    }

    StoreFixture store;
    TForm1 form;
    std::set<QString> keys;
    for (const TForm1::TKeyBinding& binding : TForm1::KeyBindings()) {
        const QString key = QKeySequence(binding.Key).toString(QKeySequence::PortableText);
        keys.insert(key);
        const auto it = listed.find(key);
        if (it == listed.end()) {
            ADD_FAILURE() << "the help does not list " << key.toStdString();
            continue;
        }
        if (binding.Button) {
            EXPECT_TRUE(it->second.contains(u'「' + (form.*binding.Button)->text() + u'」'))
                << key.toStdString() << ": " << it->second.toStdString();
        }
    }
    // A key written beside a button's caption presses that button.
    const QRegularExpression beside(QStringLiteral("<b>([^<]*)</b>（<kbd>([^<]*)</kbd>）"));
    for (const auto& m : beside.globalMatch(html)) {
        const QString key = KeyName(m.captured(2));
        QString pressed;
        for (const TForm1::TKeyBinding& binding : TForm1::KeyBindings())
            if (binding.Button &&
                QKeySequence(binding.Key).toString(QKeySequence::PortableText) == key)
                pressed = (form.*binding.Button)->text();
        EXPECT_EQ(pressed, m.captured(1)) << key.toStdString();
    }
    for (const auto& [key, what] : listed) EXPECT_TRUE(keys.count(key)) << key.toStdString();
    for (const auto& k : kbd.globalMatch(html))
        EXPECT_TRUE(keys.count(KeyName(k.captured(1)))) << k.captured(1).toStdString();

    std::set<QString> shortcuts;
    for (const QShortcut* s : form.findChildren<QShortcut*>())
        for (const QKeySequence& k : s->keys())
            shortcuts.insert(k.toString(QKeySequence::PortableText));
    EXPECT_EQ(shortcuts, keys);
}

}  // namespace
