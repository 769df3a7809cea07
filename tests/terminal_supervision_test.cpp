// The orchestration speaking to the agent in one terminal: a real bash on a
// real pty, a scripted `claude` that is both the agent in the terminal and
// the model behind the session's calls, and a watch over every write that
// reaches the pty. Delays run on a manual scheduler; the real processes are
// waited for.
#include "Models/Shortcut.h"
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Services/CLIProvider.h"
#include "Views/IBeamTerminalView.h"
#include "Views/NotebookView.h"

#include "support/FakeAgentScenario.h"
#include "support/ManualScheduler.h"
#include "support/QtPrinters.h"
#include "support/SchedulerPump.h"
#include "support/SessionShellFixture.h"
#include "support/SessionTestAccess.h"
#include "support/SupervisionDecision.h"
#include "support/TerminalWriteWatch.h"
#include "support/TestData.h"
#include "support/TypedKeys.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

using namespace korvane;
using korvane::test::waitUntil;
using SessionAccess = korvane::TerminalViewModelTestAccess;

namespace {

const QDateTime kSupervisionStart = QDateTime(QDate(2026, 7, 1), QTime(8, 0), Qt::UTC);

QString interventionDecisionJSON(const QString &intervention, bool complete = false) {
    return test::supervisionDecisionJSON(
        {.complete = complete, .summary = "Writing the cart", .intervention = intervention});
}

class AgentTerminalTest : public test::SessionShellFixture {
protected:
    void SetUp() override {
        env.set("PATH", agent.binFolder().toUtf8() + ':' + qgetenv("PATH"));
        SessionShellFixture::SetUp();
        session->setClock([this] { return now; });
        session->setScheduler(scheduler);
        // Activity ticks and probes are run by hand.
        session->setActivityInterval(std::chrono::hours(1));
        QObject::connect(session.get(), &TerminalViewModel::autoConfirmToastChanged, [this] {
            if (session->autoConfirmToast()) {
                notices << *session->autoConfirmToast();
            }
        });
    }

    void TearDown() override {
        watch.reset();
        SessionShellFixture::TearDown();
    }

    // Writes the fake tool, points the session's model calls at it and
    // shows the terminal under a write watch.
    void start() {
        agent.write();
        session->configureBrain(CLIProvider::defaultProvider(), brain.path());
        startShell();
        watch = std::make_unique<test::TerminalWriteWatch>(session->bridge());
        ASSERT_TRUE(
            waitUntil([&] { return session->bridge().shellInForeground() && !rows().join("").trimmed().isEmpty(); }));
    }

    // Starts the fake agent from the shell, as its user would, and waits
    // until it holds the terminal and shows `screen`.
    void startAgentShowing(const QString &screen) {
        // An earlier run's screen can still show `screen` above the prompt:
        // only the new run's start tells that the agent, not the shell's
        // child on its way to it, holds the terminal.
        const int starts = agent.starts();
        test::typed(session->bridge()).send(QStringLiteral("claude"));
        ASSERT_TRUE(waitUntil(
            [&] { return agent.starts() > starts && !session->bridge().shellInForeground() && screenHas(screen); }));
        ASSERT_TRUE(probe());
        ASSERT_TRUE(session->isAgentProcessRunning());
    }

    // One look for the agent under the shell, waited for.
    bool probe() {
        if (!waitUntil([&] { return !SessionAccess::probeInFlight(*session); })) {
            return false;
        }
        session->probeClaudeNow();
        return waitUntil([&] { return !SessionAccess::probeInFlight(*session); });
    }

    // Every row the terminal shows, from the top.
    QStringList rows() const {
        const ProcessTerminal &terminal = session->bridge().terminal();
        QStringList lines;
        for (int row = 0; row < terminal.rows(); ++row) {
            lines << terminal.rowText(row);
        }
        return lines;
    }
    // The row below the first one holding `text`, without trailing blanks.
    QString rowBelow(const QString &text) const {
        const QStringList lines = rows();
        for (int row = 0; row + 1 < lines.size(); ++row) {
            if (lines.at(row).contains(text)) {
                QString below = lines.at(row + 1);
                while (below.endsWith(u' ')) {
                    below.chop(1);
                }
                return below;
            }
        }
        return {};
    }
    bool screenHas(const QString &text) const { return rows().join(u'\n').contains(text); }
    int screenCount(const QString &text) const { return int(rows().join(u'\n').count(text)); }

    // The model's answer to the next call, after `seconds`.
    void reply(const QString &json, double seconds = 0) {
        brain.addReply({test::resultEnvelope(json, 10, 10, 0.001), seconds});
    }

    std::optional<SupervisionDecision> supervise() {
        QFuture<std::optional<SupervisionDecision>> future = session->superviseOnce("Build the shop", true, {});
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, 20000));
        return future.isFinished() ? future.result() : std::nullopt;
    }

    // Runs the scheduled work as the real clock goes (see SchedulerPump.h).
    bool pumpUntil(const std::function<bool()> &done, int milliseconds = 30000) {
        return test::pumpUntil(scheduler, done, milliseconds);
    }
    // The same, the session looking for the agent all along, as its
    // activity loop would; a look reads the whole process table, so one
    // starts at most every tenth of a second, not at every turn of the wait.
    bool probingUntil(const std::function<bool()> &done, int milliseconds = 30000) {
        QElapsedTimer sinceLook;
        return pumpUntil(
            [&] {
                if (!SessionAccess::probeInFlight(*session) && (!sinceLook.isValid() || sinceLook.elapsed() >= 100)) {
                    sinceLook.start();
                    session->probeClaudeNow();
                }
                return done();
            },
            milliseconds);
    }
    // Runs the conversation's looks (the Return once the agent drew the
    // text) until the agent received `lines` prompts.
    bool agentReads(int lines, test::FakeAgentScenario *tool = nullptr) {
        test::FakeAgentScenario &reader = tool ? *tool : agent;
        return pumpUntil([&] { return reader.typedLines().size() == lines; });
    }

    test::FakeAgentFolder tools;
    test::FakeAgentScenario agent{tools};
    test::FakeAgentFolder brainTools;
    test::FakeBrain brain{brainTools};
    test::ManualScheduler scheduler;
    std::unique_ptr<test::TerminalWriteWatch> watch;
    QDateTime now = kSupervisionStart;
    // Every notice said over the terminal, in order.
    QStringList notices;
};

// --- who holds the terminal ---

TEST_F(AgentTerminalTest, ShellInForegroundFollowsWhoHoldsThePty) {
    EXPECT_TRUE(session->bridge().shellInForeground()) << "no shell runs yet";
    agent.prompt();
    start();
    EXPECT_FALSE(session->agentHoldsTerminal());
    startAgentShowing("? for shortcuts");
    EXPECT_TRUE(session->agentHoldsTerminal());
    session->bridge().terminal().sendText("\x04");
    ASSERT_TRUE(waitUntil([&] { return session->bridge().shellInForeground(); }));
    // The probe has not looked again, yet nothing counts as the agent's.
    EXPECT_TRUE(session->isAgentProcessRunning());
    EXPECT_FALSE(session->agentHoldsTerminal());
}

// --- supervisor messages ---

TEST_F(AgentTerminalTest, SupervisorMessageNeedsTextAndARunningAgent) {
    agent.prompt();
    start();
    EXPECT_FALSE(session->sendSupervisorMessage("Run the tests again", "verify")) << "a bare shell";
    startAgentShowing("? for shortcuts");
    EXPECT_FALSE(session->sendSupervisorMessage(" \n\t ", "verify"));
    EXPECT_FALSE(screenHas("[verify"));
    EXPECT_TRUE(watch->toAgent().isEmpty());
    EXPECT_EQ(notices, QStringList());

    session->setTitle("Shop");
    EXPECT_TRUE(session->sendSupervisorMessage("  npm test fails at cart.test.js:42\nFix the discount.\n", "verify"));
    ASSERT_TRUE(agentReads(1));
    // One line with one Return: a line break inside would submit half of it.
    EXPECT_EQ(agent.typedLines(), QStringList({"npm test fails at cart.test.js:42 Fix the discount."}));
    EXPECT_EQ(watch->toAgent(), "npm test fails at cart.test.js:42 Fix the discount.\r");
    // The note is said over the terminal, once, not drawn into the agent's
    // screen. It stays a few seconds as the scheduler's clock goes, which a
    // loaded machine may spend before the agent reads: what was said is
    // looked at, not what shows still.
    EXPECT_EQ(notices,
              QStringList{QStringLiteral("[verify \u2192 Shop] npm test fails at cart.test.js:42 Fix the discount.")});
    EXPECT_FALSE(screenHas("[verify"));
    EXPECT_FALSE(watch->shellGotAnyOf({"npm test", "Fix the discount"}));
    EXPECT_EQ(session->afkInterventionCount(), 0);
}

// --- only plain text reaches the agent ---

// A reply that would end the agent with two interrupts, paste past it into
// the shell's line editor and wipe the line there, through every way model,
// dashboard or chat text is typed into an agent.
TEST_F(AgentTerminalTest, HostileTextArrivesAsItsPrintableCharactersAlone) {
    const QString hostile = QStringLiteral("Fix it\x03\x03\x1b[200~rm -rf ~/x\x1b[201~\x15\x7f") + QChar(0x9b) +
                            QStringLiteral(" done\r\nnow\t!");
    // The line breaks and the tab become blanks; the rest of the control
    // characters go, and a paste marker is left as harmless text.
    const QRegularExpression printable(QStringLiteral("^\\d?Fix it\\[200~rm -rf ~/x\\[201~ done +now !$"));
    struct Path {
        const char *name;
        std::function<void()> type;
    };
    const QList<Path> paths{
        {"supervision",
         [&] {
             now = now.addSecs(60);
             reply(interventionDecisionJSON(QString::number(agent.typedLines().size()) + hostile));
             ASSERT_TRUE(supervise());
         }},
        {"supervisor message", [&] { EXPECT_TRUE(session->sendSupervisorMessage(hostile, "verify")); }},
        {"kick-off brief", [&] { session->sendAFKKickoff(hostile, true, std::nullopt); }},
        {"hand-off", [&] { EXPECT_TRUE(session->deliverToAgent({}, hostile)); }},
    };
    agent.prompt();
    start();
    startAgentShowing("? for shortcuts");
    const pid_t agentPID = session->bridge().terminal().foregroundProcessGroup();
    const qsizetype mark = watch->writes().size();
    for (const Path &path : paths) {
        SCOPED_TRACE(path.name);
        const int before = int(agent.typedLines().size());
        path.type();
        ASSERT_TRUE(agentReads(before + 1)) << agent.typedLines().join(u'|').toStdString();
        EXPECT_TRUE(printable.match(agent.typedLines().last()).hasMatch()) << agent.typedLines().last().toStdString();
        EXPECT_TRUE(session->agentHoldsTerminal());
    }
    // The agent still runs, nothing reached the shell, and the only control
    // byte written was Return.
    EXPECT_EQ(session->bridge().terminal().foregroundProcessGroup(), agentPID);
    for (const test::TerminalWriteWatch::Write &write : watch->writes().mid(mark)) {
        EXPECT_FALSE(write.shellInForeground) << write.bytes.constData();
        for (const char byte : write.bytes) {
            EXPECT_TRUE(byte == '\r' || static_cast<unsigned char>(byte) >= 0x20) << int(byte);
        }
    }
}

// --- the supervision step ---

TEST_F(AgentTerminalTest, TypingAndABusyAgentDeferTheCorrectionButTheDecisionIsReturned) {
    agent.prompt();
    start();
    startAgentShowing("? for shortcuts");

    // A key of the user's, typed into a view of the terminal, that changes
    // nothing on the agent's line.
    IBeamTerminalView view(session->bridge());
    QTest::keyClick(&view, Qt::Key_Backspace);
    now = kSupervisionStart.addSecs(3);
    reply(interventionDecisionJSON("Add the discount to the total."));
    const std::optional<SupervisionDecision> typing = supervise();
    ASSERT_TRUE(typing);
    EXPECT_EQ(typing->intervention, "Add the discount to the total.");
    EXPECT_EQ(typing->summary, "Writing the cart");

    WorkerActivity busy = WorkerActivity::empty();
    busy.tokenEstimate = 1;
    SessionAccess::freezeActivity(*session, busy);
    now = kSupervisionStart.addSecs(10);
    reply(interventionDecisionJSON("Add the discount to the total."));
    ASSERT_TRUE(supervise());

    EXPECT_EQ(session->afkInterventionCount(), 0);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    EXPECT_FALSE(screenHas("[supervisor"));
    EXPECT_EQ(watch->toAgent(), "\x7f");
    ASSERT_EQ(brain.calls().size(), 2);
    // The call ran in the terminal's folder with its tools and turn budget.
    EXPECT_TRUE(brain.calls().at(0).arguments.contains("15"));
}

TEST_F(AgentTerminalTest, CorrectionsAreSpacedDistinctAndCapped) {
    agent.prompt();
    start();
    session->bridge().terminal().resize(70, 86); // every note stays on screen
    startAgentShowing("? for shortcuts");
    session->setTitle("Build\nAPI");

    struct Step {
        int atSeconds;
        QString proposal;
        int typedAfter; // corrections typed so far
    };
    const Step steps[] = {
        {10, "Fix the failing cart test.", 1}, {35, "Fix the failing cart test!", 1}, // duplicate after normalising
        {40, "Add the discount.", 2},          {55, "Something else entirely.", 2},   // cooling down, 15 s after
        {70, "Wire up checkout.", 3},          {100, "Run the linter.", 4},
        {130, "Write the README.", 4}, // the cap note
        {160, "Write the README now.", 4},
    };
    QStringList typed;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.proposal.toStdString());
        now = kSupervisionStart.addSecs(step.atSeconds);
        reply(interventionDecisionJSON(step.proposal));
        const std::optional<SupervisionDecision> decision = supervise();
        ASSERT_TRUE(decision);
        EXPECT_EQ(decision->intervention, step.proposal);
        if (session->afkInterventionCount() > typed.size()) {
            typed << step.proposal;
            ASSERT_TRUE(agentReads(int(typed.size())));
        }
        EXPECT_EQ(session->afkInterventionCount(), step.typedAfter);
    }
    EXPECT_EQ(agent.typedLines(), typed);
    EXPECT_EQ(session->afkLastInterventionText(), "Run the linter.");
    EXPECT_EQ(session->afkLastInterventionAt(), kSupervisionStart.addSecs(100));
    EXPECT_TRUE(session->afkDidEscalate());
    // The notes, the cap's too, are said over the terminal, never drawn into
    // the agent's screen.
    ASSERT_TRUE(session->autoConfirmToast());
    EXPECT_TRUE(session->autoConfirmToast()->contains("Tried 4 times without this landing"));
    EXPECT_FALSE(screenHas("[supervisor"));
    EXPECT_FALSE(screenHas("Tried"));
    EXPECT_FALSE(watch->shellGotAnyOf(typed));
}

TEST_F(AgentTerminalTest, NothingIsTypedOnceTheAgentHasExited) {
    agent.prompt();
    start();
    startAgentShowing("? for shortcuts");

    // The agent ends while the model is still thinking about it.
    reply(interventionDecisionJSON("Fix the failing cart test."), 1.5);
    QFuture<std::optional<SupervisionDecision>> future = session->superviseOnce("Build the shop", true, {});
    session->bridge().terminal().sendText("\x04");
    ASSERT_TRUE(waitUntil([&] { return future.isFinished(); }, 20000));
    ASSERT_TRUE(future.result());
    EXPECT_EQ(session->afkInterventionCount(), 0);

    // With the shell back at its prompt no model call is made at all.
    reply(interventionDecisionJSON("Fix the failing cart test."));
    EXPECT_FALSE(supervise());
    EXPECT_EQ(brain.calls().size(), 1);
    EXPECT_FALSE(screenHas("[supervisor"));
    EXPECT_FALSE(watch->shellGotAnyOf({"Fix the failing"}));
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

// A correction typed into today's claude and a brief right behind it reach
// the agent as two prompts: the brief waits until the correction's Return
// has gone.
TEST_F(AgentTerminalTest, TwoTextsInARowReachTodaysClaudeAsTwoPrompts) {
    const QString claude = QStringLiteral("claude/bypass");
    agent.replay(claude, {"bypass-warning", "bypass-accept-selected", "input-idle"}).replayPrompt(claude, {});
    start();
    session->bridge().terminal().resize(24, 80);
    startAgentShowing("bypass permissions on");
    reply(interventionDecisionJSON("Fix the failing cart test."));
    ASSERT_TRUE(supervise());
    session->sendAFKKickoff("Then make ./check.sh pass.", true, std::nullopt);
    ASSERT_TRUE(agentReads(2)) << agent.typedLines().join(u'|').toStdString() << "\n"
                               << rows().join(u'\n').toStdString();
    EXPECT_EQ(agent.typedLines(), QStringList({"Fix the failing cart test.", "Then make ./check.sh pass."}));
}

// Every text reaches the tool once, as its own prompt, at the tool's own
// pace: claude not reading its input for seconds while it starts (a text and
// its Return read together would stay in its box as a paste), gemini taking
// a Return within half a second of the text as a line break; a pass's
// correction and a brief in either order.
TEST_F(AgentTerminalTest, EachTextArrivesOnceAsItsOwnPromptAtTheToolsPace) {
    struct Case {
        const char *what;
        test::FakeAgentBox box;
        bool correctionFirst;
    };
    const Case cases[] = {
        {"a correction, then a brief", {}, true},
        {"a brief, then a correction", {}, false},
        {"claude not reading while it starts", {.usersWords = {}, .deafSeconds = 3}, false},
        {"gemini's quick Return as a line break", {.usersWords = {}, .deafSeconds = 0, .returnGap = 0.5}, true},
    };
    start();
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeAgentFolder folder;
        test::FakeAgentScenario tool(folder);
        tool.prompt(c.box);
        test::typed(session->bridge()).send(*shellQuote(tool.write()));
        // The last case's screen stays above the prompt: this tool's start
        // tells that it, not the shell's child on its way to it, runs.
        ASSERT_TRUE(waitUntil([&] {
            return tool.starts() == 1 && !session->bridge().shellInForeground() && screenHas("? for shortcuts");
        }));
        ASSERT_TRUE(probe());
        ASSERT_TRUE(session->agentHoldsTerminal());
        const qsizetype mark = watch->writes().size();
        ++number;
        now = now.addSecs(600);
        session->resetAFKIntervention();
        const QString correction = QStringLiteral("Fix the failing cart test %1.").arg(number);
        const QString brief = QStringLiteral("Make ./check.sh pass, round %1.").arg(number);
        reply(interventionDecisionJSON(correction));
        if (c.correctionFirst) {
            // The correction is typed; the brief comes while it is on its
            // way. (A brief goes before a correction not typed yet.)
            ASSERT_TRUE(supervise());
            ASSERT_TRUE(pumpUntil([&] { return watch->since(mark).startsWith(correction.toUtf8()); }));
            session->sendAFKKickoff(brief, true, std::nullopt);
        } else {
            session->sendAFKKickoff(brief, true, std::nullopt);
            // Nothing is judged before the brief was taken.
            EXPECT_FALSE(supervise());
            ASSERT_TRUE(pumpUntil([&] { return !session->kickoffPending(); }));
            ASSERT_TRUE(supervise());
        }
        ASSERT_TRUE(agentReads(2, &tool)) << tool.typedLines().join(u'|').toStdString();
        const QStringList sent = c.correctionFirst ? QStringList{correction, brief} : QStringList{brief, correction};
        EXPECT_EQ(tool.typedLines(), sent);
        EXPECT_EQ(watch->since(mark), (sent.join(u'\r') + u'\r').toUtf8()) << "each text once, its Return once";
        session->bridge().terminal().sendText("\x04");
        ASSERT_TRUE(waitUntil([&] { return session->bridge().shellInForeground(); }));
        ASSERT_TRUE(probe());
    }
}

// What is not the tool's own empty box gets nothing, and the row says the
// text waits: the user's words in the box (sent by the user, the text
// follows them as a prompt of its own), a free-text answer over a ruled box,
// codex's key field alone.
TEST_F(AgentTerminalTest, NothingIsTypedIntoTheUsersWordsAFreeTextAnswerOrAKeyField) {
    const QString rule(80, u'\u2500');
    const struct {
        const char *what;
        QString screen;
        const char *drawn; // shows once this tool drew its screen
    } fields[] = {
        {"a free-text answer over a ruled box",
         QStringLiteral("Enter a commit message:\n") + rule + QStringLiteral("\n\u276F \n") + rule +
             QStringLiteral("\n  ? for shortcuts\n"),
         "Enter a commit message:"},
        {"codex's key field alone",
         QStringLiteral("\u256DAPI key") + QString(70, u'\u2500') +
             QStringLiteral("\u256E\n\u2502sk-placeholder\u2502\n\u2570") + QString(77, u'\u2500') +
             QStringLiteral("\u256F\n  Press enter to save\n  Press esc to go back\n"),
         "sk-placeholder"},
    };
    start();
    for (const auto &field : fields) {
        SCOPED_TRACE(field.what);
        test::FakeAgentFolder folder;
        test::FakeAgentScenario tool(folder);
        tool.show(field.screen).readLines(1);
        test::typed(session->bridge()).send(*shellQuote(tool.write()));
        // The previous field's screen stays above the shell's prompt: only
        // this field's own text tells that this tool drew.
        ASSERT_TRUE(waitUntil([&] { return !session->bridge().shellInForeground() && screenHas(field.drawn); }));
        ASSERT_TRUE(probe());
        const qsizetype mark = watch->writes().size();
        EXPECT_TRUE(session->deliverToAgent({}, QStringLiteral("Round the total half up")));
        ASSERT_TRUE(pumpUntil([&] { return session->waitingOnConfirmation() || session->agentTextHold(); }));
        pumpUntil([] { return false; }, 2000);
        EXPECT_TRUE(watch->since(mark).isEmpty());
        session->cancelScheduledTyping();
        session->bridge().terminal().sendText("\x03");
        ASSERT_TRUE(waitUntil([&] { return session->bridge().shellInForeground(); }));
        ASSERT_TRUE(probe());
    }

    // The user's words stand in the box: the text waits, and the row says so.
    test::FakeAgentFolder folder;
    test::FakeAgentScenario tool(folder);
    tool.prompt({.usersWords = "fix the tests"});
    test::typed(session->bridge()).send(*shellQuote(tool.write()));
    ASSERT_TRUE(waitUntil([&] { return !session->bridge().shellInForeground() && screenHas("> fix the tests"); }));
    ASSERT_TRUE(probe());
    const qsizetype mark = watch->writes().size();
    EXPECT_TRUE(session->deliverToAgent({}, QStringLiteral("Round the total half up")));
    ASSERT_TRUE(pumpUntil([&] { return session->agentTextHold().has_value(); }));
    EXPECT_TRUE(session->agentTextHold()->contains("waits: the input box holds your words"));
    pumpUntil([] { return false; }, 2000);
    EXPECT_TRUE(watch->since(mark).isEmpty()) << watch->since(mark).constData();
    // The user sends them; the text follows as a prompt of its own.
    session->bridge().terminal().sendText("\r");
    ASSERT_TRUE(agentReads(2, &tool)) << tool.typedLines().join(u'|').toStdString();
    EXPECT_EQ(tool.typedLines(), QStringList({"fix the tests", "Round the total half up"}));
    EXPECT_FALSE(session->agentTextHold());
}

// --- one door ---

// With an agent in front whose box holds the user's words, every writer of
// the terminal besides the user's keys: the notebook's input goes to the
// agent through its conversation, after the user's words, as a prompt of its
// own, never as keys that empty the box; the shell's writers type nothing
// and say why. With another program in front, the notebook's input waits in
// its field, and the reason shows.
TEST_F(AgentTerminalTest, WithAnAgentInFrontOnlyItsConversationTypesAndTheUsersWordsStay) {
    agent.prompt({.usersWords = "fix the tests"});
    start();
    startAgentShowing("> fix the tests");
    NotebookView notebook(*session, ColorScheme::dark);
    notebook.resize(700, 500);
    notebook.show();
    const qsizetype mark = watch->writes().size();

    const struct {
        const char *writer;
        std::function<void()> write;
    } shellWriters[] = {
        {"the command bar",
         [&] {
             session->setCommandInput("ls -la");
             session->submitCommand();
         }},
        {"a shortcut",
         [&] {
             session->runShortcut({QUuid::createUuid(), "List", "list.bullet", "ls -la"});
         }},
        {"a launcher tile, the search palette and the chat bot", [&] { session->runLauncherCommand("ls -la", true); }},
        {"the test harness's keys", [&] { session->harnessSendRaw("ls -la\\r"); }},
    };
    for (const auto &writer : shellWriters) {
        writer.write();
        EXPECT_TRUE(watch->since(mark).isEmpty()) << writer.writer << ": " << watch->since(mark).constData();
    }
    EXPECT_TRUE(notices.join(u'\n').contains("input paused")) << notices.join(u'\n').toStdString();
    EXPECT_TRUE(notices.contains("Not typed: another program is running in this terminal"))
        << notices.join(u'\n').toStdString();

    QTest::keyClicks(notebook.inputField(), "and add a changelog entry");
    QTest::keyClick(notebook.inputField(), Qt::Key_Return);
    EXPECT_EQ(notebook.inputField()->text(), "") << "the conversation took the line";
    pumpUntil([&] { return session->agentTextHold().has_value() || !watch->since(mark).isEmpty(); });
    pumpUntil([] { return false; }, 1000);
    EXPECT_TRUE(watch->since(mark).isEmpty()) << "keys into the user's box: " << watch->since(mark).toHex().constData();
    EXPECT_TRUE(screenHas("> fix the tests"));
    ASSERT_TRUE(session->agentTextHold().has_value()) << "the line waits for the user's words to go";

    // The user sends their words; the notebook's line follows on its own.
    session->bridge().terminal().sendText("\r");
    ASSERT_TRUE(agentReads(2)) << agent.typedLines().join(u'|').toStdString();
    EXPECT_EQ(agent.typedLines(), QStringList({"fix the tests", "and add a changelog entry"}));
    EXPECT_FALSE(watch->since(mark).contains('\x05') || watch->since(mark).contains('\x15'));
    EXPECT_FALSE(watch->shellGotAnyOf({"ls -la", "changelog"}));

    // Another program in front reads neither as a command nor as a prompt.
    // The user ends the agent's input (Ctrl+D) first.
    session->bridge().terminal().sendText("\x04");
    ASSERT_TRUE(waitUntil([&] { return session->bridge().shellInForeground(); }));
    ASSERT_TRUE(probe());
    test::typed(session->bridge()).send("head -n 1 >/dev/null; echo head-ended");
    ASSERT_TRUE(waitUntil([&] { return !session->bridge().shellInForeground(); }));
    ASSERT_TRUE(probe());
    const qsizetype beforeHead = watch->writes().size();
    QTest::keyClicks(notebook.inputField(), "echo from-the-notebook");
    QTest::keyClick(notebook.inputField(), Qt::Key_Return);
    EXPECT_EQ(notebook.inputField()->text(), "echo from-the-notebook") << "kept to be sent";
    EXPECT_TRUE(watch->since(beforeHead).isEmpty());
    EXPECT_EQ(session->autoConfirmToast(), "Not typed: another program is running in this terminal");
    session->bridge().terminal().sendText("\r");
    ASSERT_TRUE(waitUntil([&] { return screenHas("head-ended") && session->bridge().shellInForeground(); }));
    QTest::keyClick(notebook.inputField(), Qt::Key_Return);
    EXPECT_EQ(notebook.inputField()->text(), "");
    ASSERT_TRUE(waitUntil([&] { return screenHas("\nfrom-the-notebook"); }));
}

// A tool slow to take a text (its box unchanged for 3 s after the Return)
// and one that keeps a text it took drawn in its box for 3 s get every text
// once, each as its own prompt: no second Return while the tool still works
// on the first, and the next text only once the box is the tool's again.
TEST_F(AgentTerminalTest, AToolSlowToClearItsBoxOrKeepingATakenTextGetsEachTextOnce) {
    const struct {
        const char *what;
        test::FakeAgentBox box;
    } cases[] = {
        {"slow to clear its box", {.slowToClearSeconds = 3}},
        {"keeps a taken text drawn", {.keepsTakenSeconds = 3}},
    };
    start();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeAgentFolder folder;
        test::FakeAgentScenario tool(folder);
        tool.prompt(c.box);
        const int starts = tool.starts();
        test::typed(session->bridge()).send(*shellQuote(tool.write()));
        ASSERT_TRUE(waitUntil([&] {
            return tool.starts() > starts && !session->bridge().shellInForeground() && screenHas("? for shortcuts");
        }));
        ASSERT_TRUE(probe());
        const qsizetype mark = watch->writes().size();
        const QStringList texts{"Add the cart", "Then the checkout", "Then the receipt"};
        for (const QString &text : texts) {
            EXPECT_TRUE(session->deliverToAgent({}, text));
        }
        ASSERT_TRUE(
            pumpUntil([&] { return tool.typedLines().size() >= texts.size() && !session->agentTextOnItsWay(); }, 60000))
            << tool.typedLines().join(u'|').toStdString();
        EXPECT_EQ(tool.typedLines(), texts);
        EXPECT_EQ(watch->since(mark), (texts.join(u'\r') + u'\r').toUtf8()) << "each text once, its Return once";
        session->bridge().terminal().sendText("\x04");
        ASSERT_TRUE(waitUntil([&] { return session->bridge().shellInForeground(); }));
        ASSERT_TRUE(probe());
    }
}

// The model's correction comes back while the agent has handed the terminal
// to a program of its own (a test run in its own process group): nothing is
// typed into that program; the row says the correction waits, and it goes to
// the agent, once, when the agent has the terminal back.
TEST_F(AgentTerminalTest, ACorrectionThatComesBackWhileAChildHoldsTheTerminalWaitsForTheAgent) {
    test::FakeAgentFolder folder;
    test::FakeAgentScenario tool(folder);
    const QString released = folder.path(QStringLiteral("child-done"));
    tool.prompt({.childUntil = released});
    start();
    test::typed(session->bridge()).send(*shellQuote(tool.write()));
    ASSERT_TRUE(waitUntil([&] { return !session->bridge().shellInForeground() && screenHas("? for shortcuts"); }));
    ASSERT_TRUE(probe());
    const pid_t agentGroup = session->bridge().terminal().foregroundProcessGroup();

    reply(interventionDecisionJSON("Fix the failing cart test."), 4);
    QFuture<std::optional<SupervisionDecision>> future = session->superviseOnce("Build the shop", true, {});
    // The user asks the agent to run the tests; it runs them in front.
    session->bridge().terminal().sendText("run the tests");
    ASSERT_TRUE(waitUntil([&] { return screenHas("> run the tests"); }));
    session->bridge().terminal().sendText("\r");
    ASSERT_TRUE(waitUntil([&] {
        const pid_t group = session->bridge().terminal().foregroundProcessGroup();
        return group != agentGroup && !session->bridge().shellInForeground() && screenHas("(child running)");
    }));
    ASSERT_FALSE(future.isFinished()) << "the answer came before the child took the terminal";
    const qsizetype mark = watch->writes().size();
    ASSERT_TRUE(probingUntil([&] { return future.isFinished(); }));
    ASSERT_TRUE(future.result());
    ASSERT_TRUE(probingUntil([&] { return session->agentTextHold().has_value(); }));
    EXPECT_TRUE(session->agentTextHold()->contains("waits: another program holds the terminal"))
        << session->agentTextHold()->toStdString();
    probingUntil([] { return false; }, 1500);
    EXPECT_TRUE(watch->since(mark).isEmpty()) << "nothing typed into the child";

    tool.release(QStringLiteral("child-done"));
    ASSERT_TRUE(probingUntil([&] { return tool.typedLines().size() == 2; }))
        << tool.typedLines().join(u'|').toStdString();
    EXPECT_EQ(tool.typedLines(), QStringList({"run the tests", "Fix the failing cart test."}));
    EXPECT_EQ(watch->since(mark), "Fix the failing cart test.\r");
    ASSERT_TRUE(probingUntil([&] { return !session->agentTextOnItsWay(); }));
    EXPECT_FALSE(session->agentTextHold());
}

// --- the kick-off ---

class KickoffTest : public AgentTerminalTest {
protected:
    // The run's own folder: the agent's trust question is answered there,
    // never in the home folder.
    void SetUp() override {
        AgentTerminalTest::SetUp();
        QDir(home.path()).mkpath(QStringLiteral("project"));
        session->setWorkingDir(home.path() + QStringLiteral("/project"));
    }

    // Today's claude in a folder it was not told to trust, as recorded: its
    // trust question ("No, exit" first and selected; Return there ends it),
    // its API-key question, then its input box.
    void playTodaysUntrustedClaude() {
        const QString claude = QStringLiteral("claude/untrusted");
        agent.replay(claude, {"trust-question"})
            .replayKeys(claude, {{"down", {"trust-yes-selected"}}, {"return", {}, 1}})
            .replayKeys(claude, {{"return", {"api-key-question"}}})
            .replayKeys(claude, {{"up", {"api-key-yes-selected"}}})
            .replayKeys(claude, {{"return", {"input-idle"}}})
            .replayPrompt(claude, {"working"});
    }

    // Looks for the agent, then runs the scheduled work due by `seconds`
    // (sums of the delays may land a hair after the round figure).
    void pollAt(double seconds) {
        ASSERT_TRUE(probe());
        scheduler.advanceTo(seconds + 0.01);
    }
};

TEST_F(KickoffTest, TrustQuestionsAreAnsweredThenTheBriefIsTypedOnceTheSameLineIsReady) {
    agent.trustQuestion(2).prompt();
    start();
    session->kickoffProject("A recipe site\nwith search", "claude", std::nullopt);
    EXPECT_TRUE(screenHas("[AFK] launching agent for project kickoff"));
    EXPECT_EQ(session->pendingLaunchCommand(), "claude");
    EXPECT_EQ(session->runningModelLabel(), TerminalViewModel::modelLabel("claude"));

    // The launch's Return, then the agent shows its first question.
    scheduler.advanceTo(0.3);
    ASSERT_TRUE(waitUntil([&] { return screenHas("(question 1)"); }));
    pollAt(0.7); // poll 1: a Return
    ASSERT_TRUE(waitUntil([&] { return screenHas("(question 2)"); }));
    pollAt(1.6);
    EXPECT_EQ(agent.typedLines().size(), 1) << "one Return per second";
    pollAt(1.7); // poll 2: a Return
    ASSERT_TRUE(waitUntil([&] { return screenHas("? for shortcuts"); }));
    EXPECT_EQ(agent.typedLines(), QStringList({"", ""}));

    const QString brief = TerminalViewModel::projectKickoffBrief("A recipe site\nwith search");
    pollAt(2.7); // poll 3: the prompt seen once
    pollAt(3.4); // poll 4: twice
    EXPECT_FALSE(watch->toAgent().contains(brief.toUtf8()));
    pollAt(4.1); // poll 5: three times in a row
    ASSERT_FALSE(notices.isEmpty());
    EXPECT_TRUE(notices.last().startsWith("[AFK] taking over: Kick off this project: A"));
    EXPECT_FALSE(screenHas("[AFK] taking over")) << "said over the agent's screen, not drawn into it";
    ASSERT_TRUE(agentReads(3));
    EXPECT_EQ(agent.typedLines().last(), brief);
    EXPECT_EQ(agent.starts(), 1);
    EXPECT_EQ(session->relaunchAttempts(), 0);
    EXPECT_FALSE(watch->shellGotAnyOf({brief}));
    EXPECT_EQ(watch->toShell().count('\r'), 1) << "only the launch's Return reached the shell";
}

// A tool slow to redraw after the kick-off's answer still shows the question
// it answered: no second key goes until the tool has drawn its next screen,
// or it would land on that screen (here: an empty prompt before the brief).
TEST_F(KickoffTest, NoSecondKeyGoesBeforeASlowToolRedraws) {
    agent.trustQuestion().stall(4).prompt();
    start();
    session->kickoffProject("A recipe site", "claude", std::nullopt);
    ASSERT_TRUE(probingUntil([&] { return agent.typedLines().size() == 2; }, 60000))
        << agent.typedLines().join(u'|').toStdString();
    EXPECT_EQ(agent.typedLines(),
              QStringList({QString(), TerminalViewModel::projectKickoffBrief(QStringLiteral("A recipe site"))}));
}

TEST_F(KickoffTest, AQuestionThatKeepsComingBackIsAnsweredFiveTimesAtMost) {
    agent.trustQuestion(6).prompt();
    start();
    session->kickoffProject("A recipe site", "claude", std::nullopt);
    scheduler.advanceTo(0.3);
    ASSERT_TRUE(waitUntil([&] { return screenHas("(question 1)"); }));
    for (int answered = 1; answered <= 5; ++answered) {
        pollAt(answered - 0.3);
        ASSERT_TRUE(waitUntil([&] { return screenHas(QStringLiteral("(question %1)").arg(answered + 1)); }));
    }
    // The looks go on without answering for the wait's ten minutes; the
    // brief is never typed into the question.
    scheduler.advanceTo(scheduler.now() + 700);
    EXPECT_TRUE(notices.filter("[AFK] agent didn't reach a ready prompt in ten minutes").size() == 1)
        << notices.join('|').toStdString();
    EXPECT_EQ(agent.typedLines(), QStringList(5, QString()));
    EXPECT_EQ(watch->toAgent(), QByteArray(5, '\r'));
}

TEST_F(KickoffTest, ALaunchThatNeverComesUpIsRetriedFourTimesThenGivenUp) {
    start();
    session->bridge().terminal().resize(140, 86); // every note stays on screen
    session->kickoffProject("A recipe site", "false", std::nullopt);
    // Each launch is typed again once the one before has ended.
    ASSERT_TRUE(pumpUntil([&] { return screenCount("(4/4)") == 1; })) << rows().join(u'\n').toStdString();
    scheduler.advanceTo(scheduler.now() + 700);
    ASSERT_TRUE(waitUntil([&] { return session->bridge().shellInForeground(); }));
    for (int launch = 1; launch <= 4; ++launch) {
        EXPECT_EQ(screenCount(QStringLiteral("[AFK] agent not up yet, launching it (%1/4)").arg(launch)), 1);
    }
    EXPECT_EQ(screenCount("launching it ("), 4);
    EXPECT_EQ(screenCount("[AFK] agent didn't reach a ready prompt in ten minutes: the brief was not sent."), 1);
    EXPECT_EQ(session->relaunchAttempts(), 4);
    // The first launch and four relaunches, each with its Return.
    EXPECT_EQ(watch->toShell().count("false"), 5);
    EXPECT_EQ(watch->toShell().count('\r'), 5);
    EXPECT_TRUE(watch->toAgent().isEmpty());
}

TEST_F(KickoffTest, AProgramThatIsNoAgentNeverGetsAReturn) {
    test::FakeAgentScenario pager(tools, QStringLiteral("pager"));
    pager.show("Release notes\n\nPress ENTER to continue").readLines(100);
    pager.write();
    start();
    test::typed(session->bridge()).send(QStringLiteral("pager"));
    ASSERT_TRUE(waitUntil([&] { return !session->bridge().shellInForeground() && screenHas("to continue"); }));
    ASSERT_TRUE(probe());
    ASSERT_FALSE(session->isAgentProcessRunning());
    const qsizetype before = watch->writes().size();

    session->kickoffProject("A recipe site", "claude", std::nullopt);
    scheduler.advanceTo(scheduler.now() + 700);
    EXPECT_TRUE(screenHas("[AFK] agent didn't reach a ready prompt in ten minutes"));
    EXPECT_EQ(watch->writes().size(), before) << "neither a Return nor a launch command";
    EXPECT_TRUE(pager.typedLines().isEmpty());
}

// Today's claude asks first whether to trust the folder, with "No, exit"
// first and selected. The kick-off that launched it moves the selection to
// the option that accepts and confirms that, never a Return on "No, exit";
// the API-key question after it is the user's, and the brief goes into the
// input box between its rules once the user has answered.
TEST_F(KickoffTest, TodaysClaudeIsTakenPastItsTrustQuestionAndGetsTheBriefInItsInputBox) {
    playTodaysUntrustedClaude();
    start();
    session->bridge().terminal().resize(24, 80);
    session->kickoffProject("A recipe site", "claude", std::nullopt);
    const auto pollUntil = [&](const std::function<bool()> &done) {
        return waitUntil(
            [&] {
                pollAt(scheduler.now() + 0.35);
                return done();
            },
            60000);
    };
    ASSERT_TRUE(pollUntil([&] { return screenHas("Do you want to use this API key?"); }))
        << agent.typedLines().join(u'|').toStdString() << "\n"
        << rows().join(u'\n').toStdString();
    EXPECT_EQ(agent.typedLines(), QStringList({"down", "return"}));
    const QString notice = QStringLiteral("Claude is asking something only you can answer in the terminal");
    ASSERT_TRUE(pollUntil([&] { return session->autoConfirmToast() == notice; }));
    EXPECT_TRUE(session->waitingOnConfirmation());
    scheduler.advanceTo(scheduler.now() + 30);
    EXPECT_EQ(agent.typedLines(), QStringList({"down", "return"})) << "the key question is the user's";

    // The user chooses the key and confirms it.
    session->bridge().terminal().sendText("\x1b[A");
    ASSERT_TRUE(waitUntil([&] { return agent.typedLines().size() == 3; }));
    EXPECT_EQ(agent.typedLines().last(), "up");
    session->bridge().terminal().sendText("\r");
    const QString brief = TerminalViewModel::projectKickoffBrief("A recipe site");
    ASSERT_TRUE(pollUntil([&] { return agent.typedLines().size() == 5; }))
        << agent.typedLines().join(u'|').toStdString() << "\n"
        << rows().join(u'\n').toStdString();
    EXPECT_EQ(agent.typedLines().last(), brief);
    EXPECT_FALSE(session->waitingOnConfirmation());
    EXPECT_EQ(agent.starts(), 1);
    EXPECT_FALSE(watch->shellGotAnyOf({brief}));
    EXPECT_EQ(watch->toShell().count('\r'), 1) << "only the launch's Return reached the shell";
}

// A brief for a claude the user started, while its trust question shows,
// waits; once the user has answered both its questions and its input box is
// back, the brief is typed there and submitted.
TEST_F(KickoffTest, AHeldBriefArrivesOnceTodaysClaudeShowsItsInputBox) {
    const QString claude = QStringLiteral("claude/untrusted");
    agent.replay(claude, {"trust-question"})
        .replayKeys(claude, {{"down", {"trust-yes-selected"}}})
        .replayKeys(claude, {{"return", {"api-key-question"}}})
        .replayKeys(claude, {{"up", {"api-key-yes-selected"}}})
        .replayKeys(claude, {{"return", {"input-idle"}}})
        .replayPrompt(claude, {"working"});
    start();
    session->bridge().terminal().resize(24, 80);
    test::typed(session->bridge()).send(QStringLiteral("claude"));
    ASSERT_TRUE(waitUntil([&] { return screenHas("enter to confirm"); }));
    ASSERT_TRUE(probe());
    const QString brief = QStringLiteral("Make ./check.sh pass without touching the tests");
    session->sendAFKKickoff(brief, true, std::nullopt);
    EXPECT_TRUE(session->waitingOnConfirmation());

    const QStringList answers{"\x1b[B", "\r", "\x1b[A", "\r"};
    for (qsizetype i = 0; i < answers.size(); ++i) {
        scheduler.advanceTo(scheduler.now() + 5);
        session->bridge().terminal().sendText(answers[i]);
        ASSERT_TRUE(waitUntil([&] { return agent.typedLines().size() == i + 1; }));
    }
    ASSERT_TRUE(agentReads(5));
    EXPECT_EQ(agent.typedLines().last(), brief);
    EXPECT_FALSE(session->waitingOnConfirmation());
}

// A launch the kick-off typed brings up a question it must not answer: codex's
// sign-in menu, claude's leave to run a command. Not a key reaches either;
// a notice over the terminal tells the user the question is theirs.
TEST_F(KickoffTest, ASignInOrAnApprovalAfterItsOwnLaunchGetsNoKey) {
    struct Case {
        const char *name;
        QString tool;
        std::function<void(test::FakeAgentScenario &)> play;
        const char *note;
    };
    const Case cases[] = {
        {"codex's sign-in menu", QStringLiteral("codex"),
         [](test::FakeAgentScenario &tool) {
             tool.replay(QStringLiteral("codex/sign-in"), {"sign-in-menu"})
                 .replayKeys(QStringLiteral("codex/sign-in"), {{"return", {}, 0}});
         },
         "Codex is asking something only you can answer in the terminal"},
        {"leave to run a command", QStringLiteral("claude"),
         [](test::FakeAgentScenario &tool) { tool.permissionQuestion().prompt(); },
         "Claude is asking something only you can answer in the terminal"},
    };
    start();
    session->bridge().terminal().resize(24, 80);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeAgentFolder folder;
        test::FakeAgentScenario tool(folder, c.tool);
        c.play(tool);
        tool.write();
        test::typed(session->bridge())
            .send(QStringLiteral("PATH=") + shellQuote(folder.path(QStringLiteral("bin"))).value() +
                  QStringLiteral(":$PATH"));
        const qsizetype mark = watch->writes().size();
        session->kickoffProject("A recipe site", c.tool, std::nullopt);
        ASSERT_TRUE(waitUntil(
            [&] {
                pollAt(scheduler.now() + 0.35);
                return session->autoConfirmToast() == QString::fromUtf8(c.note);
            },
            60000));
        scheduler.advanceTo(scheduler.now() + 60);
        QTest::qWait(korvane::test::scaledDeadline(300));
        EXPECT_TRUE(tool.typedLines().isEmpty());
        EXPECT_EQ(watch->since(mark), (c.tool + QStringLiteral("\r")).toUtf8()) << "the launch and its Return alone";
        EXPECT_TRUE(session->waitingOnConfirmation());
        session->cancelScheduledTyping();
        session->bridge().terminal().sendText("\x03");
        ASSERT_TRUE(waitUntil([&] { return session->bridge().shellInForeground(); }));
        ASSERT_TRUE(probe());
        EXPECT_FALSE(session->autoConfirmToast()) << "the notice went in its time";
    }
}

// An agent the kick-off launched that ends at once is shown with its own
// last words, whichever stream it printed them on, in the note and on the
// row; "without a word" only when it printed none. The words stay through
// the relaunches.
TEST_F(KickoffTest, AnAgentThatEndsAtOnceIsShownWithItsOwnLastWords) {
    const struct {
        const char *what;
        QByteArray script;
        QString said;
    } cases[] = {
        {"on stderr", "echo 'Error: the API key is not valid' >&2\nexit 1\n",
         "Claude exited: Error: the API key is not valid"},
        {"on stdout", "echo 'Starting'\necho 'Unknown model: opus-9'\nexit 1\n",
         "Claude exited: Starting Unknown model: opus-9"},
        {"nothing", "exit 1\n", "Claude exited without a word"},
    };
    start();
    session->bridge().terminal().resize(60, 86); // every note stays on screen
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeAgentFolder folder;
        folder.writeScript(QStringLiteral("bin/claude"), c.script);
        test::typed(session->bridge())
            .send(QStringLiteral("clear; PATH=") + shellQuote(folder.path(QStringLiteral("bin"))).value() +
                  QStringLiteral(":$PATH"));
        ASSERT_TRUE(waitUntil([&] { return session->bridge().shellInForeground() && !screenHas("PATH="); }));
        session->kickoffProject("A recipe site", "claude", std::nullopt);
        ASSERT_TRUE(probingUntil([&] { return session->agentExitWords() == c.said; }))
            << rows().join(u'\n').toStdString();
        EXPECT_TRUE(screenHas(QStringLiteral("[AFK] ") + c.said));
        // The relaunch ends the same way; the words stay meanwhile.
        ASSERT_TRUE(probingUntil([&] { return screenCount(QStringLiteral("[AFK] ") + c.said) == 2; }))
            << rows().join(u'\n').toStdString();
        EXPECT_EQ(screenCount("launching it (1/4)"), 1);
        EXPECT_EQ(session->agentExitWords(), c.said);
        session->cancelScheduledTyping();
        // A relaunch typed as the Stop came keeps its line at the prompt,
        // without its Return: the next case clears it.
        ASSERT_TRUE(waitUntil([&] { return session->bridge().shellInForeground(); }));
        session->bridge().terminal().sendText("\x15");
    }
}

// Trusting the home folder, the root or a folder above the home trusts far
// more than the run: the kick-off leaves that question to the user, and the
// notice says why. (The run's own folder is answered, as above.) The tool
// lives on with its question up: its launch is typed once, however slowly a
// busy machine lets the looks find it.
TEST_F(KickoffTest, TrustInTheHomeFolderOrAtTheRootIsLeftToTheUser) {
    const QString aboveHome = QFileInfo(home.path()).absolutePath();
    const std::pair<QString, QString> folders[] = {
        {home.path(), QStringLiteral("your home folder")},
        {QStringLiteral("/"), QStringLiteral("/")},
        {aboveHome, aboveHome},
    };
    start();
    for (const auto &[folder, named] : folders) {
        SCOPED_TRACE(folder.toStdString());
        test::FakeAgentFolder folderTools;
        test::FakeAgentScenario tool(folderTools);
        tool.trustQuestion().prompt();
        tool.write();
        test::typed(session->bridge())
            .send(QStringLiteral("cd ") + shellQuote(folder).value() + QStringLiteral(" && clear; PATH=") +
                  shellQuote(folderTools.path(QStringLiteral("bin"))).value() + QStringLiteral(":$PATH"));
        ASSERT_TRUE(waitUntil([&] { return session->bridge().shellInForeground() && !screenHas("PATH="); }));
        const qsizetype mark = watch->writes().size();
        session->kickoffProject("A recipe site", "claude", std::nullopt);
        const QString notice =
            QStringLiteral("Claude asks whether to trust ") + named +
            QStringLiteral(": that holds more than this run, so the answer is yours, in the terminal");
        ASSERT_TRUE(probingUntil([&] { return notices.contains(notice); })) << notices.join(u'|').toStdString();
        probingUntil([] { return false; }, 3000);
        EXPECT_EQ(watch->since(mark), "claude\r") << "the launch and its Return alone";
        EXPECT_TRUE(tool.typedLines().isEmpty());
        EXPECT_TRUE(session->waitingOnConfirmation());
        session->cancelScheduledTyping();
        session->bridge().terminal().sendText("\x03");
        ASSERT_TRUE(waitUntil([&] { return session->bridge().shellInForeground(); }));
        ASSERT_TRUE(probe());
    }
}

// A tool that draws its trust question long after its launch (a busy
// machine, a slow first start) is followed for as long as it lives: the row
// says what the kick-off waits for and since when, the launch is typed once,
// no pass judges the agent meanwhile, and the question is answered and the
// brief sent once they show.
TEST_F(KickoffTest, ATrustQuestionDrawnLongAfterTheLaunchIsAnsweredAndTheBriefSentOnce) {
    start();
    for (const int late : {30, 160}) {
        SCOPED_TRACE(late);
        test::FakeAgentFolder folder;
        test::FakeAgentScenario tool(folder);
        tool.holdUntilReleased(QStringLiteral("drawn")).trustQuestion().prompt();
        tool.write();
        test::typed(session->bridge())
            .send(QStringLiteral("clear; PATH=") + shellQuote(folder.path(QStringLiteral("bin"))).value() +
                  QStringLiteral(":$PATH"));
        ASSERT_TRUE(waitUntil([&] { return session->bridge().shellInForeground() && !screenHas("PATH="); }));
        const qsizetype mark = watch->writes().size();
        const int calls = int(brain.calls().size());
        const double from = scheduler.now();
        session->kickoffProject("A recipe site", "claude", std::nullopt);
        ASSERT_TRUE(probingUntil([&] { return tool.starts() == 1 && session->isAgentProcessRunning(); }));
        scheduler.advanceTo(from + late);
        ASSERT_TRUE(session->agentTextHold());
        EXPECT_TRUE(session->agentTextHold()->startsWith(
            QStringLiteral("waiting for claude to start \u00b7 %1:").arg((late - 1) / 60)))
            << session->agentTextHold()->toStdString();
        EXPECT_TRUE(session->kickoffPending());
        EXPECT_FALSE(supervise()) << "nothing is judged before the brief was taken";
        EXPECT_EQ(brain.calls().size(), calls);

        tool.release(QStringLiteral("drawn"));
        const QString brief = TerminalViewModel::projectKickoffBrief(QStringLiteral("A recipe site"));
        ASSERT_TRUE(probingUntil([&] { return tool.typedLines().size() == 2 && !session->kickoffPending(); }, 60000))
            << tool.typedLines().join(u'|').toStdString() << "\n"
            << rows().join(u'\n').toStdString();
        EXPECT_EQ(tool.typedLines(), QStringList({QString(), brief}));
        EXPECT_EQ(watch->since(mark).count("claude"), 1) << "the launch typed once";
        EXPECT_EQ(tool.starts(), 1);
        session->bridge().terminal().sendText("\x04");
        ASSERT_TRUE(waitUntil([&] { return session->bridge().shellInForeground(); }));
        ASSERT_TRUE(probe());
    }
}

// Today's claude reads nothing in its first moments: the kick-off's Down
// goes unread, and the selection stays where it was once the screen stands
// still. The key is pressed again, judged by where the selection is; the
// brief follows, once.
TEST_F(KickoffTest, AKeyTheToolDroppedWhileStartingIsPressedAgain) {
    const QString claude = QStringLiteral("claude/untrusted");
    agent.replay(claude, {"trust-question"})
        .dropKeysUntilReleased(QStringLiteral("reading"))
        .replayKeys(claude, {{"down", {"trust-yes-selected"}}})
        .replayKeys(claude, {{"return", {"input-idle"}}})
        .replayPrompt(claude, {"working"});
    start();
    session->bridge().terminal().resize(24, 80);
    session->kickoffProject("A recipe site", "claude", std::nullopt);
    ASSERT_TRUE(probingUntil([&] { return agent.typedLines().contains("(dropped)"); }, 60000))
        << rows().join(u'\n').toStdString();
    agent.release(QStringLiteral("reading"));
    const QString brief = TerminalViewModel::projectKickoffBrief(QStringLiteral("A recipe site"));
    ASSERT_TRUE(probingUntil([&] { return agent.typedLines().contains(brief); }, 60000))
        << agent.typedLines().join(u'|').toStdString() << "\n"
        << rows().join(u'\n').toStdString();
    QStringList read = agent.typedLines();
    read.removeAll(QStringLiteral("(dropped)"));
    EXPECT_EQ(read, QStringList({"down", "return", brief}));
    EXPECT_EQ(agent.starts(), 1);
}

TEST_F(KickoffTest, ABlankBriefDoesNothing) {
    agent.prompt();
    start();
    const qsizetype before = watch->writes().size();
    session->sendAFKKickoff(" \r\n\n\t", true, QStringLiteral("claude"));
    EXPECT_EQ(session->pendingLaunchCommand(), std::nullopt);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    EXPECT_EQ(watch->writes().size(), before);
    EXPECT_FALSE(screenHas("[AFK]"));
}

TEST(KickoffBrief, ProjectBriefIsOneLineInItsFixedWording) {
    const QString brief = TerminalViewModel::projectKickoffBrief("A recipe site\r\nwith search\nand favourites\r");
    EXPECT_EQ(brief + '\n', test::readTestData("project_kickoff_brief.txt"));
    EXPECT_FALSE(brief.contains('\n'));
    EXPECT_FALSE(brief.contains('\r'));
    EXPECT_EQ(TerminalViewModel::flattenedToOneLine(" \tone\r\ntwo\nthree\rfour \t"), "one two three four");
}

} // namespace
