/*
 * Checks how a player's eight figures travel between the bytes of a save image and the texts shown
 * for them. Each test writes bytes to a file, loads it into a dump, then reads or stores one
 * player by index and compares texts or the whole image. Comparing whole images also catches
 * writes outside the figures. The index picks the block, and reading moves the dump's offset to
 * it.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "components/qelfileio.h"
#include "editor/playerblock.h"
#include "platform/core/sysutils.h"
#include "testutil.h"

namespace {

// An image holding the given bytes, loaded as the editor loads a save.
void LoadBytes(TQelFileDump& dump, const QByteArray& bytes) {
    // One folder serves all the tests; each call overwrites the same file, so a dump has to be
    // loaded before the next call.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("save.dat"));
    WriteAll(path, bytes);
    dump.SetFileName(path);
    ASSERT_TRUE(dump.LoadFile());
}

// Texts come in the order of the figure table, not of the file: money, deposit, properties,
// shares, total assets, salary, attack, cards held.
TFigureTexts Texts(std::initializer_list<const char*> list) {
    TFigureTexts t;
    int i = 0;
    for (const char* s : list) t[i++] = QString::fromUtf8(s);
    return t;
}

}  // namespace

// Blocks start at 128 and lie 100 bytes apart, so index 3 gives 128 + 300 = 428. Any index outside
// 0 to 3 has no position.
TEST(PlayerBlock, BlockPositions) {
    EXPECT_EQ(BlockPosition(0), 128);
    EXPECT_EQ(BlockPosition(1), 228);
    EXPECT_EQ(BlockPosition(2), 328);
    EXPECT_EQ(BlockPosition(3), 428);
    EXPECT_FALSE(BlockPosition(4));
    EXPECT_FALSE(BlockPosition(-1));
}

TEST(PlayerBlock, ShowsEachFigureAtItsPositionAndWidth) {
    QByteArray bytes = Pattern(600);
    const int b = 228;
    bytes.replace(b + 0, 1, QByteArray::fromHex("ff"));         // cards held
    // Figures are stored low byte first: 3f 42 0f 00 is 0x000f423f, or 999999. Four-byte figures
    // are signed, while the shorter ones are not, so ffff reads as 65535 and not -1.
    bytes.replace(b + 12, 4, QByteArray::fromHex("3f420f00"));  // money 999999
    bytes.replace(b + 16, 4, QByteArray::fromHex("fbffffff"));  // deposit -5
    bytes.replace(b + 20, 2, QByteArray::fromHex("ffff"));      // shares 65535
    bytes.replace(b + 24, 1, QByteArray::fromHex("07"));        // properties
    bytes.replace(b + 28, 4, QByteArray::fromHex("ffffffff"));  // total assets -1
    bytes.replace(b + 44, 2, QByteArray::fromHex("0f27"));      // salary 9999
    bytes.replace(b + 48, 1, QByteArray::fromHex("c8"));        // attack 200
    TQelFileDump dump;
    LoadBytes(dump, bytes);

    const auto values = ReadPlayer(dump, 1);
    ASSERT_TRUE(values);
    EXPECT_EQ(dump.Offset(), 228);
    EXPECT_EQ(FigureTexts(*values),
              Texts({"999999", "-5", "7", "65535", "-1", "9999", "200", "255"}));
}

TEST(PlayerBlock, ShowAndStoreOfEveryPlayerGivesTheFileBack) {
    QByteArray bytes = Pattern(700);
    for (int p = 0; p < 4; ++p) {
        const int b = 128 + 100 * p;
        // The four values set here are 10000, 0, 100 and 1000; the other figures keep the
        // pattern's bytes.
        bytes.replace(b + 12, 4, QByteArray::fromHex("10270000"));
        bytes.replace(b + 16, 4, QByteArray::fromHex("00000000"));
        bytes.replace(b + 20, 2, QByteArray::fromHex("6400"));
        bytes.replace(b + 44, 2, QByteArray::fromHex("e803"));
    }
    TQelFileDump dump;
    LoadBytes(dump, bytes);
    for (int p = 0; p < 4; ++p) StorePlayer(dump, p, FigureTexts(*ReadPlayer(dump, p)));
    EXPECT_EQ(dump.Image(), bytes);
}

TEST(PlayerBlock, StoreWritesOnlyTheFiguresBytes) {
    const QByteArray bytes = Pattern(600);
    TQelFileDump dump;
    LoadBytes(dump, bytes);
    // A leading $ or 0x means hexadecimal and outer spaces are ignored: "$10" stores 16. "0x1ff"
    // is 511, of which the one-byte attack keeps ff.
    StorePlayer(dump, 2, Texts({"999999", "-2", "300", "9999", "$10", " 7 ", "0x1ff", "1"}));

    QByteArray expected = bytes;
    const int b = 328;
    expected.replace(b + 12, 4, QByteArray::fromHex("3f420f00"));
    expected.replace(b + 16, 4, QByteArray::fromHex("feffffff"));
    expected.replace(b + 24, 1, QByteArray::fromHex("2c"));  // 300 keeps its low byte
    expected.replace(b + 20, 2, QByteArray::fromHex("0f27"));
    expected.replace(b + 28, 4, QByteArray::fromHex("10000000"));
    expected.replace(b + 44, 2, QByteArray::fromHex("0700"));
    expected.replace(b + 48, 1, QByteArray::fromHex("ff"));
    expected.replace(b + 0, 1, QByteArray::fromHex("01"));
    EXPECT_EQ(dump.Image(), expected);
}

// Each text is converted and written before the next one is looked at, so a failure leaves the
// earlier figures changed in the image.
TEST(PlayerBlock, StoreStopsAtTheFirstTextThatIsNotANumber) {
    const QByteArray bytes = Pattern(600);
    TQelFileDump dump;
    LoadBytes(dump, bytes);
    try {
        StorePlayer(dump, 0, Texts({"1", "2", "3", "abc", "5", "6", "7", "8"}));
        FAIL() << "the store went through";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'abc' は整数ではありません"));
    }
    // Money, deposit and properties were stored before "abc" was reached as the shares; everything
    // from there on is untouched.
    QByteArray expected = bytes;
    expected.replace(128 + 12, 4, QByteArray::fromHex("01000000"));
    expected.replace(128 + 16, 4, QByteArray::fromHex("02000000"));
    expected.replace(128 + 24, 1, QByteArray::fromHex("03"));
    EXPECT_EQ(dump.Image(), expected);
}

TEST(PlayerBlock, IndexOutsideTheTableDoesNothing) {
    TQelFileDump dump;
    LoadBytes(dump, Pattern(600));
    // A mark outside every block, which shows that a refused index does not even move the offset.
    dump.SetOffset(77);
    for (int index : {-1, 4}) {
        EXPECT_FALSE(ReadPlayer(dump, index));
        StorePlayer(dump, index, Texts({"1", "1", "1", "1", "1", "1", "1", "1"}));
    }
    EXPECT_EQ(dump.Offset(), 77);
    EXPECT_EQ(dump.Image(), Pattern(600));
}

// The file ends at 200, before block 228. The last figure to store is the attack byte at 228 + 48
// = 276, so the image grows to 277 bytes, with zeros filling the gap.
TEST(PlayerBlock, ShortFileShowsZerosAndAStoreLengthensIt) {
    TQelFileDump dump;
    LoadBytes(dump, Pattern(200));
    EXPECT_EQ(FigureTexts(*ReadPlayer(dump, 1)), Texts({"0", "0", "0", "0", "0", "0", "0", "0"}));
    StorePlayer(dump, 1, FigureTexts(*ReadPlayer(dump, 1)));
    ASSERT_EQ(dump.GetSize(), 277);
    EXPECT_EQ(dump.Image().left(200), Pattern(200));
    EXPECT_EQ(dump.Image().mid(200), QByteArray(77, '\0'));
}

// The limits are those of the message, not of the storage: shares stop at 9999 here although their
// two bytes can hold 65535.
TEST(PlayerBlock, TableMatchesTheEditorsLimits) {
    EXPECT_EQ(RangeMessage(kFigures[0]),
              QStringLiteral("値が無効です。有効値は（0～999999）です。"));
    EXPECT_EQ(RangeMessage(kFigures[3]), QStringLiteral("値が無効です。有効値は（0～9999）です。"));
    EXPECT_EQ(RangeMessage(kFigures[6]), QStringLiteral("値が無効です。有効値は（0～255）です。"));
}

// Full-width digits and signs count as plain ones; every other rule of the
// conversion stays, and so does every other character.
TEST(PlayerBlock, FullWidthDigitsAndSignsAreFigures) {
    const std::pair<const char*, std::int32_t> accepted[] = {
        {"１２３", 123}, {"－５", -5}, {"＋０７", 7}, {" ９ ", 9}, {"-１", -1}, {"$ff", 255}};
    for (const auto& [text, value] : accepted)
        EXPECT_EQ(FigureValue(QString::fromUtf8(text)), value) << text;
    // A full-width space is not trimmed, and full-width letters, dollar sign and point are not
    // converted. A sign without digits fails too.
    for (const char* text : {"１　", "　１", "１２ｘ", "＄ＦＦ", "０ｘ１", "－", "１．５"})
        EXPECT_THROW(FigureValue(QString::fromUtf8(text)), EConvertError) << text;
    // Only the plus sign and the digits change; the spaces and the full-width x stay for the
    // conversion to judge.
    EXPECT_EQ(PlainFigureText(QString::fromUtf8(" ＋１２ｘ　")), QString::fromUtf8(" +12ｘ　"));

    // The store takes them as well.
    TQelFileDump dump;
    LoadBytes(dump, Pattern(600));
    StorePlayer(dump, 0, Texts({"９９９９９９", "0", "0", "0", "0", "0", "0", "0"}));
    EXPECT_EQ(dump.Image().mid(128 + 12, 4), QByteArray::fromHex("3f420f00"));
}
