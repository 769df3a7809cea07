#pragma once

#include "Services/CLIProvider.h"
#include "Services/ClaudeSession.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <variant>

namespace korvane {

// A named picture of the open terminals, saved so the user can reopen them
// all at once: for each terminal its title, directory, the command that
// started its program, the agent tool and the agent conversation it held;
// and the split grid with the terminal that was active.
struct Workspace {
    // At most this many terminals are kept, and this many workspaces stored.
    static constexpr int kMaxTerminals = 8;
    // A conversation last active this long after the save is never matched.
    static constexpr double kResolveSlackSeconds = 60;

    struct TerminalSnapshot {
        // Made fresh at capture; nothing looks a snapshot up by it.
        QUuid id;
        QString title;
        QString workingDir;
        // Without any "--session-id" pair.
        std::optional<QString> launchCommand;
        // The catalogue id of the agent tool the command runs.
        std::optional<QString> providerID;
        // The agent conversation to resume; only for the "claude" tool.
        std::optional<QString> cliSessionID;
        // Carried through loading and saving; nothing sets or reads it.
        std::optional<QString> roleLabel;

        bool operator==(const TerminalSnapshot &) const = default;

        QJsonObject toJson() const;
        static std::optional<TerminalSnapshot> fromJson(const QJsonObject &object);
    };

    // What reopening one snapshot starts in its terminal.
    struct ResumeConversation {
        QString command;
        QString workingDir;
        bool operator==(const ResumeConversation &) const = default;
    };
    struct Relaunch {
        QString command;
        // Why this is not a resume, in words.
        QString reason;
        bool operator==(const Relaunch &) const = default;
    };
    struct OpenShell {
        bool operator==(const OpenShell &) const = default;
    };
    using RestoreAction = std::variant<ResumeConversation, Relaunch, OpenShell>;

    using ProviderLookup = std::function<std::optional<CLIProvider>(const std::optional<QString> &)>;

    QUuid id;
    QString name;
    QDateTime savedAt;
    QList<TerminalSnapshot> terminals;
    int layoutRows = 1;
    int layoutCols = 1;
    // Index into `terminals` of the terminal that was active.
    std::optional<int> activeIndex;

    bool operator==(const Workspace &) const = default;

    // The copy every workspace becomes on its way in and out of storage: a
    // blank name reads "Untitled workspace"; snapshots without a directory
    // go and at most 8 stay; a plain change of directory is no command; the
    // grid fits 1…4 by 1…4; an active index out of range is dropped.
    Workspace sanitized() const;

    // A directory as compared: trimmed, a file URL turned into its path, a
    // leading "~" into the home folder, trailing slashes dropped ("/" stays).
    static QString canonicalDir(const QString &directory);

    // Claude snapshots that hold no conversation id get the newest past
    // conversation of their directory that was active no later than a minute
    // after the save; no conversation goes to two snapshots.
    static Workspace resolvingSessionIDs(const Workspace &workspace, const QList<ClaudeSession> &claudeSessions);

    // The tool of a snapshot: the catalogue entry of its tool id (the
    // default entry for an unknown id), none without an id.
    static std::optional<CLIProvider> catalogueTool(const std::optional<QString> &providerID);

    // What reopening the snapshot starts: the tool's resume command for the
    // saved conversation, the saved command afresh, or a plain shell. A
    // conversation id that is not a well-formed session id is never typed.
    static RestoreAction restoreAction(const TerminalSnapshot &snapshot, const std::optional<CLIProvider> &provider);

    // One line on what a restore would do, such as "2 conversations resumed,
    // 1 relaunched (fresh), 1 shell"; "nothing to restore" without terminals.
    static QString restoreSummary(const Workspace &workspace, const ProviderLookup &providerFor);

    // Optional fields are left out when they hold nothing.
    QJsonObject toJson() const;
    // Every field but the optional ones must be there with its type.
    static std::optional<Workspace> fromJson(const QJsonObject &object);
};

} // namespace korvane
