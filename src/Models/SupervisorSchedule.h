#pragma once

namespace korvane {

// How the manual supervisor spaces its passes: continuously, every few
// seconds, or on a longer recurring interval. Both count from the end of
// the previous pass.
struct SupervisorSchedule {
    enum class Kind { continuous, recurring };

    // The shortest wait between passes of each kind.
    static constexpr double kMinCadence = 3;
    static constexpr double kMinInterval = 5;

    Kind kind = Kind::continuous;
    double seconds = 0;

    static SupervisorSchedule continuous(double cadence) { return {Kind::continuous, cadence}; }
    static SupervisorSchedule recurring(double interval) { return {Kind::recurring, interval}; }

    // The wait before the next pass: the chosen seconds, but never below
    // the shortest wait of the kind.
    double delaySeconds() const;

    bool operator==(const SupervisorSchedule &) const = default;
};

} // namespace korvane
