// The clock of the autonomous run and its end: the pass timer, the countdown
// of the time budget, the stop, and the peek at what a terminal is doing.
#include "Models/AutonomousRun.h"

#include "Models/SessionStore.h"
#include "Models/TerminalBridge.h"
#include "Services/GoalEngine.h"

#include <QPointer>

namespace korvane {

namespace {

constexpr int kPeekScreenLines = 60;

} // namespace

void AutonomousRun::scheduleAFKTick(bool initial) {
    const quint64 token = ++afkLoopToken_;
    if (!hub_.afk().isRunning()) {
        return;
    }
    hub_.scheduler().runAfter(kAFKPassInterval, [self = QPointer<AutonomousRun>(this), token] {
        if (self && self->afkLoopToken_ == token) {
            self->runAFKPass();
        }
    });
    if (initial) {
        runAFKPass();
    }
}

void AutonomousRun::scheduleAFKCountdown() {
    armCountdownTick(++afkCountdownToken_);
}

void AutonomousRun::armCountdownTick(quint64 token) {
    hub_.scheduler().runAfter(kAFKCountdownInterval, [self = QPointer<AutonomousRun>(this), token] {
        if (!self || self->afkCountdownToken_ != token || !self->hub_.afk().isRunning()) {
            return;
        }
        const QDateTime endsAt = self->hub_.afk().endsAt();
        if (endsAt.isValid() && self->hub_.now() >= endsAt) {
            self->stopAFK(QStringLiteral("Session complete. Welcome back."));
        }
        // Only the time left is redrawn each second.
        emit self->hub_.afk().remainingChanged();
        if (self->afkCountdownToken_ == token) {
            self->armCountdownTick(token);
        }
    });
}

void AutonomousRun::stopAFK(const std::optional<QString> &reason) {
    ++afkLoopToken_;
    ++afkCountdownToken_;
    ++afkGeneration_;
    afkRunning_ = false;
    hub_.afk().setRunning(false);
    hub_.afk().setEndsAt(QDateTime());
    // The calls in flight end now; the next work on each runner clears the
    // cancellation, so the terminals' own features keep working.
    engine_->cancelCalls();
    for (const QUuid &id : hub_.afk().attachedSessionIDs()) {
        if (TerminalViewModel *terminal = hub_.sessionWithID(id)) {
            terminal->goalEngine().cancelCalls();
            // Kick-offs, their launches and Returns, and judgements already
            // answered type nothing after the stop.
            terminal->cancelScheduledTyping();
        }
    }
    hub_.afk().setSummaryVisible(false);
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
    hub_.setSelfTestVisible(false);
    if (reason) {
        hub_.afk().setStatus(*reason);
    }
}

void AutonomousRun::peekAFK() {
    if (hub_.afk().peekLoading()) {
        return;
    }
    // The first attached terminal in the hub's order, so the same one each
    // time; the active one when none is attached.
    const QSet<QUuid> attached = hub_.afk().attachedSessionIDs();
    TerminalViewModel *terminal = nullptr;
    if (attached.isEmpty()) {
        terminal = hub_.sessionWithID(hub_.activeID());
    } else {
        for (TerminalViewModel *session : std::as_const(hub_.sessions())) {
            if (attached.contains(session->id())) {
                terminal = session;
                break;
            }
        }
    }
    if (terminal == nullptr) {
        return;
    }
    hub_.afk().setPeekVisible(true);
    hub_.afk().setPeekLoading(true);
    const QString screen = terminal->bridge().visibleText(kPeekScreenLines);
    if (const std::shared_ptr<ClaudeRunner> &runner = terminal->goalEngine().claude()) {
        runner->clearCancellation();
    }
    terminal->goalEngine()
        .summarizeActivity(screen, terminal->modelFolder())
        .then(this, [this](const std::optional<QString> &summary) {
            hub_.afk().setPeekLoading(false);
            hub_.afk().setPeekAt(hub_.now());
            hub_.afk().setPeekSummary(
                summary.value_or(QStringLiteral("Couldn't read the session right now. Try again in a moment.")));
        });
}

} // namespace korvane
