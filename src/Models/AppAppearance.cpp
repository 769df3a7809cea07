/*
 * Converts an appearance to and from its raw text and to the scheme it forces. Reading back
 * compares with rawValue(), so one switch defines the text for both directions.
 */
#include "Models/AppAppearance.h"

namespace korvane {

QString rawValue(AppAppearance appearance) {
    switch (appearance) {
    case AppAppearance::system:
        return QStringLiteral("system");
    case AppAppearance::light:
        return QStringLiteral("light");
    case AppAppearance::dark:
        return QStringLiteral("dark");
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return {};
}

std::optional<ColorScheme> preferredScheme(AppAppearance appearance) {
    switch (appearance) {
    case AppAppearance::system:
        return std::nullopt;
    case AppAppearance::light:
        return ColorScheme::light;
    case AppAppearance::dark:
        return ColorScheme::dark;
    }
    return std::nullopt;
}

std::optional<AppAppearance> appAppearanceFromRawValue(QStringView raw) {
    for (AppAppearance appearance : allAppAppearances) {
        if (raw == rawValue(appearance)) {
            return appearance;
        }
    }
    return std::nullopt;
}

} // namespace korvane
