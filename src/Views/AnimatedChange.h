#pragma once

#include "Models/Motion.h"

namespace korvane {

// Marks the hub changes made while it lives as animated with `motion`. Some
// screens come and go at once unless whoever changes their flag asks for a
// motion (a tour's own "Done" fades it out; the page that opens it does
// not); the window reads `current()` while it follows the change, which the
// hub reports before its setter returns. Scopes nest: the innermost wins.
class AnimatedChange {
public:
    explicit AnimatedChange(const Motion &motion);
    ~AnimatedChange();
    AnimatedChange(const AnimatedChange &) = delete;
    AnimatedChange &operator=(const AnimatedChange &) = delete;

    // The motion of the innermost living scope; immediate outside any.
    static Motion current();

private:
    Motion motion_;
    const AnimatedChange *outer_;
};

} // namespace korvane
