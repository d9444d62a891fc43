#pragma once

#include <algorithm>
#include <cstdint>

// The scroll notification codes a scroll bar hands to its Scroll method.
enum TScrollCode : int {
    SB_LINEUP = 0,
    SB_LINEDOWN = 1,
    SB_PAGEUP = 2,
    SB_PAGEDOWN = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_TOP = 6,
    SB_BOTTOM = 7,
    SB_ENDSCROLL = 8,
};

// The numbers a scroll bar steps with; no widget needed, so the stepping
// rule can be checked exactly.
struct TScrollMetrics {
    std::int32_t Min = 0;
    std::int32_t Max = 100;
    std::int32_t SmallChange = 1;
    std::int32_t LargeChange = 1;
};

namespace scrollmath {

// Worked in 64 bits so that a step near either end of the 32-bit range
// cannot wrap round to the other end.
inline std::int32_t Clamp(std::int64_t pos, std::int32_t min, std::int32_t max) {
    if (max < min) max = min;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(pos, min, max));
}

// A thumb position as the scroll notification carries it: only its low 16
// bits, sign-extended.
inline std::int32_t NotifiedThumb(std::int32_t trackPos) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(trackPos & 0xFFFF));
}

// Where a notification takes the bar before Scroll sees it: the code applied
// to the current position, then clamped to Min..Max. `notifiedThumb` is the
// thumb position as the notification carries it (see NotifiedThumb).
inline std::int32_t BasePosition(TScrollCode code, std::int32_t position,
                                 std::int32_t notifiedThumb, const TScrollMetrics& m) {
    std::int64_t pos = position;
    switch (code) {
        case SB_LINEUP:
            pos -= m.SmallChange;
            break;
        case SB_LINEDOWN:
            pos += m.SmallChange;
            break;
        case SB_PAGEUP:
            pos -= m.LargeChange;
            break;
        case SB_PAGEDOWN:
            pos += m.LargeChange;
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            pos = notifiedThumb;
            break;
        case SB_TOP:
            pos = m.Min;
            break;
        case SB_BOTTOM:
            pos = m.Max;
            break;
        default:
            break;
    }
    return Clamp(pos, m.Min, m.Max);
}

}  // namespace scrollmath
