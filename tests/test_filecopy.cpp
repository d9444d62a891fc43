// The copy's and the deletion's contract on every system; the cases that
// need POSIX means (pipes, links, modes, file size limits) are in
// tests/posix/test_filecopy_posix.cpp.

#include "platform/core/filecopy.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <ostream>

#include "support/testutil.h"
#include "test_filecopy.h"

// Takes the root itself first, then everything below it, and builds one text per path from
// permissions, kind, times and content. The map is keyed by the path relative to root, so two
// snapshots compare with == whatever order the iterator gave.
std::map<QString, QByteArray> Snapshot(const QString& root, bool folderTimes) {
    std::map<QString, QByteArray> all;
    // Without Hidden and System a dot file left behind, or a special file such as a pipe, would go
    // unseen.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QStringList paths{root};
    while (it.hasNext()) paths << it.next();
    for (const QString& path : paths) {
        const QFileInfo info(path);
        QByteArray d = QByteArray::number(int(info.permissions()), 16) + ' ';
        // Seconds and nanoseconds are joined without padding, so 5 s and 7 ns give 5.7; the text
        // serves for comparing, not as a decimal number.
        const auto modified = [&] {
            const FileTimes t = GetFileTimes(path);
            return QByteArray::number(t.ModifiedSec) + '.' + QByteArray::number(t.ModifiedNsec);
        };
        // Links are asked about first because isDir and isFile follow them: a link to a folder
        // would otherwise be recorded as a folder.
        if (info.isSymLink()) {
            d += "link " + QFile::encodeName(info.symLinkTarget());
        } else if (info.isDir()) {
            d += "folder";
            if (folderTimes) d += ' ' + modified();
        } else if (info.isFile()) {
            d += modified() + ' ' + ReadAll(path);
        } else {
            // Neither folder nor regular file, so it is not opened: reading a pipe could block the
            // test.
            d += "special";
        }
        all[QDir(root).relativeFilePath(path)] = d;
    }
    return all;
}

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.Name; }

void MakeRefusedCopyFiles(const QString& root) {
    const QString r = root + u'/';
    WriteAll(r + "src.dat", Pattern(5000));
    WriteAll(r + "old.BAK", "earlier backup");
    // A fatal failure here returns from this helper only, but when SetUp is the caller, googletest
    // then skips the test body.
    ASSERT_TRUE(QDir(r).mkdir("folder"));
    WriteAll(r + "folder/inner.dat", "inner");
}

void ExpectRefusedAndUntouched(const QString& root, const RefusedCase& c) {
    const auto before = Snapshot(root, true);
    const QString r = root + u'/';
    // Starts as None, which no row of kRefusedCases expects, so a copy that fails without setting
    // the fault is caught.
    TCopyFault fault = TCopyFault::None;
    EXPECT_FALSE(CopyFileReplacing(r + c.Source, r + c.Target, &fault));
    EXPECT_EQ(fault, c.Fault);
    EXPECT_EQ(Snapshot(root, true), before);
}

void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.Name; }

void MakeDeleteFiles(const QString& root) {
    const QString r = root + u'/';
    WriteAll(r + "robna.BAK", "backup");
    ASSERT_TRUE(QDir(r).mkdir("empty"));
    ASSERT_TRUE(QDir(r).mkpath("full/inner"));
}

namespace {

// QFileInfo::exists follows links and is false for a dangling one, so the link itself is asked
// about too.
bool Exists(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

}  // namespace

void ExpectDeleted(const QString& root, const DeleteCase& c) {
    const QString r = root + u'/';
    EXPECT_EQ(RemoveFile(r + c.Path), c.Result);
    EXPECT_EQ(Exists(r + c.Look), c.Remains);
    // When Look is the backup itself, Remains has already judged it; in the other cases it is a
    // bystander and must survive.
    if (c.Look != "robna.BAK") {
        EXPECT_TRUE(Exists(r + "robna.BAK")) << "only the name given goes";
    }
}

namespace {

class FileCopy : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_root.isValid()); }
    QString P(const QString& name) const { return m_root.filePath(name); }

    QTemporaryDir m_root;
};

// Several pieces of the reader, over an old target that is longer: the
// bytes and the source's modification time, twice in a row as a user backs
// up. (Its access time too where opening the source leaves it alone, which
// Wine does not: the POSIX cases look at it.)
TEST_F(FileCopy, CarriesBytesAndTimes) {
    // The source is 614417 bytes and the old target 921600, so a copy that overwrote without
    // shortening would leave 307183 old bytes at the end.
    WriteAll(P("src.dat"), Pattern(600 * 1024 + 17));
    WriteAll(P("dst.BAK"), Pattern(900 * 1024));
    for (int round = 0; round < 2; ++round) {
        // Both nanosecond parts are multiples of 100, the step of a Windows file time, so they can
        // be compared exactly there too.
        SetFileTimes(P("src.dat"), {981173045, 100, 981173106, 123456700});
        // Starts at a wrong value, so that None below shows that success writes the fault as well.
        TCopyFault fault = TCopyFault::BadName;
        ASSERT_TRUE(CopyFileReplacing(P("src.dat"), P("dst.BAK"), &fault));
        EXPECT_EQ(fault, TCopyFault::None);
        const FileTimes times = GetFileTimes(P("dst.BAK"));
        EXPECT_EQ(ReadAll(P("dst.BAK")), Pattern(600 * 1024 + 17));
        EXPECT_EQ(times.ModifiedSec, 981173106);
        EXPECT_EQ(times.ModifiedNsec, 123456700);
        // Exactly these two names, hidden ones included: no temporary file may be left behind.
        EXPECT_EQ(
            QDir(m_root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList({"dst.BAK", "src.dat"}));
    }
}

TEST_F(FileCopy, CopiesAnEmptyFileToANewName) {
    WriteAll(P("empty"), QByteArray());
    ASSERT_TRUE(CopyFileReplacing(P("empty"), P("copy")));
    EXPECT_TRUE(QFileInfo(P("copy")).isFile());
    EXPECT_EQ(QFileInfo(P("copy")).size(), 0);
}

// Name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores. The path folder/../src.dat is another spelling of src.dat, so SameFile cannot rest
// on comparing the strings. The NUL is joined on as a QChar because a plain literal turned into a
// QString would end there.
const RefusedCase kRefusedCases[] = {
    {"SourceMissing", "none.dat", "old.BAK", TCopyFault::SourceUnreadable},
    {"SourceIsFolder", "folder", "old.BAK", TCopyFault::SourceUnreadable},
    {"SourceUnderFile", "src.dat/x", "old.BAK", TCopyFault::SourceUnreadable},
    {"TargetIsFolder", "src.dat", "folder", TCopyFault::TargetIsFolder},
    {"TargetFolderMissing", "src.dat", "nowhere/x.BAK", TCopyFault::NoTemporary},
    {"TargetUnderFile", "src.dat", "old.BAK/x.BAK", TCopyFault::NoTemporary},
    {"TargetEndsInSlash", "src.dat", "new.BAK/", TCopyFault::BadName},
    {"TargetWithNul", "src.dat", QString("old.BAK") + QChar(0) + "x", TCopyFault::BadName},
    {"SameSpelling", "src.dat", "src.dat", TCopyFault::SameFile},
    {"SameThroughDot", "src.dat", "./src.dat", TCopyFault::SameFile},
    {"SameThroughParent", "src.dat", "folder/../src.dat", TCopyFault::SameFile},
    {"SameThroughDoubleSlash", "folder/inner.dat", "folder//inner.dat", TCopyFault::SameFile},
};

class RefusedCopies : public ::testing::TestWithParam<RefusedCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        MakeRefusedCopyFiles(m_root.path());
    }

    QTemporaryDir m_root;
};

TEST_P(RefusedCopies, FailAndTouchNothing) { ExpectRefusedAndUntouched(m_root.path(), GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, RefusedCopies, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------

const DeleteCase kDeleteCases[] = {
    {"File", "robna.BAK", TDeleteResult::Deleted, "robna.BAK", false},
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
        MakeDeleteFiles(m_root.path());
    }

    QTemporaryDir m_root;
};

// Missing means that nothing is there under the name, Failed that something is and stays: none/
// gives Missing, but robna.BAK/ gives Failed, as the file exists without the slash.
TEST_P(Deletes, TellMissingFromStuck) { ExpectDeleted(m_root.path(), GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, Deletes, ::testing::ValuesIn(kDeleteCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
