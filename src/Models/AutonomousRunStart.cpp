// The start of an autonomous run: the terminals it attaches, the work each
// one gets and its kick-off; and the verification baseline the run's claims
// of done are later graded against.
#include "Models/AgentToolChecking.h"
#include "Models/AgentToolChoice.h"
#include "Models/AutonomousRun.h"

#include "Models/TerminalBridge.h"
#include "Services/ActionScheduler.h"
#include "Services/ClaudeRunner.h"
#include "Services/GoalEngine.h"
#include "Services/ModelCallIndex.h"
#include "Services/SequentialTaskPlan.h"
#include "Services/TaskDecomposition.h"
#include "Services/Text.h"

#include <QDir>
#include <QPromise>

#include <algorithm>

namespace korvane {

namespace {

// Upper limits handed to the sanitizers of the model's replies: this one for a terminal's
// done-when sentence, the next for the run's verify command.
constexpr int kKickoffDoneWhenMaxChars = 240;
constexpr int kVerifyCommandMaxChars = 80;

bool isBlankText(const QString &text) {
    return text::trimmedWhitespace(text).isEmpty();
}

} // namespace

// What the start keeps while it waits on the model.
struct AutonomousRun::AFKStart {
    // The id is kept beside the guarded pointer because the pointer turns null once the terminal
    // is destroyed, while the id still finds the terminal's entry in the run's states.
    struct Numbered {
        int number = 0; // position on screen, from 1
        QUuid id;
        QPointer<TerminalViewModel> terminal;
    };

    // Started only in proceedWithTool, so finish() belongs to the steps after it; a run that ends
    // while it waits for a tool never touches the promise.
    QPromise<void> done;
    // The value of afkGeneration_ this start was given. Each step resumed after a wait passes it
    // to runStillIs and gives up when the run is no longer the same one.
    int generation = 0;
    bool projectKickoff = false;
    // What the run works towards: the overall instruction, or a lone
    // terminal's own entry.
    QString goal;
    // Keyed by number, like the two maps below. Numbers can have gaps, because a terminal left out
    // of the run still uses up its position.
    QList<Numbered> terminals;
    std::optional<QMap<int, QString>> assignments;
    QMap<int, QString> firstTasks;

    void finish() { done.finish(); }
};

// What the baseline keeps while it waits on the model.
struct AutonomousRun::VerificationBaseline {
    struct Target {
        QUuid id;
        QPointer<TerminalViewModel> terminal;
        QString instruction;
    };
    // One entry is added per reply, with or without a usable sentence, since the number of entries
    // is what tells that the last terminal has answered.
    struct DoneWhen {
        QUuid id;
        std::optional<QString> sentence;
    };

    QPromise<void> done;
    int generation = 0;
    QList<Target> targets;     // in the hub's session order
    QList<DoneWhen> doneWhens; // in finishing order
};

// Turns an empty folder into no folder at all, so a model call is never given an empty path as its
// working folder.
std::optional<QString> AutonomousRun::modelCallFolder(const TerminalViewModel &terminal) {
    const QString folder = terminal.modelFolder();
    return folder.isEmpty() ? std::nullopt : std::optional<QString>(folder);
}

// --- start ---

void AutonomousRun::beginRunOver(const QList<std::pair<TerminalViewModel *, QString>> &work) {
    QSet<QUuid> attached;
    QHash<QUuid, AFKMode::TerminalAFKState> states;
    for (const auto &[terminal, instruction] : work) {
        attached.insert(terminal->id());
        AFKMode::TerminalAFKState state;
        state.title = terminal->title();
        state.instruction = instruction;
        state.progress = QStringLiteral("Getting started\u2026");
        states.insert(terminal->id(), state);
    }
    mode().setAttachedSessionIDs(attached);
    mode().setTerminalStates(states);
    mode().setRunning(true);
    mode().setSummaryVisible(false);
    mode().setPassCount(0);
    mode().setBannerDismissed(false);
    // The duration is in seconds and the clock takes milliseconds: 1800 becomes 1,800,000 ms from
    // now. Multiplying before the cast keeps fractions of a second.
    mode().setEndsAt(host_->now().addMSecs(qint64(mode().duration() * 1000)));
}

// Runs in one go up to the tool check: it picks the terminals, shows the run as started and raises
// the generation. After that it either parks in waitForToolAnswer or goes straight on to
// proceedWithTool.
void AutonomousRun::startAFK(const std::optional<QMap<int, QString>> &perTerminal, bool projectKickoff) {
    const bool hasPerTerminalWork =
        perTerminal && std::any_of(perTerminal->cbegin(), perTerminal->cend(),
                                   [](const QString &work) { return !text::trimmedSpacesAndTabs(work).isEmpty(); });
    const QString overall = mode().instruction();
    // Entries for single terminals are enough to start on their own; canStart judges the overall
    // instruction and the duration only when there are none.
    if (!hasPerTerminalWork && !AFKMode::canStart(overall, mode().duration(), true)) {
        return;
    }
    // The list is asked for again after the detection, as that may have filled it. The start is
    // given up only if it is still empty and no provider is left being checked.
    if (host_->installedProviders().isEmpty()) {
        host_->detectAgentsNow();
        // A tool still being checked is waited for, below, once the run
        // shows its terminals.
        if (host_->installedProviders().isEmpty() &&
            AgentToolChecking::checkingProviders(host_->detections()).isEmpty()) {
            host_->setScreenShown(AutonomousRunHost::Screen::intake, false);
            // Nothing resumes after the sheet: the user starts again.
            host_->requestAgentSetup(QString::fromUtf8(kAFKNeedsAgentReason), nullptr);
            return;
        }
    }

    // A terminal is never worked with an empty goal: without an overall
    // instruction only the terminals with an entry of their own take part.
    const bool onlyOwnWork = hasPerTerminalWork && isBlankText(overall);
    auto start = std::make_shared<AFKStart>();
    QList<TerminalViewModel *> terminals;
    const QList<TerminalViewModel *> shown = host_->onScreenSessions();
    for (qsizetype i = 0; i < shown.size(); ++i) {
        TerminalViewModel *terminal = shown.at(i);
        // Counted over everything on screen, including what is skipped below, so that it matches
        // the keys of perTerminal. With a terminal, a placeholder and a terminal shown, the last
        // one is number 3, not 2.
        const int number = int(i) + 1;
        // The placeholder of an empty hub is on screen but no session.
        if (host_->sessionWithID(terminal->id()) != terminal || terminals.contains(terminal)) {
            continue;
        }
        if (onlyOwnWork && isBlankText(perTerminal->value(number))) {
            continue;
        }
        terminals.append(terminal);
        start->terminals.append({number, terminal->id(), terminal});
    }
    // Leaves before the mode, the panes or the generation are touched, so a run already going is
    // not disturbed.
    if (terminals.isEmpty()) {
        return;
    }
    start->goal = overall;
    // A lone terminal's own entry becomes the goal of the whole run. With the overall text "tidy
    // up" and the entry "fix the tests" for its number, planning and the baseline both work from
    // "fix the tests".
    if (terminals.size() == 1 && perTerminal) {
        const QString own = perTerminal->value(start->terminals.first().number);
        if (!isBlankText(own)) {
            start->goal = own;
        }
    }

    host_->ensureTerminalPanes(terminals);
    // Each terminal shows the shared goal for now; assignAFKWork replaces it with the terminal's
    // own part once that is known.
    QList<std::pair<TerminalViewModel *, QString>> work;
    for (TerminalViewModel *terminal : std::as_const(terminals)) {
        work.append({terminal, start->goal});
    }
    beginRunOver(work);
    const qsizetype count = terminals.size();
    mode().setStatus(count == 1 ? QStringLiteral("Starting\u2026")
                                : QStringLiteral("Routing work to ") + QString::number(count) +
                                      QStringLiteral(" terminals\u2026"));
    host_->setScreenShown(AutonomousRunHost::Screen::intake, false);
    // From here on, replies and delayed kick-offs that belong to an earlier start carry an older
    // number and are dropped by their runStillIs checks.
    start->generation = ++afkGeneration_;
    start->projectKickoff = projectKickoff;
    // The earlier run's command is not this run's.
    activeRunVerifyCommand_.reset();
    // Drops a wait left by an earlier start, so that the next change of the detections cannot
    // resume it.
    toolAnswerWait_ = nullptr;
    if (host_->installedProviders().isEmpty()) {
        waitForToolAnswer(start, perTerminal);
        return;
    }
    proceedWithTool(start, perTerminal);
}

// Parks the start in toolAnswerWait_, which agentToolsChanged calls on each change. The stored
// step stays in place while checks go on and clears itself on the three ways out: the run is over,
// a tool was found, or none is left to check.
void AutonomousRun::waitForToolAnswer(const std::shared_ptr<AFKStart> &start,
                                      const std::optional<QMap<int, QString>> &perTerminal) {
    const QString checking = AgentToolChecking::checkingText(AgentToolChecking::checkingProviders(host_->detections()));
    mode().setStatus(checking);
    QHash<QUuid, AFKMode::TerminalAFKState> states = mode().terminalStates();
    for (AFKMode::TerminalAFKState &state : states) {
        state.progress = checking;
    }
    // terminalStates() was taken as a copy, so the edits above show only once the map is set
    // again.
    mode().setTerminalStates(states);
    // Answered by the detections: a tool found goes on, none left to check
    // ends the run and asks for one. A stop meanwhile drops it.
    toolAnswerWait_ = [this, start, perTerminal] {
        if (!runStillIs(start->generation)) {
            toolAnswerWait_ = nullptr;
            return;
        }
        if (!host_->installedProviders().isEmpty()) {
            toolAnswerWait_ = nullptr;
            QHash<QUuid, AFKMode::TerminalAFKState> states = mode().terminalStates();
            for (AFKMode::TerminalAFKState &state : states) {
                state.progress = QStringLiteral("Getting started\u2026");
            }
            mode().setTerminalStates(states);
            mode().setStatus(start->terminals.size() == 1
                                 ? QStringLiteral("Starting\u2026")
                                 : QStringLiteral("Routing work to ") + QString::number(start->terminals.size()) +
                                       QStringLiteral(" terminals\u2026"));
            proceedWithTool(start, perTerminal);
        } else if (AgentToolChecking::checkingProviders(host_->detections()).isEmpty()) {
            // The wait is cleared before stopAFK and the setup request, so a change of tools they
            // bring about finds nothing to run a second time.
            toolAnswerWait_ = nullptr;
            stopAFK(std::nullopt);
            host_->requestAgentSetup(QString::fromUtf8(kAFKNeedsAgentReason), nullptr);
        } else {
            mode().setStatus(
                AgentToolChecking::checkingText(AgentToolChecking::checkingProviders(host_->detections())));
        }
    };
}

// Does nothing unless a start is parked. The copy keeps the closure and the start it holds alive
// while the step sets toolAnswerWait_ to null.
void AutonomousRun::agentToolsChanged() {
    if (toolAnswerWait_) {
        // The wait may end itself: it runs from a copy.
        const std::function<void()> wait = toolAnswerWait_;
        wait();
    }
}

// Sets up the runners, opens the sessions and then obtains the work split. Both ways of getting
// that split end in the same continuation, which leads to planLoneTerminal or directly to
// assignAFKWork.
void AutonomousRun::proceedWithTool(const std::shared_ptr<AFKStart> &start,
                                    const std::optional<QMap<int, QString>> &perTerminal) {
    // A terminal closed while the run waited for its tool takes no part.
    QList<TerminalViewModel *> terminals;
    for (const AFKStart::Numbered &numbered : std::as_const(start->terminals)) {
        if (numbered.terminal && host_->sessionWithID(numbered.id) == numbered.terminal) {
            terminals.append(numbered.terminal);
        }
    }
    if (terminals.isEmpty()) {
        return;
    }
    const QList<CLIProvider> installed = host_->installedProviders();
    // The selected provider wins if it is installed, taken from the installed list; otherwise the
    // first installed one is used. With B selected and A and C installed, the run uses A.
    CLIProvider tool = host_->provider();
    const auto selected = std::find_if(installed.cbegin(), installed.cend(), [this](const CLIProvider &candidate) {
        return candidate.id == host_->provider().id;
    });
    if (selected != installed.cend()) {
        tool = *selected;
    } else if (!installed.isEmpty()) {
        tool = installed.first();
    }
    const AgentToolChoice::RunnerTool found = AgentToolChoice::runnerTool(host_->detections(), tool);
    // The new runner has to be in place before the cancellation is cleared, since the next call
    // acts on whatever runner the engine holds at that moment.
    engine_->setClaude(std::make_shared<ClaudeRunner>(tool, found.path, found.identity));
    // New work on these runners: a cancellation by an earlier stop is over.
    engine_->claude()->clearCancellation();
    for (TerminalViewModel *terminal : std::as_const(terminals)) {
        // A terminal's own engine may have no runner yet; then there is no cancellation to clear.
        if (const std::shared_ptr<ClaudeRunner> &runner = terminal->goalEngine().claude()) {
            runner->clearCancellation();
        }
        terminal->resetAFKIntervention();
    }
    busySkipCounts_.clear();
    for (TerminalViewModel *terminal : std::as_const(terminals)) {
        terminal->startSessionIfNeeded();
    }

    // The promise is started before its future is handed out, so whoever holds afkStartTask_ sees
    // a start in progress until one of the later steps calls finish().
    start->done.start();
    afkStartTask_ = start->done.future();
    QFuture<std::optional<QMap<int, QString>>> assignments;
    if (perTerminal) {
        // Entries given by the user are wrapped in a finished future, so they skip the model call
        // and still pass through the same generation check below.
        assignments = QtFuture::makeReadyFuture(std::optional<QMap<int, QString>>(*perTerminal));
    } else {
        QList<GoalEngine::TerminalEntry> entries;
        for (const AFKStart::Numbered &numbered : std::as_const(start->terminals)) {
            entries.append({numbered.number, numbered.terminal->title()});
        }
        assignments = engine_->splitInstructions(start->goal, entries);
    }
    // Tied to this object as context, so the continuation runs in its thread and not in the one
    // that delivers the reply.
    assignments.then(this, [this, start](const std::optional<QMap<int, QString>> &assigned) {
        if (!runStillIs(start->generation)) {
            start->finish();
            return;
        }
        start->assignments = assigned;
        // Only a lone terminal with ordinary work gets a task plan. A project kick-off, or a run
        // over several terminals, goes on with the goal and the assignments as they are.
        if (start->terminals.size() == 1 && !start->projectKickoff) {
            planLoneTerminal(start);
        } else {
            assignAFKWork(start);
        }
    });
}

// Asks the model to cut the goal into ordered tasks, stores the plan in the terminal's state and
// passes only the first task on, through firstTasks, to assignAFKWork.
void AutonomousRun::planLoneTerminal(const std::shared_ptr<AFKStart> &start) {
    // No folder given: the call runs in our private runtime folder, never the
    // shared temporary one, where anyone could leave instructions an agent
    // tool reads from its working folder.
    const GoalEngine::ModelCall call = GoalEngine::ModelCall::with(SequentialTaskPlan::decomposePrompt(start->goal),
                                                                   modelCallIndex::taskDecomposition);
    engine_->askForText(call).then(this, [this, start](const std::optional<QString> &reply) {
        std::optional<SequentialTaskPlan::Plan> tasks = reply ? SequentialTaskPlan::parseTasks(*reply) : std::nullopt;
        // No reply, an unreadable one and an empty plan are treated alike: a single task holding
        // the whole goal, so the run still has something to hand out.
        if (!tasks || tasks->isEmpty()) {
            tasks = SequentialTaskPlan::Plan{{QUuid::createUuid(), 1, QStringLiteral("Complete the goal"), start->goal,
                                              SequentialTaskPlan::Status::pending}};
        }
        if (!runStillIs(start->generation)) {
            start->finish();
            return;
        }
        // The plan stored is the one dispatchNext returns, not the one passed in, so the state
        // agrees with the task handed out here.
        const auto [plan, first] = SequentialTaskPlan::dispatchNext(*tasks);
        const AFKStart::Numbered &lone = start->terminals.first();
        QHash<QUuid, AFKMode::TerminalAFKState> states = mode().terminalStates();
        if (const auto found = states.find(lone.id); found != states.end()) {
            found->plan = plan;
            mode().setTerminalStates(states);
        }
        // Without a first task nothing is recorded, and assignAFKWork falls back to the assignment
        // or the goal.
        if (first) {
            start->firstTasks.insert(lone.number, first->instruction);
        }
        assignAFKWork(start);
    });
}

// Settles each terminal's instruction, queues its kick-off, then starts the countdown, the ticks
// and the baseline. All starts that get past the model calls end here.
void AutonomousRun::assignAFKWork(const std::shared_ptr<AFKStart> &start) {
    QHash<QUuid, AFKMode::TerminalAFKState> states = mode().terminalStates();
    for (const AFKStart::Numbered &numbered : std::as_const(start->terminals)) {
        // The first planned task comes before an assignment, and an assignment before the goal.
        // With the goal "ship it", no first task and the assignments {2: "write docs"}, terminal 2
        // gets "write docs" and terminal 1 gets "ship it".
        QString instruction = start->goal;
        if (const auto first = start->firstTasks.constFind(numbered.number); first != start->firstTasks.cend()) {
            instruction = *first;
        } else if (start->assignments && !isBlankText(start->assignments->value(numbered.number))) {
            instruction = start->assignments->value(numbered.number);
        }
        if (const auto found = states.find(numbered.id); found != states.end()) {
            found->instruction = instruction;
        }
        // The delayed call holds copies and guarded pointers instead of the start itself, because
        // the run or the terminal may be gone when it fires.
        host_->scheduler().runAfter(kAFKKickoffDelay, [self = QPointer<AutonomousRun>(this), weak = numbered.terminal,
                                                       instruction, projectKickoff = start->projectKickoff,
                                                       generation = start->generation] {
            // A terminal closed meanwhile, or a run stopped, gets nothing.
            if (self && weak && self->host_->sessionWithID(weak->id()) == weak && self->runStillIs(generation)) {
                self->kickOffAFKTerminal(*weak, instruction, projectKickoff);
            }
        });
    }
    // Must come before the baseline below, which reads each terminal's instruction back from these
    // states.
    mode().setTerminalStates(states);
    const qsizetype count = start->terminals.size();
    mode().setStatus(count == 1 ? QStringLiteral("Working\u2026")
                                : QStringLiteral("Orchestrating ") + QString::number(count) +
                                      QStringLiteral(" terminals\u2026"));
    scheduleAFKCountdown();
    scheduleAFKTick(true);
    // The first pass may have ended the run already (its terminals closed).
    if (runStillIs(start->generation)) {
        commitVerificationBaseline(start->goal, start->generation);
    }
    // Marks the work as assigned, not as done: the delayed kick-offs and the baseline's model
    // calls may still be under way.
    start->finish();
}

// Gives up only when there is neither a launch command nor an installed provider. A project
// kick-off also needs the command and does nothing without it, while an ordinary one goes ahead.
void AutonomousRun::kickOffAFKTerminal(TerminalViewModel &terminal, const QString &instruction, bool projectKickoff) {
    // Quoted for this terminal's own shell.
    const std::optional<QString> launchCommand =
        launchCommandIn(terminal, WorkstreamKind::General, kAFKNoLaunchCommandNote);
    if (!launchCommand && !host_->installedProvider(WorkstreamKind::General)) {
        return;
    }
    if (projectKickoff) {
        if (launchCommand) {
            terminal.kickoffProject(instruction, *launchCommand, std::nullopt);
        }
    } else {
        // Without a line its shell can take, an agent already running
        // there still takes the brief; nothing is launched.
        terminal.sendAFKKickoff(instruction, true, launchCommand);
    }
}

// --- verification baseline ---

QFuture<void> AutonomousRun::commitVerificationBaseline(const QString &goal, int generation) {
    auto baseline = std::make_shared<VerificationBaseline>();
    baseline->generation = generation;
    const QSet<QUuid> attached = mode().attachedSessionIDs();
    const QHash<QUuid, AFKMode::TerminalAFKState> states = mode().terminalStates();
    for (TerminalViewModel *session : std::as_const(host_->sessions())) {
        if (!attached.contains(session->id())) {
            continue;
        }
        // A session without a state yields an empty instruction here and is graded against the
        // run's goal instead.
        const QString own = states.value(session->id()).instruction;
        baseline->targets.append({session->id(), session, own.isEmpty() ? goal : own});
    }
    baseline->done.start();
    QFuture<void> finished = baseline->done.future();
    // With no targets there would be no reply to finish the promise, so it is finished here.
    if (baseline->targets.isEmpty()) {
        baseline->done.finish();
        return finished;
    }

    for (const VerificationBaseline::Target &target : std::as_const(baseline->targets)) {
        const GoalEngine::ModelCall call =
            GoalEngine::ModelCall::with(GoalEngine::doneWhenPrompt(goal, target.instruction), modelCallIndex::doneWhen,
                                        modelCallFolder(*target.terminal));
        target.terminal->goalEngine().askForText(call).then(
            this, [this, baseline, id = target.id](const std::optional<QString> &reply) {
                const std::optional<QString> sentence =
                    reply ? GoalEngine::sanitizeDoneWhen(*reply, kKickoffDoneWhenMaxChars) : std::nullopt;
                // A missing or empty sentence is recorded as none. With three targets, the first
                // two replies only add their entry and return; the third goes on for all of them.
                baseline->doneWhens.append({id, sentence && !sentence->isEmpty() ? sentence : std::nullopt});
                if (baseline->doneWhens.size() < baseline->targets.size()) {
                    return;
                }
                if (!runStillIs(baseline->generation)) {
                    baseline->done.finish();
                    return;
                }
                // Read afresh because the states may have changed during the wait; writing back
                // the copy from the start would undo those changes.
                QHash<QUuid, AFKMode::TerminalAFKState> states = mode().terminalStates();
                for (const VerificationBaseline::DoneWhen &doneWhen : std::as_const(baseline->doneWhens)) {
                    const auto found = states.find(doneWhen.id);
                    if (doneWhen.sentence && found != states.end()) {
                        found->doneWhen = *doneWhen.sentence;
                    }
                }
                mode().setTerminalStates(states);
                // The run already has its verify command, so no terminal's screen is sent to the
                // model for one.
                if (activeRunVerifyCommand_) {
                    baseline->done.finish();
                    return;
                }
                askVerifyCommand(baseline, 0);
            });
    }
    return finished;
}

// Calls itself from its own reply with the next index. If target 0 is closed and target 1 answers
// UNKNOWN, target 2 is asked; past the last one the baseline finishes without a command.
void AutonomousRun::askVerifyCommand(const std::shared_ptr<VerificationBaseline> &baseline, qsizetype next) {
    // One terminal at a time, in the hub's order, until one names a command.
    while (next < baseline->targets.size() && !baseline->targets.at(next).terminal) {
        ++next;
    }
    if (next >= baseline->targets.size() || !runStillIs(baseline->generation)) {
        baseline->done.finish();
        return;
    }
    TerminalViewModel &terminal = *baseline->targets.at(next).terminal;
    // Only the end of the visible text goes into the prompt, so what was printed last is kept when
    // the screen holds more than the limit.
    const QString screen =
        text::suffixCharacters(terminal.bridge().visibleText(kVerifyScreenLines), kVerifyScreenChars);
    const GoalEngine::ModelCall call = GoalEngine::ModelCall::with(
        GoalEngine::verifyCommandPrompt(screen), modelCallIndex::verificationCommand, modelCallFolder(terminal));
    terminal.goalEngine().askForText(call).then(this, [this, baseline, next](const std::optional<QString> &reply) {
        const std::optional<QString> command =
            reply ? GoalEngine::sanitizeVerifyCommand(*reply, kVerifyCommandMaxChars) : std::nullopt;
        if (!command || *command == QStringLiteral("UNKNOWN")) {
            askVerifyCommand(baseline, next + 1);
            return;
        }
        // A command for a run that has since stopped or restarted is not
        // the current run's.
        if (runStillIs(baseline->generation)) {
            activeRunVerifyCommand_ = command;
        }
        // Finished whether or not the command was stored, as a waiting caller must be released for
        // a stopped run too.
        baseline->done.finish();
    });
}

} // namespace korvane
