#include "Models/AgentInput.h"

#include "Models/TerminalBridge.h"
#include "Services/ActionScheduler.h"
#include "Services/AgentScreen.h"
#include "Services/Text.h"

#include <QPointer>

#include <cstdlib>

namespace korvane {

namespace {

constexpr double kDelayedReturnSeconds = 0.3;
// How often text held behind an open question looks again.
constexpr double kHeldPollSeconds = 1.0;
// How often a typed line whose Return a question held back looks again.
constexpr double kSubmitRetrySeconds = 0.7;
// As many rows as the kick-off reads for its dialog check.
constexpr int kScreenLines = 40;
const QString kReturn = QStringLiteral("\r");

} // namespace

AgentInput::AgentInput(TerminalBridge &bridge, std::function<bool()> agentRuns, ActionScheduler &scheduler,
                       QObject *parent)
    : QObject(parent), bridge_(bridge), agentRuns_(std::move(agentRuns)), scheduler_(&scheduler) {}

bool AgentInput::agentHoldsTerminal() const {
    return agentRuns_() && !bridge_.shellInForeground();
}

AgentScreenReading AgentInput::reading() const {
    return AgentScreen::read(bridge_.screenRows(kScreenLines), bridge_.ownTexts());
}

bool AgentInput::questionOpen() const {
    return agentHoldsTerminal() && reading().questionOpen();
}

bool AgentInput::inputBoxShows() const {
    return agentHoldsTerminal() && reading().inputBoxShows();
}

bool AgentInput::deliver(const QString &note, const QString &line, Submit submit) {
    if (!agentHoldsTerminal()) {
        return false;
    }
    // Behind earlier text it keeps its turn: the armed look delivers it.
    const bool othersWait = !held_.isEmpty();
    held_.append({note, line, submit});
    if (!othersWait) {
        deliverHeld();
    }
    return true;
}

bool AgentInput::deliverNow(const QString &note, const QString &line, Submit submit) {
    if (!held_.isEmpty() || awaitingSubmit_ || !agentHoldsTerminal() || questionOpen()) {
        return false;
    }
    write({note, line, submit});
    return true;
}

bool AgentInput::type(const QString &text) {
    if (awaitingSubmit_ || !agentHoldsTerminal() || questionOpen()) {
        return false;
    }
    // What a model, the dashboard or the chat wrote arrives as plain
    // characters: a control character in it would act as a key on the agent
    // or on the line editor behind it.
    bridge_.sendRaw(text::typableLine(text));
    return true;
}

bool AgentInput::pressReturn() {
    if (!agentHoldsTerminal() || questionOpen()) {
        return false;
    }
    bridge_.sendRaw(kReturn);
    return true;
}

bool AgentInput::moveFirstRunSelection(int moves) {
    if (!agentHoldsTerminal()) {
        return false;
    }
    for (int i = 0; i < std::abs(moves); ++i) {
        bridge_.sendKey(moves > 0 ? TerminalKey::Down : TerminalKey::Up);
    }
    return true;
}

bool AgentInput::confirmFirstRunOption() {
    if (!agentHoldsTerminal()) {
        return false;
    }
    bridge_.sendRaw(kReturn);
    return true;
}

void AgentInput::write(const Held &message) {
    if (!message.note.isEmpty()) {
        bridge_.display(message.note);
    }
    const QString line = text::typableLine(message.line);
    bridge_.noteOwnText(line);
    bridge_.sendRaw(line);
    if (message.submit == Submit::atOnce) {
        bridge_.sendRaw(kReturn);
    } else {
        awaitingSubmit_ = true;
        armDelayedReturn(kDelayedReturnSeconds);
    }
}

void AgentInput::deliverHeld() {
    if (held_.isEmpty()) {
        return;
    }
    // What was meant for the agent never reaches the shell it left behind.
    if (!agentHoldsTerminal()) {
        held_.clear();
        setWaiting(false);
        return;
    }
    // The line typed before has not been submitted yet: this one waits for
    // its Return, or the agent would read the two as one prompt.
    if (awaitingSubmit_) {
        armHeldPoll();
        return;
    }
    // Typed now, the text and its Return would answer the question. Once
    // held, it waits for the input box too: an agent the user has answered
    // may go on to ask the next question.
    if (questionOpen() || (waiting_ && !inputBoxShows())) {
        setWaiting(true);
        armHeldPoll();
        return;
    }
    setWaiting(false);
    write(held_.takeFirst());
    // The next one after this one's Return, and after a look at the screen.
    if (!held_.isEmpty()) {
        armHeldPoll();
    }
}

void AgentInput::armHeldPoll() {
    if (heldPollArmed_) {
        return;
    }
    heldPollArmed_ = true;
    QPointer<AgentInput> self(this);
    // A cancel empties the queue: only what was held since is delivered.
    scheduler_->runAfter(kHeldPollSeconds, [self] {
        if (self) {
            self->heldPollArmed_ = false;
            self->deliverHeld();
        }
    });
}

void AgentInput::armDelayedReturn(double seconds) {
    QPointer<AgentInput> self(this);
    scheduler_->runAfter(seconds, [self, epoch = epoch_] {
        if (self && self->epoch_ == epoch) {
            self->submitTypedLine();
        }
    });
}

void AgentInput::submitTypedLine() {
    if (!awaitingSubmit_) {
        return;
    }
    // The agent left: its line went with it, and nothing may reach the shell.
    if (!agentHoldsTerminal()) {
        awaitingSubmit_ = false;
        held_.clear();
        setWaiting(false);
        return;
    }
    // A question came up over the typed line: its Return would answer it.
    // The line stays in the input box and its Return follows the answer.
    if (questionOpen()) {
        setWaiting(true);
        armDelayedReturn(kSubmitRetrySeconds);
        return;
    }
    awaitingSubmit_ = false;
    bridge_.sendRaw(kReturn);
    setWaiting(!held_.isEmpty() && waiting_);
}

void AgentInput::noteQuestionWait(bool questionOpen) {
    setWaiting(questionOpen || !held_.isEmpty() || (awaitingSubmit_ && waiting_));
}

void AgentInput::cancel() {
    ++epoch_;
    awaitingSubmit_ = false;
    held_.clear();
    setWaiting(false);
}

void AgentInput::setWaiting(bool waiting) {
    if (waiting_ != waiting) {
        waiting_ = waiting;
        emit waitingChanged();
    }
}

} // namespace korvane
