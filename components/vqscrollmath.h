#pragma once

#include <cstdint>

#include "platform/core/scrollmath.h"

namespace vqscroll {

// What the page-size scroll bar makes of a position the base computed: the
// whole 32-bit thumb position for the two thumb codes, then, when a page is
// set, no further than the last position at which a whole page still fits.
inline std::int32_t LimitedPosition(TScrollCode code, std::int32_t scrollPos, std::int32_t trackPos,
                                    std::int32_t pageSize, std::int32_t max) {
    std::int64_t pos = scrollPos;
    if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) pos = trackPos;
    if (pageSize > 0) {
        // In 64 bits: Max - PageSize + 1 may lie below the 32-bit range.
        const std::int64_t limit = std::int64_t{max} - pageSize + 1;
        if (pos > limit) pos = limit;
    }
    // No lower bound here; the base clamps to Min when it takes the position.
    return scrollmath::Clamp(pos, INT32_MIN, INT32_MAX);
}

// The whole road of one notification: from the current position and the
// thumb's true position to the position the bar ends at.
inline std::int32_t NewPosition(TScrollCode code, std::int32_t position, std::int32_t trackPos,
                                const TScrollMetrics& m, std::int32_t pageSize) {
    const std::int32_t base =
        scrollmath::BasePosition(code, position, scrollmath::NotifiedThumb(trackPos), m);
    return scrollmath::Clamp(LimitedPosition(code, base, trackPos, pageSize, m.Max), m.Min, m.Max);
}

}  // namespace vqscroll
