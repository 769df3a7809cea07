// The hub's choice of agent tool, over fake tools in a home of the test's
// own.
#include "Models/SessionStore.h"
#include "Services/BackgroundWork.h"
#include "Services/ClaudeRunner.h"
#include "Services/Preferences.h"
#include "Services/VazazManager.h"
#include "support/FakeAgentTools.h"
#include "support/LaunchedHub.h"
#include "support/ProcessWatch.h"
#include "support/ScopedEnvironment.h"
#include "support/SessionStoreTestAccess.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>

using namespace korvane;
using korvane::test::waitUntil;

namespace {

class ProviderTest : public korvane::test::LaunchedHub {
protected:
    std::optional<QString> storedProvider() { return home.preferences().stringValue(SessionStore::kProvider); }
};

TEST_F(ProviderTest, ChoosingAToolReconfiguresEverySessionTheSpareAndTheCoach) {
    hub->newSession();
    ASSERT_TRUE(waitUntil([&] { return hub->spare() != nullptr; }));
    const CLIProvider codex = CLIProvider::byID(u"codex");

    hub->setProvider(codex);
    EXPECT_EQ(storedProvider(), "codex");
    QList<TerminalViewModel *> configured = hub->sessions();
    configured.append(hub->spare());
    for (const TerminalViewModel *session : configured) {
        EXPECT_EQ(session->workerProvider().id, "codex");
        EXPECT_EQ(session->workerExecutablePath(), home.toolPath("codex"));
        EXPECT_EQ(session->brainProviderName(), codex.name);
    }
    EXPECT_EQ(hub->vazaz().engine().claude()->provider().id, "codex");
    EXPECT_EQ(hub->vazaz().engine().claude()->binaryPath(), home.toolPath("codex"));

    hub.reset();
    hub = home.launch();
    EXPECT_EQ(hub->provider().id, "codex") << "the next launch starts with it";
}

TEST_F(ProviderTest, TheObserverDoesNothingBeforeTheHubIsReady) {
    SessionStoreTestAccess::setReady(*hub, false);
    hub->setProvider(CLIProvider::byID(u"gemini"));
    EXPECT_EQ(hub->provider().id, "gemini");
    EXPECT_EQ(storedProvider(), std::nullopt);
    EXPECT_EQ(hub->sessions().first()->workerProvider().id, "claude") << "no session is reconfigured";
}

TEST_F(ProviderTest, UseAgentFromSetupRunsTheResumeActionOnce) {
    int resumed = 0;
    hub->requestAgentSetup("first", [&] { resumed += 100; });
    hub->requestAgentSetup("Supervising terminals needs an AI agent. Install one to continue.", [&] { ++resumed; });
    ASSERT_TRUE(hub->agentSetup().has_value());
    EXPECT_EQ(hub->agentSetup()->token, 2) << "each request carries a new token";
    EXPECT_EQ(hub->agentSetupToken(), 2);

    hub->useAgentFromSetup(CLIProvider::byID(u"gemini"));
    EXPECT_EQ(resumed, 1) << "only the newest request's action runs";
    EXPECT_EQ(hub->agentSetup(), std::nullopt);
    EXPECT_EQ(hub->provider().id, "gemini");
    EXPECT_EQ(storedProvider(), "gemini");

    hub->useAgentFromSetup(CLIProvider::byID(u"claude"));
    EXPECT_EQ(resumed, 1);

    hub->requestAgentSetup("again", [&] { resumed += 10; });
    hub->dismissAgentSetup();
    hub->useAgentFromSetup(CLIProvider::byID(u"claude"));
    EXPECT_EQ(resumed, 1) << "a dismissed request's action never runs";
}

TEST_F(ProviderTest, ADetectionThatDiffersReconfiguresTheSessions) {
    hub->setProvider(CLIProvider::byID(u"codex"));
    ASSERT_TRUE(QFile::remove(home.toolPath("codex")));

    std::optional<QList<CLIDetection>> reported;
    hub->refreshDetectionThenReport([&](const QList<CLIDetection> &found) { reported = found; });
    EXPECT_FALSE(hub->activeProviderInstalled()) << "the quick pass runs at once";
    EXPECT_EQ(hub->sessions().first()->workerExecutablePath(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return reported.has_value(); }, 60000));
    EXPECT_EQ(*reported, hub->detections());
    EXPECT_EQ(hub->missingProviders().size(), 1);
    EXPECT_EQ(hub->installedProviders().size(), 2);
    EXPECT_EQ(hub->installedProvider(WorkstreamKind::Text)->id, "claude")
        << "the selected codex is gone: the first installed tool";
}

TEST_F(ProviderTest, AnOlderDetectionEndingLastDoesNotBringBackARemovedTool) {
    // Every identity probe of the tool writes its pid, then waits until the
    // test lets it answer: a pass that probes it cannot end before that,
    // whichever pass probes first and however busy the machine.
    const QString identity = home.home() + "/claude-identity";
    const QString probes = home.home() + "/probes";
    const QString release = home.home() + "/release";
    ASSERT_TRUE(test::writeExecutable(identity, test::readFile(home.toolPath("claude"))));
    home.rewriteTool("claude", "echo $$ >> '" + probes.toUtf8() + "'\nn=0\nwhile [ ! -e '" + release.toUtf8() +
                                   "' ] && [ $n -lt 3000 ]; do sleep 0.05; n=$((n+1)); done\nexec '" +
                                   identity.toUtf8() + "' \"$@\"\n");
    // A probe still waiting: the quick pass's own ended at its deadline.
    const auto aProbeWaits = [&] {
        const QList<QByteArray> pids = test::readFile(probes).split('\n');
        return std::any_of(pids.cbegin(), pids.cend(),
                           [](const QByteArray &pid) { return pid.toInt() > 0 && !test::processGone(pid.toInt()); });
    };

    bool olderDone = false;
    bool newerDone = false;
    hub->refreshDetectionThenReport([&](const QList<CLIDetection> &) { olderDone = true; });
    // Its background pass asks the tool anew and waits for it (after the
    // login shell, which takes seconds on a busy machine).
    ASSERT_TRUE(waitUntil(aProbeWaits, 60000));
    ASSERT_TRUE(QFile::remove(home.toolPath("claude")));
    hub->refreshDetectionThenReport([&](const QList<CLIDetection> &) { newerDone = true; });
    ASSERT_TRUE(waitUntil([&] { return newerDone; }, 60000));
    ASSERT_TRUE(test::writeExecutable(release, "#!/bin/sh\n"));
    ASSERT_TRUE(waitUntil([&] { return olderDone; }, 60000));
    const QList<CLIProvider> installed = hub->installedProviders();
    EXPECT_TRUE(std::none_of(installed.cbegin(), installed.cend(), [](const CLIProvider &provider) {
        return provider.id == u"claude";
    })) << "the pass that started last decides";
}

// A tool that takes twelve seconds to answer "--help", as a Node program of
// tens of megabytes does on a busy machine: the start of the window cannot
// wait for it, and the tool is still known at once.
constexpr const char *kSlowGemini = "sleep 12\n";

TEST(SlowTool, IsKnownAtOnceOnTheSecondLaunchAndAProbeOutOfTimeNeverHidesIt) {
    test::HubHome home;
    home.rewriteTool("gemini", kSlowGemini + test::identityAnswers("gemini"));
    std::unique_ptr<SessionStore> hub = home.launch();
    EXPECT_EQ(hub->detections().at(2),
              (CLIDetection{CLIProvider::byID(u"gemini"), std::nullopt, false, true, home.toolPath("gemini")}))
        << "not known yet at the first start";
    ASSERT_TRUE(waitUntil([&] { return hub->detections().at(2).path.has_value(); }, 120'000))
        << "the background pass waits for its answer";
    EXPECT_EQ(hub->detections().at(2).path, home.toolPath("gemini"));

    hub.reset();
    hub = home.launch();
    EXPECT_EQ(hub->detections().at(2).path, home.toolPath("gemini")) << "known at the second start";
    hub->useAgentFromSetup(CLIProvider::byID(u"gemini"));
    EXPECT_TRUE(hub->activeProviderInstalled());
    EXPECT_TRUE(hub->sessions().first()->brainAvailable()) << "the card names the tool, not \"Set up CLI\"";
    EXPECT_EQ(hub->sessions().first()->workerExecutablePath(), home.toolPath("gemini"));

    // Updated: a new file, not known yet; the start of a run asks at once
    // and goes on with the tool it knows.
    home.rewriteTool("gemini", kSlowGemini + test::identityAnswers("gemini") + "# updated\n");
    hub->detectAgentsNow();
    EXPECT_EQ(hub->installedProvider(WorkstreamKind::General)->id, "gemini");
    EXPECT_EQ(hub->sessions().first()->workerExecutablePath(), home.toolPath("gemini"));
}

TEST(SlowTool, InstalledAsAPackageIsKnownAtTheFirstLaunch) {
    test::HubHome home;
    ASSERT_TRUE(QFile::remove(home.toolPath("gemini")));
    const QString package = home.home() + "/.npm-global/lib/node_modules/@google/gemini-cli";
    ASSERT_TRUE(QDir().mkpath(package + "/dist"));
    ASSERT_TRUE(test::writeExecutable(package + "/dist/index.js",
                                      QByteArray("#!/bin/sh\n") + kSlowGemini + test::identityAnswers("gemini")));
    QFile manifest(package + "/package.json");
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    manifest.write(R"({"name": "@google/gemini-cli", "version": "0.72.0", "bin": {"gemini": "dist/index.js"}})");
    manifest.close();
    const QString command = home.home() + "/.npm-global/bin/gemini";
    ASSERT_TRUE(QDir().mkpath(home.home() + "/.npm-global/bin"));
    ASSERT_TRUE(QFile::link(package + "/dist/index.js", command));

    std::unique_ptr<SessionStore> hub = home.launch();
    EXPECT_EQ(hub->detections().at(2),
              (CLIDetection{CLIProvider::byID(u"gemini"), command, false, false, std::nullopt}));
}

// The user's tool is the first of its name on their PATH: a wrapper `claude`
// of theirs first, another install (the hub's fake, answered before) after
// it. The wrapper takes a while to answer its probe, as on a busy machine, so
// the launch does not know it yet; a headless call made meanwhile waits for it
// and runs it, and the other install is never taken.
TEST(UsersTool, TheFirstOfItsNameOnThePathIsTheOneRunWhileItIsStillChecked) {
    test::HubHome home;
    test::FakeAgentFolder wrapperFolder;
    test::FakeBrain wrapper(wrapperFolder, QStringLiteral("claude"));
    wrapper.setDefaultReply({test::resultEnvelope(QStringLiteral("From the wrapper"), 1, 1, 0)});
    QFile script(wrapper.path());
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    QByteArray body = script.readAll();
    script.close();
    body.replace("#!/bin/sh\n", "#!/bin/sh\nsleep 3\n");
    ASSERT_TRUE(test::writeExecutable(wrapper.path(), body));
    test::ScopedEnvironment environment;
    environment.set("PATH",
                    (wrapper.binFolder() + u':' + home.home() + QStringLiteral("/.local/bin:/usr/bin:/bin")).toUtf8());

    std::unique_ptr<SessionStore> hub = home.launch();
    const CLIDetection atLaunch = hub->detections().at(0);
    EXPECT_EQ(atLaunch.path, std::nullopt) << "not the other install";
    EXPECT_TRUE(atLaunch.notKnownYet);
    EXPECT_EQ(atLaunch.checkingPath, wrapper.path());

    auto reply =
        hub->sessions().first()->goalEngine().claude()->run(QStringLiteral("Which one?"), home.home(), 2, false, 120);
    ASSERT_TRUE(waitUntil([&] { return reply.isFinished(); }, 120'000));
    EXPECT_EQ(reply.result(), QString("From the wrapper"));
    EXPECT_EQ(wrapper.calls().size(), 1);

    test::settleDetections(*hub);
    EXPECT_EQ(hub->detections().at(0).path, wrapper.path()) << "once it answered";
}

} // namespace

namespace {

// A check that runs out of time in the background too is asked again, with
// more time, until the tool answers; its answer is kept for the next start.
TEST(SlowTool, ACheckOutOfTimeIsAskedAgainWithMoreTimeAndItsAnswerKept) {
    test::HubHome home;
    // Installed after the launch's detections: nothing is known of it.
    ASSERT_TRUE(QFile::remove(home.toolPath("gemini")));
    std::unique_ptr<SessionStore> hub = home.launch();
    BackgroundWork::waitForDone();
    const QString probes = home.home() + "/probes";
    const QString release = home.home() + "/release";
    home.rewriteTool("gemini", "echo $$ >> '" + probes.toUtf8() + "'\nwhile [ ! -e '" + release.toUtf8() +
                                   "' ]; do sleep 0.05; done\n" + test::identityAnswers("gemini"));
    CLIManager::Timing hurried;
    hurried.thoroughProbeTimeout = std::chrono::seconds(2);
    SessionStoreTestAccess::setDetectionTiming(*hub, hurried);
    hub->refreshDetection();
    EXPECT_TRUE(hub->detections().at(2).notKnownYet);

    // The quick pass's probe and the background pass's ran out of time; a
    // third is the check asked again.
    const auto probesStarted = [&] { return test::readFile(probes).count('\n'); };
    ASSERT_TRUE(waitUntil([&] { return probesStarted() >= 3; }, 60'000)) << "nothing asked again";
    EXPECT_TRUE(hub->detections().at(2).notKnownYet) << "still being checked meanwhile";
    ASSERT_TRUE(test::writeExecutable(release, "#!/bin/sh\n"));
    ASSERT_TRUE(waitUntil([&] { return hub->detections().at(2).path.has_value(); }, 120'000));
    EXPECT_EQ(hub->detections().at(2).path, home.toolPath("gemini"));

    hub.reset();
    BackgroundWork::waitForDone();
    // Asked now, it would not answer in time.
    ASSERT_TRUE(QFile::remove(release));
    hub = home.launch();
    EXPECT_EQ(hub->detections().at(2).path, home.toolPath("gemini")) << "the answer was kept";
    hub.reset();
    ASSERT_TRUE(test::writeExecutable(release, "#!/bin/sh\n"));
    BackgroundWork::waitForDone();
}

} // namespace
