/*
 * Builds motions by pairing an easing curve with a duration in whole milliseconds. The eases share
 * one Bézier helper, while a spring takes both curve and duration from the same SpringCurve, so
 * the two match.
 */
#include "Models/Motion.h"

#include "Models/SpringCurve.h"

#include <QPointF>

#include <cmath>

namespace korvane {

namespace {

// Rounds to the nearest millisecond: 0.35 gives 350. Zero, negative and NaN input give 0, as does
// anything below half a millisecond, and the change is then immediate.
int milliseconds(double seconds) {
    return seconds > 0 ? static_cast<int>(std::lround(seconds * 1000.0)) : 0;
}

// The usual cubic-Bézier timing functions, so eases feel as designers tune them.
QEasingCurve cubicBezier(double x1, double y1, double x2, double y2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The segment starts at (0, 0) implicitly and must end at (1, 1) for a complete easing curve.
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1.0, 1.0));
    return curve;
}

} // namespace

Motion Motion::linear(double seconds) {
    return {QEasingCurve(QEasingCurve::Linear), milliseconds(seconds)};
}

Motion Motion::easeIn(double seconds) {
    return {cubicBezier(0.42, 0.0, 1.0, 1.0), milliseconds(seconds)};
}

Motion Motion::easeOut(double seconds) {
    return {cubicBezier(0.0, 0.0, 0.58, 1.0), milliseconds(seconds)};
}

Motion Motion::easeInOut(double seconds) {
    return {cubicBezier(0.42, 0.0, 0.58, 1.0), milliseconds(seconds)};
}

Motion Motion::spring(double response, double dampingFraction) {
    const SpringCurve spring(response, dampingFraction);
    return {spring.easingCurve(), milliseconds(spring.settlingSeconds())};
}

} // namespace korvane
