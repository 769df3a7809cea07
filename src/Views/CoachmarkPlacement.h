#pragma once

#include <QRect>
#include <QSize>

#include <optional>
#include <span>

namespace korvane::CoachmarkPlacement {

// The sides of a target a card may stand on.
enum class Side { trailing, leading, below, above };

// The space kept between a card and what it stands beside.
inline constexpr int kGap = 12;

// Where a card of `size` stands beside `target`: on the first of `sides`
// where it fits inside `area` clear of the target and of every rect of
// `keepClear`, slid along that side as little as it must. None when no side
// has room.
std::optional<QRect> beside(QSize size, const QRect &target, std::span<const QRect> keepClear, const QRect &area,
                            std::span<const Side> sides);

} // namespace korvane::CoachmarkPlacement
