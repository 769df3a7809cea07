#pragma once

#include <bitset>
#include <optional>

namespace korvane {

// The screens that a key, menu item or button of the window opens. Until a
// screen is built its controls are hidden or disabled and the flag that
// would show it cannot be raised: a flag with nothing on screen would only
// swallow the next Escape meant for the terminal.
enum class AppScreen {
    quickSwitcher,
    searchPalette,
    recentSessions,
    workspaces,
    brainConsole,
    supervisor,
    launcherEditor,
    connector,
    autonomousIntake,
    autonomousPeek,
    runSummaries,
    agentToolPicker,
    windowCoaching,
    webPane,
};

inline constexpr int kAppScreenCount = static_cast<int>(AppScreen::webPane) + 1;

class BuiltScreens {
public:
    // Whether the screen exists, so its controls show and its flag rises.
    static bool contains(AppScreen screen);

private:
    friend struct BuiltScreensTestAccess;
    // Set by tests that exercise the hub's flags ahead of their screens.
    static std::optional<std::bitset<kAppScreenCount>> &override_();
};

} // namespace korvane
