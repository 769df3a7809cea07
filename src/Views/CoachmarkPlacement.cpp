/*
 * Finds a free rectangle for a card next to a target. For each side, lineFor() fixes one
 * coordinate of the card and leaves the other to slide; beside() then gathers positions along that
 * line and takes the nearest one that fits. All rectangles must share one coordinate system.
 * Nothing is kept between calls.
 */
#include "Views/CoachmarkPlacement.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace korvane::CoachmarkPlacement {

namespace {

// The card's place on one side: fixed across the side, and the starting
// point along it.
struct PlacementLine {
    // Says which axis the two numbers below belong to: when true, fixed is an x and start a y;
    // when false, the reverse.
    bool alongY; // the card slides up and down (beside), else left and right
    int fixed;
    int start;
};

// QRect::right() and bottom() name the last pixel inside, hence the + 1. A target with left 100
// and width 50 has right() 149, so a trailing card starts at 162 and leaves pixels 150 to 161
// free.
std::optional<PlacementLine> lineFor(Side side, QSize size, const QRect &target) {
    switch (side) {
    case Side::trailing:
        return PlacementLine{true, target.right() + 1 + kGap, target.top()};
    case Side::leading:
        return PlacementLine{true, target.left() - kGap - size.width(), target.top()};
    case Side::below:
        return PlacementLine{false, target.bottom() + 1 + kGap, target.center().x() - size.width() / 2};
    case Side::above:
        return PlacementLine{false, target.top() - kGap - size.height(), target.center().x() - size.width() / 2};
    }
    return std::nullopt;
}

} // namespace

std::optional<QRect> beside(QSize size, const QRect &target, std::span<const QRect> keepClear, const QRect &area,
                            std::span<const Side> sides) {
    std::vector<QRect> clear(keepClear.begin(), keepClear.end());
    // The target is an obstacle as well, so sliding can't put the card over it.
    clear.push_back(target);
    const auto fits = [&](const QRect &card) {
        return area.contains(card) &&
               std::none_of(clear.cbegin(), clear.cend(), [&card](const QRect &kept) { return card.intersects(kept); });
    };
    for (const Side side : sides) {
        const std::optional<PlacementLine> line = lineFor(side, size, target);
        if (!line) {
            continue;
        }
        const int length = line->alongY ? size.height() : size.width();
        const int low = line->alongY ? area.top() : area.left();
        // The last start at which the card still ends inside the area: with top 12, bottom() 511
        // and length 200 it is 312.
        const int high = (line->alongY ? area.bottom() + 1 : area.right() + 1) - length;
        // The card is longer than the area on this axis. Going on would also hand std::clamp
        // reversed bounds, which is undefined.
        if (high < low) {
            continue;
        }
        // Where it starts, and right after or before each rect kept clear.
        std::vector<int> tries{line->start};
        for (const QRect &kept : clear) {
            tries.push_back((line->alongY ? kept.bottom() : kept.right()) + 1 + kGap);
            tries.push_back((line->alongY ? kept.top() : kept.left()) - kGap - length);
        }
        for (int &at : tries) {
            at = std::clamp(at, low, high);
        }
        // The smallest slide is tried first; the stable sort keeps equally distant positions in
        // the order they were added.
        std::stable_sort(tries.begin(), tries.end(),
                         [start = line->start](int a, int b) { return std::abs(a - start) < std::abs(b - start); });
        for (const int at : tries) {
            const QRect card =
                line->alongY ? QRect(QPoint(line->fixed, at), size) : QRect(QPoint(at, line->fixed), size);
            if (fits(card)) {
                return card;
            }
        }
    }
    return std::nullopt;
}

} // namespace korvane::CoachmarkPlacement
