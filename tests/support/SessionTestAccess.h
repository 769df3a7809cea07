#pragma once

// Test reach into a terminal session: the transcript, temporary files and
// helpers that only the goal loop writes or that are private to the class.
#include "Models/AgentProbe.h"
#include "Models/PromptEntry.h"
#include "Models/TerminalViewModel.h"

#include <QStringList>

namespace korvane {

struct TerminalViewModelTestAccess {
    static void setTranscript(TerminalViewModel &session, const QString &text) {
        session.outputBuffer_ = text;
        session.flushOutput();
    }
    static void addTempFile(TerminalViewModel &session, const QString &path) { session.tempFiles_.append(path); }
    static QString firstShellWord(const QString &command) { return TerminalViewModel::firstShellWord(command); }
    static QList<TestCriterion> pytestCriteria(const QString &output, qint64 passed, qint64 total) {
        return TerminalViewModel::pytestCriteria(output, passed, total);
    }
    // Shows `activity` as the agent's and keeps the activity tick from
    // reading the screen over it.
    static void freezeActivity(TerminalViewModel &session, const WorkerActivity &activity) {
        session.activityFrozenForHarness_ = true;
        session.setLiveActivity(activity);
    }
    static void setRunningModelLabel(TerminalViewModel &session, const std::optional<QString> &label) {
        session.runningModelLabel_ = label;
        emit session.runningModelLabelChanged();
    }
    // Shows `notice` over the session's terminal until it is taken away.
    static void holdNotice(TerminalViewModel &session, const std::optional<QString> &notice) {
        session.setAutoConfirmToast(notice);
    }
    // One activity tick, as the session's timer runs it.
    static void tick(TerminalViewModel &session) { session.refreshLiveActivity(); }
    // Starts the session's ticks on the timer, at its activity interval.
    static void startTicks(TerminalViewModel &session) { session.startActivityLoop(); }
    static bool probeInFlight(const TerminalViewModel &session) { return session.probe_->inFlight(); }
    static const SessionEventDetector &eventDetector(const TerminalViewModel &session) {
        return session.eventDetector_;
    }
    static void applyProbe(TerminalViewModel &session, const AgentProbeResult &result) {
        session.applyProbeResult(result);
    }
    // --- the goal loop ---
    static void setTestCommand(TerminalViewModel &session, const std::optional<QString> &command) {
        session.testCommand_ = command;
    }
    static bool interactiveGoal(const TerminalViewModel &session) { return session.interactiveGoal_; }
    // The brief of an interactive goal that has just started, typed as the
    // goal's wait for a ready agent types it.
    static void sendGoalBrief(TerminalViewModel &session, const QString &brief) {
        session.goalActive_ = true;
        session.interactiveGoal_ = true;
        session.sendInteractiveBrief(session.goalGeneration_, brief);
    }
    static bool isSupervising(const TerminalViewModel &session) { return session.isSupervising_; }
    static QDateTime lastOutputTime(const TerminalViewModel &session) { return session.lastOutputTime_; }
    static const QString &sentinelPath(const TerminalViewModel &session) { return session.sentinelPath_; }
    static const QStringList &tempFiles(const TerminalViewModel &session) { return session.tempFiles_; }
    // One finished run of the test command, as its evaluation applies it.
    static void applyTestRun(TerminalViewModel &session, bool exitPassed, const QString &output) {
        session.applyTestRun(exitPassed, output, session.goal());
    }
    // What a probe would have found of a finished conversation.
    static void rememberConversation(TerminalViewModel &session, const QString &id, const QString &cwd) {
        session.lastClaudeSessionId_ = id;
        session.lastClaudeCwd_ = cwd;
    }
};

namespace test {

// The texts of a prompt timeline, in order.
inline QStringList textsOf(const QList<PromptEntry> &timeline) {
    QStringList texts;
    for (const PromptEntry &entry : timeline) {
        texts.append(entry.text);
    }
    return texts;
}

} // namespace test

} // namespace korvane
