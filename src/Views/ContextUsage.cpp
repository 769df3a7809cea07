/*
 * Turns a percentage into a colour, a fill width and texts. Only the width is clamped: 120 fills
 * the track but still reads "120%".
 */
#include "Views/ContextUsage.h"

#include <algorithm>

namespace korvane {

ThemeColor ContextUsage::tint() const {
    if (percent <= 59) {
        return ThemeColor::green;
    }
    return percent <= 84 ? ThemeColor::orange : ThemeColor::red;
}

double ContextUsage::fraction() const {
    return std::clamp(percent / 100.0, 0.0, 1.0);
}

double ContextUsage::fillWidth(double trackWidth, bool appeared) const {
    if (!appeared) {
        return kMinimumFillWidth;
    }
    // In a track 200 wide, 42 % gives 84, while 1 % gives 2 and is raised to 3.
    return std::max(kMinimumFillWidth, fraction() * trackWidth);
}

QString ContextUsage::label() const {
    return QString::number(percent) + u'%';
}

QString ContextUsage::toolTip() const {
    return QStringLiteral("Claude context window usage: ") + label() + QStringLiteral(" full");
}

QString ContextUsage::accessibleName() const {
    return QStringLiteral("Context window ") + QString::number(percent) + QStringLiteral(" percent full");
}

} // namespace korvane
