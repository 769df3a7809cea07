#pragma once

#include <QColor>

namespace korvane {

// The fixed warm orange of the agent-tool setup panel and the coach marks,
// the same in light and dark.
inline QColor warmAccent() {
    return QColor::fromRgbF(0.94f, 0.48f, 0.36f);
}

} // namespace korvane
