// The docked status sheet of an autonomous run over the real hub, its run
// state and the process-wide call log (fed by real headless runs of a fake
// agent tool): the strip, its controls, the call figures, the model
// allocation, the terminal rows and how often it redraws.
#include "Models/SessionStore.h"
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Services/BrainConsole.h"
#include "Services/ClaudeRunner.h"
#include "Views/ColorOpacity.h"
#include "Views/ElidingLabel.h"
#include "Views/LayerStack.h"
#include "Views/RootView.h"
#include "Views/RunningBorder.h"
#include "Views/RunningDot.h"
#include "Views/SheetMetricsGrid.h"
#include "Views/SheetTerminalRow.h"
#include "Views/StatusSheetColors.h"
#include "Views/SupervisorSheet.h"

#include "support/AutonomousRunTestAccess.h"
#include "support/FakeAgentTools.h"
#include "support/HubHome.h"
#include "support/ManualScheduler.h"
#include "support/QtPrinters.h"
#include "support/StartedShell.h"
#include "support/TypedKeys.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <clocale>
#include <memory>
#include <string>

using namespace korvane;
using korvane::test::waitUntil;
using State = AFKMode::TerminalAFKState;

namespace {

// A fixed UTC instant that stands for second 0 of the scheduler, so times in these tests depend on
// neither the machine's clock nor its time zone.
const QDateTime kNow = QDateTime::fromString(QStringLiteral("2026-03-02T10:00:00Z"), Qt::ISODate);

State state(const QString &title) {
    State made;
    made.title = title;
    made.progress = QStringLiteral("Getting started\u2026");
    return made;
}

// A hub with a run on, its clock and timers in the test's hands, and the
// sheet over it as the window docks it.
class StatusSheetTest : public ::testing::Test {
protected:
    // The scheduler and clock are replaced before the run is switched on, so the run's times are
    // read from the test's clock. The run state is set directly rather than through `startAFK`.
    // The call log is shared by the whole process, so it is emptied here to keep calls of earlier
    // tests out of the figures. The sheet comes last, once its host window is exposed.
    void SetUp() override {
        hub = home.launch();
        hub->setScheduler(scheduler);
        // Ties the hub's time to the scheduler: at scheduler time 1.5 the hub reads 1500 ms after
        // `kNow`. Moving the scheduler therefore moves the countdown too.
        hub->setClock([this] { return kNow.addMSecs(qint64(scheduler.now() * 1000)); });
        hub->afk().setRunning(true);
        hub->afk().setEndsAt(kNow.addSecs(1800));
        BrainConsole::shared().clearCalls();
        host.resize(1100, 600);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, korvane::test::scaledDeadline(5000)));
        makeSheet();
    }

    // The sheet in a window of its own, as the window docks it: a child, so
    // that where its card is not the window below takes the clicks.
    void makeSheet() {
        // Assigning alone would build the new sheet while the old one is still a child of the
        // host; resetting first keeps the host to one sheet.
        sheet.reset();
        sheet = std::make_unique<SupervisorSheet>(*hub, BrainConsole::shared(), Theme(ColorScheme::dark), &host);
        sheet->resize(1100, 50);
        sheet->show();
        QCoreApplication::processEvents();
    }

    void TearDown() override {
        // The sheet holds a reference to the hub, so it goes before the hub is shut down.
        sheet.reset();
        hub->shutdownAll();
    }

    // Runs `change` and waits for the sheet to show it.
    void settle(const std::function<void()> &change = [] {}) {
        // The spy must exist before `change` runs, or a refresh sent at once would be missed.
        // `wait` reports only signals that arrive after it is called, so the count is checked
        // first. A change that causes no refresh fails here, which is why callers always alter
        // something the sheet shows.
        QSignalSpy refreshed(sheet.get(), &SupervisorSheet::refreshed);
        change();
        QCoreApplication::processEvents();
        ASSERT_TRUE(refreshed.count() > 0 || refreshed.wait(korvane::test::scaledDeadline(5000)));
    }

    void expand(bool expanded) {
        hub->setSupervisorSheetExpanded(expanded);
        // In these tests no `RootView` lays the sheet out, so the helper resizes it by hand after
        // telling the hub. The expanded height comes from the window's own function, for an
        // available height of 800.
        sheet->resize(1100, expanded ? RootView::supervisorSheetHeight(true, 800) : 50);
        QCoreApplication::processEvents();
    }

    template <typename T = QLabel>
    T *part(const char *name) const {
        // Parts are found by object name at any depth. The check is an EXPECT because ASSERT
        // macros can't be used in a function that returns a value.
        T *found = sheet->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString text(const char *name) const { return part(name)->text(); }
    // Asks whether the part would show if the sheet did, so the answer depends on the sheet's own
    // layout and not on the host window.
    bool shows(const char *name) const { return part<QWidget>(name)->isVisibleTo(sheet.get()); }

    // The strip's countdown after the run's one-second tick at `at` seconds.
    QString countdownAt(double at) {
        // `at` is the scheduler's absolute time and not a delay, so successive calls need growing
        // values. The tick is scheduled anew first, then the clock is moved, which fires it.
        test::ManualScheduler &clock = scheduler;
        AutonomousRunTestAccess::scheduleCountdown(*hub);
        clock.advanceTo(at);
        return text("remainingLabel");
    }

    // The order matters on destruction, which runs backwards. The sheet goes before the host that
    // is its parent, so the host does not delete it a second time, and the hub goes before the
    // scheduler it uses.
    test::HubHome home;
    test::ManualScheduler scheduler;
    std::unique_ptr<SessionStore> hub;
    QWidget host;
    std::unique_ptr<SupervisorSheet> sheet;
};

// ----- the strip -----

TEST_F(StatusSheetTest, TheStripCountsTheRunsTerminalsAndSaysWhenItNeedsTheUser) {
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
    const QColor green = StatusSheetColors::accentGreen();
    const QColor red = Theme(ColorScheme::dark).color(ThemeColor::red);
    State done = state("Done");
    done.complete = true;
    State blocked = state("Blocked");
    // A default `QString` inside the optional is still a value, so the blocker is present although
    // its text is empty.
    blocked.blocker = QString(); // an empty blocker still blocks
    State doneButBlocked = done;
    doneButBlocked.blocker = QStringLiteral("Waits for a key");
    const struct {
        const char *name;
        QSet<QUuid> attached;
        QHash<QUuid, State> states;
        const char *terminals;
        const char *doneText; // nullptr: no done count
        bool needsYou;
    } rows[] = {
        {"nothing yet", {}, {}, "controlling 1 terminal", nullptr, false},
        {"a worker spawned",
         {a, b},
         {{a, state("A")}, {b, state("B")}, {c, state("C")}},
         "controlling 3 terminals",
         nullptr,
         false},
        {"one done", {a, b}, {{a, done}, {b, state("B")}}, "controlling 2 terminals", "\u00B7 1 done", false},
        {"an empty blocker", {a}, {{a, blocked}}, "controlling 1 terminal", nullptr, true},
        {"done and blocked",
         {a, b},
         {{a, doneButBlocked}, {b, done}},
         "controlling 2 terminals",
         "\u00B7 2 done",
         true},
    };
    // The terminal count follows the states and is at least 1: two attached ids with three states
    // read "controlling 3 terminals", and no states at all read 1. Done and blocked are judged
    // separately, so a terminal that is both adds to the done count and still turns the strip to
    // "Needs you".
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        for (const bool expanded : {false, true}) {
            expand(expanded);
            settle([&] {
                hub->afk().setAttachedSessionIDs(row.attached);
                hub->afk().setTerminalStates(row.states);
                // Each row is shown twice, collapsed and expanded, with the same ids and states.
                // The added "+" keeps the status different the second time, so `settle` has a
                // change to wait for.
                hub->afk().setStatus(QString::fromUtf8(row.name) + (expanded ? "+" : ""));
            });
            EXPECT_EQ(text("terminalsLabel"), QString::fromUtf8(row.terminals));
            EXPECT_EQ(shows("doneLabel"), row.doneText != nullptr);
            if (row.doneText != nullptr) {
                EXPECT_EQ(text("doneLabel"), QString::fromUtf8(row.doneText));
            }
            EXPECT_EQ(text("statusLabel"), row.needsYou ? "Needs you" : "Running");
            // The banner gives way; the label keeps its whole width.
            EXPECT_TRUE(
                waitUntil([&] { return part("statusLabel")->width() >= part("statusLabel")->sizeHint().width(); }));
            EXPECT_EQ(sheet->statusDot()->color(), row.needsYou ? red : green);
            if (expanded) {
                // The two forms signal the state differently: collapsed by the running border's
                // colour, expanded by the strength of the edge, 0.6 when the user is needed and
                // 0.3 otherwise.
                EXPECT_FALSE(sheet->runningBorder()->isVisible());
                EXPECT_DOUBLE_EQ(sheet->expandedEdgeOpacity(), row.needsYou ? 0.6 : 0.3);
            } else {
                EXPECT_TRUE(sheet->runningBorder()->isVisible());
                EXPECT_EQ(sheet->runningBorder()->color(), row.needsYou ? red : green);
            }
        }
    }
}

TEST_F(StatusSheetTest, TheCountdownReadsTheRunsEndByTheHubsClock) {
    const struct {
        std::optional<double> left; // seconds from the tick to the end; none: no end
        const char *text;
    } rows[] = {
        {std::nullopt, "0:00"}, {59, "0:59"}, {3599.6, "1:00:00"}, {3725, "1:02:05"}, {29 * 60 + 5, "29:05"},
    };
    double at = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        at += 1;
        // The end is set relative to the coming tick. In the second row `at` is 2 and `left` is
        // 59, so the run ends at second 61 and the tick at second 2 reads 0:59. The row with
        // 3599.6 shows that a part of a second is not cut off: it reads 1:00:00, not 59:59.
        hub->afk().setEndsAt(row.left ? kNow.addMSecs(qint64((at + *row.left) * 1000)) : QDateTime());
        EXPECT_EQ(countdownAt(at), QString::fromUtf8(row.text));
    }
    // An end already past reads 0:00, and the run's own tick ends the run.
    hub->afk().setEndsAt(kNow.addSecs(1));
    // After five rows `at` is 5, so the tick comes at second 10, nine seconds after the end.
    EXPECT_EQ(countdownAt(at + 5), "0:00");
    EXPECT_FALSE(hub->afk().isRunning());
    EXPECT_EQ(SupervisorSheet::remainingText(kNow.addSecs(-30), kNow), "0:00");
}

TEST_F(StatusSheetTest, TheBannerGivesWayToTheStatusLineWhichIsCutToFit) {
    // Repeated eight times so that the text is far wider than the 360 pixels the status line may
    // take, which forces the cut.
    const QString longStatus =
        QStringLiteral("Pass 7: ") + QString(QStringLiteral("Terminal 2 is rewriting the payment flow; ")).repeated(8);
    settle([&] { hub->afk().setStatus(longStatus); });
    EXPECT_TRUE(shows("takeOverBanner"));
    EXPECT_FALSE(shows("statusLine"));
    EXPECT_EQ(part<ElidingLabel>("bannerText")->fullText(),
              "You can take over anytime. The brain will wait until you finish.");
    EXPECT_LE(part<QWidget>("takeOverBanner")->width(), 400);

    QTest::mouseClick(sheet->dismissBannerButton(), Qt::LeftButton);
    EXPECT_TRUE(hub->afk().bannerDismissed());
    EXPECT_FALSE(hub->supervisorSheetExpanded()) << "the dismiss button does only its own action";
    // The click has already changed the run state; this waits for the refresh that swaps the
    // banner for the status line.
    settle();
    EXPECT_FALSE(shows("takeOverBanner"));
    ASSERT_TRUE(shows("statusLine"));
    auto *line = part<ElidingLabel>("statusLine");
    // `fullText` keeps the whole status while `text` holds the shortened form on screen, so the
    // pair shows that nothing but the display was cut.
    EXPECT_EQ(line->fullText(), longStatus);
    EXPECT_LE(line->width(), 360);
    EXPECT_TRUE(line->text().endsWith(QChar(0x2026))) << line->text().toStdString();

    // Expanded, neither shows; the status moves to the actions line, cut too.
    expand(true);
    // The new pass count also gives `settle` a refresh to wait for after the expansion.
    settle([&] { hub->afk().setPassCount(12); });
    EXPECT_FALSE(shows("takeOverBanner"));
    EXPECT_FALSE(shows("statusLine"));
    EXPECT_EQ(text("passLabel"), "\u00B7 pass 12");
    auto *actions = part<ElidingLabel>("actionsStatus");
    EXPECT_EQ(actions->fullText(), longStatus);
    EXPECT_LE(actions->width(), 360);
    EXPECT_TRUE(actions->text().endsWith(QChar(0x2026)));
}

// ----- the controls -----

TEST_F(StatusSheetTest, TheDigestSwitchFlipsTheDigestsAndCollapsesOnlyWhenTheyComeOn) {
    QAbstractButton *summary = sheet->summarySwitch();
    EXPECT_TRUE(summary->isVisibleTo(sheet.get()));
    EXPECT_EQ(summary->text(), "Summary");
    EXPECT_EQ(summary->accessibleName(), "Show terminal summaries");
    EXPECT_EQ(summary->toolTip(), "Show a digest for every supervised terminal");

    expand(true);
    QTest::mouseClick(summary, Qt::LeftButton);
    EXPECT_TRUE(hub->afk().summaryVisible());
    // Turning the digests on collapses the sheet, so it has to be expanded again before the second
    // click can show that turning them off leaves the expansion alone.
    EXPECT_FALSE(hub->supervisorSheetExpanded());
    settle();
    EXPECT_EQ(summary->text(), "Live view");
    EXPECT_EQ(summary->accessibleName(), "Show live terminals");
    EXPECT_EQ(summary->toolTip(), "Return to live terminal output");

    expand(true);
    QTest::mouseClick(summary, Qt::LeftButton);
    EXPECT_FALSE(hub->afk().summaryVisible());
    EXPECT_TRUE(hub->supervisorSheetExpanded()) << "live view keeps the expansion";
}

TEST_F(StatusSheetTest, AClickOnTheStripTogglesTheExpansionAndAClickOnAButtonDoesOnlyItsOwn) {
    // A click on the terminal count reaches the strip through the label.
    const QPoint onCount = part<QWidget>("terminalsLabel")->mapTo(sheet.get(), QPoint(5, 5));
    // `mouseClick` delivers to the widget it is given without looking for what lies under the
    // point. The topmost widget there is therefore found first, and the click is handed to it in
    // its own coordinates.
    QWidget *target = sheet->childAt(onCount);
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(sheet.get(), onCount));
    EXPECT_TRUE(hub->supervisorSheetExpanded());
    QTest::mouseClick(sheet->strip(), Qt::LeftButton, {}, QPoint(sheet->strip()->width() / 2, 20));
    EXPECT_FALSE(hub->supervisorSheetExpanded());

    QTest::mouseClick(sheet->expandButton(), Qt::LeftButton);
    // If the button's click also reached the strip, the two toggles would cancel out and the sheet
    // would still be collapsed.
    EXPECT_TRUE(hub->supervisorSheetExpanded()) << "the expand button toggles once";
    EXPECT_EQ(sheet->expandButton()->toolTip(), "Collapse");
    QTest::mouseClick(sheet->expandButton(), Qt::LeftButton);
    EXPECT_FALSE(hub->supervisorSheetExpanded());
    EXPECT_EQ(sheet->expandButton()->toolTip(), "Show what the supervisor is doing");

    // Outside the card the sheet lets the click through.
    const QRect card = sheet->cardGeometry();
    // The card leaves 12 pixels free on each side and the lowest 10 of the sheet's 50, which makes
    // it 1076 by 40.
    EXPECT_EQ(card, QRect(12, 0, 1100 - 24, 40));
    // The point (5, 45) lies left of the card and below it, so the host finds no child there and
    // would take the click itself. The point (20, 20) lies on the card.
    EXPECT_EQ(host.childAt(sheet->mapTo(&host, QPoint(5, 45))), nullptr);
    EXPECT_NE(host.childAt(sheet->mapTo(&host, QPoint(20, 20))), nullptr);
}

TEST(StatusSheetStop, StopEndsTheRealRunAndTheWindowTakesTheSheetAway) {
    test::HubHome home;
    std::unique_ptr<SessionStore> hub = home.launch();
    test::ManualScheduler scheduler;
    hub->setScheduler(scheduler);
    RootView root(*hub);
    // The window gets a factory instead of a finished sheet: it creates the sheet when a run is on
    // and takes it away when the run ends, which the layer checks below follow.
    root.setScreen(RootScreen::supervisorSheet,
                   [&] { return new SupervisorSheet(*hub, BrainConsole::shared(), root.theme()); });
    root.resize(1000, 700);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root, korvane::test::scaledDeadline(5000)));
    hub->afk().setInstruction("Build the shop");
    hub->startAFK(std::nullopt, false);
    ASSERT_TRUE(hub->afk().isRunning());
    auto *sheet = qobject_cast<SupervisorSheet *>(root.workingLayer()->layer("supervisorSheet"));
    ASSERT_NE(sheet, nullptr);
    const QRect slot = sheet->geometry();
    EXPECT_EQ(slot.height(), 50);

    // Expanding grows the slot at once.
    QTest::mouseClick(sheet->expandButton(), Qt::LeftButton);
    // The expected height is worked out from the working layer's height, which is the space the
    // sheet is docked in, not from the window's.
    EXPECT_EQ(sheet->geometry().height(), RootView::supervisorSheetHeight(true, root.workingLayer()->height()));

    QTest::mouseClick(sheet->stopButton(), Qt::LeftButton);
    EXPECT_FALSE(hub->afk().isRunning());
    EXPECT_EQ(hub->afk().status(), "Stopped");
    EXPECT_FALSE(hub->afk().endsAt().isValid());
    EXPECT_FALSE(root.workingLayer()->hasLayer("supervisorSheet"));
    hub->shutdownAll();
}

// ----- call figures -----

TEST(StatusSheetFigures, TokenCountsAndCostsReadTheSameInEveryLocale) {
    // Kept in a lambda so that exactly the same figures are checked under the starting locale and
    // again under a German one, where the C library writes a decimal comma.
    const auto expectFigures = [] {
        const struct {
            qint64 count;
            const char *text;
        } tokens[] = {
            {-5, "-5"},
            {0, "0"},
            {999, "999"},
            {1000, "1.0k"},
            {1950, "1.9k"},
            {12345, "12.3k"},
            {999950, "1000.0k"},
            {999999, "1000.0k"},
            {1000000, "1.0M"},
            {1234567, "1.2M"},
            {1000000000, "1000.0M"},
        };
        // The unit is chosen before rounding: 999999 is below a million, so it stays in thousands
        // and rounds up to "1000.0k". 1950 reads "1.9k" because 1.95 has no exact binary form and
        // is stored slightly below. Counts under 1000, negative ones included, are printed as they
        // are, and there is no unit above M.
        for (const auto &row : tokens) {
            SCOPED_TRACE(row.count);
            EXPECT_EQ(SupervisorSheet::compactTokens(row.count), QString::fromLatin1(row.text));
        }
        const struct {
            double cost;
            const char *text;
        } costs[] = {{0, "$0.00"}, {0.004, "$0.00"}, {12.345678, "$12.35"}, {1234.5, "$1234.50"}};
        // Costs are rounded to two places, so 0.004 shows as "$0.00", and thousands get no
        // separator.
        for (const auto &row : costs) {
            SCOPED_TRACE(row.cost);
            EXPECT_EQ(SupervisorSheet::costText(row.cost), QString::fromLatin1(row.text));
        }
    };
    expectFigures();
    // Copied into a string because a later `setlocale` call may overwrite the buffer it returns.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    bool tried = false;
    // Systems spell the locale differently. `setlocale` returns null and changes nothing for a
    // name it doesn't know, so the first one that works is used.
    for (const char *german : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
        if (std::setlocale(LC_ALL, german) != nullptr) {
            SCOPED_TRACE(german);
            expectFigures();
            tried = true;
            break;
        }
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_ALL, before.c_str());
    if (!tried) {
        GTEST_LOG_(INFO) << "no German locale installed; checked in the C locale only";
    }
}

TEST_F(StatusSheetTest, TheMetricsFollowTheCallLogFedByRealRuns) {
    expand(true); // shows the figures at once
    auto *grid = part<SheetMetricsGrid>("metricsGrid");
    // The four figures are cost, tokens, calls and calls still running, in that order; the indexes
    // 2 and 3 below rely on it.
    EXPECT_EQ(grid->valueTexts(), QStringList({"$0.00", "0", "0", "0"}));
    EXPECT_FALSE(grid->showsLiveDot());

    // A headless run that holds until the test lets it answer.
    test::FakeAgentFolder tools;
    const QString go = tools.path("go");
    // The tool waits for the file `go` before it answers, so the running state lasts until the
    // test ends it and needs no lucky timing. The answer reports 1200 and 300 tokens and a cost of
    // 0.25.
    const QString claude = tools.writeTool("claude", "claude",
                                           "while [ ! -e '" + go.toUtf8() + "' ]; do sleep 0.02; done\n" +
                                               test::printExactly(test::resultEnvelope("done", 1200, 300, 0.25)));
    ClaudeRunner runner(CLIProvider::byID(u"claude"), claude);
    runner.setFeatureLabel("AFK");
    QFuture<std::optional<QString>> call = runner.run("Judge the terminals", tools.path(), 1, false, 20);
    ASSERT_TRUE(waitUntil([&] { return grid->valueTexts().value(3) == "1"; }));
    EXPECT_TRUE(grid->showsLiveDot());
    EXPECT_TRUE(part<RunningDot>("inFlightDot")->isPulsing());
    EXPECT_EQ(grid->valueTexts().value(2), "1");

    QFile flag(go);
    // Creating the file is what lets the tool answer; its content doesn't matter.
    ASSERT_TRUE(flag.open(QIODevice::WriteOnly));
    flag.close();
    ASSERT_TRUE(waitUntil([&] { return call.isFinished(); }, 20000));
    // The grid is waited for separately, since the sheet may redraw some time after the call has
    // finished. The 1200 and 300 tokens then add up to "1.5k".
    ASSERT_TRUE(waitUntil([&] { return grid->valueTexts().value(3) == "0"; }));
    EXPECT_EQ(grid->valueTexts(), QStringList({"$0.25", "1.5k", "1", "0"}));
    EXPECT_FALSE(grid->showsLiveDot());

    // 200 more calls: the log keeps the newest 200, and the sums lose the
    // first call's share.
    BrainConsole &console = BrainConsole::shared();
    // With the real run this makes 201 calls, and the oldest, worth $0.25, drops out. What remains
    // is 200 times 0.01, or $2.00, and 200 times 10 tokens, or "2.0k".
    for (int i = 0; i < 200; ++i) {
        const QUuid id = console.begin("Goal", QStringLiteral("call %1").arg(i), std::nullopt, kNow);
        console.finish(id, QStringLiteral("ok"), true, BrainUsage{10, 0, 0, 0, 0.01}, kNow.addSecs(1));
    }
    ASSERT_TRUE(waitUntil([&] { return console.calls().size() == 200 && console.runningCount() == 0; }));
    ASSERT_TRUE(waitUntil([&] { return grid->valueTexts().value(2) == "200"; }));
    EXPECT_EQ(grid->valueTexts(), QStringList({"$2.00", "2.0k", "200", "0"}));
    // Leaves the process-wide log empty for the tests after this one.
    console.clearCalls();
}

// ----- model allocation -----

TEST(StatusSheetAllocation, RowsGroupTheAttachedTerminalsByModelAndRole) {
    const QUuid t1 = QUuid::createUuid(), t2 = QUuid::createUuid(), t3 = QUuid::createUuid(), t4 = QUuid::createUuid(),
                gone = QUuid::createUuid();
    using Source = SupervisorSheet::AllocationSource;
    const std::optional<QString> none;
    const struct {
        const char *name;
        QList<Source> sessions;
        QSet<QUuid> attached;
        QList<AllocationRow> rows;
    } cases[] = {
        {"one label in two roles, numbering counts every terminal",
         {{t1, "opus", "api"}, {t2, "opus", none}, {t3, "opus", "tests"}, {t4, "opus", "api"}},
         {t1, t3, t4},
         {{"opus", "api", "T1, T4"}, {"opus", "tests", "T3"}}},
        {"an attached id no longer in the list", {{t1, "m1", none}}, {t1, gone}, {{"m1", "general", "T1"}}},
        {"no labels: no rows", {{t1, none, none}, {t2, none, "api"}}, {t1, t2}, {}},
        {"an empty label is grouped like any other",
         {{t1, "", none}, {t2, "", none}},
         {t1, t2},
         {{"", "general", "T1, T2"}}},
        {"a|b with c and a with b|c share a key",
         {{t1, "a|b", "c"}, {t2, "a", "b|c"}},
         {t1, t2},
         {{"a|b", "c", "T1, T2"}}},
        {"a with b|c first", {{t1, "a", "b|c"}, {t2, "a|b", "c"}}, {t1, t2}, {{"a", "b|c", "T1, T2"}}},
    };
    // A terminal's number is its place in the full list, so T3 and T4 keep their numbers although
    // T2 is not attached. A missing role reads "general", and a terminal without a label gives no
    // row. "a|b" with "c" and "a" with "b|c" both join to "a|b|c", so they fall into one group,
    // which shows the label and role of whichever came first.
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SupervisorSheet::allocationRows(row.sessions, row.attached), row.rows);
    }
}

TEST_F(StatusSheetTest, TheAllocationPanelShowsTheHubsFourTerminalExample) {
    // Tops the list up to four, whatever number of sessions the hub started with.
    while (hub->sessions().size() < 4) {
        hub->newSession();
    }
    const QList<TerminalViewModel *> sessions = hub->sessions();
    sessions[0]->setRunningModelLabel(QStringLiteral("m1"));
    sessions[1]->setRunningModelLabel(QStringLiteral("m1"));
    sessions[2]->setRunningModelLabel(QStringLiteral("m1"));
    sessions[3]->setRunningModelLabel(QStringLiteral("m2"));
    sessions[3]->setRunningRole(QStringLiteral("tests"));
    expand(true);
    auto *panel = part<ModelAllocationPanel>("modelAllocation");
    // The second terminal carries the label m1 too but is left out here, which is why the first
    // row reads "T1, T3".
    settle([&] { hub->afk().setAttachedSessionIDs({sessions[0]->id(), sessions[2]->id(), sessions[3]->id()}); });
    const QList<AllocationRow> expected{{"m1", "general", "T1, T3"}, {"m2", "tests", "T4"}};
    EXPECT_EQ(sheet->allocationRows(), expected);
    EXPECT_EQ(panel->rows(), expected);
    EXPECT_TRUE(panel->isVisibleTo(sheet.get()));
    EXPECT_EQ(panel->findChildren<QWidget *>("allocationLine").size(), 2);

    // Without labels there is no panel at all.
    settle([&] {
        // The panel must hide rather than stay empty. The labels sit on the sessions, and the new
        // status below gives the run a change that is sure to refresh the sheet.
        for (TerminalViewModel *session : sessions) {
            session->setRunningModelLabel(std::nullopt);
        }
        hub->afk().setStatus("labels gone");
    });
    EXPECT_FALSE(panel->isVisibleTo(sheet.get()));
}

// ----- terminal rows -----

TEST(StatusSheetRows, StatesFollowTheListAndTheRestComeLastByCodePoint) {
    const QUuid b = QUuid::createUuid(), a = QUuid::createUuid(), c = QUuid::createUuid();
    const QUuid x1 = QUuid::createUuid(), x2 = QUuid::createUuid(), x3 = QUuid::createUuid(), x4 = QUuid::createUuid(),
                x5 = QUuid::createUuid(), x6 = QUuid::createUuid();
    const auto titles = [](const QList<SupervisorSheet::StateEntry> &entries) {
        QStringList list;
        for (const auto &entry : entries) {
            list.append(entry.second.title);
        }
        return list;
    };
    // The list's order wins over titles; an id listed twice counts where it
    // first appears.
    EXPECT_EQ(titles(SupervisorSheet::orderedStates({b, a, c, b}, {{a, state("A")}, {c, state("C")}, {b, state("B")}})),
              QStringList({"B", "A", "C"}));
    // Listed ids without a state give no entry at all, not an empty one.
    EXPECT_TRUE(SupervisorSheet::orderedStates({a, b}, {}).isEmpty());
    // Missing terminals last, by code point of the composed title: upper case
    // before lower, a decomposed é after f, and a character beyond the basic
    // plane after U+FF5E (UTF-16 units would put it first).
    const QHash<QUuid, State> states{
        {x1, state("alpha")},
        {x2, state("Zeta")},
        {x3, state(QStringLiteral("e\u0301"))},
        {x4, state("f")},
        {x5, state(QString::fromUcs4(U"\U0001F600"))},
        {x6, state(QStringLiteral("\uFF5E"))},
        {a, state("listed")},
    };
    // A `QHash` has no fixed order, so this order can come only from the sort. The code points
    // rise from Z (90) through a (97) and f (102) to the composed é (233).
    EXPECT_EQ(titles(SupervisorSheet::orderedStates({a}, states)),
              QStringList({"listed", "Zeta", "alpha", "f", QStringLiteral("e\u0301"), QStringLiteral("\uFF5E"),
                           QString::fromUcs4(U"\U0001F600")}));
}

TEST(StatusSheetRows, TheSymbolAndTheEdgeTakeTheFirstCaseThatHolds) {
    using Glyph = SheetTerminalRow::Glyph;
    using Edge = SheetTerminalRow::Edge;
    const Theme theme(ColorScheme::light);
    const struct {
        const char *name;
        bool complete;
        std::optional<QString> blocker;
        bool supervising;
        Glyph glyph;
        Edge edge;
    } rows[] = {
        {"fresh", false, std::nullopt, false, Glyph::working, Edge::plain},
        {"supervising", false, std::nullopt, true, Glyph::working, Edge::supervising},
        {"complete with a blocker", true, QStringLiteral("Needs a key"), false, Glyph::complete, Edge::blocked},
        {"supervising with a blocker", false, QStringLiteral("Stuck"), true, Glyph::blocked, Edge::blocked},
        {"an empty blocker", false, QString(), false, Glyph::blocked, Edge::blocked},
        {"complete and supervising", true, std::nullopt, true, Glyph::complete, Edge::supervising},
    };
    // The symbol and the edge rank the same facts differently. The symbol asks for complete first,
    // then blocked; the edge asks for a blocker first, then supervising. A complete terminal with
    // a blocker therefore gets the complete symbol and the blocked edge.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        State shown = state("T");
        shown.complete = row.complete;
        shown.blocker = row.blocker;
        shown.supervising = row.supervising;
        EXPECT_EQ(SheetTerminalRow::glyphOf(shown), row.glyph);
        EXPECT_EQ(SheetTerminalRow::edgeOf(shown), row.edge);
        SheetTerminalRow view(theme);
        view.setState(shown, std::nullopt);
        // The row is never shown on a screen, so its parts are asked whether they would be visible
        // within it.
        EXPECT_EQ(view.findChild<QWidget *>("rowBlocker")->isVisibleTo(&view), row.blocker.has_value());
        EXPECT_EQ(view.findChild<QWidget *>("supervisingPill")->isVisibleTo(&view), row.supervising);
    }
    // The model pill shows for any label but the empty one, even a space.
    SheetTerminalRow view(theme);
    for (const auto &[model, pill] : std::initializer_list<std::pair<std::optional<QString>, bool>>{
             {std::nullopt, false}, {QString(), false}, {QStringLiteral(" "), true}, {QStringLiteral("opus"), true}}) {
        view.setState(state("T"), model);
        EXPECT_EQ(view.findChild<QWidget *>("modelPill")->isVisibleTo(&view), pill)
            << model.value_or("<none>").toStdString();
    }
}

TEST_F(StatusSheetTest, RowsShowTheRunsTerminalsWithTheirModelPassAndChecks) {
    hub->newSession();
    const QList<TerminalViewModel *> sessions = hub->sessions();
    sessions[1]->setRunningModelLabel(QStringLiteral("sonnet"));
    State first = state("Terminal 1");
    State second = state("Terminal 2");
    second.lastPass = 3;
    second.tests = {{"unit tests", true}, {"lint", false}, {"lint", false}};
    State orphan = state("Orphan");
    expand(true);
    // The orphan's id belongs to no session, so it must come last; the other two follow the hub's
    // list, whatever order the hash yields.
    settle([&] {
        hub->afk().setTerminalStates(
            {{QUuid::createUuid(), orphan}, {sessions[1]->id(), second}, {sessions[0]->id(), first}});
    });
    const QList<SheetTerminalRow *> rows = sheet->terminalRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->state().title, "Terminal 1");
    EXPECT_EQ(rows[1]->state().title, "Terminal 2");
    EXPECT_EQ(rows[2]->state().title, "Orphan");
    EXPECT_EQ(rows[1]->shownModel(), "sonnet");
    EXPECT_EQ(rows[0]->shownModel(), std::nullopt);
    EXPECT_EQ(rows[1]->findChild<QLabel *>("rowPass")->text(), "pass 3");
    EXPECT_FALSE(rows[0]->findChild<QLabel *>("rowPass")->isVisibleTo(rows[0]));
    const auto shownChecks = [](SheetTerminalRow *row) {
        QStringList names;
        for (QWidget *item : row->findChildren<QWidget *>("rowCheck")) {
            // Hidden items are skipped, so a row may keep spare check widgets without their names
            // being counted.
            if (item->isVisibleTo(row)) {
                names.append(item->findChild<ElidingLabel *>()->fullText());
            }
        }
        return names;
    };
    EXPECT_EQ(shownChecks(rows[1]), QStringList({"unit tests", "lint", "lint"})) << "equal names are two items";
    EXPECT_FALSE(rows[0]->findChild<QWidget *>("rowChecks")->isVisibleTo(rows[0]));

    // Goes from three checks to one, so names left over from the earlier state would show up in
    // the list.
    second.tests = {{"e2e", true}};
    settle([&] {
        hub->afk().setTerminalStates(
            {{QUuid::createUuid(), orphan}, {sessions[1]->id(), second}, {sessions[0]->id(), first}});
    });
    EXPECT_EQ(shownChecks(sheet->terminalRows()[1]), QStringList({"e2e"}));

    settle([&] { hub->afk().setTerminalStates({}); });
    EXPECT_TRUE(sheet->terminalRows().isEmpty());
}

TEST_F(StatusSheetTest, AnotherSchemeRebuildsTheSheetInItsInks) {
    expand(true);
    settle([&] { hub->afk().setTerminalStates({{hub->sessions()[0]->id(), state("Terminal 1")}}); });
    const Theme light(ColorScheme::light);
    sheet->setTheme(light);
    // The parts are looked up again after the change of theme, because the rebuild may have
    // replaced the widgets found before it.
    EXPECT_EQ(part("statusLabel")->palette().color(QPalette::WindowText), StatusSheetColors::primaryInk(light));
    EXPECT_EQ(part("terminalsLabel")->palette().color(QPalette::WindowText), StatusSheetColors::mutedInk(light));
    ASSERT_EQ(sheet->terminalRows().size(), 1);
    EXPECT_EQ(sheet->terminalRows()[0]->state().title, "Terminal 1");
    // This terminal has no blocker and is not supervising, so it takes the plain edge: the light
    // scheme's primary ink at an opacity of 0.06.
    EXPECT_EQ(sheet->terminalRows()[0]->edgeColor(), withOpacity(StatusSheetColors::primaryInk(light), 0.06));
    EXPECT_TRUE(sheet->expandedBody()->isVisibleTo(sheet.get()));
}

// ----- redraws and timers -----

TEST_F(StatusSheetTest, TheRunningBorderAnimatesOnlyWhileCollapsedAndShown) {
    RunningBorder *border = sheet->runningBorder();
    EXPECT_TRUE(border->isAnimating());
    EXPECT_TRUE(sheet->statusDot()->isPulsing());
    expand(true);
    EXPECT_FALSE(border->isAnimating());
    expand(false);
    EXPECT_TRUE(border->isAnimating());
    // The sheet is collapsed again at this point, so hiding it is the one thing that can stop the
    // border here.
    sheet->hide();
    EXPECT_FALSE(border->isAnimating());
    EXPECT_FALSE(sheet->statusDot()->isPulsing());
    sheet->show();
    EXPECT_TRUE(border->isAnimating());

    // The light's angle comes from the clock alone: a turn every 2.4 s,
    // clockwise from the right-hand middle.
    EXPECT_DOUBLE_EQ(RunningBorder::angleAt(0), 0);
    // A turn of 360 degrees in 2.4 s is 150 degrees per second, so 0.6 s gives 90. 3.6 s is one
    // and a half turns and wraps to 180, and a time of -0.6 wraps from -90 to 270.
    EXPECT_DOUBLE_EQ(RunningBorder::angleAt(0.6), 90);
    EXPECT_DOUBLE_EQ(RunningBorder::angleAt(2.4 + 1.2), 180);
    EXPECT_NEAR(RunningBorder::angleAt(-0.6), 270, 1e-9);
}

// Counts the paints of the widgets it watches.
class SheetPaintCounter : public QObject {
public:
    // The counter doesn't own the widgets. Watching several with one counter is fine, since paints
    // are kept per widget.
    void watch(QWidget *widget) { widget->installEventFilter(this); }
    // `value` gives 0 for a widget that has not been painted and adds no entry for it.
    int count(QWidget *widget) const { return counts_.value(widget); }
    int total() const {
        int sum = 0;
        for (int n : counts_) {
            sum += n;
        }
        return sum;
    }
    // Clears the numbers but leaves the event filters in place, so counting goes on from zero.
    void reset() { counts_.clear(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            ++counts_[watched];
        }
        // Returning false passes the event on, so the watched widget still paints as usual.
        return false;
    }

private:
    QHash<QObject *, int> counts_;
};

TEST_F(StatusSheetTest, TheSecondsTickRepaintsTheCountdownAlone) {
    expand(true);
    settle([&] { hub->afk().setTerminalStates({{hub->sessions()[0]->id(), state("Terminal 1")}}); });
    SheetPaintCounter outside;
    SheetPaintCounter countdown;
    countdown.watch(part<QWidget>("remainingLabel"));
    // `findChildren` returns all descendants but not the body itself, which is why the body is
    // added separately after the loop.
    for (QWidget *widget : sheet->expandedBody()->findChildren<QWidget *>()) {
        outside.watch(widget);
    }
    outside.watch(sheet->expandedBody());
    outside.watch(part<QWidget>("statusLabel"));
    // The paints of the expansion itself go first.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    outside.reset();
    countdown.reset();

    const QString before = text("remainingLabel");
    // Moving one second on must change the text; otherwise the countdown would have no reason to
    // repaint and the wait below would fail.
    EXPECT_NE(countdownAt(scheduler.now() + 1), before);
    ASSERT_TRUE(waitUntil([&] { return countdown.count(part<QWidget>("remainingLabel")) > 0; }));
    // One more turn of the event loop lets a repaint queued elsewhere arrive before the zero is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(outside.total(), 0);
}

TEST_F(StatusSheetTest, BusyTerminalsDoNotRebuildTheSheetPerChunk) {
    while (hub->sessions().size() < 3) {
        hub->newSession();
    }
    QHash<QUuid, State> states;
    for (TerminalViewModel *session : hub->sessions()) {
        // These are real shells, because the test is about the change signals that actual terminal
        // output sets off.
        ASSERT_TRUE(test::startShell(*session));
        states.insert(session->id(), state(session->title()));
    }
    expand(true);
    settle([&] { hub->afk().setTerminalStates(states); });

    // Both spies start after `settle`, so the refresh for the new states is not counted against
    // the limit.
    QSignalSpy refreshed(sheet.get(), &SupervisorSheet::refreshed);
    QSignalSpy hubChanges(hub.get(), &SessionStore::changed);
    for (TerminalViewModel *session : hub->sessions()) {
        // Each shell prints a line about every 2 ms for some two seconds. The end mark is written
        // as a sum, so the command as typed contains "fin-$((1+1))-shed" and only its output
        // contains "fin-2-shed"; the wait below can't be met by the echo of the command.
        test::typed(session->bridge())
            .send(QStringLiteral("end=$((SECONDS+2)); while [ $SECONDS -lt $end ]; do echo "
                                 "chunk-$RANDOM; sleep 0.002; done; echo fin-$((1+1))-shed"));
    }
    for (TerminalViewModel *session : hub->sessions()) {
        ASSERT_TRUE(waitUntil([&] { return session->bridge().visibleText(30).contains("fin-2-shed"); }, 20000));
    }
    EXPECT_GT(hubChanges.count(), 0) << "the terminals announced their output";
    // Two seconds of output at one refresh per 120 ms at most, and the
    // slack of the loop's own timing.
    EXPECT_LE(refreshed.count(), 24);
    // The lower bound shows that refreshes are merged and not put off for as long as output keeps
    // coming.
    EXPECT_GE(refreshed.count(), 1);
}

} // namespace
