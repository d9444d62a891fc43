#include "platform/core/filecopy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <map>
#include <ostream>

#include "support/testutil.h"

namespace {

struct stat StatOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st;
}

QByteArray Nanoseconds(const struct timespec& t) {
    return QByteArray::number(static_cast<qint64>(t.tv_sec)) + '.' +
           QByteArray::number(static_cast<qint64>(t.tv_nsec));
}

// Everything under a folder as it lies on disk: names, kinds, bytes, modes,
// modification times, and with folderTimes the folders' times too, which
// move when a file is made in them even if it is removed again.
std::map<QString, QByteArray> Snapshot(const QString& root, bool folderTimes) {
    std::map<QString, QByteArray> all;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QStringList paths{root};
    while (it.hasNext()) paths << it.next();
    for (const QString& path : paths) {
        const struct stat st = StatOf(path);
        QByteArray d = QByteArray::number(st.st_mode, 8) + ' ';
        if (S_ISREG(st.st_mode)) {
            d += Nanoseconds(st.st_mtim) + ' ' + ReadAll(path);
        } else if (S_ISLNK(st.st_mode)) {
            d += QFile::encodeName(QFileInfo(path).symLinkTarget());
        } else if (S_ISDIR(st.st_mode) && folderTimes) {
            d += Nanoseconds(st.st_mtim);
        }
        all[QDir(root).relativeFilePath(path)] = d;
    }
    return all;
}

class FileCopy : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_root.isValid()); }
    QString P(const QString& name) const { return m_root.filePath(name); }

    QTemporaryDir m_root;
};

TEST_F(FileCopy, CarriesBytesPermissionsAndTimes) {
    // Several read chunks, and an old target that is both longer and
    // differently protected.
    WriteAll(P("src.dat"), Pattern(300 * 1024 + 17));
    WriteAll(P("dst.BAK"), Pattern(400 * 1024));
    ASSERT_EQ(::chmod(QFile::encodeName(P("src.dat")).constData(), 0757), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(P("dst.BAK")).constData(), 0600), 0);
    const struct timespec times[2] = {{981173045, 111}, {981173106, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(P("src.dat")).constData(), times, 0), 0);

    TCopyFault fault = TCopyFault::BadName;
    ASSERT_TRUE(CopyFileReplacing(P("src.dat"), P("dst.BAK"), &fault));
    EXPECT_EQ(fault, TCopyFault::None);
    const struct stat st = StatOf(P("dst.BAK"));  // before reading it moves the access time
    EXPECT_EQ(ReadAll(P("dst.BAK")), Pattern(300 * 1024 + 17));
    EXPECT_EQ(st.st_mode & 07777, 0757u) << "the umask does not apply to a copy";
    EXPECT_EQ(Nanoseconds(st.st_mtim), Nanoseconds(times[1]));
    EXPECT_EQ(Nanoseconds(st.st_atim), Nanoseconds(times[0]));
}

TEST_F(FileCopy, CopiesAnEmptyFileToANewName) {
    WriteAll(P("empty"), QByteArray());
    ASSERT_TRUE(CopyFileReplacing(P("empty"), P("copy")));
    EXPECT_TRUE(QFileInfo(P("copy")).isFile());
    EXPECT_EQ(QFileInfo(P("copy")).size(), 0);
}

TEST_F(FileCopy, WritesThroughALinkedTarget) {
    WriteAll(P("src.dat"), "new");
    ASSERT_TRUE(QDir(m_root.path()).mkdir("elsewhere"));
    WriteAll(P("elsewhere/real.BAK"), "old");
    ASSERT_TRUE(QFile::link(P("elsewhere/real.BAK"), P("link.BAK")));
    ASSERT_TRUE(CopyFileReplacing(P("src.dat"), P("link.BAK")));
    EXPECT_TRUE(QFileInfo(P("link.BAK")).isSymLink());
    EXPECT_EQ(ReadAll(P("elsewhere/real.BAK")), "new");
}

// Copies that must fail with nothing on disk changed, not even a temporary
// file made and removed again (the folders' times would show it).
struct RefusedCase {
    const char* Name;
    QString Source;
    QString Target;
    TCopyFault Fault;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.Name; }

const RefusedCase kRefusedCases[] = {
    {"SourceMissing", "none.dat", "old.BAK", TCopyFault::SourceUnreadable},
    {"SourceIsFolder", "folder", "old.BAK", TCopyFault::SourceUnreadable},
    {"SourceIsPipe", "pipe", "old.BAK", TCopyFault::SourceUnreadable},
    {"SourceUnderFile", "src.dat/x", "old.BAK", TCopyFault::SourceUnreadable},
    {"TargetIsFolder", "src.dat", "folder", TCopyFault::TargetIsFolder},
    {"TargetIsPipe", "src.dat", "pipe", TCopyFault::TargetIsSpecial},
    {"TargetFolderMissing", "src.dat", "nowhere/x.BAK", TCopyFault::NoTemporary},
    {"TargetUnderFile", "src.dat", "old.BAK/x.BAK", TCopyFault::NoTemporary},
    {"TargetEndsInSlash", "src.dat", "new.BAK/", TCopyFault::BadName},
    {"TargetWithNul", "src.dat", QString("old.BAK") + QChar(0) + "x", TCopyFault::BadName},
    {"SameSpelling", "src.dat", "src.dat", TCopyFault::SameFile},
    {"SameThroughDot", "src.dat", "./src.dat", TCopyFault::SameFile},
    {"SameThroughParent", "src.dat", "folder/../src.dat", TCopyFault::SameFile},
    {"SameThroughDoubleSlash", "folder/inner.dat", "folder//inner.dat", TCopyFault::SameFile},
    {"SameThroughHardLink", "src.dat", "hard.lnk", TCopyFault::SameFile},
    {"SameThroughSymLink", "src.dat", "soft.lnk", TCopyFault::SameFile},
    {"SameFromTheLink", "soft.lnk", "src.dat", TCopyFault::SameFile},
};

class RefusedCopies : public ::testing::TestWithParam<RefusedCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        const QString r = m_root.path() + u'/';
        WriteAll(r + "src.dat", Pattern(5000));
        WriteAll(r + "old.BAK", "earlier backup");
        ASSERT_TRUE(QDir(r).mkdir("folder"));
        WriteAll(r + "folder/inner.dat", "inner");
        ASSERT_EQ(::link(QFile::encodeName(r + "src.dat").constData(),
                         QFile::encodeName(r + "hard.lnk").constData()),
                  0);
        ASSERT_TRUE(QFile::link(r + "src.dat", r + "soft.lnk"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(r + "pipe").constData(), 0644), 0);
    }

    QTemporaryDir m_root;
};

TEST_P(RefusedCopies, FailAndTouchNothing) {
    const RefusedCase& c = GetParam();
    const auto before = Snapshot(m_root.path(), true);
    const QString r = m_root.path() + u'/';
    TCopyFault fault = TCopyFault::None;
    EXPECT_FALSE(CopyFileReplacing(r + c.Source, r + c.Target, &fault));
    EXPECT_EQ(fault, c.Fault);
    EXPECT_EQ(Snapshot(m_root.path(), true), before);
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedCopies, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(FileCopy, FullDiskLeavesTheOldTargetAndNoTemporary) {
    WriteAll(P("src.dat"), Pattern(1024 * 1024));
    WriteAll(P("old.BAK"), Pattern(100));
    const auto before = Snapshot(m_root.path(), false);
    const int rc = RunWithFileSizeLimit(8192, [&] {
        TCopyFault fault = TCopyFault::None;
        if (CopyFileReplacing(P("src.dat"), P("old.BAK"), &fault)) return 1;
        return fault == TCopyFault::WriteFailed ? 0 : 2;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Snapshot(m_root.path(), false), before);
}

TEST_F(FileCopy, FullDiskMakesNoNewTarget) {
    WriteAll(P("src.dat"), Pattern(64 * 1024));
    const auto before = Snapshot(m_root.path(), false);
    EXPECT_EQ(
        RunWithFileSizeLimit(1000, [&] { return CopyFileReplacing(P("src.dat"), P("new.BAK")); }),
        0);
    EXPECT_EQ(Snapshot(m_root.path(), false), before);
}

// ---------------------------------------------------------------------------

struct DeleteCase {
    const char* Name;
    QString Path;
    TDeleteResult Result;
    QString Look;  // what is looked at afterwards
    bool Remains;
};

void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.Name; }

const DeleteCase kDeleteCases[] = {
    {"File", "robna.BAK", TDeleteResult::Deleted, "robna.BAK", false},
    {"LinkNotItsFile", "soft.lnk", TDeleteResult::Deleted, "soft.lnk", false},
    {"Missing", "none.BAK", TDeleteResult::Missing, "none.BAK", false},
    {"MissingFolder", "nowhere/robna.BAK", TDeleteResult::Missing, "nowhere", false},
    {"UnderAFile", "robna.BAK/x", TDeleteResult::Missing, "robna.BAK", true},
    {"MissingWithSlash", "none/", TDeleteResult::Missing, "none", false},
    {"EmptyFolder", "empty", TDeleteResult::Failed, "empty", true},
    {"FullFolder", "full", TDeleteResult::Failed, "full/inner", true},
    {"FolderWithSlash", "full/", TDeleteResult::Failed, "full/inner", true},
    {"FileWithSlash", "robna.BAK/", TDeleteResult::Failed, "robna.BAK", true},
};

class Deletes : public ::testing::TestWithParam<DeleteCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        const QString r = m_root.path() + u'/';
        WriteAll(r + "robna.BAK", "backup");
        ASSERT_TRUE(QFile::link(r + "robna.BAK", r + "soft.lnk"));
        ASSERT_TRUE(QDir(r).mkdir("empty"));
        ASSERT_TRUE(QDir(r).mkpath("full/inner"));
    }

    QTemporaryDir m_root;
};

bool Exists(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

TEST_P(Deletes, TellMissingFromStuck) {
    const DeleteCase& c = GetParam();
    const QString r = m_root.path() + u'/';
    EXPECT_EQ(RemoveFile(r + c.Path), c.Result);
    EXPECT_EQ(Exists(r + c.Look), c.Remains);
    if (c.Look != "robna.BAK") {
        EXPECT_TRUE(Exists(r + "robna.BAK")) << "only the name given goes";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Deletes, ::testing::ValuesIn(kDeleteCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
