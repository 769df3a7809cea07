#include "Models/ToolingSetup.h"

namespace korvane {

QString ToolingSetup::rawValue(Kind kind) {
    switch (kind) {
    case Kind::iosSimulator:
        return QStringLiteral("iosSimulator");
    case Kind::androidEmulator:
        return QStringLiteral("androidEmulator");
    }
    return {};
}

std::optional<ToolingSetup::Kind> ToolingSetup::kindFromRawValue(QStringView raw) {
    for (Kind kind : {Kind::iosSimulator, Kind::androidEmulator}) {
        if (raw == rawValue(kind)) {
            return kind;
        }
    }
    return std::nullopt;
}

} // namespace korvane
