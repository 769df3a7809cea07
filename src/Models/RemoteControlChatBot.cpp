// The chat bot's side of remote control: its settings, starting and
// stopping the link, the answer to each command from the allowed chat, and
// the session alerts.
#include "Models/RemoteControl.h"

#include "Models/SessionStore.h"
#include "Models/TerminalBridge.h"
#include "Services/ClaudeActivityParser.h"
#include "Services/Preferences.h"
#include "Services/ProcFS.h"
#include "Services/RuntimeDirectory.h"
#include "Services/TelegramBridge.h"
#include "Services/TelegramSettingsStore.h"
#include "Services/Text.h"
#include "Services/WindowCapture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>

namespace korvane {

namespace {

// Rows of the screen that smartMonitor reads, both to judge what the agent is doing and to show as
// plain output.
constexpr int kMonitorScreenLines = 60;
// Limits the screen text alone; the header with the title comes on top. Telegram takes at most
// 4096 characters in one text message.
constexpr int kMonitorCharacters = 3500;
// Shortens only the reply to "list"; a query for a window still searches them all.
constexpr int kMaxListedWindows = 12;

const QString kNoTerminals = QStringLiteral("No terminals.");
const QString kCamera = QStringLiteral("\U0001F4F8 ");

QString noTerminal(int n) {
    return QStringLiteral("No terminal ") + QString::number(n) + u'.';
}

QString unrecognized(const QString &text) {
    return QStringLiteral("\U0001F914 Unrecognized: \"") + text + QStringLiteral("\". Send help for commands.");
}

double area(const CapturableWindow &window) {
    return window.frame.width() * window.frame.height();
}

// The first word found in the owner's name decides, and earlier words score higher: with seven
// words, an owner containing "simulator" scores 7, one containing "chrome" 7 - 4 = 3, and one
// matching nothing 0. The owner is lowercased here, so the words themselves must be lowercase.
int ownerScore(const CapturableWindow &window) {
    const QString owner = window.ownerName.toLower();
    const QStringList &words = RemoteControl::preferredScreenshotOwners();
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (owner.contains(words.at(i))) {
            return int(words.size() - i);
        }
    }
    return 0;
}

// The first window that no later one beats; `better` compares two windows.
template <typename Better>
std::optional<CapturableWindow> firstBest(const QList<CapturableWindow> &windows, Better better) {
    std::optional<CapturableWindow> best;
    for (const CapturableWindow &window : windows) {
        // `better` must be strict, so that a tie keeps the earlier window: areas 4, 9, 9 give the
        // second window, not the third.
        if (!best || better(window, *best)) {
            best = window;
        }
    }
    return best;
}

// Whether what is typed into the terminal now reaches its shell rather than
// a program running in the foreground. A shell not started yet is started by
// what is typed, and reads it first.
bool shellHoldsForeground(const TerminalViewModel &terminal) {
    const pid_t shell = terminal.bridge().shellProcessID();
    // When the foreground cannot be determined, the answer is no, and runRemote then refuses to
    // type.
    return shell <= 0 || procfs::holdsTerminalForeground(shell).value_or(false);
}

} // namespace

// ===== settings =====

void RemoteControl::setTelegramConfig(const TelegramConfig &config) {
    // Unchanged settings are neither saved nor announced again, which also keeps a restore of
    // identical settings silent.
    if (config_ != config) {
        config_ = config;
        TelegramSettingsStore::save(config_, defaults_, secrets_, this);
        emit telegramConfigChanged();
    }
}

void RemoteControl::restoreTelegramConfig() {
    TelegramSettingsStore::restore(defaults_, secrets_, config_, this,
                                   [this](const std::optional<TelegramConfig> &restored) {
                                       if (restored) {
                                           // Goes through the ordinary setter, so restored
                                           // settings that differ from the current ones are saved
                                           // once more and listeners hear of the change.
                                           setTelegramConfig(*restored);
                                       }
                                   });
}

void RemoteControl::setTelegramConnected(bool connected) {
    if (connected_ != connected) {
        connected_ = connected;
        emit telegramConnectedChanged();
    }
}

void RemoteControl::setTelegramLastEvent(const QString &text) {
    if (lastEvent_ != text) {
        lastEvent_ = text;
        emit telegramLastEventChanged();
    }
}

// ===== the link =====

void RemoteControl::connectTelegram() {
    // connected_ is set as soon as a link is made, before the service has answered, so a second
    // call while still connecting starts no second link.
    if (connected_) {
        return;
    }
    // Both checks come before any state changes: a refused connect leaves connected_ false and
    // creates neither bridge nor link.
    if (!config_.isValid()) {
        setTelegramLastEvent(QStringLiteral("Invalid config: need a bot token and your chat ID."));
        return;
    }
    const std::optional<QString> apiBase = TelegramBridge::apiBase(defaults_);
    if (!apiBase) {
        setTelegramLastEvent(QStringLiteral("Invalid config: the Bot API address must use https."));
        return;
    }
    bridge_ = std::make_shared<TelegramBridge>(config_.token, *apiBase);
    setTelegramConnected(true);
    // Set before start(), so that a status the link reports through its hook replaces this text
    // and is not overwritten by it.
    setTelegramLastEvent(QStringLiteral("Connecting\u2026"));
    // The chat is taken now: later changes of the settings do not reach a
    // running link.
    TelegramLink::Hooks hooks{[this](const QString &status) { setTelegramLastEvent(status); },
                              [this](const TelegramCommand &command) { return answerTelegram(command); }};
    link_ = std::make_unique<TelegramLink>(bridge_, config_.allowedChatID, timing_, std::move(hooks));
    link_->start();
}

void RemoteControl::disconnectTelegram() {
    // The link goes first, since it was given the bridge and calls back into this object; only
    // then is the bridge let go and the state told.
    link_.reset();
    bridge_.reset();
    setTelegramConnected(false);
    setTelegramLastEvent(QStringLiteral("Disconnected"));
}

// ===== alerts =====

void RemoteControl::pushSessionAlert(SessionEvent event, const TerminalViewModel &session) {
    if (!hub_.alertsEnabled() || !connected_ || !bridge_) {
        return;
    }
    // Autonomous mode reports on the terminals it drives itself.
    if (hub_.afk().isRunning() && hub_.afk().attachedSessionIDs().contains(session.id())) {
        return;
    }
    const QString message = QStringLiteral("\U0001F514 ") + session.title() + u' ' + SessionStore::alertText(event);
    // The last-event line records that an alert was handed over for sending, not that it arrived.
    setTelegramLastEvent(QStringLiteral("alert: ") + session.title() + u' ' + SessionStore::eventName(event));
    bridge_->send(message, config_.allowedChatID);
}

// ===== dispatch =====

TelegramReply RemoteControl::answerTelegram(const TelegramCommand &command) {
    using Kind = TelegramCommand::Kind;
    switch (command.kind) {
    case Kind::readTerminal:
        if (TerminalViewModel *terminal = terminalByOneBased(command.terminal)) {
            return smartMonitor(*terminal);
        }
        return noTerminal(command.terminal);
    case Kind::readActive:
        if (TerminalViewModel *terminal = telegramTargetTerminal()) {
            return smartMonitor(*terminal);
        }
        return kNoTerminals;
    case Kind::screenshot:
        return captureScreenshotReply(command.text);
    default:
        return handleTelegram(command);
    }
}

QString RemoteControl::handleTelegram(const TelegramCommand &command) {
    setTelegramLastEvent(QStringLiteral("cmd: ") + command.description());
    using Kind = TelegramCommand::Kind;
    switch (command.kind) {
    case Kind::help:
        return TelegramLink::helpText();
    case Kind::listTerminals:
        return listTerminalsReply();
    case Kind::status:
        return telegramStatus();
    case Kind::selectTerminal:
        return selectTerminalReply(command.terminal);
    case Kind::runInActive:
        if (TerminalViewModel *terminal = telegramTargetTerminal()) {
            return runRemote(command.text.value_or(QString()), *terminal);
        }
        return kNoTerminals;
    case Kind::runInTerminal:
        if (TerminalViewModel *terminal = terminalByOneBased(command.terminal)) {
            return runRemote(command.text.value_or(QString()), *terminal);
        }
        return noTerminal(command.terminal);
    case Kind::newTerminal:
        return newTerminalReply(command.text);
    // answerTelegram has already taken the last three kinds, so in practice only unknown text gets
    // here. Naming them instead of using a default lets the compiler point out a kind added later.
    case Kind::unknown:
    case Kind::readActive:
    case Kind::readTerminal:
    case Kind::screenshot:
        break;
    }
    return unrecognized(command.text.value_or(QString()));
}

QString RemoteControl::listTerminalsReply() const {
    const QList<TerminalViewModel *> &sessions = hub_.sessions();
    if (sessions.isEmpty()) {
        return kNoTerminals;
    }
    QStringList lines;
    for (qsizetype i = 0; i < sessions.size(); ++i) {
        const TerminalViewModel *session = sessions.at(i);
        // With nothing selected the empty optional equals no id, so no line is marked, even though
        // commands then go to the active terminal.
        const bool selected = selectedID_ == session->id();
        lines.append(QString::number(i + 1) + QStringLiteral(". ") + session->title() +
                     (selected ? QStringLiteral(" \u25C0\uFE0E selected") : QString()));
    }
    return QStringLiteral("Terminals:\n") + lines.join(u'\n') +
           QStringLiteral("\n\nSend a number to select one, then: monitor");
}

QString RemoteControl::selectTerminalReply(int n) {
    // A number out of range returns before the assignment below, so an earlier selection stays in
    // force.
    const TerminalViewModel *terminal = terminalByOneBased(n);
    if (!terminal) {
        return QStringLiteral("No terminal ") + QString::number(n) + QStringLiteral(". Send list to see them.");
    }
    // The id is kept and not the number, because numbers shift when terminals are opened or
    // closed. Once the selected terminal is closed, telegramTargetTerminal falls back to the
    // active one.
    selectedID_ = terminal->id();
    return QStringLiteral("\u2705 Selected ") + QString::number(n) + QStringLiteral(". ") + terminal->title() +
           QStringLiteral("\nNow: monitor (see output) \u00B7 > <cmd> (send a command)");
}

// Opens a terminal and, if the cleaned command is not empty, types it after a delay. selectedID_
// is left alone, so commands without a number keep going to the terminal selected earlier while
// that is open.
QString RemoteControl::newTerminalReply(const std::optional<QString> &command) {
    TerminalViewModel *session = hub_.newSession();
    const QString line = text::trimmedSpacesAndTabs(text::typableLine(command.value_or(QString())));
    if (line.isEmpty()) {
        return QStringLiteral("\U0001F195 opened ") + session->title();
    }
    // The new shell gets a moment to start; whether the line ran then is
    // told in a message of its own, never promised here.
    QTimer::singleShot(timing_.typingDelay, session, [this, session, line] {
        // Covers a session the hub has already let go of while its object still exists.
        if (hub_.sessionWithID(session->id()) != session) {
            return;
        }
        // The usual checks run again at this moment, so a shell that exited or is busy by now
        // yields a refusal as the outcome.
        const QString outcome = runRemote(line, *session);
        // The chat may have been disconnected during the delay; the line has still been handled,
        // only its report is left out.
        if (connected_ && bridge_) {
            bridge_->send(outcome, config_.allowedChatID);
        }
    });
    return QStringLiteral("\U0001F195 opened ") + session->title();
}

TerminalViewModel *RemoteControl::terminalByOneBased(int n) const {
    const QList<TerminalViewModel *> &sessions = hub_.sessions();
    // With three terminals, 1 to 3 map to positions 0 to 2, while 0, negative numbers and 4 give
    // nullptr.
    return n >= 1 && n <= sessions.size() ? sessions.at(n - 1) : nullptr;
}

TerminalViewModel *RemoteControl::telegramTargetTerminal() const {
    // A selection whose terminal is closed is not cleared, just passed over.
    if (selectedID_) {
        if (TerminalViewModel *selected = hub_.sessionWithID(*selectedID_)) {
            return selected;
        }
    }
    if (TerminalViewModel *active = hub_.sessionWithID(hub_.activeID())) {
        return active;
    }
    // Reached when the hub's active id matches no session; value() gives nullptr for an empty
    // list, where at() would assert.
    return hub_.sessions().value(0, nullptr);
}

// ===== replies =====

QString RemoteControl::telegramStatus() const {
    QString status =
        QStringLiteral("\U0001F5A5 ") + QString::number(hub_.sessions().size()) + QStringLiteral(" terminal(s)");
    // The hub may have no supervisor at all, hence the null check before asking whether it runs.
    if (const Supervisor *supervisor = hub_.supervisor(); supervisor != nullptr && supervisor->isRunning()) {
        status += QStringLiteral("\n\U0001F441 supervisor: ") + QString::number(supervisor->overallPercent()) +
                  QStringLiteral("% \u00B7 ") + supervisor->summary();
    }
    return status;
}

// Reads the screen once and uses that same text for both the activity check and the fallback, so
// the reply cannot mix two moments.
QString RemoteControl::smartMonitor(TerminalViewModel &terminal) {
    const QString screen = terminal.bridge().screenRows(kMonitorScreenLines);
    const WorkerActivity activity =
        ClaudeActivityParser::parse(screen, terminal.bridge().ownTexts(), terminal.agentToolID());
    // A working agent is an agent process with a working screen: any program
    // can print what one shows.
    if (terminal.isAgentProcessRunning() &&
        (activity.isThinking || activity.isWorkflow || !activity.actions.isEmpty())) {
        // The summary the session already keeps; no model call here.
        setTelegramLastEvent(QStringLiteral("monitor: ") + terminal.title() + QStringLiteral(" (cached)"));
        const std::optional<qint64> context =
            activity.contextPercent ? std::optional<qint64>(*activity.contextPercent) : std::nullopt;
        return CachedSummary::monitorReply(terminal.title(), terminal.cachedSummary(), activity.headline, context,
                                           QDateTime::currentDateTimeUtc());
    }
    const QString shown = screen.isEmpty() ? QStringLiteral("(no output captured yet)") : screen;
    // Keeps the end of the text, as the newest output is at the bottom.
    return QStringLiteral("\U0001F4C4 ") + terminal.title() + QStringLiteral(" (last output):\n") +
           text::suffixCharacters(shown, kMonitorCharacters);
}

// Works on plain values, so the decision needs no live terminal. An exited shell is checked first:
// if both flags are set, the chat is told to open a new terminal instead of to wait.
RemoteControl::RunDecision RemoteControl::remoteRunDecision(const QString &title, bool shellExited, bool inputLocked,
                                                            const QString &command) {
    if (shellExited) {
        return {QStringLiteral("\u26A0\uFE0F ") + title +
                QStringLiteral("'s shell has exited, so can't run there. Open a new terminal with: new ") + command};
    }
    if (inputLocked) {
        return {QStringLiteral("\u23F8 ") + title +
                QStringLiteral(" is busy (a goal worker is running). Command not sent.")};
    }
    return {};
}

QString RemoteControl::runRemote(const QString &command, TerminalViewModel &terminal) {
    // Typed as the user's own command line, with nothing a line editor would
    // act on before the shell reads it.
    const QString line = text::trimmedSpacesAndTabs(text::typableLine(command));
    // Checked after cleaning, so a command of only spaces is refused too; the reply quotes the
    // text as it came.
    if (line.isEmpty()) {
        return unrecognized(command);
    }
    // The input is held by the goal worker, by the agent's input box, or by
    // any other program the shell is running in the foreground.
    const bool inputLocked =
        terminal.workerBusy() || terminal.liveActivity().claudeInputActive || !shellHoldsForeground(terminal);
    const RunDecision decision = remoteRunDecision(terminal.title(), terminal.shellExited(), inputLocked, line);
    if (decision.refusal) {
        return *decision.refusal;
    }
    terminal.runLauncherCommand(line, true);
    // Shows the cleaned line that was typed, which may differ from what the chat sent; the
    // command's output is not part of the reply.
    return QStringLiteral("\u25B6\uFE0F ran in ") + terminal.title() + QStringLiteral(": ") + line;
}

// ===== screenshots =====

const QStringList &RemoteControl::preferredScreenshotOwners() {
    static const QStringList words{
        QStringLiteral("simulator"), QStringLiteral("emulator"), QStringLiteral("android"), QStringLiteral("xcode"),
        QStringLiteral("chrome"),    QStringLiteral("safari"),   QStringLiteral("preview"),
    };
    return words;
}

std::optional<CapturableWindow> RemoteControl::screenshotTarget(const QString &query,
                                                                const QList<CapturableWindow> &windows) {
    const QString needle = text::trimmedSpacesAndTabs(query).toLower();
    // Every string contains the empty string, so without this a blank query would match all
    // windows and pick the largest.
    if (needle.isEmpty()) {
        return std::nullopt;
    }
    QList<CapturableWindow> candidates;
    for (const CapturableWindow &window : windows) {
        if (window.ownerName.toLower().contains(needle) || window.title.toLower().contains(needle)) {
            candidates.append(window);
        }
    }
    // Of a matching 800x600 and a 1024x768 window, the second wins with 786432 against 480000.
    return firstBest(candidates,
                     [](const CapturableWindow &a, const CapturableWindow &b) { return area(a) > area(b); });
}

std::optional<CapturableWindow> RemoteControl::bestScreenshotTarget(const QList<CapturableWindow> &windows) {
    return firstBest(windows, [](const CapturableWindow &a, const CapturableWindow &b) {
        const int scoreA = ownerScore(a);
        const int scoreB = ownerScore(b);
        // Area counts only between equal scores: a 300x600 "Simulator" window (7) beats a
        // 1920x1080 "Chrome" one (3). If no owner is preferred, all score 0 and the largest wins.
        return scoreA != scoreB ? scoreA > scoreB : area(a) > area(b);
    });
}

TelegramReply RemoteControl::captureScreenshotReply(const std::optional<QString> &arg) {
    // X11 asks no permission to capture: an X server that answers is all.
    const std::optional<QList<WindowListEntry>> list = WindowCapture::onScreenWindowList();
    if (!list) {
        return kCamera + QStringLiteral("Can't screenshot: window capture works only on X11.");
    }
    const QList<CapturableWindow> windows =
        WindowCapture::parseWindowList(*list, qint32(QCoreApplication::applicationPid()));
    if (windows.isEmpty()) {
        return kCamera +
               QStringLiteral(
                   "No app window found to screenshot. Open the simulator / app Claude is working on and try again.");
    }
    // "list" in any letter case is taken as the request for the list, so it cannot serve as a
    // window query.
    if (arg && arg->toLower() == QLatin1String("list")) {
        QStringList lines;
        // first() must not be asked for more windows than there are, hence the minimum.
        for (const CapturableWindow &window : windows.first(std::min<qsizetype>(windows.size(), kMaxListedWindows))) {
            lines.append(QStringLiteral("\u2022 ") + window.displayName());
        }
        return kCamera + QStringLiteral("Capturable windows:\n") + lines.join(u'\n') +
               QStringLiteral("\n\nSend: screenshot <name>");
    }
    std::optional<CapturableWindow> target;
    // A missing or empty argument picks the best window. One of only spaces counts as a query,
    // matches nothing and gets the "No window matching" reply.
    if (arg && !arg->isEmpty()) {
        target = screenshotTarget(*arg, windows);
        if (!target) {
            return kCamera + QStringLiteral("No window matching \"") + *arg +
                   QStringLiteral("\". Try: screenshot list");
        }
    } else {
        target = bestScreenshotTarget(windows);
    }
    // A target is certain here: a query without a match has returned, and the list is not empty,
    // so bestScreenshotTarget found one.
    const QString name = target->displayName();
    const std::optional<QString> folder = runtimeDirectory();
    // Named after the window's id, so another shot of the same window uses the same path.
    const QString path = folder.value_or(QString()) + QStringLiteral("/korvane_shot_") + QString::number(target->id) +
                         QStringLiteral(".png");
    // The folder is tested first, so capture never runs with the path that a missing folder would
    // put at the file system's root.
    if (!folder || !WindowCapture::capture(target->id, path)) {
        return kCamera + QStringLiteral("Couldn't capture ") + name +
               QStringLiteral(". It may be minimized or on another workspace.");
    }
    return TelegramPhoto{path, kCamera + name, name};
}

} // namespace korvane
