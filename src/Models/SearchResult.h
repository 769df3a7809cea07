#pragma once

#include "Models/LauncherTile.h"
#include "Models/PromptEntry.h"
#include "Models/SessionRecord.h"

#include <QString>
#include <QStringView>
#include <QUuid>

#include <array>
#include <optional>
#include <variant>

namespace korvane {

// One hit of the global search: what it is, what to show for it, the text it
// is matched on, how well it matched and what running it does.
struct SearchResult {
    // The group of a hit; the declaration order is the order of the groups.
    enum class Kind { openTab, recentSession, claudeResume, prompt, shortcut };

    // What running a hit does.
    struct SwitchTo {
        QUuid sessionID;
        bool operator==(const SwitchTo &) const = default;
    };
    struct Relaunch {
        SessionRecord record;
        bool operator==(const Relaunch &) const = default;
    };
    struct ResumeClaude {
        QString id;
        QString cwd;
        bool operator==(const ResumeClaude &) const = default;
    };
    struct UsePrompt {
        PromptEntry entry;
        bool operator==(const UsePrompt &) const = default;
    };
    struct RunShortcut {
        QString command;
        QString label;
        bool operator==(const RunShortcut &) const = default;
        // The unsaved tile it runs as: a fresh id, a bolt, blue.
        LauncherTile tile() const;
    };
    struct AskBrain {
        QString query;
        bool operator==(const AskBrain &) const = default;
    };
    using Action = std::variant<SwitchTo, Relaunch, ResumeClaude, UsePrompt, RunShortcut, AskBrain>;

    // A kind prefix ("tab.", "recent.", …) and the source's own id.
    QString id;
    Kind kind = Kind::shortcut;
    QString title;
    QString subtitle;
    // 0 as built; the ranking writes the match score.
    int score = 0;
    // Further text matched at the lowest weight; empty for most sources.
    QString searchText;
    Action action;

    bool operator==(const SearchResult &) const = default;
};

inline constexpr std::array<SearchResult::Kind, 5> allSearchResultKinds{
    SearchResult::Kind::openTab, SearchResult::Kind::recentSession, SearchResult::Kind::claudeResume,
    SearchResult::Kind::prompt, SearchResult::Kind::shortcut};

QString rawValue(SearchResult::Kind kind);

} // namespace korvane
