#include "Models/SpringCurve.h"

#include <QPointF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korvane {

namespace {

constexpr double kMinResponse = 0.01;
constexpr double kMinDamping = 0.01;
// Qt 6.4 keeps room for at most ten Bézier segments per easing curve and
// writes past it with more, so the spring is drawn with exactly ten.
constexpr int kSegments = 10;
// Knots crowd towards the start, where the spring moves fastest.
constexpr double kKnotSpacing = 1.6;

} // namespace

SpringCurve::SpringCurve(double response, double dampingFraction)
    : m_response(std::max(response, kMinResponse)), m_damping(std::max(dampingFraction, kMinDamping)),
      m_omega(2.0 * std::numbers::pi / m_response), m_settling(computeSettlingSeconds()) {}

double SpringCurve::valueAt(double t) const {
    if (t <= 0) {
        return 0.0;
    }
    const double w = m_omega;
    const double z = m_damping;
    if (z < 1.0) {
        const double wd = w * std::sqrt(1.0 - z * z);
        return 1.0 - std::exp(-z * w * t) * (std::cos(wd * t) + (z * w / wd) * std::sin(wd * t));
    }
    if (z == 1.0) {
        return 1.0 - std::exp(-w * t) * (1.0 + w * t);
    }
    const double root = std::sqrt(z * z - 1.0);
    const double r1 = -w * (z - root);
    const double r2 = -w * (z + root);
    return 1.0 + (r2 * std::exp(r1 * t) - r1 * std::exp(r2 * t)) / (r1 - r2);
}

double SpringCurve::velocityAt(double t) const {
    if (t <= 0) {
        return 0.0;
    }
    const double w = m_omega;
    const double z = m_damping;
    if (z < 1.0) {
        const double wd = w * std::sqrt(1.0 - z * z);
        return std::exp(-z * w * t) * (w * w / wd) * std::sin(wd * t);
    }
    if (z == 1.0) {
        return w * w * t * std::exp(-w * t);
    }
    const double root = std::sqrt(z * z - 1.0);
    const double r1 = -w * (z - root);
    const double r2 = -w * (z + root);
    return r1 * r2 * (std::exp(r1 * t) - std::exp(r2 * t)) / (r1 - r2);
}

double SpringCurve::computeSettlingSeconds() const {
    // Walk forward in small steps and remember the last moment the spring
    // was still outside the tolerance; past the decay envelope it never is.
    const double step = m_response / 400.0;
    const double decay =
        m_damping < 1.0 ? m_damping * m_omega : m_omega * (m_damping - std::sqrt(m_damping * m_damping - 1.0));
    const double amplitude = m_damping < 1.0 ? 1.0 / std::sqrt(1.0 - m_damping * m_damping) : 4.0;
    const double horizon = std::min(kMaxSeconds, std::log(amplitude * 4.0 / kSettleTolerance) / decay + m_response);
    double lastOutside = 0.0;
    for (double t = 0.0; t <= horizon; t += step) {
        if (std::abs(valueAt(t) - 1.0) >= kSettleTolerance) {
            lastOutside = t;
        }
    }
    return std::min(kMaxSeconds, lastOutside + step);
}

QEasingCurve SpringCurve::easingCurve() const {
    // Piecewise cubic Hermite through exact samples, written as Bézier
    // segments whose x advances linearly, so progress maps to time exactly.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    const double total = m_settling;
    double u0 = 0.0;
    double y0 = 0.0;
    double m0 = 0.0;
    for (int i = 1; i <= kSegments; ++i) {
        const double u1 = std::pow(static_cast<double>(i) / kSegments, kKnotSpacing);
        const bool last = i == kSegments;
        const double y1 = last ? 1.0 : valueAt(u1 * total);
        const double m1 = last ? 0.0 : velocityAt(u1 * total) * total;
        const double h = u1 - u0;
        curve.addCubicBezierSegment(QPointF(u0 + h / 3.0, y0 + m0 * h / 3.0), QPointF(u1 - h / 3.0, y1 - m1 * h / 3.0),
                                    QPointF(u1, y1));
        u0 = u1;
        y0 = y1;
        m0 = m1;
    }
    return curve;
}

} // namespace korvane
