#pragma once

#include <QEasingCurve>

namespace korvane {

// How a change animates: an easing curve over a duration. A duration of 0
// means the change happens at once.
struct Motion {
    QEasingCurve curve{QEasingCurve::Linear};
    int durationMs = 0;

    bool isAnimated() const { return durationMs > 0; }

    static Motion immediate() { return {}; }
    static Motion linear(double seconds);
    static Motion easeIn(double seconds);
    static Motion easeOut(double seconds);
    static Motion easeInOut(double seconds);
    // A damped spring (see SpringCurve); it lasts until the spring settles.
    static Motion spring(double response, double dampingFraction);
    // What a change gets when nothing more specific is asked for.
    static Motion standard() { return easeInOut(0.35); }
};

// Durations that several screens share, in seconds.
namespace MotionDurations {
inline constexpr double quickSwitcher = 0.12;
inline constexpr double modalPanel = 0.14;
inline constexpr double searchPalette = 0.16;
inline constexpr double fullWindowScreen = 0.2;
inline constexpr double homePage = 0.25;
inline constexpr double selfTest = 0.3;
inline constexpr double backgroundCrossFade = 0.9;
} // namespace MotionDurations

} // namespace korvane
