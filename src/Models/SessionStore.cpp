#include "Models/SessionStore.h"

#include "Models/AgentToolChecking.h"
#include "Models/AgentToolChoice.h"
#include "Models/BuiltScreens.h"
#include "Models/LauncherStore.h"
#include "Models/SelfTestPageDialogs.h"
#include "Models/SessionHistoryStore.h"
#include "Models/SessionStoreRunHost.h"
#include "Models/TerminalBridge.h"
#include "Models/WebPaneModel.h"
#include "Models/WorkspaceStore.h"
#include "Services/ClaudeRunner.h"
#include "Services/ClaudeSessionScanner.h"
#include "Services/DeviceManager.h"
#include "Services/HistoryService.h"
#include "Services/KeyringSecretStore.h"
#include "Services/Preferences.h"
#include "Services/VazazManager.h"
#include "terminal/ProcessTerminal.h"

#include <QMetaMethod>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

#include <utility>

namespace korvane {

namespace {

QString key(const char *name) {
    return QString::fromLatin1(name);
}

} // namespace

// ===== construction, services and shutdown =====

SessionStore::SessionStore(QObject *parent)
    : SessionStore(Preferences::shared(), nullptr, std::make_unique<KeyringSecretStore>(), parent) {}

SessionStore::SessionStore(Preferences &defaults, SecretStore &secrets, QObject *parent)
    : SessionStore(defaults, &secrets, nullptr, parent) {}

SessionStore::SessionStore(Preferences &defaults, SecretStore *secrets, std::unique_ptr<SecretStore> ownedSecrets,
                           QObject *parent)
    : QObject(parent), ownedSecrets_(std::move(ownedSecrets)), defaults_(defaults),
      secrets_(secrets != nullptr ? *secrets : *ownedSecrets_) {
    // The services, in the order they are declared. None of them opens a
    // connection, starts a timer or runs a process here.
    vazaz_ = new VazazManager(this);
    onboardingVisible_ = !defaults_.boolValue(key(kHasOnboarded)).value_or(false);
    // The connector, which opens nothing yet, and the default chat-bot
    // settings.
    remoteControl_ = new RemoteControl(*this, defaults_, secrets_);
    devices_ = new DeviceManager(this);
    launcherTiles_ = LauncherStore::load(defaults_);
    sessionHistory_ = SessionHistoryStore::load(defaults_);
    // The run, with what it shows, the self-test's page and the
    // autonomous-mode engine it drives.
    run_ = new AutonomousRun(std::make_unique<SessionStoreRunHost>(*this), this);
    connect(this, &SessionStore::detectionsChanged, run_, &AutonomousRun::agentToolsChanged);
    alertsEnabled_ = defaults_.boolValue(key(kAlertsEnabled)).value_or(true);
    workspaces_ = WorkspaceStore::load(defaults_);
    WorkspaceStore::dropUnread(defaults_);
    claudeScan_ = [](const QString &root) { return ClaudeSessionScanner::scan(root); };

    // The saved choices and where the agent tools are. These are the
    // construction values: nothing is saved or recorded for them.
    if (const std::optional<QString> stored = defaults_.stringValue(key(kAppearance))) {
        appearance_ = appAppearanceFromRawValue(*stored).value_or(AppAppearance::system);
    }
    if (const std::optional<QString> stored = defaults_.stringValue(key(kProvider))) {
        provider_ = CLIProvider::byID(*stored);
    }
    detections_ = cliManager_.detectAll();
    TerminalViewModel *first = makeSession();
    first->setTitle(nextTitle({}));
    const AgentToolChoice::RunnerTool tool = AgentToolChoice::runnerTool(detections_, provider_);
    sessions_ = {first};
    activeID_ = first->id();
    isReady_ = true;

    // Wiring. Autonomous mode and the connector tell the views on a later
    // turn; a session tells them at once (observe).
    connect(&afk(), &AFKMode::changed, this, &SessionStore::changed, Qt::QueuedConnection);
    // The run's records are the hub's, as its own fields would be.
    for (const auto &[runSignal, hubSignal] :
         {std::pair(&AutonomousRun::selfTestChanged, &SessionStore::selfTestChanged),
          std::pair(&AutonomousRun::projectClarifyChanged, &SessionStore::projectClarifyChanged),
          std::pair(&AutonomousRun::projectPrepChanged, &SessionStore::projectPrepChanged)}) {
        connect(run_, runSignal, this, hubSignal);
        connect(run_, runSignal, this, &SessionStore::changed);
    }
    connect(run_, &AutonomousRun::projectPreparationRequested, this, &SessionStore::projectPreparationRequested);
    connect(run_, &AutonomousRun::finishedAppLaunchRequested, this, &SessionStore::finishedAppLaunchRequested);
    connect(run_, &AutonomousRun::passFinished, remoteControl_, &RemoteControl::pushBrainStatus);
    forwardRemoteControl();
    remoteControl_->install();
    first->configureBrain(provider_, tool.path, tool.identity);
    observe(first);
    vazaz_->engine().setClaude(std::make_shared<ClaudeRunner>(provider_, tool.path, tool.identity));
    restoreTelegramConfig();

    // Deferred work: the spare session on the next turn, and the slower
    // detection of the agent tools in the background.
    queuePrewarmSpare();
    startThoroughDetection();
}

SessionStore::~SessionStore() {
    // The chat-bot link answers through the hub; it stops first, telling
    // the hub nothing more.
    disconnect(remoteControl_, nullptr, this, nullptr);
    remoteControl_->disconnectTelegram();
    // The services go before the secret store they may hold on to.
    const QObjectList owned = children();
    for (QObject *child : owned) {
        delete child;
    }
}

TerminalViewModel *SessionStore::makeSession() {
    return new TerminalViewModel(defaults_, std::make_unique<HistoryService>(), this, makePty_ ? makePty_() : nullptr);
}

void SessionStore::configure(TerminalViewModel &session) const {
    const AgentToolChoice::RunnerTool tool = AgentToolChoice::runnerTool(detections_, provider_);
    session.configureBrain(provider_, tool.path, tool.identity);
}

void SessionStore::observe(TerminalViewModel *session) {
    // Every notice of the session is one of the hub's.
    forgetSubscription(session->id());
    QList<QMetaObject::Connection> subscription;
    const QMetaMethod forward = QMetaMethod::fromSignal(&SessionStore::changed);
    const QMetaObject *meta = session->metaObject();
    for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal) {
            subscription.append(connect(session, method, this, forward));
        }
    }
    // And the few a view follows on its own, named for what they change.
    const QUuid id = session->id();
    const auto tell = [&](auto signal, void (SessionStore::*hubSignal)(const QUuid &)) {
        subscription.append(connect(session, signal, this, [this, id, hubSignal] { emit(this->*hubSignal)(id); }));
    };
    for (auto signal :
         {&TerminalViewModel::titleChanged, &TerminalViewModel::displayTitleChanged, &TerminalViewModel::modeChanged,
          &TerminalViewModel::deviceTargetChanged, &TerminalViewModel::goalChanged}) {
        tell(signal, &SessionStore::sessionDescriptionChanged);
    }
    for (auto signal : {&TerminalViewModel::brainAvailableChanged, &TerminalViewModel::brainProviderNameChanged,
                        &TerminalViewModel::runningModelLabelChanged, &TerminalViewModel::runningRoleChanged}) {
        tell(signal, &SessionStore::sessionBrainChanged);
    }
    const QPointer<SessionStore> self(this);
    const QPointer<TerminalViewModel> source(session);
    for (auto signal : {&TerminalViewModel::waitingOnConfirmationChanged, &TerminalViewModel::agentExitWordsChanged}) {
        subscription.append(connect(session, signal, this, [self, source] {
            if (self && source) {
                self->run_->noteAgentWait(*source);
            }
        }));
    }
    sessionSubs_.insert(session->id(), subscription);

    // Its events become chat-bot alerts while both are alive.
    session->onSessionEvent = [self, source](SessionEvent event) {
        if (self && source) {
            self->remoteControl_->pushSessionAlert(event, *source);
        }
    };
}

void SessionStore::forgetSubscription(const QUuid &id) {
    const QList<QMetaObject::Connection> subscription = sessionSubs_.take(id);
    for (const QMetaObject::Connection &connection : subscription) {
        disconnect(connection);
    }
}

void SessionStore::queuePrewarmSpare() {
    QTimer::singleShot(0, this, &SessionStore::prewarmSpare);
}

void SessionStore::prewarmSpare() {
    if (spare_ != nullptr || sessions_.isEmpty() || isShuttingDown_) {
        return;
    }
    TerminalViewModel *session = makeSession();
    configure(*session);
    // Its shell starts when a card first shows it.
    session->startSessionIfNeeded();
    spare_ = session;
}

void SessionStore::startThoroughDetection() {
    // The launch's pass is one of the numbered passes: a refresh started
    // while it still asks the login shell must not be undone by it.
    const quint64 pass = ++detectionPass_;
    const QPointer<SessionStore> self(this);
    cliManager_.detectAllThorough([self, pass](const QList<CLIDetection> &found) {
        if (self && pass == self->detectionPass_) {
            self->takeThoroughDetection(found);
            self->askAgainWhereUnanswered(0);
        }
    });
}

void SessionStore::askAgainWhereUnanswered(int round) {
    // A Node program of tens of megabytes can take minutes to answer on a
    // machine that is busy for as long; a wrapper that never answers is given
    // up on after the last round (about fifteen minutes with the usual times).
    constexpr int kRounds = 3;
    if (isShuttingDown_ || AgentToolChecking::checkingProviders(detections_).isEmpty()) {
        return;
    }
    if (round >= kRounds) {
        QList<CLIDetection> answered = detections_;
        for (CLIDetection &detection : answered) {
            detection.notKnownYet = false;
        }
        detections_ = answered;
        emit detectionsChanged();
        emit changed();
        return;
    }
    CLIManager::Timing longer = cliManager_.timing();
    longer.thoroughProbeTimeout = cliManager_.timing().thoroughProbeTimeout * (qint64(2) << round);
    // The newest pass: a refresh started meanwhile replaces it, and asks
    // again itself.
    const quint64 pass = ++detectionPass_;
    const QPointer<SessionStore> self(this);
    CLIManager(longer).detectAllThorough([self, pass, round](const QList<CLIDetection> &found) {
        if (self && pass == self->detectionPass_) {
            self->takeThoroughDetection(found);
            self->askAgainWhereUnanswered(round + 1);
        }
    });
}

void SessionStore::takeThoroughDetection(const QList<CLIDetection> &detections) {
    const QList<CLIDetection> found = AgentToolChoice::bestKnown(detections_, detections);
    if (found != detections_) {
        detections_ = found;
        emit detectionsChanged();
        emit changed();
        applyProviderToSessions();
    }
}

void SessionStore::shutdownAll() {
    if (isShuttingDown_) {
        return;
    }
    isShuttingDown_ = true;
    disconnectTelegram();
    stopSupervisor();
    // The run ends with its status as it was.
    stopAFK(std::nullopt);
    // Every open session is in the history before any of them shuts down.
    for (const TerminalViewModel *session : std::as_const(sessions_)) {
        recordSession(*session);
    }
    for (TerminalViewModel *session : std::as_const(sessions_)) {
        session->shutdown();
    }
    if (TerminalViewModel *spare = std::exchange(spare_, nullptr)) {
        spare->shutdown();
        spare->deleteLater();
    }
    // The hub's own model calls end too; each session ended its own above.
    for (const GoalEngine *engine : {&run_->engine(), &vazaz_->engine(), &selfTestWeb().engine()}) {
        engine->cancelCalls();
    }
    remoteControl_->stopPresence();
}

void SessionStore::forwardRemoteControl() {
    // Each of its notices is one of the hub's, and a change of the hub.
    const auto forward = [this](auto signal, auto hubSignal) {
        connect(remoteControl_, signal, this, hubSignal);
        connect(remoteControl_, signal, this, &SessionStore::changed);
    };
    forward(&RemoteControl::telegramConfigChanged, &SessionStore::telegramConfigChanged);
    forward(&RemoteControl::telegramConnectedChanged, &SessionStore::telegramConnectedChanged);
    forward(&RemoteControl::telegramLastEventChanged, &SessionStore::telegramLastEventChanged);
    forward(&RemoteControl::connectorChanged, &SessionStore::connectorChanged);
    connect(remoteControl_, &RemoteControl::brainStatusPushRequested, this, &SessionStore::brainStatusPushRequested);
}

std::optional<QString> SessionStore::detectedPath(const QList<CLIDetection> &detections, const CLIProvider &provider) {
    return AgentToolChoice::detectedPath(detections, provider);
}

// ===== sessions, active session and navigation =====

TerminalViewModel *SessionStore::sessionWithID(const QUuid &id) const {
    for (TerminalViewModel *session : sessions_) {
        if (session->id() == id) {
            return session;
        }
    }
    return nullptr;
}

TerminalViewModel *SessionStore::active() {
    if (TerminalViewModel *session = sessionWithID(activeID_)) {
        return session;
    }
    if (!sessions_.isEmpty()) {
        return sessions_.first();
    }
    if (emptyPlaceholder_ == nullptr) {
        emptyPlaceholder_ = makeSession();
    }
    return emptyPlaceholder_;
}

void SessionStore::setSessions(const QList<TerminalViewModel *> &sessions) {
    assign(sessions_, sessions, &SessionStore::sessionsChanged);
}

TerminalViewModel *SessionStore::newSession() {
    TerminalViewModel *session = spare_ != nullptr ? std::exchange(spare_, nullptr) : makeSession();
    configure(*session);
    // A shell started by a write before its terminal is shown starts at the
    // size of the terminal shown now, which its own view will take over.
    if (const TerminalViewModel *shown = active(); shown != nullptr && shown->bridge().didStartProcess) {
        const ProcessTerminal &size = shown->bridge().terminal();
        session->bridge().terminal().resize(size.rows(), size.cols());
    }
    QStringList titles;
    for (const TerminalViewModel *open : std::as_const(sessions_)) {
        titles.append(open->title());
    }
    session->setTitle(nextTitle(titles));
    observe(session);
    setSessions(sessions_ + QList<TerminalViewModel *>{session});
    setActiveID(session->id());
    setSwitcherVisible(false);
    queuePrewarmSpare();
    return session;
}

// Shut down and unsubscribed; deleted once the views had a turn to let go.
void SessionStore::retire(TerminalViewModel *session) {
    session->shutdown();
    forgetSubscription(session->id());
    session->deleteLater();
}

void SessionStore::closeSession(const QUuid &id) {
    if (sessions_.size() == 1) {
        TerminalViewModel *only = sessions_.first();
        if (only->id() != id) {
            return;
        }
        recordSession(*only);
        only->shutdown();
        if (TerminalViewModel *spare = std::exchange(spare_, nullptr)) {
            spare->shutdown();
            spare->deleteLater();
        }
        forgetSubscription(id);
        only->deleteLater();
        // The active id stays: there is nothing to go to.
        setSessions({});
        if (supervisor_ != nullptr) {
            supervisor_->removeTerminal(id);
        }
        resetSplit();
        return;
    }
    const qsizetype index = sessions_.indexOf(sessionWithID(id));
    if (index < 0) {
        return;
    }
    QList<TerminalViewModel *> remaining = sessions_;
    recordSession(*remaining.at(index));
    retire(remaining.takeAt(index));
    setSessions(remaining);
    if (supervisor_ != nullptr) {
        supervisor_->removeTerminal(id);
    }
    if (activeID_ == id) {
        const qsizetype successor = std::max<qsizetype>(0, std::min(remaining.size() - 1, index - 1));
        setActiveID(remaining.at(successor)->id());
    }
}

void SessionStore::setActiveID(const QUuid &id) {
    if (activeID_ == id) {
        return;
    }
    const QUuid previous = std::exchange(activeID_, id);
    emit activeIDChanged();
    emit changed();
    activeIDDidChange(previous);
}

void SessionStore::activeIDDidChange(const QUuid &previous) {
    if (navSuppress_) {
        navSuppress_ = false;
        return;
    }
    navBack_.append(previous);
    if (navBack_.size() > kNavHistoryLimit) {
        navBack_.remove(0, navBack_.size() - kNavHistoryLimit);
    }
    emit navBackChanged();
    if (!navForward_.isEmpty()) {
        navForward_.clear();
        emit navForwardChanged();
    }
    emit changed();
}

void SessionStore::select(const QUuid &id) {
    if (sessionWithID(id) == nullptr) {
        return;
    }
    setActiveID(id);
    setSwitcherVisible(false);
}

void SessionStore::pick(const QUuid &id) {
    if (const std::optional<int> pane = paneForPick(id)) {
        assignSessionToPane(id, *pane);
        return;
    }
    select(id);
}

std::optional<int> SessionStore::paneForPick(const QUuid &id) const {
    if (split_.layout == SplitLayout::single || sessionWithID(id) == nullptr) {
        return std::nullopt;
    }
    const QList<QUuid> shown = split_.paneSessionIDs.mid(0, split_.paneCount());
    if (shown.contains(id)) {
        return std::nullopt;
    }
    if (const qsizetype pane = shown.indexOf(activeID_); pane >= 0) {
        return int(pane);
    }
    for (auto it = navBack_.crbegin(); it != navBack_.crend(); ++it) {
        if (const qsizetype pane = shown.indexOf(*it); pane >= 0) {
            return int(pane);
        }
    }
    return 0;
}

void SessionStore::cycle(bool forward) {
    const qsizetype index = sessions_.indexOf(sessionWithID(activeID_));
    if (index < 0) {
        return;
    }
    const std::optional<int> next = cycledIndex(int(index), int(sessions_.size()), forward);
    if (!next) {
        return;
    }
    const QUuid nextID = sessions_.at(*next)->id();
    // In a split, a session in no pane takes the pane of the one it follows,
    // so the session made active is on screen, as a row's selection shows it.
    if (const std::optional<int> pane = paneForPick(nextID)) {
        assignSessionToPane(nextID, *pane);
        return;
    }
    setActiveID(nextID);
}

std::optional<int> SessionStore::cycledIndex(int index, int count, bool forward) {
    if (count < 2 || index < 0 || index >= count) {
        return std::nullopt;
    }
    return forward ? (index + 1) % count : (index + count - 1) % count;
}

void SessionStore::goBack() {
    step(navBack_, navForward_, &SessionStore::navBackChanged, &SessionStore::navForwardChanged);
}

void SessionStore::goForward() {
    step(navForward_, navBack_, &SessionStore::navForwardChanged, &SessionStore::navBackChanged);
}

// Takes the newest id of `take` that names an open session (older ones of
// closed sessions are dropped on the way) and goes there, leaving the
// current id on `give`. The move itself is not recorded.
void SessionStore::step(QList<QUuid> &take, QList<QUuid> &give, void (SessionStore::*takeChanged)(),
                        void (SessionStore::*giveChanged)()) {
    if (take.isEmpty()) {
        return;
    }
    while (!take.isEmpty()) {
        const QUuid id = take.takeLast();
        if (sessionWithID(id) == nullptr) {
            continue;
        }
        give.append(activeID_);
        emit(this->*takeChanged)();
        emit(this->*giveChanged)();
        // In a split the session stepped to comes into the focused pane, as
        // any other pick of the user's does.
        const std::optional<int> pane = paneForPick(id);
        navSuppress_ = true;
        if (pane) {
            assignSessionToPane(id, *pane);
        } else {
            setActiveID(id);
        }
        // Also when the id was already active: the next move is recorded.
        navSuppress_ = false;
        emit changed();
        return;
    }
    emit(this->*takeChanged)();
    emit changed();
}

void SessionStore::moveSession(const QUuid &moved, const QUuid &target) {
    QList<QUuid> ids;
    for (const TerminalViewModel *session : std::as_const(sessions_)) {
        ids.append(session->id());
    }
    const std::optional<QList<QUuid>> order = reordered(ids, moved, target);
    if (!order) {
        return;
    }
    QList<TerminalViewModel *> rebuilt;
    for (const QUuid &id : *order) {
        rebuilt.append(sessionWithID(id));
    }
    setSessions(rebuilt);
}

void SessionStore::moveSessionToEnd(const QUuid &id) {
    TerminalViewModel *session = sessionWithID(id);
    if (session == nullptr) {
        return;
    }
    QList<TerminalViewModel *> rebuilt = sessions_;
    rebuilt.removeOne(session);
    rebuilt.append(session);
    setSessions(rebuilt);
}

std::optional<QList<QUuid>> SessionStore::reordered(const QList<QUuid> &ids, const QUuid &moved, const QUuid &target) {
    if (moved == target || !ids.contains(moved) || !ids.contains(target)) {
        return std::nullopt;
    }
    QList<QUuid> order = ids;
    order.removeOne(moved);
    order.insert(order.indexOf(target), moved);
    return order;
}

QString SessionStore::nextTitle(const QStringList &existing) {
    static const QRegularExpression kDecimal(QStringLiteral("^[+-]?[0-9]+$"));
    const QString prefix = QString::fromLatin1(kTitlePrefix);
    QSet<qint64> taken;
    for (const QString &title : existing) {
        if (!title.startsWith(prefix)) {
            continue;
        }
        const QString number = title.mid(prefix.size());
        bool fits = false;
        const qint64 value = number.toLongLong(&fits, 10);
        if (fits && kDecimal.match(number).hasMatch()) {
            taken.insert(value);
        }
    }
    qint64 next = 1;
    while (taken.contains(next)) {
        ++next;
    }
    return prefix + QString::number(next);
}

// ===== overlays =====

void SessionStore::setSwitcherVisible(bool visible) {
    if (visible && !BuiltScreens::contains(AppScreen::quickSwitcher)) {
        return;
    }
    assign(switcherVisible_, visible, &SessionStore::switcherVisibleChanged);
}

void SessionStore::setBrainConsoleVisible(bool visible) {
    if (visible && !BuiltScreens::contains(AppScreen::brainConsole)) {
        return;
    }
    assign(brainConsoleVisible_, visible, &SessionStore::brainConsoleVisibleChanged);
}

void SessionStore::setSupervisorVisible(bool visible) {
    if (visible && !BuiltScreens::contains(AppScreen::supervisor)) {
        return;
    }
    assign(supervisorVisible_, visible, &SessionStore::supervisorVisibleChanged);
}

void SessionStore::setLauncherEditorVisible(bool visible) {
    if (visible && !BuiltScreens::contains(AppScreen::launcherEditor)) {
        return;
    }
    assign(launcherEditorVisible_, visible, &SessionStore::launcherEditorVisibleChanged);
}

void SessionStore::setSessionHistoryVisible(bool visible) {
    if (visible && !BuiltScreens::contains(AppScreen::recentSessions)) {
        return;
    }
    assign(sessionHistoryVisible_, visible, &SessionStore::sessionHistoryVisibleChanged);
}

void SessionStore::setSearchVisible(bool visible) {
    if (visible && !BuiltScreens::contains(AppScreen::searchPalette)) {
        return;
    }
    assign(searchVisible_, visible, &SessionStore::searchVisibleChanged);
}

void SessionStore::setAfkIntakeVisible(bool visible) {
    if (visible && !BuiltScreens::contains(AppScreen::autonomousIntake)) {
        return;
    }
    assign(afkIntakeVisible_, visible, &SessionStore::afkIntakeVisibleChanged);
}

void SessionStore::setConnectorVisible(bool visible) {
    if (visible && !BuiltScreens::contains(AppScreen::connector)) {
        return;
    }
    assign(connectorVisible_, visible, &SessionStore::connectorVisibleChanged);
}

bool SessionStore::anyOverlayVisible() const {
    return switcherVisible_ || brainConsoleVisible_ || supervisorVisible_ || launcherEditorVisible_ ||
           sessionHistoryVisible_ || searchVisible_ || afkIntakeVisible_ || afk().peekVisible() || connectorVisible_ ||
           afk().summaryVisible();
}

bool SessionStore::dismissTopOverlay() {
    // Topmost first: what Escape closes, one per press.
    AFKMode &afk = this->afk();
    if (afk.peekVisible()) {
        afk.setPeekVisible(false);
        return true;
    }
    const std::pair<bool SessionStore::*, void (SessionStore::*)(bool)> hubOverlays[] = {
        {&SessionStore::afkIntakeVisible_, &SessionStore::setAfkIntakeVisible},
        {&SessionStore::searchVisible_, &SessionStore::setSearchVisible},
        {&SessionStore::sessionHistoryVisible_, &SessionStore::setSessionHistoryVisible},
        {&SessionStore::connectorVisible_, &SessionStore::setConnectorVisible},
        {&SessionStore::launcherEditorVisible_, &SessionStore::setLauncherEditorVisible},
        {&SessionStore::supervisorVisible_, &SessionStore::setSupervisorVisible},
        {&SessionStore::brainConsoleVisible_, &SessionStore::setBrainConsoleVisible},
        {&SessionStore::switcherVisible_, &SessionStore::setSwitcherVisible},
    };
    for (const auto &[flag, setter] : hubOverlays) {
        if (this->*flag) {
            (this->*setter)(false);
            return true;
        }
    }
    if (afk.summaryVisible()) {
        afk.setSummaryVisible(false);
        return true;
    }
    return false;
}

void SessionStore::toggleRunSummary() {
    AFKMode &afk = this->afk();
    if (!afk.isRunning()) {
        afk.setSummaryVisible(false);
        return;
    }
    const bool show = !afk.summaryVisible();
    afk.setSummaryVisible(show);
    if (show) {
        // The docked sheet collapses while the summaries show.
        setSupervisorSheetExpanded(false);
    }
}

// ===== home, onboarding and the docked autonomous-mode sheet =====

void SessionStore::setHomeVisible(bool visible) {
    assign(homeVisible_, visible, &SessionStore::homeVisibleChanged);
}

void SessionStore::leaveHomeForTerminal() {
    setHomeVisible(false);
    if (coachmarksPending_) {
        coachmarksPending_ = false;
        setCoachmarksVisible(true);
    }
}

void SessionStore::requestHomeNewProject() {
    homeNewProjectWanted_ = true;
    // A home page built by this takes the wish at once; one already showing
    // takes it from the signal.
    setHomeVisible(true);
    emit homeNewProjectRequested();
}

void SessionStore::setOnboardingVisible(bool visible) {
    assign(onboardingVisible_, visible, &SessionStore::onboardingVisibleChanged);
}

void SessionStore::setCoachmarksVisible(bool visible) {
    assign(coachmarksVisible_, visible, &SessionStore::coachmarksVisibleChanged);
}

void SessionStore::setSupervisorSheetExpanded(bool expanded) {
    assign(supervisorSheetExpanded_, expanded, &SessionStore::supervisorSheetExpandedChanged);
}

// ===== settings and chat-bot alerts =====

void SessionStore::setAppearance(AppAppearance appearance) {
    if (appearance_ != appearance) {
        defaults_.setString(key(kAppearance), rawValue(appearance));
        assign(appearance_, appearance, &SessionStore::appearanceChanged);
    }
}

void SessionStore::setAlertsEnabled(bool enabled) {
    if (alertsEnabled_ != enabled) {
        defaults_.setBool(key(kAlertsEnabled), enabled);
        assign(alertsEnabled_, enabled, &SessionStore::alertsEnabledChanged);
    }
}

QString SessionStore::alertText(SessionEvent event) {
    switch (event) {
    case SessionEvent::finished:
        return QStringLiteral("\u2705 finished, Claude went idle");
    case SessionEvent::waitingForInput:
        return QStringLiteral("\u2328\uFE0F needs your input. Claude is waiting on a prompt");
    case SessionEvent::errored:
        return QStringLiteral("\u26A0\uFE0F hit an error");
    }
    return {};
}

QString SessionStore::eventName(SessionEvent event) {
    switch (event) {
    case SessionEvent::finished:
        return QStringLiteral("finished");
    case SessionEvent::waitingForInput:
        return QStringLiteral("waitingForInput");
    case SessionEvent::errored:
        return QStringLiteral("errored");
    }
    return {};
}

} // namespace korvane
