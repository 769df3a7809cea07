/*
 * Checks the spring as a function of time, then as the easing curve and duration an animation is
 * given. A spring starts at 0, heads for 1 and counts as settled after `settlingSeconds`, which
 * also scales the easing curve's progress from 0 to 1. The `Motion` tests check that the same
 * settling time becomes the duration, and that the plain eases have the right shape.
 */
#include "Models/Motion.h"
#include "Models/SpringCurve.h"

#include <gtest/gtest.h>

#include <algorithm>

using korvane::Motion;
using korvane::SpringCurve;

namespace {

double peakOf(const SpringCurve &spring) {
    double peak = 0.0;
    // Samples a thousandth of the response apart, 0.3 ms for a response of 0.3 s, fine enough not
    // to step over a narrow peak.
    for (double t = 0.0; t <= spring.settlingSeconds(); t += spring.response() / 1000.0) {
        peak = std::max(peak, spring.valueAt(t));
    }
    return peak;
}

} // namespace

TEST(SpringCurve, SettlesAtOneAndStaysThere) {
    for (const double damping : {0.3, 0.7, 0.825, 0.86, 1.0, 1.5}) {
        SCOPED_TRACE(damping);
        const SpringCurve spring(0.3, damping);
        EXPECT_EQ(spring.valueAt(0.0), 0.0);
        EXPECT_GT(spring.settlingSeconds(), 0.0);
        EXPECT_LT(spring.settlingSeconds(), SpringCurve::kMaxSeconds);
        // Looks two seconds past the settling time, because a spring that still swings could touch
        // 1 at that moment and leave the tolerance again.
        for (double t = spring.settlingSeconds(); t < spring.settlingSeconds() + 2.0; t += 0.01) {
            ASSERT_NEAR(spring.valueAt(t), 1.0, SpringCurve::kSettleTolerance) << t;
        }
    }
}

TEST(SpringCurve, OvershootsOnlyBelowCriticalDamping) {
    EXPECT_GT(peakOf(SpringCurve(0.3, 0.3)), 1.3);
    EXPECT_GT(peakOf(SpringCurve(0.3, 0.7)), 1.04);
    // Less damping, more overshoot.
    EXPECT_GT(peakOf(SpringCurve(0.3, 0.5)), peakOf(SpringCurve(0.3, 0.8)));
    // There is no tolerance here: at or above critical damping not even a rounding error may lift
    // a sample past 1.
    EXPECT_LE(peakOf(SpringCurve(0.3, 1.0)), 1.0);
    EXPECT_LE(peakOf(SpringCurve(0.3, 1.6)), 1.0);
}

TEST(SpringCurve, LongerResponseIsSlower) {
    const SpringCurve quick(0.2, 0.85);
    const SpringCurve slow(0.6, 0.85);
    EXPECT_GT(quick.valueAt(0.1), slow.valueAt(0.1));
    EXPECT_LT(quick.settlingSeconds(), slow.settlingSeconds());
}

TEST(SpringCurve, EasingCurveFollowsTheSpring) {
    for (const double damping : {0.5, 0.85, 1.0, 1.4}) {
        SCOPED_TRACE(damping);
        const SpringCurve spring(0.35, damping);
        const QEasingCurve curve = spring.easingCurve();
        EXPECT_NEAR(curve.valueForProgress(0.0), 0.0, 1e-9);
        EXPECT_NEAR(curve.valueForProgress(1.0), 1.0, 1e-9);
        for (double p = 0.05; p < 1.0; p += 0.05) {
            // Progress is a share of the settling time, so p = 0.5 is compared with the spring at
            // half of `settlingSeconds`. The 0.01 allows for the curve being an approximation.
            EXPECT_NEAR(curve.valueForProgress(p), spring.valueAt(p * spring.settlingSeconds()), 0.01) << p;
        }
    }
}

TEST(Motion, SpringLastsUntilItSettles) {
    const Motion motion = Motion::spring(0.3, 0.85);
    const SpringCurve spring(0.3, 0.85);
    // The margin of 1 ms leaves room for turning the settling time into milliseconds.
    EXPECT_NEAR(motion.durationMs, spring.settlingSeconds() * 1000.0, 1.0);
    EXPECT_TRUE(motion.isAnimated());
    EXPECT_GT(motion.curve.valueForProgress(0.5), 0.9);
}

TEST(Motion, EasesHaveTheirShapeAndDuration) {
    const Motion out = Motion::easeOut(0.14);
    const Motion in = Motion::easeIn(0.2);
    const Motion inOut = Motion::easeInOut(0.9);
    const Motion linear = Motion::linear(0.6);
    EXPECT_EQ(out.durationMs, 140);
    EXPECT_EQ(in.durationMs, 200);
    EXPECT_EQ(inOut.durationMs, 900);
    EXPECT_EQ(linear.durationMs, 600);
    for (const Motion &m : {out, in, inOut, linear}) {
        EXPECT_NEAR(m.curve.valueForProgress(0.0), 0.0, 1e-6);
        EXPECT_NEAR(m.curve.valueForProgress(1.0), 1.0, 1e-6);
    }
    EXPECT_GT(out.curve.valueForProgress(0.25), 0.25); // fast start
    EXPECT_LT(in.curve.valueForProgress(0.25), 0.25);  // slow start
    EXPECT_NEAR(inOut.curve.valueForProgress(0.5), 0.5, 0.01);
    EXPECT_LT(inOut.curve.valueForProgress(0.2), 0.2);
    EXPECT_NEAR(linear.curve.valueForProgress(0.3), 0.3, 1e-9);
    // Both an immediate motion and an ease of zero length count as not animated.
    EXPECT_FALSE(Motion::immediate().isAnimated());
    EXPECT_FALSE(Motion::easeOut(0).isAnimated());
}
