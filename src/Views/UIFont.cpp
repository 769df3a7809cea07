/*
 * Makes the interface's fonts from the application's font or the terminal's.
 */
#include "Views/UIFont.h"

#include "Views/TerminalFont.h"

#include <QApplication>

#include <cmath>

namespace korvane::UIFont {

namespace {

void setSize(QFont &font, qreal size) {
    // Fractional sizes (9.5) round to whole pixels; nothing drops below 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
}

} // namespace

QFont system(qreal size, QFont::Weight weight) {
    QFont font = QApplication::font();
    setSize(font, size);
    font.setWeight(weight);
    return font;
}

QFont monospaced(qreal size, QFont::Weight weight) {
    QFont font = TerminalFont::best(size);
    font.setWeight(weight);
    return font;
}

} // namespace korvane::UIFont
