// The kick-off's wait for the agent's input box: looks at the screen until
// the box has stayed up, answering the first-run questions of a launch the
// app typed itself, relaunching an agent that is not up, and saying what it
// leaves to the user.
#include "Models/AgentConversation.h"

#include "Services/ActionScheduler.h"
#include "Services/AgentScreen.h"

#include <QDir>
#include <QPointer>

namespace korvane {

namespace {

constexpr double kFirstReadyLookSeconds = 1.5;
constexpr double kReadyLookSeconds = 0.7;
constexpr double kAfterAnswerSeconds = 1.0;
// The box must be seen on this many looks in a row, and not before the look
// of this number.
constexpr int kStableLooks = 3;
constexpr int kFirstSendingLook = 3;
constexpr int kRelaunchEvery = 4;
constexpr int kLastReadyLook = 60;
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
    if (lookNow) {
        pollReady(std::move(first));
    } else {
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
    const QString screen = session_.screen();
    const AgentScreenReading reading = input_.reading();
    const bool agentRuns = session_.agentProcessRuns();
    // Only the first-run questions of a launch the kick-off typed itself are
    // answered, by the words of their options, and a folder's trust only
    // where the run belongs; every other question is the user's, and the
    // wait lasts as long as it is open. A first-run question that keeps
    // coming back after its answers is neither: the looks go on without
    // answering it, and give up in their time.
    std::optional<FirstRunQuestion> firstRun =
        agentRuns && poll.wait.launchedHere ? AgentScreen::firstRunQuestion(reading) : std::nullopt;
    const std::optional<QString> leftToUser = firstRun ? trustLeftToUser(*firstRun) : std::nullopt;
    const bool answeredTooOften = firstRun && poll.dialogReturns >= kMaxDialogReturns;
    if (agentRuns && reading.questionOpen() && !answeredTooOften) {
        poll.stableCount = 0;
        // A key the kick-off sent is answered by a new screen: until the
        // tool has drawn it, a second key would land on whatever it draws
        // next.
        if (poll.keyedScreen && *poll.keyedScreen == screen) {
            poll.attempt += 1;
            scheduleReadyPoll(kReadyLookSeconds, std::move(poll));
            return;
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
        poll.lastScreen = screen;
        scheduleReadyPoll(kReadyLookSeconds, std::move(poll));
        return;
    }
    noteQuestionWait(false);
    if (agentRuns) {
        poll.stableCount = reading.inputBoxShows() ? poll.stableCount + 1 : 0;
        if (poll.stableCount >= kStableLooks && poll.attempt >= kFirstSendingLook) {
            session_.agentReady();
            if (poll.wait.onReady) {
                poll.wait.onReady();
            } else {
                session_.sendBrief(poll.wait.brief);
            }
            return;
        }
    } else {
        poll.stableCount = 0;
        if (poll.wait.launchedHere) {
            session_.agentEnded(poll.reportedExitCell);
        }
        if (!poll.wait.onReady && poll.attempt >= kFirstSendingLook && poll.attempt % kRelaunchEvery == 0) {
            switch (session_.relaunch()) {
            case Relaunch::stop:
                return;
            case Relaunch::launched:
                poll.wait.launchedHere = true;
                break;
            case Relaunch::notNow:
            case Relaunch::notTyped:
                break;
            }
        }
    }
    if (poll.attempt >= kLastReadyLook) {
        if (poll.wait.onGiveUp) {
            poll.wait.onGiveUp();
            return;
        }
        session_.say(QStringLiteral(
            "agent didn't reach a ready prompt. Not sending automatically; type your request when ready."));
        return;
    }
    poll.attempt += 1;
    poll.lastScreen = screen;
    scheduleReadyPoll(kReadyLookSeconds, std::move(poll));
}

bool AgentConversation::answerFirstRunQuestion(const FirstRunQuestion &question, const QString &screen,
                                               ReadyPoll &poll) {
    // Any look is an answer that starts nothing: the one the tool offers is
    // taken. Elsewhere only the option whose words accept, and only once the
    // screen shows it selected.
    const bool themeChosen = question.kind == FirstRunQuestion::Kind::theme;
    const bool acceptMarked =
        question.acceptIndex && question.markedIndex && *question.acceptIndex == *question.markedIndex;
    if (themeChosen || acceptMarked) {
        if (!input_.confirmFirstRunOption()) {
            return false;
        }
        poll.keyedScreen = screen;
        poll.dialogReturns += 1;
        poll.selectionMoves = 0;
        poll.attempt += 1;
        scheduleReadyPoll(kAfterAnswerSeconds, std::move(poll));
        return true;
    }
    if (!question.acceptIndex || !question.markedIndex || poll.selectionMoves >= kMaxSelectionMoves ||
        !input_.moveFirstRunSelection(*question.acceptIndex - *question.markedIndex)) {
        return false;
    }
    // The next look reads where the selection went before anything is
    // chosen.
    poll.keyedScreen = screen;
    poll.selectionMoves += 1;
    poll.attempt += 1;
    scheduleReadyPoll(kReadyLookSeconds, std::move(poll));
    return true;
}

} // namespace korvane
