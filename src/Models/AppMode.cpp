/*
 * Converts a mode to and from its name. Reading back tries the modes in allAppModes, so a mode
 * left out of that array would be written but not recognised.
 */
#include "Models/AppMode.h"

namespace korvane {

QString rawValue(AppMode mode) {
    switch (mode) {
    case AppMode::infinity:
        return QStringLiteral("Infinity");
    case AppMode::goal:
        return QStringLiteral("Goal");
    case AppMode::web:
        return QStringLiteral("Web");
    case AppMode::device:
        return QStringLiteral("Device");
    }
    return {};
}

std::optional<AppMode> appModeFromRawValue(QStringView raw) {
    for (AppMode mode : allAppModes) {
        if (raw == rawValue(mode)) {
            return mode;
        }
    }
    return std::nullopt;
}

} // namespace korvane
