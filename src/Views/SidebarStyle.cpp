/*
 * Derives the sidebar's inks, washes and font from a theme. The constructor chooses white or black
 * ink by the scheme and has the muted ink adjusted to read on the nine colours from grounds.
 * readableOn does the same for a text on further plates, against eighteen backgrounds.
 */
#include "Views/SidebarStyle.h"

#include "Views/ColorOpacity.h"
#include "Views/ReadableColour.h"

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <vector>

namespace korvane {

namespace {

QColor whiteInk(qreal opacity) {
    return QColor::fromRgbF(1, 1, 1, float(opacity));
}
QColor blackInk(qreal opacity) {
    return QColor::fromRgbF(0, 0, 0, float(opacity));
}

} // namespace

SidebarStyle::SidebarStyle(const Theme &theme) {
    const bool dark = theme.isDark();
    text = dark ? whiteInk(0.92) : blackInk(0.78);
    muted = dark ? whiteInk(0.5) : blackInk(0.45);
    mutedText = readableInkOnEvery(muted, grounds(theme));
    separator = dark ? whiteInk(0.1) : blackInk(0.1);
    // Both washes are whiteInk in either scheme: they lift a row off the
    // window's gradient rather than darken it.
    hoverFill = whiteInk(dark ? 0.08 : 0.28);
    activeFill = whiteInk(dark ? 0.16 : 0.55);
}

SidebarStyle::Grounds SidebarStyle::grounds(const Theme &theme) {
    const ThemeGradient own = theme.sidebarGradient();
    const ThemeGradient supervising = theme.supervisingGradient();
    Grounds grounds;
    // Stop i fills the slots 3i to 3i + 2, so stop 1 fills 3, 4 and 5. Three stops fill the nine
    // slots exactly, and a fourth would write past the array.
    for (size_t i = 0; i < own.stops.size(); ++i) {
        grounds[3 * i] = own.stops[i];
        grounds[3 * i + 1] = supervising.stops[i];
        grounds[3 * i + 2] = shownOver(withOpacity(supervising.stops[i], 0.5), own.stops[i]);
    }
    return grounds;
}

ReadableInk SidebarStyle::readableOn(const QColor &ink, const Theme &theme, std::initializer_list<QColor> plates) {
    const SidebarStyle style(theme);
    std::vector<QColor> under;
    for (const QColor &stop : grounds(theme)) {
        // Each ground counts twice, bare and under the active wash, because the same text may
        // stand on a current row.
        for (const QColor &ground : {stop, shownOver(style.activeFill, stop)}) {
            QColor shown = ground;
            // The plates are laid in the order given, the first one lowest.
            for (const QColor &plate : plates) {
                shown = shownOver(plate, shown);
            }
            under.push_back(shown);
        }
    }
    return readableInkOnEvery(ink, under);
}

QFont SidebarStyle::font(qreal size, QFont::Weight weight) {
    QFont font = QApplication::font();
    // Pixel sizes are whole and must be above zero. Halves round up here: 12.5 gives 13 and 8.5
    // gives 9.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(weight);
    return font;
}

} // namespace korvane
