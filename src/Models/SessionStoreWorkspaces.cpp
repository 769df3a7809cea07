// The hub's workspaces: capturing the open sessions, the saved list, and
// reopening a saved workspace's terminals with their grid.
#include "Models/SessionStore.h"

#include "Models/ClaudeLaunch.h"
#include "Models/TerminalBridge.h"
#include "Models/WorkspaceStore.h"
#include "Services/ClaudeSessionScanner.h"
#include "Services/ClaudeTranscriptReader.h"
#include "Services/Text.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSet>

namespace korvane {

namespace {

// A transcript started this long before the agent was seen still counts as
// the agent's when a capture attributes conversations.
constexpr double kAttributionSlackSeconds = 15;

// The first word of a command line as a shell reads it: quotes group and are
// dropped, a backslash outside quotes takes the next character literally,
// and unquoted white space ends the word.
QString firstShellWord(const QString &command) {
    // For example, '/opt/my tools/claude' in quotes, followed by --resume, gives /opt/my
    // tools/claude. An unclosed quote takes the rest of the line, and leading white space would
    // give an empty word, so the caller trims first.
    QString word;
    std::optional<QChar> quote;
    bool escaped = false;
    for (const QChar c : command) {
        if (escaped) {
            word.append(c);
            escaped = false;
        } else if (quote) {
            if (c == *quote) {
                quote.reset();
            } else {
                // Inside either kind of quote a backslash is an ordinary character, because the
                // escape branch is only reached outside quotes.
                word.append(c);
            }
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'\\') {
            escaped = true;
        } else if (c.isSpace()) {
            break;
        } else {
            word.append(c);
        }
    }
    return word;
}

} // namespace

void SessionStore::setWorkspaces(const QList<Workspace> &workspaces) {
    assign(workspaces_, workspaces, &SessionStore::workspacesChanged);
    // Saves the member rather than the argument, so it has to come after the assignment.
    WorkspaceStore::save(workspaces_, defaults_);
}

void SessionStore::setWorkspacesVisible(bool visible) {
    assign(workspacesVisible_, visible, &SessionStore::workspacesVisibleChanged);
}

// Matches the program's file name exactly against the known binaries: /usr/local/bin/claude
// --resume is looked up as claude. A line that begins with a variable, such as FOO=1 claude, is
// looked up as FOO=1.
std::optional<QString> SessionStore::providerIDForCommand(const std::optional<QString> &command) {
    if (!command) {
        return std::nullopt;
    }
    const QString word = firstShellWord(text::trimmedWhitespace(*command));
    if (word.isEmpty()) {
        return std::nullopt;
    }
    const QString program = QFileInfo(word).fileName();
    for (const CLIProvider &provider : CLIProvider::all()) {
        if (provider.binary == program) {
            return provider.id;
        }
    }
    return std::nullopt;
}

std::pair<int, int> SessionStore::splitDims() const {
    return split_.gridDims();
}

Workspace SessionStore::captureWorkspace(const QString &name) {
    // Sessions in panes first, in pane order; then the rest in sidebar order.
    QList<TerminalViewModel *> order;
    // A pane whose session is gone is skipped, and a session shown in two panes is captured once,
    // at its first position.
    for (const QUuid &id : std::as_const(split_.paneSessionIDs)) {
        TerminalViewModel *session = sessionWithID(id);
        if (session != nullptr && !order.contains(session)) {
            order.append(session);
        }
    }
    for (TerminalViewModel *session : std::as_const(sessions_)) {
        if (!order.contains(session)) {
            order.append(session);
        }
    }

    const QString root = ClaudeSessionScanner::transcriptRoot();
    // Conversations given to earlier sessions in this order. Attribution receives the set so that
    // two terminals in the same folder are not matched to one transcript; each id must be added
    // before the next session is handled.
    QSet<QString> claimed;
    Workspace workspace{QUuid::createUuid(), name, QDateTime::currentDateTimeUtc(), {}, 1, 1, std::nullopt};
    for (const TerminalViewModel *session : std::as_const(order)) {
        std::optional<QString> command = session->launchCommand();
        std::optional<QString> tool = providerIDForCommand(command);
        // An agent started by hand in a shell leaves no recognised launch command, so signs of a
        // running or earlier seen process stand in for it, and the plain command is recorded.
        if (!tool && (session->isClaudeProcessRunning() || session->claudeStartedAt())) {
            command = QStringLiteral("claude");
            tool = QStringLiteral("claude");
        }

        // A folder a program reported to the terminal is no record of where
        // the terminal is.
        QString directory = session->shellFolder();
        if (directory.isEmpty()) {
            directory = session->lastClaudeCwd().value_or(QDir::homePath());
        }

        std::optional<QString> conversation;
        if (tool == u"claude") {
            // The sources are tried in order: the id assigned to the session, then a transcript
            // matched by folder and start time, then the last id seen.
            conversation = session->assignedClaudeSessionID();
            if (!conversation && session->claudeStartedAt()) {
                conversation = ClaudeTranscriptReader::attributeSessionID(
                    ClaudeTranscriptReader::transcripts(directory, root), *session->claudeStartedAt(), claimed,
                    kAttributionSlackSeconds);
            }
            if (!conversation) {
                conversation = session->lastClaudeSessionId();
            }
            if (conversation) {
                claimed.insert(*conversation);
            }
        }

        // The cap drops sessions from the end, so those in panes are kept ahead of the others.
        // Stored positions therefore equal positions in the order list, which the active index
        // below relies on.
        if (workspace.terminals.size() < Workspace::kMaxTerminals) {
            workspace.terminals.append(Workspace::TerminalSnapshot{
                QUuid::createUuid(), session->displayTitle(), directory,
                command ? std::optional<QString>(ClaudeLaunch::strippingSessionID(*command)) : std::nullopt, tool,
                conversation, std::nullopt});
        }
    }
    std::tie(workspace.layoutRows, workspace.layoutCols) = splitDims();
    const qsizetype active = order.indexOf(sessionWithID(activeID_));
    // No active session gives -1, and one beyond the cap has no snapshot; in both cases the index
    // stays unset and a restore selects the first terminal.
    if (active >= 0 && active < Workspace::kMaxTerminals) {
        workspace.activeIndex = int(active);
    }
    return Workspace::resolvingSessionIDs(workspace, claudeScan_(root));
}

void SessionStore::saveWorkspace(const QString &name) {
    // Probing comes first and the capture waits for the delay, since the capture reads each
    // session's agent state. It sees the sessions open at that later moment, not those open at the
    // call.
    for (TerminalViewModel *session : std::as_const(sessions_)) {
        session->probeClaudeNow();
    }
    const QPointer<SessionStore> self(this);
    scheduler_->runAfter(kWorkspaceCaptureDelay, [self, name] {
        if (!self) {
            return;
        }
        const QString trimmed = text::trimmedWhitespace(name);
        const Workspace captured = self->captureWorkspace(trimmed.isEmpty() ? QStringLiteral("Workspace") : trimmed);
        self->setWorkspaces(WorkspaceStore::upserting(self->workspaces_, captured));
    });
}

void SessionStore::deleteWorkspace(const QUuid &id) {
    QList<Workspace> kept = workspaces_;
    kept.removeIf([&id](const Workspace &workspace) { return workspace.id == id; });
    setWorkspaces(kept);
}

// Adds the saved terminals to the sessions already open; none is closed. Each is created and
// started here, its command follows on a timer, and the grid and selection are applied once all of
// them exist.
void SessionStore::restoreWorkspace(const Workspace &saved) {
    setWorkspacesVisible(false);
    const Workspace workspace = saved.sanitized();
    QList<TerminalViewModel *> restored;
    for (qsizetype i = 0; i < workspace.terminals.size(); ++i) {
        const Workspace::TerminalSnapshot &snapshot = workspace.terminals.at(i);
        const Workspace::RestoreAction action =
            Workspace::restoreAction(snapshot, Workspace::catalogueTool(snapshot.providerID));

        TerminalViewModel *session = newSession();
        session->setTitle(snapshot.title);
        session->setUserRenamed(true);
        // A saved folder may have been deleted since. The session then starts without it, and the
        // folder is set before the start because the shell is launched there.
        const bool directoryExists = isExistingFolder(snapshot.workingDir);
        if (directoryExists) {
            session->setWorkingDir(snapshot.workingDir);
        }
        session->startSessionIfNeeded();
        restored.append(session);

        // Stays empty when the action is neither a resume nor a relaunch; the timer then passes no
        // command, only the folder.
        QString command;
        if (const auto *resume = std::get_if<Workspace::ResumeConversation>(&action)) {
            command = resume->command;
            session->setAssignedClaudeSessionID(snapshot.cliSessionID);
        } else if (const auto *relaunch = std::get_if<Workspace::Relaunch>(&action)) {
            // The command and the assigned id come from the same pinned launch and must stay
            // together, so that a later capture records the conversation this command opens.
            const PinnedLaunch pinned = pinnedClaudeCommand(relaunch->command, snapshot.workingDir);
            command = pinned.command;
            session->setAssignedClaudeSessionID(pinned.sessionID);
        }

        const QPointer<TerminalViewModel> target(session);
        const QString directory = snapshot.workingDir;
        // Starts are spread out: terminal 0 runs after the first delay, terminal 2 two stagger
        // steps later. The session may be closed before its turn, so the pointer is checked.
        scheduler_->runAfter(kRestoreFirstStart + kRestoreStagger * double(i), [target, directory, command] {
            if (target) {
                runInFolder(*target, directory, command.isEmpty() ? std::nullopt : std::optional<QString>(command));
            }
        });
    }
    applyRestoredLayout(workspace.layoutRows, workspace.layoutCols, restored);
    if (!restored.isEmpty()) {
        // An index past the restored list falls back to the first: with three terminals, 2 selects
        // the last and 5 selects the first.
        const int index = workspace.activeIndex.value_or(0);
        select(restored.at(index < restored.size() ? index : 0)->id());
    }
}

void SessionStore::applyRestoredLayout(int rows, int cols, const QList<TerminalViewModel *> &panes) {
    // Panes are limited by both the grid and the sessions: a 2 by 3 grid with four sessions fills
    // four panes, and a 2 by 2 grid with six also fills four, leaving two sessions open without a
    // pane. An empty list gives 1 and takes the single layout, so the loop below never indexes it.
    const int count = std::max(1, std::min(int(panes.size()), rows * cols));
    SplitState split = split_;
    if (count == 1) {
        split.layout = SplitLayout::single;
        split.paneSessionIDs.clear();
        setSplit(split, Motion::immediate());
        return;
    }
    // The changes are made on a copy and handed over in one call, so the rows, columns, layout and
    // pane ids take effect together.
    split.customRows = rows;
    split.customCols = cols;
    split.layout = SplitState::layoutForGrid(rows, cols);
    split.paneSessionIDs.clear();
    for (int i = 0; i < count; ++i) {
        split.paneSessionIDs.append(panes.at(i)->id());
    }
    setSplit(split, Motion::immediate());
}

} // namespace korvane
