#include "placement/screenfit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// A rectangle of screen pixels, [X0, X1) by [Y0, Y1), in 64 bits.
struct TSpan {
    std::int64_t X0, Y0, X1, Y1;
    std::int64_t Area() const { return (X1 - X0) * (Y1 - Y0); }
    bool Empty() const { return X1 <= X0 || Y1 <= Y0; }
};

TSpan SpanOf(const QRect& r) {
    return {r.left(), r.top(), std::int64_t(r.left()) + r.width(),
            std::int64_t(r.top()) + r.height()};
}

TSpan SpanOf(std::int64_t left, std::int64_t top, std::int64_t width, std::int64_t height) {
    return {left, top, left + std::max<std::int64_t>(width, 0),
            top + std::max<std::int64_t>(height, 0)};
}

// How much of `r` the areas cover together: screens side by side cover a
// title bar that spans them, and mirrored screens count once.
std::int64_t Covered(const TSpan& r, const QList<QRect>& areas) {
    if (r.Empty()) return 0;
    std::vector<std::int64_t> xs{r.X0, r.X1}, ys{r.Y0, r.Y1};
    for (const QRect& a : areas) {
        const TSpan s = SpanOf(a);
        for (const std::int64_t x : {s.X0, s.X1})
            if (x > r.X0 && x < r.X1) xs.push_back(x);
        for (const std::int64_t y : {s.Y0, s.Y1})
            if (y > r.Y0 && y < r.Y1) ys.push_back(y);
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    std::int64_t covered = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        for (size_t j = 0; j + 1 < ys.size(); ++j) {
            // Each cell lies wholly inside or wholly outside every area.
            const bool in = std::any_of(areas.begin(), areas.end(), [&](const QRect& a) {
                const TSpan s = SpanOf(a);
                return xs[i] >= s.X0 && xs[i] < s.X1 && ys[j] >= s.Y0 && ys[j] < s.Y1;
            });
            if (in) covered += (xs[i + 1] - xs[i]) * (ys[j + 1] - ys[j]);
        }
    }
    return covered;
}

std::int64_t Overlap(const TSpan& a, const TSpan& b) {
    const TSpan s{std::max(a.X0, b.X0), std::max(a.Y0, b.Y0), std::min(a.X1, b.X1),
                  std::min(a.Y1, b.Y1)};
    return s.Empty() ? 0 : s.Area();
}

double Distance(const TSpan& a, const TSpan& b) {
    const double dx = double(std::max({std::int64_t(0), b.X0 - a.X1, a.X0 - b.X1}));
    const double dy = double(std::max({std::int64_t(0), b.Y0 - a.Y1, a.Y0 - b.Y1}));
    return std::hypot(dx, dy);
}

// The screen a frame lands on: the one holding most of it, or, when it is on
// none, the nearest.
qsizetype Landing(const QList<QRect>& areas, const TSpan& frame) {
    qsizetype best = 0;
    std::int64_t most = 0;
    for (qsizetype i = 0; i < areas.size(); ++i) {
        const std::int64_t o = Overlap(frame, SpanOf(areas[i]));
        if (o > most) most = o, best = i;
    }
    if (most > 0) return best;
    double nearest = std::numeric_limits<double>::infinity();
    for (qsizetype i = 0; i < areas.size(); ++i) {
        const double d = Distance(frame, SpanOf(areas[i]));
        if (d < nearest) nearest = d, best = i;
    }
    return best;
}

// At least the layout's own size and one pixel, at most the area: a screen
// smaller than the layout cuts the window rather than hiding its edges.
QSize Bounded(std::int64_t width, std::int64_t height, const QSize& least, const QRect& area) {
    const auto bound = [](std::int64_t v, int low, int high) {
        return int(std::clamp<std::int64_t>(std::max<std::int64_t>(v, low), 1, std::max(high, 1)));
    };
    return {bound(width, least.width(), area.width()),
            bound(height, least.height(), area.height())};
}

QRect Centred(const QSize& size, const QRect& area) {
    return {QPoint(area.left() + (area.width() - size.width()) / 2,
                   area.top() + (area.height() - size.height()) / 2),
            size};
}

}  // namespace

bool FrameReachable(const QList<QRect>& areas, std::int64_t left, std::int64_t top,
                    std::int64_t width, std::int64_t height, int caption) {
    const TSpan frame = SpanOf(left, top, width, height);
    if (frame.Empty()) return false;
    const std::int64_t bar = caption > 0 ? caption : kAssumedCaption;
    // The title bar less the border that may hang over an edge, and at least
    // the row below that border (a thin frame has hardly any bar).
    TSpan title{frame.X0 + kFrameEdge, frame.Y0 + kFrameEdge, frame.X1 - kFrameEdge,
                frame.Y0 + std::max<std::int64_t>(bar, kFrameEdge + 1)};
    if (title.X1 <= title.X0) title.X0 = (frame.X0 + frame.X1) / 2, title.X1 = title.X0 + 1;
    if (title.Y1 > frame.Y1) title.Y0 = frame.Y0, title.Y1 = frame.Y0 + 1;
    return Covered(title, areas) == title.Area() && 2 * Covered(frame, areas) >= frame.Area();
}

TFrameFit FitFrame(const QList<QRect>& areas, const TFrameRequest& r) {
    if (areas.isEmpty()) return {QRect(QPoint(0, 0), r.Least.expandedTo(QSize(1, 1))), false};
    switch (r.Rule) {
        case TFitRule::Centred: {
            const QRect& area = areas[std::clamp<qsizetype>(r.Home, 0, areas.size() - 1)];
            return {Centred(Bounded(r.Width, r.Height, r.Least, area), area), false};
        }
        case TFitRule::Exact: {
            const QRect& area = areas[Landing(areas, SpanOf(r.Left, r.Top, r.Width, r.Height))];
            const QSize size = Bounded(r.Width, r.Height, r.Least, area);
            // Far off, yet never so far that the far edge leaves the range.
            constexpr std::int64_t kFar = 1 << 24;
            const QPoint at(int(std::clamp(r.Left, -kFar, kFar)),
                            int(std::clamp(r.Top, -kFar, kFar)));
            return {QRect(at, size), at.x() == r.Left && at.y() == r.Top};
        }
        case TFitRule::Reachable:
            break;
    }
    const QRect& lands = areas[Landing(areas, SpanOf(r.Left, r.Top, r.Width, r.Height))];
    const QSize size = Bounded(r.Width, r.Height, r.Least, lands);
    if (FrameReachable(areas, r.Left, r.Top, size.width(), size.height(), r.Caption))
        return {QRect(QPoint(int(r.Left), int(r.Top)), size), true};
    const QRect& nearest =
        areas[Landing(areas, SpanOf(r.Left, r.Top, size.width(), size.height()))];
    return {Centred(Bounded(r.Width, r.Height, r.Least, nearest), nearest), false};
}
