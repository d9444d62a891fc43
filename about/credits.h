#pragma once

#include <cstdint>
#include <limits>

// The arithmetic of the About window's scrolling credits, apart from any
// drawing: where each line goes and how the scroll position moves per tick.
namespace Credits {

inline constexpr int TextX = 20;       // left edge of each line
inline constexpr int ShadowShift = 3;  // the shadow lies this far right of and below its text
inline constexpr int LineGap = 4;      // added to the font height to give the pitch

// A font height may come as a negative character height; only its size counts.
constexpr int Pitch(int fontHeight) {
    return (fontHeight < 0 ? -fontHeight : fontHeight) + LineGap;
}

// Top of line `line` (from 0) for a scroll position.
constexpr std::int64_t LineY(int line, int pitch, std::int32_t creditsTop) {
    return std::int64_t(pitch) * line + creditsTop;
}

// The scroll position after a tick: one pixel up, and back to 0 once every
// line has passed. Worked in 64 bits, and a memo too tall for a 32-bit
// position starts over where the position runs out instead of wrapping.
constexpr std::int32_t NextTop(std::int32_t creditsTop, std::int64_t lines, int pitch) {
    const std::int64_t next = std::int64_t(creditsTop) - 1;
    if (next < -(lines * pitch) || next < std::numeric_limits<std::int32_t>::min()) return 0;
    return std::int32_t(next);
}

}  // namespace Credits
