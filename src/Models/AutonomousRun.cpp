// What an autonomous pass decided, carried out: the grading of done-claims,
// the advance of task plans, hand-offs between terminals and extra worker
// terminals.
#include "Models/AutonomousRun.h"

#include "Models/AssignIfChanged.h"
#include "Models/ModelRoutingTable.h"
#include "Models/SelfTestPageDialogs.h"
#include "Models/TerminalBridge.h"
#include "Models/WebPaneModel.h"
#include "Services/ActionScheduler.h"
#include "Services/ClaudeRunner.h"
#include "Services/GoalEngine.h"
#include "Services/ModelCallIndex.h"
#include "Services/SequentialTaskPlan.h"
#include "Services/Text.h"

#include <QPromise>

#include <variant>

namespace korvane {

namespace {

// The grader reads this many rows of the terminal's screen.
constexpr int kGradeScreenLines = 200;
constexpr int kDoneWhenMaxChars = 240;
// A terminal whose user typed this recently is left alone.
constexpr qint64 kUserTypingMs = 4000;
constexpr int kHandoffProgressChars = 80;
constexpr int kSpawnStatusChars = 60;

const QString kVerifyLabel = QStringLiteral("verify");
const QString kNextTaskLabel = QStringLiteral("next task");

// With 2 attempts and the reason "tests fail" this gives "accepted unverified after 2 attempts:
// tests fail".
QString acceptedUnverified(int attempts, const QString &reason) {
    return QStringLiteral("accepted unverified after ") + QString::number(attempts) + QStringLiteral(" attempts: ") +
           reason;
}

// No reply, a reply without JSON and JSON that parseGrade() turns down all end as no grade, which
// applyGrade() keeps apart from a failed one.
std::optional<CompletionGrade> gradeOf(const std::optional<QString> &reply) {
    const std::optional<QString> object = reply ? ClaudeRunner::extractJSON(*reply) : std::nullopt;
    return object ? GoalEngine::parseGrade(*object) : std::nullopt;
}

} // namespace

AutonomousRun::AutonomousRun(std::unique_ptr<AutonomousRunHost> host, QObject *parent)
    : QObject(parent), mode_(new AFKMode(this)), selfTestWeb_(new WebPaneModel(this)), host_(std::move(host)),
      engine_(std::make_unique<GoalEngine>(QStringLiteral("AFK"))) {
    selfTestWeb_->setDialogPresenter(std::make_shared<SelfTestPageDialogs>([this](const QString &line) {
        // A page that asks in a loop would otherwise grow the notes for as
        // long as it runs.
        constexpr qsizetype kMostNotes = 50;
        if (selfTest_.notes.size() >= kMostNotes) {
            return;
        }
        // The change is made on a copy and handed to setSelfTest(): edited in place, the field
        // would already equal the new value and selfTestChanged would not be emitted.
        SelfTest noted = selfTest_;
        noted.notes.append(line);
        setSelfTest(noted);
    }));
}

void AutonomousRun::setSelfTest(const SelfTest &selfTest) {
    assignIfChanged(this, selfTest_, selfTest, &AutonomousRun::selfTestChanged);
}

void AutonomousRun::setProjectClarify(const std::optional<ProjectClarify> &clarify) {
    assignIfChanged(this, projectClarify_, clarify, &AutonomousRun::projectClarifyChanged);
}

void AutonomousRun::setProjectPrep(const std::optional<ProjectPrep> &prep) {
    assignIfChanged(this, projectPrep_, prep, &AutonomousRun::projectPrepChanged);
}

AutonomousRun::~AutonomousRun() = default;

// One sign of work is enough, since they need not appear together. applyHandoffs() asks this
// before it gives the agent more text.
bool AutonomousRun::agentLooksBusy(const WorkerActivity &activity) {
    return activity.isThinking || !activity.actions.isEmpty() || activity.isWorkflow || activity.tokenEstimate > 0;
}

bool AutonomousRun::userTypedRecently(const TerminalViewModel &terminal, const QDateTime &at) {
    const QDateTime typedAt = terminal.bridge().lastUserKeystrokeAt();
    // A terminal without a keystroke has an invalid time and never counts as typed in. A key 3999
    // ms before `at` is recent, one 4000 ms before is not; a key struck after `at` gives a
    // negative distance and counts as recent.
    return typedAt.isValid() && typedAt.msecsTo(at) < kUserTypingMs;
}

bool AutonomousRun::runStillIs(int generation) const {
    // Work that finishes later carries the generation it began under. The number tells a newer run
    // from the one that asked, and isRunning() covers a run that has stopped without a successor.
    return afkGeneration_ == generation && mode().isRunning();
}

void AutonomousRun::storeTerminalState(const QUuid &id, const AFKMode::TerminalAFKState &state) {
    // Takes the current map and replaces one entry, so changes made to other terminals since the
    // caller took its copy survive. An unknown id is added, which spawnParallelTerminal() relies
    // on and applyGrade() avoids by looking the terminal up first.
    QHash<QUuid, AFKMode::TerminalAFKState> states = mode().terminalStates();
    states.insert(id, state);
    mode().setTerminalStates(states);
}

// --- grading of done-claims ---

QString AutonomousRun::rejectionPushback(const QString &missing, const QString &doneWhen,
                                         const std::optional<QString> &verifyCommand) {
    // When the grader names nothing but whitespace, the agent is told the criterion instead, so
    // the message always has something to work on as long as `doneWhen` does.
    const QString trimmed = text::trimmedWhitespace(missing);
    QString message = QStringLiteral("not done yet \u2014 ") + (trimmed.isEmpty() ? doneWhen : trimmed);
    if (verifyCommand && !verifyCommand->isEmpty()) {
        message += QStringLiteral(" Run `") + *verifyCommand + QStringLiteral("` and show it passing.");
    }
    return message;
}

QFuture<void> AutonomousRun::gradeCompletionClaims(const QList<CompletionClaim> &claims, int generation) {
    // Without claims no continuation would run, and a round started for them would never finish.
    if (claims.isEmpty()) {
        return QtFuture::makeReadyFuture();
    }
    struct Result {
        QUuid id;
        std::optional<CompletionGrade> grade;
        QString doneWhen;
    };
    struct Round {
        QPromise<void> done;
        QList<Result> results; // in finishing order
        qsizetype expected = 0;
    };
    // Shared by the continuations, which keep the promise and the collected results alive after
    // this method has returned.
    auto round = std::make_shared<Round>();
    round->expected = claims.size();
    round->done.start();
    QFuture<void> finished = round->done.future();

    // Every grade of this round is judged against the same command.
    const std::optional<QString> verifyCommand = activeRunVerifyCommand_;
    // What each claim is graded against is fixed here, when the question is asked; applyGrade()
    // reads the states anew before it changes one.
    const QHash<QUuid, AFKMode::TerminalAFKState> states = mode().terminalStates();
    for (const CompletionClaim &claim : claims) {
        QString assignment = mode().instruction();
        QString doneWhen = assignment;
        // A terminal without a state is judged by the run's own instruction, and one without a
        // criterion by the instruction it was given.
        if (const auto found = states.constFind(claim.id); found != states.constEnd()) {
            assignment = found->instruction;
            doneWhen = found->doneWhen.isEmpty() ? found->instruction : found->doneWhen;
        }
        // A claim whose terminal is gone keeps this ready, empty reply and still passes through
        // the chain. Skipping it would leave the round one result short of `expected`, and the
        // returned future would not finish.
        QFuture<std::optional<QString>> reply = QtFuture::makeReadyFuture(std::optional<QString>());
        if (claim.terminal) {
            const QString screen = claim.terminal->bridge().visibleText(kGradeScreenLines);
            const QString prompt = GoalEngine::gradePrompt(assignment, doneWhen, verifyCommand, screen);
            reply = claim.terminal->goalEngine().askForText(
                GoalEngine::ModelCall::with(prompt, modelCallIndex::grade, modelCallFolder(*claim.terminal)));
        }
        // gradeOf() touches no object state, so it may run wherever the reply arrives. The next
        // step names `this` as its context and therefore runs in this object's thread, where the
        // results and the terminal states can be changed without a lock.
        reply.then(QtFuture::Launch::Sync, gradeOf)
            .then(this, [this, round, id = claim.id, doneWhen, verifyCommand,
                         generation](const std::optional<CompletionGrade> &grade) {
                round->results.append({id, grade, doneWhen});
                // With three claims the first two grades to arrive are only stored; the third
                // applies all three.
                if (round->results.size() < round->expected) {
                    return;
                }
                // One check once every grade is in: a stopped or restarted
                // run gets none of them.
                if (runStillIs(generation)) {
                    for (const Result &result : std::as_const(round->results)) {
                        applyGrade(result.id, result.grade, result.doneWhen, verifyCommand, generation);
                    }
                }
                // Finished even when the grades were dropped, so that whoever waits for the round
                // is released after a stop as well.
                round->done.finish();
            });
    }
    return finished;
}

void AutonomousRun::applyGrade(const QUuid &id, const std::optional<CompletionGrade> &grade, const QString &doneWhen,
                               const std::optional<QString> &verifyCommand, int generation) {
    const QHash<QUuid, AFKMode::TerminalAFKState> states = mode().terminalStates();
    // The terminal may have lost its state while the grader was at work; its grade is then
    // dropped.
    const auto found = states.constFind(id);
    if (found == states.constEnd()) {
        return;
    }
    AFKMode::TerminalAFKState state = *found;
    // A missing grade changes the verdict alone. The rejection count, the plan and the completion
    // stay as they were, so a failed model call is not held against the agent.
    if (!grade) {
        state.verdict = QStringLiteral("could not verify this pass");
        storeTerminalState(id, state);
        return;
    }
    if (grade->passed) {
        state.verdict = grade->evidence.isEmpty() ? QStringLiteral("verified") : grade->evidence;
        state.blocker.reset();
        // Without a plan the passed claim was the whole assignment. With one it settles only the
        // current task, and advancePlan() decides whether the terminal is complete.
        if (state.plan.isEmpty()) {
            state.complete = true;
            storeTerminalState(id, state);
        } else {
            storeTerminalState(id, advancePlan(id, state, true, generation));
        }
        return;
    }
    state.rejectedClaims += 1;
    // This wording is for the row and the verdict. rejectionPushback() gets the raw `missing`
    // text, because there an empty one brings in the criterion.
    const QString reason = grade->missing.isEmpty() ? QStringLiteral("not verified") : grade->missing;
    // The count was raised above, so a limit of n sends n - 1 claims back to the agent and lets
    // the n-th through as unverified.
    if (state.rejectedClaims < kRejectionLimit) {
        state.progress = QStringLiteral("Not done yet: ") + reason;
        state.verdict = reason;
        state.complete = false;
        storeTerminalState(id, state);
        if (TerminalViewModel *terminal = host_->sessionWithID(id)) {
            terminal->sendSupervisorMessage(rejectionPushback(grade->missing, doneWhen, verifyCommand), kVerifyLabel);
        }
        return;
    }
    // A run never loops on one piece of work for ever.
    if (state.plan.isEmpty()) {
        state.complete = true;
        state.verdict = acceptedUnverified(state.rejectedClaims, reason);
        storeTerminalState(id, state);
        return;
    }
    // advancePlan() leaves the verdict alone, so the reason set here is still in the returned
    // state and can be worded as an unverified acceptance below.
    state.verdict = reason;
    AFKMode::TerminalAFKState advanced = advancePlan(id, state, false, generation);
    // Only the last task completes the terminal. In the middle of a plan the bare reason stays as
    // the verdict while the next task begins.
    if (advanced.complete) {
        advanced.verdict = acceptedUnverified(kRejectionLimit, advanced.verdict);
    }
    storeTerminalState(id, advanced);
}

// --- task-plan advance ---

AFKMode::TerminalAFKState AutonomousRun::advancePlan(const QUuid &id, AFKMode::TerminalAFKState state, bool verified,
                                                     int generation) {
    // Works on its own copy of the state and returns it; storing it is up to applyGrade(). An
    // outcome other than Next means no task is left, which completes the terminal.
    auto [plan, outcome] = SequentialTaskPlan::advance(state.plan, verified);
    const auto *next = std::get_if<SequentialTaskPlan::Next>(&outcome);
    if (next == nullptr) {
        state.plan = plan;
        state.complete = true;
        return state;
    }
    const SequentialTaskPlan::Task &task = next->task;
    TerminalViewModel *terminal = host_->sessionWithID(id);
    // The message goes out before the plan is moved on, so a task counts as begun only if the
    // terminal accepted it. Otherwise the rejection count stays as well: after an advance forced
    // by the limit, the next rejected claim is still at or over it and tries again.
    if (terminal == nullptr || !terminal->sendSupervisorMessage(task.instruction, kNextTaskLabel)) {
        // The plan stays where it was; the next passing claim advances it.
        state.progress = QStringLiteral("Waiting for the agent before starting the next task");
        state.complete = false;
        return state;
    }
    // The answer comes later. Until then the criterion cleared below stays empty, and claims on
    // the new task are graded against its instruction.
    askForTaskDoneWhen(*terminal, task.instruction, generation);
    // The task may wait behind a question: the row says so, as it does for
    // any text held there.
    if (terminal->waitingOnConfirmation()) {
        state.blocker = QString::fromLatin1(kConfirmationWaitBlocker);
    }
    state.instruction = task.instruction;
    // For index 2 in a plan of five tasks the row reads "Task 2/5: " followed by the title.
    state.progress = QStringLiteral("Task ") + QString::number(task.index) + u'/' + QString::number(plan.size()) +
                     QStringLiteral(": ") + task.title;
    state.complete = false;
    state.doneWhen.clear();
    // The limit is counted per task, so rejections of the previous one do not shorten the patience
    // with this one.
    state.rejectedClaims = 0;
    state.plan = plan;
    return state;
}

void AutonomousRun::askForTaskDoneWhen(TerminalViewModel &terminal, const QString &taskInstruction, int generation) {
    // The prompt carries the run's overall instruction beside the task, so the criterion can be
    // worded with the larger goal in view.
    const QString prompt = GoalEngine::doneWhenPrompt(mode().instruction(), taskInstruction);
    terminal.goalEngine()
        .askForText(GoalEngine::ModelCall::with(prompt, modelCallIndex::doneWhen, modelCallFolder(terminal)))
        .then(this, [this, id = terminal.id(), generation](const std::optional<QString> &reply) {
            const std::optional<QString> sentence =
                reply ? GoalEngine::sanitizeDoneWhen(*reply, kDoneWhenMaxChars) : std::nullopt;
            // An unusable answer leaves the criterion as it is, and so does one that arrives after
            // the run has stopped or been replaced.
            if (!sentence || sentence->isEmpty() || !runStillIs(generation)) {
                return;
            }
            // The map is read after the answer came in and only `doneWhen` is changed, so progress
            // and verdicts written during the model call are kept.
            QHash<QUuid, AFKMode::TerminalAFKState> states = mode().terminalStates();
            const auto found = states.find(id);
            if (found == states.end()) {
                return;
            }
            found->doneWhen = *sentence;
            mode().setTerminalStates(states);
        });
}

// --- hand-offs ---

void AutonomousRun::applyHandoffs(const QList<PassJudgement> &results, const QList<TerminalViewModel *> &vms,
                                  int pass) {
    // One moment serves for the whole pass, so each target is measured against the same time.
    const QDateTime at = host_->now();
    for (const PassJudgement &judged : results) {
        if (!judged.decision) {
            continue;
        }
        const SupervisionDecision &decision = *judged.decision;
        // Terminals are numbered from 1 here: of three, 1 to 3 are valid and 3 picks vms.at(2).
        // Zero, a negative number or an empty message means there is nothing to hand over.
        if (decision.handoffTo < 1 || decision.handoffMessage.isEmpty() || decision.handoffTo > vms.size()) {
            continue;
        }
        TerminalViewModel *target = vms.at(decision.handoffTo - 1);
        // A terminal is not handed its own words.
        if (target == nullptr || target->id() == judged.sourceID) {
            continue;
        }
        // Deferred, and not remembered, while the target's user types, its
        // agent works, or no agent holds its terminal: model text is never
        // typed into a bare shell. Behind an open confirmation it waits in
        // the terminal until the question is gone.
        if (userTypedRecently(*target, at) || agentLooksBusy(target->liveActivity()) || !target->agentHoldsTerminal()) {
            continue;
        }
        // The key is the target and the text, not the source: the same message from two terminals
        // reaches one target once, while another target can still get it.
        const QString key = target->id().toString(QUuid::WithoutBraces).toUpper() + u'|' + decision.handoffMessage;
        if (deliveredHandoffs_.contains(key)) {
            continue;
        }
        // Remembered before the agent has taken it, so a later pass that decides the same does not
        // queue a second copy while the first still waits.
        deliveredHandoffs_.insert(key);

        const TerminalViewModel *source = host_->sessionWithID(judged.sourceID);
        const QString sourceName = source ? source->title() : QStringLiteral("another terminal");
        const QString typed =
            text::typableLine(QStringLiteral("[from ") + sourceName + QStringLiteral("] ") + decision.handoffMessage);
        // A Stop ends it in the terminal, typed or still waiting. The row
        // says it was received only once the agent took it.
        const QString received = QStringLiteral("Received from ") + sourceName + QStringLiteral(": ") +
                                 text::prefixCharacters(decision.handoffMessage, kHandoffProgressChars);
        // The callback may run much later. The weak pointer covers this object being gone by then,
        // and the generation keeps a message of an earlier run out of the rows of a newer one.
        QPointer<AutonomousRun> self(this);
        target->deliverToAgent(QStringLiteral("\r\n[brain \u2192 ") + target->title() + QStringLiteral("] ") + typed +
                                   QStringLiteral("\r\n"),
                               typed, [self, id = target->id(), received, generation = afkGeneration_] {
                                   if (!self || self->afkGeneration_ != generation) {
                                       return;
                                   }
                                   QHash<QUuid, AFKMode::TerminalAFKState> states = self->mode().terminalStates();
                                   if (const auto found = states.find(id); found != states.end()) {
                                       found->progress = received;
                                       self->mode().setTerminalStates(states);
                                   }
                               });
        // The status tells of the hand-off at once, unlike the target's row, which waits for the
        // callback.
        mode().setStatus(QStringLiteral("Pass ") + QString::number(pass) + QStringLiteral(" \u00b7 ") + sourceName +
                         QStringLiteral(" \u2192 ") + target->title() + QStringLiteral(": handed off data"));
    }
}

void AutonomousRun::noteAgentWait(const TerminalViewModel &terminal) {
    const QString waiting = QString::fromLatin1(kConfirmationWaitBlocker);
    QHash<QUuid, AFKMode::TerminalAFKState> states = mode().terminalStates();
    const auto state = states.find(terminal.id());
    if (state == states.end()) {
        return;
    }
    // The blockers this note sets are its own to clear; a model's stays.
    const bool ownBlocker =
        !state->blocker || *state->blocker == waiting || *state->blocker == agentExitBlockers_.value(terminal.id());
    // An open confirmation is named first, then held text, then the words about an agent's exit.
    // When none applies the blocker stays empty, which clears one set here earlier.
    std::optional<QString> blocker;
    if (terminal.waitingOnConfirmation()) {
        blocker = waiting;
    } else if (terminal.agentTextHold()) {
        blocker = terminal.agentTextHold();
    } else if (terminal.agentExitWords()) {
        blocker = terminal.agentExitWords();
    }
    // Equal blockers end here too, so an unchanged wait does not write the states again.
    if (!ownBlocker || state->blocker == blocker) {
        return;
    }
    state->blocker = blocker;
    // Remembered per terminal because the hold and exit texts vary: the next call can tell its own
    // blocker from a model's only by comparing. An empty string records that it was cleared.
    agentExitBlockers_.insert(terminal.id(), blocker.value_or(QString()));
    mode().setTerminalStates(states);
}

// --- extra workers ---

void AutonomousRun::spawnParallelTerminal(const QString &instruction) {
    TerminalViewModel *session = host_->newSession();
    host_->ensureTerminalPanes({session});
    QSet<QUuid> attached = mode().attachedSessionIDs();
    // The set does not hold the new terminal yet, hence the one added: with two attached, the
    // split is made for three.
    host_->setSplitForExactCount(int(attached.size()) + 1);
    attached.insert(session->id());
    mode().setAttachedSessionIDs(attached);

    // Neither a criterion nor a plan is set, so the worker is graded against its instruction and
    // its first accepted claim completes it.
    AFKMode::TerminalAFKState state;
    state.title = session->title();
    state.instruction = instruction;
    state.progress = QStringLiteral("Spawned for parallel work, starting\u2026");
    storeTerminalState(session->id(), state);

    session->startSessionIfNeeded();
    // New work on this runner: a cancellation of an earlier run is over.
    if (const std::shared_ptr<ClaudeRunner> &runner = session->goalEngine().claude()) {
        runner->clearCancellation();
    }
    const ModelRoutingTable::Row &row = ModelRoutingTable::row(WorkstreamKind::General);
    session->setRunningRole(row.roleLabel);
    session->setRunningModelLabel(modelLabel(WorkstreamKind::General));

    // Without a launch command no kickoff is scheduled; the terminal stays attached, with its row
    // and the status below.
    if (const std::optional<QString> command =
            launchCommandIn(*session, WorkstreamKind::General,
                            "\r\n[Orvik] No agent CLI installed. This terminal stays a plain shell.\r\n")) {
        const QString brief = TerminalViewModel::roleScopedBrief(row.roleLabel, instruction);
        // The kickoff waits until the session just started has had kSpawnKickoffDelay. In that
        // time the run can stop or restart and either object can go, so all of this is checked
        // when the call fires, not now.
        host_->scheduler().runAfter(kSpawnKickoffDelay,
                                    [self = QPointer<AutonomousRun>(this), weak = QPointer<TerminalViewModel>(session),
                                     instruction, command = *command, brief, generation = afkGeneration_] {
                                        if (self && weak && self->runStillIs(generation)) {
                                            weak->kickoffProject(instruction, command, brief);
                                        }
                                    });
    }
    mode().setStatus(QStringLiteral("Brain spawned ") + session->title() + QStringLiteral(": ") +
                     text::prefixCharacters(instruction, kSpawnStatusChars) + QStringLiteral("\u2026"));
}

} // namespace korvane
