// The manual supervisor over hand-picked terminals: the hub with real bash
// shells, a scripted agent holding some of them and a scripted model behind
// their calls. The hub's timers run on a manual scheduler; the model's
// processes are real and waited for.
#include "Models/SessionStore.h"
#include "Models/Supervisor.h"
#include "Models/TerminalBridge.h"
#include "Services/CLIProvider.h"
#include "support/FakeAgentScenario.h"
#include "support/HubHome.h"
#include "support/ManualScheduler.h"
#include "support/ProcessWatch.h"
#include "support/QtPrinters.h"
#include "support/SessionStoreTestAccess.h"
#include "support/SessionTestAccess.h"
#include "support/StartedShell.h"
#include "support/SupervisionDecision.h"
#include "support/TestData.h"
#include "support/TypedKeys.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
#include <vector>

using namespace korvane;
using korvane::test::waitUntil;
using HubAccess = korvane::SessionStoreTestAccess;
using SessionAccess = korvane::TerminalViewModelTestAccess;

namespace {

// A fixed UTC start makes each expected nextRunAt() an exact offset, whatever the machine's clock
// or time zone.
const QDateTime kManualStart = QDateTime(QDate(2026, 7, 1), QTime(8, 0), Qt::UTC);
const QString kGoal = QStringLiteral("Build the shop");
// The two phrases tell the prompts apart: the first is in the prompt for a screen that changed
// since the last pass, the second in the prompt for one that stayed the same.
const QString kBusyPrompt = QStringLiteral("ACTIVELY WORKING");
const QString kIdlePrompt = QStringLiteral("appears IDLE");

// Chosen seconds and the wait they give.
struct DelayCase {
    SupervisorSchedule schedule;
    int delay;
};
// A continuous schedule waits at least 3 seconds and a recurring one at least 5: asking for 1
// gives 3, asking for 2 gives 5, and larger values pass unchanged.
const DelayCase kDelayCases[] = {
    {SupervisorSchedule::continuous(1), 3},
    {SupervisorSchedule::continuous(15), 15},
    {SupervisorSchedule::recurring(2), 5},
    {SupervisorSchedule::recurring(300), 300},
};

// The model's decision about one terminal, as the headless tool prints it,
// after `seconds`.
test::FakeBrain::Reply brainDecision(double progress, bool complete = false, const QString &summary = "Working",
                                     const QString &intervention = {}, double seconds = 0) {
    const QString reply = test::supervisionDecisionJSON(
        {.complete = complete, .progress = progress, .summary = summary, .intervention = intervention});
    // The delay keeps the call in flight for that long, which gives a test time to stop, restart
    // or detach before the decision arrives.
    return {test::resultEnvelope(reply, 10, 10, 0.001), seconds};
}

// Runs a hub on two separate times: `scheduler` decides when armed timers fire, and `now` is the
// clock from which nextRunAt() is computed. Moving one does not move the other, so a test that
// needs both must advance both. Shells, agent and model calls are real processes and take real
// time, which is what the waits are for.
class ManualSupervisor : public ::testing::Test {
protected:
    void SetUp() override {
        // The agent's script has to be on disk before a shell can be told to run it.
        agent.prompt();
        agent.write();
        hub = home.launch();
        hub->setScheduler(scheduler);
        // The clock reads the member at each call, so a test moves time by assigning to `now`.
        hub->setClock([this] { return now; });
    }

    void TearDown() override {
        // The shutdown comes first, to stop the running work while the scheduler, the clock and
        // the tool folders it may still use exist.
        hub->shutdownAll();
        hub.reset();
    }

    // The hub's first terminal: its shell never started, so its screen is
    // empty and no agent holds it.
    TerminalViewModel *blankTerminal() const { return hub->sessions().first(); }

    // A new terminal with a real bash in which the agent holds the terminal
    // and shows `marker`; its model calls go to the fake brain.
    TerminalViewModel *agentTerminal(const QString &marker) {
        TerminalViewModel *terminal = hub->newSession();
        terminal->configureBrain(CLIProvider::defaultProvider(), brain.path());
        // An hour between activity ticks keeps the periodic reading out of a test's way; a test
        // that needs a reading calls tick() itself.
        terminal->setActivityInterval(std::chrono::hours(1));
        // EXPECT is used because a fatal ASSERT cannot be used in a function that returns a value.
        // A failure here is recorded, and the steps below still run.
        EXPECT_TRUE(test::startShell(*terminal, terminal->bridge().shellPath));
        test::typed(terminal->bridge()).send(agent.binFolder() + QStringLiteral("/claude"));
        // Both conditions are needed: the agent's process must have the foreground, and its prompt
        // must be drawn, before a marker is written below it.
        EXPECT_TRUE(waitUntil([&] {
            return !terminal->bridge().shellInForeground() &&
                   terminal->bridge().visibleText(60).contains(QStringLiteral("? for shortcuts"));
        }));
        // A probe begun before the agent took over could report the earlier state. It is left to
        // finish, so that the fresh probe below sees the agent.
        EXPECT_TRUE(waitUntil([&] { return !SessionAccess::probeInFlight(*terminal); }));
        terminal->probeClaudeNow();
        EXPECT_TRUE(waitUntil([&] { return terminal->agentHoldsTerminal(); }));
        // Drawn last, so the marker is on the screen that the supervisor reads and can identify
        // this terminal in a prompt.
        changeScreen(*terminal, marker);
        return terminal;
    }

    static void changeScreen(TerminalViewModel &terminal, const QString &line) {
        // Draws straight onto the screen without typing anything, so the screen counts as changed
        // while the agent receives no input.
        terminal.bridge().display(QStringLiteral("\r\n") + line + QStringLiteral("\r\n"));
    }

    Supervisor &supervisor() const { return *hub->supervisor(); }
    SupervisedTerminal entry(const TerminalViewModel &terminal) const {
        // A terminal that is not attached gives a default entry, not a failure; use isAttached()
        // where the difference matters. The entry is a copy and does not follow later passes.
        return supervisor().terminal(terminal.id()).value_or(SupervisedTerminal());
    }

    // Waits until `count` passes have run and none is in flight.
    bool passesEnded(int count, int timeoutMs = 20000) const {
        // The count goes up when a pass begins, so it cannot show the end by itself; the in-flight
        // flag has to be down as well.
        return waitUntil([&] { return supervisor().passCount() == count && !HubAccess::supervisorRunning(*hub); },
                         timeoutMs);
    }
    // Lets the armed timer fire, and waits for the pass it starts.
    bool nextPass(int count) {
        // Moves the scheduler only. A test that also checks nextRunAt() has to account for `now`
        // itself.
        scheduler.advanceTo(scheduler.now() + supervisor().schedule().delaySeconds());
        return passesEnded(count);
    }

    // The prompt of model call `index` (from 0).
    QString prompt(int index) const { return brain.calls().value(index).arguments.join(u'\n'); }

    // Waits until the process of model call `index` is gone and its result
    // had time to come back to the main thread.
    bool callReturned(int index) const {
        // value() gives a default record for an index that has no call, and the pid check then
        // reports false.
        const qint64 pid = brain.calls().value(index).pid;
        const bool gone = pid > 0 && waitUntil([&] { return test::processGone(pid_t(pid)); });
        // The condition never holds, so this simply waits out its 300 milliseconds.
        waitUntil([] { return false; }, 300);
        return gone;
    }

    // The order of these members matters: `agent` and `brain` are built on the folders declared
    // just before them, and `hub`, declared last, is destroyed before everything it uses.
    test::FakeAgentFolder tools;
    test::FakeAgentScenario agent{tools};
    test::FakeAgentFolder brainTools;
    test::FakeBrain brain{brainTools};
    test::HubHome home;
    test::ManualScheduler scheduler;
    QDateTime now = kManualStart;
    std::unique_ptr<SessionStore> hub;
};

} // namespace

TEST_F(ManualSupervisor, EachPassIsArmedWithTheScheduleDelayFromItsEnd) {
    for (const DelayCase &c : kDelayCases) {
        SCOPED_TRACE(c.delay);
        // The new supervisor starts with an empty terminal list, so the toggle below attaches in
        // each round. On a kept list it would detach the terminal every second time.
        hub->createSupervisor(kGoal, c.schedule);
        hub->toggleAttach(*blankTerminal());
        hub->startSupervisor();
        ASSERT_TRUE(passesEnded(1));
        // The clock moves only after the pass has ended. With a delay of 3 the next run must still
        // be 3 seconds after that end, which is now 2 seconds away.
        now = now.addSecs(1);
        EXPECT_EQ(supervisor().nextRunAt(), now.addSecs(c.delay - 1));
        // Half a second short of the delay, the timer must not have fired.
        scheduler.advanceTo(scheduler.now() + c.delay - 0.5);
        EXPECT_EQ(supervisor().passCount(), 1);
        EXPECT_TRUE(nextPass(2));
        EXPECT_EQ(supervisor().nextRunAt(), now.addSecs(c.delay));
        hub->stopSupervisor();
    }
    // No agent holds the blank terminal, so its passes run to the end without a model call.
    EXPECT_TRUE(brain.calls().isEmpty());
}

TEST_F(ManualSupervisor, StartNeedsAGoalAndATerminalThenPassesAtOnce) {
    Supervisor &created = hub->createSupervisor(QStringLiteral(" \t "), SupervisorSchedule::continuous(15));
    EXPECT_EQ(hub->supervisor(), &created);
    hub->toggleAttach(*blankTerminal());
    // Checks that a refused start leaves no trace: no running state, no pass, no due time and no
    // timer. The short wait gives a wrongly started pass the chance to show up.
    const auto startsNothing = [&](const char *why) {
        SCOPED_TRACE(why);
        hub->startSupervisor();
        waitUntil([] { return false; }, 100);
        EXPECT_FALSE(supervisor().isRunning());
        EXPECT_EQ(supervisor().summary(), "Not started");
        EXPECT_EQ(supervisor().passCount(), 0);
        EXPECT_FALSE(supervisor().nextRunAt().isValid());
        EXPECT_FALSE(HubAccess::supervisorTimerArmed(*hub));
        EXPECT_EQ(scheduler.pendingCount(), 0u);
    };
    startsNothing("a goal of blanks");
    supervisor().setGoal(QStringLiteral("\n\r\n"));
    startsNothing("a goal of line breaks");
    supervisor().setGoal(kGoal);
    // The second toggle takes the terminal off again, so the goal is now good and the empty list
    // is what prevents the start.
    hub->toggleAttach(*blankTerminal());
    startsNothing("no terminal");

    TerminalViewModel *shop = agentTerminal(QStringLiteral("screen of shop"));
    hub->toggleAttach(*shop);
    // As a stop of autonomous mode leaves it; a start is new work.
    shop->goalEngine().cancelCalls();
    // The reply takes 1.5 seconds, so the checks below see the first pass while it is still
    // waiting.
    brain.addReply(brainDecision(40, false, "Writing the cart", {}, 1.5));
    hub->startSupervisor();
    EXPECT_TRUE(supervisor().isRunning());
    EXPECT_EQ(supervisor().summary(), QStringLiteral("Supervising 1 terminal(s)\u2026"));
    // The due time is already set while the pass runs, counted from the start; it is set again
    // when the pass ends.
    EXPECT_EQ(supervisor().nextRunAt(), kManualStart.addSecs(15));
    ASSERT_TRUE(brain.waitForCalls(1)) << "the first pass runs at once";
    EXPECT_EQ(supervisor().passCount(), 1);
    EXPECT_TRUE(prompt(0).contains(kBusyPrompt));
    EXPECT_TRUE(prompt(0).contains("screen of shop"));

    // The timer fires while the pass waits for its decision: nothing more.
    scheduler.advanceTo(15);
    // The pass will end with the clock at 20 seconds, so the next one is due at 20 + 15 = 35.
    // Counting from the first due time would give 30.
    now = kManualStart.addSecs(20);
    EXPECT_EQ(supervisor().passCount(), 1);
    ASSERT_TRUE(passesEnded(1));
    EXPECT_EQ(supervisor().summary(), QStringLiteral("Pass 1 \u00B7 40% overall"));
    EXPECT_EQ(entry(*shop).summary, "Writing the cart");
    // The next pass counts from the end of this one.
    EXPECT_EQ(supervisor().nextRunAt(), kManualStart.addSecs(35));
    EXPECT_TRUE(HubAccess::supervisorTimerArmed(*hub));
    EXPECT_EQ(brain.calls().size(), 1);

    hub->stopSupervisor();
    EXPECT_FALSE(supervisor().isRunning());
    EXPECT_FALSE(supervisor().nextRunAt().isValid());
    EXPECT_FALSE(HubAccess::supervisorTimerArmed(*hub));
    EXPECT_EQ(supervisor().summary(), QStringLiteral("Pass 1 \u00B7 40% overall"));
    // Fires whatever is still scheduled, to show that the stop left no timer behind that could
    // begin a pass.
    scheduler.runEverything();
    EXPECT_EQ(supervisor().passCount(), 1);

    // An unchanged screen would count as idle and skip its first pass, so the restart needs new
    // text to bring a model call.
    changeScreen(*shop, QStringLiteral("tick 2"));
    brain.addReply(brainDecision(55));
    hub->startSupervisor();
    // The restart sets the count back to 0, and the pass begins only after startSupervisor() has
    // returned.
    EXPECT_EQ(supervisor().passCount(), 0);
    ASSERT_TRUE(passesEnded(1));
    EXPECT_EQ(supervisor().summary(), QStringLiteral("Pass 1 \u00B7 55% overall"));
    EXPECT_EQ(brain.calls().size(), 2);
}

TEST_F(ManualSupervisor, ChangedScreensEveryPassIdleOnesEverySecondPassCompleteOnesNever) {
    hub->createSupervisor(kGoal, SupervisorSchedule::continuous(15));
    TerminalViewModel *busy = agentTerminal(QStringLiteral("screen of busy"));
    TerminalViewModel *idle = agentTerminal(QStringLiteral("screen of idle"));
    TerminalViewModel *blank = blankTerminal();
    TerminalViewModel *done = agentTerminal(QStringLiteral("screen of done"));
    // The attach order is the order in which a pass visits the terminals, so it decides which
    // scripted reply each one receives.
    for (TerminalViewModel *terminal : {busy, idle, blank, done}) {
        hub->toggleAttach(*terminal);
    }
    // Calls in the order they will come, pass by pass.
    brain.addReply(brainDecision(20, false, "Cart started", "Add the discount."));
    brain.addReply(brainDecision(30, false, "Waiting"));
    brain.addReply(brainDecision(100, true, "Shipped"));
    brain.addReply(brainDecision(50, false, "Cart works"));
    brain.addReply(brainDecision(60, false, "Discount added"));
    brain.addReply(brainDecision(35, false, "Still waiting"));
    brain.addReply({"", 0, 1}); // a failed call: no reply at all

    hub->startSupervisor();
    ASSERT_TRUE(passesEnded(1));
    ASSERT_EQ(brain.calls().size(), 3) << "every screen with something on it, as busy";
    for (int call = 0; call < 3; ++call) {
        EXPECT_TRUE(prompt(call).contains(kBusyPrompt)) << call;
    }
    EXPECT_TRUE(prompt(0).contains("screen of busy"));
    EXPECT_TRUE(prompt(1).contains("screen of idle"));
    EXPECT_TRUE(prompt(2).contains("screen of done"));
    EXPECT_EQ(entry(*busy).lastReasoning, "Add the discount.");
    EXPECT_EQ(entry(*idle).lastReasoning, "Waiting") << "no correction: the summary";
    // The blank terminal's remembered text starts empty and so is its screen, so even the first
    // pass finds it unchanged and counts it as idle.
    EXPECT_EQ(entry(*blank).idleCycles, 1);
    EXPECT_EQ(entry(*blank).summary, "Idle");
    EXPECT_TRUE(entry(*done).complete);
    // The mean takes in all four terminals, the blank one at 0: (20 + 30 + 0 + 100) / 4 = 37.5.
    // The status line below cuts the fraction off and shows 37%.
    EXPECT_DOUBLE_EQ(supervisor().overallProgress(), 37.5);
    EXPECT_EQ(supervisor().summary(), QStringLiteral("Pass 1 \u00B7 37% overall"));
    // The correction goes in at the agent's own pace; its screen is left
    // alone until the tool took it, or the tool's redraw would land in the
    // middle of the passes below.
    ASSERT_TRUE(waitUntil([&] {
        return agent.typedLines() == QStringList{QStringLiteral("Add the discount.")} && !busy->agentTextOnItsWay();
    }));

    changeScreen(*busy, QStringLiteral("tick 2"));
    ASSERT_TRUE(nextPass(2));
    // One new call, for the busy terminal. The idle one is unchanged for the first time, which
    // raises its idle count to 1 but asks nothing.
    ASSERT_EQ(brain.calls().size(), 4);
    EXPECT_TRUE(prompt(3).contains("tick 2"));
    EXPECT_TRUE(prompt(3).contains(kBusyPrompt));
    EXPECT_EQ(entry(*idle).idleCycles, 1);
    // The empty screen's second unchanged pass supervised it; no agent holds
    // that terminal, so no model was asked.
    EXPECT_EQ(entry(*blank).idleCycles, 0);
    // A complete terminal goes on counting unchanged passes, but the count never leads to a call:
    // at 2 after the third pass it is still not asked.
    EXPECT_EQ(entry(*done).idleCycles, 1);

    changeScreen(*busy, QStringLiteral("tick 3"));
    ASSERT_TRUE(nextPass(3));
    // Two calls this time: the busy terminal changed again, and the idle one reached its second
    // unchanged pass, which sets its count back to 0.
    ASSERT_EQ(brain.calls().size(), 6);
    EXPECT_TRUE(prompt(4).contains("tick 3"));
    EXPECT_TRUE(prompt(5).contains("screen of idle"));
    EXPECT_TRUE(prompt(5).contains(kIdlePrompt));
    EXPECT_EQ(entry(*idle).idleCycles, 0);
    EXPECT_EQ(entry(*idle).summary, "Still waiting");
    EXPECT_EQ(entry(*blank).idleCycles, 1);
    EXPECT_EQ(entry(*done).idleCycles, 2);
    EXPECT_TRUE(entry(*done).complete);

    // The call fails: the judgement stays, the screen memory moves on.
    changeScreen(*busy, QStringLiteral("tick 4"));
    ASSERT_TRUE(nextPass(4));
    ASSERT_EQ(brain.calls().size(), 7);
    const SupervisedTerminal failed = entry(*busy);
    EXPECT_EQ(failed.progress, 60);
    EXPECT_EQ(failed.summary, "Discount added");
    EXPECT_EQ(failed.lastReasoning, "Discount added");
    EXPECT_TRUE(failed.lastSeenText.contains("tick 4"));
    // The remembered text is updated although the call failed. Otherwise the same screen would
    // look changed again at the next pass.
    EXPECT_EQ(failed.lastSeenText, busy->bridge().visibleText(60));
    EXPECT_EQ(failed.idleCycles, 0);
    // The failed call leaves the busy terminal at 60, so the mean is (60 + 35 + 0 + 100) / 4 =
    // 48.75, shown as 48%.
    EXPECT_EQ(supervisor().summary(), QStringLiteral("Pass 4 \u00B7 48% overall"));
    EXPECT_TRUE(supervisor().isRunning());
}

TEST_F(ManualSupervisor, StatusLineAndCompletionUnderEachSchedule) {
    hub->createSupervisor(kGoal, SupervisorSchedule::continuous(15));
    TerminalViewModel *cart = agentTerminal(QStringLiteral("screen of cart"));
    TerminalViewModel *api = agentTerminal(QStringLiteral("screen of api"));
    hub->toggleAttach(*cart);
    hub->toggleAttach(*api);
    // Three terminals: the two agents and the hub's blank first one, which is not attached but
    // still counted.
    EXPECT_EQ(hub->telegramStatus(), QStringLiteral("\U0001F5A5 3 terminal(s)")) << "stopped: one line";

    brain.addReply(brainDecision(40));
    brain.addReply(brainDecision(45.8));
    hub->startSupervisor();
    ASSERT_TRUE(passesEnded(1));
    // (40 + 45.8) / 2 = 42.9, which the status line shows as 42%, cut off and not rounded.
    EXPECT_DOUBLE_EQ(supervisor().overallProgress(), 42.9);
    EXPECT_EQ(supervisor().summary(), QStringLiteral("Pass 1 \u00B7 42% overall"));
    EXPECT_EQ(hub->telegramStatus(),
              QStringLiteral("\U0001F5A5 3 terminal(s)\n\U0001F441 supervisor: 42% \u00B7 Pass 1 \u00B7 42% overall"));

    // Both complete under a continuous schedule: the supervisor stops.
    changeScreen(*cart, QStringLiteral("tick 2"));
    changeScreen(*api, QStringLiteral("tick 2"));
    brain.addReply(brainDecision(100, true));
    brain.addReply(brainDecision(100, true));
    ASSERT_TRUE(nextPass(2));
    EXPECT_TRUE(supervisor().isComplete());
    EXPECT_EQ(supervisor().summary(), QStringLiteral("All terminals complete \u2713"));
    EXPECT_FALSE(supervisor().isRunning());
    EXPECT_FALSE(supervisor().nextRunAt().isValid());
    EXPECT_FALSE(HubAccess::supervisorTimerArmed(*hub));
    EXPECT_EQ(hub->telegramStatus(), QStringLiteral("\U0001F5A5 3 terminal(s)"));

    // Under a recurring schedule it keeps going and checks them again.
    hub->createSupervisor(kGoal, SupervisorSchedule::recurring(300));
    // The new supervisor knows none of the terminals, so both are attached again.
    hub->toggleAttach(*cart);
    hub->toggleAttach(*api);
    brain.addReply(brainDecision(100, true));
    brain.addReply(brainDecision(100, true));
    now = kManualStart.addSecs(60);
    hub->startSupervisor();
    ASSERT_TRUE(passesEnded(1));
    EXPECT_TRUE(supervisor().isComplete());
    EXPECT_EQ(supervisor().summary(), QStringLiteral("All terminals complete \u2713"));
    EXPECT_TRUE(supervisor().isRunning());
    // The pass reports completion, then clears the flag on each entry. A flag left set would keep
    // the terminals from ever being checked again.
    EXPECT_FALSE(entry(*cart).complete);
    EXPECT_FALSE(entry(*api).complete);
    // The clock stands at 60 seconds when the pass ends: 60 + 300 = 360.
    EXPECT_EQ(supervisor().nextRunAt(), kManualStart.addSecs(360));
    // Read after the pass ended, since the timer is armed then. One second short of 300 nothing
    // may run; at 300 the second pass starts.
    const double passOneEnded = scheduler.now();
    scheduler.advanceTo(passOneEnded + 299);
    EXPECT_EQ(supervisor().passCount(), 1);
    scheduler.advanceTo(passOneEnded + 300);
    ASSERT_TRUE(passesEnded(2));
    EXPECT_EQ(brain.calls().size(), 6) << "unchanged screens wait for their second idle pass";
    // Clearing the complete flags does not touch the progress, so the mean stays at 100 without a
    // new call.
    EXPECT_EQ(supervisor().summary(), QStringLiteral("Pass 2 \u00B7 100% overall"));
}

TEST_F(ManualSupervisor, AStopDropsThePendingDecisionAndARestartKeepsItsOwnPass) {
    hub->createSupervisor(kGoal, SupervisorSchedule::continuous(15));
    TerminalViewModel *shop = agentTerminal(QStringLiteral("screen of shop"));
    hub->toggleAttach(*shop);
    // One second is enough to stop the supervisor before this decision arrives; its 10% and its
    // summary must then appear nowhere.
    brain.addReply(brainDecision(10, false, "Too late", {}, 1));
    hub->startSupervisor();
    ASSERT_TRUE(brain.waitForCalls(1));
    hub->stopSupervisor();
    ASSERT_TRUE(callReturned(0));
    EXPECT_EQ(entry(*shop).progress, 0);
    EXPECT_EQ(entry(*shop).summary, "Idle");
    // The remembered screen stays empty too, so the next start sees this terminal as changed and
    // asks about it again.
    EXPECT_EQ(entry(*shop).lastSeenText, "");
    EXPECT_EQ(supervisor().summary(), QStringLiteral("Supervising 1 terminal(s)\u2026"));
    EXPECT_FALSE(HubAccess::supervisorTimerArmed(*hub));
    scheduler.runEverything();
    EXPECT_EQ(supervisor().passCount(), 1);
    EXPECT_EQ(brain.calls().size(), 1);

    // A stop and a start while the decision is pending: the new pass owns
    // the in-flight flag, and the old one's late decision touches nothing.
    brain.addReply(brainDecision(20, false, "Also too late", {}, 1));
    // This reply takes 3 seconds and the one before it 1, so the abandoned decision comes back
    // while the new pass is still waiting.
    brain.addReply(brainDecision(70, false, "Checkout done", {}, 3));
    hub->startSupervisor();
    ASSERT_TRUE(brain.waitForCalls(2));
    hub->stopSupervisor();
    hub->startSupervisor();
    ASSERT_TRUE(brain.waitForCalls(3));
    ASSERT_TRUE(callReturned(1));
    // The end of the old pass must not clear the flag. If it did, the timer below would start
    // another pass beside the running one.
    EXPECT_TRUE(HubAccess::supervisorRunning(*hub));
    EXPECT_EQ(entry(*shop).summary, "Idle");
    scheduler.advanceTo(scheduler.now() + 15);
    EXPECT_EQ(supervisor().passCount(), 1) << "the timer found a pass in flight";
    ASSERT_TRUE(passesEnded(1));
    EXPECT_EQ(entry(*shop).summary, "Checkout done");
    EXPECT_EQ(supervisor().summary(), QStringLiteral("Pass 1 \u00B7 70% overall"));
    EXPECT_TRUE(HubAccess::supervisorTimerArmed(*hub));
    EXPECT_EQ(brain.calls().size(), 3);
}

TEST_F(ManualSupervisor, ATerminalDetachedWhileItsCallRunsLetsThePassEndAsUsual) {
    hub->createSupervisor(kGoal, SupervisorSchedule::continuous(15));
    TerminalViewModel *left = agentTerminal(QStringLiteral("screen of left"));
    TerminalViewModel *stays = agentTerminal(QStringLiteral("screen of stays"));
    hub->toggleAttach(*left);
    hub->toggleAttach(*stays);
    // The first terminal's call lasts a second, which leaves time to detach the terminal before
    // its decision is applied.
    brain.addReply(brainDecision(90, false, "Nowhere to go", {}, 1));
    brain.addReply(brainDecision(30));
    hub->startSupervisor();
    ASSERT_TRUE(brain.waitForCalls(1));
    hub->toggleAttach(*left);
    EXPECT_FALSE(hub->isAttached(left->id()));
    ASSERT_TRUE(passesEnded(1));
    // The pass goes on to the second terminal after the first one's decision has found no entry to
    // go to.
    EXPECT_EQ(brain.calls().size(), 2);
    EXPECT_FALSE(hub->isAttached(left->id())) << "the decision does not bring it back";
    EXPECT_EQ(supervisor().terminals().size(), 1);
    // Only the remaining terminal counts. With the detached one's 90 the mean would have been 60%.
    EXPECT_EQ(supervisor().summary(), QStringLiteral("Pass 1 \u00B7 30% overall"));
    EXPECT_TRUE(HubAccess::supervisorTimerArmed(*hub));
}

TEST_F(ManualSupervisor, AttachingDetachingAndClosingTerminals) {
    TerminalViewModel *first = blankTerminal();
    hub->toggleAttach(*first);
    // Without a supervisor the toggle does nothing; it does not create one.
    EXPECT_EQ(hub->supervisor(), nullptr);
    EXPECT_FALSE(hub->isAttached(first->id()));

    hub->createSupervisor(kGoal, SupervisorSchedule::continuous(15));
    EXPECT_EQ(supervisor().summary(), "Not started");
    hub->toggleAttach(*first);
    EXPECT_TRUE(hub->isAttached(first->id()));
    // Fills the entry with values that differ from the defaults, so that the checks after the
    // reattach can tell a fresh entry from a kept one.
    supervisor().updateTerminal(first->id(), [](SupervisedTerminal &judged) {
        judged.progress = 80;
        judged.summary = "Nearly there";
        judged.lastSeenText = "old screen";
        judged.idleCycles = 1;
    });
    // Set before the terminal is attached again, because the new entry takes the title the
    // terminal has at that moment.
    first->setTitle(QStringLiteral("Shop"));
    hub->toggleAttach(*first);
    EXPECT_FALSE(hub->isAttached(first->id()));
    hub->toggleAttach(*first);
    const SupervisedTerminal fresh = entry(*first);
    EXPECT_EQ(fresh.title, "Shop");
    EXPECT_EQ(fresh.progress, 0);
    EXPECT_EQ(fresh.summary, "Idle");
    EXPECT_FALSE(fresh.complete);
    EXPECT_EQ(fresh.lastReasoning, "");
    EXPECT_EQ(fresh.lastSeenText, "");
    EXPECT_EQ(fresh.idleCycles, 0);

    // Closing a terminal takes it off the list, the last one too.
    TerminalViewModel *second = hub->newSession();
    hub->toggleAttach(*second);
    // The ids are copied first, so that nothing is read through the pointers once their sessions
    // are closed.
    const QUuid secondID = second->id();
    const QUuid firstID = first->id();
    hub->closeSession(secondID);
    EXPECT_FALSE(hub->isAttached(secondID));
    EXPECT_TRUE(hub->isAttached(firstID));
    hub->closeSession(firstID);
    EXPECT_FALSE(hub->isAttached(firstID));
    EXPECT_TRUE(supervisor().terminals().isEmpty());
}

TEST_F(ManualSupervisor, ShutdownStopsARunningSupervisorAndEndsItsModelCall) {
    hub->createSupervisor(kGoal, SupervisorSchedule::continuous(15));
    TerminalViewModel *shop = agentTerminal(QStringLiteral("screen of shop"));
    hub->toggleAttach(*shop);
    // Left to itself the call would last 60 seconds, so its process disappearing soon after the
    // shutdown shows that the shutdown ended it.
    brain.addReply(brainDecision(40, false, "Working", {}, 60));
    hub->startSupervisor();
    ASSERT_TRUE(brain.waitForCalls(1));
    const qint64 pid = brain.calls().at(0).pid;
    ASSERT_GT(pid, 0);

    // TearDown calls shutdownAll() again, so a second call on a hub that is already shut down has
    // to be harmless.
    hub->shutdownAll();
    EXPECT_FALSE(supervisor().isRunning());
    EXPECT_FALSE(supervisor().nextRunAt().isValid());
    EXPECT_FALSE(HubAccess::supervisorTimerArmed(*hub));
    EXPECT_TRUE(waitUntil([&] { return test::processGone(pid_t(pid)); })) << "the model call outlived the shutdown";
    scheduler.runEverything();
    EXPECT_EQ(supervisor().passCount(), 1);
    EXPECT_EQ(entry(*shop).summary, "Idle");
}

// A turn that ended on the tool's error is no work to judge: no model is
// asked, the row gives the tool's words, and the agent gets one nudge to try
// again, not one per pass while the error keeps coming back.
TEST_F(ManualSupervisor, AnErrorScreenIsNotJudgedAndGetsOneNudge) {
    const QString errorScreen = test::readTestData(QStringLiteral("agents/claude/untrusted/08-error.txt"));
    ASSERT_FALSE(errorScreen.isEmpty());
    // This test needs an agent whose screen shows the error above its input box, so it scripts its
    // own and leaves the fixture's unused.
    test::FakeAgentFolder failingTools;
    test::FakeAgentScenario failing(failingTools);
    // Each text sent to it is tried and fails the same way: the error stays
    // above the tool's box, which takes the next text.
    const qsizetype ownBox = errorScreen.indexOf(QStringLiteral("\u2500\u2500\u2500"));
    ASSERT_GT(ownBox, 0);
    // Keeps the recorded screen down to the first box rule and lets the script draw its own box
    // below, where it can take typed text.
    failing.promptUnder(errorScreen.left(ownBox));
    failing.write();

    hub->createSupervisor(kGoal, SupervisorSchedule::continuous(15));
    TerminalViewModel *terminal = hub->newSession();
    terminal->configureBrain(CLIProvider::defaultProvider(), brain.path());
    terminal->setActivityInterval(std::chrono::hours(1));
    ASSERT_TRUE(test::startShell(*terminal, terminal->bridge().shellPath));
    test::typed(terminal->bridge()).send(failing.binFolder() + QStringLiteral("/claude"));
    const auto showsTheError = [&] {
        return terminal->bridge().visibleText(60).contains(QStringLiteral("API Error: Can't reach"));
    };
    ASSERT_TRUE(waitUntil([&] { return !terminal->bridge().shellInForeground() && showsTheError(); }));
    ASSERT_TRUE(waitUntil([&] { return !SessionAccess::probeInFlight(*terminal); }));
    terminal->probeClaudeNow();
    ASSERT_TRUE(waitUntil([&] { return terminal->agentHoldsTerminal(); }));
    // The activity interval is an hour, so the error has to be read by hand before the supervisor
    // can find it in liveActivity().
    SessionAccess::tick(*terminal);
    ASSERT_TRUE(terminal->liveActivity().error.has_value());
    hub->toggleAttach(*terminal);

    hub->startSupervisor();
    ASSERT_TRUE(passesEnded(1));
    EXPECT_EQ(entry(*terminal).summary,
              QStringLiteral("Claude: API Error: Can't reach the API server \u2014 check your internet or DNS "
                             "(ENOTFOUND)"));
    // The nudge's Return follows it.
    scheduler.advanceTo(scheduler.now() + 1);
    ASSERT_TRUE(waitUntil([&] { return failing.typedLines().size() == 1; }));
    EXPECT_TRUE(failing.typedLines().constFirst().contains(QStringLiteral("error")))
        << failing.typedLines().constFirst().toStdString();

    for (int pass = 2; pass <= 3; ++pass) {
        SCOPED_TRACE(pass);
        // The error again, well after any cooldown.
        now = now.addSecs(120);
        // Each try reads the screen again, because the error returns only once the agent has
        // redrawn it after the nudge.
        ASSERT_TRUE(waitUntil([&] {
            SessionAccess::tick(*terminal);
            return terminal->liveActivity().error.has_value();
        }));
        ASSERT_TRUE(nextPass(pass));
        // The count stays at 1 through passes 2 and 3, although the error is read anew before each
        // of them.
        EXPECT_EQ(terminal->afkInterventionCount(), 1);
        EXPECT_EQ(entry(*terminal).summary.left(19), QStringLiteral("Claude: API Error: "));
    }
    // Any Return a nudge left pending, short of the next pass.
    scheduler.advanceTo(scheduler.now() + 1);
    EXPECT_EQ(failing.typedLines().size(), 1);
    EXPECT_TRUE(brain.calls().isEmpty()) << "an error screen is judged by no model";
    EXPECT_EQ(terminal->afkInterventionCount(), 1);
}
