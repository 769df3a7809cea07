// The goal loop of one terminal: a goal with a test command runs headless
// iterations of the worker in the session's shell, each judged by the test
// command; a goal without one launches the agent in the terminal once and
// has the model supervise it. Every tick, wait and delayed Return runs on the
// session's scheduler.
#include "Models/AgentConversation.h"
#include "Models/GoalHistoryStore.h"
#include "Models/ShellInput.h"
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Services/BackgroundWork.h"
#include "Services/GoalEngine.h"
#include "Services/HarnessEnvironment.h"
#include "Services/ProcessCancelToken.h"
#include "Services/PytestParser.h"
#include "Services/RuntimeDirectory.h"
#include "Services/ShellQuote.h"
#include "Services/Text.h"
#include "Services/WholeFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>

#include <chrono>
#include <cmath>

namespace korvane {

namespace {

using namespace std::chrono_literals;

// Converted from milliseconds because the scheduler's runAfter is given seconds here.
constexpr double kGoalTickSeconds = TerminalViewModel::kGoalTickMs / 1000.0;
// Supervision waits until the agent has had this long since its launch.
constexpr double kLaunchSettleSeconds = 6;
constexpr int kBriefGoalCharacters = 600;
// A worker ended at its time-out that ignores SIGTERM is killed this much later.
constexpr auto kWorkerKillGrace = 2s;
const QString kFixLabel = QStringLiteral("fix failing tests");
// The second code point is a variation selector that asks for the plain text form of the warning
// sign instead of the colour emoji.
const QString kWarning = QStringLiteral("\u26a0\ufe0e ");

// Starts and ends with a newline, so a note keeps its own line even when the output before it
// stopped mid-line.
QString goalNote(const QString &text) {
    return QStringLiteral("\n[goal] ") + text + QStringLiteral("\n");
}

// Keeps the fraction, so 1500 ms gives 1.5. The result is negative when `to` is earlier than
// `from`.
double secondsBetween(const QDateTime &from, const QDateTime &to) {
    return static_cast<double>(from.msecsTo(to)) / 1000.0;
}

} // namespace

// --- type-level helpers ---

std::optional<QString> TerminalViewModel::interactiveWorkerLaunch(const CLIProvider &provider,
                                                                  const std::optional<QString> &resolvedPath,
                                                                  const QString &quotedDir, ShellDialect dialect) {
    // Without a resolved path the bare binary name is used, and the shell finds it through its own
    // PATH.
    QString executable = provider.binary;
    if (resolvedPath) {
        // Quoting can refuse a path for the given dialect. The launch is then given up as a whole,
        // since an unquoted path could be split or expanded by the shell.
        const std::optional<QString> quoted = shellQuote(*resolvedPath, dialect);
        if (!quoted) {
            return std::nullopt;
        }
        executable = *quoted;
    }
    QStringList parts{executable};
    if (provider.skipPermsFlag) {
        parts << *provider.skipPermsFlag;
    }
    // Joined with && so that the agent does not start in the wrong folder when the cd fails.
    return QStringLiteral("cd ") + quotedDir + QStringLiteral(" && ") + parts.join(u' ');
}

// Builds the headless command line. With binary "tool", prompt flag "-p", no optional flags and
// the quoted path '/run/p.txt', the result is: tool -p "$(cat '/run/p.txt')". The path must arrive
// already quoted, because it is inserted as it is.
QString TerminalViewModel::workerInvocation(const CLIProvider &provider, const QString &quotedPromptPath,
                                            int maxTurns) {
    QStringList parts{provider.binary};
    if (provider.skipPermsFlag) {
        parts << *provider.skipPermsFlag;
    }
    if (provider.maxTurnsFlag) {
        parts << *provider.maxTurnsFlag + u' ' + QString::number(maxTurns);
    }
    // The shell reads the prompt from the file into one argument, whatever
    // characters it holds.
    parts << provider.promptFlag + QStringLiteral(" \"$(cat ") + quotedPromptPath + QStringLiteral(")\"");
    return parts.join(u' ');
}

// An intervention of nothing but whitespace counts as none, so it neither reaches the agent nor
// uses up one of the allowed interventions.
bool TerminalViewModel::shouldDispatchSupervisorIntervention(bool complete, const QString &intervention,
                                                             bool agentRunning) {
    return agentRunning && !complete && !text::trimmedWhitespace(intervention).isEmpty();
}

// Gives a whole percentage from 0 to 100, rounded down: 99.9 becomes 99, 250 becomes 100, and NaN,
// infinity or a negative value becomes 0. The finite check has to come first, since converting NaN
// to int is undefined.
int TerminalViewModel::safeProgressPercent(double progress) {
    if (!std::isfinite(progress) || progress < 0) {
        return 0;
    }
    return int(std::trunc(std::min(progress, 100.0)));
}

// --- the goal tick ---

bool TerminalViewModel::goalTimerRunning() const {
    return goalTickArmed_;
}

// A tick already handed to the scheduler is not withdrawn. It still fires, but finds that the
// chain number it captured is out of date and returns without arming another.
void TerminalViewModel::stopGoalTimer() {
    ++goalTickChain_;
    goalTickArmed_ = false;
}

// Stopping first retires any older chain, so two chains never tick side by side. goalTickArmed_
// only reports the state; the chain number is what decides whether a tick runs.
void TerminalViewModel::startEvaluationLoop() {
    stopGoalTimer();
    setGoalPaused(false);
    goalTickArmed_ = true;
    armGoalTick();
    startActivityLoop();
}

void TerminalViewModel::armGoalTick() {
    QPointer<TerminalViewModel> self(this);
    scheduler_->runAfter(kGoalTickSeconds, [self, chain = goalTickChain_] {
        if (!self || self->goalTickChain_ != chain) {
            return;
        }
        // Armed before the tick's work, because that work may end the goal. stopGoalTimer then
        // invalidates the tick just armed; armed afterwards, it would capture the new chain number
        // and keep ticking after the end.
        self->armGoalTick();
        self->tickGoal();
    });
}

// One step of the loop. A goal with an agent in the terminal goes to supervision; a headless one
// first looks for the end of its worker, then runs the tests, whose result dispatches the next
// worker or ends the goal.
void TerminalViewModel::tickGoal() {
    if (!goalActive_ || goalComplete_) {
        return;
    }
    if (interactiveGoal_) {
        superviseInteractive();
        return;
    }
    // Checked before workerBusy_ is read, so a worker that has finished since the last tick can
    // have its result tested in this same tick.
    checkWorkerSentinel();
    if (workerBusy_) {
        return;
    }
    // A worker ended at its time-out may still be on its way out: the tests
    // run, and the next iteration is typed, only once the shell is back.
    if (!shellAtPrompt()) {
        return;
    }
    // The flag stays set while a test run is out in the background, so later ticks do not start a
    // second one.
    if (!isEvaluating_) {
        evaluateGoal();
    }
}

// --- start and end ---

void TerminalViewModel::startGoal() {
    if (goalActive_) {
        return;
    }
    // Trimmed before the empty check, so a goal made only of spaces starts nothing and leaves the
    // previous goal's results in place.
    setGoal(text::trimmedWhitespace(goal_));
    if (goal_.isEmpty()) {
        return;
    }
    cleanupTempFiles();
    // Background replies and delayed callbacks carry the generation they were started under.
    // Raising it here makes those of an earlier goal drop themselves instead of changing this one.
    ++goalGeneration_;
    setGoalActive(true);
    setGoalComplete(false);
    setGoalStalled(false);
    setGoalPaused(false);
    setIsEvaluating(false);
    setWorkerBusy(false);
    setProgress(0);
    // Holds the number of tests passed in the previous run, not a percentage; applyTestRun
    // compares the next count with it.
    lastProgress_ = 0;
    stalledEvalCount_ = 0;
    evalFailureCount_ = 0;
    setIteration(0);
    goalRecorded_ = false;
    setTestCriteria({});
    setProgressHistory({});
    setGoalSummary(QStringLiteral("Starting\u2026"));
    isSupervising_ = false;
    interactiveBriefSent_ = false;
    pendingDispatchLine_.reset();
    sentinelPath_.clear();
    recordPrompt(goal_, PromptEntry::Kind::goal);
    appendOutput(goalNote(goal_));
    // Comes after the goal is recorded as a prompt and echoed, so a goal refused for want of a CLI
    // still shows in both places.
    if (!goalEngine_->isAvailable()) {
        setGoalSummary(brainProviderName_ + QStringLiteral(" not found. Pick or install a CLI to run goals"));
        setGoalActive(false);
        return;
    }
    debugLog(QStringLiteral("[start] goal=") + goal_ + QStringLiteral(" dir=") + workingDir_ +
             QStringLiteral(" testCmd=") + testCommand_.value_or(QStringLiteral("none")) +
             QStringLiteral(" ptyRunning=") + (didStart_ ? QStringLiteral("true") : QStringLiteral("false")));
    startSessionIfNeeded();
    // The kind of goal is fixed here for the whole run: having a test command makes it headless,
    // even if the command is an empty string.
    interactiveGoal_ = !testCommand_.has_value();
    if (interactiveGoal_) {
        launchInteractiveWorker();
        // The launch can fail at once, for instance when the folder cannot be quoted. It has then
        // cleared goalActive_, and no loop may be started for it.
        if (!goalActive_) {
            return;
        }
    }
    startEvaluationLoop();
}

// Shared ending for both kinds of goal. Callers set progress and summary before it or right after,
// and call recordGoal last, because the record copies those values. The generation stays the same,
// so replies still on their way are turned back by the goalActive_ checks.
void TerminalViewModel::endGoal(GoalEnd how) {
    setWorkerBusy(false);
    if (how == GoalEnd::complete) {
        setGoalComplete(true);
    } else {
        setGoalStalled(true);
    }
    setGoalActive(false);
    interactiveGoal_ = false;
    pendingDispatchLine_.reset();
    stopGoalTimer();
    // A Return or a wait the goal scheduled has nothing left to type into.
    cancelScheduledTyping();
    cleanupTempFiles();
}

// Writes at most one history record per goal: goalRecorded_ is cleared only in startGoal.
// Progress, summary and criteria are read from the members as they stand, so they must be final by
// now.
void TerminalViewModel::recordGoal(GoalRecord::Outcome outcome) {
    if (goalRecorded_ || goal_.isEmpty()) {
        return;
    }
    goalRecorded_ = true;
    GoalRecord record;
    record.id = QUuid::createUuid();
    record.goal = goal_;
    record.outcome = outcome;
    record.iterations = iteration_;
    record.finalProgress = safeProgressPercent(progress_);
    record.summary = goalSummary_;
    for (const TestCriterion &criterion : std::as_const(testCriteria_)) {
        record.criteria.append({criterion.text, criterion.passed});
    }
    record.setFinishedAt(now());
    setGoalHistory(GoalHistoryStore::add(record, preferences_));
}

void TerminalViewModel::setGoalHistory(const QList<GoalRecord> &history) {
    if (goalHistory_ != history) {
        goalHistory_ = history;
        emit goalHistoryChanged();
    }
}

// Does nothing while a goal runs, since clearing the goal text and progress would pull them from
// under the loop.
void TerminalViewModel::resetGoal() {
    if (goalActive_) {
        return;
    }
    setGoalComplete(false);
    setGoalStalled(false);
    setGoalPaused(false);
    setProgress(0);
    setTestCriteria({});
    setProgressHistory({});
    setGoalSummary(QString());
    setGoal(QString());
}

// Only puts the old goal back in the input and switches the mode; the user still has to start it.
// The reset must come before setGoal, because it empties the goal text.
void TerminalViewModel::rerunGoal(const GoalRecord &record) {
    if (goalActive_) {
        return;
    }
    if (goalComplete_ || goalStalled_) {
        resetGoal();
    }
    setMode(AppMode::goal);
    setGoal(record.goal);
}

void TerminalViewModel::harnessStartGoal(const QString &goal) {
    const harness::EnvironmentLookup environment = harness::processEnvironment();
    const std::optional<QString> secondFolder = environment("KORVANE_WORKDIR2");
    const std::optional<QString> secondFor = environment("KORVANE_WORKDIR2_FOR");
    // The second folder applies only when both of its variables are set and the goal contains the
    // marker text. With the marker "beta", the goal "fix beta tests" runs in the second folder and
    // "fix alpha tests" in the first, if that is set.
    if (secondFolder && secondFor && goal.contains(*secondFor)) {
        workingDir_ = *secondFolder;
    } else if (const std::optional<QString> folder = environment("KORVANE_WORKDIR")) {
        workingDir_ = *folder;
    }
    // Left as it was when the variable is missing, so the goal then runs headless or interactive
    // according to the earlier setting.
    if (const std::optional<QString> command = environment("KORVANE_TESTCMD_GOAL")) {
        testCommand_ = *command;
    }
    setMode(AppMode::goal);
    setGoal(goal);
    startGoal();
}

// --- the interactive worker ---

void TerminalViewModel::launchInteractiveWorker() {
    interactiveStartTime_ = now();
    lastOutputTime_ = now();
    interventionCount_ = 0;
    setWorkerBusy(true);
    const qint64 generation = goalGeneration_;
    QPointer<TerminalViewModel> self(this);
    // Used both for a launch that cannot be typed and for an agent that does not become ready. The
    // checks matter in the second case, when the user may have ended this goal or started another
    // meanwhile. It marks the goal neither complete nor stalled and adds no history record.
    const auto giveUp = [self, generation] {
        if (!self || self->goalGeneration_ != generation || !self->goalActive_ || !self->interactiveGoal_) {
            return;
        }
        self->setGoalSummary(self->workerProvider_.name +
                             QStringLiteral(" did not reach its prompt; the goal was not sent"));
        self->setWorkerBusy(false);
        self->setGoalActive(false);
        self->interactiveGoal_ = false;
        self->stopGoalTimer();
        self->cleanupTempFiles();
    };
    // A folder that cannot be quoted leaves the launch line empty as well, so one check below
    // covers both refusals.
    const std::optional<QString> folder = quotedForShell(workingDir_);
    const std::optional<QString> launch = folder ? interactiveWorkerLaunch(workerProvider_, workerExecutablePath_,
                                                                           *folder, shellDialectOf(bridge_->shellPath))
                                                 : std::nullopt;
    if (!launch) {
        giveUp();
        return;
    }
    drawNote(QStringLiteral("\r\n[goal] launching ") + workerProvider_.name +
             QStringLiteral(" in the terminal\u2026\r\n"));
    typeForShell(*launch);
    // The brief is made of the goal as it is at the launch.
    const QString brief = QStringLiteral("Goal: ") + GoalEngine::clampGoal(goal_, kBriefGoalCharacters) +
                          QStringLiteral(". Work autonomously to fully achieve this. When you believe it's done, say "
                                         "so explicitly.");
    awaitAgentReady(
        [self, generation, brief] {
            if (self) {
                self->sendInteractiveBrief(generation, brief);
            }
        },
        giveUp);
}

// Runs after a wait of unknown length, so it first makes sure that the same goal is still active
// and still interactive.
void TerminalViewModel::sendInteractiveBrief(qint64 generation, const QString &brief) {
    if (generation != goalGeneration_ || !goalActive_ || !interactiveGoal_) {
        return;
    }
    // The agent asked something since the wait saw it ready: the brief
    // follows the user's answer, once the input box is back.
    if (!input_->deliver(QString(), brief)) {
        return;
    }
    // Opens supervision: until this is set, superviseInteractive returns at once, so the model
    // never judges an agent that has not been given the goal.
    interactiveBriefSent_ = true;
    // Restarts the idle clock, so the quiet time is counted from the brief and not from the
    // agent's start-up output.
    lastOutputTime_ = now();
}

// Asks the model about the agent's screen only after the agent has gone quiet, and has one request
// out at a time. The answer comes back through applyGoalSupervision.
void TerminalViewModel::superviseInteractive() {
    if (isSupervising_ || !interactiveBriefSent_) {
        return;
    }
    // An agent that left after its brief does no more of the goal; left
    // running, the goal would hold the terminal's input for ever.
    if (shellExited_ || (bridge_->shellInForeground() && !isAgentProcessRunning_)) {
        setGoalSummary(QStringLiteral("Stopped: the agent exited"));
        endGoal(GoalEnd::stalled);
        appendOutput(goalNote(kWarning + QStringLiteral("the agent exited")));
        recordGoal(GoalRecord::Outcome::Stalled);
        return;
    }
    const QDateTime at = now();
    // Both waits must be over: more than the settle time since the launch, and at least the idle
    // threshold since the last output. At exactly 6 seconds after the launch it still waits.
    if (secondsBetween(interactiveStartTime_, at) <= kLaunchSettleSeconds ||
        secondsBetween(lastOutputTime_, at) < kIdleThresholdSeconds) {
        return;
    }
    // Only the agent's own screen goes into the model's prompt.
    if (!agentHoldsTerminal()) {
        return;
    }
    // Cleared when the answer is applied. An answer from an older generation is dropped without
    // clearing it, which is why startGoal resets it too.
    isSupervising_ = true;
    const qint64 generation = goalGeneration_;
    QPointer<TerminalViewModel> self(this);
    // The continuation runs in the application object's thread, not tied to this object's life, so
    // the guarded pointer has to be tested before use.
    requestSupervision(goal_, true, QString())
        .then(QCoreApplication::instance(), [self, generation](const std::optional<SupervisionDecision> &decision) {
            if (self && self->goalGeneration_ == generation) {
                self->applyGoalSupervision(decision);
            }
        });
}

// Turns one answer of the model into an end, a message to the agent, or nothing. The goal may have
// ended while the request was out, so the busy flag is cleared first and the rest is skipped in
// that case.
void TerminalViewModel::applyGoalSupervision(const std::optional<SupervisionDecision> &decision) {
    isSupervising_ = false;
    if (!goalActive_ || goalComplete_ || !interactiveGoal_) {
        return;
    }
    // The interrupt is meant for the agent, not for whatever else may hold
    // the terminal by now.
    const auto interruptWorker = [this] { input_->keys().interrupt(); };
    // No answer is a failure of the supervising model, not of the agent. Single failures are
    // passed over and the next idle tick asks again; only an unbroken row of kMaxEvalFailures
    // stops the goal, since any answer sets the count back to 0.
    if (!decision) {
        ++evalFailureCount_;
        if (evalFailureCount_ >= kMaxEvalFailures) {
            interruptWorker();
            setGoalSummary(QStringLiteral("Stopped: brain could not supervise (is ") + brainProviderName_ +
                           QStringLiteral(" available?)"));
            endGoal(GoalEnd::stalled);
        }
        return;
    }
    evalFailureCount_ = 0;
    setProgress(decision->progress);
    setGoalSummary(decision->summary);
    if (decision->complete) {
        // Overrides the reported figure, so a goal declared complete at 90 still shows and records
        // 100.
        setProgress(100);
        interruptWorker();
        setGoalSummary(decision->summary.isEmpty() ? QStringLiteral("Goal complete") : decision->summary);
        endGoal(GoalEnd::complete);
        appendOutput(goalNote(QStringLiteral("\u2713 ") + goalSummary_));
        recordGoal(GoalRecord::Outcome::Completed);
        return;
    }
    // Whether the agent holds the terminal is judged now, at the write.
    if (!shouldDispatchSupervisorIntervention(false, decision->intervention, agentHoldsTerminal())) {
        return;
    }
    ++interventionCount_;
    // The count already includes this intervention, so with a limit of 3 the fourth one ends the
    // goal and is not delivered.
    if (interventionCount_ > kMaxInterventions) {
        setGoalSummary(QStringLiteral("Stopped after ") + QString::number(kMaxInterventions) +
                       QStringLiteral(" interventions: goal not converging"));
        interruptWorker();
        endGoal(GoalEnd::stalled);
        appendOutput(goalNote(kWarning + QStringLiteral("stopped after ") + QString::number(kMaxInterventions) +
                              QStringLiteral(" interventions")));
        recordGoal(GoalRecord::Outcome::Stalled);
        return;
    }
    // Behind a question the agent asks, it waits for the user's answer.
    input_->deliver(QStringLiteral("\r\n[brain \u2192 worker] ") + text::typableLine(decision->intervention) +
                        QStringLiteral("\r\n"),
                    decision->intervention);
    // Gives the agent a full idle period to react before it is judged again.
    lastOutputTime_ = now();
}

// --- headless iterations ---

void TerminalViewModel::dispatchWorker(const QString &prompt, const QString &label) {
    // The number goes up first because the note and both file names use it. Iteration 0 is the
    // test run before any worker, so the first worker is iteration 1.
    setIteration(iteration_ + 1);
    setWorkerBusy(true);
    workerDispatchTime_ = now();
    const QString number = QString::number(iteration_);
    appendOutput(QStringLiteral("\n[goal] iteration ") + number + QStringLiteral(" (") + label +
                 QStringLiteral("): working\u2026\n"));
    debugLog(QStringLiteral("[dispatch] iter ") + number + QStringLiteral(": ") + label);

    // Ends the goal before recording it, for failures that leave no worker to wait for.
    const auto stop = [this](const QString &why) {
        endGoal(GoalEnd::stalled);
        appendOutput(goalNote(kWarning + why));
        recordGoal(GoalRecord::Outcome::Stalled);
    };
    // The first eight hex digits of the session's id keep terminals apart. An id starting with
    // 1a2b3c4d gives the name qz_prompt_1A2B3C4D_3.txt at iteration 3.
    const QString tag = id_.toString(QUuid::WithoutBraces).left(8).toUpper();
    const std::optional<QString> folder = runtimeDirectory();
    const QString promptPath =
        folder ? *folder + QStringLiteral("/qz_prompt_") + tag + u'_' + number + QStringLiteral(".txt") : QString();
    if (!folder || !writeFileAtomically(promptPath, prompt.toUtf8())) {
        stop(QStringLiteral("could not write the worker prompt"));
        return;
    }
    tempFiles_.append(promptPath);
    sentinelPath_ = *folder + QStringLiteral("/qz_sentinel_") + tag + u'_' + number;
    // Iteration numbers restart with every goal, so a second goal in this session gets the same
    // path again. A file left there would make the new worker look finished at once.
    QFile::remove(sentinelPath_);
    tempFiles_.append(sentinelPath_);

    const std::optional<QString> quotedFolder = quotedForShell(workingDir_);
    const std::optional<QString> quotedPrompt = quotedForShell(promptPath);
    const std::optional<QString> quotedSentinel = quotedForShell(sentinelPath_);
    if (!quotedFolder || !quotedPrompt || !quotedSentinel) {
        stop(kRefusedCommandNotice);
        return;
    }
    // The touch follows a semicolon, so it runs whether the worker succeeds, fails or never starts
    // because the cd failed. The sentinel therefore means only that the line is over; the tests
    // decide what it achieved.
    pendingDispatchLine_ = QStringLiteral("cd ") + *quotedFolder + QStringLiteral(" && ") +
                           workerInvocation(workerProvider_, *quotedPrompt, kWorkerTurnsPerIteration) +
                           QStringLiteral("; touch ") + *quotedSentinel;
    // A first try at once. If the shell is not ready, the line stays pending and
    // checkWorkerSentinel tries again on later ticks.
    typeDispatchLine();
}

void TerminalViewModel::typeDispatchLine() {
    // Typed only into the shell at its prompt; until it is there again the
    // line waits and the iteration's time has not begun.
    if (!pendingDispatchLine_ || shellExited_ || !shellInput_->typeLine(*pendingDispatchLine_)) {
        return;
    }
    pendingDispatchLine_.reset();
    // Replaces the time set at dispatch, so waiting for the prompt does not count towards the
    // worker's time-out.
    workerDispatchTime_ = now();
}

// Clears workerBusy_ when the sentinel appears or the time is up. Either way the tests run next,
// so work done before a time-out still counts.
void TerminalViewModel::checkWorkerSentinel() {
    if (!workerBusy_) {
        return;
    }
    // While the line is untyped there is no worker, so neither the sentinel nor the time-out is
    // looked at.
    if (pendingDispatchLine_) {
        typeDispatchLine();
        return;
    }
    const QString number = QString::number(iteration_);
    if (!sentinelPath_.isEmpty() && QFile::exists(sentinelPath_)) {
        setWorkerBusy(false);
        debugLog(QStringLiteral("[worker-done] iter ") + number + QStringLiteral(" sentinel file seen"));
        return;
    }
    if (secondsBetween(workerDispatchTime_, now()) > kWorkerTimeoutSeconds) {
        setWorkerBusy(false);
        debugLog(QStringLiteral("[worker-timeout] iter ") + number + QStringLiteral(": clearing busy after ") +
                 QString::number(qint64(kWorkerTimeoutSeconds)) + QStringLiteral("s"));
        // The iteration is over: what it left running in the foreground
        // ends, so the next one never runs beside it.
        bridge_->endForegroundJob(kWorkerKillGrace);
    }
}

// --- evaluation by the test command ---

void TerminalViewModel::evaluateGoal() {
    if (testCommand_) {
        evaluateViaTests(*testCommand_);
    }
}

void TerminalViewModel::evaluateViaTests(const QString &command) {
    setIsEvaluating(true);
    // The background job works on these copies, since the members may change while the tests run.
    const QString goal = goal_;
    const QString folder = workingDir_;
    const qint64 generation = goalGeneration_;
    // Made on first use and shared with the job, whose own reference keeps the token alive for the
    // whole run even if this object goes away.
    if (!testRunCancel_) {
        testRunCancel_ = std::make_shared<ProcessCancelToken>();
    }
    QPointer<TerminalViewModel> self(this);
    BackgroundWork::start([self, command, folder, goal, generation, cancel = testRunCancel_] {
        const GoalEngine::TestRun run = GoalEngine::runTestCommand(command, folder, kTestTimeoutSeconds, cancel.get());
        // Brings the result back to the application's thread. The job itself only carries the
        // guarded pointer along; it is tested and used here.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, run, goal, generation] {
                if (!self || self->goalGeneration_ != generation) {
                    return;
                }
                // Cleared even when the goal has ended meanwhile; only the result is then thrown
                // away.
                self->setIsEvaluating(false);
                if (self->goalActive_ && !self->goalComplete_) {
                    self->applyTestRun(run.passed, run.output, goal);
                }
            },
            Qt::QueuedConnection);
    });
}

// Judges one test run: it publishes the figures, then either completes the goal, stops it, or
// dispatches a worker with the test output in its prompt. That dispatch is what keeps the headless
// loop going.
void TerminalViewModel::applyTestRun(bool exitPassed, const QString &output, const QString &goal) {
    const PytestParser::Counts counts = PytestParser::parse(output);
    const bool counted = counts.total >= 1;
    // With 7 of 9 passed this is 77.8, shown as 77 because the display rounds down. Output without
    // any count falls back to the exit status, 100 or 0, which also avoids dividing by zero.
    const double percent = counted ? double(counts.passed) / double(counts.total) * 100.0 : (exitPassed ? 100.0 : 0.0);
    const QString tally = QString::number(counts.passed) + u'/' + QString::number(counts.total);
    const QString number = QString::number(iteration_);
    debugLog(QStringLiteral("[eval] iter ") + number + QStringLiteral(": ") + tally +
             QStringLiteral(" passing \u2192 ") + QString::number(qint64(percent)) + u'%');
    setProgress(percent);
    setTestCriteria(pytestCriteria(output, counts.passed, counts.total));
    if (counted) {
        setGoalSummary(tally + QStringLiteral(" tests passing"));
    } else {
        setGoalSummary(exitPassed ? QStringLiteral("tests green") : QStringLiteral("tests failing"));
    }
    appendOutput(QStringLiteral("[eval] iter ") + number + QStringLiteral(": ") + tally +
                 QStringLiteral(" tests passing (") + QString::number(safeProgressPercent(percent)) +
                 QStringLiteral("%)\n"));
    QList<ProgressPoint> history = progressHistory_;
    history.append(ProgressPoint{QUuid::createUuid(), iteration_, percent, tally + QStringLiteral(" tests")});
    setProgressHistory(history);

    // A pytest run that counted no test ran nothing: not a pass.
    const bool success = exitPassed && (counted || !PytestParser::looksLikePytest(output));
    // The exit status is required even if every counted test passed. A command whose output does
    // not look like pytest may pass on its exit status alone.
    if (success) {
        stalledEvalCount_ = 0;
        lastProgress_ = counts.passed;
        setProgress(100);
        endGoal(GoalEnd::complete);
        const QString what =
            counted ? QStringLiteral("all ") + QString::number(counts.total) + QStringLiteral(" tests green")
                    : QStringLiteral("test command passed");
        appendOutput(goalNote(QStringLiteral("\u2713 ") + what + QStringLiteral(" in ") + number +
                              QStringLiteral(" iteration(s)")));
        recordGoal(GoalRecord::Outcome::Completed);
        return;
    }
    // Compared with the previous run, not with the best so far: counts of 5, 7, 6, 7 give stalls
    // of 0, 1, 0 after the first. The very first run is compared with 0, so a start with no test
    // passing already counts as one stall.
    const int stall = counts.passed > lastProgress_ ? 0 : stalledEvalCount_ + 1;
    std::optional<QString> reason;
    if (stall >= kMaxStall) {
        reason = QStringLiteral("no progress for ") + QString::number(kMaxStall) + QStringLiteral(" iterations");
    } else if (iteration_ >= kMaxIterations) {
        reason = QStringLiteral("stopped after ") + number + QStringLiteral(" iterations");
    }
    stalledEvalCount_ = stall;
    lastProgress_ = counts.passed;
    if (!reason) {
        // Marks the worker busy again, so the ticks go back to waiting for its sentinel before the
        // next test run.
        dispatchWorker(GoalEngine::fixPromptWithTestOutput(goal, output, incrementalMode_), kFixLabel);
        return;
    }
    endGoal(GoalEnd::stalled);
    appendOutput(goalNote(kWarning + *reason + QStringLiteral(" at ") + tally + QStringLiteral(" tests")));
    recordGoal(GoalRecord::Outcome::Stalled);
}

} // namespace korvane
