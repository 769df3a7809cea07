#pragma once

#include "Views/Theme.h"

#include <QColor>

namespace korvane::SheetColors {

// The faint fill of plates on a sheet (cards, pills, boxes, round buttons):
// white over a dark sheet, black over a light one.
inline QColor wash(const Theme &theme) {
    return theme.isDark() ? QColor::fromRgbF(1, 1, 1, 0.055f) : QColor::fromRgbF(0, 0, 0, 0.035f);
}

// The 1-point edge drawn inside those plates.
inline QColor hairline(const Theme &theme) {
    return theme.isDark() ? QColor::fromRgbF(1, 1, 1, 0.10f) : QColor::fromRgbF(0, 0, 0, 0.09f);
}

} // namespace korvane::SheetColors
