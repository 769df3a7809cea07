// The clock of the autonomous run and its end: the pass timer, the countdown
// of the time budget, the stop, and the peek at what a terminal is doing.
#include "Models/SessionStore.h"
#include "Models/TerminalBridge.h"
#include "Services/GoalEngine.h"

#include <QPointer>

namespace korvane {

namespace {

constexpr int kPeekScreenLines = 60;

} // namespace

void SessionStore::scheduleAFKTick(bool initial) {
    const quint64 token = ++afkLoopToken_;
    if (!afk_->isRunning()) {
        return;
    }
    scheduler_->runAfter(kAFKPassInterval, [hub = QPointer<SessionStore>(this), token] {
        if (hub && hub->afkLoopToken_ == token) {
            hub->runAFKPass();
        }
    });
    if (initial) {
        runAFKPass();
    }
}

void SessionStore::scheduleAFKCountdown() {
    armCountdownTick(++afkCountdownToken_);
}

void SessionStore::armCountdownTick(quint64 token) {
    scheduler_->runAfter(kAFKCountdownInterval, [hub = QPointer<SessionStore>(this), token] {
        if (!hub || hub->afkCountdownToken_ != token || !hub->afk_->isRunning()) {
            return;
        }
        const QDateTime endsAt = hub->afk_->endsAt();
        if (endsAt.isValid() && hub->now() >= endsAt) {
            hub->stopAFK(QStringLiteral("Session complete. Welcome back."));
        }
        // Only the time left is redrawn each second.
        emit hub->afk_->remainingChanged();
        if (hub->afkCountdownToken_ == token) {
            hub->armCountdownTick(token);
        }
    });
}

void SessionStore::stopAFK(const std::optional<QString> &reason) {
    ++afkLoopToken_;
    ++afkCountdownToken_;
    ++afkGeneration_;
    afkRunning_ = false;
    afk_->setRunning(false);
    afk_->setEndsAt(QDateTime());
    // The calls in flight end now; the next work on each runner clears the
    // cancellation, so the terminals' own features keep working.
    afkEngine_->cancelCalls();
    for (const QUuid &id : afk_->attachedSessionIDs()) {
        if (TerminalViewModel *terminal = sessionWithID(id)) {
            terminal->goalEngine().cancelCalls();
            // Kick-offs, their launches and Returns, and judgements already
            // answered type nothing after the stop.
            terminal->cancelScheduledTyping();
        }
    }
    afk_->setSummaryVisible(false);
    deliveredHandoffs_.clear();
    everCompletedSessionIDs_.clear();
    busySkipCounts_.clear();
    activeRunDevice_ = ProjectPlan::Device::none;
    activeRunSpec_.clear();
    activeRunTests_.clear();
    didLaunchFinishedApp_ = false;
    selfTestRounds_ = 0;
    activeRunVerifyCommand_.reset();
    // The self-test of the run ends with it: its server, its waiting steps
    // and its screen.
    ++selfTestLaunch_;
    QObject::disconnect(selfTestLoad_);
    stopSelfTestServer();
    setSelfTestVisible(false);
    if (reason) {
        afk_->setStatus(*reason);
    }
}

void SessionStore::peekAFK() {
    if (afk_->peekLoading()) {
        return;
    }
    // The first attached terminal in the hub's order, so the same one each
    // time; the active one when none is attached.
    const QSet<QUuid> attached = afk_->attachedSessionIDs();
    TerminalViewModel *terminal = nullptr;
    if (attached.isEmpty()) {
        terminal = sessionWithID(activeID_);
    } else {
        for (TerminalViewModel *session : std::as_const(sessions_)) {
            if (attached.contains(session->id())) {
                terminal = session;
                break;
            }
        }
    }
    if (terminal == nullptr) {
        return;
    }
    afk_->setPeekVisible(true);
    afk_->setPeekLoading(true);
    const QString screen = terminal->bridge().visibleText(kPeekScreenLines);
    if (const std::shared_ptr<ClaudeRunner> &runner = terminal->goalEngine().claude()) {
        runner->clearCancellation();
    }
    terminal->goalEngine()
        .summarizeActivity(screen, terminal->modelFolder())
        .then(this, [this](const std::optional<QString> &summary) {
            afk_->setPeekLoading(false);
            afk_->setPeekAt(now());
            afk_->setPeekSummary(
                summary.value_or(QStringLiteral("Couldn't read the session right now. Try again in a moment.")));
        });
}

} // namespace korvane
