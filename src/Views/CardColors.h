#pragma once

#include "Services/ColorScheme.h"

#include <QColor>

namespace korvane {

// The two colours a terminal card is drawn with: its opaque surface (also
// behind the terminal and the notebook) and the ink of its own text (also the
// terminal's default foreground and the notebook's command text).
struct CardColors {
    static QColor surface(ColorScheme scheme);
    static QColor primaryText(ColorScheme scheme);
    // The primary text colour faded to `opacity`.
    static QColor primaryText(ColorScheme scheme, qreal opacity);
    // The darkened strip of a bar at a card's bottom (the notebook's input,
    // the shell-exited notice).
    static QColor barFill(ColorScheme scheme);
};

} // namespace korvane
