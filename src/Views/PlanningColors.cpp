#include "Views/PlanningColors.h"

#include "Views/ColorOpacity.h"

#include <QPainter>
#include <QPainterPath>

namespace korvane {

QColor planningAccent() {
    return QColor::fromRgbF(0.94f, 0.48f, 0.36f);
}

void paintPlanningCard(QPainter &painter, const QRectF &rect, const Theme &theme) {
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    painter.fillPath(plate, theme.color(ThemeColor::windowBackground));
    painter.fillPath(plate, theme.color(ThemeColor::ultraThinMaterial));
    painter.setPen(QPen(withOpacity(planningAccent(), 0.25), 1));
    painter.drawPath(plate);
}

} // namespace korvane
