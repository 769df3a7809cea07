/*
 * Derives the planning cards' colours from the shared warm accent and paints their plate. The ink
 * is worked out against the same layers the plate is painted with, so the two must change
 * together.
 */
#include "Views/PlanningColors.h"

#include "Views/ColorOpacity.h"
#include "Views/ReadableColour.h"
#include "Views/WarmAccent.h"

#include <QPainter>
#include <QPainterPath>

namespace korvane {

namespace {

// What a planned-project card shows behind its content: the window under
// the thin material.
QColor planningCardGround(const Theme &theme) {
    return shownOver(theme.color(ThemeColor::ultraThinMaterial), theme.color(ThemeColor::windowBackground));
}

} // namespace

QColor planningAccent() {
    return warmAccent();
}

QColor planningAccentInk(const Theme &theme, double tint) {
    // The ground is built from the bottom up: window, material, then the accent at `tint`. The ink
    // is chosen for that blend.
    return warmAccentInk(shownOver(withOpacity(planningAccent(), tint), planningCardGround(theme)));
}

void paintPlanningCard(QPainter &painter, const QRectF &rect, const Theme &theme) {
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    // The pen is centred on the path, so the half-point inset keeps its 1-point line inside
    // `rect`: it covers 0 to 1 rather than −0.5 to 0.5.
    plate.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    painter.fillPath(plate, theme.color(ThemeColor::windowBackground));
    painter.fillPath(plate, theme.color(ThemeColor::ultraThinMaterial));
    painter.setPen(QPen(withOpacity(planningAccent(), 0.25), 1));
    painter.drawPath(plate);
}

} // namespace korvane
