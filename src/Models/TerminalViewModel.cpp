/*
 * Runs one terminal session on behalf of its views: it takes commands, shortcuts, launcher lines
 * and goals, and announces changed state through signals. Lines for the shell pass through
 * `shellInput_`, which may refuse them, and a prompt is put in the timeline only after its line
 * was accepted. Reports come back from the bridge through callbacks that `startSessionIfNeeded`
 * hooks up once, and title, activity and summary are derived again from them. `restartShell` has
 * an effect only after the shell has exited, and `shutdown` stops the session's own work before it
 * closes the bridge.
 */
#include "Models/TerminalViewModel.h"

#include "Models/AgentConversation.h"

#include "Models/AgentProbe.h"
#include "Models/AssignIfChanged.h"
#include "Models/BuiltScreens.h"
#include "Models/GoalHistoryStore.h"
#include "Models/PromptTimeline.h"
#include "Models/ShellInput.h"
#include "Models/ShortcutStore.h"
#include "Models/SummaryRefresher.h"
#include "Models/TerminalBridge.h"
#include "Models/WebPaneModel.h"
#include "Services/AgentScreen.h"
#include "Services/AgentToolScreen.h"
#include "Services/CharacterSpans.h"
#include "Services/ClaudeRunner.h"
#include "Services/DebugLog.h"
#include "Services/GoalEngine.h"
#include "Services/HistoryService.h"
#include "Services/Preferences.h"
#include "Services/ProcessCancelToken.h"
#include "Services/PytestParser.h"
#include "Services/Text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace korvane {

namespace {

const QString kModeKey = QStringLiteral("korvane.mode");
const QString kIncrementalModeKey = QStringLiteral("korvane.incrementalMode");

const QString kWelcomeText = QStringLiteral("Welcome to Orvik, your goal-driven terminal.\nStarting shell\u2026\n\n");
// `submitCommand` passes this to `drawNote`, with CR LF line ends; the shortcut note below goes to
// the program's own transcript through `appendOutput`, with bare line feeds.
const QString kBusySubmitNote = QStringLiteral("\r\n[busy] a goal worker is running, input paused\r\n");
const QString kBusyShortcutNote = QStringLiteral("\n[busy] a goal worker is running, shortcut ignored\n");
// Why a line for the shell was not typed: what would have read it.
const QString kShellNotInFrontNotice = QStringLiteral("Not typed: another program is running in this terminal");
const QString kShellExitedNotice = QStringLiteral("Not typed: the shell of this terminal has exited");

// Line breaks of any kind become one space each.
QString breaksToSpaces(QString text) {
    // The pair goes first: replaced one by one, the CR and LF of "a\r\nb" would leave two spaces
    // instead of one.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return text;
}

// The length, in UTF-16 units, of the text's first user-perceived character.
qsizetype firstCharacterLength(const QString &text) {
    // A grapheme may span several units, such as a symbol with its variation selector, and cutting
    // inside it would leave a stray mark at the front. Without a boundary the whole text counts,
    // so a caller that drops this many units from a non-empty text always gets further.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype next = finder.toNextBoundary();
    return next > 0 ? next : text.size();
}

// The text must not be empty, since its first unit is read unchecked. A surrogate pair is joined
// before it is judged; a lone surrogate is neither letter nor digit. Of the numerals, ASCII digits
// and letter-like numbers such as the Roman numeral sign for eight count, while other scripts'
// decimal digits do not.
bool startsWithLetterOrDigit(const QString &text) {
    char32_t first = text.at(0).unicode();
    if (text.at(0).isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate()) {
        first = QChar::surrogateToUcs4(text.at(0), text.at(1));
    }
    const bool asciiDigit = first >= U'0' && first <= U'9';
    return asciiDigit || QChar::isLetter(first) || QChar::category(first) == QChar::Number_Letter;
}

} // namespace

TerminalViewModel::TerminalViewModel(QObject *parent)
    : TerminalViewModel(Preferences::shared(), std::make_unique<HistoryService>(), parent) {}

// The bridge runs on `pty` when one is given and on a real pseudo-terminal otherwise.
// `shellInput_` is built from `*bridge_`, and members are initialized in the order the class
// declares them, so `bridge_` has to stay declared before it.
TerminalViewModel::TerminalViewModel(Preferences &preferences, std::unique_ptr<HistoryService> history, QObject *parent,
                                     std::unique_ptr<Pty> pty)
    : QObject(parent), preferences_(preferences),
      output_(kWelcomeText), attributedOutput_{StyledRun{kWelcomeText, false, StyledRun::Foreground::none, QColor()}},
      goalHistory_(GoalHistoryStore::load(preferences)), brainProviderName_(CLIProvider::defaultProvider().name),
      web_(std::make_unique<WebPaneModel>()), shortcuts_(ShortcutStore::load(preferences)),
      bridge_(pty ? std::make_unique<TerminalBridge>(std::move(pty)) : std::make_unique<TerminalBridge>()),
      shellInput_(std::make_unique<ShellInput>(*bridge_)), historyService_(std::move(history)),
      goalEngine_(std::make_unique<GoalEngine>(QStringLiteral("Goal"))),
      workerProvider_(CLIProvider::defaultProvider()), workingDir_(QDir::homePath()) {
    // The conversation gets its view of the session as callbacks, asked at the time of use rather
    // than copied now. Both conditions turn false once `shellExited_` is set, and they capture
    // `this`, so the conversation must not outlive the session.
    input_ = std::make_unique<AgentConversation>(
        *bridge_, [this] { return agentDrawsScreen() && !shellExited_; }, [this] { return !shellExited_; }, *scheduler_,
        [this] { return now(); });
    connect(input_.get(), &AgentConversation::waitingChanged, this, &TerminalViewModel::waitingOnConfirmationChanged);
    connect(input_.get(), &AgentConversation::noteForUser, this, &TerminalViewModel::showNotice);
    connect(input_.get(), &AgentConversation::textHeldOrDropped, this, &TerminalViewModel::debugLog);
    setUpKickoffWait();
    setUpLiveActivity();
    sessionSummary_ = sessionSummary();
    // The baseline `noteDisplayTitle` compares with; it is taken before the preferences are
    // restored and before the bridge reports a title, so that a first signal stands for a real
    // difference.
    shownTitle_ = displayTitle();
    restoreFromPreferences();
    // The shortcut list is one stored list: a change saved by any session is
    // taken up by every other, so a later save elsewhere never drops it.
    // Clearing the stored goal history empties every session's copy, since
    // every copy was read from it; a goal another session records is only
    // added to that session's copy.
    connect(&preferences_, &Preferences::changed, this, [this](const QString &key) {
        if (key == QLatin1String(ShortcutStore::kPreferenceKey)) {
            // Assigned directly instead of through `setShortcuts`, which would save the list back
            // into the preferences it was just read from.
            assignIfChanged(this, shortcuts_, ShortcutStore::load(preferences_), &TerminalViewModel::shortcutsChanged);
        } else if (key == QLatin1String(GoalHistoryStore::kPreferenceKey) && !preferences_.contains(key)) {
            setGoalHistory({});
        }
    });
}

// Defined here, where the includes above make the types held by the `unique_ptr` members complete,
// as destroying them requires.
TerminalViewModel::~TerminalViewModel() = default;

// Uses the ordinary setters, so the stored values pass the same checks as the user's choices and
// are written back unchanged. A missing entry, or a mode string that `appModeFromRawValue` does
// not know, leaves the current value; a stored web mode is refused by `setMode` when the build has
// no web pane.
void TerminalViewModel::restoreFromPreferences() {
    if (const std::optional<bool> stored = preferences_.boolValue(kIncrementalModeKey)) {
        setIncrementalMode(*stored);
    }
    if (const std::optional<QString> stored = preferences_.stringValue(kModeKey)) {
        if (const std::optional<AppMode> mode = appModeFromRawValue(*stored)) {
            setMode(*mode);
        }
    }
}

// --- agent tool ---

void TerminalViewModel::configureBrain(const CLIProvider &provider, const std::optional<QString> &path,
                                       ClaudeRunner::Identity identity) {
    // Each engine gets a runner of its own, so that `shutdown` can cancel the web runner without
    // reaching into the goal engine's.
    goalEngine_->setClaude(std::make_shared<ClaudeRunner>(provider, path, identity));
    web_->engine().setClaude(std::make_shared<ClaudeRunner>(provider, path, identity));
    workerProvider_ = provider;
    // A worker is typed only with a tool known to be one.
    workerExecutablePath_ = identity == ClaudeRunner::Identity::Known ? path : std::nullopt;
    assignIfChanged(this, brainProviderName_, provider.name, &TerminalViewModel::brainProviderNameChanged);
    // Asked after `setClaude`, so that the answer can reflect the runner just installed rather
    // than the one it replaced.
    setBrainAvailable(goalEngine_->isAvailable());
    // Runs report from their worker threads; only a start is counted, on
    // the main thread, while the session still exists.
    QPointer<TerminalViewModel> self(this);
    goalEngine_->setOnBrainActivity([self](const BrainActivity &activity) {
        const auto *started = std::get_if<BrainActivity::Started>(&activity.event);
        if (started == nullptr) {
            return;
        }
        // Copied out because `activity` is only borrowed for this call, while the lambda below
        // runs later on another thread.
        const qint32 pid = started->pid;
        // The application object serves as context because it lives on the main thread and is
        // there even when the session is gone. `self` is tested inside the queued call, on the
        // thread where the session is used, not here on the worker's.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, pid] {
                if (self) {
                    self->noteBrainRunStarted(pid);
                }
            },
            Qt::QueuedConnection);
    });
}

void TerminalViewModel::setBrainAvailable(bool available) {
    assignIfChanged(this, brainAvailable_, available, &TerminalViewModel::brainAvailableChanged);
}

// Two runs may report the same process id: the id then counts as unchanged, but the run is still
// counted and announced.
void TerminalViewModel::noteBrainRunStarted(qint32 pid) {
    assignIfChanged(this, lastBrainPID_, std::optional<qint32>(pid), &TerminalViewModel::lastBrainPIDChanged);
    ++brainRunCount_;
    emit brainRunCountChanged();
}

// --- start, restart, teardown ---

void TerminalViewModel::startSessionIfNeeded() {
    // Hooks the session up to its bridge, once. It does not start the shell: the bridge does that
    // when it is first shown or written to. The flag is set before anything else, so a nested call
    // returns here.
    if (didStart_) {
        return;
    }
    didStart_ = true;
    bridge_->startDirectory = workingDir_;
    QPointer<TerminalViewModel> self(this);
    // A `std::function` is not dropped with this object the way a Qt connection is, hence the
    // guarded pointer. The coordinator marks the bridge as not running before it calls this, so a
    // restart asked for from here on finds `isRunning()` false.
    bridge_->onExit = [self] {
        if (self) {
            self->setShellExited(true);
        }
    };
    bridge_->onKeystrokeLineSubmitted = [self](const QString &line) {
        if (self) {
            self->recordKeystrokeLine(line);
        }
    };
    // The bridge's notices reach the session's views on a later turn, so a
    // burst of them inside one output chunk does not redraw mid-chunk.
    const auto forward = [this] { emit changed(); };
    // Kept so that `shutdown` can cut exactly these connections before it closes the bridge.
    bridgeObserver_ = {
        connect(bridge_.get(), &TerminalBridge::isRunningChanged, this, forward, Qt::QueuedConnection),
        connect(bridge_.get(), &TerminalBridge::currentDirectoryChanged, this, forward, Qt::QueuedConnection),
        connect(
            bridge_.get(), &TerminalBridge::programTitleChanged, this,
            [this] {
                emit changed();
                noteDisplayTitle();
            },
            Qt::QueuedConnection),
    };
    startActivityLoop();
}

// Does nothing while the shell lives. The exited flag is cleared first because `typeLauncherLine`,
// `submitCommand` and the agent callbacks refuse to work while it is set.
void TerminalViewModel::restartShell() {
    if (!shellExited_) {
        return;
    }
    setShellExited(false);
    resetLiveActivityForNewShell();
    if (!bridge_->isRunning()) {
        // `startShellIfNeeded` starts a shell only once, so the flag has to be cleared before it
        // can start another. This stays inside the `isRunning()` test: cleared with a shell alive,
        // it would open the way to a second one.
        bridge_->didStartProcess = false;
        bridge_->startShellIfNeeded();
    }
}

// The order matters: the session's timers and flags stop first, then web work, then the bridge's
// observers, then whatever is still to be typed for the agent, and the bridge closes last. Closing
// the bridge does not run `onExit`, so `shellExited_` is not set by this.
void TerminalViewModel::shutdown() {
    stopGoalTimer();
    activityTick_.reset();
    ++goalGeneration_;
    setGoalActive(false);
    setWorkerBusy(false);
    setIsEvaluating(false);
    if (testRunCancel_) {
        testRunCancel_->cancel();
    }
    cleanupTempFiles();
    web_->advanceGeneration();
    web_->setWorking(false);
    // A site edit still running would go on changing the folder unseen.
    if (const std::shared_ptr<ClaudeRunner> &runner = web_->engine().claude()) {
        runner->cancelAll();
    }
    web_->stopLoadingAndDetach();
    for (const QMetaObject::Connection &connection : std::as_const(bridgeObserver_)) {
        disconnect(connection);
    }
    bridgeObserver_.clear();
    // Nothing scheduled or held for the agent is typed into a closed
    // terminal.
    input_->cancel();
    // No model call of a closed session outlives it.
    goalEngine_->cancelCalls();
    web_->engine().cancelCalls();
    bridge_->shutdown();
}

// The summary and the title are derived from this flag, so both are looked at again, but only when
// the value really changed.
void TerminalViewModel::setShellExited(bool exited) {
    if (assignIfChanged(this, shellExited_, exited, &TerminalViewModel::shellExitedChanged)) {
        noteSessionSummaryInputs();
        // An agent's name leaves the title with the shell that ran it.
        noteDisplayTitle();
    }
}

// The result of each removal is ignored and the list is emptied regardless, so a file that is
// already gone does no harm and a second call has nothing to do.
void TerminalViewModel::cleanupTempFiles() {
    for (const QString &path : std::as_const(tempFiles_)) {
        QFile::remove(path);
    }
    tempFiles_.clear();
}

void TerminalViewModel::debugLog(const QString &line) {
    appendDebugLogLine(line);
}

// --- titles and badge ---

void TerminalViewModel::setTitle(const QString &title) {
    if (title_ != title) {
        title_ = title;
        emit titleChanged();
        noteDisplayTitle();
    }
}

void TerminalViewModel::setUserRenamed(bool renamed) {
    if (userRenamed_ != renamed) {
        userRenamed_ = renamed;
        emit userRenamedChanged();
        noteDisplayTitle();
    }
}

// The shown title is computed from `title_`, `userRenamed_`, the bridge's program title, the
// agent's state and `shellExited_`. Code that changes one of these has to call this afterwards, or
// the views keep the old title. The signal goes out only when the resulting text differs.
void TerminalViewModel::noteDisplayTitle() {
    const QString shown = displayTitle();
    if (shown != shownTitle_) {
        shownTitle_ = shown;
        emit displayTitleChanged();
    }
}

// A title the user chose, or one that is not a default, is shown as it is. Otherwise a recognised
// running agent comes first, then a usable program title, then `title_`. With "Terminal 2", a
// program title of "vim notes" shows "vim notes", while "zsh" is rejected by `autoTitle` and
// "Terminal 2" stays.
QString TerminalViewModel::displayTitle() const {
    if (!userRenamed_ && isDefaultTitle(title_)) {
        const std::optional<QString> program = autoTitle(bridge_->programTitle());
        // Not every tool names itself in its title: gemini's says "Ready"
        // and the folder, codex leaves the shell's.
        const AgentToolScreen *tool =
            isAgentProcessRunning_ && !shellExited_ ? AgentToolScreen::find(agentToolID_) : nullptr;
        if (tool) {
            return agentTitle(tool->shortName, program);
        }
        if (program) {
            return *program;
        }
    }
    return title_;
}

// Puts the tool's name in front unless the title already has it in any case. For a tool named
// "Codex", "fix tests" becomes "Codex · fix tests", while "codex: fix tests" is left alone.
QString TerminalViewModel::agentTitle(const QString &toolName, const std::optional<QString> &programTitle) {
    if (!programTitle) {
        return toolName;
    }
    if (programTitle->contains(toolName, Qt::CaseInsensitive)) {
        return *programTitle;
    }
    return toolName + QStringLiteral(" \u00B7 ") + *programTitle;
}

// Tells a generated title from a chosen one: "Terminal", "Terminal 3" and "Terminal -1" are
// defaults; "terminal 3", "Terminal x" and "Terminal" followed by two blanks and a 3 are not.
bool TerminalViewModel::isDefaultTitle(const QString &title) {
    static const QString kDefault = QStringLiteral("Terminal");
    static const QRegularExpression kSignedDigits(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text::trimmedSpacesAndTabs(title);
    if (trimmed == kDefault) {
        return true;
    }
    if (!trimmed.startsWith(kDefault + u' ')) {
        return false;
    }
    const QString number = trimmed.mid(kDefault.size() + 1);
    if (!kSignedDigits.match(number).hasMatch()) {
        return false;
    }
    // The pattern accepts any number of digits, so the conversion also checks the range:
    // 9223372036854775807 still counts as a default title's number, one more does not.
    bool fits = false;
    number.toLongLong(&fits, 10);
    return fits;
}

// Turns a program's window title into a tab title, or none when it says nothing useful. "✳ Fix
// login" gives "Fix login"; an empty title, a path, a bare shell name or pure decoration gives
// none.
std::optional<QString> TerminalViewModel::autoTitle(const QString &programTitle) {
    static constexpr int kMaxCharacters = 42;
    QString title = text::trimmedWhitespace(programTitle);
    // Tested before decoration is stripped: the loop below would take the "~" and "/" of "~/src"
    // for decoration and leave "src".
    if (title.isEmpty() || title.startsWith(u'/') || title.startsWith(u'~')) {
        return std::nullopt;
    }
    // Leading decoration such as "* " or "✳ " that programs put before their
    // title is dropped.
    while (!title.isEmpty() && !startsWithLetterOrDigit(title)) {
        // Whole user-perceived characters are dropped, at least one unit each round, so the loop
        // ends. The trimming may leave nothing, which is why the condition tests for empty before
        // the first character is read.
        title = text::trimmedSpacesAndTabs(title.mid(firstCharacterLength(title)));
    }
    if (title.isEmpty()) {
        return std::nullopt;
    }
    static const QStringList kShellNames{"zsh", "bash", "sh", "-zsh", "-bash", "login", "fish", "tmux"};
    // Only a title that is nothing but a shell's name is rejected: "Bash" is, "bash build.sh" is
    // not.
    if (kShellNames.contains(title.toLower())) {
        return std::nullopt;
    }
    if (text::characterCount(title) <= kMaxCharacters) {
        return title;
    }
    // A title of 42 characters stays whole. One of 43 keeps its first 41, loses blanks at the cut
    // and gains the ellipsis, so the result again has at most 42.
    return text::trimmedSpacesAndTabs(text::prefixCharacters(title, kMaxCharacters - 1)) + u'\u2026';
}

// The first word of a command line as a POSIX shell splits it: single quotes
// and backslash escapes are honoured; double quotes are ordinary characters.
QString TerminalViewModel::firstShellWord(const QString &command) {
    // For `'/opt/my tools/codex' --help` the word is `/opt/my tools/codex`: the quotes vanish and
    // the blank inside them does not end the word. Blanks around the command are trimmed first, so
    // the first blank met outside quotes and escapes is the word's end.
    QString word;
    bool quoted = false;
    bool escaped = false;
    for (const QChar c : text::trimmedSpacesAndTabs(command)) {
        if (escaped) {
            word.append(c);
            escaped = false;
        } else if (quoted) {
            // Only the closing quote is special in here; a backslash or a blank is copied like any
            // other character.
            if (c == u'\'') {
                quoted = false;
            } else {
                word.append(c);
            }
        } else if (c == u'\'') {
            quoted = true;
        } else if (c == u'\\') {
            escaped = true;
        } else if (c.isSpace()) {
            return word;
        } else {
            word.append(c);
        }
    }
    // Reached when no blank ended the word. An unclosed quote or a trailing backslash is no error:
    // what was gathered so far is the word.
    return word;
}

// The ids are new on every call, so two calls on the same output give criteria with the same texts
// but different ids.
QList<TestCriterion> TerminalViewModel::pytestCriteria(const QString &output, qint64 passed, qint64 total) {
    QList<TestCriterion> criteria;
    for (const PytestParser::Result &result : PytestParser::criteria(output, passed, total)) {
        criteria.append(TestCriterion{QUuid::createUuid(), result.text, result.passed});
    }
    return criteria;
}

// Matches the last path component of the command's first word against each provider's binary, so
// "/usr/local/bin/codex resume" is looked up as "codex". An empty or unknown command gives the
// default provider. The result is a reference used after this returns, so the provider list must
// hand out lasting objects.
const CLIProvider &TerminalViewModel::launchedProvider(const QString &launchCommand) {
    const QString word = firstShellWord(launchCommand);
    const QStringList pieces = word.split(u'/', Qt::SkipEmptyParts);
    const QString name = pieces.isEmpty() ? word : pieces.last();
    for (const CLIProvider &provider : CLIProvider::all()) {
        if (provider.binary == name) {
            return provider;
        }
    }
    return CLIProvider::defaultProvider();
}

QString TerminalViewModel::modelLabel(const QString &launchCommand) {
    const CLIProvider &match = launchedProvider(launchCommand);
    return match.modelLabel.isEmpty() ? match.name : match.modelLabel;
}

// The first state that applies wins: a complete goal shows as complete even while a worker or an
// evaluation is still marked busy, and a percentage appears only for an active goal with neither
// under way.
TerminalViewModel::TabActivity TerminalViewModel::tabActivity() const {
    using Kind = TabActivity::Kind;
    if (goalComplete_) {
        return {Kind::complete};
    }
    if (goalStalled_) {
        return {Kind::stalled};
    }
    if (workerBusy_ || isEvaluating_) {
        return {Kind::working};
    }
    if (!goalActive_) {
        return {Kind::idle};
    }
    // A percentage that is not a number, or lies beyond the badge's range,
    // shows as the nearest whole value that fits.
    const double truncated = std::isnan(progress_) ? 0.0 : std::trunc(progress_);
    // Converting a double outside int's range is undefined, so the value is clamped while still a
    // double; a NaN has no order to clamp by and became 0 above. For example, 59.9 gives 59 and
    // 1e12 gives int's maximum.
    const double bounded =
        std::clamp(truncated, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max()));
    return {Kind::progress, int(bounded)};
}

// --- agent screen tests ---

bool TerminalViewModel::showsTrustPrompt(const QString &screen) {
    // There may be no first-run question at all, or one of another kind; both give false.
    const std::optional<FirstRunQuestion> question = AgentScreen::firstRunQuestion(AgentScreen::read(screen));
    return question && question->kind == FirstRunQuestion::Kind::folderTrust;
}

bool TerminalViewModel::showsConfirmationDialog(const QString &screen) {
    return AgentScreen::read(screen).questionOpen();
}

bool TerminalViewModel::showsReplPrompt(const QString &screen) {
    return AgentScreen::read(screen).inputBoxShows();
}

// --- mode ---

void TerminalViewModel::setMode(AppMode mode) {
    // Web mode shows the web pane; without one it would show nothing.
    if (mode == AppMode::web && !BuiltScreens::contains(AppScreen::webPane)) {
        return;
    }
    // Saved before `mode_` changes, since `handleModeChange` works out what was left and what was
    // entered by comparing the two.
    const AppMode previous = mode_;
    if (mode_ != mode) {
        // A dialog of the page put away would wait where nobody sees it.
        if (previous == AppMode::web) {
            web_->leavePage();
        }
        mode_ = mode;
        emit modeChanged();
    }
    handleModeChange(previous);
    // Stored on each accepted call, even when the mode stays the same. A refused web mode returned
    // earlier, so it does not reach the preferences.
    preferences_.setString(kModeKey, rawValue(mode_));
}

void TerminalViewModel::setDeviceTarget(const std::optional<DeviceTarget> &target) {
    assignIfChanged(this, deviceTarget_, target, &TerminalViewModel::deviceTargetChanged);
}

// Ties an unfinished goal to goal mode: leaving the mode stops its timer and pauses it, coming
// back starts the evaluation loop again. An inactive or completed goal is left as it is. `mode_`
// already holds the new mode here.
void TerminalViewModel::handleModeChange(AppMode previous) {
    if (previous == mode_) {
        return;
    }
    const bool goalRunning = goalActive_ && !goalComplete_;
    if (mode_ != AppMode::goal && goalRunning) {
        stopGoalTimer();
        setGoalPaused(true);
        appendOutput(QStringLiteral("\n[goal] paused (switched to ") + rawValue(mode_) + QStringLiteral(" mode)\n"));
        return;
    }
    if (mode_ == AppMode::goal && goalRunning && goalPaused_) {
        appendOutput(QStringLiteral("\n[goal] resumed\n"));
        startEvaluationLoop();
    }
}

// --- launcher commands and the prompt timeline ---

void TerminalViewModel::runLauncherCommand(const QString &command, bool recordAsLaunch) {
    // Line breaks become blanks so that a command of several lines is typed as one: "npm\ntest"
    // goes out as "npm test". Blanks at the ends go too, and a command of nothing else is dropped.
    const QString text = text::trimmedSpacesAndTabs(breaksToSpaces(command));
    if (text.isEmpty() || !typeLauncherLine(text)) {
        return;
    }
    if (recordAsLaunch) {
        // Set only after the line was typed, so a refused launch leaves the previous launch
        // command in place.
        assignIfChanged(this, launchCommand_, std::optional<QString>(text), &TerminalViewModel::launchCommandChanged);
    }
}

void TerminalViewModel::runLauncherCommandInFolder(const QString &folder, const std::optional<QString> &command) {
    // A folder that cannot be quoted for the shell gives none, and then nothing is typed, not even
    // the command.
    const std::optional<QString> quoted = quotedForShell(folder);
    if (!quoted) {
        return;
    }
    const QString changeDirectory = QStringLiteral("cd ") + *quoted;
    const QString text = command ? text::trimmedSpacesAndTabs(breaksToSpaces(*command)) : QString();
    if (text.isEmpty()) {
        typeLauncherLine(changeDirectory);
        return;
    }
    // Joined with "&&" so that the command does not run in the wrong folder when `cd` fails.
    // `launchCommand_` keeps the command without the `cd`, so its first word is still the tool
    // that `launchedProvider` looks for.
    if (typeLauncherLine(changeDirectory + QStringLiteral(" && ") + text)) {
        assignIfChanged(this, launchCommand_, std::optional<QString>(text), &TerminalViewModel::launchCommandChanged);
    }
}

// Returns true only when the line was typed and put in the timeline. Callers set the launch
// command on that answer.
bool TerminalViewModel::typeLauncherLine(const QString &line) {
    // A line editor acts on control characters before the shell reads the
    // line, whatever quotes they stand in.
    if (std::any_of(line.begin(), line.end(), [](QChar c) { return c.category() == QChar::Other_Control; })) {
        showNotice(kRefusedCommandNotice);
        return false;
    }
    // The write may start the shell, so the exit and keystroke callbacks have to be in place
    // before it.
    startSessionIfNeeded();
    if (shellExited_) {
        return false;
    }
    if (!shellInput_->typeLine(line)) {
        noteShellRefused();
        return false;
    }
    recordPrompt(line, PromptEntry::Kind::shortcut);
    return true;
}

void TerminalViewModel::recordPrompt(const QString &text, PromptEntry::Kind kind) {
    setPromptTimeline(PromptTimeline::appending(text, kind, QDateTime::currentDateTimeUtc(), promptTimeline_));
}

void TerminalViewModel::recordKeystrokeLine(const QString &line) {
    // Brought into the same one-line form as `lastOuterSubmit_`, or the comparison below would
    // miss the command bar's own line.
    const QString cleaned = PromptTimeline::oneLine(line);
    if (cleaned.isEmpty()) {
        return;
    }
    // The command bar's own submission comes back through the terminal's
    // write tap; it is already in the timeline.
    if (cleaned == lastOuterSubmit_) {
        // Cleared at the first match, so one submission swallows one echo: "git status" sent from
        // the bar is listed once, and the same line typed by hand later is recorded again.
        lastOuterSubmit_.clear();
        return;
    }
    recordPrompt(cleaned, PromptEntry::Kind::command);
}

void TerminalViewModel::setPromptTimeline(const QList<PromptEntry> &timeline) {
    if (assignIfChanged(this, promptTimeline_, timeline, &TerminalViewModel::promptTimelineChanged)) {
        noteSessionSummaryInputs();
    }
}

void TerminalViewModel::setTimelineExpanded(bool expanded) {
    assignIfChanged(this, timelineExpanded_, expanded, &TerminalViewModel::timelineExpandedChanged);
}

// --- command bar, recall and shortcuts ---

void TerminalViewModel::setCommandInput(const QString &text) {
    assignIfChanged(this, commandInput_, text, &TerminalViewModel::commandInputChanged);
    // `submitCommand` sets this while it empties the bar, where a ranking of the history for an
    // empty line would bring suggestions back up.
    if (suppressSuggestions_) {
        return;
    }
    const HistoryService::Snapshot history = historyService_->snapshot();
    setSuggestions(HistoryService::rank(commandInput_, history.history, history.frequency, kSuggestionLimit));
    // The index belonged to the previous list, so the selection goes back to the first entry after
    // each new ranking.
    setSelectedSuggestion(0);
}

void TerminalViewModel::setSuggestions(const QStringList &suggestions) {
    assignIfChanged(this, suggestions_, suggestions, &TerminalViewModel::suggestionsChanged);
}

void TerminalViewModel::setSelectedSuggestion(int index) {
    assignIfChanged(this, selectedSuggestion_, index, &TerminalViewModel::selectedSuggestionChanged);
}

// Whether a line typed now would go to a worker or an agent instead of the shell. A busy worker
// settles it; then the last look at the processes, if it still answers for the present shell and
// foreground group; and only without such an answer the screen, where the app's own texts are left
// out of the reading.
bool TerminalViewModel::inputHeldByWorker() const {
    if (workerBusy_) {
        return true;
    }
    // While an agent a look found still holds the terminal, the line would be
    // typed to the agent, whatever its screen shows at the moment; an input
    // box left on screen by an agent that has exited holds nothing.
    if (probe_->answersFor(bridge_->shellProcessID(), bridge_->terminalForegroundGroup())) {
        return isAgentProcessRunning_;
    }
    // No look has answered for what holds the terminal now (one still under
    // way on a busy machine, or one that could not read the processes): an
    // input box on the screen as it is now may be an agent's.
    return AgentScreen::read(bridge_->screenRows(kActivityScreenLines), bridge_->ownTexts()).inputBoxShows();
}

// Every refusal returns before the bar is emptied, so the user's line stays there to be sent
// again. The text is typed as entered; trimming serves only to find out whether it is blank.
void TerminalViewModel::submitCommand() {
    const QString text = commandInput_;
    if (text::trimmedSpacesAndTabs(text).isEmpty()) {
        return;
    }
    if (inputHeldByWorker()) {
        drawNote(kBusySubmitNote);
        return;
    }
    if (shellExited_ || !shellInput_->typeLine(text)) {
        noteShellRefused();
        return;
    }
    lastOuterSubmit_ = PromptTimeline::oneLine(text);
    recordPrompt(text, PromptEntry::Kind::command);
    // The flag covers only the emptying below and is reset at once, so the next edit suggests
    // again. The old suggestions are cleared separately, because the suppressed setter leaves them
    // standing.
    suppressSuggestions_ = true;
    setCommandInput(QString());
    setSuggestions({});
    suppressSuggestions_ = false;
}

// True when the line was handed over, to the agent if one holds the terminal and to the shell
// otherwise. When an agent holds it and does not take the line, the shell is not tried in its
// place; the user gets a notice and the caller false.
bool TerminalViewModel::submitNotebookLine(const QString &line) {
    if (text::trimmedWhitespace(line).isEmpty()) {
        return false;
    }
    if (agentHoldsTerminal()) {
        // The user's words for the agent go into its own box when it is free,
        // never keys that edit or empty the box.
        if (deliverToAgent(QString(), line)) {
            return true;
        }
    } else if (!shellExited_ && shellInput_->replaceLine(line)) {
        return true;
    }
    noteShellRefused();
    return false;
}

void TerminalViewModel::noteShellRefused() {
    showNotice(shellExited_ ? kShellExitedNotice : kShellNotInFrontNotice);
}

void TerminalViewModel::reusePrompt(const PromptEntry &entry) {
    // Commands and shortcuts are only put back into the command bar for editing; nothing runs
    // until the user submits.
    if (entry.kind != PromptEntry::Kind::goal) {
        setCommandInput(entry.text);
        return;
    }
    // A goal in progress is not replaced by an old one, whether it is running or paused.
    if (goalActive_) {
        return;
    }
    // What is left of an ended goal is reset first and the entry's text is set last, so the reset
    // cannot wipe it.
    if (goalComplete_ || goalStalled_) {
        resetGoal();
    }
    setMode(AppMode::goal);
    setGoal(entry.text);
}

void TerminalViewModel::setShortcuts(const QList<Shortcut> &shortcuts) {
    assignIfChanged(this, shortcuts_, shortcuts, &TerminalViewModel::shortcutsChanged);
    // Saving is also how other sessions learn of the change: each listens for this preference key
    // and loads the list again.
    ShortcutStore::save(shortcuts_, preferences_);
}

void TerminalViewModel::runShortcut(const Shortcut &shortcut) {
    // Clearing only touches the program's own transcript, so it is allowed
    // while a worker holds the shell.
    if (shortcut.command == QStringLiteral("clear")) {
        // Only the exact command "clear" gets here. The shell receives nothing and the timeline no
        // entry; the transcript is emptied and published.
        outputBuffer_.clear();
        flushOutput();
        return;
    }
    if (inputHeldByWorker()) {
        appendOutput(kBusyShortcutNote);
        return;
    }
    if (shellExited_ || !shellInput_->typeLine(shortcut.command)) {
        noteShellRefused();
        return;
    }
    recordPrompt(shortcut.label.isEmpty() ? shortcut.command : shortcut.label, PromptEntry::Kind::shortcut);
}

void TerminalViewModel::addShortcut(const QString &label, const QString &command, const QString &icon) {
    const QString trimmedLabel = text::trimmedWhitespace(label);
    const QString trimmedCommand = text::trimmedWhitespace(command);
    // A full list, a blank label or a blank command is ignored without a notice.
    if (trimmedLabel.isEmpty() || trimmedCommand.isEmpty() || shortcuts_.size() >= kMaxShortcuts) {
        return;
    }
    // Edited as a copy: `setShortcuts` compares the new list with `shortcuts_`, so an entry
    // appended in place would look like no change and no signal would go out.
    QList<Shortcut> list = shortcuts_;
    list.append(Shortcut{QUuid::createUuid(), trimmedLabel, icon, trimmedCommand});
    setShortcuts(list);
}

void TerminalViewModel::removeShortcut(const Shortcut &shortcut) {
    QList<Shortcut> list = shortcuts_;
    // Compared by id, so a caller's copy with an outdated label or command still removes the right
    // entry. An unknown id removes nothing, though the list is saved all the same.
    list.removeIf([&](const Shortcut &candidate) { return candidate.id == shortcut.id; });
    setShortcuts(list);
}

void TerminalViewModel::setIncrementalMode(bool on) {
    assignIfChanged(this, incrementalMode_, on, &TerminalViewModel::incrementalModeChanged);
    preferences_.setBool(kIncrementalModeKey, incrementalMode_);
}

// --- program-written transcript ---

void TerminalViewModel::appendOutput(const QString &text) {
    outputBuffer_ += text;
    flushOutput();
}

// Publishes `outputBuffer_`: `output_` receives the whole text, `attributedOutput_` a styled form
// of its end. Code that edits the buffer has to call this for the views to see it; an unchanged
// buffer costs only the comparison.
void TerminalViewModel::flushOutput() {
    if (output_ == outputBuffer_) {
        return;
    }
    output_ = outputBuffer_;
    emit outputChanged();
    // Only the newest stretch is styled, so a long transcript costs a
    // bounded parse; it starts at a line boundary.
    StyledText styled;
    // A view into `outputBuffer_`, so the buffer must stay untouched until the text has been
    // styled or copied. Equal sizes mean that the whole transcript fits the window.
    const QStringView window = text::lastCharacters(outputBuffer_, kRenderWindow);
    if (window.size() == outputBuffer_.size()) {
        styled = ANSITextParser::attributed(outputBuffer_);
    } else {
        QString tail = window.toString();
        const qsizetype lineFeed = tail.indexOf(u'\n');
        // The cut usually falls inside a line, so the rest of that line is dropped. If the window
        // holds no line feed, it is kept whole rather than left empty.
        if (lineFeed >= 0) {
            tail.remove(0, lineFeed + 1);
        }
        // The ellipsis line marks that earlier text is left out. The parser sees only this tail,
        // so a colour switched on before the window does not carry into it.
        styled = ANSITextParser::attributed(QStringLiteral("\u2026\n") + tail);
    }
    assignIfChanged(this, attributedOutput_, styled, &TerminalViewModel::attributedOutputChanged);
}

void TerminalViewModel::setLiveActivity(const WorkerActivity &activity) {
    if (assignIfChanged(this, liveActivity_, activity, &TerminalViewModel::liveActivityChanged)) {
        noteSessionSummaryInputs();
    }
}

// --- goal state ---

void TerminalViewModel::setGoal(const QString &goal) {
    assignIfChanged(this, goal_, goal, &TerminalViewModel::goalChanged);
}
// This setter and those below only store and signal. Starting and stopping the timer or the
// evaluation loop is left to callers such as `handleModeChange` and `shutdown`, which have to keep
// the flags and the work in step.
void TerminalViewModel::setGoalActive(bool active) {
    assignIfChanged(this, goalActive_, active, &TerminalViewModel::goalActiveChanged);
}
void TerminalViewModel::setGoalPaused(bool paused) {
    assignIfChanged(this, goalPaused_, paused, &TerminalViewModel::goalPausedChanged);
}
void TerminalViewModel::setProgress(double percent) {
    assignIfChanged(this, progress_, percent, &TerminalViewModel::progressChanged);
}
void TerminalViewModel::setTestCriteria(const QList<TestCriterion> &criteria) {
    assignIfChanged(this, testCriteria_, criteria, &TerminalViewModel::testCriteriaChanged);
}
void TerminalViewModel::setGoalSummary(const QString &summary) {
    assignIfChanged(this, goalSummary_, summary, &TerminalViewModel::goalSummaryChanged);
}
void TerminalViewModel::setGoalComplete(bool complete) {
    assignIfChanged(this, goalComplete_, complete, &TerminalViewModel::goalCompleteChanged);
}
void TerminalViewModel::setIsEvaluating(bool evaluating) {
    assignIfChanged(this, isEvaluating_, evaluating, &TerminalViewModel::isEvaluatingChanged);
}
void TerminalViewModel::setIteration(qint64 iteration) {
    assignIfChanged(this, iteration_, iteration, &TerminalViewModel::iterationChanged);
}
void TerminalViewModel::setWorkerBusy(bool busy) {
    assignIfChanged(this, workerBusy_, busy, &TerminalViewModel::workerBusyChanged);
}
void TerminalViewModel::setGoalStalled(bool stalled) {
    assignIfChanged(this, goalStalled_, stalled, &TerminalViewModel::goalStalledChanged);
}
void TerminalViewModel::setProgressHistory(const QList<ProgressPoint> &history) {
    assignIfChanged(this, progressHistory_, history, &TerminalViewModel::progressHistoryChanged);
}

// --- test-harness hooks ---

void TerminalViewModel::harnessSendRaw(const QString &text) {
    // Splits the text at each written-out "\r" or "\n", a backslash and a letter, and turns these
    // into a return. The ten characters `ls\npwd\r` with their two escapes become the pieces "ls",
    // return, "pwd", return.
    startSessionIfNeeded();
    static const QString kReturn(QChar(13));
    QStringList pieces;
    QString pending;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A backslash at the end of the text or before another letter is no escape and is typed as
        // it stands.
        const bool returnEscape =
            text.at(i) == u'\\' && i + 1 < text.size() && (text.at(i + 1) == u'r' || text.at(i + 1) == u'n');
        if (!returnEscape) {
            pending.append(text.at(i));
            continue;
        }
        if (!pending.isEmpty()) {
            // Text before the return becomes a piece of its own and `pending` starts empty again;
            // two returns in a row add no empty piece between them.
            pieces.append(std::exchange(pending, QString()));
        }
        pieces.append(kReturn);
        // Skips the letter after the backslash, which would otherwise be typed after the return.
        ++i;
    }
    if (!pending.isEmpty()) {
        pieces.append(pending);
    }
    // Keys for the shell: never into an agent or another program in front.
    if (!pieces.isEmpty() && !shellInput_->typeAhead(pieces)) {
        noteShellRefused();
    }
}

void TerminalViewModel::harnessSeedTimeline() {
    using Kind = PromptEntry::Kind;
    const QList<std::pair<QString, Kind>> samples{
        {QStringLiteral("git status"), Kind::command},
        {QStringLiteral("Build"), Kind::shortcut},
        {QStringLiteral("create a tic-tac-toe game with score tracking"), Kind::goal},
        {QStringLiteral("npm test"), Kind::command},
        {QStringLiteral("swift build -c release"), Kind::command},
        {QStringLiteral("refactor the auth module to use async/await"), Kind::goal},
    };
    const QDateTime start = QDateTime::currentDateTimeUtc();
    QList<PromptEntry> timeline;
    qint64 offset = 0;
    for (const auto &[text, kind] : samples) {
        // Built through the same function as real prompts, so the samples follow the timeline's
        // own rules. They are spaced 60 seconds apart from now on, which puts the sixth 300
        // seconds ahead.
        timeline = PromptTimeline::appending(text, kind, start.addSecs(offset), timeline);
        offset += 60;
    }
    setPromptTimeline(timeline);
    setTimelineExpanded(true);
    // The live activity is frozen and its tick dropped before the sample is set, so that a later
    // look at the real terminal does not replace it.
    activityFrozenForHarness_ = true;
    activityTick_.reset();
    WorkerActivity sample;
    sample.headline = QStringLiteral("Editing game.js");
    sample.tokenEstimate = 4200;
    sample.elapsedSeconds = 12;
    sample.contextPercent = 63;
    setLiveActivity(sample);
}

// Fills in the goal state through the plain setters, so no evaluation starts for it. The mode is
// switched before the goal is marked active; the other way round, `handleModeChange` would take
// the demo for a running goal. The switch is stored in the preferences like any other.
void TerminalViewModel::harnessSwitchToGoalDemo() {
    setMode(AppMode::goal);
    setGoal(QStringLiteral("Create a tic-tac-toe game"));
    setGoalActive(true);
    setProgress(60);
    setGoalSummary(QStringLiteral("Board + win-detection done; needs UI polish"));
    setIteration(3);
    setTestCriteria({
        TestCriterion{QUuid::createUuid(), QStringLiteral("Game file created"), true},
        TestCriterion{QUuid::createUuid(), QStringLiteral("3x3 board renders"), true},
        TestCriterion{QUuid::createUuid(), QStringLiteral("Win detection works"), true},
        TestCriterion{QUuid::createUuid(), QStringLiteral("Playable end-to-end"), false},
    });
    // The percentages follow from the labels, 1/5 being 20 and 3/5 being 60, and the last point
    // equals the progress set above.
    setProgressHistory({
        ProgressPoint{QUuid::createUuid(), 0, 20, QStringLiteral("1/5")},
        ProgressPoint{QUuid::createUuid(), 1, 40, QStringLiteral("2/5")},
        ProgressPoint{QUuid::createUuid(), 2, 60, QStringLiteral("3/5")},
    });
}

} // namespace korvane
