// The clock of the autonomous run and its end: the pass timer, the countdown
// of the time budget, the stop, and the peek at what a terminal is doing.
#include "Models/AutonomousRun.h"

#include "Models/TerminalBridge.h"
#include "Services/ActionScheduler.h"
#include "Services/ClaudeRunner.h"
#include "Services/GoalEngine.h"

#include <QPointer>

namespace korvane {

namespace {

constexpr int kPeekScreenLines = 60;

} // namespace

void AutonomousRun::scheduleAFKTick(bool initial) {
    const quint64 token = ++afkLoopToken_;
    if (!mode().isRunning()) {
        return;
    }
    host_->scheduler().runAfter(kAFKPassInterval, [self = QPointer<AutonomousRun>(this), token] {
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
    host_->scheduler().runAfter(kAFKCountdownInterval, [self = QPointer<AutonomousRun>(this), token] {
        if (!self || self->afkCountdownToken_ != token || !self->mode().isRunning()) {
            return;
        }
        const QDateTime endsAt = self->mode().endsAt();
        if (endsAt.isValid() && self->host_->now() >= endsAt) {
            self->stopAFK(QStringLiteral("Session complete. Welcome back."));
        }
        // Only the time left is redrawn each second.
        emit self->mode().remainingChanged();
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
    mode().setRunning(false);
    mode().setEndsAt(QDateTime());
    // The calls in flight end now; the next work on each runner clears the
    // cancellation, so the terminals' own features keep working.
    engine_->cancelCalls();
    for (const QUuid &id : mode().attachedSessionIDs()) {
        if (TerminalViewModel *terminal = host_->sessionWithID(id)) {
            terminal->goalEngine().cancelCalls();
            // Kick-offs, their launches and Returns, and judgements already
            // answered type nothing after the stop.
            terminal->cancelScheduledTyping();
            // Nor does the agent's work on what the run gave it start a
            // summary call: a stop ends the run's model calls.
            terminal->holdSummaryUntilIdle();
        }
    }
    mode().setSummaryVisible(false);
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
    host_->setScreenShown(AutonomousRunHost::Screen::selfTest, false);
    if (reason) {
        mode().setStatus(*reason);
    }
}

void AutonomousRun::peekAFK() {
    if (mode().peekLoading()) {
        return;
    }
    // The first attached terminal in the hub's order, so the same one each
    // time; the active one when none is attached.
    const QSet<QUuid> attached = mode().attachedSessionIDs();
    TerminalViewModel *terminal = nullptr;
    if (attached.isEmpty()) {
        terminal = host_->sessionWithID(host_->activeID());
    } else {
        for (TerminalViewModel *session : std::as_const(host_->sessions())) {
            if (attached.contains(session->id())) {
                terminal = session;
                break;
            }
        }
    }
    if (terminal == nullptr) {
        return;
    }
    mode().setPeekVisible(true);
    mode().setPeekLoading(true);
    const QString screen = terminal->bridge().visibleText(kPeekScreenLines);
    if (const std::shared_ptr<ClaudeRunner> &runner = terminal->goalEngine().claude()) {
        runner->clearCancellation();
    }
    terminal->goalEngine()
        .summarizeActivity(screen, terminal->modelFolder())
        .then(this, [this](const std::optional<QString> &summary) {
            mode().setPeekLoading(false);
            mode().setPeekAt(host_->now());
            mode().setPeekSummary(
                summary.value_or(QStringLiteral("Couldn't read the session right now. Try again in a moment.")));
        });
}

} // namespace korvane
