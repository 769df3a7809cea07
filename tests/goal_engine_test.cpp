/*
 * Exercises the goal engine from its pure text helpers up to real child processes. For model
 * calls, a fake command-line tool is written to a temporary folder, wrapped in a ClaudeRunner and
 * handed to the engine, so a reply passes through a process, a result envelope and the JSON reader
 * before `await` hands it to the test. Prompt builders are compared with stored golden files, and
 * the limits of the calls with a fixed table. The last group runs shell commands in a temporary
 * folder and checks their output, deadlines, cancelling and the end of their processes.
 */
#include "Services/GoalEngine.h"
#include "Services/ProcessCancelToken.h"
#include "Services/RuntimeDirectory.h"
#include "Services/TaskDecomposition.h"

#include "support/FakeAgentTools.h"
#include "support/ProcessWatch.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironment.h"
#include "support/StreamFeeding.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <limits>
#include <thread>

using korvane::BrainActivity;
using korvane::BrainCall;
using korvane::BrainConsole;
using korvane::ClaudeRunner;
using korvane::CLIProvider;
using korvane::GoalEngine;
using korvane::StrictJsonRecord;
using korvane::test::FakeAgentFolder;
using korvane::test::printExactly;
using korvane::test::resultEnvelope;
using korvane::test::waitUntil;

namespace {

// A reply record shaped like the grade of a done-claim: `passed` is required.
struct Verdict {
    bool passed = false;
    QString evidence;
    // Lets a whole optional reply be compared in one expectation, so a missing verdict and a
    // failed one stay distinct.
    friend bool operator==(const Verdict &, const Verdict &) = default;
};

// Gives no verdict without a readable `passed`, while an unreadable `evidence` merely becomes
// empty text here. The row with evidence 5 still expects no decision, so that rejection has to
// come from the reading around this function, not from the function itself.
std::optional<Verdict> normaliseVerdict(const StrictJsonRecord &reply) {
    const auto passed = reply.boolean("passed");
    const auto evidence = reply.string("evidence");
    if (!passed) {
        return std::nullopt;
    }
    return Verdict{*passed, evidence.value_or(QString()).trimmed()};
}

template <typename T>
std::optional<T> await(QFuture<std::optional<T>> future) {
    // A call that hangs is reported as a failure before the empty result is returned. Without that
    // report, a test that expects no decision would pass on a hang. Returning here also keeps
    // `result()` from blocking on an unfinished future.
    if (!waitUntil([&] { return future.isFinished(); })) {
        ADD_FAILURE() << "the model call did not finish";
        return std::nullopt;
    }
    // Handles events already queued on this thread when the future finished, so their effects are
    // in place before the caller looks at the result.
    QCoreApplication::processEvents();
    return future.result();
}

// Exactly `count` characters: `pattern` repeated and cut.
QString filled(const QString &pattern, int count) {
    // With a positive count the pattern must not be empty, or the loop would never end. For
    // "HIDDEN " and 500 the text grows in steps of 7 to 504 characters, and the cut leaves 71
    // whole repeats and "HID".
    QString text;
    while (text.size() < count) {
        text += pattern;
    }
    return text.left(count);
}

// A prompt against its golden file, byte for byte (the files end without a
// line break).
void expectGolden(const QString &prompt, const char *name) {
    const QByteArray golden = korvane::testing::readTestData(QStringLiteral("prompts/") + name);
    // An empty golden file fails here instead of matching an empty prompt. The assertion leaves
    // this helper alone, so the test goes on with its next prompt.
    ASSERT_FALSE(golden.isEmpty()) << name;
    EXPECT_EQ(prompt.toUtf8(), golden) << name;
}

// Small limits for calls to the fake tools: a tool that hangs is given 10 seconds, not the minutes
// of some real calls.
GoalEngine::ModelCall quickCall(const QString &prompt) {
    GoalEngine::ModelCall call;
    call.prompt = prompt;
    call.maxTurns = 2;
    call.allowTools = false;
    call.timeoutSeconds = 10;
    return call;
}

} // namespace

// Runs both helpers over the same rows, as they differ in one point. `sanitizePromptValue` turns
// each carriage return and line feed into a space of its own, so "\r\n" leaves two spaces, while
// `clampGoal` turns the pair into one. Both trim the ends and replace double quotes with single
// ones.
TEST(GoalEngine, SanitisersMakeValuesSafeForAQuotedPromptLine) {
    struct Row {
        QString value;
        int maxChars;
        QString sanitized;
        QString clamped;
    };
    // The limit does not count the ellipsis: "exactly10!" fits 10 and stays whole, while the 11
    // characters of "eleven chr!" become 10 and the mark. In the flag row two visible characters
    // take six UTF-16 units, so a cut by units would split them. The last row shows that spaces
    // already in the value are not merged by either helper.
    const QList<Row> rows = {
        {"Fix the \"login\" page\r\nnow", 100, "Fix the 'login' page  now", "Fix the 'login' page now"},
        {" \t lone\rcarriage\nfeed \t", 100, "lone carriage feed", "lone carriage feed"},
        {" \r\n \n ", 10, "", ""},
        {"exactly10!", 10, "exactly10!", "exactly10!"},
        {"eleven chr!", 10, QString("eleven chr") + QChar(0x2026), QString("eleven chr") + QChar(0x2026)},
        // A flag emoji and an accented letter are one character each.
        {QString("\U0001F1EB\U0001F1F7e\u0301abc"), 2, QString("\U0001F1EB\U0001F1F7e\u0301") + QChar(0x2026),
         QString("\U0001F1EB\U0001F1F7e\u0301") + QChar(0x2026)},
        {"a  b", 10, "a  b", "a  b"},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(GoalEngine::sanitizePromptValue(row.value, row.maxChars), row.sanitized) << row.value.toStdString();
        EXPECT_EQ(GoalEngine::clampGoal(row.value, row.maxChars), row.clamped) << row.value.toStdString();
    }
}

// A reply that parses becomes the typed result; anything else is no decision.
TEST(GoalEngine, RepliesAreReadAllOrNothing) {
    struct Row {
        const char *name;
        std::optional<QString> reply;
        std::optional<Verdict> expected;
    };
    // Unknown keys are accepted and a missing `evidence` reads as empty, but one known field of
    // the wrong type discards the whole reply, even when `passed` itself was good. The first row
    // also covers the trimming: " 12 tests " comes out as "12 tests".
    const QList<Row> rows = {
        {"fenced with prose", "Looked at it.\n```json\n{\"passed\": true, \"evidence\": \" 12 tests \"}\n```\nBye",
         Verdict{true, "12 tests"}},
        {"extra key", R"({"passed": false, "confidence": 3})", Verdict{false, ""}},
        {"wrong type", R"({"passed": "true", "evidence": "x"})", std::nullopt},
        {"wrong type elsewhere", R"({"passed": true, "evidence": 5})", std::nullopt},
        {"required field missing", R"({"evidence": "x"})", std::nullopt},
        {"no object", "I could not tell.", std::nullopt},
        {"no reply", std::nullopt, std::nullopt},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(GoalEngine::readJSONReply<Verdict>(row.reply, normaliseVerdict), row.expected) << row.name;
    }
}

TEST(GoalEngine, ModelCallsRunThroughTheRunnerUnderTheEngineLabel) {
    FakeAgentFolder tools;
    // Writes a script that prints the reply inside a result envelope. Each caller passes a folder
    // name of its own, so a new tool does not overwrite the one an earlier runner points to.
    const auto toolReplying = [&](const QString &folder, const QString &reply) {
        return tools.writeTool(folder + "/claude", "claude", printExactly(resultEnvelope(reply, 40, 8, 0.003)));
    };
    GoalEngine engine("Goal");
    // Guards `activity`, which the listener fills and the test reads. Both sides take the lock, so
    // an event arriving on another thread cannot race with the comparison.
    QMutex mutex;
    QList<BrainActivity> activity;
    engine.setOnBrainActivity([&](const BrainActivity &event) {
        QMutexLocker lock(&mutex);
        activity.append(event);
    });
    const CLIProvider &claude = CLIProvider::byID(u"claude");

    engine.setClaude(
        std::make_shared<ClaudeRunner>(claude, toolReplying("parses", "{\"passed\": true, \"evidence\": \"ok\"}")));
    EXPECT_TRUE(engine.isAvailable());
    EXPECT_EQ(await(engine.askForJSON<Verdict>(quickCall("Grade the claim"), normaliseVerdict)), (Verdict{true, "ok"}));
    // The future may be finished before the console has closed its record, so the test waits until
    // no call is running. The outcome of the wait is not checked here, as a call still open would
    // show in the status expectation below.
    waitUntil([] { return BrainConsole::shared().runningCount() == 0; });
    ASSERT_FALSE(BrainConsole::shared().calls().isEmpty());
    const BrainCall call = BrainConsole::shared().calls().first();
    EXPECT_EQ(call.prompt, "Grade the claim");
    EXPECT_EQ(call.feature, "Goal");
    EXPECT_EQ(call.status, BrainCall::Status::Ok);
    {
        QMutexLocker lock(&mutex);
        // Exactly two events are expected, in this order, and the start must carry the process id
        // that the console recorded for the same call.
        EXPECT_EQ(activity, QList<BrainActivity>({BrainActivity::started(*call.pid), BrainActivity::exited(true)}));
    }

    // The tool answered, but not in the shape asked for: no decision.
    engine.setClaude(std::make_shared<ClaudeRunner>(claude, toolReplying("wrong", "{\"passed\": \"yes\"}")));
    EXPECT_EQ(await(engine.askForJSON<Verdict>(quickCall("Grade again"), normaliseVerdict)), std::nullopt);

    // No reply at all: nothing.
    engine.setClaude(std::make_shared<ClaudeRunner>(claude, tools.writeTool("silent/claude", "claude", "exit 0\n")));
    // The tool exits with status 0 but prints nothing, so a successful exit alone must not count
    // as an answer, for a JSON call or for a text call.
    EXPECT_EQ(await(engine.askForJSON<Verdict>(quickCall("Grade in silence"), normaliseVerdict)), std::nullopt);
    EXPECT_EQ(await(engine.askForText(quickCall("Say something"))), std::nullopt);

    // A call keeps the runner it started on; the next call takes the new one.
    const QString slow = tools.writeTool(
        "slow/claude", "claude",
        "sleep 0.3\n" + printExactly(resultEnvelope("{\"passed\": true, \"evidence\": \"old\"}", 1, 1, 0)));
    engine.setClaude(std::make_shared<ClaudeRunner>(claude, slow));
    // The tool sleeps 0.3 seconds to keep this call under way while the runner is replaced on the
    // next line. The two tools give different verdicts, so each result shows which runner served
    // it.
    auto inFlight = engine.askForJSON<Verdict>(quickCall("Started on the old runner"), normaliseVerdict);
    engine.setClaude(std::make_shared<ClaudeRunner>(claude, toolReplying("new", "{\"passed\": false}")));
    EXPECT_EQ(await(inFlight), (Verdict{true, "old"}));
    EXPECT_EQ(await(engine.askForJSON<Verdict>(quickCall("Started on the new runner"), normaliseVerdict)),
              (Verdict{false, ""}));

    // A runner that cannot run anything: the engine says so, and calls fail.
    engine.setClaude(std::make_shared<ClaudeRunner>(claude, QString()));
    // An empty tool path is what makes this runner unusable. The text call after it must still
    // finish with an empty result instead of leaving its future open.
    EXPECT_FALSE(engine.isAvailable());
    EXPECT_EQ(await(engine.askForText(quickCall("Unreachable"))), std::nullopt);
}

TEST(GoalEngine, AssignedRunnersTakeTheEngineLabelAndListener) {
    GoalEngine engine("Web");
    EXPECT_EQ(engine.claude()->featureLabel(), "Web");
    EXPECT_EQ(engine.claude()->provider(), CLIProvider::defaultProvider());

    int heard = 0;
    engine.setOnBrainActivity([&](const BrainActivity &) { ++heard; });
    // The path need not exist, because no call is made: the test looks at the label and fires the
    // listener by hand.
    auto runner = std::make_shared<ClaudeRunner>(CLIProvider::byID(u"codex"), QString("/nowhere/codex"));
    // The runner's own label before assignment, which shows that the later "Web" comes from
    // `setClaude`.
    EXPECT_EQ(runner->featureLabel(), "Brain");
    engine.setClaude(runner);
    EXPECT_EQ(runner->featureLabel(), "Web");
    // Must hold before the next line, since calling an empty std::function throws.
    ASSERT_TRUE(runner->onActivity());
    runner->onActivity()(BrainActivity::exited(true));
    EXPECT_EQ(heard, 1);

    // A listener set later reaches the current runner too.
    engine.setOnBrainActivity([&](const BrainActivity &) { heard += 10; });
    // The listener is fetched from the runner again, not kept from before. The total then goes
    // from 1 to 11; the old listener would have given 2, and both together 12.
    runner->onActivity()(BrainActivity::exited(true));
    EXPECT_EQ(heard, 11);
}

// Terminal text longer than a prompt keeps: the head is never shown.
TEST(GoalEnginePrompts, SupervisionPromptsMatchTheirGoldenFiles) {
    // The goal holds double quotes and a line break, so the golden files also fix how a prompt
    // treats them.
    const QString goal = QStringLiteral("Build the \"menu\" page\r\nwith prices");
    // The filler in front is a readable word, so a cut that keeps too much shows up as HIDDEN in
    // the mismatch. Here 500 filler characters come before 2,000 that count.
    const QString output = filled("HIDDEN ", 500) + filled("$ npm test\n  PASS src/menu.test.js (12 tests)\n", 2000);
    // 3,000 characters: the last 2,600 go in as they are, the space at their
    // start and the line feed at their end included.
    const QString peers = filled("HIDDEN ", 400) + " " +
                          filled("T2 (codex) idle: wrote content/menu.json with 14 entries\n", 2598) + "\n";
    // Whitespace of several kinds instead of an empty string, compared with a file other than the
    // one for real peers. The busy prompt below covers the null string.
    const QString blank = QStringLiteral(" \n\t\r\n ");
    const QString folder = QStringLiteral("/home/dev/cafe");
    expectGolden(GoalEngine::supervisePrompt(goal, output, folder, true, blank), "supervise_idle.txt");
    expectGolden(GoalEngine::supervisePrompt(goal, output, folder, true, peers), "supervise_idle_peers.txt");
    expectGolden(GoalEngine::supervisePrompt(goal, output, folder, false, QString()), "supervise_busy.txt");
    expectGolden(GoalEngine::supervisePrompt(goal, output, folder, false, peers), "supervise_busy_peers.txt");
}

TEST(GoalEnginePrompts, GradingAndPlanningPromptsMatchTheirGoldenFiles) {
    const QString assignment = QStringLiteral("Add the \"cart\" total\nand its tests");
    const QString doneWhen = QStringLiteral("npm test passes and the cart shows a total");
    // 5,000 characters in all, with the first 1,000 being filler.
    const QString output = filled("HIDDEN ", 1000) + filled("$ npm test\n  FAIL cart total\n", 4000);
    // The verification command is tried as text, as an empty string and as no value, each with its
    // own golden file. Code that merges the last two cases has to satisfy both files.
    expectGolden(GoalEngine::gradePrompt(assignment, doneWhen, QStringLiteral("npm test"), output),
                 "grade_command.txt");
    expectGolden(GoalEngine::gradePrompt(assignment, doneWhen, QString(""), QStringLiteral("$ ls\nsrc")),
                 "grade_empty_command.txt");
    expectGolden(GoalEngine::gradePrompt(assignment, doneWhen, std::nullopt, QStringLiteral("$ ls\nsrc")),
                 "grade_no_command.txt");
    expectGolden(GoalEngine::doneWhenPrompt(QStringLiteral("A coffee shop site with a cart"), assignment),
                 "done_when.txt");
    // The goal of a task plan goes in unchanged.
    expectGolden(korvane::SequentialTaskPlan::decomposePrompt(QStringLiteral("Add a menu, a \"cart\"\nand a checkout")),
                 "decompose.txt");
}

TEST(GoalEnginePrompts, SummaryAndTestFixPromptsMatchTheirGoldenFiles) {
    expectGolden(GoalEngine::summarizePrompt(filled("HIDDEN ", 300) + filled("Editing src/cart.ts\n", 2000),
                                             QStringLiteral("/home/dev/cafe")),
                 "summary.txt");
    // 5,000 characters of test output: the last 2,000.
    const QString output =
        filled("HIDDEN ", 3000) + filled("FAILED tests/test_cart.py::test_total - assert 0 == 12\n", 2000);
    const QString goal = QStringLiteral("Make the \"cart\" tests pass\r\nin full");
    // The same goal and output go in twice, so a difference between the two files comes from the
    // flag alone.
    expectGolden(GoalEngine::fixPromptWithTestOutput(goal, output, true), "fix_incremental.txt");
    expectGolden(GoalEngine::fixPromptWithTestOutput(goal, output, false), "fix_full.txt");
}

TEST(GoalEnginePrompts, RunWidePromptsMatchTheirGoldenFiles) {
    const QString request = QStringLiteral("Terminal 1 builds the \"menu\" page;\nT2 writes its content");
    // The 11-character pattern does not divide 61, so the title ends partway through a word. The
    // other title in the same prompt has quotes and a line break instead, so length and escaping
    // are tested on separate terminals.
    const QString title61 = filled("Long title ", 61);
    expectGolden(
        GoalEngine::splitInstructionsPrompt(request, {{1, QStringLiteral("Front\nend \"web\"")}, {2, title61}}),
        "split_2.txt");
    expectGolden(GoalEngine::splitInstructionsPrompt(request, {{1, "T1"}, {2, "T2"}, {3, "T3"}, {4, "T4"}, {5, "T5"}}),
                 "split_5.txt");

    // 700 characters: cut to 600 and "…" in both planning prompts.
    const QString brief = filled("Build a coffee site with a cart. ", 700);
    expectGolden(GoalEngine::clarifyingQuestionsPrompt(brief), "clarify.txt");
    // Null, blank and real answers each have a golden file, which keeps the first two visible as
    // separate inputs.
    expectGolden(GoalEngine::planProjectPrompt(brief, QString()), "plan.txt");
    expectGolden(GoalEngine::planProjectPrompt(brief, QStringLiteral("   ")), "plan_blank_answers.txt");
    expectGolden(GoalEngine::planProjectPrompt(brief, QStringLiteral("Platform? \"Web only\"\nDatabase? No")),
                 "plan_answers.txt");

    // Over 6,000 characters of tree: the first 6,000 and a truncation mark.
    const QString tree = filled("[12] button \"Save\"\n", 6100);
    expectGolden(GoalEngine::treeCoachPrompt(tree, QStringLiteral(" \n "), QStringLiteral("How do I \"save\"\nit?")),
                 "coach_tree.txt");
    expectGolden(GoalEngine::coachPrompt(QStringLiteral("/run/user/1000/korvane/qz_vazaz_7.png"),
                                         QStringLiteral("Notes"), QString()),
                 "coach_screenshot.txt");

    // 3,000 characters of page summary: the first 2,500.
    const QString page = filled("{\"title\":\"Cafe\",\"webgl\":true} ", 3000);
    const QString siteSpec = QStringLiteral("A coffee site with a 3D cup\nand a \"menu\"");
    expectGolden(GoalEngine::selfTestPrompt(siteSpec, {}, page), "self_test.txt");
    QStringList tests;
    for (int i = 1; i <= 10; ++i) {
        tests << QStringLiteral("Test %1 \"passes\"").arg(i);
    }
    expectGolden(GoalEngine::selfTestPrompt(siteSpec, tests, page), "self_test_tests.txt");

    const QString edit = QStringLiteral("Make the \"menu\"\nbigger");
    // The last argument picks between an existing site and a new one. The existing site comes with
    // a title and no address; the new one gets both, and its title text would stand out in the
    // prompt if it were used.
    expectGolden(GoalEngine::websiteBuilderPrompt(edit, QStringLiteral("Caf\u00E9 \"Home\"\nPage"), QString(), true),
                 "site_existing.txt");
    expectGolden(GoalEngine::websiteBuilderPrompt(edit, QStringLiteral("ignored"), QStringLiteral("http://x"), false),
                 "site_new.txt");
}

// Every operation runs with the turns, tools and folder of its row in the
// index; tools stay off unless the call needs them.
TEST(GoalEngineRunWide, CallsCarryTheirTurnsToolsAndFolder) {
    FakeAgentFolder tools;
    korvane::test::FakeBrain brain(tools);
    // One reply serves all the calls below: it holds the keys of several result shapes, and keys a
    // call does not know do no harm. The site edit returns text, and its row expects the closing
    // sentence without the JSON in front.
    const QString reply = "{\"assignments\":{\"1\":\"a\",\"2\":\"b\"},\"questions\":[],\"streams\":[{\"instruction\":"
                          "\"x\"}],\"steps\":[\"s\"],\"features\":[{\"name\":\"n\",\"passed\":true}]}\nMade the menu "
                          "bigger.";
    GoalEngine engine("AFK");
    brain.setDefaultReply({resultEnvelope(reply, 1, 1, 0)});
    engine.setClaude(std::make_shared<ClaudeRunner>(CLIProvider::byID(u"claude"), brain.path()));
    // A call without a folder of its own runs in the private runtime folder.
    const QString temporary = QFileInfo(korvane::runtimeDirectory().value_or(QString())).canonicalFilePath();
    QTemporaryDir project;
    // Canonical paths on both sides, because a temporary folder may be reached through a symbolic
    // link and the tool may report the resolved path.
    const QString projectFolder = QFileInfo(project.path()).canonicalFilePath();

    // No terminal, or one: no process, and one terminal gets the request as
    // it is.
    EXPECT_EQ(await(engine.splitInstructions(" as is ", {})), std::nullopt);
    // The key stays 3 instead of being renumbered from 1, and the spaces around the request are
    // kept.
    EXPECT_EQ(await(engine.splitInstructions(" as is ", {{3, "T3"}})), (QMap<int, QString>{{3, " as is "}}));
    EXPECT_TRUE(brain.calls().isEmpty());

    // These lists are compared in order and in full, so an added, dropped or moved flag fails the
    // row.
    const auto noTools = [](int turns) {
        return QStringList{"--max-turns", QString::number(turns), "--output-format", "json"};
    };
    const auto withTools = [](int turns) {
        return QStringList{"--max-turns", QString::number(turns), "--dangerously-skip-permissions", "--output-format",
                           "json"};
    };
    struct Row {
        const char *name;
        // A callable, not a result, so that the call runs inside the loop, between the two counts
        // of recorded calls.
        std::function<bool()> call; // whether a result came back
        QStringList arguments;
        QString folder;
    };
    // The screenshot row fits neither helper: it has 8 turns and may use one named tool, Read,
    // without the flag that skips permissions. The site edit is the one row that skips permissions
    // and runs in the project folder.
    const QList<Row> rows = {
        {"split",
         [&] {
             return await(engine.splitInstructions("r", {{1, "a"}, {2, "b"}})).has_value();
         },
         noTools(2), temporary},
        {"clarify", [&] { return await(engine.clarifyingQuestions("s")).has_value(); }, noTools(2), temporary},
        {"plan", [&] { return await(engine.planProject("s", "")).has_value(); }, noTools(2), temporary},
        {"tree coaching", [&] { return await(engine.coachViaTree("[1] ok", "App", "")).has_value(); }, noTools(2),
         temporary},
        {"screenshot coaching", [&] { return await(engine.coach("/tmp/shot.png", "App", "")).has_value(); },
         QStringList{"--max-turns", "8", "--allowedTools", "Read", "--output-format", "json"}, temporary},
        {"self-test", [&] { return await(engine.selfTestWebFeatures("s", {}, "{}")).has_value(); }, noTools(2),
         temporary},
        {"site edit",
         [&] { return await(engine.improveWebsite("bigger", project.path(), "t", "")) == "Made the menu bigger."; },
         withTools(20), projectFolder},
    };
    for (const Row &row : rows) {
        const qsizetype before = brain.calls().size();
        EXPECT_TRUE(row.call()) << row.name;
        const auto calls = brain.calls();
        // Exactly one process per operation, so a silent retry would fail here. The assertion also
        // ensures that `calls.last()` below is the call of this row.
        ASSERT_EQ(calls.size(), before + 1) << row.name;
        // After the prompt flag and the prompt.
        EXPECT_EQ(calls.last().arguments.mid(2), row.arguments) << row.name;
        EXPECT_EQ(QString::fromUtf8(calls.last().folder), row.folder) << row.name;
    }

    // A project folder that does not exist: nothing, and no process.
    const qsizetype before = brain.calls().size();
    // The path lies inside a real temporary folder but is never created. The unchanged count on
    // the next line shows that the folder is checked before a tool is started.
    EXPECT_EQ(await(engine.improveWebsite("bigger", project.filePath("gone"), "t", "")), std::nullopt);
    EXPECT_EQ(brain.calls().size(), before);
}

// Repeats the limits as plain numbers, so changing one in the index means changing its row here
// too. `allowTools` being false does not rule out every tool: `coach` has it false, yet its run
// above passes Read as allowed.
TEST(GoalEngineRunWide, EachCallHasTheLimitsOfItsIndexRow) {
    namespace index = korvane::modelCallIndex;
    struct Row {
        const char *name;
        index::Limits limits;
        int turns;
        bool tools;
        double timeout;
    };
    const QList<Row> rows = {
        {"coachViaTree", index::coachViaTree, 2, false, 180},
        {"coach", index::coach, 8, false, 180},
        {"selfTestWebFeatures", index::selfTestWebFeatures, 2, false, 45},
        {"splitInstructions", index::splitInstructions, 2, false, 180},
        {"clarifyingQuestions", index::clarifyingQuestions, 2, false, 40},
        {"planProject", index::planProject, 2, false, 45},
        {"summarizeActivity", index::summarizeActivity, 1, false, 60},
        {"improveWebsite", index::improveWebsite, 20, true, 180},
        {"supervision", index::supervision, 15, true, 180},
        {"taskDecomposition", index::taskDecomposition, 2, false, 180},
        {"verificationCommand", index::verificationCommand, 2, false, 40},
        {"doneWhen", index::doneWhen, 2, false, 40},
        {"grade", index::grade, 2, false, 60},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(row.limits.maxTurns, row.turns) << row.name;
        EXPECT_EQ(row.limits.allowTools, row.tools) << row.name;
        // Exact comparison of doubles is fine here, since the limits are whole numbers of seconds.
        EXPECT_EQ(row.limits.timeoutSeconds, row.timeout) << row.name;
    }
}

// --- test commands ---

class TestCommand : public ::testing::Test {
protected:
    // A login shell reads the home's start-up files: an empty home of the
    // test's own has none.
    void SetUp() override {
        // Fixes the shell whatever the developer uses; one case below relies on `shopt`, which
        // belongs to bash.
        env.set("SHELL", "/bin/bash");
        env.set("HOME", home.path().toUtf8());
    }

    // 20 seconds is ample for the short commands, and still far below the 1,000-second sleeps used
    // to show that something is really ended.
    GoalEngine::TestRun run(const QString &command, double timeout = 20) {
        return GoalEngine::runTestCommand(command, folder.path(), timeout);
    }

    korvane::test::ScopedEnvironment env;
    QTemporaryDir home;
    // The test framework builds a new fixture for each test, so marker files such as `began`
    // cannot be left over from another one.
    QTemporaryDir folder;
};

TEST_F(TestCommand, RunsInTheFolderThroughTheLoginShellWithBothStreamsInOrder) {
    // The folder case compares the last path part, which stays the same if the temporary path runs
    // through a symbolic link. In the byte case 0xff is never valid and 0xc3 lacks its second
    // byte, so each becomes one replacement character. `cat` returns at once only if its input is
    // at an end; otherwise that case would run into the timeout.
    const struct {
        const char *name;
        QString command;
        bool passed;
        QString output;
    } cases[] = {
        {"streams interleaved as written", "echo one; echo two >&2; echo three", true, "one\ntwo\nthree\n"},
        {"a login shell in the folder", "shopt -q login_shell && echo login; basename \"$PWD\"", true,
         "login\n" + QFileInfo(folder.path()).fileName() + "\n"},
        {"a failing status", "echo boom; exit 3", false, "boom\n"},
        {"silence is a pass", "true", true, ""},
        {"bytes that are not UTF-8 read as replacement characters", "printf 'ok \\xff\\xc3 3 passed\\n'", true,
         "ok \uFFFD\uFFFD 3 passed\n"},
        {"no input to wait for", "cat; echo read", true, "read\n"},
    };
    for (const auto &c : cases) {
        const GoalEngine::TestRun result = run(c.command);
        EXPECT_EQ(result.passed, c.passed) << c.name;
        EXPECT_EQ(result.output, c.output) << c.name;
    }
}

TEST_F(TestCommand, LongOutputKeepsItsNewestPartBehindAMarker) {
    const GoalEngine::TestRun result = run("yes abcdefghi | head -c 300000; printf END");
    // The output is 30,000 lines of 10 bytes plus END, 300,003 characters in all. The newest
    // 200,000 begin after 10,000 whole lines and 3 characters, so the kept text starts with
    // "defghi". The marker comes on top of the 200,000.
    QString whole = QStringLiteral("abcdefghi\n").repeated(30000) + "END";
    EXPECT_TRUE(result.passed);
    EXPECT_EQ(result.output, QStringLiteral("\u2026[output truncated]\u2026\n") + whole.right(200000));
}

// Only the newest bytes are held while the command runs; when the cut falls
// inside a character, its stray tail is not shown.
TEST_F(TestCommand, OutputCutInsideACharacterKeepsWholeCharacters) {
    const GoalEngine::TestRun result =
        run("e=$(printf '\\360\\237\\230\\200'); line=; for i in $(seq 100); do line=$line$e; done; "
            "printf x; for i in $(seq 3000); do printf %s \"$line\"; done");
    // The output is an "x" and 300,000 emoji of 4 bytes each. The single "x" shifts them so that
    // none starts at a multiple of four. The 200,000 kept are whole emoji, which take 400,000
    // UTF-16 units in the string, so the limit is not counted in those units.
    EXPECT_TRUE(result.passed);
    EXPECT_EQ(result.output,
              QStringLiteral("\u2026[output truncated]\u2026\n") + QStringLiteral("\U0001F600").repeated(200000));
}

// The deadline is always a sound number of seconds: one that is not finite
// and positive gives the default, and a huge one cannot overflow.
TEST_F(TestCommand, OddTimeoutsStillLetTheCommandRun) {
    // NaN needs its own place in the list, because comparisons such as `timeout <= 0` are false
    // for it. The last two values are finite and positive but far too large for an integer count
    // of milliseconds.
    for (const double timeout : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 0.0,
                                 -5.0, 1e300, std::numeric_limits<double>::max()}) {
        // Names the timeout in a failure message, as the expectations are the same for all the
        // values.
        SCOPED_TRACE(timeout);
        const GoalEngine::TestRun result = run("echo done", timeout);
        EXPECT_TRUE(result.passed);
        EXPECT_EQ(result.output, "done\n");
    }
}

TEST_F(TestCommand, MissingFolderTimeOutAndLeftoversEndWithNothingRunning) {
    QElapsedTimer clock;
    clock.start();
    const GoalEngine::TestRun missing = GoalEngine::runTestCommand("touch ran", folder.filePath("gone"), 90);
    // The limit given was 90 seconds, so a quick return shows that the folder was checked up front
    // and nothing was waited for.
    EXPECT_LT(clock.elapsed(), korvane::test::scaledDeadline(1000));
    EXPECT_FALSE(missing.passed);
    EXPECT_EQ(missing.output, "working directory does not exist: " + folder.filePath("gone"));
    // Had the command fallen back to the parent folder, `touch` would have left this file there.
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("ran")));

    // The shell leads the command's group; everything it started is in it.
    const GoalEngine::TestRun timedOut = run("sleep 1000 & echo $$ $!; sleep 1000", 1);
    EXPECT_FALSE(timedOut.passed);
    // The first line holds the shell's own id and that of its background child, for example "4101
    // 4102". Both must be gone, so killing the shell alone is not enough.
    const QStringList pids = timedOut.output.section(u'\n', 0, 0).split(u' ');
    ASSERT_EQ(pids.size(), 2) << timedOut.output.toStdString();
    // Output from before the deadline is kept, and the notice follows after an empty line.
    EXPECT_EQ(timedOut.output, pids.join(u' ') + "\n\n[korvane] test command timed out after 1s and was killed\n");
    for (const QString &pid : pids) {
        // Polls, because a killed process can remain visible for a moment until it is reaped.
        EXPECT_TRUE(waitUntil([&] { return korvane::test::processGone(pid.toInt()); })) << pid.toStdString();
    }

    // A background child that keeps the output open ends after the drain;
    // what it printed by then is kept.
    const GoalEngine::TestRun leftover = run("sleep 1000 & echo $!");
    // The shell itself ended with status 0, and that decides the result, although its child still
    // held the output open and had to be ended.
    EXPECT_TRUE(leftover.passed);
    EXPECT_TRUE(waitUntil([&] { return korvane::test::processGone(leftover.output.trimmed().toInt()); }))
        << leftover.output.toStdString();
}

TEST_F(TestCommand, ACancelEndsTheCommandAtOnceAndFailsTheRun) {
    // Declared before the thread and the run that use it by reference and by pointer, so it
    // outlives both.
    korvane::ProcessCancelToken cancel;
    // The cancel comes once the command has printed, however slowly the
    // login shell started.
    const QString began = folder.filePath("began");
    QElapsedTimer sinceCancel;
    std::thread canceller([&] {
        QElapsedTimer waited;
        waited.start();
        // The wait is bounded and the cancel follows in either case, so the thread comes to an end
        // even if the command never creates the file. `touch` runs after `echo`, so once the file
        // exists the expected line has been written.
        while (!QFileInfo::exists(began) && waited.elapsed() < korvane::test::scaledDeadline(60000)) {
            QThread::msleep(20);
        }
        sinceCancel.start();
        cancel.cancel();
    });
    const GoalEngine::TestRun result =
        GoalEngine::runTestCommand("echo started; touch began; sleep 1000", folder.path(), 90, &cancel);
    // Joining comes before `sinceCancel` is read, as the other thread starts that timer. A thread
    // still joinable when destroyed would also end the whole program.
    canceller.join();
    EXPECT_LT(sinceCancel.elapsed(), korvane::test::scaledDeadline(10000));
    EXPECT_FALSE(result.passed);
    // No timeout notice is added, which tells a cancelled run from one that reached its deadline.
    EXPECT_EQ(result.output, "started\n");
}
