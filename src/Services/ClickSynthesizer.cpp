/*
 * Checks a proposed click, turns its window fractions into a global point and posts the mouse
 * events for it. The functions do not call one another: the caller tests the action, computes the
 * point and passes it on, and posting checks nothing again.
 */
#include "Services/ClickSynthesizer.h"

#include "Services/Text.h"

#include <algorithm>
#include <cmath>

namespace korvane::ClickSynthesizer {

namespace {

bool isFraction(double value) {
    return std::isfinite(value) && value >= 0 && value <= 1;
}

double finiteOrZero(double value) {
    return std::isfinite(value) ? value : 0;
}

void singleClick(MouseEventPoster &poster, QPointF point, MouseEvent::Button button, int clickCount) {
    poster.post({MouseEvent::Type::press, point, button, clickCount});
    poster.post({MouseEvent::Type::release, point, button, clickCount});
}

} // namespace

bool isExecutable(const ClickAction &action) {
    return !text::trimmedSpacesAndTabs(QStringView(action.label)).isEmpty() && isFraction(action.normX) &&
           isFraction(action.normY);
}

QPointF screenPoint(double normX, double normY, const QRectF &windowFrame, double verticalBias) {
    if (!std::isfinite(windowFrame.x()) || !std::isfinite(windowFrame.y()) || !std::isfinite(windowFrame.width()) ||
        !std::isfinite(windowFrame.height()) || windowFrame.width() <= 0 || windowFrame.height() <= 0) {
        return QPointF(0, 0);
    }
    // NaN and both infinities count as the left edge.
    const double fx = std::isfinite(normX) && normX > 0 ? std::min(normX, 1.0) : 0;
    // The bias is added before clamping, so 0.98 with a bias of 0.05 ends at 1, the bottom edge. A
    // non-finite part counts as 0 and leaves the other in effect.
    const double fy = std::clamp(finiteOrZero(verticalBias) + finiteOrZero(normY), 0.0, 1.0);
    return QPointF(windowFrame.x() + fx * windowFrame.width(), windowFrame.y() + fy * windowFrame.height());
}

void postEvents(const ClickAction &action, QPointF point, MouseEventPoster &poster) {
    // The move comes first so that the pointer is already at the point when the press arrives.
    poster.post({MouseEvent::Type::move, point, MouseEvent::Button::left, 1});
    switch (action.kind) {
    case ClickKind::click:
        singleClick(poster, point, MouseEvent::Button::left, 1);
        break;
    case ClickKind::doubleClick:
        singleClick(poster, point, MouseEvent::Button::left, 1);
        // The count of 2 marks this pair as the second click of a double click, rather than
        // another single one.
        singleClick(poster, point, MouseEvent::Button::left, 2);
        break;
    case ClickKind::rightClick:
        singleClick(poster, point, MouseEvent::Button::right, 1);
        break;
    }
}

} // namespace korvane::ClickSynthesizer
