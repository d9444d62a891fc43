#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

class TQelFileDump;

// Where the figures of the four players lie in a save file, and how they
// become the texts of the editor's edits and back. This one table drives the
// labels, the showing, the storing, the edit checks, which edits take input
// and the scroll bars: the editor reads each edit's row by its index.
struct TFigure {
    const char* Label;         // the label text, UTF-8
    std::int32_t Position;     // in the player's block
    int Width;                 // 4, 2 or 1 bytes
    bool Changeable;           // the person may type it
    std::int32_t Limit;        // allowed values 0..Limit (changeable figures only)
    std::int32_t LargeChange;  // page step of its scroll bar (changeable figures only)
    int ScrollBar;             // 1..5 for VqScrollBar1..5, 0 for none
};

constexpr int kFigureCount = 8;
constexpr int kPlayerCount = 4;

// In the order the editor shows them (Edit1..Edit8), which is also the store order.
extern const std::array<TFigure, kFigureCount> kFigures;

// 128 + 100 * index for 0..3; nothing for any other index.
std::optional<std::int32_t> BlockPosition(int index);

using TFigureTexts = std::array<QString, kFigureCount>;
using TFigureValues = std::array<std::int32_t, kFigureCount>;

// Sets the image's Offset to the block and reads the eight figures as
// integers (4-byte figures signed, the narrower ones zero-extended). Nothing
// happens for an index outside 0..3.
std::optional<TFigureValues> ReadPlayer(TQelFileDump& image, int index);

// The text form of every figure read.
TFigureTexts FigureTexts(const TFigureValues& values);

// A figure as typed with an input method on: its full-width digits and signs
// (１２３, －, ＋) in their plain forms, everything else as it was.
QString PlainFigureText(const QString& text);

// The number a figure's text stands for: StrToInt of its plain form, so a
// text that is not a number fails with EConvertError.
std::int32_t FigureValue(const QString& text);

// Whether a value lies within a changeable figure's allowed values.
bool InRange(const TFigure& figure, std::int32_t value);

// Sets the image's Offset to the block and writes the eight texts in store
// order, each converted by FigureValue. A text that fails stops the store there
// with EConvertError; the figures before it are already written. Nothing
// happens for an index outside 0..3.
void StorePlayer(TQelFileDump& image, int index, const TFigureTexts& texts);

// The range message of a changeable figure's edit check.
QString RangeMessage(const TFigure& figure);
