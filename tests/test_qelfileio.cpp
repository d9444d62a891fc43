#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <string>

#include "components/qelfileio.h"
#include "test_qelfileio.h"
#include "testutil.h"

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

// Whether the file at FileName is still the one last loaded or saved.
TEST_F(FileDumpTest, TellsAFileChangedSinceItWasLoadedOrSaved) {
    const QString save = Path("save.dat");
    WriteAll(save, Pattern(300));
    m_dump.SetFileName(save);
    EXPECT_TRUE(m_dump.FileChangedOnDisk()) << "never loaded: not known to be the same";
    ASSERT_TRUE(m_dump.LoadFile());
    EXPECT_FALSE(m_dump.FileChangedOnDisk());
    m_dump.SetByte(1, 0);  // the image's own changes are not the file's
    EXPECT_FALSE(m_dump.FileChangedOnDisk());

    const FileTimes loadedTimes = GetFileTimes(save);
    const FileTimes later{loadedTimes.ModifiedSec + 5, 0, loadedTimes.ModifiedSec + 5, 0};

    // Only the time; the same size and time with other bytes; another size.
    SetFileTimes(save, later);
    EXPECT_TRUE(m_dump.FileChangedOnDisk());
    QByteArray other = Pattern(300);
    other[299] = 'x';
    WriteAll(save, other);
    SetFileTimes(save, loadedTimes);
    EXPECT_TRUE(m_dump.FileChangedOnDisk());
    WriteAll(save, Pattern(301));
    SetFileTimes(save, loadedTimes);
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
    struct Case {
        const char* Name;
        std::function<void()> Change;  // what happens after the look
    };
    const auto keepTimes = [&](const std::function<void()>& change) {
        const FileTimes times = GetFileTimes(save);
        change();
        SetFileTimes(save, times);
    };
    const Case cases[] = {
        {"Nothing", [] {}},
        {"SameSizeAndTime", [&] { keepTimes([&] { WriteAll(save, Pattern(299) + "x"); }); }},
        {"Touched",
         [&] {
             FileTimes times = GetFileTimes(save);
             times.ModifiedSec = 1;
             times.ModifiedNsec = 0;
             SetFileTimes(save, times);
         }},
        {"AnotherFileAlike",
         [&] {
             keepTimes([&] {
                 const QString copy = Path("copy.dat");
                 ASSERT_TRUE(QFile::copy(save, copy));
                 ASSERT_TRUE(QFile::remove(save));
                 ASSERT_TRUE(QFile::rename(copy, save));
             });
         }},
        {"Removed", [&] { ASSERT_TRUE(QFile::remove(save)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_NO_FATAL_FAILURE(Load(Pattern(300), QStringLiteral("save.dat")));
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

// A game that rewrites one byte of a large save in place and puts its times
// back is told apart by the bytes alone, wherever that byte lies: at either
// side of a power-of-two boundary, at the end, or where the editor has
// changed the image (writing the very value the editor wrote). It is caught
// by the check before the write, and by the write's last look after the
// check; a write over the game's save, once allowed, then looks at those
// bytes in turn.
TEST_F(FileDumpTest, ARewrittenByteIsFoundWhereverItLies) {
    const qsizetype size = (qsizetype{1} << 20) + 3;
    const qint64 edited = 300000;
    const char ours = static_cast<char>(Pattern(size)[edited] + 1);
    const QString save = Path("save.dat");
    const auto rewrite = [&](qint64 pos, char value) {
        const FileTimes times = GetFileTimes(save);
        QFile f(save);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(pos));
        ASSERT_EQ(f.write(&value, 1), 1);
        f.close();
        SetFileTimes(save, times);
    };
    const qint64 positions[] = {0,       (1 << 16) - 1, 1 << 16, (1 << 18) - 1,
                                1 << 18, (1 << 20) - 1, 1 << 20, size - 1,
                                edited};
    for (const qint64 pos : positions) {
        SCOPED_TRACE(pos);
        const char theirs = pos == edited ? ours : static_cast<char>(~Pattern(size)[pos]);
        ASSERT_NO_FATAL_FAILURE(Load(Pattern(size), QStringLiteral("save.dat")));
        m_dump.SetByte(static_cast<unsigned char>(ours), static_cast<std::int32_t>(edited));
        TQelFileDump::TDiskFile seen;

        // After the check: the last look keeps the game's save.
        ASSERT_FALSE(m_dump.FileChangedOnDisk(&seen));
        ASSERT_NO_FATAL_FAILURE(rewrite(pos, theirs));
        const QByteArray game = ReadAll(save);
        EXPECT_EQ(m_dump.SaveFileIfUnchanged(seen), TQelFileDump::TSaveResult::ChangedMeanwhile);
        EXPECT_EQ(ReadAll(save), game);

        // Before the check, and again after it.
        EXPECT_TRUE(m_dump.FileChangedOnDisk(&seen));
        ASSERT_NO_FATAL_FAILURE(rewrite(pos, static_cast<char>(theirs ^ 0x10)));
        EXPECT_EQ(m_dump.SaveFileIfUnchanged(seen), TQelFileDump::TSaveResult::ChangedMeanwhile);
        EXPECT_TRUE(m_dump.FileChangedOnDisk(&seen));
        EXPECT_EQ(m_dump.SaveFileIfUnchanged(seen), TQelFileDump::TSaveResult::Saved);
        EXPECT_EQ(ReadAll(save), m_dump.Image());
        EXPECT_FALSE(m_dump.FileChangedOnDisk());
    }
}
