/*
 * Runs TQelBackUpFile on real files in scratch folders and compares its answer, its error text,
 * its stored names and the bytes on disk with what is expected. One table of paths is used three
 * times: for the split into parts, for the backup name built from them, and for a real BackUp. A
 * second table holds calls that must be refused for want of a name. The remaining tests mostly
 * play short sequences on one object, because a made name and an error text outlive the call that
 * set them.
 */
#include "components/qelbkup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMetaProperty>
#include <QPointer>
#include <QTemporaryDir>
#include <ostream>

#include "components/qelfileio.h"
#include "platform/core/pathsplit.h"
#include "support/testutil.h"
#include "test_qelbkup.h"

namespace {

// Changes the working directory for one test and always changes it back.
class CurrentDirGuard {
public:
    // The old folder is taken in the initializer, before the body moves away from it. A failed
    // change is reported with EXPECT because GoogleTest's ASSERT macros cannot be used in a
    // constructor.
    explicit CurrentDirGuard(const QString& dir) : m_old(QDir::currentPath()) {
        EXPECT_TRUE(QDir::setCurrent(dir)) << dir.toStdString();
    }
    // Runs on an early return too, so a failed ASSERT or a skipped row does not leave later tests
    // in the scratch folder.
    ~CurrentDirGuard() { QDir::setCurrent(m_old); }

private:
    QString m_old;
};

// ---------------------------------------------------------------------------
// Paths and the backup names made from them.

// What a real run of BackUp on a row's path should meet in a scratch folder.
enum class OnDisk {
    Nothing,  // the main file does not exist: the copy fails
    File,     // the main file exists: the copy is made
    Folder,   // the path names a folder: the copy fails
};

// One row of the path table. Drive, Dir, Base and Ext joined give Path again in each row, so a
// split may lose nothing; Made is Drive, Dir and Base with ".BAK" behind them, apart from the two
// fallback rows and the wildcard rows.
struct PathCase {
    const char* Name;
    QString Path;
    QString Drive, Dir, Base, Ext;
    // True for "*" or "?" in the base or the extension. One in the folder part alone does not
    // count: "C:\Gam?s\robna06.dat" has false here and still gets a backup name.
    bool Wildcard;
    QString Made;  // empty when the wildcard stops the name
    OnDisk Disk;
};

// GoogleTest finds this through the argument's namespace and prints the row's name on a failure,
// so it must stay in the same namespace as PathCase.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.Name; }

// 402 characters of folders, and 646 for the whole path with kLongBase and ".dat", while each
// single component stays below the usual limit of 255. These strings must stand above the table,
// which is initialized from them in order of definition.
const QString kLongFolders = QString(200, u'd') + u'/' + QString(200, u'e') + u'/';
const QString kLongBase = QString(240, u'n');
// 130 characters of 3 bytes each in UTF-8 make 390 bytes, more than the 255 that common file
// systems allow for a name. The row therefore checks the text of the name and puts no file on
// disk.
const QString kManyWide = QString(130, u'ろ');
// 80 characters make 240 bytes in UTF-8, 244 with the extension, which still fits a 255-byte name.
const QString kWideBase = QString(80, u'ろ');

// The extension starts at the last dot: "save..dat" is "save." and ".dat", and gives "save..BAK".
// A last component of just "." or ".." belongs to Dir, while "..." splits into ".." and ".". The
// name "~QELBKUP.BAK" appears when drive, folder and base are all empty, as for ".dat"; with a
// drive alone, "C:.dat" gives "C:.BAK".
const PathCase kPathCases[] = {
    // The made-up Windows paths the program was first written for.
    {"FullPath", U(R"(C:\Games\Save\robna01.dat)"), "C:", U(R"(\Games\Save\)"), "robna01", ".dat",
     false, U(R"(C:\Games\Save\robna01.BAK)"), OnDisk::Nothing},
    {"DotsInBase", U(R"(D:\data\save.old.dat)"), "D:", U(R"(\data\)"), "save.old", ".dat", false,
     U(R"(D:\data\save.old.BAK)"), OnDisk::Nothing},
    {"BareName", "robna02.dat", "", "", "robna02", ".dat", false, "robna02.BAK", OnDisk::File},
    {"DriveRelative", "C:robna03.dat", "C:", "", "robna03", ".dat", false, "C:robna03.BAK",
     OnDisk::Nothing},
    {"NoExtension", U(R"(C:\Games\Save\robna04)"), "C:", U(R"(\Games\Save\)"), "robna04", "", false,
     U(R"(C:\Games\Save\robna04.BAK)"), OnDisk::Nothing},
    {"TrailingDot", U(R"(C:\Games\Save\robna05.)"), "C:", U(R"(\Games\Save\)"), "robna05", ".",
     false, U(R"(C:\Games\Save\robna05.BAK)"), OnDisk::Nothing},
    {"FolderOnly", U(R"(C:\Games\Save\)"), "C:", U(R"(\Games\Save\)"), "", "", false,
     U(R"(C:\Games\Save\.BAK)"), OnDisk::Nothing},
    {"BareExtension", ".dat", "", "", "", ".dat", false, "~QELBKUP.BAK", OnDisk::File},
    {"WildcardInName", U(R"(C:\Games\Save\robna*.dat)"), "C:", U(R"(\Games\Save\)"), "robna*",
     ".dat", true, "", OnDisk::Nothing},
    {"WildcardInFolderUnnoticed", U(R"(C:\Gam?s\robna06.dat)"), "C:", U(R"(\Gam?s\)"), "robna06",
     ".dat", false, U(R"(C:\Gam?s\robna06.BAK)"), OnDisk::Nothing},
    {"MixedSeparators", U(R"(C:/Games\Save/robna.dat)"), "C:", U(R"(/Games\Save/)"), "robna",
     ".dat", false, U(R"(C:/Games\Save/robna.BAK)"), OnDisk::Nothing},
    {"DriveOnly", "C:", "C:", "", "", "", false, "C:.BAK", OnDisk::Nothing},
    {"DriveAndExtension", "C:.dat", "C:", "", "", ".dat", false, "C:.BAK", OnDisk::Nothing},
    {"DriveAndParent", "C:..", "C:", "..", "", "", false, "C:...BAK", OnDisk::Nothing},
    {"Empty", "", "", "", "", "", false, "~QELBKUP.BAK", OnDisk::Nothing},
    {"WildcardQuestionMark", "robna?.dat", "", "", "robna?", ".dat", true, "", OnDisk::Nothing},
    {"WildcardInExtension", "robna.d*t", "", "", "robna", ".d*t", true, "", OnDisk::Nothing},
    {"WildcardAfterFolderWildcard", "s*/robna?.dat", "", "s*/", "robna?", ".dat", true, "",
     OnDisk::Nothing},

    // Paths of this system, each also backed up for real.
    {"Absolute", "/Games/Save/robna01.dat", "", "/Games/Save/", "robna01", ".dat", false,
     "/Games/Save/robna01.BAK", OnDisk::File},
    {"RelativeFolder", "Save/robna01.dat", "", "Save/", "robna01", ".dat", false,
     "Save/robna01.BAK", OnDisk::File},
    {"ParentFolder", "../up.dat", "", "../", "up", ".dat", false, "../up.BAK", OnDisk::File},
    {"DoubledDots", "save..dat", "", "", "save.", ".dat", false, "save..BAK", OnDisk::File},
    {"ManyDots", "a.b.c.d.dat", "", "", "a.b.c.d", ".dat", false, "a.b.c.d.BAK", OnDisk::File},
    {"DotsInFolderOnly", "a.b/tool", "", "a.b/", "tool", "", false, "a.b/tool.BAK", OnDisk::File},
    {"HiddenWithExtension", ".robna.dat", "", "", ".robna", ".dat", false, ".robna.BAK",
     OnDisk::File},
    {"ThreeDots", "...", "", "", "..", ".", false, "...BAK", OnDisk::File},
    {"LowerCaseBak", "robna.bak", "", "", "robna", ".bak", false, "robna.BAK", OnDisk::File},
    {"BackslashIsAName", U(R"(Save\robna.dat)"), "", U(R"(Save\)"), "robna", ".dat", false,
     U(R"(Save\robna.BAK)"), OnDisk::File},
    {"ColonSecond", "a:b.dat", "a:", "", "b", ".dat", false, "a:b.BAK", OnDisk::File},
    {"ColonElsewhere", "ab:c.dat", "", "", "ab:c", ".dat", false, "ab:c.BAK", OnDisk::File},
    {"Blanks", "my save 01.dat", "", "", "my save 01", ".dat", false, "my save 01.BAK",
     OnDisk::File},
    {"FullWidth", U("ろびなＰＡＬＳ０１.dat"), "", "", U("ろびなＰＡＬＳ０１"), ".dat", false,
     U("ろびなＰＡＬＳ０１.BAK"), OnDisk::File},
    // "ソ" and "表" end in the backslash byte in the old code page; "／" and
    // "．" only look like marks.
    {"FullWidthLookAlikes", U("ソフト／表/表示．old.dat"), "", U("ソフト／表/"), U("表示．old"),
     ".dat", false, U("ソフト／表/表示．old.BAK"), OnDisk::File},
    {"FullWidthDotIsNoDot", U("ろびな．dat"), "", "", U("ろびな．dat"), "", false,
     U("ろびな．dat.BAK"), OnDisk::File},
    {"FullWidthBlanks", U("　ろびな　.dat"), "", "", U("　ろびな　"), ".dat", false,
     U("　ろびな　.BAK"), OnDisk::File},
    {"OutsideBasicPlane", U("𠮷野家.dat"), "", "", U("𠮷野家"), ".dat", false, U("𠮷野家.BAK"),
     OnDisk::File},
    {"LongPathNotCut", kLongFolders + kLongBase + ".dat", "", kLongFolders, kLongBase, ".dat",
     false, kLongFolders + kLongBase + ".BAK", OnDisk::File},
    {"LongWideNameNotCut", kManyWide + ".dat", "", "", kManyWide, ".dat", false, kManyWide + ".BAK",
     OnDisk::Nothing},
    {"WideName", kWideBase + ".dat", "", "", kWideBase, ".dat", false, kWideBase + ".BAK",
     OnDisk::File},
    {"Dot", ".", "", ".", "", "", false, "..BAK", OnDisk::Folder},
    {"DotDot", "..", "", "..", "", "", false, "...BAK", OnDisk::Folder},
    {"FolderDot", "Save/.", "", "Save/.", "", "", false, "Save/..BAK", OnDisk::Folder},
    {"FolderDotDot", "Save/..", "", "Save/..", "", "", false, "Save/...BAK", OnDisk::Folder},
    {"TrailingSlash", "Save/", "", "Save/", "", "", false, "Save/.BAK", OnDisk::Folder},
    {"Root", "/", "", "/", "", "", false, "/.BAK", OnDisk::Folder},
};

class PathCases : public ::testing::TestWithParam<PathCase> {};

// EXPECT is used throughout, so a wrong row shows its other parts as well and not just the first
// that differs.
TEST_P(PathCases, SplitsIntoParts) {
    const PathCase& c = GetParam();
    const TPathParts p = SplitPath(c.Path);
    EXPECT_EQ(p.Drive, c.Drive);
    EXPECT_EQ(p.Dir, c.Dir);
    EXPECT_EQ(p.Name, c.Base);
    EXPECT_EQ(p.Ext, c.Ext);
    EXPECT_EQ(p.Wildcard, c.Wildcard);
}

// Checks the name without a copy, so it also covers rows whose files this system could not hold.
// Wildcard rows expect an empty string.
TEST_P(PathCases, MakesBackUpName) { EXPECT_EQ(BackUpNameFor(GetParam().Path), GetParam().Made); }

// BackUp in a scratch working folder, the main file present or not as the
// row says. A path from "/" is placed inside the scratch folder, which
// changes only what lies before its last component.
TEST_P(PathCases, BackUpOnDisk) {
    const PathCase& c = GetParam();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // The working folder lies one level down so that "../up.dat" still ends up inside the
    // temporary folder, where it is cleaned away and searched for leftovers.
    ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("work")));
    // Declared after root and so destroyed before it: the process has left the folder by the time
    // the temporary folder is removed, which some systems would otherwise refuse.
    CurrentDirGuard cwd(root.filePath(QStringLiteral("work")));

    const QString prefix = c.Path.startsWith(u'/') ? root.path() : QString();
    const QString main = prefix + c.Path;
    const QString made = c.Made.isEmpty() ? QString() : prefix + c.Made;
    // Rows that create no file are not skipped, since their copy must fail on any system.
    if (c.Disk != OnDisk::Nothing) {
        // Path and made name are joined with "/" so that the last component of one does not run
        // into the first of the other. "." and ".." are steps between folders, not names to be
        // stored, and are passed over.
        for (const QString& part : (c.Path + u'/' + c.Made).split(u'/', Qt::SkipEmptyParts)) {
            if (part != u"." && part != u".." && !SystemHoldsFileName(part))
                GTEST_SKIP() << "this system's names cannot hold " << part.toStdString();
        }
    }
    // Where case makes no difference the backup's name is the main file's own,
    // and copying a file onto itself is refused.
    const bool madeIsMain = c.Disk == OnDisk::File && !c.Wildcard && made != main &&
                            FileNamesIgnoreCase() && made.compare(main, Qt::CaseInsensitive) == 0;
    const QByteArray content = QByteArray(c.Name) + Pattern(3000);
    if (c.Disk == OnDisk::File) {
        // For a bare name the parent is ".", the working folder, which exists already; mkpath
        // counts that as success.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(main).path()));
        WriteAll(main, content);
    } else if (c.Disk == OnDisk::Folder) {
        // The folder has to exist, or the row would merely repeat the failure of a missing main
        // file.
        ASSERT_TRUE(QDir().mkpath(main));
    }

    TQelBackUpFile b;
    // No backup name is given here, so BackUp has to make one from main.
    b.SetOrgFileName(main);

    // This case must come first: BackUpNameFor turns an empty path into "~QELBKUP.BAK", yet BackUp
    // refuses the path and stores no name, so the row's Made does not apply.
    if (c.Path.isEmpty()) {
        // Refused before any name is made.
        EXPECT_FALSE(b.BackUp());
        EXPECT_EQ(b.ErrMsg(), kNoBackUpSource);
        EXPECT_EQ(b.BackUpFileName(), QString());
    } else if (c.Wildcard) {
        // The refusal also leaves the backup name empty, so a later call with a good main name can
        // still make one.
        EXPECT_FALSE(b.BackUp());
        EXPECT_EQ(b.ErrMsg(), kWildcard);
        EXPECT_EQ(b.BackUpFileName(), QString());
    } else if (madeIsMain) {
        // The row "robna.bak" comes here where case is ignored: its made name "robna.BAK" is the
        // same file. The content is read back because opening the target for writing would have
        // emptied the source.
        EXPECT_FALSE(b.BackUp());
        EXPECT_EQ(b.ErrMsg(), kBackUpFailed);
        EXPECT_EQ(b.BackUpFileName(), made);
        EXPECT_EQ(ReadAll(main), content);
    } else if (c.Disk == OnDisk::File) {
        EXPECT_TRUE(b.BackUp());
        EXPECT_EQ(b.ErrMsg(), QString());
        EXPECT_EQ(b.BackUpFileName(), made);
        // A relative made name is read from the working folder, so this check depends on the guard
        // still being in force.
        EXPECT_EQ(ReadAll(made), content);
        EXPECT_EQ(ReadAll(main), content);
    } else {
        EXPECT_FALSE(b.BackUp());
        EXPECT_EQ(b.ErrMsg(), kBackUpFailed);
        EXPECT_EQ(b.BackUpFileName(), made) << "the made name is kept after a failed copy";
        EXPECT_FALSE(QFileInfo::exists(made));
    }
    EXPECT_EQ(b.OrgFileName(), main);
    // The search starts at root rather than at the working folder, so it also sees a temporary
    // file left beside "../up.BAK".
    EXPECT_EQ(Leftovers(root.path()), QStringList());
}

// The row names become part of the test names, so they must be unique and use just letters and
// digits, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Table, PathCases, ::testing::ValuesIn(kPathCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------
// Operations refused for want of a name.

enum class Op { BackUp, Restore, DeleteBackUp };

// One refused call. Message shows which name was missed, which matters for Restore because it
// needs two.
struct NoNameCase {
    const char* Name;
    Op Operation;
    QString Org;
    QString BackUpName;
    QString Message;
};

void PrintTo(const NoNameCase& c, std::ostream* os) { *os << c.Name; }

// FreshRestore lacks both names and expects kNoRestoreTarget, so the main file's name is tested
// before the backup's. The "\x01" row shows that a control character counts as blank. A name in
// the other field does not help: DeleteBackUp with "main.dat" set is still refused.
const NoNameCase kNoNameCases[] = {
    {"FreshBackUp", Op::BackUp, "", "", kNoBackUpSource},
    {"FreshRestore", Op::Restore, "", "", kNoRestoreTarget},
    {"FreshDeleteBackUp", Op::DeleteBackUp, "", "", kNoDeleteName},
    {"BackUpBlankMainName", Op::BackUp, " \t\r\n ", "given.BAK", kNoBackUpSource},
    {"RestoreBlankMainName", Op::Restore, "\x01  ", "given.BAK", kNoRestoreTarget},
    {"RestoreBlankBackUpName", Op::Restore, "main.dat", "  \t", kNoRestoreSource},
    {"DeleteBlankBackUpName", Op::DeleteBackUp, "main.dat", " \n ", kNoDeleteName},
};

class NoNameCases : public ::testing::TestWithParam<NoNameCase> {};

TEST_P(NoNameCases, FailsWithItsTextAndLeavesTheNames) {
    const NoNameCase& c = GetParam();
    TQelBackUpFile b;
    b.SetOrgFileName(c.Org);
    b.SetBackUpFileName(c.BackUpName);
    // Starts as true so that an operation missing from the switch fails the check below instead of
    // passing unnoticed.
    bool ok = true;
    switch (c.Operation) {
        case Op::BackUp:
            ok = b.BackUp();
            break;
        case Op::Restore:
            ok = b.Restore();
            break;
        case Op::DeleteBackUp:
            ok = b.DeleteBackUp();
            break;
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(b.ErrMsg(), c.Message);
    // Both names must come back with their blanks: trimming is for the test of emptiness and is
    // not written back.
    EXPECT_EQ(b.OrgFileName(), c.Org);
    EXPECT_EQ(b.BackUpFileName(), c.BackUpName);
}

INSTANTIATE_TEST_SUITE_P(Table, NoNameCases, ::testing::ValuesIn(kNoNameCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------
// Copies on real files.

TEST_F(BackUpFiles, PublishesItsThreePropertiesEmpty) {
    TQelBackUpFile b;
    const QMetaObject* meta = b.metaObject();
    QStringList names;
    // Starting at propertyOffset leaves out what QObject itself publishes, such as objectName. The
    // comparison below also fixes the order of declaration.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        names << QString::fromLatin1(meta->property(i).name());
    EXPECT_EQ(names, (QStringList{"OrgFileName", "BackUpFileName", "ErrMsg"}));
    for (const QString& name : names) EXPECT_EQ(b.property(name.toLatin1()).toString(), QString());

    // Written by property name and read through the getter, which shows that both reach the same
    // value.
    b.setProperty("OrgFileName", QStringLiteral("  x.dat "));
    EXPECT_EQ(b.OrgFileName(), QStringLiteral("  x.dat ")) << "stored as given";
}

TEST_F(BackUpFiles, OwnerDestroysIt) {
    auto* owner = new QObject;
    // QPointer turns null when its object is destroyed; a raw pointer could not show that the
    // owner deleted it.
    QPointer<TQelBackUpFile> b = new TQelBackUpFile(owner);
    delete owner;
    EXPECT_TRUE(b.isNull());
}

TEST_F(BackUpFiles, TrimsTheNamesItUsesOnly) {
    // The main file's name ends in a full-width blank, which is part of it.
    const QString main = P(U("ろびな.dat　"));
    WriteAll(main, Pattern(700));

    TQelBackUpFile b;
    b.SetOrgFileName(U(" \t") + main + U(" \r\n"));
    b.SetBackUpFileName(U(" \t  "));  // blanks only count as no name
    ASSERT_TRUE(b.BackUp()) << b.ErrMsg().toStdString();
    // The full-width blank stands after the last dot, so it is part of the extension and goes when
    // ".BAK" takes its place.
    EXPECT_EQ(b.BackUpFileName(), P(U("ろびな.BAK")));
    EXPECT_EQ(ReadAll(P(U("ろびな.BAK"))), Pattern(700));
    EXPECT_EQ(b.OrgFileName(), U(" \t") + main + U(" \r\n"));

    // A given name is trimmed for the copy, kept as given, and used without
    // any rule of its own: no wildcard test, no ".BAK".
    const QString copy = SystemHoldsFileName(U("copy*?.sav")) ? U("copy*?.sav") : U("copy.sav");
    const QString given = U("  ") + P(copy) + U("\t");
    b.SetBackUpFileName(given);
    ASSERT_TRUE(b.BackUp());
    EXPECT_EQ(b.BackUpFileName(), given);
    EXPECT_EQ(ReadAll(P(copy)), Pattern(700));
}

TEST_F(BackUpFiles, MissingMainFileKeepsTheMadeName) {
    // Stands at the name BackUp will make. A failed copy must not empty or remove the older
    // backup, which may be the last good one.
    WriteAll(P("none.BAK"), "earlier backup");
    TQelBackUpFile b;
    b.SetOrgFileName(P("none.dat"));
    EXPECT_FALSE(b.BackUp());
    EXPECT_EQ(b.ErrMsg(), kBackUpFailed);
    EXPECT_EQ(b.BackUpFileName(), P("none.BAK"));
    EXPECT_EQ(ReadAll(P("none.BAK")), "earlier backup");
}

TEST_F(BackUpFiles, ReplacesAnExistingBackUpWhole) {
    WriteAll(P("robna01.BAK"), Pattern(9000));  // longer than the new copy
    const QByteArray content = QByteArray("new").append(Pattern(100));
    WriteAll(P("robna01.dat"), content);
    TQelBackUpFile b;
    b.SetOrgFileName(P("robna01.dat"));
    ASSERT_TRUE(b.BackUp());
    // The new content is 103 bytes long. Writing over the old file without cutting it would leave
    // its remaining 8897 bytes behind.
    EXPECT_EQ(ReadAll(P("robna01.BAK")), content);
}

TEST_F(BackUpFiles, MadeNameIsReusedUntilEmptied) {
    WriteAll(P("first.dat"), "first");
    WriteAll(P("second.dat"), "second");
    TQelBackUpFile b;
    b.SetOrgFileName(P("first.dat"));
    ASSERT_TRUE(b.BackUp());
    // A new main name does not clear the backup name made for the first file, so the next BackUp
    // writes second.dat over first.BAK. A caller that changes files must empty the backup name
    // itself.
    b.SetOrgFileName(P("second.dat"));
    ASSERT_TRUE(b.BackUp());
    EXPECT_EQ(ReadAll(P("first.BAK")), "second");
    EXPECT_FALSE(QFileInfo::exists(P("second.BAK")));
}

TEST_F(BackUpFiles, MainFilesSharingABackUpNameLaterWins) {
    WriteAll(P("robna01.dat"), "dat");
    WriteAll(P("robna01.sav"), "sav");
    TQelBackUpFile b;
    for (const char* name : {"robna01.dat", "robna01.sav"}) {
        b.SetOrgFileName(P(name));
        b.SetBackUpFileName(QString());  // as the editor does before every write
        ASSERT_TRUE(b.BackUp());
        EXPECT_EQ(b.BackUpFileName(), P("robna01.BAK"));
    }
    // Both names lose their extension and give robna01.BAK, so the first file's backup is gone
    // after the second round.
    EXPECT_EQ(ReadAll(P("robna01.BAK")), "sav");
}

TEST_F(BackUpFiles, MainFileNamedLikeItsBackUpStaysIntact) {
    WriteAll(P("robna.BAK"), Pattern(5000));
    TQelBackUpFile b;
    // Replacing ".BAK" by ".BAK" gives the very same path. Source and target are one file, and the
    // copy must be refused before anything is written.
    b.SetOrgFileName(P("robna.BAK"));
    EXPECT_FALSE(b.BackUp());
    EXPECT_EQ(b.ErrMsg(), kBackUpFailed);
    EXPECT_EQ(b.BackUpFileName(), P("robna.BAK"));
    EXPECT_EQ(ReadAll(P("robna.BAK")), Pattern(5000));
}

TEST_F(BackUpFiles, BackUpNamingTheMainFileAnotherWayFails) {
    WriteAll(P("robna.dat"), Pattern(5000));
    // The folder must exist, because POSIX systems resolve "sub/.." by really going through sub.
    ASSERT_TRUE(QDir(m_root.path()).mkdir("sub"));
    TQelBackUpFile b;
    b.SetOrgFileName(P("robna.dat"));
    // The two strings differ but lead to one file, so comparing the names as text would not be
    // enough to protect it.
    b.SetBackUpFileName(P("sub/../robna.dat"));
    EXPECT_FALSE(b.BackUp());
    EXPECT_EQ(b.ErrMsg(), kBackUpFailed);
    EXPECT_EQ(ReadAll(P("robna.dat")), Pattern(5000));
}

TEST_F(BackUpFiles, RestoreCopiesTheBackUpBack) {
    WriteAll(P("robna.dat"), Pattern(1000));
    TQelBackUpFile b;
    b.SetOrgFileName(P("robna.dat"));
    // This call also stores the made name, and the Restore further down depends on it.
    ASSERT_TRUE(b.BackUp());
    WriteAll(P("robna.dat"), "spoilt");
    EXPECT_TRUE(b.Restore());
    EXPECT_EQ(ReadAll(P("robna.dat")), Pattern(1000));
}

TEST_F(BackUpFiles, RestoreNeverMakesAName) {
    WriteAll(P("robna.dat"), "main");
    WriteAll(P("robna.BAK"), "backup");
    TQelBackUpFile b;
    b.SetOrgFileName(P("robna.dat"));
    // A matching robna.BAK lies ready, but Restore uses just a name that was set or that an
    // earlier BackUp stored. Without one it is refused, and the main file stays as it was.
    EXPECT_FALSE(b.Restore());
    EXPECT_EQ(b.ErrMsg(), kNoRestoreSource);
    EXPECT_EQ(b.BackUpFileName(), QString());
    EXPECT_EQ(ReadAll(P("robna.dat")), "main");
}

TEST_F(BackUpFiles, FailedRestoreLeavesTheMainFile) {
    WriteAll(P("robna.dat"), "main");
    TQelBackUpFile b;
    b.SetOrgFileName(P("robna.dat"));
    // The source is missing, so Restore has to find that out before it touches the main file.
    b.SetBackUpFileName(P("gone.BAK"));
    EXPECT_FALSE(b.Restore());
    EXPECT_EQ(b.ErrMsg(), kRestoreFailed);
    EXPECT_EQ(ReadAll(P("robna.dat")), "main");
}

TEST_F(BackUpFiles, DeleteBackUp) {
    WriteAll(P("robna.BAK"), "backup");
    TQelBackUpFile b;
    // A text planted beforehand shows whether a successful call clears or replaces it.
    b.SetErrMsg("earlier");
    b.SetBackUpFileName(U(" ") + P("robna.BAK") + U(" "));
    EXPECT_TRUE(b.DeleteBackUp());
    EXPECT_FALSE(QFileInfo::exists(P("robna.BAK")));

    // Gone already: nothing to delete, and nothing said.
    EXPECT_TRUE(b.DeleteBackUp());
    EXPECT_EQ(b.ErrMsg(), "earlier");
}

TEST_F(BackUpFiles, DeleteBackUpThatStaysIsAFailure) {
    // Root too cannot delete a folder as a file.
    ASSERT_TRUE(QDir(m_root.path()).mkpath("robna.BAK/inside"));
    TQelBackUpFile b;
    b.SetBackUpFileName(P("robna.BAK"));
    EXPECT_FALSE(b.DeleteBackUp());
    EXPECT_EQ(b.ErrMsg(), kDeleteFailed);
    // The inner folder is checked as well, since a removal that worked its way through the
    // contents would have taken it first.
    EXPECT_TRUE(QFileInfo(P("robna.BAK/inside")).isDir());
}

TEST_F(BackUpFiles, SuccessKeepsTheLastFailureText) {
    TQelBackUpFile b;
    b.SetOrgFileName(P("robna.dat"));
    // Fails for want of a main file but keeps the made name robna.BAK, which the calls after the
    // file is written go on to use.
    EXPECT_FALSE(b.BackUp());
    ASSERT_EQ(b.ErrMsg(), kBackUpFailed);

    WriteAll(P("robna.dat"), "main");
    EXPECT_TRUE(b.BackUp());
    EXPECT_TRUE(b.Restore());
    EXPECT_TRUE(b.DeleteBackUp());
    // The text does not tell whether the last call worked. Callers have to go by the returned bool
    // and read ErrMsg after a false.
    EXPECT_EQ(b.ErrMsg(), kBackUpFailed);
}

// Files of the user's that only look like a copy's leftovers stay, and so
// does a save named like one, with its backup.
TEST_F(BackUpFiles, BackUpKeepsFilesThatLookLikeLeftovers) {
    const QStringList users = {".qelcopy.a1B2c3", ".qelcopy.123456", ".qelcopy.README"};
    for (const QString& name : users) WriteAll(P(name), Pattern(5000));
    WriteAll(P(".qelcopy.Save01"), "main");
    TQelBackUpFile b;
    // The second round runs with .qelcopy.BAK already there, so both making and replacing the
    // backup are tried beside the user's files.
    for (int round = 0; round < 2; ++round) {
        b.SetOrgFileName(P(".qelcopy.Save01"));
        // With no name given, the main file's ".Save01" is taken as its extension, and the made
        // name is ".qelcopy.BAK".
        b.SetBackUpFileName(QString());
        ASSERT_TRUE(b.BackUp());
        EXPECT_EQ(ReadAll(P(".qelcopy.BAK")), "main");
        EXPECT_EQ(ReadAll(P(".qelcopy.Save01")), "main");
        for (const QString& name : users) EXPECT_EQ(ReadAll(P(name)), Pattern(5000));
    }
    for (const QString& name : users + QStringList{".qelcopy.Save01", ".qelcopy.BAK"})
        QFile::remove(P(name));  // so that TearDown finds no leftover
}

}  // namespace
