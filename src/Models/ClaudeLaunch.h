#pragma once

#include <QSet>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <functional>
#include <optional>

namespace korvane {

// Launch commands of Claude Code typed into a terminal's shell. Korvane picks
// the agent's session id itself, so it knows which transcript the agent will
// write and can attach it to the terminal; a saved workspace drops the pin
// again so that reopening it never reuses an id the agent already used.
class ClaudeLaunch {
public:
    ClaudeLaunch() = delete;

    struct PinnedCommand {
        QString command;
        // Lower-case canonical UUID text.
        QString sessionID;

        friend bool operator==(const PinnedCommand &, const PinnedCommand &) = default;
    };

    // Options with which a command already decides which session the agent
    // uses.
    static const QSet<QString> &sessionOwningFlags();

    // The command with " --session-id <id>" appended when it plainly starts
    // the `claude` program (by name or by a path ending in "/claude") and
    // chooses no session itself; nothing otherwise. A command that chains or
    // redirects through shell operators is never pinned, since the id could
    // end up with another program while Korvane records it as the agent's.
    // Up to five ids are drawn from `makeID`; the first that `isTaken` does
    // not claim is used.
    static std::optional<PinnedCommand> assigningSessionID(
        const QString &command, const std::function<bool(const QString &)> &isTaken,
        const std::function<QUuid()> &makeID = [] { return QUuid::createUuid(); });

    // Whether a transcript of session `id` exists for working directory `cwd`
    // under the transcript root `root`.
    static bool transcriptExists(const QString &id, QStringView cwd, const QString &root);

    // The command without any "--session-id" option and its value, its
    // tokens re-joined by single spaces.
    static QString strippingSessionID(const QString &command);
};

} // namespace korvane
