#include "Views/AnimatedChange.h"

namespace korvane {

namespace {

// Views live on the main thread only.
const AnimatedChange *innermost = nullptr;

} // namespace

AnimatedChange::AnimatedChange(const Motion &motion) : motion_(motion), outer_(innermost) {
    innermost = this;
}

AnimatedChange::~AnimatedChange() {
    innermost = outer_;
}

Motion AnimatedChange::current() {
    return innermost != nullptr ? innermost->motion_ : Motion::immediate();
}

} // namespace korvane
