// A session speaking to the agent in its terminal: the supervision step,
// the orchestration's own messages, and the two ways of writing that both
// use: a note drawn on screen, and our own commands typed at the shell's
// prompt (text for the agent goes through AgentConversation).
#include "Models/AgentConversation.h"
#include "Models/ShellInput.h"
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
constexpr double kUserTypingSeconds = 4.0;
constexpr int kSupervisionScreenLines = 60;
// What a pass types, once, to an agent whose turn ended on its tool's error.
const QString kToolErrorNudge = QStringLiteral("Your last request ended on an error from the model's service, "
                                               "not on finished work: try it again, then carry on with the task.");

} // namespace

// --- speaking to the agent ---

bool TerminalViewModel::agentHoldsTerminal() const {
    return input_->keys().agentHoldsTerminal();
}

bool TerminalViewModel::showsOpenConfirmation() const {
    return input_->keys().questionOpen();
}

bool TerminalViewModel::deliverToAgent(const QString &note, const QString &line, std::function<void()> onTaken) {
    return input_->deliver(note, line, std::move(onTaken));
}

bool TerminalViewModel::waitingOnConfirmation() const {
    return input_->waiting();
}

std::optional<QString> TerminalViewModel::agentTextHold() const {
    return input_->holdNote();
}

bool TerminalViewModel::agentTextOnItsWay() const {
    return input_->busy();
}

bool TerminalViewModel::kickoffPending() const {
    return input_->kickoffPending();
}

bool TerminalViewModel::ownTextUnsent() const {
    return input_->ownTextUnsent();
}

void TerminalViewModel::cancelScheduledTyping() {
    input_->cancel();
}

// --- writing into the terminal ---

void TerminalViewModel::drawNote(const QString &note) {
    // An agent's full-screen interface holds the terminal: a note drawn
    // into it would land in the tool's screen, where it reads as the tool's
    // own text. It is said over the terminal instead.
    if (agentHoldsTerminal()) {
        showNotice(note.simplified());
        return;
    }
    bridge_->display(note);
}

bool TerminalViewModel::shellAtPrompt() const {
    return !shellExited_ && bridge_->shellInForeground();
}

bool TerminalViewModel::typeForShell(const QString &command) {
    if (shellExited_ || !shellInput_->typeCharacters(text::typableLine(command))) {
        return false;
    }
    QPointer<TerminalViewModel> self(this);
    scheduler_->runAfter(kDelayedReturnSeconds, [self, epoch = input_->epoch()] {
        if (self && self->input_->epoch() == epoch && !self->shellExited_) {
            self->shellInput_->pressReturn();
        }
    });
    return true;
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
    // Nothing is judged before the kick-off's brief was taken: the screen
    // would show the agent before its task.
    if (!agentHoldsTerminal() || input_->kickoffPending()) {
        return QtFuture::makeReadyFuture(std::optional<SupervisionDecision>());
    }
    QPointer<TerminalViewModel> self(this);
    return requestSupervision(goal, seemsIdle, peerContext)
        .then(QCoreApplication::instance(),
              [self, epoch = input_->epoch()](const std::optional<SupervisionDecision> &decision) {
                  // Typing and busy state are judged now, after the call; a Stop
                  // meanwhile leaves the decision untyped.
                  if (self && decision && self->input_->epoch() == epoch) {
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
    // A program the agent started may hold the terminal when the answer
    // comes back: the agent still runs, and the correction waits for it.
    const bool agentThere = agentHoldsTerminal() || input_->keys().otherProgramInFront();
    const InterventionVerdict verdict = interventionGovernor_.decide(
        decision.intervention, decision.complete, agentThere, userIsTyping(), agentLooksBusy(), at,
        afkLastInterventionAt_, afkLastInterventionText_, afkInterventionCount_);
    const QString echo = QStringLiteral("\r\n[supervisor \u2192 ") + title_ + QStringLiteral("] ");
    switch (verdict) {
    case InterventionVerdict::send:
        // The governor's facts were read just now; the write checks again
        // when its turn comes. Behind the app's own text, a busy screen or a
        // program the agent started it waits; a question or the user's words
        // make it stale, and the row and a note say it was dropped.
        if (!input_->deliverCorrection(echo + text::typableLine(decision.intervention) + QStringLiteral("\r\n"),
                                       decision.intervention)) {
            return;
        }
        afkLastInterventionAt_ = at;
        afkLastInterventionText_ = decision.intervention;
        ++afkInterventionCount_;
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

std::optional<AgentToolError> TerminalViewModel::answerToolError() {
    const std::optional<AgentToolError> error = liveActivity_.error;
    if (!error || error->retrying) {
        return error;
    }
    // Through the governor, as any correction: it is typed only to an idle
    // agent whose user is not typing, and a second error in a row meets the
    // same text as the last correction, which is not typed again.
    SupervisionDecision nudge;
    nudge.summary = liveActivity_.headline;
    nudge.intervention = kToolErrorNudge;
    applySupervision(nudge);
    return error;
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
    return input_->deliver(QStringLiteral("\r\n[") + label + QStringLiteral(" \u2192 ") + title_ +
                               QStringLiteral("] ") + line + QStringLiteral("\r\n"),
                           line);
}

} // namespace korvane
