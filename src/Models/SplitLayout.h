#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace korvane {

// The grids the stage can arrange terminal panes in.
enum class SplitLayout {
    single,         // the active session alone
    halfHorizontal, // 1 × 2, side by side
    halfVertical,   // 2 × 1, stacked
    quad,           // 2 × 2
    custom,         // customRows × customCols of the split state
};

inline constexpr std::array<SplitLayout, 5> allSplitLayouts{SplitLayout::single, SplitLayout::halfHorizontal,
                                                            SplitLayout::halfVertical, SplitLayout::quad,
                                                            SplitLayout::custom};

// The stored name of a layout (its case name).
QString rawValue(SplitLayout layout);

// Exact, case-sensitive match against the stored names.
std::optional<SplitLayout> splitLayoutFromRawValue(QStringView raw);

} // namespace korvane
