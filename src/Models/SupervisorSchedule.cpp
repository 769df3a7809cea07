/*
 * Gives the wait before the next supervisor pass, raising 0 continuous seconds to 3.
 */
#include "Models/SupervisorSchedule.h"

#include <algorithm>

namespace korvane {

double SupervisorSchedule::delaySeconds() const {
    return std::max(seconds, kind == Kind::continuous ? kMinCadence : kMinInterval);
}

} // namespace korvane
