// The kick-off's wait for the agent's input box: looks at the screen until
// the box has stayed up, answering the first-run questions of a launch the
// app typed itself, relaunching an agent that is not up, and saying what it
// leaves to the user.
#include "Models/AgentConversation.h"

#include "Services/ActionScheduler.h"
#include "Services/AgentScreen.h"

#include <QDir>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace korvane {

namespace {

constexpr double kFirstReadyLookSeconds = 1.5;
constexpr double kReadyLookSeconds = 0.7;
constexpr double kAfterAnswerSeconds = 1.0;
// How long the wait follows the tool it launched, at most.
constexpr double kReadyWaitSeconds = 600;
// The box must show on every look for this long, and not before this long
// after the wait began: a tool that has just drawn its box may not read yet.
constexpr double kBoxSteadySeconds = 1.4;
constexpr double kFirstSendingSeconds = 2.1;
// A key the tool did not read leaves its question as it was: the same
// screen, standing still this long, in front of the same process group. A
// move of the selection is pressed again sooner than a Return: a tool that
// read its Return may take seconds to draw what comes next (a restart, a
// slow machine), and a second Return would land there.
constexpr double kUnreadMoveSeconds = 2.5;
constexpr double kUnreadReturnSeconds = 10;
// Returns pressed again for one wait, at most.
constexpr int kMaxConfirmsAgain = 1;
// Keys pressed again because the tool did not read them, at most.
constexpr int kMaxKeysAgain = 4;
// A dialog that keeps coming back after this many Returns is not the
// agent's first-run question: the wait goes on without answering it.
constexpr int kMaxDialogReturns = 5;
// Moves of a first-run question's selection that never reach the option
// that accepts: the question is left to the user.
constexpr int kMaxSelectionMoves = 4;

// The home folder, `/` and every folder above the home hold far more than
// the run: trusting one trusts everything under it.
bool beyondTheRun(const QString &folder) {
    const QString path = QDir::cleanPath(folder);
    const QString home = QDir::cleanPath(QDir::homePath());
    return path.isEmpty() || path == u'/' || path == home || home.startsWith(path + u'/');
}

} // namespace

void AgentConversation::awaitReady(ReadyWait wait, bool lookNow) {
    ReadyPoll first;
    first.wait = std::move(wait);
    first.epoch = epoch_;
    first.startedAt = seconds();
    if (!first.wait.onReady) {
        ++readyWaits_;
    }
    if (lookNow) {
        pollReady(std::move(first));
    } else {
        if (queue_.isEmpty() && !waitingOnQuestion_) {
            setWait(false, startWaitNote(first.startedAt));
        }
        scheduleReadyPoll(kFirstReadyLookSeconds, std::move(first));
    }
}

void AgentConversation::scheduleReadyPoll(double seconds, ReadyPoll poll) {
    QPointer<AgentConversation> self(this);
    scheduler_->runAfter(seconds, [self, poll = std::move(poll)] {
        if (self && self->epoch_ == poll.epoch) {
            self->pollReady(poll);
        }
    });
}

void AgentConversation::endReadyWait(const ReadyPoll &poll) {
    if (!poll.wait.onReady && readyWaits_ > 0) {
        --readyWaits_;
    }
}

QString AgentConversation::startWaitNote(double since) const {
    const QString program = session_.launchedProgram ? session_.launchedProgram() : QString();
    const int waited = std::max(0, int(seconds() - since));
    return QStringLiteral("waiting for ") + (program.isEmpty() ? QStringLiteral("the agent") : program) +
           QStringLiteral(" to start \u00b7 ") + QString::number(waited / 60) + u':' +
           QStringLiteral("%1").arg(waited % 60, 2, 10, QChar(u'0'));
}

std::optional<QString> AgentConversation::trustLeftToUser(const FirstRunQuestion &question) const {
    if (question.kind != FirstRunQuestion::Kind::folderTrust) {
        return std::nullopt;
    }
    const QString folder = session_.agentFolder();
    if (!beyondTheRun(folder)) {
        return std::nullopt;
    }
    const QString shown = QDir::cleanPath(folder) == QDir::cleanPath(QDir::homePath())
                              ? QStringLiteral("your home folder")
                              : QDir::toNativeSeparators(QDir::cleanPath(folder));
    return session_.toolName(question.toolID) + QStringLiteral(" asks whether to trust ") + shown +
           QStringLiteral(": that holds more than this run, so the answer is yours, in the terminal");
}

void AgentConversation::pollReady(ReadyPoll poll) {
    const double now = seconds();
    const QString screen = session_.screen();
    const AgentScreenReading reading = input_.reading();
    const bool agentRuns = session_.agentProcessRuns();
    const auto lookAgain = [&] {
        poll.lastScreen = screen;
        scheduleReadyPoll(kReadyLookSeconds, std::move(poll));
    };
    if (now - poll.startedAt >= kReadyWaitSeconds) {
        endReadyWait(poll);
        if (queue_.isEmpty() && !waitingOnQuestion_) {
            setWait(false, std::nullopt);
        }
        if (poll.wait.onGiveUp || poll.wait.onReady) {
            if (poll.wait.onGiveUp) {
                poll.wait.onGiveUp();
            }
            return;
        }
        // The brief is not dropped: the row and a note say it was not sent,
        // and it goes once the agent's box shows (lookForLateBrief), without
        // any more keys or launches of the wait's own.
        lateBrief_ = poll.wait.brief;
        const QString said = QStringLiteral("agent didn't reach a ready prompt in ten minutes: the brief was not "
                                            "sent. It goes once the agent's input box shows.");
        session_.say(said);
        emit textHeldOrDropped(said);
        if (queue_.isEmpty() && !waitingOnQuestion_) {
            setWait(false, QStringLiteral("brief not sent: waiting for the agent's input box"));
        }
        return;
    }
    // Only the first-run questions of a launch the kick-off typed itself are
    // answered, by the words of their options, and a folder's trust only
    // where the run belongs; every other question is the user's, and the
    // wait lasts as long as it is open. A first-run question that keeps
    // coming back after its answers is neither: the looks go on without
    // answering it.
    std::optional<FirstRunQuestion> firstRun =
        agentRuns && poll.wait.launchedHere ? AgentScreen::firstRunQuestion(reading) : std::nullopt;
    const std::optional<QString> leftToUser = firstRun ? trustLeftToUser(*firstRun) : std::nullopt;
    const bool answeredTooOften = firstRun && poll.dialogReturns >= kMaxDialogReturns;
    if (agentRuns && reading.questionOpen() && !answeredTooOften) {
        poll.boxSince.reset();
        // A key the kick-off sent is answered by a new screen: until the
        // tool has drawn it, a second key would land on whatever it draws
        // next. A key the tool did not read leaves the question standing
        // still, in front of the same process: it is pressed again, as the
        // selection now asks.
        if (poll.keyedScreen && *poll.keyedScreen == screen) {
            const bool unread = now - poll.keyedAt >= (poll.keyedConfirm ? kUnreadReturnSeconds : kUnreadMoveSeconds) &&
                                input_.foregroundGroup() == poll.keyedGroup && poll.keysAgain < kMaxKeysAgain &&
                                (!poll.keyedConfirm || poll.confirmsAgain < kMaxConfirmsAgain);
            if (!unread || !firstRun || leftToUser) {
                lookAgain();
                return;
            }
            poll.keysAgain += 1;
            poll.confirmsAgain += poll.keyedConfirm ? 1 : 0;
            // The key went unread: it does not count as an answer or a move.
            poll.dialogReturns = std::max(0, poll.dialogReturns - 1);
            poll.selectionMoves = std::max(0, poll.selectionMoves - 1);
        }
        poll.keyedScreen.reset();
        if (firstRun && !leftToUser && answerFirstRunQuestion(*firstRun, screen, poll)) {
            return;
        }
        noteQuestionWait(true);
        // Said over the terminal, not drawn into it: a note would land in the
        // middle of the tool's question. Said once the question stands still,
        // not while the tool is still drawing it.
        if (poll.wait.launchedHere && !poll.toldUser && screen == poll.lastScreen) {
            poll.toldUser = true;
            session_.notice(leftToUser
                                ? *leftToUser
                                : session_.toolName(firstRun ? firstRun->toolID : QString()) +
                                      QStringLiteral(" is asking something only you can answer in the terminal"));
        }
        lookAgain();
        return;
    }
    noteQuestionWait(false);
    if (agentRuns && reading.inputBoxShows()) {
        if (!poll.boxSince) {
            poll.boxSince = now;
        }
        if (now - *poll.boxSince >= kBoxSteadySeconds - 1e-9 && now - poll.startedAt >= kFirstSendingSeconds - 1e-9) {
            endReadyWait(poll);
            if (queue_.isEmpty() && !waitingOnQuestion_) {
                setWait(false, std::nullopt);
            }
            session_.agentReady();
            if (poll.wait.onReady) {
                poll.wait.onReady();
            } else {
                session_.sendBrief(poll.wait.brief);
            }
            return;
        }
    } else {
        poll.boxSince.reset();
    }
    if (!agentRuns) {
        if (poll.wait.launchedHere) {
            session_.agentEnded(poll.reportedExitCell);
        }
        // The launch is typed again only once the program it started has
        // ended: a slow tool that has not shown anything yet is waited for.
        if (!poll.wait.onReady && session_.launchEnded(poll.wait.launchMark)) {
            const int mark = session_.commandMark();
            switch (session_.relaunch()) {
            case Relaunch::stop:
                endReadyWait(poll);
                return;
            case Relaunch::launched:
                poll.wait.launchedHere = true;
                poll.wait.launchMark = mark;
                break;
            case Relaunch::notNow:
            case Relaunch::notTyped:
                break;
            }
        }
    }
    if (queue_.isEmpty() && !waitingOnQuestion_ && !poll.wait.onReady) {
        setWait(false, startWaitNote(poll.startedAt));
    }
    lookAgain();
}

void AgentConversation::lookForLateBrief() {
    if (!lateBrief_ || !input_.agentHoldsTerminal() || !input_.reading().boxEmpty()) {
        return;
    }
    const QString brief = *std::exchange(lateBrief_, std::nullopt);
    if (queue_.isEmpty() && !waitingOnQuestion_) {
        setWait(false, std::nullopt);
    }
    session_.agentReady();
    session_.sendBrief(brief);
}

bool AgentConversation::answerFirstRunQuestion(const FirstRunQuestion &question, const QString &screen,
                                               ReadyPoll &poll) {
    // Any look is an answer that starts nothing: the one the tool offers is
    // taken. Elsewhere only the option whose words accept, and only once the
    // screen shows it selected.
    const bool themeChosen = question.kind == FirstRunQuestion::Kind::theme;
    const bool acceptMarked =
        question.acceptIndex && question.markedIndex && *question.acceptIndex == *question.markedIndex;
    const auto keyed = [&](bool confirm) {
        poll.keyedConfirm = confirm;
        poll.keyedScreen = screen;
        poll.keyedAt = seconds();
        poll.keyedGroup = input_.foregroundGroup();
    };
    if (themeChosen || acceptMarked) {
        if (!input_.confirmFirstRunOption()) {
            return false;
        }
        keyed(true);
        poll.dialogReturns += 1;
        poll.selectionMoves = 0;
        scheduleReadyPoll(kAfterAnswerSeconds, std::move(poll));
        return true;
    }
    if (!question.acceptIndex || !question.markedIndex || poll.selectionMoves >= kMaxSelectionMoves ||
        !input_.moveFirstRunSelection(*question.acceptIndex - *question.markedIndex)) {
        return false;
    }
    // The next look reads where the selection went before anything is
    // chosen.
    keyed(false);
    poll.selectionMoves += 1;
    scheduleReadyPoll(kReadyLookSeconds, std::move(poll));
    return true;
}

} // namespace korvane
