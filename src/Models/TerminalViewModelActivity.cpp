// A session's live view of its agent: the activity tick, the folder-trust
// notice, the probe for the agent process under the shell, session events,
// the cached summary with the status line, and resuming the last
// conversation.
#include "Models/AgentConversation.h"
#include "Models/AgentProbe.h"
#include "Models/AssignIfChanged.h"
#include "Models/SharedTick.h"
#include "Models/ShellInput.h"
#include "Models/SummaryRefresher.h"
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Services/AgentScreen.h"
#include "Services/ClaudeActivityParser.h"
#include "Services/ClaudeSessionScanner.h"
#include "Services/DirTail.h"
#include "Services/GoalEngine.h"
#include "Services/ShellQuote.h"
#include "Services/Text.h"

#include <QDir>
#include <QPointer>
#include <QRegularExpression>

namespace korvane {

namespace {

// The tool that asks is named: "Claude needs your folder-trust decision in
// the terminal".
QString trustNotice(const QString &toolName) {
    return toolName + QStringLiteral(" needs your folder-trust decision in the terminal");
}

// Trimmed, and cut to 80 characters plus "…" when longer.
QString clamped(const QString &text) {
    constexpr int kMaxCharacters = 80;
    const QString trimmed = text::trimmedWhitespace(text);
    if (text::characterCount(trimmed) <= kMaxCharacters) {
        return trimmed;
    }
    return text::prefixCharacters(trimmed, kMaxCharacters) + QChar(0x2026);
}

} // namespace

void TerminalViewModel::setUpLiveActivity() {
    clock_ = [] { return QDateTime::currentDateTimeUtc(); };
    probe_ = std::make_unique<AgentProbe>(this, [this](const AgentProbeResult &result) { applyProbeResult(result); });
    summary_ = std::make_unique<SummaryRefresher>(
        [this] { return now(); },
        [this] {
            // A summary is new work of the session's own: a stopped run's
            // cancellation of its runner is over.
            if (const std::shared_ptr<ClaudeRunner> &runner = goalEngine_->claude()) {
                runner->clearCancellation();
            }
            return goalEngine_->summarizeActivity(bridge_->visibleText(kSummaryScreenLines), modelFolder());
        });
    connect(summary_.get(), &SummaryRefresher::summaryChanged, this, [this] {
        emit cachedSummaryChanged();
        noteSessionSummaryInputs();
    });
}

void TerminalViewModel::setClock(Clock clock) {
    clock_ = std::move(clock);
    bridge_->setClock(clock_);
}

void TerminalViewModel::setScheduler(ActionScheduler &scheduler) {
    scheduler_ = &scheduler;
    input_->setScheduler(scheduler);
}

void TerminalViewModel::setActivityInterval(std::chrono::milliseconds interval) {
    activityInterval_ = interval;
}

// --- the tick ---

void TerminalViewModel::startActivityLoop() {
    activityTick_.reset();
    refreshLiveActivity();
    // One wake-up per tick for every session of the app, not one each at its
    // own moment: an idle app with many sessions then sleeps between ticks.
    activityTick_ = SharedTick::join(activityInterval_, [this] { refreshLiveActivity(); });
}

void TerminalViewModel::refreshLiveActivity() {
    if (activityFrozenForHarness_) {
        return;
    }
    if (shellExited_) {
        screenActivity_ = WorkerActivity::empty();
        setLiveActivity(WorkerActivity::empty());
        summary_->clear();
        lastContextPercent_.reset();
        return;
    }
    // An idle session's screen stands still: while it does, the text is not
    // read again, nor parsed, nor shown to the event detector once that has
    // settled on it. The process check and the summary's age rule go on. What
    // the detector is shown also depends on whether an agent runs, so a change
    // of that counts as a change of screen for it.
    const quint64 revision = bridge_->screenRevision();
    const bool screenChanged = revision != readScreenRevision_;
    const bool detectorWaits = onSessionEvent && (screenChanged || !eventDetectorSettled_ ||
                                                  detectorSawAgentProcess_ != isAgentProcessRunning_);
    QString screen;
    if (screenChanged || detectorWaits) {
        readScreenRevision_ = revision;
        eventDetectorSettled_ = false;
        screen = bridge_->screenRows(kActivityScreenLines);
        WorkerActivity activity = ClaudeActivityParser::parse(screen, bridge_->ownTexts(), agentToolID_);
        // The percentage is not on every screen; the last one seen stands in.
        if (activity.contextPercent) {
            lastContextPercent_ = *activity.contextPercent;
        } else if (lastContextPercent_) {
            activity.contextPercent = int(*lastContextPercent_);
        }
        screenActivity_ = activity;
        publishLiveActivity();
        maybeSurfaceTrustPrompt(screen);
    }
    // An agent found by the last look may have exited since, and a plain
    // program that took the terminal after it may print what a working agent
    // shows: until a look answers again, the screen is nobody's.
    const bool answerOutOfDate = isAgentProcessRunning_ && !agentDrawsScreen();
    if (answerOutOfDate) {
        probeClaudeNow();
    }
    refreshClaudeProcessState();
    // A kick-off brief whose wait ran out goes once the agent's box shows.
    input_->lookForLateBrief();
    // The screen alone proves nothing: any program can print what a working
    // agent shows. Its activity, and the screen text that goes to a model or
    // raises an event, count only while an agent process runs here.
    summary_->update(liveActivity_);
    if (detectorWaits && !answerOutOfDate) {
        detectorSawAgentProcess_ = isAgentProcessRunning_;
        const QString agentScreen = isAgentProcessRunning_ ? screen : QString();
        const SessionEventDetector before = eventDetector_;
        const std::optional<SessionEvent> event = eventDetector_.observe(liveActivity_, agentScreen);
        eventDetectorSettled_ = eventDetector_.settledSince(before);
        if (event) {
            onSessionEvent(*event);
        }
    }
}

void TerminalViewModel::publishLiveActivity() {
    if (activityFrozenForHarness_) {
        return;
    }
    setLiveActivity(agentDrawsScreen() ? screenActivity_ : WorkerActivity::empty());
}

bool TerminalViewModel::agentDrawsScreen() const {
    return isAgentProcessRunning_ && !probe_->foregroundMovedSinceLastLook(bridge_->terminalForegroundGroup());
}

namespace {

bool showsAgentInterface(const WorkerActivity &activity) {
    return activity.contextPercent.has_value() || activity.isThinking || activity.claudeInputActive ||
           activity.isWorkflow;
}

} // namespace

bool TerminalViewModel::isClaudeRunning() const {
    return isAgentProcessRunning_ && showsAgentInterface(liveActivity_);
}

bool TerminalViewModel::showsAgentScreen() const {
    return showsAgentInterface(screenActivity_);
}

// --- the folder-trust notice ---

void TerminalViewModel::maybeSurfaceTrustPrompt(const QString &screen) {
    if (didSurfaceTrustPrompt_ || shellExited_) {
        return;
    }
    const std::optional<FirstRunQuestion> question =
        AgentScreen::firstRunQuestion(AgentScreen::read(screen, bridge_->ownTexts()));
    if (!question || question->kind != FirstRunQuestion::Kind::folderTrust) {
        return;
    }
    didSurfaceTrustPrompt_ = true;
    // The notice only points at the question; the user answers it in the
    // terminal.
    showNotice(trustNotice(launchedToolName(question->toolID)));
}

void TerminalViewModel::showNotice(const QString &notice) {
    setAutoConfirmToast(notice);
    // It goes away whatever the notice says by then.
    QPointer<TerminalViewModel> self(this);
    scheduler_->runAfter(kTrustNoticeSeconds, [self] {
        if (self) {
            self->setAutoConfirmToast(std::nullopt);
        }
    });
}

void TerminalViewModel::setAutoConfirmToast(const std::optional<QString> &toast) {
    assignIfChanged(this, autoConfirmToast_, toast, &TerminalViewModel::autoConfirmToastChanged);
}

void TerminalViewModel::resetLiveActivityForNewShell() {
    didSurfaceTrustPrompt_ = false;
    setAutoConfirmToast(std::nullopt);
    eventDetector_ = SessionEventDetector();
    readScreenRevision_.reset();
}

// --- the agent process under the shell ---

void TerminalViewModel::refreshClaudeProcessState() {
    ++claudeProbeTick_;
    if (!isClaudeProcessRunning_ && claudeProbeTick_ % 2 != 0) {
        return;
    }
    // Reading the process table is most of an idle session's cost; a shell
    // at its prompt that started nothing since a look found no agent is
    // passed over.
    const pid_t foreground = bridge_->terminalForegroundGroup();
    if (!isAgentProcessRunning_ && probe_->shellQuietSinceLastLook(bridge_->shellProcessID(), foreground)) {
        return;
    }
    // Likewise an agent waiting at its input box: the same process, still in
    // the foreground, with its conversation's files as they were, is what a
    // full look would find again.
    if (isAgentProcessRunning_ && probe_->agentUnchangedSinceLastLook(foreground)) {
        return;
    }
    probeClaudeNow();
}

void TerminalViewModel::probeClaudeNow() {
    const pid_t shell = bridge_->shellProcessID();
    if (shell <= 0) {
        assignIfChanged(this, isClaudeProcessRunning_, false, &TerminalViewModel::isClaudeProcessRunningChanged);
        return;
    }
    probe_->start(shell, ClaudeSessionScanner::transcriptRoot());
}

void TerminalViewModel::applyProbeResult(const AgentProbeResult &result) {
    if (result.claudeRunning && !isClaudeProcessRunning_) {
        claudeStartedAt_ = now();
    }
    assignIfChanged(this, isClaudeProcessRunning_, result.claudeRunning,
                    &TerminalViewModel::isClaudeProcessRunningChanged);
    const bool agentChanged = result.agentRunning != isAgentProcessRunning_;
    assignIfChanged(this, isAgentProcessRunning_, result.agentRunning,
                    &TerminalViewModel::isAgentProcessRunningChanged);
    const QString tool = result.agentRunning ? result.toolID : QString();
    const bool toolChanged = tool != agentToolID_;
    if (toolChanged) {
        agentToolID_ = tool;
        // The screen is read again as this tool's.
        readScreenRevision_.reset();
    }
    if (agentChanged || toolChanged) {
        noteDisplayTitle();
    }
    // Also when the answer is the same: the screen held back while the look
    // was out of date is the agent's again.
    publishLiveActivity();
    if (result.agentRunning) {
        assignIfChanged(this, hasHostedAgent_, true, &TerminalViewModel::hasHostedAgentChanged);
    }
    if (!result.claudeRunning) {
        return;
    }
    // The id and the directory describe one conversation. A process caught
    // while it starts or exits may not show its directory: that keeps the
    // directory known for the same conversation instead of losing it.
    const bool otherConversation = result.sessionId && result.sessionId != lastClaudeSessionId_;
    if (result.sessionId) {
        assignIfChanged(this, lastClaudeSessionId_, result.sessionId, &TerminalViewModel::lastClaudeSessionIdChanged);
    }
    if (result.cwd || otherConversation) {
        lastClaudeCwd_ = result.cwd;
    }
}

void TerminalViewModel::setAssignedClaudeSessionID(const std::optional<QString> &id) {
    assignIfChanged(this, assignedClaudeSessionID_, id, &TerminalViewModel::assignedClaudeSessionIDChanged);
}

void TerminalViewModel::resumeLastClaude() {
    // Both values are typed into a shell: the id must be exactly a UUID and
    // the directory goes in as one quoted word.
    if (!lastClaudeSessionId_ || !ClaudeSessionScanner::isSessionID(*lastClaudeSessionId_)) {
        return;
    }
    const QString resume = QStringLiteral("claude --resume ") + *lastClaudeSessionId_;
    std::optional<QString> line = resume;
    if (lastClaudeCwd_ && !lastClaudeCwd_->isEmpty()) {
        const std::optional<QString> directory = quotedForShell(*lastClaudeCwd_);
        line = directory ? std::optional<QString>(QStringLiteral("cd ") + *directory + QStringLiteral(" && ") + resume)
                         : std::nullopt;
    }
    // A shell command: typed only at the shell, never into what runs in front.
    if (line && (shellExited_ || !shellInput_->typeLine(*line))) {
        noteShellRefused();
    }
}

std::optional<QString> TerminalViewModel::quotedForShell(const QString &word) {
    const ShellDialect dialect = shellDialectOf(bridge_->shellPath);
    std::optional<QString> quoted = shellQuote(word, dialect);
    if (!quoted) {
        showNotice(dialect == ShellDialect::Unsupported ? kUnknownShellNotice : kRefusedCommandNotice);
    }
    return quoted;
}

void TerminalViewModel::showMissingFolderNotice(const QString &folder) {
    // A control character in the name is shown as a replacement mark.
    QString shown = folder;
    shown.replace(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f-\\x9f]")), QStringLiteral("\uFFFD"));
    showNotice(QStringLiteral("Not started: the folder ") + shown + QStringLiteral(" no longer exists"));
}

// --- cached summary and status line ---

void TerminalViewModel::holdSummaryUntilIdle() {
    summary_->holdUntilIdle();
}

const CachedSummary &TerminalViewModel::cachedSummary() const {
    return summary_->summary();
}

bool TerminalViewModel::summaryComputing() const {
    return summary_->computing();
}

QString TerminalViewModel::sessionSummary() const {
    // The tool's error outranks any summary: the work stopped on it.
    if (liveActivity_.error && !shellExited_) {
        return clamped(liveActivity_.headline);
    }
    const std::optional<QString> lastPrompt =
        promptTimeline_.isEmpty() ? std::nullopt : std::optional<QString>(promptTimeline_.constLast().text);
    return summaryLine(summary_->summary().text, liveActivity_.headline, liveActivity_.isThinking, lastPrompt,
                       statusDirectory(workingDir_, QDir::homePath()), shellExited_);
}

void TerminalViewModel::noteSessionSummaryInputs() {
    assignIfChanged(this, sessionSummary_, sessionSummary(), &TerminalViewModel::sessionSummaryChanged);
}

QString TerminalViewModel::summaryLine(const QString &cached, const QString &activityHeadline, bool isThinking,
                                       const std::optional<QString> &lastPrompt, const QString &directory,
                                       bool shellExited) {
    static const QString kWorking = QStringLiteral("Working\u2026");
    if (shellExited) {
        return QStringLiteral("Shell exited");
    }
    if (!text::trimmedWhitespace(cached).isEmpty()) {
        return clamped(cached);
    }
    const QString headline = text::trimmedWhitespace(activityHeadline);
    if (!headline.isEmpty() && headline != kWorking) {
        return clamped(headline);
    }
    if (isThinking) {
        return kWorking;
    }
    if (lastPrompt && !text::trimmedWhitespace(*lastPrompt).isEmpty()) {
        return clamped(*lastPrompt);
    }
    if (!directory.isEmpty()) {
        return directory;
    }
    return QStringLiteral("Idle shell");
}

} // namespace korvane
