// A session putting the first instruction of autonomous work into its agent:
// typed at once into a running agent, or after starting the agent, answering
// its first-run questions and waiting until its input prompt stays up.
#include "Models/AgentConversation.h"
#include "Models/AssignIfChanged.h"
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Services/AgentScreen.h"
#include "Services/AgentToolScreen.h"
#include "Services/CLIProvider.h"
#include "Services/LaunchExitWords.h"
#include "Services/NotebookCell.h"
#include "Services/ProcFS.h"
#include "Services/Text.h"

#include <QPointer>

#include <algorithm>

namespace korvane {

namespace {

// Rows read from the terminal both when the wait looks for the agent's prompt and when
// noteAgentExit looks for an ended launch's last words.
constexpr int kKickoffScreenLines = 40;
// Shared limit of sendAFKKickoff and the relaunch callback. The relaunch note spells it out as
// "/4", so the two change together.
constexpr int kMaxCountedLaunches = 4;

QString afkNote(const QString &text) {
    return QStringLiteral("\r\n[AFK] ") + text + QStringLiteral("\r\n");
}

} // namespace

// The pair "\r\n" goes first so that it becomes one space: "a\r\nb" gives "a b", where replacing
// the single characters first would give two. Blank lines inside the text still leave several
// spaces, since just the ends are trimmed.
QString TerminalViewModel::flattenedToOneLine(const QString &text) {
    QString line = text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    line.replace(u'\n', u' ');
    line.replace(u'\r', u' ');
    return text::trimmedSpacesAndTabs(line);
}

QString TerminalViewModel::projectKickoffBrief(const QString &brief) {
    return QStringLiteral("Kick off this project: ") + flattenedToOneLine(brief) +
           QStringLiteral(
               ". First write a short PLAN that ENUMERATES every feature and section the request names, and build "
               "ALL of them, since a partial result is a failure. If the request asks for 3D or an interactive or "
               "animated experience, implement it for real (for example an actual WebGL/Three.js scene that "
               "renders), not a static image standing in for it. Then implement it end to end. Finally TEST it for "
               "real on the appropriate target: run the test suite; for a mobile app, boot the simulator or "
               "emulator and confirm that the app launches; for a web app, serve it (keep the dev server running) "
               "and load the page to confirm that every feature actually works and the page has no console errors. "
               "Do not call it done until every requested feature is present and verified. Keep going without "
               "waiting for me.");
}

// Types the brief at once when an agent process runs; otherwise starts the pending command and
// leaves the brief with the wait, whose sendBrief callback comes back here with force set. Without
// force, a busy agent makes the call return without a note.
void TerminalViewModel::sendAFKKickoff(const QString &brief, bool force, const std::optional<QString> &launchCommand) {
    // A brief may come from a model, the dashboard or the chat: plain
    // characters only, in the note as in the agent.
    const QString line = text::trimmedSpacesAndTabs(text::typableLine(flattenedToOneLine(brief)));
    if (line.isEmpty()) {
        return;
    }
    // Stored ahead of the busy check, so a later relaunch uses the new command even if this call
    // returns there. A nullopt keeps the command stored before.
    if (launchCommand) {
        pendingLaunchCommand_ = *launchCommand;
    }
    if (!force && agentLooksBusy()) {
        return;
    }
    if (isAgentProcessRunning_) {
        // An agent asking the user something gets the brief once the user
        // has answered: typed now, it would be the answer.
        input_->deliverBrief(afkNote(QStringLiteral("taking over: ") + line), line);
        return;
    }
    if (!pendingLaunchCommand_) {
        drawNote(afkNote(QStringLiteral("no agent is running. Choose an installed agent and try again.")));
        return;
    }
    drawNote(afkNote(QStringLiteral("no agent running. Starting it, then sending the prompt\u2026")));
    // Taken before typing: launchEnded counts just the cells with a higher id, so an earlier run
    // of the same command is not mistaken for this one.
    const int mark = commandMark();
    const bool launched = typeForShell(*pendingLaunchCommand_);
    if (relaunchAttempts_ >= kMaxCountedLaunches) {
        drawNote(afkNote(QStringLiteral("agent still isn't starting. Check the CLI is installed.")));
        return;
    }
    ++relaunchAttempts_;
    // The wait gets the brief as it came in; it is flattened and filtered when sendBrief passes it
    // through this method again. If nothing could be typed there is no cell to look for, hence
    // kNoLaunch instead of the mark.
    input_->awaitReady({brief, {}, {}, launched, launched ? mark : AgentConversation::kNoLaunch}, false);
}

// Starts a project's agent if none runs and has the brief wait for its prompt. A role brief
// replaces the project brief entirely, so the PLAN and TEST instructions are then not added.
void TerminalViewModel::kickoffProject(const QString &projectBrief, const QString &launchCommand,
                                       const std::optional<QString> &roleBrief) {
    const QString brief = roleBrief ? *roleBrief : projectKickoffBrief(projectBrief);
    // A label already set is kept; the launch command supplies one only where there is none.
    if (!runningModelLabel_) {
        runningModelLabel_ = modelLabel(launchCommand);
        emit runningModelLabelChanged();
    }
    pendingLaunchCommand_ = launchCommand;
    // The launch typed below is not counted, so relaunch may type the command four more times.
    // sendAFKKickoff does count its own launch.
    relaunchAttempts_ = 0;
    bool launched = false;
    const int mark = commandMark();
    if (!isAgentProcessRunning_) {
        drawNote(afkNote(QStringLiteral("launching agent for project kickoff\u2026")));
        launched = typeForShell(launchCommand);
    }
    input_->awaitReady({brief, {}, {}, launched, launched ? mark : AgentConversation::kNoLaunch}, true);
}

// Waits with callbacks in place of a brief. The launch was typed before this call, so no mark from
// before it is at hand; with kNoLaunch, launchEnded settles for an idle shell without children.
void TerminalViewModel::awaitAgentReady(std::function<void()> onReady, std::function<void()> onGiveUp) {
    // The goal loop typed the agent's launch just before.
    input_->awaitReady({QString(), std::move(onReady), std::move(onGiveUp), true, AgentConversation::kNoLaunch}, false);
}

// Gives AgentConversation its view of this session as callbacks that read the state when called,
// not now. They capture a bare this, so they must not be called after this object is gone.
void TerminalViewModel::setUpKickoffWait() {
    AgentConversation::Session session;
    session.agentProcessRuns = [this] { return isAgentProcessRunning_; };
    session.screen = [this] { return bridge_->visibleText(kKickoffScreenLines); };
    session.agentFolder = [this] { return shellFolder(); };
    session.say = [this](const QString &text) { drawNote(afkNote(text)); };
    session.notice = [this](const QString &notice) { showNotice(notice); };
    session.toolName = [this](const QString &toolID) { return launchedToolName(toolID); };
    session.launchedProgram = [this] {
        // The last part of the path: "/usr/bin/agent" gives "agent", and a word without a slash
        // stays whole.
        return text::typableLine(firstShellWord(pendingLaunchCommand_.value_or(QString())).section(u'/', -1));
    };
    session.commandMark = [this] { return commandMark(); };
    session.launchEnded = [this](int mark) { return launchEnded(mark); };
    session.relaunch = [this] {
        if (relaunchAttempts_ >= kMaxCountedLaunches) {
            return AgentConversation::Relaunch::notNow;
        }
        // Counted before the command is looked up or typed, so an attempt that fails to type uses
        // up one of the four as well. After kickoffProject the first note reads "(1/4)"; after a
        // launch counted by sendAFKKickoff it reads "(2/4)".
        ++relaunchAttempts_;
        if (!pendingLaunchCommand_) {
            drawNote(afkNote(QStringLiteral("no verified agent command is available. Stopping kickoff.")));
            return AgentConversation::Relaunch::stop;
        }
        drawNote(afkNote(QStringLiteral("agent not up yet, launching it (") + QString::number(relaunchAttempts_) +
                         QStringLiteral("/4)\u2026")));
        return typeForShell(*pendingLaunchCommand_) ? AgentConversation::Relaunch::launched
                                                    : AgentConversation::Relaunch::notTyped;
    };
    session.agentEnded = [this](int &reportedCell) { noteAgentExit(reportedCell); };
    session.agentReady = [this] { setAgentExitWords(std::nullopt); };
    // Forced, because the busy check would otherwise drop the brief the wait was holding. The
    // nullopt leaves the pending command in place, so an agent that has gone again by now is
    // started once more.
    session.sendBrief = [this](const QString &brief) { sendAFKKickoff(brief, true, std::nullopt); };
    input_->setSession(std::move(session));
}

// Id of the newest notebook cell. An empty notebook gives -1, and launchEnded then accepts a cell
// with any higher id.
int TerminalViewModel::commandMark() const {
    const QList<NotebookCell> cells = bridge_->notebookCells();
    return cells.isEmpty() ? -1 : cells.constLast().id;
}

bool TerminalViewModel::launchEnded(int mark) const {
    // The shell holds the terminal again and has no child left: whatever it
    // started has ended. A launch of the app's own counts only once the
    // shell has run that command, after the mark, to its end (a launch
    // whose Return is still on its way has not run yet).
    if (!shellAtPrompt() || !procfs::childrenOf(bridge_->shellProcessID()).isEmpty()) {
        return false;
    }
    if (mark == AgentConversation::kNoLaunch) {
        return true;
    }
    if (!pendingLaunchCommand_) {
        return false;
    }
    // Put through the same filter as typeForShell uses, since the cell holds what was typed and
    // not the raw command.
    const QString launched = text::trimmedWhitespace(text::typableLine(*pendingLaunchCommand_));
    const QList<NotebookCell> cells = bridge_->notebookCells();
    // Looks at all cells, not just the last, because other commands may have run since. With mark
    // 7, a finished launch in cell 8 counts even if cell 9 is something else; the same command in
    // cell 7 does not.
    return std::any_of(cells.begin(), cells.end(), [&](const NotebookCell &cell) {
        return cell.id > mark && !cell.running && text::trimmedWhitespace(cell.command) == launched;
    });
}

// Reports an ended launch once, on screen and in agentExitWords_. The caller keeps reportedCell
// between calls: after cell 8 is reported, further calls return early until a newer cell holds the
// launch command. Only the last cell is considered, so a command run after the launch keeps its
// exit from being reported.
void TerminalViewModel::noteAgentExit(int &reportedCell) {
    if (!pendingLaunchCommand_ || !shellAtPrompt()) {
        return;
    }
    const QList<NotebookCell> cells = bridge_->notebookCells();
    if (cells.isEmpty()) {
        return;
    }
    const NotebookCell &last = cells.constLast();
    const QString launched = text::trimmedWhitespace(text::typableLine(*pendingLaunchCommand_));
    if (last.running || last.id == reportedCell || text::trimmedWhitespace(last.command) != launched) {
        return;
    }
    reportedCell = last.id;
    const QString words =
        LaunchExitWords::under(bridge_->drawnRows(kKickoffScreenLines), launched, bridge_->ownTexts());
    const QString name = launchedToolName(QString());
    const QString said =
        words.isEmpty() ? name + QStringLiteral(" exited without a word") : name + QStringLiteral(" exited: ") + words;
    drawNote(afkNote(said));
    setAgentExitWords(said);
}

// Prefers the tool with the given id, then the name of the launched program, then the provider's
// tool or its plain name.
QString TerminalViewModel::launchedToolName(const QString &toolID) const {
    if (const AgentToolScreen *tool = AgentToolScreen::find(toolID)) {
        return tool->shortName;
    }
    // The program the launch command starts, by its own name when it is no
    // catalogued tool.
    const QString word = firstShellWord(pendingLaunchCommand_.value_or(QString()));
    const QString program = word.section(u'/', -1);
    const CLIProvider &provider = launchedProvider(word);
    // The provider lookup returns a reference and so cannot answer "none"; a binary that differs
    // from the program shows that the provider does not stand for it.
    if (provider.binary != program && !program.isEmpty()) {
        return text::typableLine(program);
    }
    const AgentToolScreen *tool = AgentToolScreen::find(provider.id);
    return tool ? tool->shortName : provider.name;
}

// The words stay until the agentReady callback clears them with nullopt.
void TerminalViewModel::setAgentExitWords(const std::optional<QString> &words) {
    assignIfChanged(this, agentExitWords_, words, &TerminalViewModel::agentExitWordsChanged);
}

} // namespace korvane
