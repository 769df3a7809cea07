/*
 * Checks how the parser turns the text of an agent's terminal screen into a WorkerActivity with
 * headline, steps, tokens, elapsed time, agents and flags. Stored screens go through parse() and
 * are compared as whole values; the tables after them take one helper at a time, such as
 * parseAction, cleanDetail, headline or extractTokens, so a broken rule shows up apart from the
 * full parse. Later tests return to parse() for its caps, its reading limits and random input. The
 * thread through them is the working marker: steps, agents and tokens count only while the screen
 * shows a turn in progress.
 */
#include "Services/ClaudeActivityParser.h"
#include "Services/Text.h"
#include "support/QtPrinters.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QStringList>

using namespace korvane;
namespace parser = korvane::ClaudeActivityParser;

namespace {

// Builds an expected step. The detail is the cleaned text the parser should give, not the raw
// argument on the screen.
ActivityAction step(const char *tool, const char *detail, ActionKind kind) {
    return ActivityAction{QString::fromUtf8(tool), QString::fromUtf8(detail), kind};
}

// The count is in copies of the piece, not UTF-16 units. A flag takes four units, so 48 copies
// make 192 units but only 48 characters.
QString repeated(const QString &piece, qsizetype times) {
    return piece.repeated(times);
}

// The file is a path handed to readTestData, and it also names the case in a failure message.
struct ScreenCase {
    const char *file;
    WorkerActivity expected;
};

// Builds the whole expected value in one call, so a case has to state each field, including the
// ones that should stay zero or unset. The workflow flag is not a parameter because it follows
// from the agent list.
WorkerActivity activity(const char *headline, QList<ActivityAction> actions, qint64 tokens,
                        std::optional<qint64> elapsed, QList<WorkflowAgent> agents, bool thinking,
                        std::optional<int> context, bool inputBox) {
    WorkerActivity value;
    value.headline = QString::fromUtf8(headline);
    value.actions = std::move(actions);
    value.tokenEstimate = tokens;
    value.elapsedSeconds = elapsed;
    // This must be read before the next line moves the list away; after the move, agents may be
    // empty and a workflow would be recorded as none.
    value.isWorkflow = !agents.isEmpty();
    value.agents = std::move(agents);
    value.isThinking = thinking;
    value.contextPercent = context;
    value.claudeInputActive = inputBox;
    return value;
}

} // namespace

namespace korvane {
// Readable failures.
void PrintTo(const WorkerActivity &a, std::ostream *os) {
    *os << "{headline=" << a.headline.toStdString() << " actions=[";
    // GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
    // WorkerActivity. Outside it, failures would fall back to another form of printing.
    for (const ActivityAction &action : a.actions) {
        *os << action.tool.toStdString() << "(" << action.detail.toStdString()
            << "):" << actionKindName(action.kind).toStdString() << " ";
    }
    *os << "] tokens=" << a.tokenEstimate << " elapsed=" << (a.elapsedSeconds ? *a.elapsedSeconds : -1) << " agents=[";
    // A star after the label marks an active agent. In the lines around this loop, -1 stands for
    // an elapsed time or context percentage that is not set.
    for (const WorkflowAgent &agent : a.agents) {
        *os << agent.label.toStdString() << (agent.active ? "*" : "") << " ";
    }
    *os << "] thinking=" << a.isThinking << " context=" << (a.contextPercent ? *a.contextPercent : -1)
        << " input=" << a.claudeInputActive << "}";
}

} // namespace korvane

// Compares complete activities, so a change in any field that takes part in equality fails the
// case, even when the headline is still right.
TEST(ClaudeActivityParser, ReadsRealAgentScreens) {
    // Thinking and an active input box are independent: the first case expects both. The finished
    // screen keeps its 12 elapsed seconds though its steps and tokens are dropped, so elapsed time
    // does not depend on the working marker.
    const ScreenCase cases[] = {
        {"screens/working_agent.txt", activity("Editing .../src/checkout.ts",
                                               {step("Bash", "npm test -- --run checkout", ActionKind::Shell),
                                                step("Read", "src/checkout.ts", ActionKind::Read),
                                                step("Update", ".../src/checkout.ts", ActionKind::Edit)},
                                               2400, 34, {}, true, std::nullopt, true)},
        {"screens/thinking.txt", activity("Pondering…", {}, 312, 7, {}, true, std::nullopt, false)},
        {"screens/subagents.txt",
         activity("Delegating: Draft the migration plan for the orders table",
                  {step("Task", "Audit the payment module for race conditions", ActionKind::Task),
                   step("Task", "Map every caller of the legacy session API", ActionKind::Task),
                   step("Task", "Draft the migration plan for the orders table", ActionKind::Task)},
                  4100, 5,
                  {WorkflowAgent{QStringLiteral("Audit the payment module for race conditions")},
                   WorkflowAgent{QStringLiteral("Map every caller of the legacy session API")},
                   WorkflowAgent{QStringLiteral("Draft the migration plan for the orders table"), true}},
                  true, std::nullopt, false)},
        // Steps and a token count left from a finished turn, the agent at its
        // input box: nothing is going on.
        {"screens/finished_steps.txt", activity("Working…", {}, 0, 12, {}, false, std::nullopt, true)},
        {"screens/context_gauge.txt", activity("Working…", {}, 0, std::nullopt, {}, false, 88, true)},
        // A question is waited on, not worked on, whatever its footer says.
        {"screens/trust_question.txt",
         activity("Waiting for your answer", {}, 0, std::nullopt, {}, false, std::nullopt, false)},
        {"screens/permission_question.txt",
         activity("Waiting for your answer", {}, 0, std::nullopt, {}, false, std::nullopt, false)},
        {"screens/input_box.txt", activity("Working…", {}, 0, 8, {}, false, std::nullopt, true)},
        {"screens/input_footer.txt", activity("Working…", {}, 0, 8, {}, false, std::nullopt, true)},
        {"screens/plain_shell.txt", activity("Working…", {}, 0, std::nullopt, {}, false, std::nullopt, false)},
    };
    for (const ScreenCase &c : cases) {
        SCOPED_TRACE(c.file);
        const QString screen = test::readTestData(QString::fromUtf8(c.file));
        // An empty text means there is no screen to check. The assertion leaves the test at once,
        // so the cases after it do not run either.
        ASSERT_FALSE(screen.isEmpty());
        EXPECT_EQ(parser::parse(screen), c.expected);
    }
}

// No text and unknown text differ: an empty screen gives the empty activity with no headline,
// while words without meaning to the parser still give the idle headline.
TEST(ClaudeActivityParser, EmptyAndUnrecognisableScreens) {
    EXPECT_EQ(parser::parse(u""), WorkerActivity::empty());
    EXPECT_TRUE(WorkerActivity::empty().headline.isEmpty());
    EXPECT_EQ(parser::parse(u"just some words\n"),
              activity("Working…", {}, 0, std::nullopt, {}, false, std::nullopt, false));
}

// A known tool name is a step with or without a bullet. An unknown name needs a bullet, a capital
// first letter and an acceptable length: 20 letters pass, while 21 letters or a single one fail.
// The parenthesis must follow the name directly, so "Read 3 files (" is no step.
TEST(ClaudeActivityParser, ToolStepLines) {
    struct Case {
        const char16_t *line;
        std::optional<ActivityAction> expected;
    };
    const Case cases[] = {
        {u"\u23FA Bash(npm test)", step("Bash", "npm test", ActionKind::Shell)},
        {u"Read(notes.txt)", step("Read", "notes.txt", ActionKind::Read)},
        {u"\u25CF Frobnicate(x)", step("Frobnicate", "x", ActionKind::Other)},
        {u"Frobnicate(x)", std::nullopt},
        {u"  \u2502 \u251C\u2500 Grep(TODO)", step("Grep", "TODO", ActionKind::Search)},
        // Tree glyphs are skipped, but only a bullet lets an unknown name through.
        {u"\u2514\u2500 Frobnicate(x)", std::nullopt},
        {u"\u2022 WebSearch(query: \"qt 6.4 QTextBoundaryFinder\")",
         step("WebSearch", "qt 6.4 QTextBoundaryFinder", ActionKind::Web)},
        {u"\u25B8 TodoWrite(3 items)", step("TodoWrite", "3 items", ActionKind::Plan)},
        {u"\u23FA Read 3 files (ctrl+r to expand)", std::nullopt},
        {u"\u23FA X(a)", std::nullopt},
        {u"\u23FA Abcdefghijklmnopqrstu(a)", std::nullopt},
        {u"\u23FA Abcdefghijklmnopqrst(a)", step("Abcdefghijklmnopqrst", "a", ActionKind::Other)},
        {u"\u23FA bash(ls)", std::nullopt},
        {u"\u23FA Bash", std::nullopt},
        // Without a closing parenthesis the rest of the line is the argument.
        {u"\u23FA Bash(npm run build", step("Bash", "npm run build", ActionKind::Shell)},
        // The argument ends at the last closing parenthesis.
        {u"\u23FA Bash(echo (a) (b)) trailing", step("Bash", "echo (a) (b)", ActionKind::Shell)},
        // A bullet with a variation selector is another character, not a bullet.
        {u"\u23FA\uFE0F Frobnicate(x)", std::nullopt},
        {u"\u23FA Écrire(x)", step("Écrire", "x", ActionKind::Other)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.line).toStdString());
        EXPECT_EQ(parser::parseAction(QString::fromUtf16(c.line)), c.expected);
    }
}

// Cleaning drops one leading label in either letter case, strips matching quotes or backticks, and
// folds runs of white space into one space. A path keeps its last two parts:
// /Users/a/work/src/main.c becomes .../src/main.c, while src/main.c has just two and stays. Text
// with spaces, like the cp command, is not shortened as a path.
TEST(ClaudeActivityParser, CleansStepDetails) {
    struct Case {
        const char16_t *arguments;
        const char16_t *expected;
    };
    const Case cases[] = {
        {u"file_path: \"/Users/a/work/src/main.c\"", u".../src/main.c"},
        {u"src/main.c", u"src/main.c"},
        {u"cp a/b/c d/e/f", u"cp a/b/c d/e/f"},
        {u"  COMMAND:\t`git  status`  ", u"git status"},
        {u"path: 'a\t\tb'", u"a b"},
        {u"/usr//local/bin/", u".../local/bin"},
        {u"description: Run the   tests", u"Run the tests"},
        // Only one label goes.
        {u"path: url: x", u"url: x"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(parser::cleanDetail(QString::fromUtf16(c.arguments), 48), QString::fromUtf16(c.expected));
    }
    const QString long49 = QString(49, u'a');
    // The ellipsis comes on top of the limit, so a cut detail has 49 characters: 48 kept and one
    // added. The random test below relies on the same 49.
    EXPECT_EQ(parser::cleanDetail(long49, 48), QString(48, u'a') + u'…');
    EXPECT_EQ(parser::cleanDetail(QString(48, u'a'), 48), QString(48, u'a'));
    // Characters, not units: 48 flags stay whole.
    const QString flags = repeated(QStringLiteral("🇫🇷"), 48);
    EXPECT_EQ(parser::cleanDetail(flags, 48), flags);
    // The added x is character 49, so it is the part cut off, and no flag is split.
    EXPECT_EQ(parser::cleanDetail(flags + u'x', 48), flags + u'…');
}

// The two lists have separate caps, 12 agents and 6 steps, and both drop the oldest entries first.
// Thirteen tasks are enough to overflow both.
TEST(ClaudeActivityParser, WorkflowKeepsTheNewestAgentsAndSteps) {
    QString screen;
    for (int i = 1; i <= 13; ++i) {
        screen += QStringLiteral("\u23FA Task(job %1)\n").arg(i);
    }
    const QString marker = QStringLiteral("\u273B Working… (esc to interrupt)");
    WorkerActivity result = parser::parse(screen + marker);
    ASSERT_EQ(result.agents.size(), 12);
    // With 13 jobs and room for 12, job 1 falls out and the list starts at job 2, still in screen
    // order.
    EXPECT_EQ(result.agents.first().label, QStringLiteral("job 2"));
    EXPECT_EQ(result.agents.last().label, QStringLiteral("job 13"));
    EXPECT_TRUE(result.agents.last().active);
    // Index 10 is job 12, the one before the newest. Only the last agent counts as active while
    // the turn runs.
    EXPECT_FALSE(result.agents[10].active);
    ASSERT_EQ(result.actions.size(), 6);
    // Six steps out of 13 leave jobs 8 to 13, so the first one kept is job 8.
    EXPECT_EQ(result.actions.first().detail, QStringLiteral("job 8"));
    EXPECT_EQ(result.headline, QStringLiteral("Delegating: job 13"));
    EXPECT_TRUE(result.isWorkflow);

    // The same steps once the turn is over are a transcript, not work.
    result = parser::parse(screen);
    EXPECT_TRUE(result.agents.isEmpty());
    EXPECT_TRUE(result.actions.isEmpty());
    EXPECT_FALSE(result.isWorkflow);

    // A plan step has a fixed headline that leaves out its detail, and it adds no agent, so the
    // activity is not a workflow.
    const WorkerActivity planning = parser::parse(QStringLiteral("\u23FA TodoWrite(Write the plan down)\n") + marker);
    EXPECT_EQ(planning.headline, QStringLiteral("Planning…"));
    EXPECT_FALSE(planning.isWorkflow);
}

// Each catalogued agent tool marks the work in progress its own way.
TEST(ClaudeActivityParser, WorkingMarkersOfEveryCataloguedTool) {
    // The flag says whether the line means work in progress. The last line has a spinner glyph, a
    // duration and a token count, yet it reports a finished turn, so none of these is enough
    // alone.
    const std::pair<const char16_t *, bool> cases[] = {
        {u"\u2722 Percolating\u2026 (34s \u00B7 \u2191 2.4k tokens \u00B7 esc to interrupt)", true},
        {u"Working (12s \u2022 Esc to interrupt)", true},
        {u"\u280F Considering the options (esc to cancel, 4s)", true},
        {u"  ? for shortcuts", false},
        {u"\u273B Worked for 1m 12s \u00B7 \u2193 3.4k tokens", false},
    };
    for (const auto &[line, working] : cases) {
        SCOPED_TRACE(QString::fromUtf16(line).toStdString());
        // The same step stands above each marker, so whether it is kept depends on the marker line
        // alone.
        const QString screen = QStringLiteral("\u23FA Bash(npm test)\n") + QString::fromUtf16(line);
        const WorkerActivity parsed = parser::parse(screen);
        EXPECT_EQ(parsed.isThinking, working);
        EXPECT_EQ(parsed.actions.size(), working ? 1 : 0);
        // Tokens are expected only from a working line that mentions them. The finished line says
        // 3.4k tokens and must still give 0.
        EXPECT_EQ(parsed.tokenEstimate > 0, working && QString::fromUtf16(line).contains(u"tokens"));
    }
}

TEST(ClaudeActivityParser, Headlines) {
    struct Case {
        ActionKind kind;
        const char *detail;
        const char *expected;
    };
    // Each kind has its own wording with and without a detail. The tool is Frob throughout, and
    // its name appears only for the Other kind; Plan ignores the detail.
    const Case cases[] = {
        {ActionKind::Read, "", "Reading"},
        {ActionKind::Read, "a.c", "Reading a.c"},
        {ActionKind::Edit, "a.c", "Editing a.c"},
        {ActionKind::Shell, "", "Running a command"},
        {ActionKind::Shell, "make", "Running: make"},
        {ActionKind::Search, "TODO", "Searching TODO"},
        {ActionKind::Task, "", "Delegating to an agent"},
        {ActionKind::Web, "qt docs", "Researching qt docs"},
        {ActionKind::Web, "", "Researching online"},
        {ActionKind::Plan, "anything", "Planning…"},
        {ActionKind::Other, "", "Frob"},
        {ActionKind::Other, "x", "Frob: x"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(parser::phrase(step("Frob", c.detail, c.kind)), QString::fromUtf8(c.expected));
    }

    // With no steps, the headline comes from the spinner line's own word. Go, with two letters, is
    // too short and the 17-letter word too long, so both fall back to the general thinking text.
    EXPECT_EQ(parser::headline({}, true, u"* Compiling… (3s)"), QStringLiteral("Compiling…"));
    EXPECT_EQ(parser::headline({}, true, u"\u273B Go… (3s)"), QStringLiteral("Thinking…"));
    EXPECT_EQ(parser::headline({}, true, u"\u273B Abcdefghijklmnopq... (3s)"), QStringLiteral("Thinking…"));
    // A line with a word too short is passed over for the one above it.
    EXPECT_EQ(parser::headline({}, true, u"\u2722 Brewing...\n\u273B Go… (3s)\n"), QStringLiteral("Brewing…"));
    // The second argument decides the fallback: true gives the thinking text, false gives the idle
    // text even when a spinner word is there to read.
    EXPECT_EQ(parser::headline({}, true, u"nothing here"), QStringLiteral("Thinking…"));
    EXPECT_EQ(parser::headline({}, false, u"* Compiling…"), QStringLiteral("Working…"));
}

// The last mention wins, a unit letter scales the number in either case, and the total is capped
// at 100,000,000. A malformed number such as 1.2.3k gives 0, not a partial reading.
TEST(ClaudeActivityParser, TokenEstimates) {
    struct Case {
        const char16_t *screen;
        qint64 expected;
    };
    // U+212A is the Kelvin sign, whose lower case is a plain k, so 1.5 becomes 1500. In the spaced
    // case the 16 characters hold the digit 2 and 15 spaces; the 4 lies outside. A digit with a
    // combining accent is one character and not a number.
    const Case cases[] = {
        {u"12.3k tokens", 12300},
        {u"1,234 tokens", 1234},
        {u"2.5M tokens", 2500000},
        {u"999999999 tokens", 100000000},
        {u"1.2.3k tokens", 0},
        {u"5 tokens then 7 tokens", 7},
        {u"(12s \u00B7 \u2191 3.1K Tokens \u00B7 esc to interrupt)", 3100},
        {u"1.5\u212A tokens", 1500},
        {u"no count tokens", 0},
        {u"nothing", 0},
        // Only the 16 characters before the word count.
        {u"42               tokens", 2},
        {u"7\u0301 tokens", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.screen).toStdString());
        EXPECT_EQ(parser::extractTokens(QString::fromUtf16(c.screen)), c.expected);
    }

    // The unit g stands for a billion here: 0.05 times 1,000,000,000 is 50,000,000.
    EXPECT_EQ(parser::numberWithUnit(u" 0.05g "), 50000000);
    EXPECT_EQ(parser::numberWithUnit(u"k"), 0);
    EXPECT_EQ(parser::numberWithUnit(u"-3"), 0);
    EXPECT_EQ(parser::numberWithUnit(u"1e400"), 0);
    // Scaled by a billion this is 9.3e18, above the qint64 maximum of about 9.22e18. The result is
    // 0, not a wrapped or capped value.
    EXPECT_EQ(parser::numberWithUnit(u"9300000000B"), 0);
    EXPECT_EQ(parser::numberWithUnit(QString(33, u'1')), 0);
    // Trailing spaces are skipped, but the number must then end the text; a closing parenthesis
    // after it gives 0.
    EXPECT_EQ(parser::trailingNumberWithUnit(u"up 4k   "), 4000);
    EXPECT_EQ(parser::trailingNumberWithUnit(u"4k)"), 0);
}

// Only a number directly followed by a lone s counts, and the last one wins. Minutes are not
// added, so 1m 30s gives 30. Seven digits are accepted and eight are not.
TEST(ClaudeActivityParser, ElapsedSeconds) {
    struct Case {
        const char16_t *screen;
        std::optional<qint64> expected;
    };
    // The two multi-line cases fix how far up the search goes: six non-blank lines below the time
    // put it out of reach, five do not, and blank lines are not counted. Arabic-Indic digits read
    // as 34, while the half sign is no digit.
    const Case cases[] = {
        {u"(45s)", 45},
        {u"1m 30s", 30},
        {u"12sec", std::nullopt},
        {u"12 s", std::nullopt},
        {u"12345678s", std::nullopt},
        {u"1234567s", 1234567},
        {u"12s and 9s.", 9},
        {u"ends with 12", std::nullopt},
        {u"(45s)\nA\nB\nC\nD\nE\nF\n", std::nullopt},
        {u"(45s)\nA\n\n\nB\nC\nD\nE\n", 45},
        {u"\u0663\u0664s", 34},
        {u"\u00BDs", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.screen).toStdString());
        EXPECT_EQ(parser::extractElapsed(QString::fromUtf16(c.screen)), c.expected);
    }
}

// The result is the share used. When the text says how much is left, the value is turned round:
// 30% left gives 100 - 30 = 70. Values above 100 are capped, and the last usable mention wins.
TEST(ClaudeActivityParser, ContextPercent) {
    struct Case {
        const char16_t *screen;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {u"context: 45%", 45},
        {u"context 30% left", 70},
        {u"context left: 30%", 70},
        {u"Context low (8 %)", 8},
        {u"context: 12345%", 100},
        {u"context window is nearly full: 91%", std::nullopt},
        {u"Context left until auto-compact: 12%", std::nullopt},
        {u"context: 45% \u2026 context: 20%", 20},
        {u"context 10 files, 40%", 40},
        {u"no gauge", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.screen).toStdString());
        EXPECT_EQ(parser::extractContextPercent(QString::fromUtf16(c.screen)), c.expected);
    }
    // The 7 is skipped because no percent sign follows it; a space between number and sign is
    // allowed, so 9 is found.
    EXPECT_EQ(parser::firstPercent(u"a 7 b 9 %"), 9);
    EXPECT_EQ(parser::firstPercent(u"7"), std::nullopt);
}

// The parser reads at most the last 131,072 characters and 400 lines.
TEST(ClaudeActivityParser, BoundsOfWhatIsRead) {
    // A step only a bullet makes a step, on the first line of a screen of
    // exactly the limit, measured in characters (each flag is four units).
    const QString first = QStringLiteral("\u23FA Frobnicate(x)\n");
    // Units equal characters here because this line holds only single-unit characters: 16 with its
    // line break. The flag lines below cannot be counted this way.
    const qsizetype firstChars = first.size();
    // Long lines keep the line limit out of this check. After the first 16 characters, 395 lines
    // of 331 fit, which makes 396 line breaks, under the 400 asserted below.
    const qsizetype perLine = 330;
    QString body;
    qsizetype chars = firstChars;
    while (chars + perLine + 1 <= 131072) {
        body += repeated(QStringLiteral("🇫🇷"), perLine) + u'\n';
        chars += perLine + 1;
    }
    // The screen ends in the working marker, so its steps are current.
    const QString marker = QStringLiteral("esc to interrupt");
    // Fills the screen to exactly 131,072 characters. The loop stops at 130,761, leaving 311: 295
    // of filler and 16 of marker. If the line length changes, the rest must still have room for
    // the marker.
    body += QString(131072 - chars - marker.size(), u'x') + marker;
    const QString atLimit = first + body;
    ASSERT_LT(atLimit.count(u'\n'), 400);
    EXPECT_EQ(parser::parse(atLimit).actions, QList<ActivityAction>{step("Frobnicate", "x", ActionKind::Other)});
    // One character more pushes the bullet out, and without it no step.
    EXPECT_TRUE(parser::parse(atLimit + u'x').actions.isEmpty());

    // From here on this local name hides the step() helper, so expected actions can no longer be
    // built with it in this test.
    const QString step = QStringLiteral("\u23FA Bash(make)");
    // 399 line breaks make 400 lines, with the step on the first of them, just inside the limit.
    // One more break makes 401 and pushes it out; blank lines count here, unlike in the elapsed
    // search.
    EXPECT_EQ(parser::parse(step + QString(399, u'\n') + marker).actions.size(), 1);
    EXPECT_TRUE(parser::parse(step + QString(400, u'\n') + marker).actions.isEmpty());
}

// Whatever a screen holds, reading it stays within the promised bounds.
TEST(ClaudeActivityParser, AnyScreenGivesAnActivityWithinBounds) {
    // The pieces are fragments that the parser gives meaning to, mixed with hard text: a combining
    // accent, joined emoji, a control character and a lone surrogate that is not valid UTF-16.
    const QStringList pieces{
        QStringLiteral("\u23FA "),
        QStringLiteral("Bash("),
        QStringLiteral("Task("),
        QStringLiteral("Frob("),
        QStringLiteral(")"),
        QStringLiteral("\n"),
        QStringLiteral("\r\n"),
        QStringLiteral(" "),
        QStringLiteral("12"),
        QStringLiteral("9999999999"),
        QStringLiteral("s"),
        QStringLiteral("%"),
        QStringLiteral("k tokens"),
        QStringLiteral("context"),
        QStringLiteral(" left"),
        QStringLiteral("\u2026"),
        QStringLiteral("esc to interrupt"),
        QStringLiteral("\u2502"),
        QStringLiteral("\u256D"),
        QStringLiteral("> "),
        QStringLiteral("e\u0301"),
        QStringLiteral("🇫🇷"),
        QStringLiteral("👩‍💻"),
        QStringLiteral("\u00BD"),
        QStringLiteral("file_path: \"/a/b/c\""),
        QStringLiteral("\t"),
        QString(QChar(0xD800)),
    };
    // The fixed seed gives the same 500 screens on each run, so a failure can be repeated.
    // Changing the pieces or their order changes the screens.
    QRandomGenerator random(1212);
    for (int round = 0; round < 500; ++round) {
        QString screen;
        // The upper bound is exclusive, so a screen has 0 to 119 pieces and may be empty.
        const int length = random.bounded(0, 120);
        for (int i = 0; i < length; ++i) {
            screen += pieces[random.bounded(pieces.size())];
        }
        const WorkerActivity result = parser::parse(screen);
        ASSERT_LE(result.actions.size(), 6);
        ASSERT_LE(result.agents.size(), 12);
        // The flag must agree with the agent list for any input, the same rule the activity()
        // helper applies to expected values.
        ASSERT_EQ(result.isWorkflow, !result.agents.isEmpty());
        ASSERT_GE(result.tokenEstimate, 0);
        ASSERT_LE(result.tokenEstimate, 100000000);
        if (result.contextPercent) {
            ASSERT_GE(*result.contextPercent, 0);
            ASSERT_LE(*result.contextPercent, 100);
        }
        for (const ActivityAction &action : result.actions) {
            // Counts characters, not units, and allows 49: a detail of 48 plus the ellipsis added
            // when it is cut.
            ASSERT_LE(korvane::text::characterCount(action.detail), 49);
        }
    }
}
