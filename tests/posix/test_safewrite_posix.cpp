// The writer's cases that need POSIX means: forked and killed writers, other
// users, small disks, file size limits, exchanges of names and links.

#include "platform/core/safewrite.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>

#include "support/testutil.h"

// When set, the next blocking lock taken on a file first loses the file's
// name, as if another writer had taken it for a dead one's leftover and
// removed it just before.
bool g_nameGoesBeforeTheLock = false;

extern "C" int flock(int fd, int operation) {
    if (g_nameGoesBeforeTheLock && operation == LOCK_EX) {
        g_nameGoesBeforeTheLock = false;
        char self[64];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
        char path[PATH_MAX];
        const ssize_t n = ::readlink(self, path, sizeof path - 1);
        if (n > 0) {
            path[n] = '\0';
            ::unlink(path);
        }
    }
    return static_cast<int>(::syscall(SYS_flock, fd, operation));
}

// When set, renameat2 answers as a file system without exchanges does.
bool g_noExchange = false;

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the system's are "new"
extern "C" int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                         unsigned int flags) {
    if (g_noExchange && flags != 0) {
        errno = EINVAL;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_renameat2, olddirfd, oldpath, newdirfd, newpath, flags));
}

namespace {

QByteArray E(const QString& path) { return QFile::encodeName(path); }

struct stat StatOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(E(path).constData(), &st), 0) << path.toStdString();
    return st;
}

QStringList Hidden(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// What a writer killed in the middle of its write leaves where the file
// system has no unnamed files: a named temporary of `written` bytes, made
// beside a save of its own and then moved into `folder` under `name` (so
// that one such writer does not clean up the leftover of the one before).
// False when none was left.
bool LeaveLeftover(const QString& folder, const QString& name, long written) {
    const QString scratch = folder + "/scratch";
    if (!QDir().mkdir(scratch)) return false;
    const int rc = RunInChild([&] {
        if (!WithoutUnnamedFiles()) return 99;
        // The default action of the signal: the write past the limit kills.
        std::signal(SIGXFSZ, SIG_DFL);
        struct rlimit rl {
            rlim_t(written), rlim_t(written)
        };
        if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) return 98;
        ReplaceFileContent(scratch + "/save.dat", Pattern(written + 4096));
        return 0;
    });
    EXPECT_EQ(rc, -1) << "the writer was to be killed";
    const QStringList left = Hidden(scratch);
    const bool moved =
        left.size() == 1 && QFile::rename(scratch + "/" + left[0], folder + "/" + name);
    QDir().rmdir(scratch);
    return moved;
}

class SafeWrite : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_root.isValid()); }
    void TearDown() override { ::chmod(E(m_root.path()).constData(), 0755); }  // so that it can go
    QString P(const QString& name) const { return m_root.filePath(name); }
    QStringList Entries() const {
        return QDir(m_root.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }
    // A folder that refuses new files, holding a save that its user may
    // write, all of it that user's.
    void MakeClosedFolder(const QByteArray& content) {
        WriteAll(P("save.dat"), content);
        ASSERT_EQ(::chmod(E(P("save.dat")).constData(), 0644), 0);
        GiveToOrdinaryUser({m_root.path(), P("save.dat")});
        ASSERT_EQ(::chmod(E(m_root.path()).constData(), 0555), 0);
    }

    QTemporaryDir m_root;
};

TEST_F(SafeWrite, NewFileGetsTheUmaskModeAndNothingElseAppears) {
    const mode_t mask = ::umask(027);
    const TWriteFault fault = ReplaceFileContent(P("new.dat"), Pattern(5000));
    ::umask(mask);
    ASSERT_EQ(fault, TWriteFault::None);
    EXPECT_EQ(ReadAll(P("new.dat")), Pattern(5000));
    EXPECT_EQ(StatOf(P("new.dat")).st_mode & 07777, 0640u);
    EXPECT_EQ(Entries(), QStringList({"new.dat"}));
}

TEST_F(SafeWrite, ReplacedFileKeepsItsModeAndOwner) {
    WriteAll(P("save.dat"), Pattern(9000));
    ASSERT_EQ(::chmod(E(P("save.dat")).constData(), 0604), 0);
    GiveToOrdinaryUser({P("save.dat")});
    const struct stat before = StatOf(P("save.dat"));

    ASSERT_EQ(ReplaceFileContent(P("save.dat"), "short"), TWriteFault::None);
    const struct stat after = StatOf(P("save.dat"));
    EXPECT_EQ(ReadAll(P("save.dat")), "short");
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file took the name";
    EXPECT_EQ(after.st_mode & 07777, 0604u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(Entries(), QStringList({"save.dat"}));
}

TEST_F(SafeWrite, ProtectedTargetIsNotReplaced) {
    WriteAll(P("save.dat"), "protected");
    ASSERT_EQ(::chmod(E(P("save.dat")).constData(), 0444), 0);
    GiveToOrdinaryUser({m_root.path(), P("save.dat")});
    EXPECT_EQ(
        RunAsOrdinaryUser([&] { return int(ReplaceFileContent(P("save.dat"), "new content")); }),
        int(TWriteFault::TargetReadOnly));
    EXPECT_EQ(ReadAll(P("save.dat")), "protected");
    EXPECT_EQ(Entries(), QStringList({"save.dat"}));
}

// A folder that refuses new files: the file is rewritten where it lies, to
// its new length whether that is longer or shorter.
TEST_F(SafeWrite, ClosedFolderRewritesInPlace) {
    MakeClosedFolder(Pattern(3000));
    const ino_t inode = StatOf(P("save.dat")).st_ino;
    for (const QByteArray& content : {Pattern(7000), QByteArray("shorter"), QByteArray()}) {
        EXPECT_EQ(
            RunAsOrdinaryUser([&] { return int(ReplaceFileContent(P("save.dat"), content)); }),
            int(TWriteFault::None));
        EXPECT_EQ(ReadAll(P("save.dat")), content);
        EXPECT_EQ(StatOf(P("save.dat")).st_ino, inode);
    }

    // Given attributes are set too, where the user owns the file.
    TWriteAttributes attributes;
    attributes.Mode = 0600;
    attributes.Times = TFileTimes{{981173045, 111}, {981173106, 123456789}};
    EXPECT_EQ(
        RunAsOrdinaryUser([&] { return int(ReplaceFileContent(P("save.dat"), "x", attributes)); }),
        int(TWriteFault::None));
    const struct stat st = StatOf(P("save.dat"));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_mtim.tv_sec, 981173106);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
    EXPECT_EQ(Entries(), QStringList({"save.dat"}));
}

TEST_F(SafeWrite, ClosedFolderWithoutTheFileMakesNothing) {
    MakeClosedFolder("x");
    EXPECT_EQ(RunAsOrdinaryUser([&] { return int(ReplaceFileContent(P("new.dat"), "new")); }),
              int(TWriteFault::NoTemporary));
    EXPECT_EQ(Entries(), QStringList({"save.dat"}));
}

// The caller's last look before the target changes: asked once, while the
// target is still whole and the new content is ready; no leaves the target
// and its folder as they were, in an open folder and in a closed one.
TEST_F(SafeWrite, ALastLookCanStopTheReplacement) {
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed folder" : "open folder");
        if (closed) {
            MakeClosedFolder(Pattern(3000));
        } else {
            WriteAll(P("save.dat"), Pattern(3000));
            GiveToOrdinaryUser({m_root.path(), P("save.dat")});
        }
        const auto write = [&](bool answer) {
            return RunAsOrdinaryUser([&] {
                int asked = 0;
                const TWriteFault fault = ReplaceFileContent(P("save.dat"), Pattern(5000), {}, [&] {
                    // Only the old content is there to look at.
                    if (ReadAll(P("save.dat")) != Pattern(3000)) return false;
                    ++asked;
                    return answer;
                });
                return asked == 1 ? int(fault) : 100 + asked;
            });
        };
        EXPECT_EQ(write(false), int(TWriteFault::Vetoed));
        EXPECT_EQ(ReadAll(P("save.dat")), Pattern(3000));
        EXPECT_EQ(Entries(), QStringList({"save.dat"}));
        EXPECT_EQ(write(true), int(TWriteFault::None));
        EXPECT_EQ(ReadAll(P("save.dat")), Pattern(5000));
        ::chmod(E(m_root.path()).constData(), 0755);
    }
}

// With a look at what came out, the new file swaps names with the old one,
// which is put back when the look says no; a name that was free is taken
// only while it still is; where the file system has no exchange, the new
// file is renamed over the old one as without the look.
TEST_F(SafeWrite, AnExchangeLooksAtWhatCameOut) {
    struct Case {
        const char* Name;
        bool Existing;
        bool Answer;
        bool Exchanges;
    };
    const Case cases[] = {
        {"Kept", true, true, true},           {"PutBack", true, false, true},
        {"FreeNameTaken", false, true, true}, {"FreeNameLeft", false, false, true},
        {"NoExchange", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(P("save.dat"));
        if (c.Existing) WriteAll(P("save.dat"), Pattern(3000));
        const ino_t oldInode = c.Existing ? StatOf(P("save.dat")).st_ino : 0;
        int asked = 0;
        std::optional<TFileStamp> out;
        g_noExchange = !c.Exchanges;
        const TWriteFault fault = ReplaceFileContent(
            P("save.dat"), Pattern(5000), {}, [] { return true; },
            [&](const std::optional<TFileStamp>& old, QFile*) {
                ++asked;
                out = old;
                return c.Answer;
            });
        g_noExchange = false;
        const bool replaced = c.Answer || !c.Exchanges;
        EXPECT_EQ(fault, replaced ? TWriteFault::None : TWriteFault::Vetoed);
        EXPECT_EQ(asked, c.Exchanges ? 1 : 0);
        if (c.Exchanges && c.Existing) {
            ASSERT_TRUE(out.has_value());
            EXPECT_EQ(out->Inode, qint64(oldInode)) << "the old file came out";
            EXPECT_EQ(out->Size, 3000);
        }
        if (c.Exchanges && !c.Existing) {
            EXPECT_FALSE(out.has_value());
        }
        if (replaced) {
            EXPECT_EQ(ReadAll(P("save.dat")), Pattern(5000));
        } else if (c.Existing) {
            EXPECT_EQ(ReadAll(P("save.dat")), Pattern(3000));
            EXPECT_EQ(StatOf(P("save.dat")).st_ino, oldInode);
        }
        EXPECT_EQ(Entries(), replaced || c.Existing ? QStringList({"save.dat"}) : QStringList());
    }
}

// A link whose file has gone (the game moved its save, say) is not written
// through: neither a file in the link's place nor one where it points, and
// the caller hears that the name is no file to write, not that another
// file took it.
TEST_F(SafeWrite, LinkToNothingIsNotWritten) {
    ASSERT_TRUE(QFile::link(P("gone.dat"), P("save.dat")));
    for (const bool look : {false, true}) {
        SCOPED_TRACE(look ? "with the last look" : "without");
        const TWriteFault fault =
            look ? ReplaceFileContent(
                       P("save.dat"), Pattern(5000), {}, [] { return true; },
                       [](const std::optional<TFileStamp>&, QFile*) { return true; })
                 : ReplaceFileContent(P("save.dat"), Pattern(5000));
        EXPECT_EQ(fault, TWriteFault::BadName);
        EXPECT_EQ(QFileInfo(P("save.dat")).symLinkTarget(), P("gone.dat"));
        EXPECT_EQ(Entries(), QStringList({"save.dat"}));
    }
}

TEST_F(SafeWrite, InPlaceRewritePastTheFileSizeLimitChangesNothing) {
    MakeClosedFolder(Pattern(2000));
    EXPECT_EQ(RunAsOrdinaryUser([&] {
                  // Without the signal ignored: a write past the limit would kill.
                  struct rlimit rl {
                      4096, 4096
                  };
                  if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) return 99;
                  return int(ReplaceFileContent(P("save.dat"), Pattern(10000)));
              }),
              int(TWriteFault::NoRoom));
    EXPECT_EQ(ReadAll(P("save.dat")), Pattern(2000));
}

// A real full disk, and one that cannot reserve room at all: both leave the
// file byte for byte as it was, and the disk with the room it had (ext4
// keeps what a failed reservation took unless it is given back). The check
// runs in the child, which alone sees the small file system.
struct SmallDiskCase {
    const char* Name;
    const char* Type;
    long Bytes;
    TWriteFault Fault;
};

void PrintTo(const SmallDiskCase& c, std::ostream* os) { *os << c.Name; }

class SmallDisk : public SafeWrite, public ::testing::WithParamInterface<SmallDiskCase> {};

// Counts of free blocks settle once what is pending has reached the disk.
void SyncDisk(const QString& folder) {
    const int fd = ::open(E(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::syncfs(fd);
    ::close(fd);
}

qint64 FreeBytes(const QString& folder) {
    struct statvfs fs {};
    if (::statvfs(E(folder).constData(), &fs) != 0) return -1;
    return qint64(fs.f_bfree) * qint64(fs.f_frsize);
}

TEST_P(SmallDisk, InPlaceRewriteChangesNothing) {
    const SmallDiskCase& c = GetParam();
    const QString folder = P("disk");
    ASSERT_TRUE(QDir().mkdir(folder));
    GiveToOrdinaryUser({m_root.path()});
    const QString save = folder + "/save.dat";
    const int rc = RunOnSmallDisk(folder, c.Type, c.Bytes, [&] {
        QFile f(save);
        if (!f.open(QIODevice::WriteOnly) || f.write(Pattern(100 * 1024)) != 100 * 1024) return 90;
        f.close();
        // Fill what is left but for less than the new content needs, so
        // that a reservation takes part of it before it fails.
        QFile fill(folder + "/fill");
        if (!fill.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return 91;
        if (std::strcmp(c.Type, "ramfs") != 0) {
            const QByteArray block(4096, 'f');
            while (fill.write(block) == block.size()) {
            }
            if (::ftruncate(fill.handle(), fill.size() - 64 * 1024) != 0) return 94;
        }
        fill.close();
        SyncDisk(folder);
        if (::chown(E(folder).constData(), OrdinaryUid(), OrdinaryGid()) != 0 ||
            ::chown(E(save).constData(), OrdinaryUid(), OrdinaryGid()) != 0 ||
            ::chmod(E(folder).constData(), 0555) != 0 || !BecomeOrdinaryUser())
            return 92;
        const qint64 room = FreeBytes(folder);
        const struct stat before = StatOf(save);
        const TWriteFault fault = ReplaceFileContent(save, Pattern(200 * 1024 + 1));
        if (fault != c.Fault) return 10 + int(fault);
        if (ReadAll(save) != Pattern(100 * 1024)) return 93;
        // Nor does the file look changed to whoever compares its time.
        const struct stat after = StatOf(save);
        if (after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
            after.st_mtim.tv_nsec != before.st_mtim.tv_nsec)
            return 96;
        SyncDisk(folder);
        if (FreeBytes(folder) != room) {
            std::fprintf(stderr, "free before %lld, after %lld\n", static_cast<long long>(room),
                         static_cast<long long>(FreeBytes(folder)));
            return 95;
        }
        return 0;
    });
    if (rc == kNoSmallDisk) GTEST_SKIP() << "no private mounts or loop devices allowed here";
    if (rc == kNoMkfs) GTEST_SKIP() << "mkfs.ext4 is not installed (Debian: e2fsprogs)";
    EXPECT_EQ(rc, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SmallDisk,
    ::testing::Values(SmallDiskCase{"Full", "tmpfs", 256 * 1024, TWriteFault::NoRoom},
                      SmallDiskCase{"FullExt4", "ext4", 8 * 1024 * 1024, TWriteFault::NoRoom},
                      SmallDiskCase{"NoReservation", "ramfs", 0, TWriteFault::NoTemporary}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SafeWrite, KilledWriterLeavesNothingBehind) {
    WriteAll(P("save.dat"), Pattern(100));
    const int rc = RunInChild([&] {
        // The default action of the signal: the write past the limit kills.
        std::signal(SIGXFSZ, SIG_DFL);
        struct rlimit rl {
            8192, 8192
        };
        if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) return 99;
        ReplaceFileContent(P("save.dat"), Pattern(1024 * 1024));
        return 0;
    });
    EXPECT_EQ(rc, -1) << "the writer was to be killed";
    EXPECT_EQ(ReadAll(P("save.dat")), Pattern(100));
    EXPECT_EQ(Entries(), QStringList({"save.dat"}));
}

TEST_F(SafeWrite, WithoutUnnamedFilesANamedTemporaryServesAndGoes) {
    WriteAll(P("save.dat"), Pattern(100));
    EXPECT_EQ(RunInChild([&] {
                  if (!WithoutUnnamedFiles()) return 99;
                  return int(ReplaceFileContent(P("save.dat"), Pattern(70000)));
              }),
              int(TWriteFault::None));
    EXPECT_EQ(ReadAll(P("save.dat")), Pattern(70000));
    EXPECT_EQ(Entries(), QStringList({"save.dat"}));

    // Killed while writing it, the temporary stays until the next write there.
    EXPECT_EQ(RunInChild([&] {
                  if (!WithoutUnnamedFiles()) return 99;
                  std::signal(SIGXFSZ, SIG_DFL);
                  struct rlimit rl {
                      8192, 8192
                  };
                  if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) return 98;
                  ReplaceFileContent(P("save.dat"), Pattern(1024 * 1024));
                  return 0;
              }),
              -1);
    const QStringList left = Entries();
    ASSERT_EQ(left.size(), 2) << left.join(' ').toStdString();
    EXPECT_TRUE(left[0].startsWith(".qelcopy.")) << left[0].toStdString();
    ASSERT_EQ(ReplaceFileContent(P("save.dat"), "next"), TWriteFault::None);
    EXPECT_EQ(Entries(), QStringList({"save.dat"}));
    EXPECT_EQ(ReadAll(P("save.dat")), "next");
}

// A leftover that fills a small disk: the next write removes it before it
// needs the room, with or without unnamed files.
TEST_F(SafeWrite, LeftoverOnAFullDiskGivesWayToTheNextWrite) {
    const QString folder = P("disk");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString save = folder + "/save.dat";
    for (const bool unnamed : {true, false}) {
        const int rc = RunOnSmallDisk(folder, "tmpfs", 256 * 1024, [&] {
            WriteAll(save, Pattern(100 * 1024));
            if (!LeaveLeftover(folder, ".qelcopy.Kil1ed", 140 * 1024)) return 90;
            if (!unnamed && !WithoutUnnamedFiles()) return 91;
            const TWriteFault fault = ReplaceFileContent(save, Pattern(120 * 1024));
            if (fault != TWriteFault::None) return 10 + int(fault);
            if (ReadAll(save) != Pattern(120 * 1024)) return 92;
            return Hidden(folder) == QStringList({"save.dat"}) ? 0 : 93;
        });
        if (rc == kNoSmallDisk) GTEST_SKIP() << "no private mounts allowed here";
        EXPECT_EQ(rc, 0) << (unnamed ? "with" : "without") << " unnamed files";
    }
}

TEST_F(SafeWrite, NamedTemporaryRemovedBeforeItIsLockedIsMadeAgain) {
    WriteAll(P("save.dat"), Pattern(100));
    EXPECT_EQ(RunInChild([&] {
                  if (!WithoutUnnamedFiles()) return 99;
                  g_nameGoesBeforeTheLock = true;
                  return int(ReplaceFileContent(P("save.dat"), Pattern(3000)));
              }),
              int(TWriteFault::None));
    EXPECT_EQ(ReadAll(P("save.dat")), Pattern(3000));
    EXPECT_EQ(Entries(), QStringList({"save.dat"}));
}

// Only what a killed writer of this user left goes. A name of the same
// pattern proves nothing: the user's own files, one that another program is
// writing, and the very file being written are all kept.
TEST_F(SafeWrite, RemovesOnlyTemporariesThatAKilledWriterLeft) {
    WriteAll(P("save.dat"), Pattern(100));
    const QString stale = ".qelcopy.Stale1", held = ".qelcopy.Held22", linked = ".qelcopy.Link33";
    for (const QString& name : {stale, held, linked})
        ASSERT_TRUE(LeaveLeftover(m_root.path(), name, 8192));
    // A leftover with another name too is that name's file as well.
    ASSERT_EQ(::link(E(P(linked)).constData(), E(P("other name")).constData()), 0);
    for (const char* name : {".qelcopy.123456", ".qelcopy.README", ".qelcopy.Backup",
                             ".qelcopy.toolong", ".qelcopy.a-b_c1"})
        WriteAll(P(name), "the user's");
    ASSERT_TRUE(QDir(m_root.path()).mkdir(".qelcopy.Dir333"));
    // Another program writing a file of that name, without a lock.
    QFile writing(P(".qelcopy.Wr1te5"));
    ASSERT_TRUE(writing.open(QIODevice::WriteOnly));
    writing.write("partly");
    writing.flush();
    if (::geteuid() == 0) {
        ASSERT_TRUE(LeaveLeftover(m_root.path(), ".qelcopy.Other4", 8192));
        GiveToOrdinaryUser({P(".qelcopy.Other4")});
    }
    const int lock = ::open(E(P(held)).constData(), O_RDONLY | O_CLOEXEC);
    // cppcheck-suppress resourceLeak ; ASSERT returns only when nothing was opened
    ASSERT_GE(lock, 0);
    // The lock is held across the write and let go before anything may stop the test.
    const bool locked = ::flock(lock, LOCK_EX) == 0;
    const QStringList before = Entries();
    const TWriteFault fault =
        locked ? ReplaceFileContent(P("save.dat"), "saved") : TWriteFault::WriteFailed;
    ::close(lock);
    ASSERT_TRUE(locked);
    ASSERT_EQ(fault, TWriteFault::None);
    QStringList expected = before;
    expected.removeAll(stale);
    EXPECT_EQ(Entries(), expected);
    EXPECT_EQ(ReadAll(P("save.dat")), "saved");
    EXPECT_EQ(ReadAll(P(".qelcopy.123456")), "the user's");
}

// A save whose own name has the temporaries' pattern is written like any
// other, and is there after the write that said so, each time.
TEST_F(SafeWrite, TargetNamedLikeATemporaryStays) {
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "with unnamed files" : "without");
        WriteAll(P(".qelcopy.Save01"), Pattern(300));
        EXPECT_EQ(RunInChild([&] {
                      if (!unnamed && !WithoutUnnamedFiles()) return 99;
                      for (const int size : {5000, 6000}) {
                          const TWriteFault fault =
                              ReplaceFileContent(P(".qelcopy.Save01"), Pattern(size));
                          if (fault != TWriteFault::None) return 10 + int(fault);
                          if (ReadAll(P(".qelcopy.Save01")) != Pattern(size)) return size / 1000;
                      }
                      return 0;
                  }),
                  0);
        EXPECT_EQ(Entries(), QStringList({".qelcopy.Save01"}));
    }
}

}  // namespace
