// The file image cases that need POSIX means: pipes and devices, mode bits
// and other users, file size limits, and what the program syncs.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <climits>
#include <cstdio>
#include <functional>
#include <vector>

#include "components/qelfileio.h"
#include "test_qelfileio.h"
#include "testutil.h"

// Every fsync of this program while a test watches a file: what was synced,
// and what the watched file held at that moment.
struct SyncSeen {
    QByteArray Path;
    QByteArray WatchedThen;
};
std::vector<SyncSeen>* g_syncs = nullptr;
QString g_watched;

extern "C" int fsync(int fd) {
    if (g_syncs) {
        char self[64];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
        char path[PATH_MAX];
        const ssize_t n = ::readlink(self, path, sizeof path);
        g_syncs->push_back({QByteArray(path, n > 0 ? n : 0), ReadAll(g_watched)});
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

// While armed, the n-th read of one file first runs what another program
// does at that moment.
struct ReadHook {
    dev_t Device = 0;
    ino_t Inode = 0;
    int ReadsLeft = 0;
    std::function<void()> Meanwhile;
};
ReadHook* g_readHook = nullptr;

extern "C" ssize_t read(int fd, void* buf, size_t nbytes) {
    struct stat st {};
    if (g_readHook && ::fstat(fd, &st) == 0 && st.st_dev == g_readHook->Device &&
        st.st_ino == g_readHook->Inode && --g_readHook->ReadsLeft == 0) {
        ReadHook* hook = g_readHook;
        g_readHook = nullptr;
        hook->Meanwhile();
    }
    return ::syscall(SYS_read, fd, buf, nbytes);
}

TEST_F(FileDumpTest, FailedLoadsKeepTheImageWhole) {
    Load(Pattern(300));
    WriteAll(Path("plain"), "x");
    // Neither may block or read for ever: a FIFO without a writer, a device.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("pipe")).constData(), 0644), 0);
    struct Case {
        QString name;
        QString shown;
    };
    const Case cases[] = {
        {QString(), QString()},
        {Path("missing.dat"), Path("missing.dat")},
        {m_dir.path(), m_dir.path()},                        // a folder
        {Path("plain/under.dat"), Path("plain/under.dat")},  // under a regular file
        {Path("pipe"), Path("pipe")},
        {"/dev/zero", "/dev/zero"},
    };
    for (const Case& c : cases) {
        m_dump.SetFileName(c.name);
        EXPECT_FALSE(m_dump.LoadFile()) << c.name.toStdString();
        EXPECT_EQ(m_dump.ErrMsg(), kOpenFailed.arg(c.shown));
        EXPECT_EQ(m_dump.Image(), Pattern(300));
    }
    // Nothing in place of %s leaves two blanks side by side.
    m_dump.SetFileName(QString());
    m_dump.LoadFile();
    EXPECT_EQ(m_dump.ErrMsg(), QStringLiteral("ﾌｧｲﾙ  は開けません"));

    // A success after a failure keeps the failure's text.
    Load(Pattern(5));
    EXPECT_EQ(m_dump.ErrMsg(), QStringLiteral("ﾌｧｲﾙ  は開けません"));
}

TEST_F(FileDumpTest, ShortReadKeepsTheImageWhole) {
    // sysfs files report a size of 4096 bytes and deliver far fewer.
    const QString file = QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled");
    if (QFileInfo(file).size() <= ReadAll(file).size()) GTEST_SKIP() << "no short file here";
    Load(Pattern(64));
    m_dump.SetFileName(file);
    EXPECT_FALSE(m_dump.LoadFile());
    EXPECT_EQ(m_dump.ErrMsg(), QStringLiteral("ｽﾄﾘｰﾑからの読み込みｴﾗｰ"));
    EXPECT_EQ(m_dump.Image(), Pattern(64));
}

TEST_F(FileDumpTest, FailedCreateLeavesEverythingAsItWas) {
    Load(Pattern(100));
    WriteAll(Path("plain"), "keep");
    QDir(m_dir.path()).mkdir("folder");
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("pipe")).constData(), 0644), 0);
    for (const QString& name : {QString(), Path("missing/out.dat"), Path("folder"),
                                Path("plain/out.dat"), Path("pipe")}) {
        m_dump.SetFileName(name);
        EXPECT_FALSE(m_dump.SaveFile()) << name.toStdString();
        EXPECT_EQ(m_dump.ErrMsg(), kCreateFailed.arg(name));
    }
    EXPECT_EQ(ReadAll(Path("plain")), QByteArray("keep"));
    EXPECT_TRUE(QFileInfo(Path("folder")).isDir());
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(Path("pipe")).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "a file was put in place of the pipe";
    EXPECT_EQ(Entries(), QStringList({"folder", "in.dat", "plain"}));
}

TEST_F(FileDumpTest, DiskFullMidWriteKeepsTheOldFile) {
    WriteAll(Path("save.dat"), Pattern(2000));
    const int rc = RunWithFileSizeLimit(4096, [&] {
        TQelFileDump dump;
        dump.SetFileName(Path("save.dat"));
        if (!dump.LoadFile()) return 2;
        dump.SetByte(1, 9999);  // the new image is larger than the limit
        if (dump.SaveFile()) return 3;
        return dump.ErrMsg() == kWriteError ? 0 : 4;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ReadAll(Path("save.dat")), Pattern(2000));
    EXPECT_EQ(Entries(), QStringList({"save.dat"}));
}

TEST_F(FileDumpTest, SaveKeepsPermissionsAndSymbolicLinks) {
    WriteAll(Path("target.dat"), Pattern(10));
    ASSERT_EQ(::chmod(QFile::encodeName(Path("target.dat")).constData(), 0640), 0);
    ASSERT_TRUE(QFile::link(Path("target.dat"), Path("link.dat")));
    m_dump.SetFileName(Path("link.dat"));
    ASSERT_TRUE(m_dump.LoadFile());
    m_dump.SetByte(0xAB, 0);
    ASSERT_TRUE(m_dump.SaveFile());

    EXPECT_TRUE(QFileInfo(Path("link.dat")).isSymLink());
    EXPECT_EQ(static_cast<unsigned char>(ReadAll(Path("target.dat")).at(0)), 0xAB);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(Path("target.dat")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // And so does the editor's write, with its last look at the file.
    TQelFileDump::TDiskFile seen;
    ASSERT_FALSE(m_dump.FileChangedOnDisk(&seen));
    m_dump.SetByte(0xCD, 1);
    EXPECT_EQ(m_dump.SaveFileIfUnchanged(seen), TQelFileDump::TSaveResult::Saved);
    EXPECT_TRUE(QFileInfo(Path("link.dat")).isSymLink());
    EXPECT_EQ(ReadAll(Path("target.dat")), m_dump.Image());
    EXPECT_EQ(Entries(), QStringList({"link.dat", "target.dat"}));
}

TEST_F(FileDumpTest, SaveSyncsTheFolderOnceTheNewFileHasTheName) {
    Load(Pattern(100));
    m_dump.SetByte(1, 0);
    std::vector<SyncSeen> syncs;
    g_watched = Path("in.dat");
    g_syncs = &syncs;
    const bool saved = m_dump.SaveFile();
    g_syncs = nullptr;
    ASSERT_TRUE(saved);
    const QByteArray folder = QFile::encodeName(QDir(m_dir.path()).canonicalPath());
    bool folderSynced = false;
    for (const SyncSeen& s : syncs)
        folderSynced |= s.Path == folder && s.WatchedThen == m_dump.Image();
    EXPECT_TRUE(folderSynced) << "a power loss could bring back the old name";
}

// The folder refuses new files, the save is writable: it is rewritten in
// place, but never left half written.
class ClosedFolderSave : public FileDumpTest {
protected:
    void SetUp() override {
        FileDumpTest::SetUp();
        WriteAll(Path("save.dat"), Pattern(2000));
        GiveToOrdinaryUser({m_dir.path(), Path("save.dat")});
        ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0555), 0);
    }
    void TearDown() override { ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755); }
    // Loads the save, makes it 10000 bytes long and saves it, under a limit
    // of the file size when one is given; 0 when the save did as expected.
    int SaveLonger(rlim_t limit, bool expectSaved) {
        return RunAsOrdinaryUser([=, this] {
            if (limit) {
                struct rlimit rl {
                    limit, limit
                };
                if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) return 99;
            }
            TQelFileDump dump;
            dump.SetFileName(Path("save.dat"));
            if (!dump.LoadFile()) return 2;
            dump.SetByte(7, 9999);
            if (dump.SaveFile() != expectSaved) return 3;
            return expectSaved || dump.ErrMsg() == kWriteError ? 0 : 4;
        });
    }
};

TEST_F(ClosedFolderSave, IsRewrittenInPlace) {
    EXPECT_EQ(SaveLonger(0, true), 0);
    QByteArray expected = Pattern(2000) + QByteArray(8000, '\0');
    expected[9999] = 7;
    EXPECT_EQ(ReadAll(Path("save.dat")), expected);
    EXPECT_EQ(Entries(), QStringList({"save.dat"}));
}

TEST_F(ClosedFolderSave, FullDiskFailsBeforeAByteChanges) {
    EXPECT_EQ(SaveLonger(4096, false), 0);
    EXPECT_EQ(ReadAll(Path("save.dat")), Pattern(2000));
}

TEST_F(FileDumpTest, WriteProtectedSaveIsNotReplaced) {
    WriteAll(Path("save.dat"), Pattern(50));
    ASSERT_EQ(::chmod(QFile::encodeName(Path("save.dat")).constData(), 0444), 0);
    GiveToOrdinaryUser({m_dir.path(), Path("save.dat")});
    EXPECT_EQ(RunAsOrdinaryUser([&] {
                  TQelFileDump dump;
                  dump.SetFileName(Path("save.dat"));
                  if (!dump.LoadFile()) return 2;
                  if (dump.SaveFile()) return 3;
                  return dump.ErrMsg() == kCreateFailed.arg(Path("save.dat")) ? 0 : 4;
              }),
              0);
    EXPECT_EQ(ReadAll(Path("save.dat")), Pattern(50));
}

// A save behind links that the system follows but whose whole path is
// longer than it can spell out: the write is refused with the message of a
// file that cannot be made, and the link and its file stay as they were.
TEST_F(FileDumpTest, LinkTooLongToSpellOutIsNotReplaced) {
    const QString part(250, QLatin1Char('d'));
    QStringList near, far;
    for (int i = 0; i < 9; ++i) near << part + QString::number(i);
    for (int i = 9; i < 18; ++i) far << part + QString::number(i);
    // Made step by step: the whole path is too long for one call.
    int dir = ::open(QFile::encodeName(m_dir.path()).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    for (const QString& name : near + far) {
        const QByteArray n = QFile::encodeName(name);
        ASSERT_EQ(::mkdirat(dir, n.constData(), 0755), 0);
        const int next = ::openat(dir, n.constData(), O_RDONLY | O_DIRECTORY);
        ::close(dir);
        ASSERT_GE(next, 0);
        dir = next;
    }
    const int file = ::openat(dir, "save.dat", O_WRONLY | O_CREAT, 0644);
    ::close(dir);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, "old!", 4), 4);
    ::close(file);
    const QByteArray hop = QFile::encodeName(Path(near.join('/') + "/hop"));
    ASSERT_EQ(
        ::symlink(QFile::encodeName(far.join('/') + "/save.dat").constData(), hop.constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(near.join('/') + "/hop").constData(),
                        QFile::encodeName(Path("save.lnk")).constData()),
              0);

    m_dump.SetFileName(Path("save.lnk"));
    ASSERT_TRUE(m_dump.LoadFile());
    EXPECT_EQ(m_dump.Image(), QByteArray("old!"));
    m_dump.SetByte('N', 0);
    EXPECT_FALSE(m_dump.SaveFile());
    EXPECT_EQ(m_dump.ErrMsg(), kCreateFailed.arg(Path("save.lnk")));
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(Path("save.lnk")).constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link gave way to a file";
    EXPECT_EQ(ReadAll(Path("save.lnk")), QByteArray("old!"));
    // Two halves of a length the temporary folder can remove.
    EXPECT_EQ(::rename(QFile::encodeName(Path(near.join('/') + "/" + far[0])).constData(),
                       QFile::encodeName(Path(far[0])).constData()),
              0);
}

// The game saves while the last look before the write reads the file: by
// renaming its new save over the name (the look's handle still reads the
// old file), or by patching it in place once the look has read its bytes.
// Either way its save stays and the editor is told.
TEST_F(FileDumpTest, LastLookSeesAWriteDuringItsRead) {
    const QString save = Path("save.dat");
    const QByteArray theirs = Pattern(299) + "G";
    struct Case {
        const char* Name;
        int AtRead;  // 1: before the look's first read; 2: after it
        std::function<void()> Game;
    };
    const Case cases[] = {
        {"RenamedOver", 1,
         [&] {
             const FileTimes times = GetFileTimes(save);
             WriteAll(Path("game.tmp"), theirs);
             SetFileTimes(Path("game.tmp"), times);
             ASSERT_EQ(::rename(QFile::encodeName(Path("game.tmp")).constData(),
                                QFile::encodeName(save).constData()),
                       0);
         }},
        {"PatchedInPlace", 2,
         [&] {
             const int fd = ::open(QFile::encodeName(save).constData(), O_WRONLY);
             ASSERT_GE(fd, 0);
             EXPECT_EQ(::pwrite(fd, "G", 1, 299), 1);
             ::close(fd);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_NO_FATAL_FAILURE(Load(Pattern(300), QStringLiteral("save.dat")));
        m_dump.SetByte(7, 0);
        TQelFileDump::TDiskFile seen;
        ASSERT_FALSE(m_dump.FileChangedOnDisk(&seen));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(save).constData(), &st), 0);
        ReadHook hook{st.st_dev, st.st_ino, c.AtRead, c.Game};
        g_readHook = &hook;
        const TQelFileDump::TSaveResult result = m_dump.SaveFileIfUnchanged(seen);
        const bool ran = g_readHook == nullptr;
        g_readHook = nullptr;
        ASSERT_TRUE(ran) << "the game never wrote";
        EXPECT_EQ(result, TQelFileDump::TSaveResult::ChangedMeanwhile);
        EXPECT_EQ(ReadAll(save), theirs);
        EXPECT_EQ(Entries(), QStringList({"save.dat"}));
    }
}
