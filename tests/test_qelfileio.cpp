#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "components/qelfileio.h"
#include "testutil.h"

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
    struct Case {
        QString name;
        QString shown;
    };
    const Case cases[] = {
        {QString(), QString()},
        {Path("missing.dat"), Path("missing.dat")},
        {m_dir.path(), m_dir.path()},                        // a folder
        {Path("plain/under.dat"), Path("plain/under.dat")},  // under a regular file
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
    for (const QString& name :
         {QString(), Path("missing/out.dat"), Path("folder"), Path("plain/out.dat")}) {
        m_dump.SetFileName(name);
        EXPECT_FALSE(m_dump.SaveFile()) << name.toStdString();
        EXPECT_EQ(m_dump.ErrMsg(), kCreateFailed.arg(name));
    }
    EXPECT_EQ(ReadAll(Path("plain")), QByteArray("keep"));
    EXPECT_TRUE(QFileInfo(Path("folder")).isDir());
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
