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
#include <functional>
#include <string>
#include <vector>

#include "components/qelfileio.h"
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

namespace {

const QString kOpenFailed = QStringLiteral("ﾌｧｲﾙ %1 は開けません");
const QString kCreateFailed = QStringLiteral("ﾌｧｲﾙ %1 を作成できません");
const QString kWriteError = QStringLiteral("ｽﾄﾘｰﾑへの書き込みｴﾗｰ");

class FileDumpTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    // An image loaded from a file of the given bytes.
    void Load(const QByteArray& bytes) {
        WriteAll(Path("in.dat"), bytes);
        m_dump.SetFileName(Path("in.dat"));
        ASSERT_TRUE(m_dump.LoadFile());
    }
    // Names nothing in the folder but the given files (no temporary left behind).
    QStringList Entries() const {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    QTemporaryDir m_dir;
    TQelFileDump m_dump;
};

}  // namespace

TEST_F(FileDumpTest, FreshInstanceIsEmpty) {
    EXPECT_EQ(m_dump.GetLong(0), 0);
    EXPECT_EQ(m_dump.GetWord(0), 0);
    EXPECT_EQ(m_dump.GetByte(0), 0);
    EXPECT_EQ(m_dump.GetSize(), 0);
    EXPECT_TRUE(m_dump.ErrMsg().isEmpty());
    EXPECT_TRUE(m_dump.FileName().isEmpty());
    EXPECT_EQ(m_dump.Offset(), 0);
}

TEST_F(FileDumpTest, ReadsLittleEndianFromTheOffset) {
    QByteArray bytes(200, '\0');
    bytes.replace(140, 4, QByteArray::fromHex("40420f00"));
    bytes.replace(150, 4, QByteArray::fromHex("ffffffff"));
    Load(bytes);
    m_dump.SetOffset(128);
    EXPECT_EQ(m_dump.GetLong(12), 1000000);
    EXPECT_EQ(m_dump.GetLong(22), -1);
    EXPECT_EQ(m_dump.GetWord(22), 65535);
    EXPECT_EQ(m_dump.GetByte(22), 255);
    EXPECT_EQ(m_dump.Offset(), 128);
}

TEST_F(FileDumpTest, WritesDropHighBitsAndLengthenWithZeros) {
    Load(Pattern(10));
    m_dump.SetWord(70000, 0);
    m_dump.SetByte(256, 2);
    m_dump.SetByte(-1, 3);
    m_dump.SetLong(-2, 4);
    EXPECT_EQ(m_dump.Image().left(8), QByteArray::fromHex("701100fffeffffff"));

    EXPECT_EQ(m_dump.GetLong(8), 0x0908);  // runs over the end: low half only
    EXPECT_EQ(m_dump.GetLong(10), 0);
    EXPECT_EQ(m_dump.GetByte(10), 0);
    m_dump.SetByte(7, 12);
    ASSERT_EQ(m_dump.GetSize(), 13);
    EXPECT_EQ(m_dump.Image().mid(10), QByteArray::fromHex("000007"));
    ASSERT_TRUE(m_dump.SaveFile());
    EXPECT_EQ(ReadAll(Path("in.dat")), m_dump.Image());
}

TEST_F(FileDumpTest, NegativeAndWrappingPositionsTouchNothing) {
    Load(Pattern(16));
    m_dump.SetErrMsg(QStringLiteral("old"));
    const QByteArray before = m_dump.Image();
    EXPECT_EQ(m_dump.GetLong(-1), 0);
    EXPECT_EQ(m_dump.GetByte(-1), 0);
    m_dump.SetLong(1, -1);
    m_dump.SetOffset(INT32_MAX);
    m_dump.SetByte(1, 1);  // wraps to INT32_MIN: negative, so nothing
    EXPECT_EQ(m_dump.GetByte(1), 0);
    m_dump.SetOffset(-4);
    EXPECT_EQ(m_dump.GetLong(2), 0);  // starts before the image: no bytes at all
    EXPECT_EQ(m_dump.Image(), before);
    EXPECT_EQ(m_dump.ErrMsg(), QStringLiteral("old"));
}

TEST_F(FileDumpTest, LoadsEmptyShortAndLargeFiles) {
    for (qsizetype size : {qsizetype{0}, qsizetype{50}, qsizetype{476}, qsizetype{40} << 20}) {
        const QByteArray bytes = Pattern(size);
        Load(bytes);
        EXPECT_EQ(m_dump.GetSize(), size);
        EXPECT_EQ(m_dump.Image(), bytes);
        m_dump.SetOffset(0);
        EXPECT_EQ(m_dump.GetLong(static_cast<std::int32_t>(size)), 0);
    }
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

TEST_F(FileDumpTest, SaveWritesExactlyTheImage) {
    Load(Pattern(1000));
    m_dump.SetFileName(Path("out.dat"));
    ASSERT_TRUE(m_dump.SaveFile());
    EXPECT_EQ(ReadAll(Path("out.dat")), Pattern(1000));

    TQelFileDump empty;
    empty.SetFileName(Path("out.dat"));
    ASSERT_TRUE(empty.SaveFile());  // an empty image cuts the file to 0 bytes
    EXPECT_TRUE(QFile::exists(Path("out.dat")));
    EXPECT_EQ(QFileInfo(Path("out.dat")).size(), 0);
    EXPECT_EQ(Entries(), QStringList({"in.dat", "out.dat"}));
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

// Whether the file at FileName is still the one last loaded or saved.
TEST_F(FileDumpTest, TellsAFileChangedSinceItWasLoadedOrSaved) {
    const QString save = Path("save.dat");
    const QByteArray file = QFile::encodeName(save);
    WriteAll(save, Pattern(300));
    m_dump.SetFileName(save);
    EXPECT_TRUE(m_dump.FileChangedOnDisk()) << "never loaded: not known to be the same";
    ASSERT_TRUE(m_dump.LoadFile());
    EXPECT_FALSE(m_dump.FileChangedOnDisk());
    m_dump.SetByte(1, 0);  // the image's own changes are not the file's
    EXPECT_FALSE(m_dump.FileChangedOnDisk());

    struct stat st {};
    ASSERT_EQ(::stat(file.constData(), &st), 0);
    const struct timespec loadedTimes[2] = {st.st_atim, st.st_mtim};
    const struct timespec later[2] = {{st.st_mtim.tv_sec + 5, 0}, {st.st_mtim.tv_sec + 5, 0}};

    // Only the time; the same size and time with other bytes; another size.
    ASSERT_EQ(::utimensat(AT_FDCWD, file.constData(), later, 0), 0);
    EXPECT_TRUE(m_dump.FileChangedOnDisk());
    QByteArray other = Pattern(300);
    other[299] = 'x';
    WriteAll(save, other);
    ASSERT_EQ(::utimensat(AT_FDCWD, file.constData(), loadedTimes, 0), 0);
    EXPECT_TRUE(m_dump.FileChangedOnDisk());
    WriteAll(save, Pattern(301));
    ASSERT_EQ(::utimensat(AT_FDCWD, file.constData(), loadedTimes, 0), 0);
    EXPECT_TRUE(m_dump.FileChangedOnDisk());

    // A save makes the written file the known one again.
    ASSERT_TRUE(m_dump.SaveFile());
    EXPECT_FALSE(m_dump.FileChangedOnDisk());

    // Nothing to lose: no file at the name, or a folder.
    ASSERT_TRUE(QFile::remove(save));
    EXPECT_FALSE(m_dump.FileChangedOnDisk());
    ASSERT_TRUE(QDir().mkdir(save));
    EXPECT_FALSE(m_dump.FileChangedOnDisk());
    ASSERT_TRUE(QDir().rmdir(save));

    // Another name than the one loaded is not known either.
    WriteAll(Path("other.dat"), m_dump.Image());
    m_dump.SetFileName(Path("other.dat"));
    EXPECT_TRUE(m_dump.FileChangedOnDisk());
}

// A save that replaces the file only while it is still the one seen: every
// change since (bytes, time, another file at the name, a new file where none
// was) leaves the file alone and says so.
TEST_F(FileDumpTest, SavesOnlyOverTheFileItSaw) {
    const QString save = Path("save.dat");
    const QByteArray file = QFile::encodeName(save);
    struct Case {
        const char* Name;
        std::function<void()> Change;  // what happens after the look
    };
    const auto keepTimes = [&](const std::function<void()>& change) {
        struct stat st {};
        ASSERT_EQ(::stat(file.constData(), &st), 0);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        change();
        ASSERT_EQ(::utimensat(AT_FDCWD, file.constData(), times, 0), 0);
    };
    const Case cases[] = {
        {"Nothing", [] {}},
        {"SameSizeAndTime", [&] { keepTimes([&] { WriteAll(save, Pattern(299) + "x"); }); }},
        {"Touched",
         [&] {
             const struct timespec later[2] = {{UTIME_OMIT, UTIME_OMIT}, {1, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, file.constData(), later, 0), 0);
         }},
        {"AnotherFileAlike",
         [&] {
             keepTimes([&] {
                 const QString copy = Path("copy.dat");
                 ASSERT_TRUE(QFile::copy(save, copy));
                 ASSERT_EQ(::rename(QFile::encodeName(copy).constData(), file.constData()), 0);
             });
         }},
        {"Removed", [&] { ASSERT_TRUE(QFile::remove(save)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteAll(save, Pattern(300));
        m_dump.SetFileName(save);
        ASSERT_TRUE(m_dump.LoadFile());
        m_dump.SetByte(7, 0);
        m_dump.SetErrMsg(QStringLiteral("earlier"));
        TQelFileDump::TDiskFile seen;
        EXPECT_FALSE(m_dump.FileChangedOnDisk(&seen));
        c.Change();
        const QByteArray theirs = ReadAll(save);
        const bool changed = std::string(c.Name) != "Nothing";
        EXPECT_EQ(m_dump.SaveFileIfUnchanged(seen),
                  changed ? TQelFileDump::TSaveResult::ChangedMeanwhile
                          : TQelFileDump::TSaveResult::Saved);
        EXPECT_EQ(ReadAll(save), changed ? theirs : m_dump.Image());
        EXPECT_EQ(QFile::exists(save), std::string(c.Name) != "Removed");
        EXPECT_EQ(m_dump.ErrMsg(), QStringLiteral("earlier"));
        EXPECT_EQ(Entries(), QFile::exists(save) ? QStringList({"save.dat"}) : QStringList());
    }

    // No file when seen and none now: the save makes it.
    TQelFileDump::TDiskFile none;
    EXPECT_FALSE(m_dump.FileChangedOnDisk(&none));
    EXPECT_EQ(none.Size, -1);
    EXPECT_EQ(m_dump.SaveFileIfUnchanged(none), TQelFileDump::TSaveResult::Saved);
    EXPECT_EQ(ReadAll(save), m_dump.Image());
    // A file put there meanwhile is kept.
    ASSERT_TRUE(QFile::remove(save));
    WriteAll(save, "the game's");
    EXPECT_EQ(m_dump.SaveFileIfUnchanged(none), TQelFileDump::TSaveResult::ChangedMeanwhile);
    EXPECT_EQ(ReadAll(save), "the game's");
}
