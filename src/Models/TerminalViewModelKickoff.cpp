// A session putting the first instruction of autonomous work into its agent:
// typed at once into a running agent, or after starting the agent, answering
// its first-run questions and waiting until its input prompt stays up.
#include "Models/AgentInput.h"
#include "Models/AssignIfChanged.h"
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Services/AgentScreen.h"
#include "Services/AgentToolScreen.h"
#include "Services/CLIProvider.h"
#include "Services/NotebookCell.h"
#include "Services/Text.h"

#include <QPointer>

namespace korvane {

namespace {

constexpr double kFirstPollDelaySeconds = 1.5;
constexpr double kPollSeconds = 0.7;
constexpr double kAfterDialogSeconds = 1.0;
constexpr int kScreenLines = 40;
// The prompt must be seen on this many polls in a row, and not before the
// poll of this number.
constexpr int kStablePolls = 3;
constexpr int kFirstSendingPoll = 3;
constexpr int kRelaunchEvery = 4;
constexpr int kMaxCountedLaunches = 4;
constexpr int kLastPoll = 60;
// A dialog that keeps coming back after this many Returns is not the
// agent's first-run question: the wait goes on without answering it.
constexpr int kMaxDialogReturns = 5;
// Moves of a first-run question's selection that never reach the option
// that accepts: the question is left to the user.
constexpr int kMaxSelectionMoves = 4;
// What of an agent's last words the user is shown.
constexpr int kExitWordLines = 2;
constexpr int kExitWordCharacters = 240;

QString afkNote(const QString &text) {
    return QStringLiteral("\r\n[AFK] ") + text + QStringLiteral("\r\n");
}

// The last lines a program printed, as the terminal left them: each line as
// its last carriage return left it.
QString lastWords(const QString &output) {
    QStringList words;
    const QStringList lines = output.split(u'\n');
    for (auto line = lines.crbegin(); line != lines.crend() && words.size() < kExitWordLines; ++line) {
        const QString shown = text::trimmedWhitespace(line->section(u'\r', -1));
        if (!shown.isEmpty()) {
            words.prepend(shown);
        }
    }
    return text::cappedWithEllipsis(text::typableLine(words.join(u' ')), kExitWordCharacters);
}

} // namespace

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

void TerminalViewModel::sendAFKKickoff(const QString &brief, bool force, const std::optional<QString> &launchCommand) {
    // A brief may come from a model, the dashboard or the chat: plain
    // characters only, in the note as in the agent.
    const QString line = text::trimmedSpacesAndTabs(text::typableLine(flattenedToOneLine(brief)));
    if (line.isEmpty()) {
        return;
    }
    if (launchCommand) {
        pendingLaunchCommand_ = *launchCommand;
    }
    if (!force && agentLooksBusy()) {
        return;
    }
    if (isAgentProcessRunning_) {
        // An agent asking the user something gets the brief once the user
        // has answered: typed now, it would be the answer.
        input_->deliver(afkNote(QStringLiteral("taking over: ") + line), line, AgentSubmit::delayedReturn);
        return;
    }
    if (!pendingLaunchCommand_) {
        drawNote(afkNote(QStringLiteral("no agent is running. Choose an installed agent and try again.")));
        return;
    }
    drawNote(afkNote(QStringLiteral("no agent running. Starting it, then sending the prompt\u2026")));
    const bool launched = typeForShell(*pendingLaunchCommand_);
    if (relaunchAttempts_ >= kMaxCountedLaunches) {
        drawNote(afkNote(QStringLiteral("agent still isn't starting. Check the CLI is installed.")));
        return;
    }
    ++relaunchAttempts_;
    KickoffPoll first;
    first.brief = brief;
    first.epoch = input_->epoch();
    first.launchedHere = launched;
    scheduleKickoffPoll(kFirstPollDelaySeconds, std::move(first));
}

void TerminalViewModel::kickoffProject(const QString &projectBrief, const QString &launchCommand,
                                       const std::optional<QString> &roleBrief) {
    const QString brief = roleBrief ? *roleBrief : projectKickoffBrief(projectBrief);
    if (!runningModelLabel_) {
        runningModelLabel_ = modelLabel(launchCommand);
        emit runningModelLabelChanged();
    }
    pendingLaunchCommand_ = launchCommand;
    relaunchAttempts_ = 0;
    KickoffPoll first;
    if (!isAgentProcessRunning_) {
        drawNote(afkNote(QStringLiteral("launching agent for project kickoff\u2026")));
        first.launchedHere = typeForShell(launchCommand);
    }
    first.brief = brief;
    first.epoch = input_->epoch();
    awaitAgentReadyThenSend(std::move(first));
}

void TerminalViewModel::awaitAgentReady(std::function<void()> onReady, std::function<void()> onGiveUp) {
    KickoffPoll first;
    first.onReady = std::move(onReady);
    first.onGiveUp = std::move(onGiveUp);
    first.epoch = input_->epoch();
    // The goal loop typed the agent's launch just before.
    first.launchedHere = true;
    scheduleKickoffPoll(kFirstPollDelaySeconds, std::move(first));
}

void TerminalViewModel::scheduleKickoffPoll(double seconds, KickoffPoll poll) {
    QPointer<TerminalViewModel> self(this);
    scheduler_->runAfter(seconds, [self, poll = std::move(poll)] {
        if (self && self->input_->epoch() == poll.epoch) {
            self->awaitAgentReadyThenSend(poll);
        }
    });
}

void TerminalViewModel::awaitAgentReadyThenSend(KickoffPoll poll) {
    const QString screen = bridge_->visibleText(kScreenLines);
    const AgentScreenReading reading = input_->reading();
    // Only the first-run questions of a launch the kick-off typed itself are
    // answered, by the words of their options; every other question is the
    // user's, and the wait lasts as long as it is open. A first-run question
    // that keeps coming back after its answers is neither: the polls go on
    // without answering it, and give up in their time.
    const std::optional<FirstRunQuestion> firstRun =
        isAgentProcessRunning_ && poll.launchedHere ? AgentScreen::firstRunQuestion(reading) : std::nullopt;
    const bool answeredTooOften = firstRun && poll.dialogReturns >= kMaxDialogReturns;
    if (isAgentProcessRunning_ && reading.questionOpen() && !answeredTooOften) {
        poll.stableCount = 0;
        // A key the kick-off sent is answered by a new screen: until the
        // tool has drawn it, a second key would land on whatever it draws
        // next.
        if (poll.keyedScreen && *poll.keyedScreen == screen) {
            poll.attempt += 1;
            scheduleKickoffPoll(kPollSeconds, std::move(poll));
            return;
        }
        poll.keyedScreen.reset();
        if (firstRun && answerFirstRunQuestion(*firstRun, screen, poll)) {
            return;
        }
        input_->noteQuestionWait(true);
        // Said over the terminal, not drawn into it: a note would land in the
        // middle of the tool's question. Said once the question stands still,
        // not while the tool is still drawing it.
        if (poll.launchedHere && !poll.toldUser && screen == poll.lastBuffer) {
            poll.toldUser = true;
            showNotice(launchedToolName(firstRun ? firstRun->toolID : QString()) +
                       QStringLiteral(" is asking something only you can answer in the terminal"));
        }
        poll.lastBuffer = screen;
        scheduleKickoffPoll(kPollSeconds, std::move(poll));
        return;
    }
    input_->noteQuestionWait(false);
    if (isAgentProcessRunning_) {
        setAgentExitWords(std::nullopt);
        poll.stableCount = reading.inputBoxShows() ? poll.stableCount + 1 : 0;
        if (poll.stableCount >= kStablePolls && poll.attempt >= kFirstSendingPoll) {
            if (poll.onReady) {
                poll.onReady();
            } else {
                sendAFKKickoff(poll.brief, true, std::nullopt);
            }
            return;
        }
    } else {
        poll.stableCount = 0;
        if (poll.launchedHere) {
            noteAgentExit(poll);
        }
        if (!poll.onReady && poll.attempt >= kFirstSendingPoll && poll.attempt % kRelaunchEvery == 0 &&
            relaunchAttempts_ < kMaxCountedLaunches) {
            ++relaunchAttempts_;
            if (!pendingLaunchCommand_) {
                drawNote(afkNote(QStringLiteral("no verified agent command is available. Stopping kickoff.")));
                return;
            }
            drawNote(afkNote(QStringLiteral("agent not up yet, launching it (") + QString::number(relaunchAttempts_) +
                             QStringLiteral("/4)\u2026")));
            poll.launchedHere = typeForShell(*pendingLaunchCommand_) || poll.launchedHere;
        }
    }
    if (poll.attempt >= kLastPoll) {
        if (poll.onGiveUp) {
            poll.onGiveUp();
            return;
        }
        drawNote(afkNote(QStringLiteral(
            "agent didn't reach a ready prompt. Not sending automatically; type your request when ready.")));
        return;
    }
    poll.attempt += 1;
    poll.lastBuffer = screen;
    scheduleKickoffPoll(kPollSeconds, std::move(poll));
}

bool TerminalViewModel::answerFirstRunQuestion(const FirstRunQuestion &question, const QString &screen,
                                               KickoffPoll &poll) {
    // Any look is an answer that starts nothing: the one the tool offers is
    // taken. Elsewhere only the option whose words accept, and only once the
    // screen shows it selected.
    const bool themeChosen = question.kind == FirstRunQuestion::Kind::theme;
    const bool acceptMarked =
        question.acceptIndex && question.markedIndex && *question.acceptIndex == *question.markedIndex;
    if (themeChosen || acceptMarked) {
        if (!input_->confirmFirstRunOption()) {
            return false;
        }
        poll.keyedScreen = screen;
        poll.dialogReturns += 1;
        poll.selectionMoves = 0;
        poll.trustCleared = true;
        poll.attempt += 1;
        scheduleKickoffPoll(kAfterDialogSeconds, std::move(poll));
        return true;
    }
    if (!question.acceptIndex || !question.markedIndex || poll.selectionMoves >= kMaxSelectionMoves ||
        !input_->moveFirstRunSelection(*question.acceptIndex - *question.markedIndex)) {
        return false;
    }
    // The next poll reads where the selection went before anything is
    // chosen.
    poll.keyedScreen = screen;
    poll.selectionMoves += 1;
    poll.attempt += 1;
    scheduleKickoffPoll(kPollSeconds, std::move(poll));
    return true;
}

void TerminalViewModel::noteAgentExit(KickoffPoll &poll) {
    if (!pendingLaunchCommand_ || !shellAtPrompt()) {
        return;
    }
    const QList<NotebookCell> cells = bridge_->notebookCells();
    if (cells.isEmpty()) {
        return;
    }
    const NotebookCell &last = cells.constLast();
    const QString launched = text::trimmedWhitespace(text::typableLine(*pendingLaunchCommand_));
    if (last.running || last.id == poll.reportedExitCell || text::trimmedWhitespace(last.command) != launched) {
        return;
    }
    poll.reportedExitCell = last.id;
    const QString words = lastWords(last.output);
    const QString name = launchedToolName(QString());
    const QString said =
        words.isEmpty() ? name + QStringLiteral(" exited without a word") : name + QStringLiteral(" exited: ") + words;
    drawNote(afkNote(said));
    setAgentExitWords(said);
}

QString TerminalViewModel::launchedToolName(const QString &toolID) const {
    if (const AgentToolScreen *tool = AgentToolScreen::find(toolID)) {
        return tool->shortName;
    }
    // The program the launch command starts, by its own name when it is no
    // catalogued tool.
    const QString word = firstShellWord(pendingLaunchCommand_.value_or(QString()));
    const QString program = word.section(u'/', -1);
    const CLIProvider &provider = launchedProvider(word);
    if (provider.binary != program && !program.isEmpty()) {
        return text::typableLine(program);
    }
    const AgentToolScreen *tool = AgentToolScreen::find(provider.id);
    return tool ? tool->shortName : provider.name;
}

void TerminalViewModel::setAgentExitWords(const std::optional<QString> &words) {
    assignIfChanged(this, agentExitWords_, words, &TerminalViewModel::agentExitWordsChanged);
}

} // namespace korvane
