#pragma once

#include <QApplication>
#include <QFont>

namespace korvane {

// The interface font at a fixed point size and weight.
inline QFont systemFont(double pointSize, QFont::Weight weight = QFont::Normal) {
    QFont font = QApplication::font();
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    return font;
}

} // namespace korvane
