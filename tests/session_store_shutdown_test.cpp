// The hub's orderly stop at exit, with real shells on real pseudo-terminals:
// no shell outlives it, also when the application is ended by a signal.
#include "Models/SessionStore.h"
#include "Models/TerminalBridge.h"
#include "Models/WebPaneModel.h"
#include "Services/ProcFS.h"
#include "Services/QuitOnSignal.h"
#include "Views/IBeamTerminalView.h"
#include "Views/TerminalEmulatorView.h"
#include "support/HubHome.h"
#include "support/PretendBuiltScreens.h"
#include "support/ProcessWatch.h"
#include "support/QtPrinters.h"
#include "support/SessionStoreTestAccess.h"
#include "support/WaitUntil.h"
#include "terminal/PtyProcess.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <csignal>
#include <memory>
#include <vector>

using namespace korvane;
using korvane::test::HubHome;
using korvane::test::waitUntil;

namespace {

class HubShutdown : public ::testing::Test {
protected:
    // Shows a card for the session, which starts its shell, and waits for
    // the shell to run; returns its pid.
    pid_t showCard(TerminalViewModel &session, const QString &shell) {
        session.bridge().shellPath = shell;
        session.startSessionIfNeeded();
        auto card = std::make_unique<TerminalEmulatorView>(
            session.bridge(), TerminalEmulatorView::Appearance{13, Qt::white, Qt::black, ColorScheme::dark});
        card->resize(600, 300);
        card->show();
        cards.push_back(std::move(card));
        IBeamTerminalView *view = session.bridge().term();
        if (view == nullptr) {
            ADD_FAILURE() << "no terminal view";
            return 0;
        }
        EXPECT_TRUE(waitUntil([&] { return session.bridge().isRunning() && view->terminal().processId() > 0; }));
        return view->terminal().processId();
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
    std::vector<std::unique_ptr<TerminalEmulatorView>> cards;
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
    shells.push_back(showCard(*sessions[0], QStringLiteral("/bin/bash")));
    shells.push_back(showCard(*sessions[1], QStringLiteral("/usr/bin/zsh")));
    shells.push_back(showCard(*sessions[2], QStringLiteral("/bin/bash")));
    shells.push_back(showCard(*spare, QStringLiteral("/bin/bash")));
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
    const pid_t shell = showCard(*hub->sessions().first(), QStringLiteral("/bin/bash"));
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
    const pid_t first = showCard(*hub->sessions().first(), QStringLiteral("/bin/bash"));
    const pid_t other = showCard(*second, QStringLiteral("/usr/bin/zsh"));
    const pid_t spare = showCard(*hub->spare(), QStringLiteral("/bin/bash"));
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

// What quitting does to the programs in a terminal: one in the foreground
// that ignores the hang-up is killed after the grace; one started with nohup
// keeps running, as in other terminals.
TEST_F(HubShutdown, AfterTheGraceWhatStillUsesTheTerminalIsKilledButNohupIsNot) {
    for (const char *shell : {"/bin/bash", "/usr/bin/zsh"}) {
        SCOPED_TRACE(shell);
        TerminalViewModel *session = hub->newSession();
        ASSERT_GT(showCard(*session, QString::fromLatin1(shell)), 0);
        const QString folder = home.home() + QStringLiteral("/") + QFileInfo(shell).fileName();
        ASSERT_TRUE(QDir().mkpath(folder));
        session->bridge().send("cd '" + folder + "'; nohup sleep 300 & echo $! > '" + folder + "/nohup.pid'");
        session->bridge().send("sh -c 'echo $$ > " + folder + "/stubborn.pid; trap \"\" HUP; exec sleep 300'");
        const auto pidIn = [&](const char *name) {
            QFile file(folder + u'/' + QLatin1String(name));
            return file.open(QIODevice::ReadOnly) ? pid_t(file.readAll().trimmed().toInt()) : pid_t(0);
        };
        ASSERT_TRUE(waitUntil([&] { return pidIn("nohup.pid") > 0 && pidIn("stubborn.pid") > 0; }));
        const pid_t stubborn = pidIn("stubborn.pid");
        const pid_t nohup = pidIn("nohup.pid");
        // Let nohup set itself up (streams, the ignored hang-up) and become
        // the program it runs before the hang-up comes.
        ASSERT_TRUE(waitUntil([&] {
            const auto arguments = procfs::commandLine(nohup);
            return arguments && arguments->value(0) == "sleep";
        }));
        retired.push_back(nohup);
        stubborns.push_back(stubborn);
    }

    hub->shutdownAll();
    // What the application does once its event loop has ended.
    PtyProcess::settleTerminations();
    for (const pid_t pid : stubborns) {
        EXPECT_TRUE(waitUntil([&] { return test::processGone(pid); }, 1000)) << "survived: " << pid;
    }
    for (const pid_t pid : retired) {
        EXPECT_FALSE(test::processGone(pid)) << "nohup was killed";
        ::kill(pid, SIGKILL);
    }
}
