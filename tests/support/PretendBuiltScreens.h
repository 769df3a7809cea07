#pragma once
// For tests of the hub's screen flags and of Escape, which must be able to
// raise the flags of screens not built yet: while one lives, every screen
// counts as built.
#include "Models/BuiltScreens.h"

namespace korvane {

struct BuiltScreensTestAccess {
    static void set(std::optional<std::bitset<kAppScreenCount>> screens) {
        BuiltScreens::override_() = std::move(screens);
    }
};

namespace test {

class PretendBuiltScreens {
public:
    PretendBuiltScreens() { BuiltScreensTestAccess::set(std::bitset<kAppScreenCount>().set()); }
    ~PretendBuiltScreens() { BuiltScreensTestAccess::set(std::nullopt); }
    PretendBuiltScreens(const PretendBuiltScreens &) = delete;
    PretendBuiltScreens &operator=(const PretendBuiltScreens &) = delete;
};

} // namespace test
} // namespace korvane
