#pragma once

#include <QColor>

namespace korvane {

// `color` drawn at `opacity` of its own alpha, as a view's opacity modifier
// would draw it.
inline QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

} // namespace korvane
