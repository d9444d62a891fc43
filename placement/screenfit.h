#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <cstdint>

// Where a window's frame goes on the screens, worked out from numbers alone:
// the screens' available areas (less panels and task bars) and the frame a
// window's values ask for. Stored values are any 32-bit numbers, so the
// sums are taken in 64 bits and only a frame that fits a screen comes out.

enum class TFitRule {
    // Where the values say, however far off: only the size is bounded.
    Exact,
    // Where the values say while the window can be reached there, else
    // centred on the screen nearest to them.
    Reachable,
    // Centred on the window's own screen.
    Centred,
};

struct TFrameRequest {
    std::int64_t Left = 0;
    std::int64_t Top = 0;
    std::int64_t Width = 0;
    std::int64_t Height = 0;
    TFitRule Rule = TFitRule::Centred;
    // The layout's own outer size: a smaller one is raised to it.
    QSize Least;
    // The height of the title bar, 0 while the window system has not told.
    int Caption = 0;
    // The window's own screen, an index into the areas.
    int Home = 0;
};

struct TFrameFit {
    QRect Frame;
    // At the position asked for (else centred).
    bool Kept = false;
};

// A frame may hang this far over a screen's edge and still count as on it:
// the border a window system draws round a window (Windows puts the frame
// of a window at a corner at -4,-4 or -8,-8).
inline constexpr int kFrameEdge = 8;
// The title bar assumed while its height is not known.
inline constexpr int kAssumedCaption = 24;

// The frame for `request` on screens with the given available areas. The
// size is at least the layout's own and at most the available area of the
// screen the window lands on; without any screen the window keeps the
// layout's size at the top left corner.
TFrameFit FitFrame(const QList<QRect>& areas, const TFrameRequest& request);

// Whether a window whose frame is at left, top with the given size can be
// reached: its title bar lies on the screens, but for kFrameEdge pixels at
// the sides and the top, and at least half of the frame is on them.
bool FrameReachable(const QList<QRect>& areas, std::int64_t left, std::int64_t top,
                    std::int64_t width, std::int64_t height, int caption);
