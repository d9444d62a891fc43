// The backup cases that need POSIX means: file size limits, mode bits and
// other users, links.

#include "components/qelbkup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>

#include "components/qelfileio.h"
#include "support/testutil.h"
#include "test_qelbkup.h"

namespace {

TEST_F(BackUpFiles, FullDiskLeavesTheOldBackUp) {
    WriteAll(P("robna.dat"), Pattern(256 * 1024));
    WriteAll(P("robna.BAK"), "earlier backup");
    const int rc = RunWithFileSizeLimit(4096, [&] {
        TQelBackUpFile b;
        b.SetOrgFileName(P("robna.dat"));
        if (b.BackUp()) return 1;
        return b.ErrMsg() == kBackUpFailed ? 0 : 2;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ReadAll(P("robna.BAK")), "earlier backup");
}

TEST_F(BackUpFiles, KilledBackUpLeavesNoPartialCopy) {
    WriteAll(P("robna.dat"), Pattern(1024 * 1024));
    WriteAll(P("robna.BAK"), "earlier backup");
    const int rc = RunInChild([&] {
        // A file-size limit with its default action kills in the middle of the copy.
        std::signal(SIGXFSZ, SIG_DFL);
        struct rlimit rl {
            64 * 1024, 64 * 1024
        };
        if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) return 99;
        TQelBackUpFile b;
        b.SetOrgFileName(P("robna.dat"));
        b.BackUp();
        return 0;
    });
    EXPECT_EQ(rc, -1) << "the backup was to be killed";
    EXPECT_EQ(ReadAll(P("robna.BAK")), "earlier backup");
    // TearDown: and no temporary file beside them.
}

TEST_F(BackUpFiles, WriteProtectedBackUpStays) {
    WriteAll(P("robna.dat"), "main");
    WriteAll(P("robna.BAK"), "protected backup");
    ASSERT_EQ(::chmod(QFile::encodeName(P("robna.BAK")).constData(), 0444), 0);
    GiveToOrdinaryUser({m_root.path(), P("robna.dat"), P("robna.BAK")});
    EXPECT_EQ(RunAsOrdinaryUser([&] {
                  TQelBackUpFile b;
                  b.SetOrgFileName(P("robna.dat"));
                  if (b.BackUp()) return 1;
                  return b.ErrMsg() == kBackUpFailed ? 0 : 2;
              }),
              0);
    EXPECT_EQ(ReadAll(P("robna.BAK")), "protected backup");
}

// A link at the backup's name, as anyone who may write a shared folder can
// plant one: the backup takes the name as a file of its own, and whatever
// the link pointed to stays as it was.
TEST_F(BackUpFiles, LinkAtTheBackUpNameIsReplacedNotWrittenThrough) {
    WriteAll(P("robna01.dat"), Pattern(700));
    ASSERT_TRUE(QDir(m_root.path()).mkdir("home"));
    WriteAll(P("home/.bashrc"), "the user's own");
    const struct {
        const char* Points;
        const char* Name;
    } links[] = {
        {"home/.bashrc", "another file"},
        {"robna01.dat", "the save itself"},
        {"home/none", "nothing"},
        {"home", "a folder"},
    };
    for (const auto& link : links) {
        QFile::remove(P("robna01.BAK"));
        ASSERT_TRUE(QFile::link(P(link.Points), P("robna01.BAK")));
        TQelBackUpFile b;
        b.SetOrgFileName(P("robna01.dat"));
        EXPECT_TRUE(b.BackUp()) << link.Name;
        const QFileInfo made(P("robna01.BAK"));
        EXPECT_TRUE(made.isFile() && !made.isSymLink()) << link.Name;
        EXPECT_EQ(ReadAll(P("robna01.BAK")), Pattern(700)) << link.Name;
        EXPECT_EQ(ReadAll(P("home/.bashrc")), "the user's own") << link.Name;
        EXPECT_EQ(ReadAll(P("robna01.dat")), Pattern(700)) << link.Name;
        EXPECT_FALSE(QFileInfo::exists(P("home/none"))) << link.Name;
    }
}

// A folder that refuses new files, with a save and a backup its user may
// write: the backup and then the save are rewritten in place, so the backup
// holds the save as it was before the write.
class ClosedFolder : public BackUpFiles {
protected:
    void SetUp() override {
        BackUpFiles::SetUp();
        WriteAll(P("robna.dat"), Pattern(3000));
        WriteAll(P("robna.BAK"), "earlier backup");
        GiveToOrdinaryUser({m_root.path(), P("robna.dat"), P("robna.BAK")});
        ASSERT_EQ(::chmod(QFile::encodeName(m_root.path()).constData(), 0555), 0);
    }
    void TearDown() override {
        BackUpFiles::TearDown();
        ::chmod(QFile::encodeName(m_root.path()).constData(), 0755);  // so that it can go
    }
};

TEST_F(ClosedFolder, BackUpThenSaveRewriteBothInPlace) {
    EXPECT_EQ(RunAsOrdinaryUser([&] {
                  TQelBackUpFile b;
                  b.SetOrgFileName(P("robna.dat"));
                  if (!b.BackUp()) return 1;
                  TQelFileDump dump;
                  dump.SetFileName(P("robna.dat"));
                  if (!dump.LoadFile()) return 2;
                  dump.SetByte(0xEE, 5000);
                  return dump.SaveFile() ? 0 : 3;
              }),
              0);
    EXPECT_EQ(ReadAll(P("robna.BAK")), Pattern(3000));
    QByteArray saved = Pattern(3000) + QByteArray(2001, '\0');
    saved[5000] = char(0xEE);
    EXPECT_EQ(ReadAll(P("robna.dat")), saved);
}

// Where no file can be made, a link or a second name at the backup's name
// cannot be replaced, and rewriting it in place would write another file.
TEST_F(ClosedFolder, LinkedBackUpIsNotRewrittenInPlace) {
    ::chmod(QFile::encodeName(m_root.path()).constData(), 0755);
    ASSERT_TRUE(QDir(m_root.path()).mkdir("home"));
    WriteAll(P("home/.bashrc"), "the user's own");
    GiveToOrdinaryUser({P("home"), P("home/.bashrc")});
    const QByteArray bak = QFile::encodeName(P("robna.BAK"));
    const QByteArray own = QFile::encodeName(P("home/.bashrc"));
    for (const bool symbolic : {true, false}) {
        ::chmod(QFile::encodeName(m_root.path()).constData(), 0755);
        ASSERT_EQ(::unlink(bak.constData()), 0);
        ASSERT_EQ(symbolic ? ::symlink(own.constData(), bak.constData())
                           : ::link(own.constData(), bak.constData()),
                  0);
        ASSERT_EQ(::chmod(QFile::encodeName(m_root.path()).constData(), 0555), 0);
        EXPECT_EQ(RunAsOrdinaryUser([&] {
                      TQelBackUpFile b;
                      b.SetOrgFileName(P("robna.dat"));
                      if (b.BackUp()) return 1;
                      return b.ErrMsg() == kBackUpFailed ? 0 : 2;
                  }),
                  0)
            << (symbolic ? "symbolic" : "hard") << " link";
        EXPECT_EQ(ReadAll(P("home/.bashrc")), "the user's own");
        EXPECT_EQ(ReadAll(P("robna.dat")), Pattern(3000));
    }
}

TEST_F(ClosedFolder, FullDiskLeavesTheBackUpWhole) {
    EXPECT_EQ(RunAsOrdinaryUser([&] {
                  struct rlimit rl {
                      1024, 1024
                  };
                  if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) return 99;
                  TQelBackUpFile b;
                  b.SetOrgFileName(P("robna.dat"));
                  if (b.BackUp()) return 1;
                  return b.ErrMsg() == kBackUpFailed ? 0 : 2;
              }),
              0);
    EXPECT_EQ(ReadAll(P("robna.BAK")), "earlier backup");
    EXPECT_EQ(ReadAll(P("robna.dat")), Pattern(3000));
}

}  // namespace
