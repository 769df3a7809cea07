#pragma once

#include "Models/AFKMode.h"
#include "Models/AgentSetup.h"
#include "Models/AppAppearance.h"
#include "Models/AutonomousRun.h"
#include "Models/LauncherTile.h"
#include "Models/Motion.h"
#include "Models/ProjectClarify.h"
#include "Models/ProjectPrep.h"
#include "Models/RemoteControl.h"
#include "Models/SearchResult.h"
#include "Models/SelfTest.h"
#include "Models/SessionEventDetector.h"
#include "Models/SessionRecord.h"
#include "Models/SplitState.h"
#include "Models/Supervisor.h"
#include "Models/TelegramLink.h"
#include "Models/TelegramReply.h"
#include "Models/TerminalViewModel.h"
#include "Models/ToolingSetup.h"
#include "Models/Workspace.h"
#include "Services/ActionScheduler.h"
#include "Services/CLIManager.h"
#include "Services/CLIProvider.h"
#include "Services/CapturableWindow.h"
#include "Services/CompletionGrade.h"
#include "Services/DeviceTarget.h"
#include "Services/GoalEngine.h"
#include "Services/ProjectPlan.h"
#include "Services/RemoteConnector.h"
#include "Services/ShellQuote.h"
#include "Services/TelegramConfig.h"
#include "Services/TelegramSettingsStore.h"
#include "Services/WorkstreamKind.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QTimer;

namespace korvane {

class DeviceManager;
class Preferences;
class SecretStore;
class StaticSiteServer;
class VazazManager;
class WebPaneModel;

// The application's one hub: the ordered terminal sessions, the active one
// and its back/forward history, the overlay flags every screen maps to a
// view, the hub's small persisted settings, and the long-lived services it
// creates and wires. Views read it and change it only through its
// operations and writable properties. Main thread only.
//
// Every observable property has its own NOTIFY signal; any of them, and
// every change forwarded from a session, from autonomous mode or from the
// dashboard connector, also emits `changed()`, on which views redraw.
class SessionStore : public QObject {
    Q_OBJECT
    // --- sessions, active session and navigation ---
    Q_PROPERTY(QList<korvane::TerminalViewModel *> sessions READ sessions NOTIFY sessionsChanged)
    Q_PROPERTY(QUuid activeID READ activeID WRITE setActiveID NOTIFY activeIDChanged)
    Q_PROPERTY(QList<QUuid> navBack READ navBack NOTIFY navBackChanged)
    Q_PROPERTY(QList<QUuid> navForward READ navForward NOTIFY navForwardChanged)
    // --- agent tool ---
    Q_PROPERTY(korvane::CLIProvider provider READ provider NOTIFY providerChanged)
    Q_PROPERTY(QList<korvane::CLIDetection> detections READ detections NOTIFY detectionsChanged)
    // --- split panes ---
    Q_PROPERTY(korvane::SplitState split READ split NOTIFY splitChanged)
    // --- overlays ---
    Q_PROPERTY(bool switcherVisible READ switcherVisible WRITE setSwitcherVisible NOTIFY switcherVisibleChanged)
    Q_PROPERTY(bool brainConsoleVisible READ brainConsoleVisible WRITE setBrainConsoleVisible NOTIFY
                   brainConsoleVisibleChanged)
    Q_PROPERTY(bool supervisorVisible READ supervisorVisible WRITE setSupervisorVisible NOTIFY supervisorVisibleChanged)
    Q_PROPERTY(bool launcherEditorVisible READ launcherEditorVisible WRITE setLauncherEditorVisible NOTIFY
                   launcherEditorVisibleChanged)
    Q_PROPERTY(bool sessionHistoryVisible READ sessionHistoryVisible WRITE setSessionHistoryVisible NOTIFY
                   sessionHistoryVisibleChanged)
    Q_PROPERTY(bool searchVisible READ searchVisible WRITE setSearchVisible NOTIFY searchVisibleChanged)
    Q_PROPERTY(bool afkIntakeVisible READ afkIntakeVisible WRITE setAfkIntakeVisible NOTIFY afkIntakeVisibleChanged)
    Q_PROPERTY(bool connectorVisible READ connectorVisible WRITE setConnectorVisible NOTIFY connectorVisibleChanged)
    Q_PROPERTY(bool workspacesVisible READ workspacesVisible WRITE setWorkspacesVisible NOTIFY workspacesVisibleChanged)
    Q_PROPERTY(bool anyOverlayVisible READ anyOverlayVisible NOTIFY changed)
    // --- home, onboarding and the docked autonomous-mode sheet ---
    Q_PROPERTY(bool homeVisible READ homeVisible WRITE setHomeVisible NOTIFY homeVisibleChanged)
    Q_PROPERTY(bool onboardingVisible READ onboardingVisible WRITE setOnboardingVisible NOTIFY onboardingVisibleChanged)
    Q_PROPERTY(bool coachmarksVisible READ coachmarksVisible WRITE setCoachmarksVisible NOTIFY coachmarksVisibleChanged)
    Q_PROPERTY(bool supervisorSheetExpanded READ supervisorSheetExpanded WRITE setSupervisorSheetExpanded NOTIFY
                   supervisorSheetExpandedChanged)
    // --- settings and chat-bot alerts ---
    Q_PROPERTY(korvane::AppAppearance appearance READ appearance WRITE setAppearance NOTIFY appearanceChanged)
    Q_PROPERTY(bool alertsEnabled READ alertsEnabled WRITE setAlertsEnabled NOTIFY alertsEnabledChanged)
    Q_PROPERTY(
        korvane::TelegramConfig telegramConfig READ telegramConfig WRITE setTelegramConfig NOTIFY telegramConfigChanged)
    Q_PROPERTY(bool telegramConnected READ telegramConnected NOTIFY telegramConnectedChanged)
    Q_PROPERTY(QString telegramLastEvent READ telegramLastEvent NOTIFY telegramLastEventChanged)
    // --- manual supervisor ---
    Q_PROPERTY(korvane::Supervisor *supervisor READ supervisor NOTIFY supervisorChanged)

public:
    // Preference keys of the hub's own settings.
    static constexpr const char *kAppearance = "korvane.appearance";
    static constexpr const char *kProvider = "korvane.provider";
    static constexpr const char *kHasOnboarded = "korvane.hasOnboarded";
    static constexpr const char *kAlertsEnabled = "korvane.alertsEnabled";
    static constexpr const char *kTelegram = TelegramSettingsStore::kPreferenceKey;

    // The dashboard pushes presence and brain status this often.
    static constexpr int kPresenceIntervalMs = 5000;
    // The back history keeps this many of the newest ids.
    static constexpr int kNavHistoryLimit = 100;
    // The numbered default title of a session: "Terminal " and a number.
    static constexpr const char *kTitlePrefix = "Terminal ";

    // The hub over the standard preferences and the desktop keyring.
    explicit SessionStore(QObject *parent = nullptr);
    // The hub over the given preferences and secret store, which must
    // outlive it.
    SessionStore(Preferences &defaults, SecretStore &secrets, QObject *parent = nullptr);
    ~SessionStore() override;

    SessionStore(const SessionStore &) = delete;
    SessionStore &operator=(const SessionStore &) = delete;

    // ===== construction, services and shutdown =====

    // True once the state is set up.
    bool isReady() const { return isReady_; }
    // True from the start of shutdownAll() on.
    bool isShuttingDown() const { return isShuttingDown_; }

    WebPaneModel &selfTestWeb() const { return run_->selfTestWeb(); }
    VazazManager &vazaz() const { return *vazaz_; }
    RemoteConnector &remote() const { return remoteControl_->connector(); }
    // The dashboard's requests and pushes, and the chat bot.
    RemoteControl &remoteControl() const { return *remoteControl_; }
    DeviceManager &devices() const { return *devices_; }
    AFKMode &afk() const { return run_->mode(); }
    // The autonomous run's model calls, logged as "AFK".
    GoalEngine &afkEngine() const { return run_->engine(); }
    Preferences &defaults() const { return defaults_; }
    SecretStore &secrets() const { return secrets_; }

    // The session handed to the next newSession(), prepared in advance.
    TerminalViewModel *spare() const { return spare_; }
    // Prepares the spare session unless one exists, no session is open or
    // the hub is shutting down.
    void prewarmSpare();
    // The orderly stop at application exit: the chat-bot link, the
    // supervisor, then every session in list order, then the spare, then
    // the presence timer. A second call does nothing.
    void shutdownAll();

    // ===== sessions, active session and navigation =====

    const QList<TerminalViewModel *> &sessions() const { return sessions_; }
    QUuid activeID() const { return activeID_; }
    // Also how a view binding changes the active session: the change is
    // recorded in the back history.
    void setActiveID(const QUuid &id);
    const QList<QUuid> &navBack() const { return navBack_; }
    const QList<QUuid> &navForward() const { return navForward_; }

    // The session whose id is activeID, else the first session, else a
    // placeholder that is never listed.
    TerminalViewModel *active();
    // The open session with that id; none when no open session has it.
    TerminalViewModel *sessionWithID(const QUuid &id) const;

    // Opens a session (the spare when there is one), titled with the first
    // free "Terminal N", and makes it active.
    TerminalViewModel *newSession();
    // Shuts a session down and removes it; when it was active, the one
    // before it (or the new first one) becomes active. Unknown ids are
    // ignored.
    void closeSession(const QUuid &id);
    void select(const QUuid &id);
    // The user's own pick of a session (the quick switcher, a sidebar row, a
    // search hit): as select, and in a split a session in no pane takes the
    // focused pane first, so what the user picked is on screen.
    void pick(const QUuid &id);
    void cycle(bool forward);
    void goBack();
    void goForward();
    // Drag reordering: puts `moved` directly before `target`, or last.
    void moveSession(const QUuid &moved, const QUuid &target);
    void moveSessionToEnd(const QUuid &id);

    static std::optional<int> cycledIndex(int index, int count, bool forward);
    static std::optional<QList<QUuid>> reordered(const QList<QUuid> &ids, const QUuid &moved, const QUuid &target);
    static QString nextTitle(const QStringList &existing);

    // ===== agent tool =====

    const CLIProvider &provider() const { return provider_; }
    const QList<CLIDetection> &detections() const { return detections_; }
    // The detected executable of `provider`: the path of the first
    // detection with its id, none when there is none.
    static std::optional<QString> detectedPath(const QList<CLIDetection> &detections, const CLIProvider &provider);

    // ===== split panes =====

    const SplitState &split() const { return split_; }

    // ===== overlays =====

    bool switcherVisible() const { return switcherVisible_; }
    void setSwitcherVisible(bool visible);
    bool brainConsoleVisible() const { return brainConsoleVisible_; }
    void setBrainConsoleVisible(bool visible);
    bool supervisorVisible() const { return supervisorVisible_; }
    void setSupervisorVisible(bool visible);
    bool launcherEditorVisible() const { return launcherEditorVisible_; }
    void setLauncherEditorVisible(bool visible);
    bool sessionHistoryVisible() const { return sessionHistoryVisible_; }
    void setSessionHistoryVisible(bool visible);
    bool searchVisible() const { return searchVisible_; }
    void setSearchVisible(bool visible);
    bool afkIntakeVisible() const { return afkIntakeVisible_; }
    void setAfkIntakeVisible(bool visible);
    bool connectorVisible() const { return connectorVisible_; }
    void setConnectorVisible(bool visible);

    // Whether any overlay that Escape closes is open (two of them are
    // autonomous mode's peek card and run summary).
    bool anyOverlayVisible() const;
    // Closes the topmost open overlay; false when none was open.
    bool dismissTopOverlay();
    // Shows or hides autonomous mode's per-terminal run summary; outside a
    // run it only hides it.
    void toggleRunSummary();

    // ===== home, onboarding and the docked autonomous-mode sheet =====

    bool homeVisible() const { return homeVisible_; }
    void setHomeVisible(bool visible);
    bool onboardingVisible() const { return onboardingVisible_; }
    void setOnboardingVisible(bool visible);
    bool coachmarksVisible() const { return coachmarksVisible_; }
    void setCoachmarksVisible(bool visible);
    bool coachmarksPending() const { return coachmarksPending_; }
    void setCoachmarksPending(bool pending) { coachmarksPending_ = pending; }
    // The home page gives way to the terminals, with the coach marks the
    // first run left waiting for them.
    void leaveHomeForTerminal();
    // Shows the home page on its New Project page: what the home page leaves
    // waiting for an agent tool to be set up. The wish stays on the hub until
    // a home page takes it, since the page that asked is rebuilt whenever the
    // home page shows again.
    void requestHomeNewProject();
    // True once after requestHomeNewProject(); the wish is cleared.
    bool takeHomeNewProject() { return std::exchange(homeNewProjectWanted_, false); }
    bool supervisorSheetExpanded() const { return supervisorSheetExpanded_; }
    void setSupervisorSheetExpanded(bool expanded);

    // ===== settings and chat-bot alerts =====

    // Each write of these three is saved at once.
    AppAppearance appearance() const { return appearance_; }
    void setAppearance(AppAppearance appearance);
    bool alertsEnabled() const { return alertsEnabled_; }
    void setAlertsEnabled(bool enabled);
    // The token goes to the secret store, the rest to "korvane.telegram".
    const TelegramConfig &telegramConfig() const { return remoteControl_->telegramConfig(); }
    void setTelegramConfig(const TelegramConfig &config) { remoteControl_->setTelegramConfig(config); }

    bool telegramConnected() const { return remoteControl_->telegramConnected(); }
    QString telegramLastEvent() const { return remoteControl_->telegramLastEvent(); }
    // Replaces the default chat-bot settings with the saved ones, when
    // there are any; never connects.
    void restoreTelegramConfig() { remoteControl_->restoreTelegramConfig(); }

    // The text a session alert sends for an event, and the event's name in
    // the last-event line.
    static QString alertText(SessionEvent event);
    static QString eventName(SessionEvent event);

    // ===== chat-bot link and replies (RemoteControl) =====

    void connectTelegram() { remoteControl_->connectTelegram(); }
    void disconnectTelegram() { remoteControl_->disconnectTelegram(); }
    void setTelegramLinkTiming(const TelegramLinkTiming &timing) { remoteControl_->setTelegramLinkTiming(timing); }
    QString telegramStatus() const { return remoteControl_->telegramStatus(); }
    QString smartMonitor(TerminalViewModel &terminal) { return remoteControl_->smartMonitor(terminal); }
    TelegramReply captureScreenshotReply(const std::optional<QString> &arg) {
        return remoteControl_->captureScreenshotReply(arg);
    }
    QString runRemote(const QString &command, TerminalViewModel &terminal) {
        return remoteControl_->runRemote(command, terminal);
    }

    // ===== the web dashboard (RemoteControl) =====

    // The hub is the connector's control handler.
    RemoteConnector::ControlResult handleRemoteControlAction(const RemoteConnector::ControlAction &action) {
        return remoteControl_->handleControlAction(action);
    }

    // ===== manual supervisor (SessionStoreSupervisor.cpp) =====

    // The supervisor of hand-picked terminals; none until one is created.
    Supervisor *supervisor() const { return supervisor_; }
    // A new supervisor with that goal and schedule, replacing the current
    // one, which is stopped first.
    Supervisor &createSupervisor(const QString &goal, const SupervisorSchedule &schedule);
    // Starts passes over the attached terminals, the first one at once;
    // nothing without a supervisor, while it runs, with a blank goal or
    // with no terminal attached.
    void startSupervisor();
    // No further pass; one in flight drops its decision. The entries,
    // summary and progress stay. Safe without a supervisor.
    void stopSupervisor();
    // Whether the supervisor lists the terminal (false without one).
    bool isAttached(const QUuid &id) const;
    // Attaches the terminal with a fresh entry, or detaches it.
    void toggleAttach(const TerminalViewModel &terminal);

    // ===== split panes and device panes (SessionStoreSplits.cpp) =====

    // Arranges the panes so that `count` terminals are visible.
    void setSplitForExactCount(int count);

    // Custom grids have at most this many rows and columns.
    static constexpr int kMaxGridSide = 4;

    // How the latest change of the split animates; the stage reads it when
    // splitChanged() arrives.
    const Motion &splitMotion() const { return splitMotion_; }
    // Each pane's frame in window coordinates by pane index, written by the
    // stage after each layout pass.
    const QMap<int, QRectF> &paneGlobalFrames() const { return paneGlobalFrames_; }
    void setPaneGlobalFrames(const QMap<int, QRectF> &frames);

    // Switches the layout and fills every pane, opening sessions as needed.
    void setSplitLayout(SplitLayout layout);
    // Switches the layout with the active session in the first pane and the
    // others empty.
    void chooseSplitLayout(SplitLayout layout);
    // The same for a custom grid of rows × columns, each clamped to 1…4.
    void setCustomGrid(int rows, int cols);
    void chooseCustomGrid(int rows, int cols);
    // Grows the split by one empty pane: side by side, one row of three,
    // then 2 × 2; nothing past four panes.
    void addPane();
    // Closes the session shown in a pane and collapses the grid into one
    // row (or a single pane); the only session left stays open.
    void closePaneFromSplit(const QUuid &id);
    // Empties the pane that shows a session; the session stays open.
    void unassignPaneSession(const QUuid &id);
    // Shows a session in a pane, swapping panes when it is already shown,
    // padding with empty panes up to the index, and makes it active.
    void assignSessionToPane(const QUuid &id, int paneIndex);
    // The pane under a point in window coordinates; none in the single
    // layout.
    std::optional<int> paneIndexAtGlobalPoint(QPointF point) const;
    // The sessions visible on the stage, in pane order.
    QList<TerminalViewModel *> onScreenSessions();
    // Turns web and device sessions among these back into plain terminals.
    static void ensureTerminalPanes(const QList<TerminalViewModel *> &sessions);
    // A device mirror beside a terminal, booting the device when needed.
    void openDeviceSplit(const DeviceTarget &target);
    // Closes a device pane and returns to a single terminal.
    void closeDevicePane(const QUuid &id);

    // ===== session history (SessionStoreHistory.cpp) =====

    // A session created by the hub gets typed input this long after it
    // opens, so its shell is there to read it.
    static constexpr int kNewTerminalTypingDelayMs = 600;

    // Recent sessions, newest first; every change is saved at once.
    const QList<SessionRecord> &sessionHistory() const { return sessionHistory_; }
    // Records a session unless it is a plain shell with its default title.
    void recordSession(const TerminalViewModel &session);
    void removeSessionRecord(const QUuid &id);
    void clearSessionHistory();
    // Opens a session again from a record: its title, its directory (when
    // it still exists) and, 0.3 s after the change of directory, its launch
    // command. Returns the new session at once.
    TerminalViewModel *relaunch(const SessionRecord &record);

    // ===== launcher tiles (SessionStoreLaunchers.cpp) =====

    // A launch command and the agent session id pinned into it, if any.
    struct PinnedLaunch {
        QString command;
        std::optional<QString> sessionID;
    };

    // The sidebar's tiles; every assignment is saved.
    const QList<LauncherTile> &launcherTiles() const { return launcherTiles_; }
    void setLauncherTiles(const QList<LauncherTile> &tiles);
    // Runs a tile's command (its resume form when asked and it has one) in
    // the active terminal when that is untouched, else in a new terminal
    // 0.6 s after it opens. Returns the terminal.
    TerminalViewModel *launch(const LauncherTile &tile, bool resume);
    // A plain claude command with " --session-id <new id>" appended, the id
    // being one no transcript of `cwd` uses yet; any other command as it is.
    static PinnedLaunch pinnedClaudeCommand(
        const QString &command, const QString &cwd,
        const std::function<QUuid()> &makeID = [] { return QUuid::createUuid(); });

    // ===== agent-tool choice (SessionStoreProvider.cpp) =====

    // Selecting a tool stores it, refreshes the detections and points every
    // session, the spare and the coaching controller at it.
    void setProvider(const CLIProvider &provider);
    // A quick detection now, then a thorough one in the background whose
    // list `completion` receives (empty when the hub is gone by then).
    void refreshDetectionThenReport(std::function<void(const QList<CLIDetection> &)> completion);
    void refreshDetection();
    // Only the quick detection, at once: what a request about to start
    // agents needs to know is installed now. A tool it cannot decide on in
    // its short time keeps what an earlier detection found (as every
    // detection the hub takes does).
    void detectAgentsNow();
    // Both detections again, without reconfiguring the sessions.
    void recheckAgents();

    QList<CLIProvider> installedProviders() const;
    QList<CLIProvider> missingProviders() const;
    bool activeProviderInstalled() const;
    // The installed tool for a planned project's workstream of `kind`.
    std::optional<CLIProvider> installedProvider(WorkstreamKind kind) const;

    bool cliPickerVisible() const { return cliPickerVisible_; }
    void setCliPickerVisible(bool visible);

    // The pending request for an agent tool, shown by the setup screen.
    const std::optional<AgentSetup> &agentSetup() const { return agentSetup_; }
    int agentSetupToken() const { return agentSetupToken_; }
    // Asks the user for a tool; `resume` runs once one is chosen. A newer
    // request replaces an older one and its action.
    void requestAgentSetup(const QString &reason, std::function<void()> resume);
    // The setup screen closed without a choice.
    void dismissAgentSetup();
    // The user picked a tool on the setup screen.
    void useAgentFromSetup(const CLIProvider &provider);

    // ===== agent-tool setup screen (SessionStoreAgentSetup.cpp) =====

    // The tool the setup screen picks by itself once a re-check reports:
    // `preferred` when it is among the installed tools of `detections`, else
    // the first installed one; nothing when none is installed (a tool with
    // only its configuration left counts as missing).
    static std::optional<CLIProvider> providerAfterSetupRefresh(const QList<CLIDetection> &detections,
                                                                const CLIProvider &preferred);

    // ===== records of pending flows (SessionStoreFlows.cpp) =====

    const std::optional<ToolingSetup> &toolingSetup() const { return toolingSetup_; }
    void setToolingSetup(const std::optional<ToolingSetup> &setup);
    const SelfTest &selfTest() const { return run_->selfTest(); }
    void setSelfTest(const SelfTest &selfTest) { run_->setSelfTest(selfTest); }
    // The self-test screen lies over every other screen while this is set.
    bool selfTestVisible() const { return selfTestVisible_; }
    void setSelfTestVisible(bool visible);
    const std::optional<ProjectClarify> &projectClarify() const { return run_->projectClarify(); }
    void setProjectClarify(const std::optional<ProjectClarify> &clarify) { run_->setProjectClarify(clarify); }
    const std::optional<ProjectPrep> &projectPrep() const { return run_->projectPrep(); }
    void setProjectPrep(const std::optional<ProjectPrep> &prep) { run_->setProjectPrep(prep); }

    // ===== device toolchain setup (SessionStoreTooling.cpp) =====

    // While a toolchain installs it is checked at once and then every 3 s,
    // through attempt 300 (about 15 minutes).
    static constexpr double kToolingPollSeconds = 3.0;
    static constexpr int kToolingLastAttempt = 300;
    // The notice drawn into the install terminal before its command.
    static constexpr const char *kToolingInstallNotice =
        "\r\n[Orvik] Installing the device toolchain. Follow any prompts below.\r\n";

    // Shows the toolchain card for a missing toolchain with the command that
    // installs it (empty when none can here). `launch` is kept as the resume
    // action, run once the toolchain works, and then only if it still works
    // at that moment; it replaces any earlier one.
    void presentToolingSetup(ToolingSetup::Kind kind, const QString &reason, const QString &installCommand,
                             std::function<void()> launch);
    bool hasToolingResume() const { return static_cast<bool>(toolingSetupResume_); }
    // Android: adb and the emulator are both found; iOS: the simulator tools
    // answer their probe with status 0. The iOS probe blocks the calling
    // thread until it exits.
    bool toolchainWorks(ToolingSetup::Kind kind);
    // The card's install button: a new terminal, alone on the stage, types
    // the install command 0.6 s later while the polling starts at once.
    void installToolingInTerminal();
    // One check; the resume action runs when it passes, else the next
    // attempt follows 3 s later until the last.
    void pollToolingInstall(ToolingSetup::Kind kind, int attempt);
    // The card's Skip: no card, no resume action, and the run's status says
    // the launch was skipped.
    void skipToolingSetup();

    // ===== the autonomous run and planned projects (AutonomousRun) =====

    // The run's own state and steps; the operations below forward to it.
    AutonomousRun &autonomousRun() const { return *run_; }
    void beginPlannedProject(const QString &brief, bool skipClarification) {
        run_->beginPlannedProject(brief, skipClarification);
    }
    void continueFromClarify() { run_->continueFromClarify(); }
    void cancelPlannedProject() { run_->cancelPlannedProject(); }
    void startAFK(const std::optional<QMap<int, QString>> &perTerminal, bool projectKickoff) {
        run_->startAFK(perTerminal, projectKickoff);
    }
    void stopAFK(const std::optional<QString> &reason) { run_->stopAFK(reason); }
    void spawnParallelTerminal(const QString &instruction) { run_->spawnParallelTerminal(instruction); }
    void peekAFK() { run_->peekAFK(); }
    void launchFinishedApp() { run_->launchFinishedApp(); }
    std::optional<QString> launchCommand(WorkstreamKind kind, ShellDialect dialect) const {
        return run_->launchCommand(kind, dialect);
    }

    // ===== delayed work =====

    // Where the hub's delayed work runs (a workspace's capture, a restore's
    // staggered starts); must outlive the hub. The event loop by default.
    void setScheduler(ActionScheduler &scheduler) { scheduler_ = &scheduler; }
    ActionScheduler &scheduler() const { return *scheduler_; }
    // What the hub takes as the current time (runs' deadlines, typed-at
    // stamps); the wall clock by default. Sessions keep clocks of their own.
    using Clock = std::function<QDateTime()>;
    void setClock(Clock clock) { clock_ = std::move(clock); }
    QDateTime now() const { return clock_(); }

    // ===== past goals (SessionStoreGoals.cpp) =====

    // Opens a new session, in goal mode, holding a past goal's text for the
    // user to start; the home page closes.
    void reopenGoalFromHome(const GoalRecord &record);

    // ===== workspaces (SessionStoreWorkspaces.cpp) =====

    // A save captures this long after it asked every session to look for
    // its agent, so the answers are in.
    static constexpr double kWorkspaceCaptureDelay = 0.4;
    // A restored terminal i gets its command, on the line that changes into
    // its folder, at 0.6 + 0.15·i s.
    static constexpr double kRestoreFirstStart = 0.6;
    static constexpr double kRestoreStagger = 0.15;

    // Saved workspaces, newest first; every assignment is saved.
    const QList<Workspace> &workspaces() const { return workspaces_; }
    void setWorkspaces(const QList<Workspace> &workspaces);
    bool workspacesVisible() const { return workspacesVisible_; }
    void setWorkspacesVisible(bool visible);

    // The catalogue tool whose program a command line starts, judged by its
    // first word as a shell reads it; nothing for a blank command or
    // another program.
    static std::optional<QString> providerIDForCommand(const std::optional<QString> &command);
    // The open sessions as a workspace: those in panes first, in pane order,
    // then the others in sidebar order; at most 8. Changes nothing.
    Workspace captureWorkspace(const QString &name);
    // Asks every session to look for its agent, then 0.4 s later captures
    // and stores the workspace under the trimmed name ("Workspace" when
    // blank). Returns at once.
    void saveWorkspace(const QString &name);
    void deleteWorkspace(const QUuid &id);
    // Opens the workspace's terminals beside the open ones, restores the
    // grid and the active terminal, and types each terminal's directory and
    // command a moment later, one terminal after another.
    void restoreWorkspace(const Workspace &workspace);

    // ===== search candidates and agent-session resume (SessionStoreSearch.cpp) =====

    // Past agent sessions found on disk, newest first; empty until a scan.
    const QList<ClaudeSession> &claudeSessions() const { return claudeSessions_; }
    // Rescans the past agent sessions in the background, every call; only
    // a scan newer than the one last published replaces the list.
    void loadClaudeSessionsIfNeeded();
    // The hub's scan of past agent sessions under a transcript root, for a
    // screen that lists them itself; a copy of it may run on any thread.
    using ClaudeScan = std::function<QList<ClaudeSession>(const QString &root)>;
    ClaudeScan claudeScan() const { return claudeScan_; }
    // The unranked search hits: the other open sessions, the recent
    // sessions, the past agent sessions, the active session's prompts
    // (newest first) and shortcuts (but "clear"), and the launcher tiles.
    QList<SearchResult> searchCandidates();
    // Closes the search palette, then does what the hit says.
    void runSearchResult(const SearchResult &result);
    // A new terminal that resumes a past agent session in its directory;
    // nothing for an id that is not a well-formed session id.
    TerminalViewModel *resumeClaudeSession(const QString &id, const QString &cwd);
    // The question as the goal of a new goal-mode terminal, or, with no
    // agent tool installed, the setup request that asks it again once a tool
    // is chosen. Blank questions do nothing.
    void askBrain(const QString &query);

signals:
    // Any observable change of the hub, or one forwarded to it.
    void changed();

    void sessionsChanged();
    void activeIDChanged();
    // What lists and menus show of one session changed: its title, the
    // title shown, its mode, its device or its goal.
    void sessionDescriptionChanged(const QUuid &id);
    // Which agent tool one session's brain runs, or which model and role
    // run in it now.
    void sessionBrainChanged(const QUuid &id);
    void navBackChanged();
    void navForwardChanged();
    void providerChanged();
    void detectionsChanged();
    void splitChanged();
    void switcherVisibleChanged();
    void brainConsoleVisibleChanged();
    void supervisorVisibleChanged();
    void launcherEditorVisibleChanged();
    void sessionHistoryVisibleChanged();
    void searchVisibleChanged();
    void afkIntakeVisibleChanged();
    void connectorVisibleChanged();
    void homeVisibleChanged();
    // requestHomeNewProject() left its wish for the home page shown now.
    void homeNewProjectRequested();
    void onboardingVisibleChanged();
    void coachmarksVisibleChanged();
    void supervisorSheetExpandedChanged();
    void appearanceChanged();
    void alertsEnabledChanged();
    void telegramConfigChanged();
    void telegramConnectedChanged();
    void telegramLastEventChanged();
    // The dashboard's connector changed: its link, sign-in, feed or
    // permission (told on a later turn).
    void connectorChanged();
    // --- split panes (SessionStoreSplits.cpp) ---
    void paneGlobalFramesChanged();
    // --- session history, launcher tiles, tool choice, pending flows ---
    void sessionHistoryChanged();
    void launcherTilesChanged();
    void cliPickerVisibleChanged();
    void agentSetupChanged();
    void toolingSetupChanged();
    void selfTestChanged();
    void selfTestVisibleChanged();
    void projectClarifyChanged();
    void projectPrepChanged();
    // --- manual supervisor (SessionStoreSupervisor.cpp) ---
    void supervisorChanged();
    // --- the autonomous run (AutonomousRun) ---
    // The entry points a pass calls, each as it is called.
    void finishedAppLaunchRequested();
    void brainStatusPushRequested();
    // --- planned projects (AutonomousRun) ---
    // The answers are in: the preparation of the project begins.
    void projectPreparationRequested(const QString &brief, const QString &answers);
    // --- workspaces and search (SessionStoreWorkspaces.cpp, SessionStoreSearch.cpp) ---
    void workspacesChanged();
    void workspacesVisibleChanged();
    void claudeSessionsChanged();

private:
    friend struct SessionStoreTestAccess;

    SessionStore(Preferences &defaults, SecretStore *secrets, std::unique_ptr<SecretStore> ownedSecrets,
                 QObject *parent);

    // ----- construction and wiring -----
    TerminalViewModel *makeSession();
    void configure(TerminalViewModel &session) const;
    void observe(TerminalViewModel *session);
    void forgetSubscription(const QUuid &id);
    void queuePrewarmSpare();
    void startThoroughDetection();
    void takeThoroughDetection(const QList<CLIDetection> &found);
    // A tool whose background probe ran out of time too is asked again, with
    // twice the time each round; after the last round it counts as not
    // found. `round` counts the rounds already asked again.
    void askAgainWhereUnanswered(int round);

    // The remote control's notices become the hub's.
    void forwardRemoteControl();

    // ----- sessions and navigation -----
    // Where a new session's shell runs: a new pseudo-terminal unless a
    // test plays the programs behind them.
    std::function<std::unique_ptr<Pty>()> makePty_;
    void retire(TerminalViewModel *session);
    void activeIDDidChange(const QUuid &previous);
    // The pane a session in no pane takes when the user picks it in a split:
    // the active session's, else the most recent one's that is in a pane.
    std::optional<int> paneForPick(const QUuid &id) const;
    void step(QList<QUuid> &take, QList<QUuid> &give, void (SessionStore::*takeChanged)(),
              void (SessionStore::*giveChanged)());
    void setSessions(const QList<TerminalViewModel *> &sessions);

    template <typename T>
    void assign(T &field, const T &value, void (SessionStore::*notify)()) {
        if (field != value) {
            field = value;
            emit(this->*notify)();
            emit changed();
        }
    }

    // ----- stored state, in construction order -----
    std::unique_ptr<SecretStore> ownedSecrets_;
    Preferences &defaults_;
    SecretStore &secrets_;

    QList<TerminalViewModel *> sessions_;
    QUuid activeID_;
    QList<QUuid> navBack_;
    QList<QUuid> navForward_;
    bool navSuppress_ = false;
    AppAppearance appearance_ = AppAppearance::system;
    CLIProvider provider_ = CLIProvider::defaultProvider();
    QList<CLIDetection> detections_;
    quint64 detectionPass_ = 0;
    SplitState split_;
    bool switcherVisible_ = false;
    bool brainConsoleVisible_ = false;
    bool supervisorSheetExpanded_ = false;
    CLIManager cliManager_;
    VazazManager *vazaz_ = nullptr;
    bool homeVisible_ = true;
    bool onboardingVisible_ = true;
    bool coachmarksVisible_ = false;
    bool coachmarksPending_ = false;
    bool homeNewProjectWanted_ = false;
    RemoteControl *remoteControl_ = nullptr;
    bool connectorVisible_ = false;
    DeviceManager *devices_ = nullptr;
    bool supervisorVisible_ = false;
    bool launcherEditorVisible_ = false;
    bool sessionHistoryVisible_ = false;
    bool searchVisible_ = false;
    bool afkIntakeVisible_ = false;
    bool alertsEnabled_ = true;
    AutonomousRun *run_ = nullptr;
    bool isReady_ = false;
    QHash<QUuid, QList<QMetaObject::Connection>> sessionSubs_;
    TerminalViewModel *emptyPlaceholder_ = nullptr;
    TerminalViewModel *spare_ = nullptr;
    bool isShuttingDown_ = false;

    // ----- manual supervisor (SessionStoreSupervisor.cpp) -----
    struct SupervisorPass;
    // Arms the next pass, and starts the first one at once.
    void scheduleSupervisorTick();
    void runSupervisorPass();
    // Goes on with the pass from its next terminal until one awaits a
    // decision, or the pass is over.
    void continueSupervisorPass(const std::shared_ptr<SupervisorPass> &pass);
    void takeSupervisionDecision(const std::shared_ptr<SupervisorPass> &pass, const QUuid &id, const QString &screen,
                                 const std::optional<SupervisionDecision> &decision);
    void finishSupervisorPass(Supervisor &supervisor);
    Supervisor *supervisor_ = nullptr;
    // The armed timer of the next pass; none when no pass is due.
    std::optional<quint64> supervisorTimer_;
    quint64 supervisorTimersArmed_ = 0;
    // A pass is in flight.
    bool supervisorRunning_ = false;
    // Every stop advances it; a pass that outlived a stop drops its work.
    quint64 supervisorGeneration_ = 0;

    // ----- split panes and device panes (SessionStoreSplits.cpp) -----
    void setSplit(const SplitState &split, const Motion &motion);
    // Back to the single layout with no panes, as after the last session
    // closed.
    void resetSplit();
    void applyLayout(SplitState split, bool fill);
    void resizeCustomGrid(int rows, int cols);
    QList<QUuid> filledSplitPanes(int count);
    QList<QUuid> composedBlankSlots(int count) const;
    std::optional<QUuid> firstOpenSessionOtherThan(const QUuid &closed, const QList<QUuid> &preferred) const;
    Motion splitMotion_;
    QMap<int, QRectF> paneGlobalFrames_;
    TerminalViewModel *newTerminal();

    // ----- session history (SessionStoreHistory.cpp) -----
    // Whether a directory exists, looked up by the bytes of its name.
    static bool isExistingFolder(const QString &path);
    // Types `command` into `session` to run in `folder`, or in the shell's
    // own folder when `folder` is empty; when the folder is gone, nothing,
    // and the session says so.
    static void runInFolder(TerminalViewModel &session, const QString &folder, const std::optional<QString> &command);
    void setSessionHistory(const QList<SessionRecord> &history);
    QList<SessionRecord> sessionHistory_;

    // ----- launcher tiles (SessionStoreLaunchers.cpp) -----
    TerminalViewModel *activeIdleSession();
    QList<LauncherTile> launcherTiles_;

    // ----- agent-tool choice (SessionStoreProvider.cpp) -----
    void setDetections(const QList<CLIDetection> &detections);
    // A quick detection now, then a thorough one in the background whose
    // result counts only while no newer pass has started.
    void detectThenApply(bool reconfigure, std::function<void(const QList<CLIDetection> &)> completion);
    void applyProviderToSessions();
    void setAgentSetup(const std::optional<AgentSetup> &setup);
    bool cliPickerVisible_ = false;
    std::optional<AgentSetup> agentSetup_;
    std::function<void()> agentSetupResume_;
    int agentSetupToken_ = 0;

    // ----- records of pending flows (SessionStoreFlows.cpp) -----
    std::optional<ToolingSetup> toolingSetup_;
    bool selfTestVisible_ = false;

    // ----- device toolchain setup (SessionStoreTooling.cpp) -----
    std::function<void()> toolingSetupResume_;
    int toolingSetupToken_ = 0;
    // ----- delayed work -----
    TimerActionScheduler defaultScheduler_{this};
    ActionScheduler *scheduler_ = &defaultScheduler_;
    Clock clock_ = [] { return QDateTime::currentDateTimeUtc(); };

    // ----- workspaces (SessionStoreWorkspaces.cpp) -----
    std::pair<int, int> splitDims() const;
    void applyRestoredLayout(int rows, int cols, const QList<TerminalViewModel *> &panes);
    QList<Workspace> workspaces_;
    bool workspacesVisible_ = false;

    // ----- search (SessionStoreSearch.cpp) -----
    void takeClaudeSessions(quint64 generation, const QList<ClaudeSession> &sessions);
    // The scan behind loadClaudeSessionsIfNeeded(); runs off the main thread.
    std::function<QList<ClaudeSession>(const QString &root)> claudeScan_;
    QList<ClaudeSession> claudeSessions_;
    quint64 claudeScanGeneration_ = 0;
    quint64 publishedClaudeScan_ = 0;
};

} // namespace korvane
