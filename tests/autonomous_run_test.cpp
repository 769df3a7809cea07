// The autonomous run reaches the app only through its host. Here the host is
// the test's own, over shells the test plays (no process runs): no hub, no
// widget.
#include "Models/AutonomousRun.h"
#include "Models/AutonomousRunHost.h"
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Services/DeviceManager.h"
#include "Services/HistoryService.h"
#include "Services/Preferences.h"

#include "support/FakePty.h"
#include "support/ManualScheduler.h"
#include "support/TypedKeys.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

using namespace korvane;

namespace {

// Keeps the terminals it is given and notes every layout and screen the run
// asks for, in order.
class RecordingRunHost : public AutonomousRunHost {
public:
    RecordingRunHost() : preferences_(Preferences::createInMemory()) {}
    // The host owns its terminals through plain pointers. This body runs before the members are
    // destroyed, so the preferences and the home directory still exist while the terminals are
    // deleted.
    ~RecordingRunHost() override { qDeleteAll(terminals_); }

    // A terminal over a shell the test plays; its pty stays the test's to
    // play.
    TerminalViewModel *addTerminal(test::FakePty **pty = nullptr) {
        // The plain pointer has to be copied out before the move below leaves this one null. The
        // terminal owns the pty from then on, so the caller's pointer must not be used after the
        // host is gone.
        auto made = std::make_unique<test::FakePty>();
        if (pty != nullptr) {
            *pty = made.get();
        }
        auto *terminal = new TerminalViewModel(*preferences_, std::make_unique<HistoryService>(home_.path()), nullptr,
                                               std::move(made));
        // Set before the session starts, so that the start finds this path.
        terminal->bridge().shellPath = QStringLiteral("/bin/sh");
        terminal->startSessionIfNeeded();
        terminals_.append(terminal);
        return terminal;
    }
    // A name is the terminal's place in the list, counted from zero: the first one added is t0.
    // Terminals are appended and not removed, so a name keeps its meaning for the whole test. A
    // terminal that is not in the list comes out as t-1, as does an unknown id in the overload
    // below.
    QString nameOf(const TerminalViewModel *terminal) const {
        return QStringLiteral("t") + QString::number(terminals_.indexOf(terminal));
    }
    QString nameOf(const QUuid &id) const { return nameOf(sessionWithID(id)); }

    QStringList asked;
    QList<CLIProvider> installed;
    int detectionRequests = 0;

    const QList<TerminalViewModel *> &sessions() const override { return terminals_; }
    TerminalViewModel *sessionWithID(const QUuid &id) const override {
        for (TerminalViewModel *terminal : terminals_) {
            if (terminal->id() == id) {
                return terminal;
            }
        }
        return nullptr;
    }
    QUuid activeID() const override { return terminals_.isEmpty() ? QUuid() : terminals_.first()->id(); }
    // On an empty list mid gives an empty list, so no check is needed here.
    QList<TerminalViewModel *> onScreenSessions() override { return terminals_.mid(0, 1); }
    // A fixed time, so nothing the run derives from it depends on the day the test runs.
    QDateTime now() const override { return QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC); }
    ActionScheduler &scheduler() const override { return scheduler_; }
    const CLIProvider &provider() const override { return provider_; }
    QList<CLIProvider> installedProviders() const override { return installed; }
    std::optional<CLIProvider> installedProvider(WorkstreamKind) const override {
        // The kind of work is ignored: the first installed tool serves for all kinds, and an empty
        // list means there is none.
        return installed.isEmpty() ? std::nullopt : std::optional(installed.first());
    }
    const QList<CLIDetection> &detections() const override { return detections_; }
    // Counts the request and leaves the installed list as it was, so a renewed search finds
    // nothing new.
    void detectAgentsNow() override { ++detectionRequests; }
    TerminalViewModel *newSession() override {
        // The terminal joins the list before the note is made, because its name comes from its
        // place there. Terminals a test adds by itself go through addTerminal and leave no note,
        // so the log holds just what the run asked for.
        TerminalViewModel *terminal = addTerminal();
        asked << QStringLiteral("new ") + nameOf(terminal);
        return terminal;
    }
    void ensureTerminalPanes(const QList<TerminalViewModel *> &sessions) override {
        QStringList names;
        for (const TerminalViewModel *terminal : sessions) {
            names << nameOf(terminal);
        }
        asked << QStringLiteral("terminal panes ") + names.join(u',');
    }
    void setSplitForExactCount(int count) override { asked << QStringLiteral("panes %1").arg(count); }
    void assignSessionToPane(const QUuid &id, int paneIndex) override {
        asked << QStringLiteral("pane %1: %2").arg(paneIndex).arg(nameOf(id));
    }
    void select(const QUuid &id) override { asked << QStringLiteral("select ") + nameOf(id); }
    void setScreenShown(Screen screen, bool shown) override {
        asked << QStringLiteral("screen %1 %2").arg(int(screen)).arg(shown ? "shown" : "hidden");
    }
    // The callback is dropped, so whatever the run wanted to do after the setup does not happen
    // here.
    void requestAgentSetup(const QString &reason, std::function<void()>) override {
        asked << QStringLiteral("agent setup: ") + reason;
    }
    DeviceManager &devices() const override { return devices_; }
    void openDeviceSplit(const DeviceTarget &) override { asked << QStringLiteral("device split"); }
    bool toolchainWorks(ToolingSetup::Kind) override { return false; }
    void presentToolingSetup(ToolingSetup::Kind, const QString &, const QString &, std::function<void()>) override {
        asked << QStringLiteral("tooling setup");
    }

private:
    QTemporaryDir home_;
    std::unique_ptr<Preferences> preferences_;
    QList<TerminalViewModel *> terminals_;
    // Mutable because the const accessors above hand out non-const references to the scheduler and
    // to the device manager.
    mutable test::ManualScheduler scheduler_;
    mutable DeviceManager devices_;
    CLIProvider provider_ = CLIProvider::defaultProvider();
    QList<CLIDetection> detections_;
};

// The run and the host it reaches the app through, the host outliving it.
struct HostedRun {
    HostedRun() {
        // The plain pointer is taken before ownership moves to the run; afterwards it is the
        // test's one way to reach the host.
        auto made = std::make_unique<RecordingRunHost>();
        host = made.get();
        run = std::make_unique<AutonomousRun>(std::move(made), nullptr);
    }
    RecordingRunHost *host;
    std::unique_ptr<AutonomousRun> run;
};

} // namespace

// A project's terminals are the idle shells in list order, then fresh ones;
// a terminal whose shell has handed the terminal to a program, or whose
// shell has ended, is never taken. The grid shows exactly them.
TEST(AutonomousRunOverItsHost, AProjectTakesTheIdleShellsInOrderThenFreshOnesAndShowsExactlyThem) {
    struct Row {
        const char *why;
        int wanted;
        // The full log expected, in order. With a single terminal there is no pane assignment,
        // just the pane count and the selection.
        QStringList asked;
    };
    const QList<Row> rows{
        {"one terminal: the first idle shell, alone", 1, {"terminal panes t1", "panes 1", "select t1"}},
        {"three: both idle shells and a fresh one, each in its pane",
         3,
         {"new t4", "terminal panes t1,t3,t4", "panes 3", "pane 0: t1", "pane 1: t3", "pane 2: t4", "select t1"}},
        {"more than four: four",
         9,
         {"new t4", "new t5", "terminal panes t1,t3,t4,t5", "panes 4", "pane 0: t1", "pane 1: t3", "pane 2: t4",
          "pane 3: t5", "select t1"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        HostedRun hosted;
        RecordingRunHost &host = *hosted.host;
        test::FakePty *busyPty = nullptr;
        test::FakePty *endedPty = nullptr;
        // The order of these four calls fixes the names: t0 is busy, t1 idle, t2 ended and t3
        // idle. Fresh terminals therefore start at t4.
        TerminalViewModel *busy = host.addTerminal(&busyPty);
        host.addTerminal();
        TerminalViewModel *ended = host.addTerminal(&endedPty);
        host.addTerminal();
        test::typed(busy->bridge()).send(QStringLiteral("sleep 100"));
        // A foreground process other than the shell's own pid plays a program that holds the
        // terminal.
        busyPty->foreground = test::FakePty::kPid + 1;
        test::typed(ended->bridge()).send(QStringLiteral("exit"));
        endedPty->exit(0);
        // Lets the queued work from the played shells run, so the exit has been noticed before the
        // terminals are chosen. The assertion stops the test otherwise, since the row would then
        // no longer hold an ended shell.
        QCoreApplication::processEvents();
        ASSERT_TRUE(ended->shellExited());

        const QList<TerminalViewModel *> chosen = hosted.run->provisionTerminals(row.wanted);
        // Comparing the whole log catches a wrong order and a surplus request as well as a missing
        // one. For nine wanted, the cap of four is filled by t1 and t3 plus two fresh ones, t4 and
        // t5.
        EXPECT_EQ(host.asked, row.asked);
        EXPECT_FALSE(chosen.contains(busy));
        EXPECT_FALSE(chosen.contains(ended));
    }
}

// Without an installed agent tool a planned project looks for the tools
// once more, then asks for one; it hides nothing and plans nothing.
TEST(AutonomousRunOverItsHost, APlannedProjectWithoutAnAgentToolAsksForOne) {
    HostedRun hosted;
    RecordingRunHost &host = *hosted.host;
    // An idle shell is present, so a shortage of terminals cannot be what stops the project.
    host.addTerminal();
    hosted.run->beginPlannedProject(QStringLiteral("A shop for old maps"), true);
    EXPECT_EQ(host.detectionRequests, 1);
    // The log must hold this one entry and no more, which also shows that no screen was switched,
    // no pane laid out and no terminal opened.
    EXPECT_EQ(host.asked, QStringList{QStringLiteral("agent setup: ") +
                                      QString::fromUtf8(AutonomousRun::kProjectNeedsAgentReason)});
    // Neither stage of the planning may have been entered.
    EXPECT_FALSE(hosted.run->projectPrep().has_value());
    EXPECT_FALSE(hosted.run->projectClarify().has_value());
}
