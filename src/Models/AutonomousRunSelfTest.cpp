// The finished site's self-test: the site is loaded (served first, by a
// server of the run's own, when it has none), judged feature by feature
// against the request, and sent back to the coding agent with a fix brief
// when features are missing, at most twice per planned run.
#include "Models/AgentToolChoice.h"
#include "Models/AutonomousRun.h"

#include "Models/TerminalBridge.h"
#include "Models/WebPaneModel.h"
#include "Services/ActionScheduler.h"
#include "Services/ClaudeRunner.h"
#include "Services/GoalEngine.h"
#include "Services/StaticSiteServer.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace korvane {

namespace {

// Tests a finished site and either settles the result or starts another build round. A folder is
// served first and any other address is loaded directly; after the load a summary of the page goes
// to the model, whose verdict decides what follows. The steps between are asynchronous, so each
// callback carries its launch number and gives up once selfTestLaunch_ has moved on. selfTest_
// holds what is shown, while selfTestRounds_ counts failed verdicts across the launches of one run
// and so limits the fix rounds.
const char *const kServingNote = "\r\n[Orvik self-test] Serving the site to test it.\r\n";

// These headlines go with the unverified phase: the test could not be carried out, which is not a
// verdict on the site.
const QString kNoTerminal = QStringLiteral("No coding terminal to find the site in, so it wasn't tested.");
const QString kNoFolder = QStringLiteral("The coding terminal's folder isn't known, so the site wasn't tested.");
const QString kNotServed = QStringLiteral("The site couldn't be served, so it wasn't tested.");
const QString kNotLoaded = QStringLiteral("The site didn't load, so it wasn't tested.");
const QString kNoAnswer = QStringLiteral("Site is up, but couldn't auto-verify features.");
const QString kNoPage = QStringLiteral("The site has no index page to load, so it wasn't tested.");

// The page of a served folder, in the order looked for: the folder's own
// index, else the one of the site folder a project keeps its pages in. The
// server's answer for the folder itself would be a listing of its files,
// which says nothing of the site.
const QStringList kServedPages{
    QStringLiteral("index.html"),
    QStringLiteral("site/index.html"),
};

std::optional<QString> servedPage(const QString &folder) {
    for (const QString &page : kServedPages) {
        // Asks for a file, so a directory that happens to be called index.html does not count. The
        // result is relative to the folder and is appended to the server's address as it is.
        if (QFileInfo(QDir(folder).filePath(page)).isFile()) {
            return page;
        }
    }
    return std::nullopt;
}

} // namespace

void AutonomousRun::launchFinishedWebApp() {
    // A new launch replaces whatever an earlier one left running or waiting.
    stopSelfTestServer();
    // A page still loading for an earlier launch could otherwise end now and be taken for this
    // one.
    QObject::disconnect(selfTestLoad_);
    // Raising the number makes every callback of earlier launches out of date at once.
    const quint64 launch = ++selfTestLaunch_;

    TerminalViewModel *terminal = codingTerminal();
    host_->setScreenShown(AutonomousRunHost::Screen::selfTest, true);
    host_->setScreenShown(AutonomousRunHost::Screen::supervisorSheet, false);
    // A new runner is made each time, so a provider changed since the last self-test takes effect
    // here.
    selfTestWeb().engine().setClaude(std::make_shared<ClaudeRunner>(
        host_->provider(), AgentToolChoice::detectedPath(host_->detections(), host_->provider())));
    mode().setStatus(QStringLiteral("Done \u2713. Self-testing the finished site"));

    SelfTest fresh;
    // Counts from one: the first launch is round 1, and the launch after one failed verdict is
    // round 2.
    fresh.round = selfTestRounds_ + 1;
    const std::optional<QString> url = terminal != nullptr ? resolveWebURL(*terminal) : std::nullopt;
    if (!url) {
        // Without a terminal, or with one whose shell is gone, there is no
        // folder of the project: nothing else (the home folder least of all)
        // is served or loaded in its place.
        fresh.phase = SelfTest::Phase::unverified;
        fresh.headline = terminal != nullptr ? kNoFolder : kNoTerminal;
        setSelfTest(fresh);
        return;
    }
    const QUrl address(*url);
    // Only a directory needs a server. A web address, or a file address that names a single page,
    // goes straight to the pane.
    if (address.isLocalFile() && QFileInfo(address.toLocalFile()).isDir()) {
        fresh.headline = QStringLiteral("Serving the site for testing\u2026");
        setSelfTest(fresh);
        // The terminal can't be null here, because an address is only found through one.
        terminal->drawNote(QString::fromUtf8(kServingNote));
        serveSelfTestSite(address.toLocalFile(), launch);
        return;
    }
    fresh.url = *url;
    setSelfTest(fresh);
    loadSelfTestPage(*url, launch);
}

void AutonomousRun::serveSelfTestSite(const QString &folder, quint64 launch) {
    // Looked for before the server is touched, so a folder without a page never starts one.
    const std::optional<QString> page = servedPage(folder);
    if (!page) {
        leaveSelfTestUnverified(kNoPage);
        return;
    }
    // Made on first need, owned by this object and reused by later launches.
    if (selfTestServer_ == nullptr) {
        selfTestServer_ = new StaticSiteServer(this);
    }
    const std::optional<quint16> port = selfTestServer_->start(folder);
    if (!port) {
        leaveSelfTestUnverified(kNotServed);
        return;
    }
    // The server listens on the loopback address only, so that is the host.
    const QString address = QStringLiteral("http://127.0.0.1:") + QString::number(*port) + u'/' + *page;
    const QPointer<AutonomousRun> self(this);
    // The page is not loaded until the server answers or the deadline passes; a load begun too
    // early could fail on a site that is fine.
    selfTestServer_->whenAnswering(std::chrono::milliseconds(kSelfTestServeDeadlineMs),
                                   [self, launch, address](bool answering) {
                                       // Leaves the server running on purpose: a newer launch has
                                       // already stopped this one, and what runs now may be its
                                       // own.
                                       if (!self || self->selfTestLaunch_ != launch) {
                                           return;
                                       }
                                       if (!answering) {
                                           self->stopSelfTestServer();
                                           self->leaveSelfTestUnverified(kNotServed);
                                           return;
                                       }
                                       // Starts from the current state, so the round and the
                                       // serving headline stay while the address is filled in.
                                       SelfTest test = self->selfTest_;
                                       test.url = address;
                                       self->setSelfTest(test);
                                       self->loadSelfTestPage(address, launch);
                                   });
}

void AutonomousRun::loadSelfTestPage(const QString &url, quint64 launch) {
    // An address that can't be used is settled here, before anything waits for a load to end.
    if (!WebPaneModel::normalizeURL(url)) {
        stopSelfTestServer();
        leaveSelfTestUnverified(kNotLoaded);
        return;
    }
    QObject::disconnect(selfTestLoad_);
    // Connected before go() is called, so that even a load that ends at once is noticed.
    selfTestLoad_ = connect(&selfTestWeb(), &WebPaneModel::loadEnded, this, [this, launch](bool loaded) {
        // Only the first end counts; later loads in the same pane, such as a reload, must not
        // start another test.
        QObject::disconnect(selfTestLoad_);
        if (selfTestLaunch_ != launch) {
            return;
        }
        if (!loaded) {
            // A page that is not there is not judged: its summary would only
            // tell the model about an error page.
            stopSelfTestServer();
            leaveSelfTestUnverified(kNotLoaded);
            return;
        }
        const QPointer<AutonomousRun> self(this);
        // Scripts may go on filling the page after the load has ended, so the summary is taken a
        // little later. The launch is checked again because a new one can begin during the delay.
        host_->scheduler().runAfter(kSelfTestJudgeDelay, [self, launch] {
            if (self && self->selfTestLaunch_ == launch) {
                self->runWebSelfTest(launch);
            }
        });
    });
    selfTestWeb().go(url);
}

void AutonomousRun::runWebSelfTest(quint64 launch) {
    SelfTest testing = selfTest_;
    testing.phase = SelfTest::Phase::testing;
    testing.headline = QStringLiteral("Checking every requested feature\u2026");
    setSelfTest(testing);
    const QPointer<AutonomousRun> self(this);
    // Two waits follow each other, first for the page summary and then for the model's answer, and
    // the launch is checked after both.
    selfTestWeb().domSummary().then(this, [self, launch](const QString &summary) {
        if (!self || self->selfTestLaunch_ != launch) {
            return;
        }
        // New work on the run's runner: a cancellation of an earlier run is
        // over.
        if (const std::shared_ptr<ClaudeRunner> &runner = self->engine_->claude()) {
            runner->clearCancellation();
        }
        self->engine()
            .selfTestWebFeatures(self->activeRunSpec_, self->activeRunTests_, summary)
            .then(self.data(), [self, launch](const std::optional<SelfTestResult> &result) {
                if (!self || self->selfTestLaunch_ != launch) {
                    return;
                }
                // The server stays up until the verdict is in and is stopped only after the launch
                // check, so a late answer can't stop a newer launch's server.
                self->stopSelfTestServer();
                self->applySelfTestVerdict(result);
            });
    });
}

void AutonomousRun::applySelfTestVerdict(const std::optional<SelfTestResult> &result) {
    // No answer from the model is kept apart from a failed test: it uses up no fix round and sends
    // nothing to the agent.
    if (!result) {
        leaveSelfTestUnverified(kNoAnswer);
        return;
    }
    SelfTest verdict = selfTest_;
    verdict.checks.clear();
    int passed = 0;
    for (const FeatureVerdict &feature : result->features) {
        verdict.checks.append({feature.name, feature.passed, feature.note});
        passed += feature.passed ? 1 : 0;
    }
    const int total = int(result->features.size());
    // With no features at all, zero of zero would otherwise count as passed; such a result takes
    // the failure path below.
    if (total >= 1 && passed == total) {
        verdict.phase = SelfTest::Phase::passed;
        verdict.headline = QStringLiteral("All ") + QString::number(total) + QStringLiteral(" features working \u2713");
        setSelfTest(verdict);
        mode().setStatus(QStringLiteral("Self-test passed \u2713 (") + QString::number(total) + u'/' +
                         QString::number(total) + QStringLiteral(" features work)"));
        return;
    }
    ++selfTestRounds_;
    // The failed verdict is counted first. With a limit of two, the first and second failures are
    // sent back and the third, at 3 > 2, ends the test. An empty fix brief ends it at once, since
    // there is nothing to tell the agent.
    if (selfTestRounds_ > kSelfTestFixRounds || result->fixBrief.isEmpty()) {
        verdict.phase = SelfTest::Phase::failed;
        verdict.headline = QString::number(passed) + u'/' + QString::number(total) +
                           QStringLiteral(" features working. Needs your attention");
        setSelfTest(verdict);
        mode().setStatus(QStringLiteral("Self-test: ") + QString::number(passed) + u'/' + QString::number(total) +
                         QStringLiteral(" features, stopped after ") + QString::number(selfTestRounds_) +
                         QStringLiteral(" rounds"));
        return;
    }
    verdict.phase = SelfTest::Phase::reiterating;
    // With three of five features passed on the first verdict, this reads "Fixing 2 issue(s),
    // build round 2", the same number the next launch gives its round.
    verdict.headline = QStringLiteral("Fixing ") + QString::number(total - passed) +
                       QStringLiteral(" issue(s), build round ") + QString::number(selfTestRounds_ + 1) +
                       QStringLiteral("\u2026");
    setSelfTest(verdict);

    if (TerminalViewModel *terminal = codingTerminal()) {
        // The run had finished, so it is put back to unfinished: running again, the app not
        // launched, no session complete. Completions left over from the last round would otherwise
        // still stand while the agent is fixing the gaps.
        mode().setRunning(true);
        didLaunchFinishedApp_ = false;
        everCompletedSessionIDs_.clear();
        // A copy is edited and written back as a whole. Only sessions that are attached and
        // already have a state are reset; none is added.
        QHash<QUuid, AFKMode::TerminalAFKState> states = mode().terminalStates();
        for (const QUuid &id : mode().attachedSessionIDs()) {
            if (auto state = states.find(id); state != states.end()) {
                state->complete = false;
            }
        }
        mode().setTerminalStates(states);
        const QString brief = QStringLiteral("Self-test found gaps vs the original request: ") + result->fixBrief +
                              QStringLiteral(" Fix these now, keep the dev server running, and tell me when done.");
        // The brief is drawn as a note for the user as well as sent to the agent.
        terminal->drawNote(QStringLiteral("\r\n[Orvik self-test] ") + brief + QStringLiteral("\r\n"));
        terminal->sendAFKKickoff(brief, true, std::nullopt);
        scheduleAFKTick(false);
    }
    const QPointer<AutonomousRun> self(this);
    host_->scheduler().runAfter(kSelfTestHideDelay, [self] {
        // The screen is hidden only if the fix round is still what it shows; a phase that has
        // changed during the delay stays visible.
        if (self && self->selfTest_.phase == SelfTest::Phase::reiterating) {
            self->host_->setScreenShown(AutonomousRunHost::Screen::selfTest, false);
        }
    });
}

void AutonomousRun::leaveSelfTestUnverified(const QString &headline) {
    // Only the phase and the headline change, so the address and round remain, and the count of
    // failed rounds is not touched.
    SelfTest test = selfTest_;
    test.phase = SelfTest::Phase::unverified;
    test.headline = headline;
    setSelfTest(test);
}

void AutonomousRun::stopSelfTestServer() {
    // May be called at any time, even before a server was ever made. The server object is kept, so
    // a later launch can start it again.
    if (selfTestServer_ != nullptr) {
        selfTestServer_->stop();
    }
}

} // namespace korvane
