/*
 * Moves the eight figures of one player between a save image and texts, driven by the rows of
 * kFigures. Reading and storing both take the block start from BlockPosition, set it as the
 * image's offset, then let each row's Width pick the accessor. Texts on their way back pass
 * through PlainFigureText and StrToInt before they reach the image.
 */
#include "editor/playerblock.h"

#include "components/qelfileio.h"
#include "platform/core/sysutils.h"

// Row order ties a figure to its index in the value and text arrays, so rows follow the edits
// rather than Position. Each changeable Limit fits its Width, such as 255 in one byte.
const std::array<TFigure, kFigureCount> kFigures = {{
    {"所持金", 12, 4, true, 999999, 10000, 1},
    {"預金", 16, 4, true, 999999, 10000, 2},
    {"所有物件数", 24, 1, false, 0, 0, 0},
    {"持ち株数", 20, 2, true, 9999, 100, 3},
    {"資金総額", 28, 4, false, 0, 0, 0},
    {"給与", 44, 2, true, 9999, 100, 4},
    {"アタックポイント", 48, 1, true, 255, 10, 5},
    {"所有カード数", 0, 1, false, 0, 0, 0},
}};

std::optional<std::int32_t> BlockPosition(int index) {
    if (index < 0 || index >= kPlayerCount) return std::nullopt;
    // Index 3 gives 428; its furthest figure, one byte at position 48, ends the blocks at 477.
    return 128 + 100 * index;
}

std::optional<TFigureValues> ReadPlayer(TQelFileDump& image, int index) {
    const std::optional<std::int32_t> block = BlockPosition(index);
    if (!block) return std::nullopt;
    image.SetOffset(*block);
    TFigureValues values{};
    for (int i = 0; i < kFigureCount; ++i) {
        const TFigure& f = kFigures[i];
        switch (f.Width) {
            case 4:
                values[i] = image.GetLong(f.Position);
                break;
            case 2:
                values[i] = image.GetWord(f.Position);
                break;
            default:
                values[i] = image.GetByte(f.Position);
                break;
        }
    }
    return values;
}

TFigureTexts FigureTexts(const TFigureValues& values) {
    TFigureTexts texts;
    for (int i = 0; i < kFigureCount; ++i) texts[i] = IntToStr(values[i]);
    return texts;
}

QString PlainFigureText(const QString& text) {
    QString plain = text;
    for (QChar& c : plain) {
        const char16_t u = c.unicode();
        // The full-width digits are contiguous, so the distance from '０' carries over: '３' is 3 on
        // and becomes '3'.
        if (u >= u'０' && u <= u'９')
            c = QChar(u'0' + (u - u'０'));
        else if (u == u'－')
            c = u'-';
        else if (u == u'＋')
            c = u'+';
    }
    return plain;
}

std::int32_t FigureValue(const QString& text) { return StrToInt(PlainFigureText(text)); }

bool InRange(const TFigure& figure, std::int32_t value) {
    return value >= 0 && value <= figure.Limit;
}

void StorePlayer(TQelFileDump& image, int index, const TFigureTexts& texts) {
    const std::optional<std::int32_t> block = BlockPosition(index);
    if (!block) return;
    image.SetOffset(*block);
    for (int i = 0; i < kFigureCount; ++i) {
        const TFigure& f = kFigures[i];
        // Converting before the write leaves this figure's bytes untouched when the text fails.
        // Unchangeable figures are converted and written too, so their texts must also be numbers.
        const std::int32_t value = FigureValue(texts[i]);
        switch (f.Width) {
            case 4:
                image.SetLong(value, f.Position);
                break;
            case 2:
                image.SetWord(value, f.Position);
                break;
            default:
                image.SetByte(value, f.Position);
                break;
        }
    }
}

QString RangeMessage(const TFigure& figure) {
    return QStringLiteral("値が無効です。有効値は（0～%1）です。").arg(figure.Limit);
}
