#pragma once

#include <QEasingCurve>

namespace korvane {

// A damped spring released from 0 towards 1, described the way designers
// tune it: `response` is the period of the undamped oscillation in seconds,
// `dampingFraction` is 1 for critical damping, below 1 for a spring that
// overshoots and rings, above 1 for a sluggish one.
class SpringCurve {
public:
    // Within this distance of the target the spring counts as settled.
    static constexpr double kSettleTolerance = 0.001;
    // A spring that never settles (no damping) is cut off here.
    static constexpr double kMaxSeconds = 10.0;

    SpringCurve(double response, double dampingFraction);

    double response() const { return m_response; }
    double dampingFraction() const { return m_damping; }

    // Position at `seconds` after release (0 at release, 1 at rest).
    double valueAt(double seconds) const;
    // Velocity in units per second at `seconds`.
    double velocityAt(double seconds) const;
    // The time after which the spring stays within kSettleTolerance of 1.
    double settlingSeconds() const { return m_settling; }

    // The motion over [0, settlingSeconds()] as an easing curve over [0, 1];
    // values above 1 are the overshoot. It ends exactly at 1.
    QEasingCurve easingCurve() const;

private:
    double computeSettlingSeconds() const;

    double m_response;
    double m_damping;
    double m_omega; // undamped angular frequency
    double m_settling;
};

} // namespace korvane
