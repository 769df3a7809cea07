// A session speaking to the agent in its terminal: the supervision step,
// the orchestration's own messages, and the two ways of writing that both
// use (a note drawn on screen, text typed to the agent with its Return).
#include "Models/AssignIfChanged.h"
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Services/GoalEngine.h"
#include "Services/ModelCallIndex.h"
#include "Services/Text.h"

#include <QCoreApplication>
#include <QPointer>

namespace korvane {

namespace {

constexpr double kDelayedReturnSeconds = 0.3;
// How often text held behind an open confirmation looks again.
constexpr double kHeldMessagePollSeconds = 1.0;
constexpr double kUserTypingSeconds = 4.0;
constexpr int kSupervisionScreenLines = 60;
// As many rows as the kick-off reads for its dialog check.
constexpr int kDialogScreenLines = 40;
const QString kReturn = QStringLiteral("\r");

} // namespace

// --- writing into the terminal ---

bool TerminalViewModel::agentHoldsTerminal() const {
    return isAgentProcessRunning_ && !shellExited_ && !bridge_->shellInForeground();
}

bool TerminalViewModel::reaches(Recipient recipient) const {
    if (recipient == Recipient::agent) {
        return agentHoldsTerminal();
    }
    return !shellExited_ && bridge_->shellInForeground();
}

void TerminalViewModel::drawNote(const QString &note) {
    bridge_->display(note);
}

bool TerminalViewModel::typeFor(Recipient recipient, const QString &text) {
    if (!reaches(recipient)) {
        return false;
    }
    // What a model, the dashboard or the chat wrote arrives as plain
    // characters: a control character in it would act as a key on the agent
    // or on the line editor behind it.
    bridge_->sendRaw(text::typableLine(text));
    return true;
}

bool TerminalViewModel::pressReturnFor(Recipient recipient) {
    if (!reaches(recipient)) {
        return false;
    }
    bridge_->sendRaw(kReturn);
    return true;
}

void TerminalViewModel::armDelayedReturn(Recipient recipient) {
    QPointer<TerminalViewModel> self(this);
    scheduler_->runAfter(kDelayedReturnSeconds, [self, recipient, epoch = typingEpoch_] {
        if (self && self->typingEpoch_ == epoch) {
            self->pressReturnFor(recipient);
        }
    });
}

void TerminalViewModel::cancelScheduledTyping() {
    ++typingEpoch_;
    heldMessages_.clear();
    setWaitingOnConfirmation(false);
}

bool TerminalViewModel::showsOpenConfirmation() const {
    return isAgentProcessRunning_ && showsConfirmationDialog(bridge_->visibleText(kDialogScreenLines).toLower());
}

bool TerminalViewModel::showsAgentInputBox() const {
    const QString screen = bridge_->visibleText(kDialogScreenLines).toLower();
    return showsReplPrompt(screen) && !showsConfirmationDialog(screen);
}

// --- text held while a confirmation is open ---

bool TerminalViewModel::deliverToAgent(const QString &note, const QString &line, AgentSubmit submit) {
    if (!agentHoldsTerminal()) {
        return false;
    }
    // Behind earlier text it keeps its turn: the armed look delivers it.
    const bool othersWait = !heldMessages_.isEmpty();
    heldMessages_.append({note, line, submit});
    if (!othersWait) {
        deliverHeldMessages();
    }
    return true;
}

void TerminalViewModel::deliverHeldMessages() {
    if (heldMessages_.isEmpty()) {
        return;
    }
    // What was meant for the agent never reaches the shell it left behind.
    if (!agentHoldsTerminal()) {
        heldMessages_.clear();
        setWaitingOnConfirmation(false);
        return;
    }
    // Typed now, the text and its Return would answer the question. Once
    // held, it waits for the input box too: an agent the user has answered
    // may go on to ask the next question.
    if (showsOpenConfirmation() || (waitingOnConfirmation_ && !showsAgentInputBox())) {
        setWaitingOnConfirmation(true);
        armHeldMessagePoll();
        return;
    }
    setWaitingOnConfirmation(false);
    const HeldMessage message = heldMessages_.takeFirst();
    if (!message.note.isEmpty()) {
        drawNote(message.note);
    }
    typeFor(Recipient::agent, message.line);
    if (message.submit == AgentSubmit::atOnce) {
        pressReturnFor(Recipient::agent);
    } else {
        armDelayedReturn(Recipient::agent);
    }
    // The next one after this one's Return, and after a look at the screen.
    if (!heldMessages_.isEmpty()) {
        armHeldMessagePoll();
    }
}

void TerminalViewModel::armHeldMessagePoll() {
    if (heldPollArmed_) {
        return;
    }
    heldPollArmed_ = true;
    QPointer<TerminalViewModel> self(this);
    // A Stop empties the queue (cancelScheduledTyping): only what was held
    // since is delivered.
    scheduler_->runAfter(kHeldMessagePollSeconds, [self] {
        if (self) {
            self->heldPollArmed_ = false;
            self->deliverHeldMessages();
        }
    });
}

void TerminalViewModel::setWaitingOnConfirmation(bool waiting) {
    assignIfChanged(this, waitingOnConfirmation_, waiting, &TerminalViewModel::waitingOnConfirmationChanged);
}

bool TerminalViewModel::agentLooksBusy() const {
    return liveActivity_.isThinking || !liveActivity_.actions.isEmpty() || liveActivity_.tokenEstimate > 0 ||
           liveActivity_.isWorkflow;
}

bool TerminalViewModel::userIsTyping() const {
    const QDateTime last = bridge_->lastUserKeystrokeAt();
    return last.isValid() && static_cast<double>(last.msecsTo(now())) / 1000.0 < kUserTypingSeconds;
}

// --- supervision ---

QFuture<std::optional<SupervisionDecision>> TerminalViewModel::superviseOnce(const QString &goal, bool seemsIdle,
                                                                             const QString &peerContext) {
    // The screen goes into the model's prompt: only an agent's own screen
    // does, never what a bare shell or another program shows.
    if (!agentHoldsTerminal()) {
        return QtFuture::makeReadyFuture(std::optional<SupervisionDecision>());
    }
    QPointer<TerminalViewModel> self(this);
    return requestSupervision(goal, seemsIdle, peerContext)
        .then(QCoreApplication::instance(),
              [self, epoch = typingEpoch_](const std::optional<SupervisionDecision> &decision) {
                  // Typing and busy state are judged now, after the call; a Stop
                  // meanwhile leaves the decision untyped.
                  if (self && decision && self->typingEpoch_ == epoch) {
                      self->applySupervision(*decision);
                  }
                  return decision;
              });
}

QFuture<std::optional<SupervisionDecision>> TerminalViewModel::requestSupervision(const QString &goal, bool seemsIdle,
                                                                                  const QString &peerContext) {
    const QString screen = bridge_->visibleText(kSupervisionScreenLines);
    const QString folder = modelFolder();
    const QString prompt = GoalEngine::supervisePrompt(goal, screen, folder, seemsIdle, peerContext);
    const GoalEngine::ModelCall call = GoalEngine::ModelCall::with(prompt, modelCallIndex::supervision, folder);
    return goalEngine_->askForText(call).then(
        QtFuture::Launch::Sync, [](const std::optional<QString> &reply) -> std::optional<SupervisionDecision> {
            const std::optional<QString> object = reply ? ClaudeRunner::extractJSON(*reply) : std::nullopt;
            return object ? GoalEngine::parseSupervision(*object) : std::nullopt;
        });
}

void TerminalViewModel::applySupervision(const SupervisionDecision &decision) {
    const QDateTime at = now();
    const InterventionVerdict verdict = interventionGovernor_.decide(
        decision.intervention, decision.complete, agentHoldsTerminal(), userIsTyping(), agentLooksBusy(), at,
        afkLastInterventionAt_, afkLastInterventionText_, afkInterventionCount_);
    const QString echo = QStringLiteral("\r\n[supervisor \u2192 ") + title_ + QStringLiteral("] ");
    switch (verdict) {
    case InterventionVerdict::send:
        // The governor's facts were read just now; the write checks again.
        if (!reaches(Recipient::agent) || showsOpenConfirmation()) {
            return;
        }
        afkLastInterventionAt_ = at;
        afkLastInterventionText_ = decision.intervention;
        ++afkInterventionCount_;
        drawNote(echo + text::typableLine(decision.intervention) + QStringLiteral("\r\n"));
        typeFor(Recipient::agent, decision.intervention);
        armDelayedReturn(Recipient::agent);
        return;
    case InterventionVerdict::capReached:
        if (!afkDidEscalate_) {
            afkDidEscalate_ = true;
            drawNote(echo + QStringLiteral("Tried ") + QString::number(afkInterventionCount_) +
                     QStringLiteral(" times without this landing \u2014 leaving it to you.\r\n"));
        }
        return;
    case InterventionVerdict::skip:
    case InterventionVerdict::coolingDown:
    case InterventionVerdict::duplicate:
    case InterventionVerdict::deferred:
        return;
    }
}

void TerminalViewModel::resetAFKIntervention() {
    afkLastInterventionAt_ = QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    afkLastInterventionText_.clear();
    afkInterventionCount_ = 0;
    afkDidEscalate_ = false;
}

bool TerminalViewModel::sendSupervisorMessage(const QString &message, const QString &label) {
    // One line of plain characters: a line break inside would submit the
    // message early, a control character act as a key.
    const QString line = text::trimmedSpacesAndTabs(text::typableLine(message));
    if (line.isEmpty()) {
        return false;
    }
    return deliverToAgent(QStringLiteral("\r\n[") + label + QStringLiteral(" \u2192 ") + title_ + QStringLiteral("] ") +
                              line + QStringLiteral("\r\n"),
                          line, AgentSubmit::atOnce);
}

} // namespace korvane
