#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>
#include <utility>

namespace korvane {

// Enumerations are stored and compared by their case names; one table per
// enumeration serves both directions.
template <typename Enum, std::size_t N>
struct EnumNames {
    std::array<std::pair<Enum, QStringView>, N> table;

    QString name(Enum value) const {
        for (const auto &[candidate, name] : table) {
            if (candidate == value) {
                return name.toString();
            }
        }
        return QString();
    }

    // Exactly one of the names, case-sensitive; anything else gives nothing.
    std::optional<Enum> value(QStringView name) const {
        for (const auto &[candidate, candidateName] : table) {
            if (candidateName == name) {
                return candidate;
            }
        }
        return std::nullopt;
    }
};

} // namespace korvane
