/*
 * Converts prompt kinds to text and back, with the texts spelt only in rawValue.
 */
#include "Models/PromptEntry.h"

namespace korvane {

QString rawValue(PromptEntry::Kind kind) {
    switch (kind) {
    case PromptEntry::Kind::command:
        return QStringLiteral("command");
    case PromptEntry::Kind::shortcut:
        return QStringLiteral("shortcut");
    case PromptEntry::Kind::goal:
        return QStringLiteral("goal");
    }
    return {};
}

std::optional<PromptEntry::Kind> promptEntryKindFromRawValue(QStringView raw) {
    // Compares case-sensitively against each listed kind; a new kind must join allPromptEntryKinds
    // or its text is not recognised.
    for (PromptEntry::Kind kind : allPromptEntryKinds) {
        if (raw == rawValue(kind)) {
            return kind;
        }
    }
    return std::nullopt;
}

} // namespace korvane
