#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace korvane {

// What one terminal session shows, and whether its goal loop may run.
enum class AppMode { infinity, goal, web, device };

// Every mode in the order menus list them.
inline constexpr std::array<AppMode, 4> allAppModes{AppMode::infinity, AppMode::goal, AppMode::web, AppMode::device};

// The stored name of a mode; also its identity in lists.
QString rawValue(AppMode mode);

// Exact, case-sensitive match against the stored names; anything else is no
// mode, and the owner falls back to its own default.
std::optional<AppMode> appModeFromRawValue(QStringView raw);

} // namespace korvane
