#pragma once

#include "Models/AppMode.h"
#include "Models/CachedSummary.h"
#include "Models/GoalRecord.h"
#include "Models/ProgressPoint.h"
#include "Models/PromptEntry.h"
#include "Models/SessionEventDetector.h"
#include "Models/SharedTick.h"
#include "Models/Shortcut.h"
#include "Models/TestCriterion.h"
#include "Services/ANSITextParser.h"
#include "Services/ActionScheduler.h"
#include "Services/AgentScreen.h"
#include "Services/CLIProvider.h"
#include "Services/ClaudeRunner.h"
#include "Services/DeviceTarget.h"
#include "Services/InterventionGovernor.h"
#include "Services/ShellQuote.h"
#include "Services/SupervisionDecision.h"
#include "Services/WorkerActivity.h"
#include "terminal/Pty.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace korvane {

class AgentConversation;
class AgentProbe;
struct AgentProbeResult;
class GoalEngine;
class ProcessCancelToken;
class SummaryRefresher;
class HistoryService;
class Preferences;
class ShellInput;
class TerminalBridge;
class WebPaneModel;

// The model of one terminal session: a tab of the sidebar or a pane of a
// split grid. It owns the session's shell connection, shell history, model
// engine and web pane for its whole life; the hub creates it, points it at an
// agent tool, starts it and shuts it down. Everything runs on the main thread.
class TerminalViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(bool userRenamed READ userRenamed WRITE setUserRenamed NOTIFY userRenamedChanged)
    Q_PROPERTY(korvane::AppMode mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(QString goal READ goal WRITE setGoal NOTIFY goalChanged)
    Q_PROPERTY(bool goalActive READ goalActive WRITE setGoalActive NOTIFY goalActiveChanged)
    Q_PROPERTY(bool goalPaused READ goalPaused NOTIFY goalPausedChanged)
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(QString commandInput READ commandInput WRITE setCommandInput NOTIFY commandInputChanged)
    Q_PROPERTY(QString output READ output NOTIFY outputChanged)
    Q_PROPERTY(bool shellExited READ shellExited NOTIFY shellExitedChanged)
    Q_PROPERTY(QStringList suggestions READ suggestions NOTIFY suggestionsChanged)
    Q_PROPERTY(
        int selectedSuggestion READ selectedSuggestion WRITE setSelectedSuggestion NOTIFY selectedSuggestionChanged)
    Q_PROPERTY(QString goalSummary READ goalSummary WRITE setGoalSummary NOTIFY goalSummaryChanged)
    Q_PROPERTY(bool goalComplete READ goalComplete WRITE setGoalComplete NOTIFY goalCompleteChanged)
    Q_PROPERTY(bool isEvaluating READ isEvaluating WRITE setIsEvaluating NOTIFY isEvaluatingChanged)
    Q_PROPERTY(qint64 iteration READ iteration WRITE setIteration NOTIFY iterationChanged)
    Q_PROPERTY(bool workerBusy READ workerBusy WRITE setWorkerBusy NOTIFY workerBusyChanged)
    Q_PROPERTY(bool goalStalled READ goalStalled WRITE setGoalStalled NOTIFY goalStalledChanged)
    Q_PROPERTY(bool timelineExpanded READ timelineExpanded WRITE setTimelineExpanded NOTIFY timelineExpandedChanged)
    Q_PROPERTY(bool incrementalMode READ incrementalMode WRITE setIncrementalMode NOTIFY incrementalModeChanged)
    Q_PROPERTY(QString brainProviderName READ brainProviderName NOTIFY brainProviderNameChanged)
    Q_PROPERTY(bool brainAvailable READ brainAvailable NOTIFY brainAvailableChanged)
    Q_PROPERTY(qint64 brainRunCount READ brainRunCount NOTIFY brainRunCountChanged)
    Q_PROPERTY(QString displayTitle READ displayTitle NOTIFY displayTitleChanged)
    Q_PROPERTY(bool isClaudeRunning READ isClaudeRunning NOTIFY liveActivityChanged)
    Q_PROPERTY(bool isClaudeProcessRunning READ isClaudeProcessRunning NOTIFY isClaudeProcessRunningChanged)
    Q_PROPERTY(bool isAgentProcessRunning READ isAgentProcessRunning NOTIFY isAgentProcessRunningChanged)
    Q_PROPERTY(bool hasHostedAgent READ hasHostedAgent NOTIFY hasHostedAgentChanged)
    Q_PROPERTY(QString sessionSummary READ sessionSummary NOTIFY sessionSummaryChanged)

public:
    // The sidebar badge of a session.
    struct TabActivity {
        enum class Kind { idle, working, complete, stalled, progress };
        Kind kind = Kind::idle;
        int percent = 0; // only for `progress`

        bool operator==(const TabActivity &) const = default;
    };

    static constexpr int kRenderWindow = 60000;
    static constexpr int kMaxShortcuts = 20;
    static constexpr int kSuggestionLimit = 6;
    static constexpr int kGoalTickMs = 6000;
    static constexpr std::chrono::milliseconds kActivityTick{1200};
    // The screen rows the activity tick reads, and those a summary is made of.
    static constexpr int kActivityScreenLines = 80;
    static constexpr int kSummaryScreenLines = 60;
    // How long the folder-trust notice stays up.
    static constexpr double kTrustNoticeSeconds = 6.0;
    // Shown (as long as the trust notice) instead of typing a command that
    // could not be typed safely.
    static inline const QString kRefusedCommandNotice =
        QStringLiteral("Command not typed: it holds characters this shell could act on as keys");
    // Shown instead of typing into a shell whose quoting is not known.
    static inline const QString kUnknownShellNotice =
        QStringLiteral("Command not typed: this shell's quoting is not known");

    using Clock = std::function<QDateTime()>;

    // A session over the standard preferences and the user's shell history.
    explicit TerminalViewModel(QObject *parent = nullptr);
    // The same over the given preferences, with suggestions from `history`,
    // and its shell on `pty` (a new pseudo-terminal when none is given).
    TerminalViewModel(Preferences &preferences, std::unique_ptr<HistoryService> history, QObject *parent = nullptr,
                      std::unique_ptr<Pty> pty = nullptr);
    ~TerminalViewModel() override;

    const QUuid &id() const { return id_; }

    // --- collaborators, created with the session and never replaced ---
    TerminalBridge &bridge() const { return *bridge_; }
    HistoryService &historyService() const { return *historyService_; }
    GoalEngine &goalEngine() const { return *goalEngine_; }
    WebPaneModel &web() const { return *web_; }

    // --- agent tool ---
    // Points the session's model calls, its web pane's and its goal worker at
    // one agent tool; without a path the runner looks for the executable.
    void configureBrain(const CLIProvider &provider, const std::optional<QString> &path,
                        ClaudeRunner::Identity identity = ClaudeRunner::Identity::Known);
    QString brainProviderName() const { return brainProviderName_; }
    bool brainAvailable() const { return brainAvailable_; }
    qint64 brainRunCount() const { return brainRunCount_; }
    std::optional<qint32> lastBrainPID() const { return lastBrainPID_; }
    const CLIProvider &workerProvider() const { return workerProvider_; }
    const std::optional<QString> &workerExecutablePath() const { return workerExecutablePath_; }

    // --- start, restart, teardown ---
    // Wires the bridge once per session. The shell itself starts when the
    // session's terminal is first shown or written to.
    void startSessionIfNeeded();
    // A new shell in the same terminal after the old one exited.
    void restartShell();
    // Ends the session for good: timers, goal loop, temporary files, web
    // pane, bridge forwarding and the shell, in that order.
    void shutdown();

    // --- titles and badge ---
    QString title() const { return title_; }
    void setTitle(const QString &title);
    bool userRenamed() const { return userRenamed_; }
    void setUserRenamed(bool renamed);
    // The program's own title while the session has its default name and the
    // user never renamed it.
    QString displayTitle() const;
    TabActivity tabActivity() const;

    static bool isDefaultTitle(const QString &title);
    // A program title worth showing as a tab title, or nothing for a path,
    // a bare shell name or an empty title.
    static std::optional<QString> autoTitle(const QString &programTitle);
    // The title of a session whose agent tool `toolName` holds the terminal:
    // the tool is named, before the program's own title when that does not
    // name it already ("Gemini · Ready (home)").
    static QString agentTitle(const QString &toolName, const std::optional<QString> &programTitle);
    // The model name to show for an agent launched with `command`.
    static QString modelLabel(const QString &launchCommand);
    // The catalogued tool `launchCommand` starts, the default one for any
    // other command.
    static const CLIProvider &launchedProvider(const QString &launchCommand);

    // --- agent screen tests, for the loops that wait on an agent CLI ---
    // Each reads the screen's structure (AgentScreen), in any letter case.
    // A tool's folder-trust question is open.
    static bool showsTrustPrompt(const QString &screen);
    // A question is open: a first-run question, a sign-in or the agent's
    // permission question.
    static bool showsConfirmationDialog(const QString &screen);
    // The tool's input box is the last thing drawn.
    static bool showsReplPrompt(const QString &screen);

    // --- mode ---
    AppMode mode() const { return mode_; }
    // Pauses or resumes a running goal and remembers the mode for new
    // sessions, also when the mode did not change.
    void setMode(AppMode mode);
    // The simulator or emulator shown in device mode.
    const std::optional<DeviceTarget> &deviceTarget() const { return deviceTarget_; }
    void setDeviceTarget(const std::optional<DeviceTarget> &target);

    // --- launcher commands and the prompt timeline ---
    // Types a command line. One that holds control characters is not typed:
    // the session shows kRefusedCommandNotice instead.
    void runLauncherCommand(const QString &command, bool recordAsLaunch);
    // Types `command` to run in `folder` as the one line
    // "cd <folder> && <command>", so that it runs there or not at all, and
    // remembers `command` as the launch command; without a command, only the
    // change of directory. Nothing when the folder cannot be quoted for this
    // shell (see quotedForShell).
    void runLauncherCommandInFolder(const QString &folder, const std::optional<QString> &command);
    // Tells, instead of typing anything, that `folder` is gone.
    void showMissingFolderNotice(const QString &folder);
    // `word` quoted as one word for this session's shell (see shellQuote);
    // when it cannot be, nothing, and the session shows
    // kRefusedCommandNotice (kUnknownShellNotice for a shell whose quoting
    // is not known), so the caller types nothing.
    std::optional<QString> quotedForShell(const QString &word);
    std::optional<QString> launchCommand() const { return launchCommand_; }
    void recordPrompt(const QString &text, PromptEntry::Kind kind);
    const QList<PromptEntry> &promptTimeline() const { return promptTimeline_; }
    bool timelineExpanded() const { return timelineExpanded_; }
    void setTimelineExpanded(bool expanded);

    // --- command bar, recall and shortcuts ---
    QString commandInput() const { return commandInput_; }
    void setCommandInput(const QString &text);
    const QStringList &suggestions() const { return suggestions_; }
    int selectedSuggestion() const { return selectedSuggestion_; }
    void setSelectedSuggestion(int index);
    void submitCommand();
    // A line from the notebook's input bar: a command for the shell while the
    // shell holds the terminal (what is half-typed at its prompt is emptied
    // first), the user's next words to the agent while one holds it, through
    // its conversation; false, with the reason shown, while anything else
    // runs in front or the shell has exited.
    bool submitNotebookLine(const QString &line);
    void reusePrompt(const PromptEntry &entry);
    const QList<Shortcut> &shortcuts() const { return shortcuts_; }
    void setShortcuts(const QList<Shortcut> &shortcuts);
    void runShortcut(const Shortcut &shortcut);
    void addShortcut(const QString &label, const QString &command, const QString &icon);
    void removeShortcut(const Shortcut &shortcut);
    bool incrementalMode() const { return incrementalMode_; }
    void setIncrementalMode(bool on);

    // --- program-written transcript ---
    QString output() const { return output_; }
    const StyledText &attributedOutput() const { return attributedOutput_; }
    bool shellExited() const { return shellExited_; }

    // --- what the agent in the terminal is doing ---
    // Read from the screen at the last activity tick, while an agent process
    // runs under the shell; empty otherwise, since any program can print
    // what an agent shows.
    const WorkerActivity &liveActivity() const { return liveActivity_; }
    // An agent process runs and its full-screen interface shows: a context
    // percentage, its thinking line, its input box or a workflow.
    bool isClaudeRunning() const;
    // The screen at the last tick looks like an agent's, whatever program
    // drew it: a launcher types into no such terminal.
    bool showsAgentScreen() const;
    // The last context percentage the agent showed, until the shell exits.
    std::optional<qint64> lastContextPercent() const { return lastContextPercent_; }
    // A short notice over the session (the folder-trust question).
    const std::optional<QString> &autoConfirmToast() const { return autoConfirmToast_; }

    // --- the agent process under the shell ---
    // The last probe found a Claude Code conversation under the shell, in
    // the terminal's foreground (one in the background is no agent here).
    bool isClaudeProcessRunning() const { return isClaudeProcessRunning_; }
    // The last probe found any agent tool in the terminal's foreground.
    bool isAgentProcessRunning() const { return isAgentProcessRunning_; }
    // The catalogue id of the agent tool the last probe found in the
    // terminal's foreground ("gemini"); empty when none, or when it could not
    // be told.
    const QString &agentToolID() const { return agentToolID_; }
    // Some probe of this session once found an agent tool; never turns off.
    bool hasHostedAgent() const { return hasHostedAgent_; }
    // When the Claude Code process was last seen to start.
    const std::optional<QDateTime> &claudeStartedAt() const { return claudeStartedAt_; }
    // The last conversation found running here, kept after the agent exits.
    const std::optional<QString> &lastClaudeSessionId() const { return lastClaudeSessionId_; }
    // That agent's working directory at the last probe that found it.
    const std::optional<QString> &lastClaudeCwd() const { return lastClaudeCwd_; }
    // The conversation id the hub pinned into this session's launch command.
    const std::optional<QString> &assignedClaudeSessionID() const { return assignedClaudeSessionID_; }
    void setAssignedClaudeSessionID(const std::optional<QString> &id);
    // Starts one look for the agent under the shell; the answer arrives on a
    // later turn of the event loop. A look still unanswered is not repeated.
    void probeClaudeNow();
    // Types the command that resumes the last conversation seen here, in its
    // own directory. Nothing is typed without a well-formed conversation id.
    void resumeLastClaude();

    // --- speaking to the agent in the terminal ---
    // Everything typed into the agent goes through the session's one
    // AgentConversation, by the calls below: it holds what meets an open
    // question or a busy box, and a Stop or close drops what waits.
    // Typed text reaches only an agent: the last look found one in the
    // terminal's foreground group, that group still holds it, and the shell
    // is alive.
    // Checked at the moment of every write.
    bool agentHoldsTerminal() const;
    // One supervision step: asks the model about the agent's screen, types
    // the correction the governor lets through (or draws the once-only cap
    // note) and hands back the decision; nothing when no agent holds the
    // terminal or the model gave no readable decision.
    QFuture<std::optional<SupervisionDecision>> superviseOnce(const QString &goal, bool seemsIdle,
                                                              const QString &peerContext);
    // An agent runs here and its screen asks the user something: what is
    // typed would answer it, so only the user does.
    bool showsOpenConfirmation() const;
    // Where the agent's screen shows its tool's error, what a supervision
    // pass does instead of judging the screen as work: nothing while the tool
    // retries on its own; once the turn ended on the error, one nudge typed
    // to the agent to try again, the same nudge never twice in a row (the
    // governor's rule). The error, or nothing when none shows.
    std::optional<AgentToolError> answerToolError();
    // See AgentConversation::deliver.
    bool deliverToAgent(const QString &note, const QString &line, std::function<void()> onTaken = {});
    // A note of the app's: drawn into the terminal, never reaching the
    // shell, while the shell holds it; said over it (the notice) while an
    // agent's interface holds it, where it would land in the tool's screen.
    void drawNote(const QString &note);
    // Text for the agent waits on a question the user has to answer.
    bool waitingOnConfirmation() const;
    // What the row says of text that waits for the agent's box, or was
    // typed and not sent (AgentConversation::holdNote).
    std::optional<QString> agentTextHold() const;
    // A text for the agent is on its way, or the app's own text stands
    // unsent in the agent's box (AgentConversation::busy).
    bool agentTextOnItsWay() const;
    // The kick-off's brief was not taken yet: nothing is judged or typed
    // before it (AgentConversation::kickoffPending).
    bool kickoffPending() const;
    // The app's own text stands typed, not sent, in the agent's box
    // (AgentConversation::ownTextUnsent).
    bool ownTextUnsent() const;
    // What the agent a kick-off launched said as it ended ("Claude exited:
    // …"), until an agent runs here again.
    const std::optional<QString> &agentExitWords() const { return agentExitWords_; }
    // Types a message the orchestration decided on, with a note naming the
    // sender, as deliverToAgent does; false (and nothing drawn) for a blank
    // message or no agent.
    bool sendSupervisorMessage(const QString &message, const QString &label);
    const QDateTime &afkLastInterventionAt() const { return afkLastInterventionAt_; }
    const QString &afkLastInterventionText() const { return afkLastInterventionText_; }
    int afkInterventionCount() const { return afkInterventionCount_; }
    bool afkDidEscalate() const { return afkDidEscalate_; }
    // A new autonomous run: no earlier correction counts against it.
    void resetAFKIntervention();
    // Ends the automated work already scheduled into this terminal (kick-off
    // polls and launches, delayed Returns, supervision steps waiting on
    // their model call): none of it types anything from now on. For a Stop;
    // work started afterwards types as usual.
    void cancelScheduledTyping();
    // No summary of the agent's work is asked for until it is next seen
    // idle: for a Stop, after which the run's work costs no more model
    // calls. The work after that is summarized as usual.
    void holdSummaryUntilIdle();

    // --- kick-off: putting a brief into the agent ---
    // Types the brief (as one line) into a running agent, or starts the
    // agent with the launch command and waits for its prompt first.
    void sendAFKKickoff(const QString &brief, bool force, const std::optional<QString> &launchCommand);
    // Starts the agent unless it runs, and types the project's brief (or the
    // role brief) once its prompt has stayed up.
    void kickoffProject(const QString &projectBrief, const QString &launchCommand,
                        const std::optional<QString> &roleBrief);
    // The standard first instruction of a planned project, one line.
    static QString projectKickoffBrief(const QString &brief);
    // Line ends become spaces; spaces and tabs trimmed from both ends.
    static QString flattenedToOneLine(const QString &text);
    const std::optional<QString> &pendingLaunchCommand() const { return pendingLaunchCommand_; }
    int relaunchAttempts() const { return relaunchAttempts_; }

    // --- session events ---
    // Installed by the hub; called on the main thread with each event the
    // activity tick detects. Without it the detector is not advanced.
    std::function<void(SessionEvent)> onSessionEvent;

    // --- cached summary and status line ---
    // The model's summary of what the agent is doing; kept fresh (at most
    // every 20 s) only while the agent works.
    const CachedSummary &cachedSummary() const;
    bool summaryComputing() const;
    // The session's one-line status: the best of summary, activity, last
    // prompt and directory (`directory` as `statusDirectory` words it).
    QString sessionSummary() const;
    static QString summaryLine(const QString &cached, const QString &activityHeadline, bool isThinking,
                               const std::optional<QString> &lastPrompt, const QString &directory, bool shellExited);

    // --- time, injectable for tests ---
    // The clock behind every time stamp and age of the live activity, the
    // probe and the summary.
    void setClock(Clock clock);
    // Where delayed work (the trust notice's end) is scheduled; must outlive
    // the session.
    void setScheduler(ActionScheduler &scheduler);
    // Applies from the next start of the activity loop.
    void setActivityInterval(std::chrono::milliseconds interval);

    // --- goal state ---
    QString goal() const { return goal_; }
    void setGoal(const QString &goal);
    bool goalActive() const { return goalActive_; }
    void setGoalActive(bool active);
    bool goalPaused() const { return goalPaused_; }
    double progress() const { return progress_; }
    void setProgress(double percent);
    const QList<TestCriterion> &testCriteria() const { return testCriteria_; }
    void setTestCriteria(const QList<TestCriterion> &criteria);
    QString goalSummary() const { return goalSummary_; }
    void setGoalSummary(const QString &summary);
    bool goalComplete() const { return goalComplete_; }
    void setGoalComplete(bool complete);
    bool isEvaluating() const { return isEvaluating_; }
    void setIsEvaluating(bool evaluating);
    qint64 iteration() const { return iteration_; }
    void setIteration(qint64 iteration);
    bool workerBusy() const { return workerBusy_; }
    void setWorkerBusy(bool busy);
    bool goalStalled() const { return goalStalled_; }
    void setGoalStalled(bool stalled);
    const QList<ProgressPoint> &progressHistory() const { return progressHistory_; }
    void setProgressHistory(const QList<ProgressPoint> &history);
    const QList<GoalRecord> &goalHistory() const { return goalHistory_; }
    std::optional<QString> runningModelLabel() const { return runningModelLabel_; }
    std::optional<QString> runningRole() const { return runningRole_; }
    QString workingDir() const { return workingDir_; }
    // Where the shell starts; a shell already running stays where it is.
    void setWorkingDir(const QString &directory) { workingDir_ = directory; }
    // A planned project's launch moved this terminal into `folder` (absent:
    // it typed no `cd` here). The start folder stays `workingDir`.
    void noteProjectLaunch(const std::optional<QString> &folder);
    const std::optional<QString> &projectFolder() const { return projectFolder_; }
    // Where the terminal's model calls run and which folder their prompts
    // name: after a project launch its folder, or else the agent's own
    // working folder as the kernel reports it; otherwise `workingDir`. What
    // a program printed about its folder never counts.
    QString modelFolder() const;
    // The folder the shell works in as the system reports it, or, while no
    // shell runs, the folder it starts in. A folder a program reported to
    // the terminal (`TerminalBridge::currentDirectory`) never counts.
    QString shellFolder() const;
    std::optional<QString> testCommand() const { return testCommand_; }
    qint64 goalGeneration() const { return goalGeneration_; }
    bool goalTimerRunning() const;

    // Clears a finished goal's state unless a goal is running.
    void resetGoal();
    // (Re)starts the repeating 6 s goal tick and clears the pause.
    void startEvaluationLoop();

    // --- the autonomous run's workers (TerminalViewModelWorkstream.cpp) ---
    // The brief that keeps an agent to its role among the run's terminals,
    // with its task.
    static QString roleScopedBrief(const QString &role, const QString &roleInstruction);
    void setRunningRole(const std::optional<QString> &role);
    void setRunningModelLabel(const std::optional<QString> &label);

    // --- the goal loop of this terminal ---
    static constexpr int kMaxIterations = 12;
    static constexpr int kWorkerTurnsPerIteration = 8;
    static constexpr double kWorkerTimeoutSeconds = 120;
    static constexpr int kMaxStall = 3;
    static constexpr int kMaxEvalFailures = 4;
    static constexpr double kIdleThresholdSeconds = 8;
    static constexpr int kMaxInterventions = 8;
    static constexpr double kTestTimeoutSeconds = 90;
    // Starts the goal held in `goal`: with a test command, headless
    // iterations of the worker judged by that command; without one, the
    // agent launched in the terminal and supervised every 6 s. Nothing when
    // the goal is blank or one is already running.
    void startGoal();
    // Loads a past goal into this session, in goal mode, without starting it;
    // nothing while a goal runs.
    void rerunGoal(const GoalRecord &record);
    // The command line that starts the agent in `quotedDir` (already quoted
    // for the shell), the executable's path quoted for a shell of `dialect`;
    // nothing when the path cannot be quoted for it.
    static std::optional<QString> interactiveWorkerLaunch(const CLIProvider &provider,
                                                          const std::optional<QString> &resolvedPath,
                                                          const QString &quotedDir, ShellDialect dialect);
    // The headless worker's part of an iteration's command line: the tool
    // reads its prompt from the (already quoted) file as one argument.
    static QString workerInvocation(const CLIProvider &provider, const QString &quotedPromptPath, int maxTurns);
    static bool shouldDispatchSupervisorIntervention(bool complete, const QString &intervention, bool agentRunning);
    // A progress as a whole percentage from 0 to 100; 0 when not finite.
    static int safeProgressPercent(double progress);

    // --- test-harness hooks ---
    // Types text as raw input; a backslash before "r" or "n" means Return.
    void harnessSendRaw(const QString &text);
    // Six sample timeline entries and a frozen sample activity.
    void harnessSeedTimeline();
    // Goal mode with a fixed sample goal state; nothing runs.
    void harnessSwitchToGoalDemo();
    // A real goal, in the folder and with the test command the harness's
    // environment names.
    void harnessStartGoal(const QString &goal);

signals:
    // The bridge's running flag, program title or directory changed.
    void changed();
    void titleChanged();
    void userRenamedChanged();
    void displayTitleChanged();
    void modeChanged();
    void deviceTargetChanged();
    void goalChanged();
    void goalActiveChanged();
    void goalPausedChanged();
    void progressChanged();
    void commandInputChanged();
    void outputChanged();
    void attributedOutputChanged();
    void shellExitedChanged();
    void suggestionsChanged();
    void selectedSuggestionChanged();
    void testCriteriaChanged();
    void goalSummaryChanged();
    void goalCompleteChanged();
    void isEvaluatingChanged();
    void iterationChanged();
    void workerBusyChanged();
    void goalStalledChanged();
    void progressHistoryChanged();
    void goalHistoryChanged();
    void liveActivityChanged();
    void promptTimelineChanged();
    void timelineExpandedChanged();
    void launchCommandChanged();
    void incrementalModeChanged();
    void brainProviderNameChanged();
    void runningModelLabelChanged();
    void runningRoleChanged();
    void brainAvailableChanged();
    void brainRunCountChanged();
    void lastBrainPIDChanged();
    void shortcutsChanged();
    void autoConfirmToastChanged();
    void isClaudeProcessRunningChanged();
    void isAgentProcessRunningChanged();
    void waitingOnConfirmationChanged();
    void agentExitWordsChanged();
    void hasHostedAgentChanged();
    void lastClaudeSessionIdChanged();
    void assignedClaudeSessionIDChanged();
    void cachedSummaryChanged();
    void sessionSummaryChanged();

private:
    friend struct TerminalViewModelTestAccess;

    // The first word of a command line as a POSIX shell splits it.
    static QString firstShellWord(const QString &command);
    // The acceptance checks of a pytest run, each with a fresh id.
    static QList<TestCriterion> pytestCriteria(const QString &output, qint64 passed, qint64 total);

    void restoreFromPreferences();
    void handleModeChange(AppMode previous);
    void recordKeystrokeLine(const QString &line);
    void appendOutput(const QString &text);
    void flushOutput();
    void cleanupTempFiles();
    void debugLog(const QString &line);
    void stopGoalTimer();
    void setGoalPaused(bool paused);
    void setShellExited(bool exited);
    void setSuggestions(const QStringList &suggestions);
    void setLiveActivity(const WorkerActivity &activity);
    // Publishes the screen's activity while an agent process draws it, else
    // the empty activity.
    void publishLiveActivity();
    // An agent process runs here, and the terminal is still held by what the
    // look that found it saw: the screen is then the agent's.
    bool agentDrawsScreen() const;
    void setPromptTimeline(const QList<PromptEntry> &timeline);
    void setBrainAvailable(bool available);
    void noteBrainRunStarted(qint32 pid);
    bool inputHeldByWorker() const;

    // --- live activity ---
    void setUpLiveActivity();
    void resetLiveActivityForNewShell();
    void startActivityLoop();
    void refreshLiveActivity();
    void maybeSurfaceTrustPrompt(const QString &screen);
    void refreshClaudeProcessState();
    void applyProbeResult(const AgentProbeResult &result);
    void setAutoConfirmToast(const std::optional<QString> &toast);
    // Shows `notice` over the session for kTrustNoticeSeconds.
    void showNotice(const QString &notice);
    // Types a launcher line unless it holds a control character (then the
    // session shows kRefusedCommandNotice); whether it was typed.
    bool typeLauncherLine(const QString &line);
    // Says why a line for the shell was not typed.
    void noteShellRefused();
    void noteSessionSummaryInputs();

    // --- writing into the terminal ---
    // The shell holds the terminal at its prompt: our own commands go there.
    bool shellAtPrompt() const;
    // Types our own command as plain characters when the shell is at its
    // prompt now, and its Return 0.3 s later unless a Stop came meanwhile;
    // false, and nothing typed, otherwise.
    bool typeForShell(const QString &command);
    bool agentLooksBusy() const;
    bool userIsTyping() const;
    // The model's decision on the agent's screen as it is now, asked in the
    // terminal's folder; nothing for no reply or an unreadable one. The
    // future completes on a worker thread.
    QFuture<std::optional<SupervisionDecision>> requestSupervision(const QString &goal, bool seemsIdle,
                                                                   const QString &peerContext);
    void applySupervision(const SupervisionDecision &decision);
    // The agent the kick-off launched ended and the shell is back: its last
    // words, once per command cell, in a note and in `agentExitWords`.
    void noteAgentExit(int &reportedCell);
    // Gives the conversation's kick-off wait what it needs of the session.
    void setUpKickoffWait();
    // The last command cell the shell reported, -1 before the first: taken
    // before a launch, so that launchEnded can tell that launch's own end.
    int commandMark() const;
    // The shell holds the terminal again with no child left, and (unless
    // `mark` is AgentConversation::kNoLaunch) ran the launch command after
    // `mark` to its end.
    bool launchEnded(int mark) const;
    // The name of the tool, or of the one the launch command starts.
    QString launchedToolName(const QString &toolID) const;
    void setAgentExitWords(const std::optional<QString> &words);
    // Announces `displayTitle` when it reads otherwise than last announced:
    // lists rebuild their rows on it, and a rebuild under the pointer loses
    // a click, so a report that changes nothing shown says nothing.
    void noteDisplayTitle();
    // Polls as the kick-off does until the agent's prompt has stayed up,
    // answering its first-run questions; then `onReady`, or `onGiveUp` once
    // the polls are over.
    void awaitAgentReady(std::function<void()> onReady, std::function<void()> onGiveUp);
    QDateTime now() const { return clock_(); }

    Preferences &preferences_;
    const QUuid id_ = QUuid::createUuid();
    QString title_ = QStringLiteral("Terminal");
    // The title as last announced by `displayTitleChanged`.
    QString shownTitle_;
    bool userRenamed_ = false;
    AppMode mode_ = AppMode::infinity;
    std::optional<DeviceTarget> deviceTarget_;
    QString goal_;
    bool goalActive_ = false;
    bool goalPaused_ = false;
    double progress_ = 0;
    QString commandInput_;
    QString output_;
    bool shellExited_ = false;
    StyledText attributedOutput_;
    QStringList suggestions_;
    int selectedSuggestion_ = 0;
    QList<TestCriterion> testCriteria_;
    QString goalSummary_;
    bool goalComplete_ = false;
    bool isEvaluating_ = false;
    qint64 iteration_ = 0;
    bool workerBusy_ = false;
    bool goalStalled_ = false;
    QList<ProgressPoint> progressHistory_;
    QList<GoalRecord> goalHistory_;
    WorkerActivity liveActivity_ = WorkerActivity::empty();
    // What the last tick's screen shows, whoever drew it.
    WorkerActivity screenActivity_ = WorkerActivity::empty();
    QList<PromptEntry> promptTimeline_;
    bool timelineExpanded_ = false;
    std::optional<QString> launchCommand_;
    bool incrementalMode_ = true;
    QString brainProviderName_;
    std::optional<QString> runningModelLabel_;
    std::optional<QString> agentExitWords_;
    std::optional<QString> runningRole_;
    bool brainAvailable_ = false;
    qint64 brainRunCount_ = 0;
    std::optional<qint32> lastBrainPID_;
    std::unique_ptr<WebPaneModel> web_;
    QList<Shortcut> shortcuts_;
    std::unique_ptr<TerminalBridge> bridge_;
    // The way the app's own command lines reach the shell; text for the
    // agent goes through `input_`.
    std::unique_ptr<ShellInput> shellInput_;
    std::unique_ptr<HistoryService> historyService_;
    std::unique_ptr<GoalEngine> goalEngine_;
    CLIProvider workerProvider_;
    std::optional<QString> workerExecutablePath_;
    bool didStart_ = false;
    bool suppressSuggestions_ = false;
    // The goal tick re-arms itself on the scheduler; stopping it moves the
    // chain on, so a tick already scheduled does nothing.
    qint64 goalTickChain_ = 0;
    bool goalTickArmed_ = false;
    // The session's place in the activity tick all sessions share.
    std::unique_ptr<SharedTick::Membership> activityTick_;
    QString workingDir_;
    bool launchedProject_ = false;
    std::optional<QString> projectFolder_;
    std::optional<QString> testCommand_;
    qint64 goalGeneration_ = 0;
    QStringList tempFiles_;
    bool activityFrozenForHarness_ = false;
    QList<QMetaObject::Connection> bridgeObserver_;
    QString lastOuterSubmit_;
    QString outputBuffer_;

    // --- live activity, probing, events and summary ---
    Clock clock_;
    TimerActionScheduler defaultScheduler_{this};
    ActionScheduler *scheduler_ = &defaultScheduler_;
    std::chrono::milliseconds activityInterval_ = kActivityTick;
    std::optional<qint64> lastContextPercent_;
    std::optional<QString> autoConfirmToast_;
    bool didSurfaceTrustPrompt_ = false;
    qint64 claudeProbeTick_ = 0;
    bool isClaudeProcessRunning_ = false;
    bool isAgentProcessRunning_ = false;
    QString agentToolID_;
    bool hasHostedAgent_ = false;
    std::optional<QDateTime> claudeStartedAt_;
    std::optional<QString> lastClaudeSessionId_;
    std::optional<QString> lastClaudeCwd_;
    std::optional<QString> assignedClaudeSessionID_;
    SessionEventDetector eventDetector_;
    // The screen revision the tick last read, whether the detector's last
    // look at that screen changed nothing of its own, and whether an agent
    // process ran at that look.
    std::optional<quint64> readScreenRevision_;
    bool eventDetectorSettled_ = false;
    bool detectorSawAgentProcess_ = false;
    std::unique_ptr<AgentProbe> probe_;
    std::unique_ptr<SummaryRefresher> summary_;
    QString sessionSummary_;

    // --- supervision and kick-off ---
    const InterventionGovernor interventionGovernor_{20, 4};
    QDateTime afkLastInterventionAt_ = QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    QString afkLastInterventionText_;
    int afkInterventionCount_ = 0;
    bool afkDidEscalate_ = false;
    std::optional<QString> pendingLaunchCommand_;
    int relaunchAttempts_ = 0;
    std::unique_ptr<AgentConversation> input_;

    // --- the goal loop of this terminal ---
    enum class GoalEnd { complete, stalled };
    void armGoalTick();
    void tickGoal();
    void launchInteractiveWorker();
    void sendInteractiveBrief(qint64 generation, const QString &brief);
    void superviseInteractive();
    void applyGoalSupervision(const std::optional<SupervisionDecision> &decision);
    void dispatchWorker(const QString &prompt, const QString &label);
    void typeDispatchLine();
    void checkWorkerSentinel();
    void evaluateGoal();
    void evaluateViaTests(const QString &command);
    void applyTestRun(bool exitPassed, const QString &output, const QString &goal);
    // Clears the running flags of an ended goal and its temporary files.
    void endGoal(GoalEnd how);
    void recordGoal(GoalRecord::Outcome outcome);
    void setGoalHistory(const QList<GoalRecord> &history);

    bool interactiveGoal_ = false;
    bool goalRecorded_ = false;
    // The brief is in the agent; supervision waits for it.
    bool interactiveBriefSent_ = false;
    bool isSupervising_ = false;
    QDateTime lastOutputTime_;
    QDateTime interactiveStartTime_;
    int interventionCount_ = 0;
    int evalFailureCount_ = 0;
    int stalledEvalCount_ = 0;
    qint64 lastProgress_ = 0;
    QDateTime workerDispatchTime_;
    QString sentinelPath_;
    // An iteration's command line waiting for the shell to hold the
    // terminal again.
    std::optional<QString> pendingDispatchLine_;
    // Ends a test command still running when the session shuts down.
    std::shared_ptr<ProcessCancelToken> testRunCancel_;
};

} // namespace korvane
