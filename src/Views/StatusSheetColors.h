#pragma once

#include "Views/Theme.h"

#include <QColor>

// The three colours of the autonomous run's status sheet, its metrics and its
// terminal rows. The inks follow the sheet's scheme; the green does not.
namespace korvane::StatusSheetColors {

inline QColor primaryInk(const Theme &theme) {
    return theme.isDark() ? QColor::fromRgbF(1, 1, 1, 0.92f) : QColor::fromRgbF(0, 0, 0, 0.78f);
}

inline QColor mutedInk(const Theme &theme) {
    // Deeper than the design's 58 %: its small captions read at 4.5:1 on the
    // sheet wherever along the gradient it lies.
    return theme.isDark() ? QColor::fromRgbF(1, 1, 1, 0.66f) : QColor::fromRgbF(0, 0, 0, 0.66f);
}

inline QColor accentGreen() {
    return QColor::fromRgbF(0.2f, 0.62f, 0.42f);
}

} // namespace korvane::StatusSheetColors
