// A session finds the agent its user started in a real bash: fake `claude`
// and `codex` tools on PATH, in a home folder with ".claude/projects".
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Services/ClaudeSessionScanner.h"
#include "Services/ClaudeTranscriptReader.h"
#include "Services/ProcFS.h"
#include "Services/ShellQuote.h"
#include "Services/Utf8.h"

#include "support/FakeAgentScenario.h"
#include "support/FakeAgentTools.h"
#include "support/HostileNames.h"
#include "support/ProcessWatch.h"
#include "support/QtPrinters.h"
#include "support/SessionShellFixture.h"
#include "support/SessionTestAccess.h"
#include "support/TranscriptRecords.h"
#include "support/TypedKeys.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <optional>
#include <unistd.h>

using namespace korvane;
using korvane::test::waitUntil;
using Access = korvane::TerminalViewModelTestAccess;

namespace {

const QDateTime kStart = QDateTime(QDate(2026, 7, 1), QTime(8, 0), Qt::UTC);

using korvane::test::newSessionID;

class AgentProbeTest : public test::SessionShellFixture {
protected:
    void SetUp() override {
        // Each start of the fake claude notes its directory; without a resume
        // argument it begins a new transcript, as the real tool does. A
        // headless run ("-p") works on its own, reading nothing typed.
        tools.writeScript("bin/claude",
                          "case \" $* \" in *' -p '*) sleep 600; exit ;; esac\n"
                          "printf '%s\\n' \"$PWD\" >> \"$HOME/claude-runs.log\"\n"
                          "case \" $* \" in\n"
                          "  *' --resume '*) ;;\n"
                          "  *) dir=\"$HOME/.claude/projects/$(printf %s \"$PWD\" | tr '/.' '--')\"\n"
                          "     mkdir -p \"$dir\" && : > \"$dir/$(cat /proc/sys/kernel/random/uuid).jsonl\" ;;\n"
                          "esac\n"
                          "read line\n");
        tools.writeScript("bin/codex", "read line\n");
        env.set("PATH", tools.path("bin").toUtf8() + ':' + qgetenv("PATH"));
        SessionShellFixture::SetUp();
        QDir(home.path()).mkpath(".claude/projects");
        session->setClock([this] { return now; });
        // Ticks are run by hand.
        session->setActivityInterval(std::chrono::hours(1));
        startShell();
    }

    // Probes until `done` holds after a probe that started after this call.
    bool probeUntil(const std::function<bool()> &done) {
        bool probed = false;
        return waitUntil([&] {
            if (Access::probeInFlight(*session)) {
                return false;
            }
            if (probed && done()) {
                return true;
            }
            session->probeClaudeNow();
            probed = true;
            return false;
        });
    }

    // Probes until the agent is seen with its conversation and directory: a
    // process caught while it starts may not show them yet.
    bool probeUntilConversationKnown() {
        return probeUntil([&] {
            return session->isClaudeProcessRunning() && session->lastClaudeSessionId() && session->lastClaudeCwd();
        });
    }

    bool probeSettled() {
        return waitUntil([&] { return !Access::probeInFlight(*session); });
    }

    QString makeWorkDir(const QString &name) {
        const QString path = home.path() + '/' + name;
        QDir().mkpath(path);
        return path;
    }

    QString projectFolder(const QString &cwd) const {
        return ClaudeSessionScanner::projectFolder(home.path() + "/.claude/projects", cwd);
    }

    QStringList claudeRuns() const {
        QFile log(home.path() + "/claude-runs.log");
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts)
                                             : QStringList();
    }

    // A line for the agent's `read`, which ends it.
    void endAgent() { test::typed(session->bridge()).send(QString()); }

    test::FakeAgentFolder tools;
    QDateTime now = kStart;
};

} // namespace

TEST_F(AgentProbeTest, FindsTheResumedConversationAndKeepsItAfterTheAgentEnds) {
    const QString work = makeWorkDir("it's here; \"q\" $x");
    const QString id = newSessionID();
    test::typed(session->bridge()).send("cd " + *shellQuote(work) + " && claude --resume " + id);
    ASSERT_TRUE(probeUntilConversationKnown());
    EXPECT_TRUE(session->isAgentProcessRunning());
    EXPECT_TRUE(session->hasHostedAgent());
    EXPECT_EQ(session->lastClaudeSessionId(), id);
    EXPECT_EQ(session->lastClaudeCwd(), work);
    EXPECT_EQ(session->claudeStartedAt(), kStart);

    // Later probes that find the same agent leave its start alone.
    now = kStart.addSecs(30);
    ASSERT_TRUE(probeUntil([] { return true; }));
    EXPECT_TRUE(session->isClaudeProcessRunning());
    EXPECT_EQ(session->claudeStartedAt(), kStart);

    endAgent();
    ASSERT_TRUE(probeUntil([&] { return !session->isClaudeProcessRunning(); }));
    EXPECT_FALSE(session->isAgentProcessRunning());
    EXPECT_TRUE(session->hasHostedAgent());
    EXPECT_EQ(session->lastClaudeSessionId(), id);
    EXPECT_EQ(session->lastClaudeCwd(), work);
    EXPECT_EQ(session->claudeStartedAt(), kStart);
}

TEST_F(AgentProbeTest, WithoutAResumeArgumentTheTranscriptCreatedNearestTheStartIsTheAgents) {
    const QString work = makeWorkDir("my.app");
    test::typed(session->bridge()).send("cd " + *shellQuote(work) + " && claude");
    QStringList own;
    ASSERT_TRUE(waitUntil([&] {
        own = QDir(projectFolder(work)).entryList({"*.jsonl"}, QDir::Files);
        return !own.isEmpty();
    }));
    ASSERT_EQ(own.size(), 1);
    if (!QFileInfo(projectFolder(work) + '/' + own[0]).birthTime().isValid()) {
        GTEST_SKIP() << "this file system keeps no creation dates";
    }
    // Another conversation of the directory, begun clearly later than the
    // agent started and changed since: the latest change, but not the agent's.
    QElapsedTimer sinceStart;
    sinceStart.start();
    waitUntil([&] { return sinceStart.elapsed() >= 300; });
    QFile other(projectFolder(work) + '/' + newSessionID() + ".jsonl");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    ASSERT_TRUE(other.setFileTime(QDateTime::currentDateTimeUtc().addSecs(3600), QFileDevice::FileModificationTime));
    other.close();

    ASSERT_TRUE(probeUntil([&] { return session->lastClaudeSessionId().has_value(); }));
    EXPECT_EQ(session->lastClaudeSessionId(), QFileInfo(own[0]).completeBaseName());
    EXPECT_EQ(session->lastClaudeCwd(), work);
    endAgent();
}

TEST_F(AgentProbeTest, ACodexAgentIsAnAgentButNoClaudeConversation) {
    test::typed(session->bridge()).send("codex");
    ASSERT_TRUE(probeUntil([&] { return session->isAgentProcessRunning(); }));
    EXPECT_TRUE(session->hasHostedAgent());
    EXPECT_FALSE(session->isClaudeProcessRunning());
    EXPECT_EQ(session->claudeStartedAt(), std::nullopt);
    EXPECT_EQ(session->lastClaudeSessionId(), std::nullopt);
    endAgent();
    ASSERT_TRUE(probeUntil([&] { return !session->isAgentProcessRunning(); }));
    EXPECT_TRUE(session->hasHostedAgent()) << "once hosted, always hosted";
}

TEST_F(AgentProbeTest, LooksInFullOnlyWhenWhatTheLookReadsMayHaveChanged) {
    const auto probesOverTicks = [&](int ticks) {
        std::vector<bool> started;
        for (int i = 0; i < ticks; ++i) {
            EXPECT_TRUE(probeSettled());
            Access::tick(*session);
            started.push_back(Access::probeInFlight(*session));
        }
        EXPECT_TRUE(probeSettled());
        return started;
    };
    const auto atPrompt = [&] { return procfs::holdsTerminalForeground(shellPID()).value_or(false); };

    // A look at the shell's prompt finds nothing; until the shell starts
    // something, ticks pass the process table over. The terminal is the
    // shell's from before its exec, so the look waits for the prompt drawn:
    // a look at the process still on its way to bash would see bash later
    // as a program that took its place.
    ASSERT_TRUE(waitUntil([&] { return atPrompt() && !session->bridge().visibleText(5).isEmpty(); }));
    ASSERT_TRUE(probeUntil([] { return true; }));
    EXPECT_EQ(probesOverTicks(6), std::vector<bool>(6, false));

    // A program in the foreground that is no agent: every second tick.
    test::typed(session->bridge()).send("head -n 1 >/dev/null");
    ASSERT_TRUE(waitUntil([&] { return !atPrompt(); }));
    const std::vector<bool> job = probesOverTicks(6);
    EXPECT_EQ(std::count(job.begin(), job.end(), true), 3);
    for (std::size_t i = 1; i < job.size(); ++i) {
        EXPECT_NE(job[i], job[i - 1]) << "tick " << i;
    }
    endAgent();
    ASSERT_TRUE(waitUntil(atPrompt));

    // An agent started from the prompt is found by the ticks alone. While it
    // waits, the same process in the foreground, with its transcripts as they
    // were, ticks look no further; a transcript that grows, one that is
    // added, or the agent's end brings a full look at the next tick.
    const QString work = makeWorkDir("w");
    const QString id = newSessionID();
    test::typed(session->bridge()).send("cd " + *shellQuote(work) + " && claude --resume " + id);
    // The shell hands the terminal to its child before the child becomes
    // the agent; on a busy machine the ticks could pass in between.
    ASSERT_TRUE(waitUntil([&] {
        const auto groups = procfs::terminalGroups(shellPID());
        const QList<procfs::ProcessEntry> members =
            groups ? procfs::processGroupMembers(groups->foreground) : QList<procfs::ProcessEntry>{};
        return std::any_of(members.begin(), members.end(), [](const procfs::ProcessEntry &entry) {
            return procfs::commandName(entry.pid) == "claude";
        });
    }));
    for (int tick = 0; tick < 6 && !session->isClaudeProcessRunning(); ++tick) {
        probesOverTicks(1);
    }
    EXPECT_TRUE(session->isClaudeProcessRunning());
    EXPECT_EQ(probesOverTicks(4), std::vector<bool>(4, false));
    EXPECT_TRUE(session->isClaudeProcessRunning());

    QDir().mkpath(projectFolder(work));
    const auto append = [&](const QString &file) {
        QFile transcript(projectFolder(work) + '/' + file);
        ASSERT_TRUE(transcript.open(QIODevice::Append));
        transcript.write("{\"type\":\"user\"}\n");
    };
    const std::vector<std::pair<const char *, std::function<void()>>> changes = {
        {"its conversation's transcript appears", [&] { append(id + ".jsonl"); }},
        {"the transcript grows", [&] { append(id + ".jsonl"); }},
        {"another transcript is added", [&] { append(newSessionID() + ".jsonl"); }},
    };
    for (const auto &[what, change] : changes) {
        change();
        EXPECT_EQ(probesOverTicks(1), std::vector<bool>{true}) << what;
        EXPECT_EQ(probesOverTicks(2), std::vector<bool>(2, false)) << what;
        EXPECT_EQ(session->lastClaudeSessionId(), id) << what;
    }
    endAgent();
    ASSERT_TRUE(waitUntil(atPrompt));
    EXPECT_EQ(probesOverTicks(1), std::vector<bool>{true});
    EXPECT_FALSE(session->isClaudeProcessRunning());
}

// A shell that replaced itself with the agent (`exec claude`) is the agent:
// the ticks find it, although the terminal's foreground group is still the
// shell's, as it was at the prompt where the last look found nothing.
TEST_F(AgentProbeTest, AShellThatExecsTheAgentIsTheAgent) {
    ASSERT_TRUE(waitUntil([&] { return procfs::holdsTerminalForeground(shellPID()).value_or(false); }));
    ASSERT_TRUE(probeUntil([] { return true; }));
    EXPECT_FALSE(session->isAgentProcessRunning());

    test::typed(session->bridge()).send("exec claude");
    ASSERT_TRUE(waitUntil([&] { return procfs::commandName(shellPID()) == "claude"; }));
    EXPECT_TRUE(waitUntil([&] {
        if (!Access::probeInFlight(*session)) {
            Access::tick(*session);
        }
        return session->isClaudeProcessRunning() && session->isAgentProcessRunning();
    }));
    EXPECT_FALSE(session->bridge().shellInForeground()) << "what is typed there goes to the agent";
}

// Until a look has answered for what holds the terminal now, an input box on
// the screen may be an agent's: the command bar holds its line rather than
// type it into the agent. Here no look comes until the test asks for one (the
// ticks are run by hand), as when one is slow on a busy machine.
TEST_F(AgentProbeTest, TheCommandBarHoldsItsLineUntilALookSaysNoAgentHoldsTheBox) {
    const auto atPrompt = [&] { return procfs::holdsTerminalForeground(shellPID()).value_or(false); };
    ASSERT_TRUE(waitUntil(atPrompt));
    ASSERT_TRUE(probeUntil([] { return true; }));
    test::FakeAgentScenario agent(tools);
    agent.prompt();
    test::typed(session->bridge()).send(*shellQuote(agent.write()));
    ASSERT_TRUE(waitUntil([&] { return session->bridge().visibleText(10).contains("? for shortcuts"); }));

    const QString line = QStringLiteral("echo bar-line");
    session->setCommandInput(line);
    session->submitCommand();
    EXPECT_EQ(session->commandInput(), line) << "held before any look";
    ASSERT_TRUE(probeUntil([&] { return session->isAgentProcessRunning(); }));
    session->submitCommand();
    EXPECT_EQ(session->commandInput(), line) << "held beside the agent";

    // The agent ends and leaves its box behind: once a look says so, the
    // line reaches the shell.
    session->bridge().terminal().sendText("\x04");
    ASSERT_TRUE(waitUntil(atPrompt));
    ASSERT_TRUE(probeUntil([&] { return !session->isAgentProcessRunning(); }));
    ASSERT_TRUE(session->bridge().visibleText(10).contains("? for shortcuts"));
    session->submitCommand();
    EXPECT_TRUE(session->commandInput().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return session->bridge().visibleText(10).contains("\nbar-line"); }));
    EXPECT_EQ(agent.typedLines(), QStringList()) << "nothing was typed into the agent";
}

// A program that prints what an agent's screen holds is no agent, and
// neither is a program the probe cannot name that keeps the same screen up:
// work is read from the screen only beside an agent process.
TEST_F(AgentProbeTest, AnAgentsScreenWithoutAnAgentProcessCountsNoTokens) {
    const QString screen = QStringLiteral(
        "\x1b[32mPASS\x1b[0m parses 12.3k tokens\n"
        "\x1b[38;5;174m\u273B\x1b[0m Pondering\u2026 (7s \u00B7 \u2193 581.9k tokens \u00B7 esc to interrupt)\n"
        "\n"
        "\u256D\u2500\u2500\u2500\u2500\u2500\u2500\u256E\n"
        "\u2502 >    \u2502\n"
        "\u2570\u2500\u2500\u2500\u2500\u2500\u2500\u256F\n"
        "  ? for shortcuts\n");
    QFile file(home.path() + "/agent-screen.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(screen.toUtf8());
    file.close();
    tools.writeScript("bin/remote-session", "clear\necho remote-start\ncat \"$HOME/agent-screen.txt\"\nread line\n");
    const auto screenShows = [&](const QString &text) {
        return waitUntil([&] { return session->bridge().visibleText(80).contains(text); });
    };

    test::typed(session->bridge()).send("cat \"$HOME/agent-screen.txt\"; echo cat\"\"ted");
    ASSERT_TRUE(screenShows("\ncatted"));
    Access::tick(*session);
    EXPECT_EQ(session->liveActivity().tokenEstimate, 0);
    ASSERT_TRUE(probeSettled());
    EXPECT_FALSE(session->isAgentProcessRunning());

    test::typed(session->bridge()).send("remote-session");
    ASSERT_TRUE(waitUntil([&] {
        const QString shown = session->bridge().visibleText(80).trimmed();
        return shown.startsWith("remote-start") && shown.endsWith("? for shortcuts");
    }));
    Access::tick(*session);
    ASSERT_TRUE(probeSettled());
    EXPECT_FALSE(session->isAgentProcessRunning());
    Access::tick(*session);
    EXPECT_EQ(session->liveActivity(), WorkerActivity::empty());
    endAgent();
}

// The last look found an agent, which has since exited, and another program
// took the terminal and printed a working agent's screen: until a look
// answers again, that screen shows no work and raises no event, and once the
// answer says no agent it never did.
TEST_F(AgentProbeTest, AnAgentThatExitedLendsNothingToTheProgramThatFollowsItBeforeTheNextLook) {
    QFile file(home.path() + "/agent-screen.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        QStringLiteral("\u273B Pondering\u2026 (7s \u00B7 \u2193 581.9k tokens \u00B7 esc to interrupt)\n").toUtf8());
    file.close();
    tools.writeScript("bin/replay", "clear\ncat \"$HOME/agent-screen.txt\"\nread line\n");
    std::vector<SessionEvent> events;
    session->onSessionEvent = [&](SessionEvent event) { events.push_back(event); };

    test::typed(session->bridge()).send("claude --resume " + newSessionID());
    ASSERT_TRUE(probeUntil([&] { return session->isAgentProcessRunning(); }));
    endAgent();
    test::typed(session->bridge()).send("replay");
    ASSERT_TRUE(waitUntil([&] {
        return session->bridge().visibleText(10).contains("esc to interrupt") &&
               !procfs::holdsTerminalForeground(shellPID()).value_or(true);
    }));
    ASSERT_TRUE(session->isAgentProcessRunning()) << "no look has answered since the agent exited";

    Access::tick(*session);
    EXPECT_EQ(session->liveActivity(), WorkerActivity::empty());
    ASSERT_TRUE(probeSettled());
    EXPECT_FALSE(session->isAgentProcessRunning());
    for (int tick = 0; tick < 3; ++tick) {
        Access::tick(*session);
        ASSERT_TRUE(probeSettled());
    }
    EXPECT_EQ(session->liveActivity(), WorkerActivity::empty());
    EXPECT_TRUE(events.empty()) << "first: " << int(events.front());
    endAgent();
}

// An agent left working in the background is not the terminal's agent: the
// plain program in front of it, which happens to show an agent's input box,
// is shown as no agent and gets nothing typed; brought to the foreground,
// the same agent is found.
TEST_F(AgentProbeTest, AnAgentInTheBackgroundIsNotTheTerminalsAgent) {
    QFile file(home.path() + "/agent-screen.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("\u256D\u2500\u2500\u2500\u2500\u2500\u2500\u256E\n"
                              "\u2502 >    \u2502\n"
                              "\u2570\u2500\u2500\u2500\u2500\u2500\u2500\u256F\n"
                              "  ? for shortcuts\n")
                   .toUtf8());
    file.close();
    tools.writeScript("bin/replay", "clear\ncat \"$HOME/agent-screen.txt\"\nread line\n");
    const auto atPrompt = [&] { return procfs::holdsTerminalForeground(shellPID()).value_or(false); };

    test::typed(session->bridge()).send("claude -p 'write the tests' &");
    ASSERT_TRUE(waitUntil([&] { return ClaudeTranscriptReader::descendantPID(shellPID(), {"claude"}).has_value(); }));
    test::typed(session->bridge()).send("replay");
    ASSERT_TRUE(waitUntil(
        [&] { return session->bridge().visibleText(80).trimmed().endsWith("? for shortcuts") && !atPrompt(); }));
    for (int tick = 0; tick < 3; ++tick) {
        Access::tick(*session);
        ASSERT_TRUE(probeSettled());
    }
    Access::tick(*session);
    EXPECT_FALSE(session->isAgentProcessRunning());
    EXPECT_FALSE(session->isClaudeProcessRunning());
    EXPECT_FALSE(session->hasHostedAgent());
    EXPECT_FALSE(session->isClaudeRunning());
    EXPECT_EQ(session->liveActivity(), WorkerActivity::empty());
    EXPECT_FALSE(session->agentHoldsTerminal());

    const QByteArray before = written;
    session->sendAFKKickoff("Take over: finish the cart", true, std::nullopt);
    EXPECT_FALSE(session->sendSupervisorMessage("Run the tests first", "Pass"));
    EXPECT_EQ(written, before);

    endAgent();
    ASSERT_TRUE(waitUntil(atPrompt));
    test::typed(session->bridge()).send("fg");
    ASSERT_TRUE(probeUntil([&] { return session->isClaudeProcessRunning(); }));
    EXPECT_TRUE(session->isAgentProcessRunning());
    EXPECT_TRUE(session->agentHoldsTerminal());
    test::typed(session->bridge()).sendRaw(QStringLiteral("\x03"));
    ASSERT_TRUE(waitUntil(atPrompt));
}

TEST_F(AgentProbeTest, ResumeTypesTheQuotedDirectoryAndNothingForAMalformedId) {
    const QString work = makeWorkDir("it's here; echo pwned > \"$HOME/pwned\"");
    const QString id = newSessionID();
    test::typed(session->bridge()).send("cd " + *shellQuote(work) + " && claude --resume " + id);
    ASSERT_TRUE(probeUntilConversationKnown());
    endAgent();
    ASSERT_TRUE(probeUntil([&] { return !session->isClaudeProcessRunning(); }));
    test::typed(session->bridge()).send("cd /");

    session->resumeLastClaude();
    ASSERT_TRUE(waitUntil([&] { return claudeRuns().size() == 2; }));
    EXPECT_EQ(claudeRuns().last(), work) << "the agent was resumed in exactly that directory";
    ASSERT_TRUE(probeUntilConversationKnown());
    EXPECT_EQ(session->lastClaudeSessionId(), id);
    endAgent();
    EXPECT_FALSE(QFile::exists(home.path() + "/pwned"));

    // An id that is not a UUID is never typed.
    ASSERT_TRUE(probeUntil([&] { return !session->isClaudeProcessRunning(); }));
    Access::rememberConversation(*session, id + "; touch \"$HOME/pwned\"", work);
    const QByteArray before = written;
    session->resumeLastClaude();
    Access::rememberConversation(*session, "../" + id, work);
    session->resumeLastClaude();
    EXPECT_EQ(written, before);
}

TEST_F(AgentProbeTest, WithoutAShellTheProbeClearsTheClaudeFlagOnly) {
    test::typed(session->bridge())
        .send("cd " + *shellQuote(makeWorkDir("w")) + " && claude --resume " + newSessionID());
    ASSERT_TRUE(probeUntilConversationKnown());
    endAgent();
    session->shutdown();
    session->probeClaudeNow();
    EXPECT_FALSE(session->isClaudeProcessRunning());
    EXPECT_TRUE(session->isAgentProcessRunning()) << "the other flags keep their values";
    EXPECT_TRUE(session->lastClaudeSessionId().has_value());
}

namespace {

// The notebook's Resume through the real path, in bash and zsh with their
// integration: an agent started in a folder with a hostile name is found by
// the /proc probe, ends, and is resumed with the command the session types.
class HostileFolderResume : public test::SessionShellFixture, public ::testing::WithParamInterface<const char *> {
protected:
    void SetUp() override {
        // A fake agent and a helper that starts it in the folder whose name
        // the "target" file holds (the name cannot be typed as it is).
        brain.emplace(tools);
        brain->setDefaultReply({});
        tools.writeScript("bin/enter-agent", "d=$(cat \"$HOME/target\"; printf x); d=${d%x}\n"
                                             "cd \"$d\" && exec claude --resume \"$1\"\n");
        env.set("PATH", tools.path("bin").toUtf8() + ":/usr/bin:/bin");
        SessionShellFixture::SetUp();
        if (!QFileInfo(GetParam()).isExecutable()) {
            GTEST_SKIP() << "not installed: " << GetParam();
        }
        session->bridge().shellPath = QString::fromLatin1(GetParam());
        session->setActivityInterval(std::chrono::hours(1));
        startShell();
        ASSERT_TRUE(waitUntil([&] { return !session->bridge().visibleText(5).isEmpty(); }));
    }

    void TearDown() override {
        SessionShellFixture::TearDown();
        brain.reset();
    }

    bool probeUntil(const std::function<bool()> &done) {
        return waitUntil([&] {
            if (Access::probeInFlight(*session)) {
                return false;
            }
            if (done()) {
                return true;
            }
            session->probeClaudeNow();
            return false;
        });
    }

    test::FakeAgentFolder tools;
    std::optional<test::FakeBrain> brain;
};

TEST_P(HostileFolderResume, TheResumeCommandReachesExactlyTheFolderAndRunsNothingElse) {
    int calls = 0;
    for (const test::HostileName &name : test::hostileNames()) {
        SCOPED_TRACE(name.label);
        QByteArray folder;
        ASSERT_TRUE(test::makeFolderNamed(home.path(), name.bytes, &folder));
        QFile target(home.path() + "/target");
        ASSERT_TRUE(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
        target.write(folder);
        target.close();

        // The user's agent: it waits until the test interrupts it.
        const QString id = newSessionID();
        brain->addReply({"agent at work\n", 60, 0});
        brain->addReply({"resumed\n", 0, 0});
        test::typed(session->bridge()).send("enter-agent " + id);
        ASSERT_TRUE(brain->waitForCalls(++calls));
        const test::FakeBrain::Call agent = brain->calls().last();
        EXPECT_EQ(agent.folder, folder);
        ASSERT_TRUE(probeUntil([&] {
            return session->lastClaudeSessionId() == id && session->lastClaudeCwd() &&
                   utf8::encodeKeptBytes(*session->lastClaudeCwd()) == folder;
        }));
        // Interrupted from the keyboard, again should the first one come
        // before the shell gave it the terminal.
        ASSERT_TRUE(waitUntil([&] {
            test::typed(session->bridge()).sendControl(3);
            return waitUntil([&] { return test::processGone(pid_t(agent.pid)); }, 500);
        }));
        // The resume is a command for the shell: typed once it has the
        // terminal back.
        ASSERT_TRUE(waitUntil([&] { return session->bridge().shellInForeground(); }));

        session->resumeLastClaude();
        ASSERT_TRUE(brain->waitForCalls(++calls)) << session->bridge().visibleText(10).toStdString();
        const test::FakeBrain::Call resumed = brain->calls().last();
        EXPECT_EQ(resumed.folder, folder) << "cd went elsewhere";
        EXPECT_EQ(resumed.arguments, QStringList({"--resume", id}));
        EXPECT_EQ(session->autoConfirmToast(), std::nullopt);
        EXPECT_FALSE(test::markerBelow(home.path()));
        // Back where the next case starts; the folder goes (Qt cannot remove
        // a name that is not UTF-8).
        test::typed(session->bridge()).send("cd");
        ::rmdir(folder.constData());
    }
}

// A shell that has no $'…' quoting gets no command it could misread: the
// session refuses and says so.
TEST_P(HostileFolderResume, AShellWithoutEscapesIsNotTypedTo) {
    session->bridge().shellPath = QStringLiteral("/bin/sh");
    Access::rememberConversation(*session, newSessionID(), home.path() + "/x\x15touch PWNED");
    const QString before = session->bridge().capturedText(50);
    session->resumeLastClaude();
    EXPECT_EQ(session->autoConfirmToast(), TerminalViewModel::kRefusedCommandNotice);
    QCoreApplication::processEvents();
    EXPECT_EQ(brain->calls().size(), 0);
    EXPECT_FALSE(session->bridge().capturedText(50).contains("resume"));
    EXPECT_FALSE(test::markerBelow(home.path()));
}

INSTANTIATE_TEST_SUITE_P(Shells, HostileFolderResume, ::testing::Values("/bin/bash", "/usr/bin/zsh"));

} // namespace
