// The hub's launcher tiles: the saved list and starting a tile's command in
// an untouched terminal or a new one.
#include "Models/SessionStore.h"

#include "Models/ClaudeLaunch.h"
#include "Models/LauncherStore.h"
#include "Models/TerminalBridge.h"
#include "Services/Text.h"

#include <QDir>
#include <QPointer>
#include <QTimer>

namespace korvane {

// The list is saved from the member, so the save has to follow the assignment.
void SessionStore::setLauncherTiles(const QList<LauncherTile> &tiles) {
    assign(launcherTiles_, tiles, &SessionStore::launcherTilesChanged);
    LauncherStore::save(launcherTiles_, defaults_);
}

TerminalViewModel *SessionStore::activeIdleSession() {
    TerminalViewModel *session = active();
    // One sign of use is enough to rule the terminal out. The title counts too: once launch() has
    // put a tile's label on it, the next tile opens elsewhere, unless that label itself starts
    // with the prefix.
    const bool untouched = !session->launchCommand() &&
                           session->title().startsWith(QString::fromLatin1(kTitlePrefix)) &&
                           !session->isAgentProcessRunning() && !session->showsAgentScreen() &&
                           session->promptTimeline().isEmpty() && !session->shellExited();
    return untouched ? session : nullptr;
}

// An ID counts as taken when a transcript for it exists under cwd, so cwd must be the folder the
// command will run in. Without a pinned form the command comes back unchanged and with no ID.
SessionStore::PinnedLaunch SessionStore::pinnedClaudeCommand(const QString &command, const QString &cwd,
                                                             const std::function<QUuid()> &makeID) {
    const QString root = QDir::homePath() + QStringLiteral("/.claude/projects");
    const auto taken = [&cwd, &root](const QString &id) { return ClaudeLaunch::transcriptExists(id, cwd, root); };
    if (const std::optional<ClaudeLaunch::PinnedCommand> pinned =
            ClaudeLaunch::assigningSessionID(command, taken, makeID)) {
        return {pinned->command, pinned->sessionID};
    }
    return {command, std::nullopt};
}

TerminalViewModel *SessionStore::launch(const LauncherTile &tile, bool resume) {
    // A resume without a resume command falls back to the plain one. Trimming makes a command of
    // blanks count as empty, so the tile only opens a titled terminal and records nothing.
    const QString command =
        text::trimmedSpacesAndTabs(resume ? tile.resumeCommand().value_or(tile.command) : tile.command);

    if (TerminalViewModel *idle = activeIdleSession()) {
        idle->setTitle(tile.label);
        if (command.isEmpty()) {
            return idle;
        }
        const PinnedLaunch pinned = pinnedClaudeCommand(command, idle->shellFolder());
        // Set even when there is no ID, so that a reused terminal does not keep an earlier one.
        idle->setAssignedClaudeSessionID(pinned.sessionID);
        idle->runLauncherCommand(pinned.command, true);
        recordSession(*idle);
        return idle;
    }

    TerminalViewModel *session = newSession();
    session->setTitle(tile.label);
    if (command.isEmpty()) {
        return session;
    }
    const PinnedLaunch pinned = pinnedClaudeCommand(command, session->shellFolder());
    session->setAssignedClaudeSessionID(pinned.sessionID);
    // A terminal just created needs a moment before its shell reads input.
    const QPointer<SessionStore> self(this);
    // The terminal is the timer's context, so its destruction cancels the callback and the raw
    // pointer is never used afterwards. The hub can go first, hence its own guard.
    QTimer::singleShot(kNewTerminalTypingDelayMs, session, [self, session, typed = pinned.command] {
        session->runLauncherCommand(typed, true);
        if (self) {
            self->recordSession(*session);
        }
    });
    return session;
}

} // namespace korvane
