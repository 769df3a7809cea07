#pragma once

#include "Services/ColorScheme.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace korvane {

// The window appearance the user picked: follow the desktop, or force a scheme.
enum class AppAppearance { system, light, dark };

inline constexpr std::array<AppAppearance, 3> allAppAppearances{AppAppearance::system, AppAppearance::light,
                                                                AppAppearance::dark};

QString rawValue(AppAppearance appearance);

// Exact, case-sensitive match; anything else is no appearance and the owner
// uses "system".
std::optional<AppAppearance> appAppearanceFromRawValue(QStringView raw);

// The scheme the appearance forces, or none when it follows the desktop.
std::optional<ColorScheme> preferredScheme(AppAppearance appearance);

} // namespace korvane
