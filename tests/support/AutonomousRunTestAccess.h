#pragma once
// Test reach into the autonomous run's handling of a pass's decisions:
// grading, plan advance, hand-offs and extra workers, which only the pass
// calls, the run fields only a start or a stop would set, and the parts of a
// start that run in the background.
#include "Models/AutonomousRun.h"
#include "Models/SessionStore.h"
#include "support/SessionStoreTestAccess.h"

namespace korvane {

struct AutonomousRunTestAccess {
    using Claim = AutonomousRun::CompletionClaim;
    using Judgement = AutonomousRun::PassJudgement;

    static void setGeneration(SessionStore &hub, int generation) { hub.autonomousRun().afkGeneration_ = generation; }
    static void setVerifyCommand(SessionStore &hub, const std::optional<QString> &command) {
        hub.autonomousRun().activeRunVerifyCommand_ = command;
    }
    static void setDetections(SessionStore &hub, const QList<CLIDetection> &detections) {
        SessionStoreTestAccess::setDetections(hub, detections);
    }
    static QFuture<void> grade(SessionStore &hub, const QList<Claim> &claims, int generation) {
        return hub.autonomousRun().gradeCompletionClaims(claims, generation);
    }
    static AFKMode::TerminalAFKState advancePlan(SessionStore &hub, const QUuid &id,
                                                 const AFKMode::TerminalAFKState &state, bool verified,
                                                 int generation) {
        return hub.autonomousRun().advancePlan(id, state, verified, generation);
    }
    static void applyHandoffs(SessionStore &hub, const QList<Judgement> &results, const QList<TerminalViewModel *> &vms,
                              int pass) {
        hub.autonomousRun().applyHandoffs(results, vms, pass);
    }
    static void spawn(SessionStore &hub, const QString &instruction) { hub.spawnParallelTerminal(instruction); }
    // The pass and the two timers, which only a start arms.
    static void runPass(SessionStore &hub) { hub.autonomousRun().runAFKPass(); }
    static void scheduleTick(SessionStore &hub, bool initial) { hub.autonomousRun().scheduleAFKTick(initial); }
    // Disarms the next pass a pass armed, for tests that run every pass themselves.
    static void disarmTick(SessionStore &hub) { ++hub.autonomousRun().afkLoopToken_; }
    static void scheduleCountdown(SessionStore &hub) { hub.autonomousRun().scheduleAFKCountdown(); }
    // The baseline a start asks for, and the start's own background part.
    static QFuture<void> baseline(SessionStore &hub, const QString &goal, int generation) {
        return hub.autonomousRun().commitVerificationBaseline(goal, generation);
    }
    static QFuture<void> startTask(const SessionStore &hub) { return hub.autonomousRun().afkStartTask_; }
};

} // namespace korvane
