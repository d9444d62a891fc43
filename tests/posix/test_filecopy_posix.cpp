// The copy's cases that need POSIX means: modes, pipes, hard and symbolic
// links, file size limits.

#include "platform/core/filecopy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <ostream>

#include "support/testutil.h"
#include "test_filecopy.h"

namespace {

// Uses lstat, so a symbolic link is reported as itself, not as the file it points to. A failed
// call is recorded without stopping the test, since ASSERT cannot return from a function with a
// result; the caller then gets the zeroed struct.
struct stat StatOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st;
}

// Joins seconds and nanoseconds as text for an exact comparison that prints readably on failure.
// The nanoseconds are not padded, so {981173045, 111} gives "981173045.111": good for equality,
// not to be read as a decimal fraction.
QByteArray Nanoseconds(const struct timespec& t) {
    return QByteArray::number(static_cast<qint64>(t.tv_sec)) + '.' +
           QByteArray::number(static_cast<qint64>(t.tv_nsec));
}

class PosixFileCopy : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no case runs without its
    // folder.
    void SetUp() override { ASSERT_TRUE(m_root.isValid()); }
    QString P(const QString& name) const { return m_root.filePath(name); }

    QTemporaryDir m_root;
};

TEST_F(PosixFileCopy, CarriesBytesPermissionsAndTimes) {
    // Several read chunks, and an old target that is both longer and
    // differently protected.
    WriteAll(P("src.dat"), Pattern(300 * 1024 + 17));
    // 409600 bytes against the source's 307217: a copy that overwrote without shortening would
    // leave 102383 old bytes at the end.
    WriteAll(P("dst.BAK"), Pattern(400 * 1024));
    // 0757 has the write bit for others, which a common umask of 022 would clear, giving 0755.
    ASSERT_EQ(::chmod(QFile::encodeName(P("src.dat")).constData(), 0757), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(P("dst.BAK")).constData(), 0600), 0);
    // utimensat takes the access time first, then the modification time. The two differ so that a
    // swap shows, and 111 ns would become 0 if the times were cut to microseconds.
    const struct timespec times[2] = {{981173045, 111}, {981173106, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(P("src.dat")).constData(), times, 0), 0);

    // Starts as a fault so that the check for None proves a successful copy sets it.
    TCopyFault fault = TCopyFault::BadName;
    ASSERT_TRUE(CopyFileReplacing(P("src.dat"), P("dst.BAK"), &fault));
    EXPECT_EQ(fault, TCopyFault::None);
    const struct stat st = StatOf(P("dst.BAK"));  // before reading it moves the access time
    EXPECT_EQ(ReadAll(P("dst.BAK")), Pattern(300 * 1024 + 17));
    EXPECT_EQ(st.st_mode & 07777, 0757u) << "the umask does not apply to a copy";
    EXPECT_EQ(Nanoseconds(st.st_mtim), Nanoseconds(times[1]));
    EXPECT_EQ(Nanoseconds(st.st_atim), Nanoseconds(times[0]));
}

TEST_F(PosixFileCopy, WritesThroughALinkedTarget) {
    WriteAll(P("src.dat"), "new");
    ASSERT_TRUE(QDir(m_root.path()).mkdir("elsewhere"));
    WriteAll(P("elsewhere/real.BAK"), "old");
    ASSERT_TRUE(QFile::link(P("elsewhere/real.BAK"), P("link.BAK")));
    ASSERT_TRUE(CopyFileReplacing(P("src.dat"), P("link.BAK")));
    // Moving a new file over the link's name would leave a regular file here and "old" in the real
    // one.
    EXPECT_TRUE(QFileInfo(P("link.BAK")).isSymLink());
    EXPECT_EQ(ReadAll(P("elsewhere/real.BAK")), "new");
}

// Refused copies through pipes and links.
const RefusedCase kRefusedCases[] = {
    {"SourceIsPipe", "pipe", "old.BAK", TCopyFault::SourceUnreadable},
    {"TargetIsPipe", "src.dat", "pipe", TCopyFault::TargetIsSpecial},
    {"SameThroughHardLink", "src.dat", "hard.lnk", TCopyFault::SameFile},
    {"SameThroughSymLink", "src.dat", "soft.lnk", TCopyFault::SameFile},
    {"SameFromTheLink", "soft.lnk", "src.dat", TCopyFault::SameFile},
};

class PosixRefusedCopies : public ::testing::TestWithParam<RefusedCase> {
protected:
    // The shared files come first because link() needs an existing src.dat. The pipe has no
    // process at its other end, so a plain blocking open of it for reading or writing would hang
    // the test.
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        const QString r = m_root.path() + u'/';
        MakeRefusedCopyFiles(m_root.path());
        ASSERT_EQ(::link(QFile::encodeName(r + "src.dat").constData(),
                         QFile::encodeName(r + "hard.lnk").constData()),
                  0);
        ASSERT_TRUE(QFile::link(r + "src.dat", r + "soft.lnk"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(r + "pipe").constData(), 0644), 0);
    }

    QTemporaryDir m_root;
};

TEST_P(PosixRefusedCopies, FailAndTouchNothing) {
    ExpectRefusedAndUntouched(m_root.path(), GetParam());
}

// The Name of each row becomes part of the test's name, so it must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Posix, PosixRefusedCopies, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(PosixFileCopy, FullDiskLeavesTheOldTargetAndNoTemporary) {
    WriteAll(P("src.dat"), Pattern(1024 * 1024));
    WriteAll(P("old.BAK"), Pattern(100));
    const auto before = Snapshot(m_root.path(), false);
    // The outcome comes back as a number: 0 for the expected WriteFailed, 1 if the copy succeeded,
    // 2 if it failed with another fault.
    const int rc = RunWithFileSizeLimit(8192, [&] {
        TCopyFault fault = TCopyFault::None;
        if (CopyFileReplacing(P("src.dat"), P("old.BAK"), &fault)) return 1;
        return fault == TCopyFault::WriteFailed ? 0 : 2;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Snapshot(m_root.path(), false), before);
}

TEST_F(PosixFileCopy, FullDiskMakesNoNewTarget) {
    WriteAll(P("src.dat"), Pattern(64 * 1024));
    const auto before = Snapshot(m_root.path(), false);
    // The lambda's result is the copy's own bool, so 0 means it returned false; which fault it met
    // is not checked here.
    EXPECT_EQ(
        RunWithFileSizeLimit(1000, [&] { return CopyFileReplacing(P("src.dat"), P("new.BAK")); }),
        0);
    EXPECT_EQ(Snapshot(m_root.path(), false), before);
}

// ---------------------------------------------------------------------------

// A link goes, never the file it points to.
TEST(PosixDeletes, ALinkGoesNotItsFile) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    MakeDeleteFiles(root.path());
    // Made after the shared files, so the link points to an existing robna.BAK that a delete
    // following it would remove.
    ASSERT_TRUE(QFile::link(root.filePath("robna.BAK"), root.filePath("soft.lnk")));
    ExpectDeleted(root.path(),
                  {"LinkNotItsFile", "soft.lnk", TDeleteResult::Deleted, "soft.lnk", false});
}

}  // namespace
