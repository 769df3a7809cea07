#pragma once
// Test reach into the hub's handling of an autonomous pass's decisions:
// grading, plan advance, hand-offs and extra workers, which only the pass
// calls, the run fields only a start or a stop would set, and the parts of a
// start that run in the background.
#include "Models/SessionStore.h"

namespace korvane {

struct SessionStoreAFKTestAccess {
    using Claim = SessionStore::CompletionClaim;
    using Judgement = SessionStore::PassJudgement;

    static void setGeneration(SessionStore &hub, int generation) { hub.afkGeneration_ = generation; }
    static void setVerifyCommand(SessionStore &hub, const std::optional<QString> &command) {
        hub.activeRunVerifyCommand_ = command;
    }
    static void setDetections(SessionStore &hub, const QList<CLIDetection> &detections) {
        hub.setDetections(detections);
    }
    static QFuture<void> grade(SessionStore &hub, const QList<Claim> &claims, int generation) {
        return hub.gradeCompletionClaims(claims, generation);
    }
    static AFKMode::TerminalAFKState advancePlan(SessionStore &hub, const QUuid &id,
                                                 const AFKMode::TerminalAFKState &state, bool verified,
                                                 int generation) {
        return hub.advancePlan(id, state, verified, generation);
    }
    static void applyHandoffs(SessionStore &hub, const QList<Judgement> &results, const QList<TerminalViewModel *> &vms,
                              int pass) {
        hub.applyHandoffs(results, vms, pass);
    }
    static void spawn(SessionStore &hub, const QString &instruction) { hub.spawnParallelTerminal(instruction); }
    // The pass and the two timers, which only a start arms.
    static void runPass(SessionStore &hub) { hub.runAFKPass(); }
    static void scheduleTick(SessionStore &hub, bool initial) { hub.scheduleAFKTick(initial); }
    // Disarms the next pass a pass armed, for tests that run every pass themselves.
    static void disarmTick(SessionStore &hub) { ++hub.afkLoopToken_; }
    static void scheduleCountdown(SessionStore &hub) { hub.scheduleAFKCountdown(); }
    // The baseline a start asks for, and the start's own background part.
    static QFuture<void> baseline(SessionStore &hub, const QString &goal, int generation) {
        return hub.commitVerificationBaseline(goal, generation);
    }
    static QFuture<void> startTask(const SessionStore &hub) { return hub.afkStartTask_; }
};

} // namespace korvane
