// Opening what a planned run built, and the finished site's self-test: the
// choice between serving, loading and a device, the hub's own static
// server, and the judged rounds. Real bash terminals whose screens and
// folders the choice reads, a scripted agent holding the coding terminal,
// a fake brain answering the judgement, fake device tools, and the real
// browser engine on an X server of the program's own. The hub's delays run
// on a manual scheduler.
#include "Models/AppMode.h"
#include "Models/ModelRoutingTable.h"
#include "Models/SessionStore.h"
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Models/WebPaneModel.h"
#include "Services/ClaudeRunner.h"
#include "Services/DeviceManager.h"
#include "Services/ProcFS.h"
#include "Services/ShellQuote.h"

#include "support/AddressSanitized.h"
#include "support/FakeAgentLaunch.h"
#include "support/FakeAgentScenario.h"
#include "support/FakeAgentTools.h"
#include "support/FakeDeviceTools.h"
#include "support/FinishedAppTestAccess.h"
#include "support/HubHome.h"
#include "support/ManualScheduler.h"
#include "support/ProcessWatch.h"
#include "support/QtPrinters.h"
#include "support/SessionStoreTestAccess.h"
#include "support/SessionTestAccess.h"
#include "support/StartedShell.h"
#include "support/TerminalWriteWatch.h"
#include "support/TypedKeys.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWebEngineView>

#include <algorithm>
#include <memory>
#include <vector>

using namespace korvane;
using korvane::test::waitUntil;
using Access = korvane::FinishedAppTestAccess;
using SessionAccess = korvane::TerminalViewModelTestAccess;
using Device = ProjectPlan::Device;
using Phase = SelfTest::Phase;

#if defined(KORVANE_ADDRESS_SANITIZED)
// The browser engine's modules are unloaded before the leak check at exit.
extern "C" int __lsan_is_turned_off() {
    // A nonzero answer from this hook turns the leak check off for the whole program; the
    // sanitizer's other memory checks stay on.
    return 1;
}
#endif

namespace {

// The engine's first start on a busy machine takes a while.
constexpr int kLoadMs = 30000;

const QString kBrief = QStringLiteral("A page for my bakery with a menu, prices, a map, hours and a contact form");
// One entry per feature the brief asks for. The judge's answers are canned, so a test may use
// another total, such as 1 of 2, without changing this list.
const QStringList kTests{"menu", "prices", "map", "hours", "contact form"};

// The judge's answer: `passed` of the five features pass.
QByteArray verdictEnvelope(int passed, int total, const QString &fixBrief) {
    // The first `passed` features pass with an empty note, the rest fail with "not on the page".
    // With 3 of 5, Feature 1 to Feature 3 pass and Features 4 and 5 fail. An empty `fixBrief`
    // stands for a judge that offers nothing to send back to the agent.
    QJsonArray features;
    for (int i = 0; i < total; ++i) {
        features.append(QJsonObject{{"name", QStringLiteral("Feature %1").arg(i + 1)},
                                    {"passed", i < passed},
                                    {"note", i < passed ? QString() : QStringLiteral("not on the page")}});
    }
    const QJsonObject reply{{"features", features}, {"fixBrief", fixBrief}};
    return test::resultEnvelope(QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)), 10, 10, 0.001);
}

// Builds a folder below `root` and returns its path. Names ending in .html get `page`; anything
// else gets an empty JSON object, so a package.json parses. Failures are reported with EXPECT
// because gtest's ASSERT macros need a void function, so a test goes on with an incomplete site
// after one.
QString makeSite(const QTemporaryDir &root, const QString &name, const QStringList &files,
                 const QByteArray &page = "<title>Bakery</title><h1>Menu</h1><p>Bread 3.50</p>") {
    const QString folder = root.filePath(name);
    EXPECT_TRUE(QDir().mkpath(folder));
    for (const QString &file : files) {
        const QString path = QDir(folder).filePath(file);
        // A name such as "site/index.html" needs its own parent folder before the file can be
        // opened.
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(file.endsWith(".html") ? page : QByteArray("{}"));
    }
    return folder;
}

// Whether something listens on `port` at `hexAddress` (as /proc/net/tcp
// spells it) in one of the kernel's socket tables.
bool listensAt(const QString &table, const QString &hexAddress, quint16 port) {
    QFile file(table);
    // A table that can't be opened counts as no listener, which is what a kernel without IPv6
    // gives for its tcp6 table.
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QString wanted = hexAddress + u':' + QStringLiteral("%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    for (const QByteArray &line : file.readAll().split('\n')) {
        // Rows are padded with spaces, so they are simplified before the split; otherwise empty
        // fields would shift the positions. The heading row falls out by itself, as its second
        // field is the text "local_address".
        const QStringList fields = QString::fromLatin1(line).simplified().split(u' ');
        // sl local_address rem_address st ...; 0A is LISTEN
        if (fields.size() > 3 && fields.at(1) == wanted && fields.at(3) == QLatin1String("0A")) {
            return true;
        }
    }
    return false;
}

QStringList listenersOn(quint16 port) {
    QStringList found;
    for (const QString &address : {QStringLiteral("0100007F"), QStringLiteral("00000000")}) {
        if (listensAt("/proc/net/tcp", address, port)) {
            found.append(address);
        }
    }
    for (const QString &address :
         {QStringLiteral("00000000000000000000000000000000"), QStringLiteral("00000000000000000000000001000000")}) {
        if (listensAt("/proc/net/tcp6", address, port)) {
            found.append(address);
        }
    }
    return found;
}

// Holds one hub with its fakes for a test. The usual path is terminal() for a shell in a site
// folder, attach() to mark the run's terminals complete, launch() to start the self-test,
// judgeOnceLoaded() to get past the page load and the pause, and verdictIs() for the outcome.
// Delays of the hub pass only when a test advances `scheduler`; processes, page loads and the fake
// brain run in real time.
class FinishedAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        hub = home.launch();
        // Installed before a test can start anything, so that the judging pause and the hiding
        // delay are queued on the manual clock and not on a real one.
        hub->setScheduler(scheduler);
        // The run's judge.
        hub->afkEngine().setClaude(std::make_shared<ClaudeRunner>(CLIProvider::defaultProvider(), brain.path()));
        // Counts each ended load, successful or not. The hub is the context object, so the
        // connection goes away with it.
        QObject::connect(&hub->selfTestWeb(), &WebPaneModel::loadEnded, hub.get(), [this] { ++loadsEnded; });
        agent.prompt();
    }

    void TearDown() override {
        // The watches were made on the sessions' bridges, so they go before the sessions are shut
        // down.
        watches.clear();
        // The process ids are collected while the sessions and the server still run; after the
        // shutdown they are needed to check that the processes are gone.
        std::vector<pid_t> shells;
        for (TerminalViewModel *session : hub->sessions()) {
            if (const pid_t shell = session->bridge().shellProcessID(); shell > 0) {
                shells.push_back(shell);
            }
        }
        const pid_t server = Access::serverPid(*hub);
        hub->shutdownAll();
        for (pid_t shell : shells) {
            EXPECT_TRUE(waitUntil([shell] { return test::processGone(shell); }));
        }
        // Unlike the shells, the server gets no waiting period of its own here: shutdownAll() has
        // to have ended it.
        if (server > 0) {
            EXPECT_TRUE(test::processGone(server)) << "the server ends at shutdown";
        }
        // Judge calls are separate processes. Each one has to be gone before the fixture's folders
        // are removed, with a longer limit than the shells get.
        for (const test::FakeBrain::Call &call : brain.calls()) {
            EXPECT_TRUE(waitUntil([&] { return test::processGone(pid_t(call.pid)); }, 20000));
        }
        hub.reset();
    }

    // A bash terminal in `folder`, with no view, its pty watched.
    TerminalViewModel *terminal(const QString &folder, bool first = false) {
        // `first` takes the session the hub starts with; otherwise a new one is opened. The shell
        // has to run before the cd can be typed, and the watch comes last, so `watches.back()`
        // belongs to the terminal made most recently.
        TerminalViewModel *session = first ? hub->sessions().first() : hub->newSession();
        EXPECT_TRUE(test::startShell(*session, QStringLiteral("/bin/bash"), 30, 110));
        cd(*session, folder);
        watches.push_back(std::make_unique<test::TerminalWriteWatch>(session->bridge()));
        QObject::connect(session, &TerminalViewModel::autoConfirmToastChanged, [this, session] {
            // The signal also fires with no notice set, so an empty optional is passed over and
            // only real texts are collected.
            if (session->autoConfirmToast()) {
                notices[session] << *session->autoConfirmToast();
            }
        });
        return session;
    }

    // The session said a note holding `text` over the agent's screen, and
    // drew none into it.
    bool said(TerminalViewModel &session, const QString &text) {
        // The notice is waited for first and the screen is read after that, so the check for a
        // missing text can't succeed merely because nothing has been said yet.
        return waitUntil([&] { return notices[&session].join(u'\n').contains(text); }) &&
               !session.bridge().visibleText(60).contains(text);
    }

    static void cd(TerminalViewModel &session, const QString &folder) {
        // The path is quoted because some sites have a space and a '#' in their names. The wait is
        // on the directory the terminal reports, so a caller that launches right afterwards finds
        // the hub looking in the new folder.
        test::typed(session.bridge()).send("cd " + shellQuote(folder).value() + " && clear");
        EXPECT_TRUE(waitUntil([&] { return session.bridge().currentDirectory() == folder; }))
            << session.bridge().currentDirectory().toStdString();
    }

    // Prints `line` on the terminal's screen and waits until it shows on a
    // line of its own.
    static void print(TerminalViewModel &session, const QString &line) {
        // The text is passed as an argument to a fixed format, so percent signs or backslashes in
        // it are printed as they are.
        test::typed(session.bridge()).send("printf '%s\\n' " + shellQuote(line).value());
        EXPECT_TRUE(waitUntil([&] {
            // The typed command echoes on the screen and contains the same text, so a plain search
            // would succeed before printf ran. Only a whole line equal to the text counts, with
            // both sides trimmed, since one test line starts with spaces.
            const QStringList lines = session.bridge().visibleText(40).split(u'\n');
            return std::any_of(lines.begin(), lines.end(),
                               [&](const QString &shown) { return shown.trimmed() == line.trimmed(); });
        })) << session.bridge().visibleText(40).toStdString();
    }

    void startAgent(TerminalViewModel &session) { test::startFakeAgent(session, agent); }

    // The run's terminals, every one complete, the run going.
    void attach(const QList<TerminalViewModel *> &terminals) {
        // Replaces the attached ids and the states together, keyed by the same session ids. Tests
        // with several rounds call it again to report the terminals done after a fix round has
        // cleared their completion.
        QSet<QUuid> ids;
        QHash<QUuid, AFKMode::TerminalAFKState> states;
        for (TerminalViewModel *terminal : terminals) {
            ids.insert(terminal->id());
            AFKMode::TerminalAFKState state;
            state.title = terminal->title();
            state.progress = QStringLiteral("Done");
            state.complete = true;
            states.insert(terminal->id(), state);
        }
        hub->afk().setAttachedSessionIDs(ids);
        hub->afk().setTerminalStates(states);
        hub->afk().setRunning(true);
    }

    // What the pass does once every terminal is done.
    void launch(Device device) {
        // The run's data and the launched flag are set before the call, as launchFinishedApp()
        // reads the run. The load count is noted before it too, because a page that loads quickly
        // must still count as one of this launch.
        Access::setRun(*hub, device, kBrief, kTests);
        Access::setDidLaunchFinishedApp(*hub, true);
        loadsAtLaunch = loadsEnded;
        hub->launchFinishedApp();
    }

    // The server of the latest launch, once its process started.
    pid_t startedServer() {
        // Gives 0 when no server appears in time, so callers that go on to use the id assert that
        // it is above 0 first.
        EXPECT_TRUE(waitUntil([&] { return Access::serverPid(*hub) > 0; }));
        return Access::serverPid(*hub);
    }

    // Waits for the page to be shown, then lets the judging pause pass.
    void judgeOnceLoaded(const QString &title = QStringLiteral("Bakery")) {
        // Both conditions are needed. A second launch of the same site may still show the old
        // title, so a load must have ended since the launch; a load can also end before the title
        // is known, so the title is awaited as well. A failed ASSERT leaves only this helper, and
        // the caller's next check then reports the missing verdict.
        ASSERT_TRUE(waitUntil([&] { return loadsEnded > loadsAtLaunch; }, kLoadMs))
            << hub->selfTest().headline.toStdString();
        ASSERT_TRUE(waitUntil([&] { return hub->selfTestWeb().pageTitle() == title; }))
            << hub->selfTestWeb().pageTitle().toStdString();
        // The clock moves by exactly the judging pause, which makes the judging step due without
        // real waiting.
        scheduler.advanceTo(scheduler.now() + AutonomousRun::kSelfTestJudgeDelay);
    }

    // An emulator run over the hub's device tools, which list `androidTargets`
    // emulators: the split opens on `split`, if any; the status, the note
    // and the kickoff come in any case, the kickoff only to the agent.
    void expectEmulatorLaunch(qsizetype androidTargets, const std::optional<QString> &split) {
        // Counts the Android targets only, since the discovery also lists simulators and the total
        // would say nothing about the emulators.
        const auto androids = [&] {
            qsizetype count = 0;
            for (const DeviceTarget &target : hub->devices().targets()) {
                count += target.platform == DeviceTarget::Platform::android ? 1 : 0;
            }
            return count;
        };
        hub->devices().refresh();
        // The simulator listing comes with every discovery.
        ASSERT_TRUE(waitUntil([&] { return !hub->devices().targets().isEmpty(); }));
        ASSERT_EQ(androids(), androidTargets);
        TerminalViewModel *coding = terminal(sites.path(), true);
        test::TerminalWriteWatch &watch = *watches.back();
        startAgent(*coding);
        attach({coding});
        // Marks the end of what was typed so far, after the agent's start, so that the kickoff is
        // looked for only among the writes that follow the launch.
        const qsizetype mark = watch.writes().size();
        launch(Device::emulator);

        EXPECT_EQ(hub->afk().status(), "Done \u2713. Launching on the Android emulator");
        EXPECT_TRUE(said(*coding, "App complete. Launching it on the device."));
        EXPECT_TRUE(waitUntil(
            [&] { return watch.since(mark).contains("The app is complete and an Android emulator is booted."); }));
        // The kickoff was written to the terminal, but it must have been read by the agent: as
        // shell input it would be run as a command.
        EXPECT_FALSE(watch.shellGotAnyOf({"The app is complete"}));
        // Stays empty when no session shows a device, which equals the `split` of a run without
        // emulators. Otherwise it holds the id of the shown target.
        std::optional<QString> shownDevice;
        for (TerminalViewModel *session : hub->sessions()) {
            if (session->mode() == AppMode::device && session->deviceTarget()) {
                shownDevice = session->deviceTarget()->id;
            }
        }
        EXPECT_EQ(shownDevice, split);
        EXPECT_FALSE(hub->selfTestVisible());
    }

    // The judge answers from a real process, so this waits in real time, and the manual clock
    // stands still meanwhile. Delays that begin with the verdict therefore count from the time the
    // test last advanced to.
    bool verdictIs(Phase phase) {
        return waitUntil([&] { return hub->selfTest().phase == phase; }, 30000);
    }

    // The order of the members matters. `agent` and `brain` are built on the tool folders declared
    // just before them, and members are destroyed in reverse, so the hub goes before the home, the
    // tools and the scheduler it uses.
    test::HubHome home;
    QTemporaryDir sites;
    test::FakeAgentFolder agentTools;
    test::FakeAgentScenario agent{agentTools};
    test::FakeAgentFolder brainTools;
    test::FakeBrain brain{brainTools};
    test::ManualScheduler scheduler;
    std::unique_ptr<SessionStore> hub;
    // Every notice each session said over its terminal, in order.
    QHash<TerminalViewModel *, QStringList> notices;
    std::vector<std::unique_ptr<test::TerminalWriteWatch>> watches;
    // `loadsEnded` grows through the whole test and `loadsAtLaunch` is its value at the latest
    // launch; a difference tells judgeOnceLoaded() that a load ended since then.
    int loadsEnded = 0;
    int loadsAtLaunch = 0;
};

} // namespace

// --- the launch's choices ---

TEST_F(FinishedAppTest, TheSiteIsFoundOnScreenInAnIndexFileOrServedFromItsFolder) {
    struct Row {
        const char *why;
        Device device;
        QStringList files;
        QStringList screen;
        // Loaded directly: the address; served: empty; nothing launched: "-";
        // left untested with nothing to serve: "!".
        QString expected;
    };
    // The mark "<dist>" in a row stands for the file address of this page in the row's own folder,
    // which is unknown until the folder has been made.
    const QString dist = QStringLiteral("dist/index.html");
    const QList<Row> rows{
        {"the last local address on screen wins",
         Device::none,
         {},
         {"Server: http://localhost:8080/old", "  Local: http://127.0.0.1:5173/app?x=1"},
         "http://127.0.0.1:5173/app?x=1"},
        {"a web run loads the address on screen, serving nothing",
         Device::web,
         {"package.json"},
         {"ready on http://localhost:3000"},
         "http://localhost:3000"},
        {"the built page comes before the folder's own", Device::web, {"index.html", dist}, {}, "<dist>"},
        {"a site folder's page is served", Device::none, {"package.json", "site/index.html"}, {}, ""},
        {"a folder with no page is not served: the server would list its files",
         Device::none,
         {"package.json", "app.html"},
         {},
         "!"},
        {"a folder with no web project launches nothing",
         Device::none,
         {"notes.txt"},
         {"see https://example.com"},
         "-"},
    };
    int index = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        // The folder takes its name before `index` moves on in the next statement: the first row
        // gets site0 and the hub's starting terminal, the next one site1 and a new terminal.
        const QString folder = makeSite(sites, QStringLiteral("site%1").arg(index), row.files);
        // A terminal of its own: nothing of an earlier row is on its screen.
        TerminalViewModel *coding = terminal(folder, index++ == 0);
        for (const QString &line : row.screen) {
            print(*coding, line);
        }
        attach({coding});
        // Hidden by hand, so that a visible pane below can only come from this row's launch.
        hub->setSelfTestVisible(false);
        // The pane is shared by the rows and may still hold the address of an earlier one, so the
        // row that must load nothing compares against this and not against an empty address.
        const QString shownBefore = hub->selfTestWeb().urlString();
        launch(row.device);

        if (row.expected == "-") {
            EXPECT_FALSE(hub->selfTestVisible());
            EXPECT_EQ(Access::serverPid(*hub), 0);
            continue;
        }
        EXPECT_TRUE(hub->selfTestVisible());
        if (row.expected == "!") {
            EXPECT_EQ(hub->selfTest().phase, Phase::unverified);
            EXPECT_EQ(hub->selfTest().headline, "The site has no index page to load, so it wasn't tested.");
            EXPECT_EQ(Access::serverPid(*hub), 0);
            EXPECT_EQ(hub->selfTestWeb().urlString(), shownBefore) << "a page was loaded";
            hub->stopAFK(std::nullopt);
            continue;
        }
        EXPECT_EQ(hub->selfTest().phase, Phase::loading);
        EXPECT_EQ(hub->selfTest().round, 1);
        EXPECT_EQ(hub->afk().status(), "Done \u2713. Self-testing the finished site");
        // A served site has no address yet at this point, because the port is known only once the
        // server has reported it.
        if (row.expected.isEmpty()) {
            EXPECT_EQ(hub->selfTest().headline, "Serving the site for testing\u2026");
            EXPECT_EQ(hub->selfTest().url, "");
            EXPECT_GT(startedServer(), 0);
        } else {
            const QString address = row.expected == "<dist>"
                                        ? QUrl::fromLocalFile(folder + "/" + dist).toString(QUrl::FullyEncoded)
                                        : row.expected;
            EXPECT_EQ(hub->selfTest().headline, "Loading the finished site\u2026");
            EXPECT_EQ(hub->selfTest().url, address);
            EXPECT_EQ(Access::serverPid(*hub), 0) << "nothing is served for a site that loads as it is";
        }
        // Ends the run and its server, so that the next row's check for no server isn't met by
        // this row's process.
        hub->stopAFK(std::nullopt);
    }
}

// A program in the coding terminal reports a folder of its own (OSC 7) at
// every redraw, a folder holding a site: the site is looked for, served and
// judged in the planned project's folder, else where the shell itself works,
// never in the folder the program named.
TEST_F(FinishedAppTest, TheSiteIsTheProjectsOrTheShellsNeverAFolderAProgramReported) {
    // The decoy has both an index page and a package.json, so it would be accepted by a web run
    // and by a run without a device. If the hub believed the reported folder, a row would launch
    // the wrong site instead of passing by luck.
    const QString decoy = makeSite(sites, "decoy", {"index.html", "package.json"}, "<title>Decoy</title>");
    // The loop clears the screen, reports the decoy and draws a prompt five times a second until
    // its terminal closes. The reported address is inside an escape sequence and isn't drawn, so
    // no local address stands on the screen and the choice has to be made by folder.
    const QString agentScript = agentTools.writeScript(
        "decoy/claude", "while :; do printf '\\033[H\\033[2J\\033]7;file://localhost%s\\007\\342\\224\\202 > \\n  ? "
                        "for shortcuts\\n' " +
                            shellQuote(decoy).value().toUtf8() + "; sleep 0.2; done\n");
    struct Row {
        const char *why;
        Device device;
        // The files of the folder the shell is in.
        QStringList shellFiles;
        // The files of a planned project's folder recorded at its launch.
        std::optional<QStringList> projectFiles;
        // Which folder is served: "shell", "project" or "-" for nothing.
        QString served;
    };
    const QList<Row> rows{
        {"a web run serves the shell's folder",
         Device::web,
         {"package.json", "site/index.html"},
         std::nullopt,
         "shell"},
        {"a run without a device finds no site in the shell's folder", Device::none, {"notes.txt"}, std::nullopt, "-"},
        {"the planned project's folder comes first",
         Device::web,
         {"notes.txt"},
         QStringList{"package.json", "site/index.html"},
         "project"},
    };
    int index = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        const QString shellFolder = makeSite(sites, QStringLiteral("shell%1").arg(index), row.shellFiles);
        // `index` moves on here, so the third row pairs shell2 with project3; the different
        // prefixes keep the folders apart.
        TerminalViewModel *coding = terminal(shellFolder, index++ == 0);
        std::optional<QString> project;
        if (row.projectFiles) {
            project = makeSite(sites, QStringLiteral("project%1").arg(index), *row.projectFiles);
            // Recorded before the program starts, as a planned launch would leave it, so the
            // project's folder competes with both the shell's and the decoy.
            coding->noteProjectLaunch(project);
        }
        test::typed(coding->bridge()).send(shellQuote(agentScript).value());
        // Both halves are needed: the program holds the terminal, and the terminal has taken over
        // the reported folder. Launching earlier would test an ordinary shell and prove nothing
        // about the decoy.
        ASSERT_TRUE(waitUntil([&] {
            return !coding->bridge().shellInForeground() && coding->bridge().currentDirectory() == decoy;
        })) << coding->bridge().currentDirectory().toStdString();
        attach({coding});
        hub->setSelfTestVisible(false);
        launch(row.device);

        if (row.served == "-") {
            EXPECT_FALSE(hub->selfTestVisible());
            EXPECT_EQ(Access::serverPid(*hub), 0);
            continue;
        }
        EXPECT_EQ(hub->selfTest().headline, "Serving the site for testing\u2026");
        const pid_t server = startedServer();
        ASSERT_GT(server, 0) << hub->selfTest().url.toStdString();
        // The kernel's record of the server's working directory shows which folder is really
        // served, whatever the hub reports about it.
        EXPECT_EQ(procfs::workingDirectory(server), row.served == "project" ? project : shellFolder);
        EXPECT_NE(hub->selfTestWeb().urlString(), QUrl::fromLocalFile(decoy + "/index.html").toString());
        hub->stopAFK(std::nullopt);
    }
}

TEST_F(FinishedAppTest, TheCodingTerminalIsTheFrontEndOneThenTheBackEndOneThenTheFirstInHubOrder) {
    TerminalViewModel *first = hub->sessions().first();
    TerminalViewModel *second = hub->newSession();
    TerminalViewModel *third = hub->newSession();
    // Attached in the reverse of the hub's order, so that `first` can only be picked by its place
    // in the hub.
    attach({third, second, first});
    EXPECT_EQ(Access::codingTerminal(*hub), first) << "no roles: the first in the hub's order";

    second->setRunningRole(ModelRoutingTable::row(WorkstreamKind::General).roleLabel);
    EXPECT_EQ(Access::codingTerminal(*hub), second);
    // The frontend role goes to the last terminal while the first has a text role and the second
    // keeps the general one, so neither position nor the earlier choice can explain the result.
    third->setRunningRole(ModelRoutingTable::row(WorkstreamKind::Ui).roleLabel);
    first->setRunningRole(ModelRoutingTable::row(WorkstreamKind::Text).roleLabel);
    EXPECT_EQ(Access::codingTerminal(*hub), third) << "the web frontend one, wherever it is";

    hub->afk().setAttachedSessionIDs({});
    EXPECT_EQ(Access::codingTerminal(*hub), nullptr);
}

TEST_F(FinishedAppTest, AWebRunWithoutACodingTerminalIsLeftUnverifiedAndLoadsNothing) {
    // With nothing attached there is no coding terminal, and so no screen or folder to take a site
    // from. No round is counted either, as no page was judged.
    launch(Device::web);
    EXPECT_TRUE(hub->selfTestVisible());
    EXPECT_EQ(hub->selfTest().phase, Phase::unverified);
    EXPECT_EQ(hub->selfTestWeb().urlString(), "") << "the home folder is never loaded";
    EXPECT_EQ(Access::serverPid(*hub), 0);
    EXPECT_EQ(hub->autonomousRun().selfTestRounds(), 0);
}

TEST_F(FinishedAppTest, AFailingSimulatorToolShowsTheToolchainCardAndNothingElse) {
    test::FakeDeviceTools tools;
    // The fake tool exists but exits with 1, so the simulator path fails while running the tool
    // and not by failing to find it.
    tools.write(tools.locations.xcrun, QStringLiteral("exit 1\n"));
    SessionStoreTestAccess::useDeviceTools(*hub, tools.locations);
    TerminalViewModel *coding = terminal(sites.path(), true);
    attach({coding});
    // A status set beforehand shows that the launch leaves it alone when only the setup card comes
    // up.
    hub->afk().setStatus(QStringLiteral("Pass 4 \u00b7 Done"));
    launch(Device::simulator);

    ASSERT_TRUE(hub->toolingSetup().has_value());
    EXPECT_EQ(hub->toolingSetup()->kind, ToolingSetup::Kind::iosSimulator);
    EXPECT_EQ(hub->toolingSetup()->reason,
              "Your app is built. To launch it on the iOS Simulator, Xcode's command-line tools are needed.");
    EXPECT_TRUE(hub->hasToolingResume());
    EXPECT_EQ(hub->afk().status(), "Pass 4 \u00b7 Done");
    EXPECT_FALSE(coding->bridge().visibleText(20).contains("App complete"));
    EXPECT_FALSE(hub->selfTestVisible());
}

TEST_F(FinishedAppTest, AnEmulatorRunOpensTheBootedTargetBeforeAnUnbootedOne) {
    test::FakeDeviceTools tools;
    // The tool lists Small_Phone first and Pixel_7_API_34 second, so taking the first name of its
    // output would open the wrong one.
    tools.write(tools.emulator(),
                QStringLiteral("if [ \"$1\" = -list-avds ]; then printf 'Small_Phone\\nPixel_7_API_34\\n'; fi\n"));
    SessionStoreTestAccess::useDeviceTools(*hub, tools.locations);
    expectEmulatorLaunch(2, "Pixel_7_API_34");
    // Real time passes before the check, because a boot command started by the launch might reach
    // the tool's log a little later.
    QTest::qWait(korvane::test::scaledDeadline(300));
    EXPECT_FALSE(tools.ran().join('\n').contains("emulator -avd")) << "a booted target is not booted again";
}

TEST_F(FinishedAppTest, AnEmulatorRunWithoutATargetStillTellsTheAgent) {
    test::FakeDeviceTools tools;
    // A successful run that prints no names gives zero Android targets. The helper still sees the
    // discovery finish, as the simulators are listed.
    tools.write(tools.emulator(), QStringLiteral("exit 0\n"));
    SessionStoreTestAccess::useDeviceTools(*hub, tools.locations);
    expectEmulatorLaunch(0, std::nullopt);
}

// --- the served site ---

TEST_F(FinishedAppTest, AServedSiteListensOnLoopbackOnlyTypesNothingAndEndsWithItsVerdictOrTheRun) {
    // The project keeps its pages in a folder of their own: the served
    // folder itself holds no index, and the server would answer for it
    // with a listing of its files.
    const QString folder = makeSite(sites, "shop", {"package.json", "site/index.html"});
    TerminalViewModel *coding = terminal(folder, true);
    test::TerminalWriteWatch &watch = *watches.back();
    attach({coding});
    const std::optional<QString> launchCommand = coding->launchCommand();
    // The preferred port taken: the server reports the one it found.
    QTcpServer squatter;
    // The listen fails if port 4599 is already in use on this machine, and the comparison below is
    // then skipped. The socket stays open to the end of the test, so both launches meet a taken
    // port.
    const bool holdsPreferred = squatter.listen(QHostAddress::LocalHost, 4599);

    // When the page starts loading, the server already answers.
    std::optional<bool> answeredAtLoad;
    QObject::connect(&hub->selfTestWeb(), &WebPaneModel::urlStringChanged, hub.get(), [&] {
        if (answeredAtLoad || hub->selfTestWeb().urlString().isEmpty()) {
            return;
        }
        // The probe blocks inside the signal handler, so it tests the server at the moment the
        // address changes. Only the first address that isn't empty is probed.
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, Access::serverPort(*hub));
        answeredAtLoad = probe.waitForConnected(korvane::test::scaledDeadline(2000));
    });

    // Taken before the launch and compared at the end of the first round, so anything typed during
    // serving, loading or judging would show.
    const qsizetype mark = watch.writes().size();
    brain.addReply({verdictEnvelope(5, 5, {})});
    launch(Device::web);
    const pid_t server = startedServer();
    ASSERT_GT(server, 0);
    const quint16 port = Access::serverPort(*hub);
    // The shell holds the coding terminal, so the note is drawn there, not
    // typed: nothing reaches the shell (checked below).
    EXPECT_TRUE(waitUntil(
        [&] { return coding->bridge().visibleText(20).contains("[Orvik self-test] Serving the site to test it."); }));
    EXPECT_TRUE(notices[coding].isEmpty());
    if (holdsPreferred) {
        EXPECT_NE(port, 4599);
    }

    // The address is filled in once the server has reported its port, which takes a real process
    // start.
    ASSERT_TRUE(waitUntil([&] { return !hub->selfTest().url.isEmpty(); }, 15000));
    EXPECT_EQ(hub->selfTest().url, QStringLiteral("http://127.0.0.1:%1/site/index.html").arg(port));
    EXPECT_EQ(answeredAtLoad, true);
    EXPECT_EQ(listenersOn(port), QStringList{"0100007F"}) << "127.0.0.1 only";
    // The site's page is what is shown and judged, not the folder's listing.
    judgeOnceLoaded();
    ASSERT_TRUE(verdictIs(Phase::passed)) << hub->selfTest().headline.toStdString();
    ASSERT_EQ(brain.calls().size(), 1);
    // The page's text reaches the judge in the arguments of its call, so they show what was
    // judged.
    const QString judged = brain.calls().first().arguments.join(u' ');
    EXPECT_TRUE(judged.contains("Bread 3.50")) << judged.toStdString();
    EXPECT_FALSE(judged.contains("Directory listing")) << "a listing of the folder was judged";
    EXPECT_TRUE(waitUntil([&] { return test::processGone(server); })) << "the verdict ends the server";
    EXPECT_EQ(watch.since(mark), "") << "nothing is typed into the coding terminal";
    EXPECT_EQ(coding->launchCommand(), launchCommand);

    // A second launch, stopped before its page loaded.
    launch(Device::web);
    const pid_t second = startedServer();
    ASSERT_GT(second, 0);
    hub->stopAFK(std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return test::processGone(second); })) << "stopping the run ends the server";
    EXPECT_FALSE(hub->selfTestVisible());
    // Still one call from the first launch: the stopped one was never judged.
    EXPECT_EQ(brain.calls().size(), 1);
}

TEST_F(FinishedAppTest, APathWithASpaceAndAHashLoadsItsOwnPageAndAFailedLoadIsNotJudged) {
    const QString folder = makeSite(sites, "my site #1", {"index.html"}, "<title>Hash site</title><p>ok</p>");
    // An unencoded '#' starts a URL's fragment, so "my site #1" would be cut to "my site ", with
    // the space at its end. A second site has exactly that name and another title, which the wait
    // for "Hash site" would not accept.
    makeSite(sites, "my site ", {"index.html"}, "<title>Wrong site</title>");
    TerminalViewModel *coding = terminal(folder, true);
    attach({coding});
    brain.addReply({verdictEnvelope(1, 1, {})});
    launch(Device::web);
    judgeOnceLoaded(QStringLiteral("Hash site"));
    ASSERT_TRUE(verdictIs(Phase::passed));
    EXPECT_EQ(brain.calls().size(), 1);

    // An address on screen where nothing listens.
    QTcpServer closed;
    // Port 0 lets the system pick a free port. Closing the socket afterwards leaves a number on
    // which a connection is refused.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    // The folder still has its index page, but an address on the screen comes first, so this
    // launch goes to the closed port.
    print(*coding, QStringLiteral("Local: http://127.0.0.1:%1/").arg(port));
    launch(Device::web);
    // The passed verdict before it counted no round, so this launch is round 1 again.
    EXPECT_EQ(hub->selfTest().round, 1);
    ASSERT_TRUE(verdictIs(Phase::unverified)) << hub->selfTest().headline.toStdString();
    // The manual clock and real time both move on, so a judging step queued by mistake would have
    // come due and called the brain before the count is compared.
    scheduler.advanceTo(scheduler.now() + 10);
    QTest::qWait(korvane::test::scaledDeadline(500));
    EXPECT_EQ(brain.calls().size(), 1) << "a page that did not load never reaches the model";
    EXPECT_EQ(hub->selfTest().phase, Phase::unverified);
    EXPECT_TRUE(hub->selfTest().checks.isEmpty());
}

// Nobody watches the self-test pane: its page's dialogs are answered at once
// (OK, Cancel, no text) and listed in the round's notes.
TEST_F(FinishedAppTest, ThePagesDialogsAreAnsweredAtOnceAndNoted) {
    // Each dialog holds the script until it is answered, and the title records the answers. It
    // begins as "Oven" and becomes "Bakery" only if the confirm was refused and the prompt gave
    // null; accepting the confirm would give "Kept", and taking the prompt's default would add
    // "Ann". Waiting for "Bakery" therefore shows that all three were answered.
    const QString folder =
        makeSite(sites, "greeting", {"index.html"},
                 "<title>Oven</title><p>Bread</p><script>alert('Welcome'); var kept = confirm('Keep cookies?');"
                 "var given = prompt('Your name?', 'Ann');"
                 "document.title = (kept ? 'Kept' : 'Bakery') + (given === null ? '' : given);</script>");
    TerminalViewModel *coding = terminal(folder, true);
    attach({coding});
    brain.addReply({verdictEnvelope(1, 1, {})});
    launch(Device::web);
    judgeOnceLoaded(QStringLiteral("Bakery"));
    const QStringList notes{"The page showed an alert, answered OK: Welcome",
                            "The page asked to confirm, answered Cancel: Keep cookies?",
                            "The page asked for text, given none: Your name?"};
    EXPECT_EQ(hub->selfTest().notes, notes);
    ASSERT_TRUE(verdictIs(Phase::passed));
    EXPECT_EQ(hub->selfTest().notes, notes) << "the verdict keeps the round's notes";

    launch(Device::web);
    EXPECT_TRUE(hub->selfTest().notes.isEmpty()) << "a new round starts without notes";
}

// --- the rounds ---

TEST_F(FinishedAppTest, AFirstVerdictPassesFailsWithoutABriefOrIsUnverifiedWithoutAnAnswer) {
    struct Row {
        const char *why;
        QByteArray reply;
        Phase phase;
        QString headline;
        QString status;
        int rounds;
        qsizetype checks;
    };
    const QString launched = QStringLiteral("Done \u2713. Self-testing the finished site");
    // Only the failure counts a round, so its status speaks of 1 while the other rows stay at 0.
    // The answer without features leaves the launch's own status standing and gives no checks.
    const QList<Row> rows{
        {"every feature works", verdictEnvelope(5, 5, {}), Phase::passed, "All 5 features working \u2713",
         "Self-test passed \u2713 (5/5 features work)", 0, 5},
        {"a failure without a fix brief", verdictEnvelope(1, 2, {}), Phase::failed,
         "1/2 features working. Needs your attention", "Self-test: 1/2 features, stopped after 1 rounds", 1, 2},
        {"no usable answer", test::resultEnvelope("I looked at the page.", 1, 1, 0), Phase::unverified,
         "Site is up, but couldn't auto-verify features.", launched, 0, 0},
    };
    const QString folder = makeSite(sites, "bakery", {"index.html"});
    TerminalViewModel *coding = terminal(folder, true);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        attach({coding});
        // The failing row leaves a count of 1 behind, so each row starts from 0 to be a first
        // verdict.
        Access::setSelfTestRounds(*hub, 0);
        brain.addReply({row.reply});
        const qsizetype calls = brain.calls().size();
        launch(Device::web);
        judgeOnceLoaded();
        // The call is awaited before the phase, because an unverified phase can also come from a
        // page that never loaded. This way the last row is known to have reached the judge.
        ASSERT_TRUE(waitUntil([&] { return brain.calls().size() == calls + 1; }));
        ASSERT_TRUE(verdictIs(row.phase)) << hub->selfTest().headline.toStdString();
        EXPECT_EQ(hub->selfTest().headline, row.headline);
        EXPECT_EQ(hub->afk().status(), row.status);
        EXPECT_EQ(hub->autonomousRun().selfTestRounds(), row.rounds);
        EXPECT_EQ(hub->selfTest().checks.size(), row.checks);
        // The full hiding delay passes to show that these verdicts, unlike a fix round, leave the
        // pane up.
        scheduler.advanceTo(scheduler.now() + AutonomousRun::kSelfTestHideDelay);
        EXPECT_TRUE(hub->selfTestVisible()) << "a verdict stays on screen";
        hub->selfTestWeb().webView()->stop();
    }
}

TEST_F(FinishedAppTest, FailingRoundsSendAFixBriefTwiceAndStopAfterTheThird) {
    const QString folder = makeSite(sites, "bakery", {"index.html"});
    TerminalViewModel *coding = terminal(folder, true);
    test::TerminalWriteWatch &watch = *watches.back();
    // A second attached terminal, so that the loop over the states below checks more than the
    // coding one when a fix round clears completion.
    TerminalViewModel *helper = hub->newSession();
    startAgent(*coding);
    attach({coding, helper});
    const QString brief = QStringLiteral("Add the map and the contact form.");
    const QString sent = QStringLiteral("Self-test found gaps vs the original request: ") + brief +
                         QStringLiteral(" Fix these now, keep the dev server running, and tell me when done.");

    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        // Taken anew in each round, so that an earlier round's brief can't satisfy this one's
        // check, and the third round can show that nothing was sent.
        const qsizetype mark = watch.writes().size();
        // Round 1 passes 3 of 5, which gives the headline's 2 issues; later rounds pass 4 of 5.
        // The brief is present in the third round too, so it is the count of rounds that stops the
        // run, not a missing brief.
        brain.addReply({verdictEnvelope(round == 1 ? 3 : 4, 5, brief)});
        launch(Device::web);
        EXPECT_EQ(hub->selfTest().round, round);
        judgeOnceLoaded();
        const Phase expected = round < 3 ? Phase::reiterating : Phase::failed;
        ASSERT_TRUE(verdictIs(expected)) << hub->selfTest().headline.toStdString();
        EXPECT_EQ(hub->autonomousRun().selfTestRounds(), round);
        EXPECT_EQ(hub->selfTest().checks.size(), 5);
        if (round == 1) {
            EXPECT_EQ(hub->selfTest().headline, "Fixing 2 issue(s), build round 2\u2026");
        }
        if (round < 3) {
            EXPECT_TRUE(waitUntil([&] { return watch.since(mark).contains(sent.toUtf8()); }));
            EXPECT_TRUE(said(*coding, "[Orvik self-test] Self-test found gaps"));
            // A cleared flag and incomplete terminals put the run back to waiting, which lets the
            // finished app be launched again once the agents report done.
            EXPECT_FALSE(hub->autonomousRun().didLaunchFinishedApp());
            EXPECT_TRUE(hub->afk().isRunning());
            for (const AFKMode::TerminalAFKState &state : hub->afk().terminalStates()) {
                EXPECT_FALSE(state.complete);
            }
            // Checks the delay from both sides: half a unit before it ends the pane is still
            // there, and the last half hides it.
            scheduler.advanceTo(scheduler.now() + AutonomousRun::kSelfTestHideDelay - 0.5);
            EXPECT_TRUE(hub->selfTestVisible());
            scheduler.advanceTo(scheduler.now() + 0.5);
            EXPECT_FALSE(hub->selfTestVisible()) << "a fix round hides the screen";
            // The agents report done again.
            attach({coding, helper});
        } else {
            EXPECT_EQ(hub->selfTest().headline, "4/5 features working. Needs your attention");
            EXPECT_EQ(hub->afk().status(), "Self-test: 4/5 features, stopped after 3 rounds");
            // Proving that no brief was typed needs some real time for a late write to arrive.
            QTest::qWait(korvane::test::scaledDeadline(500));
            EXPECT_FALSE(watch.since(mark).contains("Self-test found gaps"));
            EXPECT_TRUE(hub->selfTestVisible());
        }
        EXPECT_FALSE(watch.shellGotAnyOf({"Self-test found gaps"}));
    }
}

TEST_F(FinishedAppTest, TheHidingStepLeavesTheScreenWhenANewLaunchMovedThePhaseOn) {
    const QString folder = makeSite(sites, "bakery", {"index.html"});
    TerminalViewModel *coding = terminal(folder, true);
    attach({coding});
    brain.addReply({verdictEnvelope(3, 5, QStringLiteral("Add the map."))});
    launch(Device::web);
    judgeOnceLoaded();
    ASSERT_TRUE(verdictIs(Phase::reiterating));
    // Launched before the clock moves, so the first round's hiding step is still queued when the
    // phase goes from reiterating to loading. The failed first round was counted, which makes this
    // round 2.
    launch(Device::web);
    EXPECT_EQ(hub->selfTest().phase, Phase::loading);
    EXPECT_EQ(hub->selfTest().round, 2);
    // Makes the old hiding step due. It must notice that the phase has moved on, or it would take
    // away the pane of the round now loading.
    scheduler.advanceTo(scheduler.now() + AutonomousRun::kSelfTestHideDelay);
    EXPECT_TRUE(hub->selfTestVisible());
}
