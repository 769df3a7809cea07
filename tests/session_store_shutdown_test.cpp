// The hub's orderly stop at exit, with real shells on real pseudo-terminals:
// no shell outlives it, also when the application is ended by a signal.
#include "Models/SessionStore.h"
#include "Models/TerminalBridge.h"
#include "Models/WebPaneModel.h"
#include "Services/ProcFS.h"
#include "Services/QuitOnSignal.h"
#include "support/HubHome.h"
#include "support/PretendBuiltScreens.h"
#include "support/ProcessWaits.h"
#include "support/ProcessWatch.h"
#include "support/QtPrinters.h"
#include "support/SessionStoreTestAccess.h"
#include "support/TypedKeys.h"
#include "support/WaitUntil.h"
#include "terminal/PtyProcess.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

using namespace korvane;
using korvane::test::HubHome;
using korvane::test::waitUntil;

namespace {

class HubShutdown : public ::testing::Test {
protected:
    // Starts the session's shell, with no view, and waits for it to run;
    // returns its pid.
    pid_t startShell(TerminalViewModel &session, const QString &shell) {
        session.bridge().shellPath = shell;
        session.startSessionIfNeeded();
        session.bridge().startShellIfNeeded();
        EXPECT_TRUE(waitUntil([&] { return session.bridge().isRunning() && session.bridge().shellProcessID() > 0; }));
        return session.bridge().shellProcessID();
    }

    static bool allGone(const std::vector<pid_t> &pids) {
        for (pid_t pid : pids) {
            if (!test::processGone(pid)) {
                return false;
            }
        }
        return true;
    }

    HubHome home;
    std::unique_ptr<SessionStore> hub = home.launch();
    std::vector<pid_t> retired;   // nohup'd: killed by the test itself
    std::vector<pid_t> stubborns; // ignore the hang-up
};

} // namespace

TEST_F(HubShutdown, SessionsInListOrderThenTheSpareAndNoShellSurvives) {
    hub->newSession();
    hub->newSession();
    ASSERT_TRUE(waitUntil([&] { return hub->spare() != nullptr; }));
    QPointer<TerminalViewModel> spare = hub->spare();
    const QList<TerminalViewModel *> sessions = hub->sessions();
    ASSERT_EQ(sessions.size(), 3);

    std::vector<pid_t> shells;
    shells.push_back(startShell(*sessions[0], QStringLiteral("/bin/bash")));
    shells.push_back(startShell(*sessions[1], QStringLiteral("/usr/bin/zsh")));
    shells.push_back(startShell(*sessions[2], QStringLiteral("/bin/bash")));
    shells.push_back(startShell(*spare, QStringLiteral("/bin/bash")));
    for (pid_t pid : shells) {
        ASSERT_GT(pid, 0);
        ASSERT_FALSE(test::processGone(pid));
    }

    // Which shell stopped when; a session stopped after the spare (whose
    // shutdown advances its web pane's generation first) would show.
    QStringList stopped;
    const qint64 spareGeneration = spare->web().generation();
    for (TerminalViewModel *session : sessions + QList<TerminalViewModel *>{spare.data()}) {
        const bool isSpare = session == spare;
        const QString name = isSpare ? QStringLiteral("spare") : session->title();
        QObject::connect(&session->bridge(), &TerminalBridge::isRunningChanged, [&, name, isSpare](bool running) {
            const bool afterSpare = !isSpare && (!spare || spare->web().generation() != spareGeneration);
            if (!running) {
                stopped.append(name + (afterSpare ? " after the spare" : ""));
            }
        });
    }
    korvane::test::PretendBuiltScreens screens;
    hub->setConnectorVisible(true);

    hub->shutdownAll();
    EXPECT_TRUE(hub->isShuttingDown());
    EXPECT_EQ(stopped, QStringList({"Terminal 1", "Terminal 2", "Terminal 3", "spare"}));
    EXPECT_EQ(hub->spare(), nullptr);
    EXPECT_EQ(hub->sessions(), sessions);
    EXPECT_FALSE(hub->telegramConnected());
    EXPECT_EQ(hub->telegramLastEvent(), "Disconnected");
    EXPECT_EQ(SessionStoreTestAccess::presenceTimer(*hub), nullptr);
    EXPECT_TRUE(waitUntil([&] { return allGone(shells); })) << "a shell outlived the shutdown";
    EXPECT_TRUE(waitUntil([&] { return spare.isNull(); }));

    // From now on nothing is prepared, and a second stop does nothing.
    int changes = 0;
    QObject::connect(hub.get(), &SessionStore::changed, [&] { ++changes; });
    hub->prewarmSpare();
    QCoreApplication::processEvents();
    EXPECT_EQ(hub->spare(), nullptr);
    hub->shutdownAll();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(stopped.size(), 4);
}

TEST_F(HubShutdown, TheSpareQueuedBeforeTheStopIsNeverMade) {
    hub->shutdownAll();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(hub->spare(), nullptr);
}

TEST_F(HubShutdown, TerminationSignalTakesTheSamePath) {
    // What the application does at start: signals become a quit, and the
    // quit stops the hub.
    QuitOnSignal quitOnSignal;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, hub.get(), &SessionStore::shutdownAll);
    const pid_t shell = startShell(*hub->sessions().first(), QStringLiteral("/bin/bash"));
    ASSERT_GT(shell, 0);

    int signalled = 0;
    QObject::connect(&quitOnSignal, &QuitOnSignal::signalled, [&](int number) { signalled = number; });
    QTimer::singleShot(0, [] { ::raise(SIGTERM); });
    // A quit that never comes would hang here; the test's timeout ends it.
    QCoreApplication::exec();

    EXPECT_EQ(signalled, SIGTERM);
    EXPECT_TRUE(hub->isShuttingDown());
    EXPECT_TRUE(waitUntil([&] { return test::processGone(shell); })) << "the shell outlived a SIGTERM";
}

TEST_F(HubShutdown, ClosingASessionEndsItsShellAndTheLastOneTheSparesToo) {
    TerminalViewModel *second = hub->newSession();
    ASSERT_TRUE(waitUntil([&] { return hub->spare() != nullptr; }));
    const pid_t first = startShell(*hub->sessions().first(), QStringLiteral("/bin/bash"));
    const pid_t other = startShell(*second, QStringLiteral("/usr/bin/zsh"));
    const pid_t spare = startShell(*hub->spare(), QStringLiteral("/bin/bash"));
    ASSERT_GT(first, 0);
    ASSERT_GT(other, 0);
    ASSERT_GT(spare, 0);

    hub->closeSession(second->id());
    EXPECT_TRUE(waitUntil([&] { return test::processGone(other); }));
    EXPECT_FALSE(test::processGone(first));
    EXPECT_FALSE(test::processGone(spare));

    hub->closeSession(hub->sessions().first()->id());
    EXPECT_TRUE(waitUntil([&] { return allGone({first, spare}); }));
    EXPECT_TRUE(hub->sessions().isEmpty());
}

// What quitting does to the programs in a terminal, settled as the
// application settles them once its event loop has ended: after the
// terminals and their masters are gone, and with no timer firing. What
// ignores the hang-up is killed after the grace, whether it holds the
// terminal or is the job that held it with its streams elsewhere, in the
// foreground or in the background; what was started with nohup keeps
// running, as in other terminals.
TEST_F(HubShutdown, AfterTheGraceWhatStillUsesTheTerminalIsKilledButNohupIsNot) {
    const struct {
        const char *shell;
        const char *label;
        const char *stubborn; // writes its pid to stubborn.pid, ignores SIGHUP
    } cases[] = {
        {"/bin/bash", "in the foreground", "sh -c 'echo $$ > stubborn.pid; trap \"\" HUP; exec sleep 300'"},
        {"/usr/bin/zsh", "in the foreground", "sh -c 'echo $$ > stubborn.pid; trap \"\" HUP; exec sleep 300'"},
        {"/bin/bash", "in the foreground, streams elsewhere",
         "sh -c 'echo $$ > stubborn.pid; trap \"\" HUP; exec sleep 300' </dev/null >/dev/null 2>&1"},
        {"/bin/bash", "in the background", "(trap '' HUP; sh -c 'echo $$ > stubborn.pid; exec sleep 300') &"},
    };
    QStringList terminals;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.shell) + ", " + c.label);
        TerminalViewModel *session = hub->newSession();
        ASSERT_GT(startShell(*session, QString::fromLatin1(c.shell)), 0);
        const QString folder = home.home() + QStringLiteral("/case") + QString::number(stubborns.size());
        ASSERT_TRUE(QDir().mkpath(folder));
        test::typed(session->bridge())
            .send("cd '" + folder + "'; nohup sleep 300 & echo $! > '" + folder + "/nohup.pid'");
        test::typed(session->bridge()).send(QString::fromLatin1(c.stubborn));
        const auto pidIn = [&](const char *name) {
            QFile file(folder + u'/' + QLatin1String(name));
            return file.open(QIODevice::ReadOnly) ? pid_t(file.readAll().trimmed().toInt()) : pid_t(0);
        };
        ASSERT_TRUE(waitUntil([&] { return pidIn("nohup.pid") > 0 && pidIn("stubborn.pid") > 0; }));
        const pid_t stubborn = pidIn("stubborn.pid");
        const pid_t nohup = pidIn("nohup.pid");
        // Let nohup set itself up (streams, the ignored hang-up) and become
        // the program it runs, and the stubborn one become its sleep, before
        // the hang-up comes.
        ASSERT_TRUE(waitUntil([&] {
            const auto arguments = procfs::commandLine(nohup);
            const auto stubbornArguments = procfs::commandLine(stubborn);
            return arguments && arguments->value(0) == "sleep" && stubbornArguments &&
                   stubbornArguments->value(0) == "sleep";
        }));
        retired.push_back(nohup);
        stubborns.push_back(stubborn);
        terminals.append(
            QFileInfo(QStringLiteral("/proc/%1/fd/0").arg(session->bridge().shellProcessID())).symLinkTarget());
    }

    hub->shutdownAll();
    // What the end of the event loop does: the sessions, and with them their
    // terminals and those terminals' masters, are deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The case the settling must see: the stubborn ones now hold a terminal
    // the kernel calls deleted.
    const QString firstTerminal = QFileInfo(QStringLiteral("/proc/%1/fd/0").arg(stubborns.front())).symLinkTarget();
    EXPECT_EQ(firstTerminal, terminals.first() + QStringLiteral(" (deleted)"));

    // What the application does once its event loop has ended; nothing here
    // runs the event loop, so no timer does the work.
    PtyProcess::settleTerminations();
    for (const pid_t pid : stubborns) {
        EXPECT_TRUE(korvane::testing::waitUntilEnded(pid, 1000)) << "survived: " << pid;
    }
    for (const pid_t pid : retired) {
        EXPECT_FALSE(test::processGone(pid)) << "nohup was killed";
        ::kill(pid, SIGKILL);
    }
}

// Settling waits only for what is left: a terminal whose programs all ended
// on the hang-up is settled at once, long before its grace would pass.
TEST(PtySettling, ReturnsAsSoonAsNothingIsLeft) {
    HubHome home;
    auto pty = std::make_unique<PtyProcess>();
    QStringList environment{"HOME=" + home.home(), "PATH=/usr/bin:/bin", "TERM=xterm-256color"};
    ASSERT_TRUE(pty->start(QStringLiteral("/bin/bash"),
                           {QStringLiteral("--noprofile"), QStringLiteral("--norc"), QStringLiteral("-i")}, environment,
                           home.home(), 24, 80));
    const pid_t shell = pty->pid();
    // A job in the foreground that ends on the hang-up.
    pty->write("sleep 300\n");
    ASSERT_TRUE(waitUntil([&] {
        const pid_t foreground = pty->foregroundProcessGroup();
        const auto arguments = procfs::commandLine(foreground);
        return foreground != shell && arguments && arguments->value(0) == "sleep";
    }));
    const pid_t job = pty->foregroundProcessGroup();

    pty->terminate(std::chrono::minutes(1));
    pty.reset();
    QElapsedTimer settling;
    settling.start();
    PtyProcess::settleTerminations(std::chrono::minutes(1));
    // Stretched with the load, and still well short of the minute's grace.
    EXPECT_LT(settling.elapsed(), std::min(test::scaledDeadline(20000), 45000)) << "settling waited for the grace";
    EXPECT_TRUE(test::processGone(shell));
    EXPECT_TRUE(test::processGone(job));
}
