#pragma once

#include "Views/UIFont.h"

#include <QFont>

namespace korvane {

// The interface font at a size and weight, measured in pixels as every
// screen's text is (the terminal's own font aside).
inline QFont systemFont(double size, QFont::Weight weight = QFont::Normal) {
    return UIFont::system(size, weight);
}

} // namespace korvane
