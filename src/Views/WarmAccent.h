#pragma once

#include "Views/ReadableColour.h"

#include <QColor>

namespace korvane {

// The fixed warm orange of the agent-tool setup panel and the coach marks,
// the same in light and dark.
inline QColor warmAccent() {
    return QColor::fromRgbF(0.94f, 0.48f, 0.36f);
}

// The warm accent as the plate of a white text: the orange is too light for
// white to read on, so its hue a little deeper.
inline QColor warmAccentUnderWhite() {
    static const QColor plate = nearestReadable(warmAccent(), Qt::white);
    return plate;
}

// The warm accent as the ink of a text on `ground`: deeper where the orange
// is too light to read there (on the light appearance's pale panels).
inline QColor warmAccentInk(const QColor &ground) {
    return nearestReadable(warmAccent(), ground);
}

} // namespace korvane
