#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

namespace korvane {

// One entry of a session's prompt timeline.
struct PromptEntry {
    // Where the entry came from.
    enum class Kind { command, shortcut, goal };

    QUuid id;
    QString text; // cleaned to one line
    Kind kind = Kind::command;
    QDateTime at;

    bool operator==(const PromptEntry &) const = default;
};

inline constexpr std::array<PromptEntry::Kind, 3> allPromptEntryKinds{
    PromptEntry::Kind::command, PromptEntry::Kind::shortcut, PromptEntry::Kind::goal};

QString rawValue(PromptEntry::Kind kind);
std::optional<PromptEntry::Kind> promptEntryKindFromRawValue(QStringView raw);

} // namespace korvane
