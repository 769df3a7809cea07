#include "Models/BuiltScreens.h"

namespace korvane {

namespace {

// One line per screen: a screen turns true here when it is built, and its
// controls and flag come to life with it.
constexpr bool isBuilt(AppScreen screen) {
    switch (screen) {
    case AppScreen::quickSwitcher:
        return true;
    case AppScreen::searchPalette:
        return true;
    case AppScreen::recentSessions:
        return true;
    case AppScreen::workspaces:
        return true;
    case AppScreen::brainConsole:
        return true;
    case AppScreen::supervisor:
        return true;
    case AppScreen::launcherEditor:
        return true;
    case AppScreen::connector:
        return true;
    case AppScreen::autonomousIntake:
        return true;
    case AppScreen::autonomousPeek:
        return true;
    case AppScreen::runSummaries:
        return true;
    case AppScreen::agentToolPicker:
        return true;
    case AppScreen::windowCoaching:
        return true;
    case AppScreen::webPane:
        return true;
    }
    return false;
}

} // namespace

std::optional<std::bitset<kAppScreenCount>> &BuiltScreens::override_() {
    static std::optional<std::bitset<kAppScreenCount>> screens;
    return screens;
}

bool BuiltScreens::contains(AppScreen screen) {
    if (const auto &screens = override_()) {
        return screens->test(static_cast<size_t>(screen));
    }
    return isBuilt(screen);
}

} // namespace korvane
