#pragma once

#include "Models/AFKMode.h"
#include "Models/AutonomousRunHost.h"
#include "Models/ProjectClarify.h"
#include "Models/ProjectPrep.h"
#include "Models/SelfTest.h"
#include "Models/TerminalViewModel.h"
#include "Services/CLIProvider.h"
#include "Services/CompletionGrade.h"
#include "Services/DeviceTarget.h"
#include "Services/ProjectPlan.h"
#include "Services/SelfTestResult.h"
#include "Services/ShellQuote.h"
#include "Services/SupervisionDecision.h"
#include "Services/WorkerActivity.h"
#include "Services/WorkstreamKind.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace korvane {

class GoalEngine;
class StaticSiteServer;
class WebPaneModel;

// The autonomous run: a goal planned into parallel terminals (the clarifying
// questions, the preparation and the launch of a planned project), the
// passes that judge each terminal and type its next step, the grading of
// what a worker claims is done, the countdown of the time budget, and the
// finished app's launch and self-test. It owns the run's state and timers,
// and what the screens show of it: the run's AFKMode, the planned project's
// questions and preparation, the self-test and its page. Everything else it
// reads or asks of the app goes through its host. The hub makes it and
// forwards its operations and signals.
class AutonomousRun : public QObject {
    Q_OBJECT
public:
    AutonomousRun(std::unique_ptr<AutonomousRunHost> host, QObject *parent);
    ~AutonomousRun() override;

    // The run's own model calls (plans, splits, grades, self-tests), logged
    // as "AFK".
    GoalEngine &engine() const { return *engine_; }

    // What the run shows: its terminals, instruction, budget and status.
    AFKMode &mode() const { return *mode_; }
    // The page the finished site's self-test loads and judges; what its
    // dialogs say goes into the self-test's notes.
    WebPaneModel &selfTestWeb() const { return *selfTestWeb_; }
    const SelfTest &selfTest() const { return selfTest_; }
    void setSelfTest(const SelfTest &selfTest);
    // The planned project's clarifying questions, while they are asked.
    const std::optional<ProjectClarify> &projectClarify() const { return projectClarify_; }
    void setProjectClarify(const std::optional<ProjectClarify> &clarify);
    // The planned project's preparation, while it runs.
    const std::optional<ProjectPrep> &projectPrep() const { return projectPrep_; }
    void setProjectPrep(const std::optional<ProjectPrep> &prep);

    // The run's row of `terminal` says while text for its agent waits on a
    // confirmation, or the pass leaves its agent's question to the user, and
    // what an agent the kick-off launched said as it ended.
    void noteAgentWait(const TerminalViewModel &terminal);

    // ===== planned projects (AutonomousRunPlannedProject.cpp, AutonomousRunProjectPrep.cpp,
    // AutonomousRunProjectLaunch.cpp) =====

    // The preparation pauses this long between its stages, and closes this
    // long after the last one.
    static constexpr double kPrepStagePause = 0.5;
    static constexpr double kPrepClosePause = 0.7;
    // Agent i of a launched project is kicked off 0.6 + 1.2·i s after the
    // launch.
    static constexpr double kProjectKickoffFirst = 0.6;
    static constexpr double kProjectKickoffStagger = 1.2;
    // A planned project runs in 1 to 4 terminals.
    static constexpr int kMaxProjectTerminals = 4;
    // A project folder's name keeps this many words and characters.
    static constexpr int kProjectSlugWords = 3;
    static constexpr int kProjectSlugCharacters = 40;
    static constexpr const char *kProjectNeedsAgentReason =
        "Your project needs an AI agent to build it. Install one to continue.";
    static constexpr const char *kProjectNoAgentNote =
        "\r\n[Orvik] No agent CLI installed. Skipping automatic kickoff for this terminal.\r\n";

    // Starts a planned project from its description: the clarifying
    // questions (unless skipped), then the preparation and the launch.
    // Ignored while a project is being clarified or prepared; without an
    // installed agent tool it asks for one and starts again once one is
    // chosen.
    void beginPlannedProject(const QString &brief, bool skipClarification);
    // Moves on every start and cancel of a planned project; a late reply or
    // step of an earlier project compares it and drops itself.
    quint64 planningGeneration() const { return planningGeneration_; }
    // Takes the answers as one summary, clears the questions and prepares
    // the project with them. Nothing without questions.
    void continueFromClarify();
    // Stops every call of the autonomous brain, clears the questions and the
    // preparation, shows the home page and moves the planning generation.
    void cancelPlannedProject();

    // The texts of the preparation's stages for a plan.
    static QString analysisDetail(const ProjectPlan &plan);
    static QString planSummary(const ProjectPlan &plan);
    static QString planDocDetail(const ProjectPlan &plan);
    static QString checksDetail(const ProjectPlan &plan);
    static QString deviceDetail(ProjectPlan::Device device);
    // "N terminal(s) ready".
    static QString terminalsReadyDetail(int count);
    // The plan used when the model gave none: one general workstream.
    static ProjectPlan fallbackPlan(const QString &brief);
    // One allocation per distinct role of the plan, with the installed
    // tool's model for it.
    QList<ProjectPrep::Allocation> allocations(const ProjectPlan &plan) const;

    // Chooses the terminals of a project of `wanted` workstreams (clamped to
    // 1…4): the open terminals that are idle shells, in list order, then
    // fresh ones for the rest; shows them in a grid of exactly that many
    // and returns them. A terminal that runs anything is never taken.
    QList<TerminalViewModel *> provisionTerminals(int wanted);
    // The shell holds the terminal, no agent runs under it, and it has not
    // exited.
    static bool isIdleShell(const TerminalViewModel &terminal);

    // The folder name for a project: its first three words that are not
    // stop words, lower-cased, joined by "-", at most 40 characters;
    // "project" when none is left.
    static QString projectSlug(const QString &brief);
    // A folder under `root` (the projects root when absent) that does not
    // exist yet: the slug, then the slug with "-2" … "-99", then "-new";
    // none when all of them exist.
    static std::optional<QString> freshProjectDir(const QString &brief, const std::optional<QString> &root,
                                                  const std::function<bool(const QString &)> &exists);
    // Where project folders are made: "OrvikProjects" in the home folder,
    // unless another root was set.
    QString projectsRoot() const;
    void setProjectsRoot(const std::optional<QString> &root) { projectsRoot_ = root; }
    // What a project agent is told: its role brief, the folder it works in
    // (or that it starts from scratch) and the shared plan on one line.
    static QString projectRoleBrief(const QString &role, const QString &instruction,
                                    const std::optional<QString> &folder, const QString &planDoc);

    // ===== autonomous run: grading, plan advance, hand-offs, extra workers (AutonomousRun.cpp) =====

    // The third rejected claim on the same work is accepted unverified.
    static constexpr int kRejectionLimit = 3;
    // A spawned worker's agent is kicked off this long after it opens.
    static constexpr double kSpawnKickoffDelay = 1.5;

    // Every asynchronous step of a run keeps the value it started with and
    // drops its result once this has moved.
    int afkGeneration() const { return afkGeneration_; }
    // Keys of the hand-offs delivered in this run: the target's id, "|" and
    // the text.
    const QSet<QString> &deliveredHandoffs() const { return deliveredHandoffs_; }
    // The command the run's workers must show passing, when it has one.
    const std::optional<QString> &activeRunVerifyCommand() const { return activeRunVerifyCommand_; }
    // What a worker whose claim of done was rejected is told.
    static QString rejectionPushback(const QString &missing, const QString &doneWhen,
                                     const std::optional<QString> &verifyCommand);

    // ===== autonomous run: passes, timers, stop and peek (AutonomousRunPass.cpp, AutonomousRunClock.cpp) =====

    // A pass starts this long after the previous one ended; the countdown
    // looks at the run's end this often.
    static constexpr double kAFKPassInterval = 20.0;
    static constexpr double kAFKCountdownInterval = 1.0;
    // A busy agent is left alone for this many passes in a row.
    static constexpr int kMaxBusySkips = 3;
    // No extra worker is added once this many terminals are attached.
    static constexpr int kMaxAttachedTerminals = 4;

    // A pass is under way.
    bool afkRunning() const { return afkRunning_; }
    const QHash<QUuid, int> &busySkipCounts() const { return busySkipCounts_; }
    const QSet<QUuid> &everCompletedSessionIDs() const { return everCompletedSessionIDs_; }
    bool didLaunchFinishedApp() const { return didLaunchFinishedApp_; }
    ProjectPlan::Device activeRunDevice() const { return activeRunDevice_; }
    const QString &activeRunSpec() const { return activeRunSpec_; }
    const QStringList &activeRunTests() const { return activeRunTests_; }
    int selfTestRounds() const { return selfTestRounds_; }

    // Ends the run: its timers, every step still under way (through the
    // generation), its model calls and its run fields. The status becomes
    // `reason` when one is given. Safe at any time.
    void stopAFK(const std::optional<QString> &reason);
    // Opens, attaches and kicks off one more worker of the running run.
    void spawnParallelTerminal(const QString &instruction);
    // A short model summary of what one attached terminal (or the active
    // one) is doing, into the peek card's fields; ignored while one loads.
    void peekAFK();
    // Opens what the run built: a web site is loaded (served first when it
    // has no server of its own) in selfTestWeb and judged; a mobile app goes
    // to a booted device through the coding agent, or the toolchain card
    // shows when the device tools are missing. Returns at once.
    void launchFinishedApp();

    // The finished site's self-test: the page is judged this long after it
    // loaded, a served site must answer within the deadline, a fix round
    // hides the screen after the pause, and a run gets this many fix rounds.
    static constexpr double kSelfTestJudgeDelay = 3.5;
    static constexpr int kSelfTestServeDeadlineMs = 10000;
    static constexpr double kSelfTestHideDelay = 4.0;
    static constexpr int kSelfTestFixRounds = 2;
    // How much of each terminal's screen is searched for the site's address.
    static constexpr int kFinishedAppScreenLines = 120;

    // ===== autonomous run: start and verification baseline (AutonomousRunStart.cpp) =====

    // Every terminal's kick-off follows this long after its work is known,
    // all of them together.
    static constexpr double kAFKKickoffDelay = 0.4;
    // Why the agent-setup screen opens when a run finds no agent tool.
    static constexpr const char *kAFKNeedsAgentReason =
        "Supervising terminals needs an AI agent. Install one to continue.";
    // The note a terminal shows when no agent tool can be launched for it.
    static constexpr const char *kAFKNoLaunchCommandNote =
        "\r\n[Orvik] No verified agent CLI is available. Kickoff stopped.\r\n";

    // Starts a run over the terminals on screen with the instruction and
    // time budget in afk(): attaches them, gives each its work (its entry in
    // `perTerminal`, keyed by its 1-based position on screen; a share of the
    // instruction the model chooses; or, for a lone terminal, the first task
    // of a plan), kicks each off, and starts the countdown, the passes and the
    // verification baseline. Refuses silently when there is nothing to start;
    // without an agent tool it opens the agent-setup screen instead.
    void startAFK(const std::optional<QMap<int, QString>> &perTerminal, bool projectKickoff);
    // The detections changed: a start waiting for a tool still being checked
    // goes on with the tool found, or ends and asks for one when none is
    // left to check.
    void agentToolsChanged();
    // The prompt words of a verification-command call: the screen's tail
    // this long, from this many rows.
    static constexpr int kVerifyScreenLines = 80;
    static constexpr int kVerifyScreenChars = 2000;

    // What each judged terminal is told of the others; empty for fewer than
    // two terminals.
    static QHash<QUuid, QString> peerContexts(const QString &overallGoal, const QList<TerminalViewModel *> &vms,
                                              const QHash<QUuid, QString> &instructions,
                                              const QHash<QUuid, AFKMode::TerminalAFKState> &states);
    // The last six non-empty lines of a screen as one line.
    static QString recentOutputSnippet(const QString &screen, int maxChars);
    // The summary when it says the terminal is held up, unless it is done.
    static std::optional<QString> blockerText(const SupervisionDecision &decision);

    // ===== agent launch per workstream kind (AutonomousRunLaunchCommands.cpp) =====

    // The command that starts the installed agent tool for `kind`, with its
    // model argument, for a shell of `dialect`; none without an installed
    // tool with a detected path, or when the path cannot be quoted for it.
    std::optional<QString> launchCommand(WorkstreamKind kind, ShellDialect dialect) const;
    // The executable quoted for a shell of `dialect`, the tool's skip flag
    // and the model argument; none for a path that cannot be typed safely
    // into that shell.
    static std::optional<QString> launchCommand(const CLIProvider &provider, const QString &resolvedPath,
                                                WorkstreamKind kind, ShellDialect dialect);
    // The launch command for `kind` quoted for `terminal`'s own shell. When
    // there is none the terminal says why: `noAgentNote` when no tool can
    // be launched, its notice when the path cannot be typed into its shell.
    std::optional<QString> launchCommandIn(TerminalViewModel &terminal, WorkstreamKind kind,
                                           const char *noAgentNote) const;
    // " <flag> <model id>" for the routing table's preferred tool of `kind`,
    // else empty: another tool runs on its own default model.
    static QString modelArg(WorkstreamKind kind, const CLIProvider &provider);
    // The model name shown for `kind`; empty when no tool is installed for it.
    QString modelLabel(WorkstreamKind kind) const;

signals:
    // A planned project's preparation starts, with its brief and the
    // answers to the questions.
    void projectPreparationRequested(const QString &brief, const QString &answers);
    // What the run built is about to be opened.
    void finishedAppLaunchRequested();
    // A pass has carried out what it decided.
    void passFinished();
    void selfTestChanged();
    void projectClarifyChanged();
    void projectPrepChanged();

private:
    AFKMode *mode_ = nullptr;
    WebPaneModel *selfTestWeb_ = nullptr;
    SelfTest selfTest_;
    std::optional<ProjectClarify> projectClarify_;
    std::optional<ProjectPrep> projectPrep_;

    // ----- the finished app and its self-test (AutonomousRunFinishedApp.cpp,
    // AutonomousRunSelfTest.cpp) -----
    friend struct FinishedAppTestAccess;
    QList<TerminalViewModel *> attachedTerminals() const;
    bool looksLikeWebProject() const;
    TerminalViewModel *codingTerminal() const;
    std::optional<QString> resolveWebURL(const TerminalViewModel &terminal) const;
    void launchFinishedWebApp();
    void launchFinishedMobileApp(DeviceTarget::Platform platform);
    void serveSelfTestSite(const QString &folder, quint64 launch);
    void loadSelfTestPage(const QString &url, quint64 launch);
    void runWebSelfTest(quint64 launch);
    void applySelfTestVerdict(const std::optional<SelfTestResult> &result);
    // Ends a round without a verdict: the counters and status stay.
    void leaveSelfTestUnverified(const QString &headline);
    void stopSelfTestServer();
    StaticSiteServer *selfTestServer_ = nullptr;
    // Every launch advances it: the delayed steps of an earlier one stop.
    quint64 selfTestLaunch_ = 0;
    QMetaObject::Connection selfTestLoad_;

    // ----- planned projects (AutonomousRunPlannedProject.cpp, AutonomousRunProjectPrep.cpp,
    // AutonomousRunProjectLaunch.cpp) -----
    friend struct PlannedProjectTestAccess;
    struct ProjectPrepRun;
    void runPlannedProjectPrep(const QString &brief, const QString &answers);
    // Runs `step` after the pause while the preparation is still the one of
    // `run`; a step of a cancelled or replaced project never runs.
    void afterPrepPause(double seconds, const std::shared_ptr<ProjectPrepRun> &run,
                        void (AutonomousRun::*step)(const std::shared_ptr<ProjectPrepRun> &));
    bool prepStillIs(const ProjectPrepRun &run) const;
    void advancePrep(const QString &stage, ProjectPrep::Stage::State state,
                     const std::optional<QString> &detail = std::nullopt);
    void takeProjectPlan(const std::shared_ptr<ProjectPrepRun> &run, const std::optional<ProjectPlan> &plan);
    void prepAnalysisDone(const std::shared_ptr<ProjectPrepRun> &run);
    void prepPlanDocDone(const std::shared_ptr<ProjectPrepRun> &run);
    void prepChecksDone(const std::shared_ptr<ProjectPrepRun> &run);
    void prepDevicesDone(const std::shared_ptr<ProjectPrepRun> &run);
    void prepTerminalsDone(const std::shared_ptr<ProjectPrepRun> &run);
    void prepLaunchDone(const std::shared_ptr<ProjectPrepRun> &run);
    void prepClose(const std::shared_ptr<ProjectPrepRun> &run);
    void launchPlannedProject(const QString &brief, const ProjectPlan &plan,
                              const QList<TerminalViewModel *> &terminals);
    std::optional<QString> prepareProjectDir(const QString &brief, const QList<TerminalViewModel *> &terminals);
    quint64 planningGeneration_ = 0;
    std::optional<QString> projectsRoot_;

    // ----- autonomous run: grading, plan advance, hand-offs, extra workers (AutonomousRun.cpp) -----
    friend struct AutonomousRunTestAccess;
    // A terminal whose supervision decision claims its work is done.
    struct CompletionClaim {
        QUuid id;
        QPointer<TerminalViewModel> terminal;
    };
    // One terminal judged in a pass: its id and the decision, if any.
    struct PassJudgement {
        QUuid sourceID;
        std::optional<SupervisionDecision> decision;
    };
    // Grades every claim at once, then applies the verdicts in finishing
    // order while the run is still `generation`; finishes when all are in.
    QFuture<void> gradeCompletionClaims(const QList<CompletionClaim> &claims, int generation);
    void applyGrade(const QUuid &id, const std::optional<CompletionGrade> &grade, const QString &doneWhen,
                    const std::optional<QString> &verifyCommand, int generation);
    // Closes the current task of a terminal's plan and hands it the next.
    AFKMode::TerminalAFKState advancePlan(const QUuid &id, AFKMode::TerminalAFKState state, bool verified,
                                          int generation);
    void askForTaskDoneWhen(TerminalViewModel &terminal, const QString &taskInstruction, int generation);
    bool runStillIs(int generation) const;
    void storeTerminalState(const QUuid &id, const AFKMode::TerminalAFKState &state);
    void applyHandoffs(const QList<PassJudgement> &results, const QList<TerminalViewModel *> &vms, int pass);
    static constexpr const char *kConfirmationWaitBlocker = "Waiting for you: a confirmation is open";
    static bool agentLooksBusy(const WorkerActivity &activity);
    static bool userTypedRecently(const TerminalViewModel &terminal, const QDateTime &at);
    int afkGeneration_ = 0;
    QSet<QString> deliveredHandoffs_;
    std::optional<QString> activeRunVerifyCommand_;

    // ----- autonomous run: passes, timers, stop and peek (AutonomousRunPass.cpp, AutonomousRunClock.cpp) -----
    struct AFKPassRun;
    void runAFKPass();
    void foldJudgements(const std::shared_ptr<AFKPassRun> &run);
    void finishAFKPass(const std::shared_ptr<AFKPassRun> &run);
    // Leaves a pass whose results are stale; the flag is cleared only for
    // the run the pass belongs to.
    void leaveAFKPass(const AFKPassRun &run);
    // Arms the one-shot pass timer, and with `initial` starts a pass now.
    void scheduleAFKTick(bool initial);
    // Arms the 1 s countdown that ends the run at its time budget.
    void scheduleAFKCountdown();
    void armCountdownTick(quint64 token);
    // Arming a timer anew, or stopping, makes its earlier firings do nothing.
    quint64 afkLoopToken_ = 0;
    quint64 afkCountdownToken_ = 0;
    bool afkRunning_ = false;
    ProjectPlan::Device activeRunDevice_ = ProjectPlan::Device::none;
    QString activeRunSpec_;
    QStringList activeRunTests_;
    bool didLaunchFinishedApp_ = false;
    int selfTestRounds_ = 0;
    QHash<QUuid, int> busySkipCounts_;
    // The exit words each terminal's row was last given as its blocker.
    QHash<QUuid, QString> agentExitBlockers_;
    QSet<QUuid> everCompletedSessionIDs_;

    // ----- autonomous run: start and verification baseline (AutonomousRunStart.cpp) -----
    struct AFKStart;
    // Attaches each terminal with its own instruction and sets the run going
    // from its first pass, with the full time budget ahead of it.
    void beginRunOver(const QList<std::pair<TerminalViewModel *, QString>> &work);
    struct VerificationBaseline;
    // The part of a start that waits on the model: the plan of a lone
    // terminal, then the work of every terminal.
    // The start's terminals are shown as waiting for the tools still being
    // checked; it goes on once one answers.
    void waitForToolAnswer(const std::shared_ptr<AFKStart> &start,
                           const std::optional<QMap<int, QString>> &perTerminal);
    // The start's model calls and kick-offs, with the installed tool.
    void proceedWithTool(const std::shared_ptr<AFKStart> &start, const std::optional<QMap<int, QString>> &perTerminal);
    void planLoneTerminal(const std::shared_ptr<AFKStart> &start);
    void assignAFKWork(const std::shared_ptr<AFKStart> &start);
    // Launches the agent in `terminal`, quoted for its shell, and briefs it.
    void kickOffAFKTerminal(TerminalViewModel &terminal, const QString &instruction, bool projectKickoff);
    // Asks every attached terminal for its definition of done, then the
    // run's verification command; stores only what the run `generation`
    // still is current for. Finishes when it asks nothing more.
    QFuture<void> commitVerificationBaseline(const QString &goal, int generation);
    void askVerifyCommand(const std::shared_ptr<VerificationBaseline> &baseline, qsizetype next);
    // The folder a terminal's model call runs in; none (the private runtime
    // folder) for a terminal that has none.
    static std::optional<QString> modelCallFolder(const TerminalViewModel &terminal);
    // The background part of the latest start; finished once it is over.
    QFuture<void> afkStartTask_;
    // Set while a start waits for a tool's check to answer.
    std::function<void()> toolAnswerWait_;
    std::unique_ptr<AutonomousRunHost> host_;
    std::unique_ptr<GoalEngine> engine_;
};

} // namespace korvane
