// Reading what the model answers and deciding what to do with it: supervision
// decisions, the intervention governor, the filters of verification commands
// and definitions of done, grades, task plans and summary bullets.
#include "Services/ClickSynthesizer.h"
#include "Services/GoalEngine.h"
#include "Services/InterventionGovernor.h"
#include "Services/TaskDecomposition.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <limits>
#include <tuple>

using korvane::CompletionGrade;
using korvane::GoalEngine;
using korvane::InterventionGovernor;
using korvane::InterventionVerdict;
using korvane::SupervisionDecision;
namespace Plan = korvane::SequentialTaskPlan;

namespace korvane {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type it prints. Moved to the unnamed namespace below, it would no longer be found, and a failed
// comparison would lose this readable form.
void PrintTo(const SupervisionDecision &d, std::ostream *out) {
    *out << "{complete " << d.complete << ", progress " << d.progress << ", summary \"" << d.summary.toStdString()
         << "\", intervention \"" << d.intervention.toStdString() << "\", tests [";
    for (const auto &test : d.tests) {
        *out << '"' << test.name.toStdString() << "\":" << test.passed << ' ';
    }
    *out << "], spawn \"" << d.spawn.toStdString() << "\", handoff " << d.handoffTo << " \""
         << d.handoffMessage.toStdString() << "\"}";
}

// Found the same way as the printer above. It is reached when a comparison of grades fails, also
// through the std::optional that parseGrade returns.
void PrintTo(const CompletionGrade &g, std::ostream *out) {
    *out << "{passed " << g.passed << ", evidence \"" << g.evidence.toStdString() << "\", missing \""
         << g.missing.toStdString() << "\"}";
}

} // namespace korvane

namespace {

// One character long, so a text cut at 240 and marked with it has 241 characters: the mark comes
// on top of the limit.
const QString kEllipsis = QStringLiteral("\u2026");

// Builds inputs just over or at a limit, and the expected cut from the same pattern. A count below
// 1 gives an empty string.
QString repeatedPattern(const QString &pattern, int count) {
    return pattern.repeated(count);
}

// The decision a reply with none of the keys gives, changed by `edit`.
SupervisionDecision decided(const std::function<void(SupervisionDecision &)> &edit = {}) {
    // Apart from the summary, the fields keep the defaults of the struct. Changing one of those
    // defaults therefore changes what nearly every row of the supervision table expects.
    SupervisionDecision decision;
    // This is the text a missing, null or blank summary is replaced with, so it belongs to the
    // expectation even where a row is about another key.
    decision.summary = QStringLiteral("Working\u2026");
    // An empty std::function tests false here; calling it would throw std::bad_function_call.
    if (edit) {
        edit(decision);
    }
    return decision;
}

// A JSON list of `count` test entries named t1, t2, …; entry `blank` (1-based)
// has a name of spaces.
QString testEntries(int count, int blank) {
    QStringList entries;
    // Counting from 1 keeps the number in the name equal to `blank`. Passing 0 for `blank` matches
    // no entry, so every entry gets a real name.
    for (int i = 1; i <= count; ++i) {
        entries << QStringLiteral("{\"name\":\"%1\",\"passed\":true}")
                       .arg(i == blank ? QStringLiteral("   ") : "t" + QString::number(i));
    }
    // The closing bracket is the last character, and the row with a ninth test relies on that: it
    // chops one character off and appends another entry.
    return "[" + entries.join(',') + "]";
}

} // namespace

// Separates two kinds of bad input. A missing, null or out-of-range value falls back or is clamped
// and the rest of the reply still counts, while a value of the wrong type rejects the whole reply.
TEST(SupervisionReplies, ReadIntoADecisionOrNothing) {
    struct Row {
        const char *name;
        QString json;
        // std::nullopt means the reply as a whole is refused, which differs from a decision made
        // of defaults such as the one for "{}".
        std::optional<SupervisionDecision> expected;
    };
    // Longer than the limit of 100 for a test name; the next two exceed the limits of 500 for an
    // intervention and 300 for a spawn. These cuts add no ellipsis, unlike those of grades and
    // definitions of done.
    const QString name150 = repeatedPattern("n", 150);
    const QString text501 = repeatedPattern("i", 501);
    const QString text400 = repeatedPattern("s", 400);
    // In the folded intervention each line break character becomes a blank of its own, so "\r\n"
    // leaves two blanks before "fix c". Of ten tests the first eight are taken and the blank third
    // is then dropped, which leaves seven; t9 does not move up. A handoff needs both a target
    // above 0 and a message that is not blank, otherwise both fields stay at their defaults. A
    // target of 2.0 is an integer, but 2.5 is a wrong type.
    const QList<Row> rows = {
        {"no keys", "{}", decided()},
        {"negative progress", R"({"progress":-5})", decided()},
        {"progress over 100", R"({"progress":100.5})", decided([](auto &d) { d.progress = 100; })},
        {"fraction kept", R"({"progress":62.5})", decided([](auto &d) { d.progress = 62.5; })},
        {"integer progress", R"({"progress":75})", decided([](auto &d) { d.progress = 75; })},
        {"null progress", R"({"progress":null})", decided()},
        {"progress as text", R"({"progress":"75"})", std::nullopt},
        {"complete", R"({"complete":true,"summary":"  Done.  "})", decided([](auto &d) {
             d.complete = true;
             d.summary = "Done.";
         })},
        {"complete as a number", R"({"complete":1})", std::nullopt},
        {"null complete", R"({"complete":null})", decided()},
        {"blank summary", R"({"summary":" \n\t "})", decided()},
        {"two-line summary", R"({"summary":"one\ntwo\n"})", decided([](auto &d) { d.summary = "one\ntwo"; })},
        {"intervention folded", R"({"intervention":"  fix a\nfix b\r\nfix c  "})",
         decided([](auto &d) { d.intervention = "fix a fix b  fix c"; })},
        {"intervention capped", "{\"intervention\":\"" + text501 + "\"}",
         decided([&](auto &d) { d.intervention = text501.left(500); })},
        {"spawn capped", "{\"spawn\":\"" + text400 + "\"}", decided([&](auto &d) { d.spawn = text400.left(300); })},
        {"eight of ten tests, one blank", "{\"tests\":" + testEntries(10, 3) + "}", decided([](auto &d) {
             for (int i : {1, 2, 4, 5, 6, 7, 8}) {
                 d.tests.append({"t" + QString::number(i), true});
             }
         })},
        {"long name, no flag", "{\"tests\":[{\"name\":\"" + name150 + "\"}]}", decided([&](auto &d) {
             d.tests = {{name150.left(100), false}};
         })},
        {"test entry not an object", R"({"tests":["ran npm test"]})", std::nullopt},
        {"null test entry", R"({"tests":[{"name":"a"},null]})", std::nullopt},
        // Entries past the eighth are not kept, but still read.
        {"wrong type in a ninth test", "{\"tests\":" + testEntries(8, 0).chopped(1) + R"(,{"passed":"yes"}]})",
         std::nullopt},
        {"handoff", R"({"handoffTo":2,"handoffMessage":" Use content/menu.json\n"})", decided([](auto &d) {
             d.handoffTo = 2;
             d.handoffMessage = "Use content/menu.json";
         })},
        {"handoff written 2.0", R"({"handoffTo":2.0,"handoffMessage":"m"})", decided([](auto &d) {
             d.handoffTo = 2;
             d.handoffMessage = "m";
         })},
        {"handoff without a message", R"({"handoffTo":2,"handoffMessage":" \n "})", decided()},
        {"handoff to 0", R"({"handoffTo":0,"handoffMessage":"m"})", decided()},
        {"handoff to -1", R"({"handoffTo":-1,"handoffMessage":"m"})", decided()},
        {"message without a target", R"({"handoffMessage":"m"})", decided()},
        {"fractional target", R"({"handoffTo":2.5,"handoffMessage":"m"})", std::nullopt},
        {"not JSON", "{\"complete\":", std::nullopt},
    };
    for (const Row &row : rows) {
        // Comparing the optionals covers refusal and content in one check. The name is streamed
        // because the loop would otherwise not tell which row failed.
        EXPECT_EQ(GoalEngine::parseSupervision(row.json), row.expected) << row.name;
    }
}

// The order the rows prove: a blank proposal, a completed goal or a missing agent gives skip; then
// comes the cap, then typing or a busy agent, then the cooldown. Where several conditions hold in
// one row, the expected verdict is that of the earliest. Reordering the checks in decide breaks
// these rows first.
TEST(InterventionGovernor, DecidesInItsFixedOrder) {
    // A cooldown of 20 seconds and a cap of 4 interventions. The rows around these limits (19.9 s
    // and 20 s, counts 3 and 4) have to move along if the numbers change.
    const InterventionGovernor governor{20, 4};
    // The time is handed to decide as an argument, so a fixed moment makes the cooldown rows exact
    // and independent of the clock.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    // Stands for an intervention so long ago that the cooldown cannot apply, which lets a row test
    // the other conditions alone.
    const QDateTime distantPast = QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    struct Row {
        const char *name;
        QString proposed;
        bool complete = false;
        bool agentRunning = true;
        bool userTyping = false;
        bool agentBusy = false;
        // Compared with `now`: the cooldown is over at exactly 20 seconds, so -20 s sends and
        // -19.9 s does not. A time 5 seconds ahead of `now` still counts as cooling down.
        QDateTime lastAt;
        // Compared with the proposal after both are normalized, so case, runs of blanks and
        // closing marks make no difference, but one added letter does.
        QString lastText;
        int count = 0;
        InterventionVerdict expected;
    };
    // Two of the rows turn on details of normalize. "Run the tests !" keeps a blank at its end
    // once the mark is gone, so it differs from "run the tests" and is sent. "?!" becomes empty on
    // both sides, and an empty text is not taken as a duplicate, so it is sent as well.
    const QList<Row> rows = {
        {"blank proposal", " \n\t ", false, true, true, true, now, "", 9, InterventionVerdict::skip},
        {"complete beats the cap", "Run the tests", true, true, false, false, distantPast, "", 4,
         InterventionVerdict::skip},
        {"no agent beats the cap", "Run the tests", false, false, false, false, distantPast, "", 4,
         InterventionVerdict::skip},
        {"cap beats typing and cooldown", "Run the tests", false, true, true, true, now, "", 4,
         InterventionVerdict::capReached},
        {"one below the cap goes on", "Run the tests", false, true, false, false, distantPast, "", 3,
         InterventionVerdict::send},
        {"typing during the cooldown", "Run the tests", false, true, true, false, now, "", 0,
         InterventionVerdict::deferred},
        {"agent busy", "Run the tests", false, true, false, true, distantPast, "", 0, InterventionVerdict::deferred},
        {"19.9 s ago", "Run the tests", false, true, false, false, now.addMSecs(-19'900), "", 0,
         InterventionVerdict::coolingDown},
        {"exactly 20 s ago", "Run the tests", false, true, false, false, now.addSecs(-20), "", 0,
         InterventionVerdict::send},
        {"last one in the future", "Run the tests", false, true, false, false, now.addSecs(5), "", 0,
         InterventionVerdict::coolingDown},
        {"same words, other case and blanks", "  run  THE\ttests!! ", false, true, false, false, distantPast,
         "Run the tests.", 1, InterventionVerdict::duplicate},
        {"trailing ellipsis", "Run the tests\u2026", false, true, false, false, distantPast, "run the tests?", 1,
         InterventionVerdict::duplicate},
        {"a plural", "Run the test", false, true, false, false, distantPast, "Run the tests", 1,
         InterventionVerdict::send},
        {"space before the mark", "Run the tests !", false, true, false, false, distantPast, "Run the tests", 1,
         InterventionVerdict::send},
        {"punctuation only", "?!", false, true, false, false, distantPast, "?!", 1, InterventionVerdict::send},
    };
    for (const Row &row : rows) {
        // The three flags after `complete` and the proposal are plain bools in a row, so a swapped
        // pair would compile. Keep this order equal to that of the fields in Row.
        EXPECT_EQ(governor.decide(row.proposed, row.complete, row.agentRunning, row.userTyping, row.agentBusy, now,
                                  row.lastAt, row.lastText, row.count),
                  row.expected)
            << row.name;
    }
}

TEST(InterventionGovernor, NormalizesCaseBlanksAndClosingMarks) {
    // Trimming comes before the closing marks are taken off, and nothing is trimmed afterwards:
    // "Run it !" ends as "run it " with its blank. Line breaks and tabs fold into single blanks
    // like spaces. Lower-casing also covers letters beyond ASCII, as the accented row shows.
    const QList<std::pair<QString, QString>> rows = {
        {"  Fix   THE build\u2026", "fix the build"},
        {"Line one\n\n\tline two.", "line one line two"},
        {"Run it !", "run it "},
        {"...?!\u2026", ""},
        {"\u00C9T\u00C9 done", "\u00E9t\u00E9 done"},
        {"", ""},
    };
    for (const auto &[text, expected] : rows) {
        EXPECT_EQ(InterventionGovernor::normalize(text), expected) << text.toStdString();
    }
}

// The filter refuses instead of repairing: apart from trimming the outer blanks it returns the
// command as it was proposed or nothing at all. A command shortened or rewritten here could do
// something else than the model meant.
TEST(VerificationReplies, CommandFilterAcceptsOnlyOnePlainToolRun) {
    // Five characters of "make " plus 75 make exactly 80, the limit passed below. One character
    // more is refused, not cut.
    const QString long80 = "make " + repeatedPattern("a", 75);
    // The tool name has to match in case, so "Npm test" fails, while "unknown" is refused in mixed
    // case and even inside a longer word. Five words pass and six do not: "npm run test a b"
    // against "npm run test a b c". Inner double blanks survive, but an inner tab, a quote, a
    // pipe, an ampersand or a letter outside ASCII is refused.
    const QList<std::pair<QString, std::optional<QString>>> rows = {
        {"swift test", "swift test"},
        {"./gradlew build", "./gradlew build"},
        {"go test ./...", "go test ./..."},
        {"brazil-build release", "brazil-build release"},
        {" \n npm  test \n", "npm  test"},
        {"UNKNOWN", std::nullopt},
        {"  unknown\n", std::nullopt},
        {"make test-Unknown-target", std::nullopt},
        {"Npm test", std::nullopt},
        {"npm FIND", std::nullopt},
        {"rm -rf build", std::nullopt},
        {"npm test && rm x", std::nullopt},
        {"npm test | tee log", std::nullopt},
        {"pytest -k \"cart\"", std::nullopt},
        {"npm run test a b c", std::nullopt},
        {"npm run test a b", "npm run test a b"},
        {"npm test\t--ci", std::nullopt},
        {"cargo test caf\u00E9", std::nullopt},
        {long80, long80},
        {long80 + "a", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &[proposed, expected] : rows) {
        EXPECT_EQ(GoalEngine::sanitizeVerifyCommand(proposed, 80), expected) << proposed.toStdString();
    }
    // Pins the sizes of both lists, so adding or removing an entry fails here until the number is
    // updated on purpose.
    EXPECT_EQ(GoalEngine::allowedVerifyBinaries().size(), 25);
    EXPECT_EQ(GoalEngine::deniedVerifyTokens().size(), 33);
}

// Unlike the command filter, this one may change the text: it takes off wrapping quotes and
// backticks, folds line breaks and shortens. It refuses replies that are too short or that say the
// model does not know.
TEST(VerificationReplies, DefinitionOfDoneIsOneCleanSentence) {
    const QString long300 = repeatedPattern("x", 300);
    // Quotes come off after the outer trim, and the text is not trimmed again, so blanks inside
    // the quotes stay. Both layers of a backtick around a quote go. Eight characters are the least
    // that is accepted: "1234567" gives nothing and "12345678" passes. The refusal phrases match
    // without regard to case, at the start of the trimmed reply in these rows.
    const QList<std::pair<QString, std::optional<QString>>> rows = {
        {"`\"npm test passes\"`", "npm test passes"},
        {"\" npm test passes \"", " npm test passes "},
        {"'npm test\npasses'\r", "npm test passes"},
        {"1234567", std::nullopt},
        {"12345678", "12345678"},
        {"I CAN'T tell what done means", std::nullopt},
        {"  i cannot say", std::nullopt},
        {"Unknown yet", std::nullopt},
        {"I'm sorry, no", std::nullopt},
        {long300, long300.left(240) + kEllipsis},
    };
    for (const auto &[reply, expected] : rows) {
        // With the limit of 240 the 300 characters become 240 plus the ellipsis.
        EXPECT_EQ(GoalEngine::sanitizeDoneWhen(reply, 240), expected) << reply.toStdString();
    }
}

// A verdict that is absent, null or text gives no grade at all, so a caller can tell "not graded"
// from "failed". Supervision is more lenient: there a null `complete` falls back to its default.
TEST(VerificationReplies, GradesNeedTheirVerdict) {
    // One character over the limit of 200, the smallest input that has to be cut and marked.
    const QString long201 = repeatedPattern("e", 201);
    // Evidence and missing are optional and become empty, yet a wrong type in either still rejects
    // a reply whose verdict is readable, as with the 5 in the last row.
    const QList<std::pair<QString, std::optional<CompletionGrade>>> rows = {
        {R"({"passed":true})", CompletionGrade{true, "", ""}},
        {R"({"passed":false,"evidence":" 3 failing\ntests \r\n","missing":"\tfix the total "})",
         CompletionGrade{false, "3 failing tests", "fix the total"}},
        {"{\"passed\":true,\"evidence\":\"" + long201 + "\"}",
         CompletionGrade{true, long201.left(200) + kEllipsis, ""}},
        {R"({"evidence":"ok"})", std::nullopt},
        {R"({"passed":null})", std::nullopt},
        {R"({"passed":"true"})", std::nullopt},
        {R"({"passed":true,"missing":5})", std::nullopt},
    };
    for (const auto &[json, expected] : rows) {
        EXPECT_EQ(GoalEngine::parseGrade(json), expected) << json.toStdString();
    }
}

TEST(TaskPlanReplies, ReadAsOneToEightPendingTasks) {
    // The one arg call fills both places marked %1, so task(3) has the title T3 and the
    // instruction "Do 3".
    const auto task = [](int i) { return QStringLiteral("{\"title\":\"T%1\",\"instruction\":\"Do %1\"}").arg(i); };
    QStringList ten;
    // Two more than a plan keeps, to show that the surplus is cut and does not make the reply
    // invalid.
    for (int i = 1; i <= 10; ++i) {
        ten << task(i);
    }
    struct Row {
        const char *name;
        QString reply;
        // Title and instruction of each task, in order; none: no plan.
        std::optional<QList<std::pair<QString, QString>>> expected;
    };
    // The array is the slice from the first "[" to the last "]". This skips prose and code fences,
    // but with two arrays the slice also holds the " and " between them and is no valid JSON. A
    // missing title rejects the reply, while a blank one becomes "Untitled task". A blank
    // instruction drops just its own task, and a reply left without tasks is no plan.
    const QList<Row> rows = {
        {"fenced with prose", "Here:\n```json\n[" + task(1) + "]\n```\nDone", {{{"T1", "Do 1"}}}},
        {"two arrays", "[" + task(1) + "] and [" + task(2) + "]", std::nullopt},
        {"] before [", "] oops [", std::nullopt},
        {"no brackets", task(1), std::nullopt},
        {"ten give eight",
         "[" + ten.join(',') + "]",
         {{{"T1", "Do 1"},
           {"T2", "Do 2"},
           {"T3", "Do 3"},
           {"T4", "Do 4"},
           {"T5", "Do 5"},
           {"T6", "Do 6"},
           {"T7", "Do 7"},
           {"T8", "Do 8"}}}},
        {"missing title spoils all", "[" + task(1) + R"(,{"instruction":"x"}])", std::nullopt},
        {"null entry spoils all", "[" + task(1) + ",null]", std::nullopt},
        {"number as title", R"([{"title":1,"instruction":"x"}])", std::nullopt},
        {"blank instruction skipped, blank title named",
         R"([{"title":"A","instruction":" \n "},{"title":" ","instruction":" Go\n"},{"title":"C","instruction":"c"}])",
         {{{"Untitled task", "Go"}, {"C", "c"}}}},
        {"only blank instructions", R"([{"title":"A","instruction":""}])", std::nullopt},
        {"an array of strings", R"(["a","b"])", std::nullopt},
    };
    for (const Row &row : rows) {
        const auto plan = Plan::parseTasks(row.reply);
        // Fatal on purpose: the lines below dereference both optionals, which is valid only if
        // they agree on having a value.
        ASSERT_EQ(plan.has_value(), row.expected.has_value()) << row.name;
        if (!plan) {
            continue;
        }
        // Also fatal, since the loop indexes the expected list by the size of the parsed one.
        ASSERT_EQ(plan->size(), row.expected->size()) << row.name;
        for (qsizetype i = 0; i < plan->size(); ++i) {
            const Plan::Task &t = plan->at(i);
            // Numbers are given after blank tasks are dropped. In the row with the blank
            // instruction, "Go" is second in the reply but gets index 1, so positions and indexes
            // stay in step.
            EXPECT_EQ(t.index, i + 1) << row.name;
            EXPECT_EQ(std::pair(t.title, t.instruction), row.expected->at(i)) << row.name;
            EXPECT_EQ(t.status, Plan::Status::pending) << row.name;
            EXPECT_FALSE(t.id.isNull()) << row.name;
        }
    }
    // The inner "]" must not end the slice early, which is why the last closing bracket counts and
    // not the first.
    EXPECT_EQ(Plan::extractJSONArray("x [ {\"a\": [1]} ] y"), QString("[ {\"a\": [1]} ]"));
    EXPECT_EQ(Plan::extractJSONArray("[1, 2"), std::nullopt);
}

// The plan functions hand back a changed plan next to their result, so the test carries the
// returned plan from step to step. A caller that kept the old plan would lose the progress.
TEST(TaskPlanReplies, PlansMoveForwardOneTaskAtATime) {
    using Plan::Status;
    const auto plan = [](std::initializer_list<Status> statuses) {
        Plan::Plan tasks;
        for (Status status : statuses) {
            // Indexes start at 1, so the size before the append plus one is the index of the new
            // task.
            const int index = static_cast<int>(tasks.size()) + 1;
            // Each call makes fresh ids, so two plans built from the same statuses are not
            // interchangeable. Comparisons of whole plans below therefore use the same object or
            // its copy.
            tasks.append({QUuid::createUuid(), index, "T" + QString::number(index), "Do it", status});
        }
        return tasks;
    };
    const auto statuses = [](const Plan::Plan &tasks) {
        QList<Status> list;
        for (const auto &task : tasks) {
            list.append(task.status);
        }
        return list;
    };
    // Reduces the variant to a number: the index of the task to run next, or 0 if it holds
    // anything other than Next. No task has index 0, so the two cannot be confused.
    const auto nextIndex = [](const Plan::Advance &advance) {
        const auto *next = std::get_if<Plan::Next>(&advance);
        return next ? next->task.index : 0;
    };
    // Dispatching a fresh plan starts task 1.
    const auto [started, first] = Plan::dispatchNext(plan({Status::pending, Status::pending, Status::pending}));
    // Guards the dereferences that follow; a plan with pending tasks has to yield one.
    ASSERT_TRUE(first);
    EXPECT_EQ(first->index, 1);
    EXPECT_EQ(first->status, Status::inProgress);
    // The new status has to show in the returned plan too, not just in the returned task, because
    // the next call to advance looks for the task in progress there.
    EXPECT_EQ(statuses(started), QList<Status>({Status::inProgress, Status::pending, Status::pending}));

    struct Step {
        bool verified;
        QList<Status> after;
        int next; // 0: finished
    };
    // A verified task becomes completed and an unverified one blocked; either way the next pending
    // task starts. After the second step task 2 stays blocked and is not tried again, and the plan
    // can still finish. The fourth step repeats the third to show that advancing a finished plan
    // changes nothing.
    const QList<Step> steps = {
        {true, {Status::completed, Status::inProgress, Status::pending}, 2},
        {false, {Status::completed, Status::blocked, Status::inProgress}, 3},
        {true, {Status::completed, Status::blocked, Status::completed}, 0},
        {true, {Status::completed, Status::blocked, Status::completed}, 0},
    };
    Plan::Plan moving = started;
    for (const Step &step : steps) {
        auto [after, advanced] = Plan::advance(moving, step.verified);
        EXPECT_EQ(statuses(after), step.after);
        EXPECT_EQ(nextIndex(advanced), step.next);
        if (step.next != 0) {
            // The task handed out has to equal its entry in the plan, status included. The index
            // counts from 1 and the list from 0, hence the minus one. std::get throws if the plan
            // finished instead, so the check on step.next comes first.
            EXPECT_EQ(std::get<Plan::Next>(advanced).task, after.at(step.next - 1));
        }
        moving = after;
    }

    // Nothing in progress: the first pending task is dispatched, nothing
    // closed.
    const auto [resumed, advanced] = Plan::advance(plan({Status::completed, Status::pending}), false);
    // The verdict passed in was false, yet no task becomes blocked: a verdict applies to a task in
    // progress, and there is none.
    EXPECT_EQ(statuses(resumed), QList<Status>({Status::completed, Status::inProgress}));
    EXPECT_EQ(nextIndex(advanced), 2);

    // Blocked counts as settled here, so a plan without pending tasks has nothing to dispatch even
    // though not everything was completed.
    const Plan::Plan done = plan({Status::completed, Status::blocked});
    const auto [unchanged, none] = Plan::dispatchNext(done);
    EXPECT_EQ(unchanged, done);
    EXPECT_FALSE(none);
    // With two tasks in progress just the first is completed, so one call closes one task.
    EXPECT_EQ(statuses(Plan::completeCurrent(plan({Status::completed, Status::inProgress, Status::inProgress}))),
              QList<Status>({Status::completed, Status::completed, Status::inProgress}));
}

TEST(SummaryBullets, MarkersSentencesAndLineBreaks) {
    struct Row {
        const char *name;
        QString text;
        // Counts bullets that are kept. Blank lines use up no place, and 0 gives an empty list.
        int maxBullets;
        QStringList expected;
    };
    // A dash or dot needs a blank after it to count as a marker, but a number does not: "-glued"
    // stays whole while "3.5 percent done" loses its "3.". Numbers of one or two digits are
    // markers, so "123. many" is kept. A lone "1." becomes empty and is dropped, whereas a lone
    // "-" stays as text. Several sentences on a single line are split and lose their closing
    // marks; a single sentence keeps its own.
    const QList<Row> rows = {
        {"five markers and a blank line",
         "- one\n* two\n\n\u2022 three\n\u00B7 four\n\u2013 five",
         6,
         {"one", "two", "three", "four", "five"}},
        {"numbers", "1. one\n2) two\n10. ten\n123. many", 6, {"one", "two", "ten", "123. many"}},
        {"hyphen then number",
         "- 1. both go\n-glued\n\u2022glued\n-\n1.",
         6,
         {"both go", "-glued", "\u2022glued", "-"}},
        {"decimal number", "3.5 percent done\nsecond", 6, {"5 percent done", "second"}},
        {"other numerals",
         "\u00BD. half\n\u2460) circled\n\u4E94. five\n\u0663. arabic\nab. letters",
         6,
         {"half", "circled", "five", "arabic", "ab. letters"}},
        {"three sentences", "Built it. Tests pass! Ship it?", 6, {"Built it", "Tests pass", "Ship it"}},
        {"one sentence keeps its mark", "  Built the cart page.  ", 6, {"Built the cart page."}},
        {"number inside a sentence", "Bumped to 2.1 today. Done.", 6, {"Bumped to 2.1 today", "Done"}},
        {"carriage returns only", "- a\r- b\r\n- c", 6, {"a", "b", "c"}},
        {"other line breaks", "a\u2028b\u2029c\vd\fe\u0085f", 6, {"a", "b", "c", "d", "e", "f"}},
        {"first six of eight", "a\n\nb\n\nc\n\nd\n\ne\n\nf\n\ng\n\nh", 6, {"a", "b", "c", "d", "e", "f"}},
        {"no bullets wanted", "a\nb", 0, {}},
        {"blank", " \n\t ", 6, {}},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(GoalEngine::summaryBullets(row.text, row.maxBullets), row.expected) << row.name;
    }

    // Markers and trims of one line.
    EXPECT_EQ(GoalEngine::stripBulletMarker("\u00A0\t- a \u3000"), "a");
    // One blank goes with the dash, and the second then stands before the number and hides it, so
    // "1." stays. With a single blank, as in "- 1. both go" above, both markers go.
    EXPECT_EQ(GoalEngine::stripBulletMarker("-  1. spaced"), "1. spaced");
    EXPECT_EQ(GoalEngine::stripBulletMarker("(1) aside"), "(1) aside");
    // At most one dash is taken per line; what follows it is treated as text.
    EXPECT_EQ(GoalEngine::stripBulletMarker("- - twice"), "- twice");
    // A closing mark glued to a letter or a carriage return ends no sentence;
    // the blank after an end opens the next one and is trimmed with it.
    EXPECT_EQ(GoalEngine::splitSentences("v1.2 is out.\rNext.\tThen...  done"),
              QStringList({"v1.2 is out.\rNext", "Then", "done"}));
    // Nothing but marks and blanks leaves no sentence, and no empty strings are returned in their
    // place.
    EXPECT_EQ(GoalEngine::splitSentences(" ?! . "), QStringList());
}

TEST(SplitReplies, KeepTrimmedInstructionsOfTheTerminalsPassedIn) {
    using Map = QMap<int, QString>;
    struct Row {
        const char *name;
        QString json;
        // The terminal numbers the caller passes in. A key that reads as a number but is not in
        // this set, such as 7 in the first row, is dropped with its instruction.
        QSet<int> numbers;
        std::optional<Map> expected;
    };
    // Bad keys and bad values are treated differently. A key that is no number or not in the set
    // loses its own entry, but a value of the wrong type, null included, rejects the reply. "01"
    // and "+2" read as 1 and 2, while " 1" and "1.0" do not. If no entry survives, the result is
    // nothing and not an empty map.
    const QList<Row> rows = {
        {"bad keys and blank values dropped",
         R"({"assignments":{"1":"  build it \n","2":"   ","7":"x","T3":"y"},"note":1})",
         {1, 2, 3},
         Map{{1, "build it"}}},
        {"leading zero and plus sign", R"({"assignments":{"01":"a","+2":"b"}})", {1, 2}, Map{{1, "a"}, {2, "b"}}},
        {"spaces, fractions, empty key",
         R"({"assignments":{" 1":"a","1.0":"b","":"c","-1":"d"}})",
         {1, -1},
         Map{{-1, "d"}}},
        {"nothing survives", R"({"assignments":{"9":"a"}})", {1, 2}, std::nullopt},
        {"a number among the values", R"({"assignments":{"1":"a","2":3}})", {1, 2}, std::nullopt},
        {"a null among the values", R"({"assignments":{"1":"a","2":null}})", {1, 2}, std::nullopt},
        {"an array in its place", R"({"assignments":["a","b"]})", {1, 2}, std::nullopt},
        {"absent", R"({"routes":{"1":"a"}})", {1}, std::nullopt},
        {"null", R"({"assignments":null})", {1}, std::nullopt},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(GoalEngine::parseSplitInstructions(row.json, row.numbers), row.expected) << row.name;
    }
}

TEST(PlanningReplies, QuestionsKeepTheirOwnOrderOfFirstDropCut) {
    // Options are cut at 60 characters, so this one loses 20.
    const QString option80 = repeatedPattern("o", 80);
    const auto parsed = GoalEngine::parseClarifyingQuestions(
        "{\"questions\":[{\"question\":\" Name? \",\"options\":[\"A\",\"\",\"  \",\"" + option80 +
        "\",\"E\",\"F\"],\"multiSelect\":true},{\"question\":\" \\n \"},{\"question\":\"Platform?\","
        "\"options\":[]},{\"question\":\"" +
        repeatedPattern("q", 250) +
        "\"},{\"question\":\"Auth?\"},{\"question\":\"Sixth?\"},{\"question\":\"Seventh?\"}]}");
    // The loop below dereferences the result, so the test has to stop here if the reply was
    // refused.
    ASSERT_TRUE(parsed);
    // Tuples leave out the id, which the reply does not supply and which cannot be predicted; it
    // is only checked for not being null.
    QList<std::tuple<QString, QStringList, bool>> got;
    for (const auto &question : *parsed) {
        got.append({question.question, question.options, question.multiSelect});
        EXPECT_FALSE(question.id.isNull());
    }
    // The question of blanks is dropped and "Sixth?" does not take its place. Among the options
    // the empty string goes, but the one of two blanks stays as it is, because options are not
    // trimmed, and "E" and "F" are left out. A missing multiSelect reads as false.
    const QList<std::tuple<QString, QStringList, bool>> expected = {
        {"Name?", {"A", "  ", option80.left(60)}, true},
        {"Platform?", {}, false},
        {repeatedPattern("q", 200), {}, false},
        {"Auth?", {}, false},
    };
    EXPECT_EQ(got, expected);

    // No questions is a valid answer and gives an empty list, with the key empty or absent. The
    // split and project plan readers treat a lack of entries as a refusal instead.
    EXPECT_EQ(GoalEngine::parseClarifyingQuestions(R"({"questions":[]})"), QList<korvane::ClarifyingQuestion>());
    EXPECT_EQ(GoalEngine::parseClarifyingQuestions(R"({"other":1})"), QList<korvane::ClarifyingQuestion>());
    // One bad entry rejects the whole list, even if the other questions are readable.
    for (const char *unreadable : {R"({"questions":[{"question":"a","multiSelect":"yes"}]})",
                                   R"({"questions":[{"question":"a","options":["x",2]}]})",
                                   R"({"questions":[{"question":"a"},null]})", R"({"questions":{"question":"a"}})"}) {
        EXPECT_EQ(GoalEngine::parseClarifyingQuestions(unreadable), std::nullopt) << unreadable;
    }
}

TEST(PlanningReplies, PlansNeedAWorkstream) {
    using korvane::ProjectPlan;
    using korvane::WorkstreamKind;
    // Holds more of everything than a plan keeps: 1500 characters of text, six streams with a
    // blank one among them, and seven tests.
    const auto plan = GoalEngine::parseProjectPlan(
        "{\"plan\":\"" + repeatedPattern("p", 1500) +
        R"(","streams":[{"instruction":" Build the UI ","kind":"UI"},{"instruction":"Write copy","kind":"text"},)"
        R"({"instruction":" \n ","kind":"ui"},{"instruction":"API","kind":"frontend"},{"instruction":"Data"},)"
        R"({"instruction":"Fifth","kind":"ui"}],"tests":["a","","c","d","e","f","g"],"device":"Web"})");
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->planDoc, repeatedPattern("p", 1200));
    // The outer parentheses are needed because the preprocessor would take the commas between the
    // braces as separators of macro arguments. Kinds match without regard to case, and one it does
    // not know, like "frontend", becomes General instead of rejecting the stream. "Data" and
    // "Fifth" are left out.
    EXPECT_EQ(plan->streams, (QList<korvane::ProjectWorkstream>{{"Build the UI", WorkstreamKind::Ui},
                                                                {"Write copy", WorkstreamKind::Text},
                                                                {"API", WorkstreamKind::General}}));
    // The empty test keeps its place among the first five, unlike a blank stream, which is
    // dropped.
    EXPECT_EQ(plan->tests, QStringList({"a", "", "c", "d", "e"}));
    EXPECT_EQ(plan->device, ProjectPlan::Device::web);

    struct Row {
        const char *name;
        QString json;
        std::optional<WorkstreamKind> kind; // of the one stream; none: no plan
        // The default covers replies without a device and those whose device is not recognised.
        ProjectPlan::Device device = ProjectPlan::Device::none;
    };
    // The device ignores case but is not trimmed, so " web" gives none while "EMULATOR" is
    // recognised. A missing or unknown kind is General. Streams of blanks leave no plan, even
    // though tests and a device were given.
    const QList<Row> rows = {
        {"example pattern copied", R"({"streams":[{"instruction":"x","kind":"ui|text|general"}],"device":" web"})",
         WorkstreamKind::General},
        {"phone model device", R"({"streams":[{"instruction":"x","kind":"text"}],"device":"iPhone 15"})",
         WorkstreamKind::Text},
        {"emulator", R"({"streams":[{"instruction":"x"}],"device":"EMULATOR"})", WorkstreamKind::General,
         ProjectPlan::Device::emulator},
        {"only blank streams", R"({"streams":[{"instruction":"  "}],"tests":["t"],"device":"web"})", std::nullopt},
        {"no streams", R"({"plan":"p"})", std::nullopt},
        {"plan as lines", R"({"plan":["1."],"streams":[{"instruction":"x"}]})", std::nullopt},
        {"number among tests", R"({"streams":[{"instruction":"x"}],"tests":["a",2]})", std::nullopt},
        {"streams as an object", R"({"streams":{"instruction":"x"}})", std::nullopt},
    };
    for (const Row &row : rows) {
        const auto parsed = GoalEngine::parseProjectPlan(row.json);
        // Once this holds, a parsed plan also means the row has a kind, so both can be
        // dereferenced below. A plan has at least one stream, which makes first() valid.
        ASSERT_EQ(parsed.has_value(), row.kind.has_value()) << row.name;
        if (parsed) {
            EXPECT_EQ(parsed->streams.first().kind, *row.kind) << row.name;
            EXPECT_EQ(parsed->device, row.device) << row.name;
        }
    }
}

TEST(CoachingReplies, TreeAndScreenshotVariantsReadTheirActions) {
    using korvane::ClickAction;
    using korvane::ClickKind;
    using korvane::CoachingResult;
    // Longer than the 60 characters a label keeps.
    const QString label80 = repeatedPattern("L", 80);
    // Seven entries, the first two without an index (or x): the tree variant
    // looks at five of them, the screenshot variant keeps five good ones.
    const auto actions = [&](const QString &position) {
        // These two lack a position or index and so are not usable, but they still take up two of
        // the five places the tree variant looks at.
        QStringList entries{R"({"label":"a"})", R"({"label":"b"})"};
        for (int i = 3; i <= 7; ++i) {
            // The position text has its own %1, filled by the inner arg call before it is
            // inserted. Inserted unfilled, that marker would be replaced by the next arg call,
            // which puts in the kind. "Click" and "right-click" are no exact kind names and have
            // to fall back to a plain click.
            entries << QStringLiteral("{\"label\":\"L%1\",%2,\"kind\":\"%3\"}")
                           .arg(i)
                           .arg(position.arg(i * 10))
                           .arg(i == 3   ? "doubleClick"
                                : i == 4 ? "Click"
                                         : "right-click");
        }
        return "[" + entries.join(',') + "]";
    };
    // Both variants share these keys: a blank headline is replaced by a standard one, steps are
    // trimmed, the empty step goes and five remain.
    const QString steps = R"("headline":" \n ","steps":[" one ","","two","3","4","5","6"])";
    const auto tree = GoalEngine::parseTreeCoaching("{" + steps + ",\"actions\":" + actions("\"index\":%1") + "}");
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->headline, "Here's how");
    EXPECT_EQ(tree->steps, QStringList({"one", "two", "3", "4", "5"}));
    EXPECT_EQ(tree->tip, "");
    // Entries 1 to 5 are looked at and the first two fall out, which leaves L3 to L5. This variant
    // works by index, so x and y stay 0.
    EXPECT_EQ(tree->actions, (QList<ClickAction>{{"L3", 0, 0, ClickKind::doubleClick, 30},
                                                 {"L4", 0, 0, ClickKind::click, 40},
                                                 {"L5", 0, 0, ClickKind::click, 50}}));
    // The values of x run from 30 to 70 and are percentages: 30 becomes 0.3. The entries without a
    // position take up no place here, so L3 to L7 fill all five.
    const auto shot = GoalEngine::parseCoaching(
        "{" + steps + ",\"tip\":\" Save often \",\"actions\":" + actions("\"x\":%1,\"y\":0") + "}");
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->tip, "Save often");
    // Fatal because first() and last() below need a list that is not empty.
    ASSERT_EQ(shot->actions.size(), 5);
    EXPECT_EQ(shot->actions.first(), (ClickAction{"L3", 0.3, 0, ClickKind::doubleClick, std::nullopt}));
    EXPECT_EQ(shot->actions.last().label, "L7");

    // Seven good entries: each variant keeps the first five.
    QStringList sevenGood;
    QList<ClickAction> firstFiveTree;
    QList<ClickAction> firstFiveShot;
    for (int i = 1; i <= 7; ++i) {
        // The first arg call fills both places marked %1, the label and the index, and the second
        // fills x. One entry thus carries the keys of both variants.
        sevenGood << QStringLiteral(R"({"label":"G%1","x":%2,"y":50,"index":%1})").arg(i).arg(i * 10);
        if (i <= 5) {
            firstFiveTree.append({QStringLiteral("G%1").arg(i), 0, 0, ClickKind::click, i});
            // Dividing by 100.0 matters: with an integer 100 the expected x would be 0 for i from
            // 1 to 5.
            firstFiveShot.append({QStringLiteral("G%1").arg(i), i * 10 / 100.0, 0.5, ClickKind::click, std::nullopt});
        }
    }

    // The actions each variant keeps; none: the reply is unreadable for it.
    struct Row {
        const char *name;
        QString actions;
        // An empty list and std::nullopt differ here: the first is a readable reply with no usable
        // action, the second a refused reply.
        std::optional<QList<ClickAction>> tree;
        std::optional<QList<ClickAction>> screenshot;
    };
    // Both ends of the range are inside: 100 gives 1, while 100.5 and -1 drop the action, as does
    // a missing y. The tree variant keeps these four because it reads neither x nor y, and it
    // takes a negative index as it is. A label of blanks around a line feed becomes "\n" for the
    // tree variant, whereas the screenshot variant drops the action.
    const QList<Row> rows = {
        {"edges",
         R"([{"label":"R","x":100,"y":100,"index":-4},{"label":"O","x":100.5,"y":0,"index":1},)"
         R"({"label":"N","x":-1,"y":5,"index":2},{"label":"Y","x":5,"index":3}])",
         QList<ClickAction>{{"R", 0, 0, ClickKind::click, -4},
                            {"O", 0, 0, ClickKind::click, 1},
                            {"N", 0, 0, ClickKind::click, 2},
                            {"Y", 0, 0, ClickKind::click, 3}},
         QList<ClickAction>{{"R", 1, 1, ClickKind::click, std::nullopt}}},
        {"label of spaces around a line feed", R"([{"label":"  \n  ","x":5,"y":5,"index":1}])",
         QList<ClickAction>{{"\n", 0, 0, ClickKind::click, 1}}, QList<ClickAction>{}},
        {"long label", "[{\"label\":\"" + label80 + "\",\"x\":5,\"y\":5,\"index\":1}]",
         QList<ClickAction>{{label80.left(60), 0, 0, ClickKind::click, 1}},
         QList<ClickAction>{{label80.left(60), 0.05, 0.05, ClickKind::click, std::nullopt}}},
        // A wrong type spoils the variant that reads the key.
        {"x as text", R"([{"label":"a","x":"12","y":5,"index":1}])",
         QList<ClickAction>{{"a", 0, 0, ClickKind::click, 1}}, std::nullopt},
        {"index as text", R"([{"label":"a","x":5,"y":5,"index":"3"}])", std::nullopt,
         QList<ClickAction>{{"a", 0.05, 0.05, ClickKind::click, std::nullopt}}},
        {"actions not a list", R"({"label":"a"})", std::nullopt, std::nullopt},
        {"seven good actions", "[" + sevenGood.join(u',') + "]", firstFiveTree, firstFiveShot},
    };
    // Takes the actions out of a result without losing the difference between a refused reply and
    // one without actions.
    const auto actionsOf = [](const std::optional<CoachingResult> &result) {
        return result ? std::optional(result->actions) : std::nullopt;
    };
    for (const Row &row : rows) {
        // One step is put in because a reply without usable steps is refused, which would hide
        // what the actions do.
        const QString json = "{\"steps\":[\"s\"],\"actions\":" + row.actions + "}";
        EXPECT_EQ(actionsOf(GoalEngine::parseTreeCoaching(json)), row.tree) << row.name;
        EXPECT_EQ(actionsOf(GoalEngine::parseCoaching(json)), row.screenshot) << row.name;
    }
    // A headline and a valid action do not make up for missing steps.
    EXPECT_EQ(GoalEngine::parseCoaching(R"({"headline":"Hi","steps":[" "],"actions":[{"label":"a","x":1,"y":1}]})"),
              std::nullopt);
    EXPECT_EQ(GoalEngine::parseCoaching(R"({"steps":["a",3]})"), std::nullopt);
}

TEST(WebAppReplies, SelfTestVerdictsAndEditLines) {
    using korvane::FeatureVerdict;
    // Odd features pass and even ones have a null verdict. The second has a name of blanks, to
    // show how a dropped entry affects the cut.
    QStringList features;
    for (int i = 1; i <= 15; ++i) {
        features << (i == 2 ? QStringLiteral(R"({"name":" ","passed":true})")
                            : QStringLiteral("{\"name\":\" F%1 \",\"passed\":%2,\"note\":\" n \"}")
                                  .arg(i)
                                  .arg(i % 2 ? "true" : "null"));
    }
    const auto result = GoalEngine::parseSelfTest("{\"features\":[" + features.join(',') + "],\"fixBrief\":\" " +
                                                  repeatedPattern("b", 1000) + "\"}");
    ASSERT_TRUE(result);
    // F1 and F3 to F12: the blank second entry is dropped, and F13 to F15 do not move up into its
    // place.
    ASSERT_EQ(result->features.size(), 11);
    // The name is trimmed, but the note keeps its outer blanks.
    EXPECT_EQ(result->features.first(), (FeatureVerdict{"F1", true, " n "}));
    EXPECT_EQ(result->features.at(1), (FeatureVerdict{"F3", true, " n "}));
    EXPECT_EQ(result->features.at(3), (FeatureVerdict{"F5", true, " n "}));
    // Position 2 is F4, whose verdict is null. Here that reads as not passed, while a grade with a
    // null verdict is refused.
    EXPECT_EQ(result->features.at(2).passed, false);
    EXPECT_EQ(result->features.last().name, "F12");
    // Trimming comes before the cut. The other way round, the leading blank would use up one of
    // the 800 characters and leave 799.
    EXPECT_EQ(result->fixBrief, repeatedPattern("b", 800));

    const auto cut = GoalEngine::parseSelfTest("{\"features\":[{\"name\":\"" + repeatedPattern("n", 100) +
                                               "\",\"note\":\"" + repeatedPattern("o", 200) + "\"}]}");
    ASSERT_TRUE(cut);
    // The cuts at 80 and 160 characters add no ellipsis, and a missing verdict reads as false.
    EXPECT_EQ(cut->features, (QList<FeatureVerdict>{{repeatedPattern("n", 80), false, repeatedPattern("o", 160)}}));
    EXPECT_EQ(cut->fixBrief, "");
    // A wrong type rejects the reply, and so does having no named feature: a fix brief alone is
    // not a result.
    for (const char *unreadable : {R"({"features":[{"name":"a","passed":"true"}]})", R"({"features":[{"name":3}]})",
                                   R"({"features":{"name":"a"}})", R"({"features":[{"name":" "}],"fixBrief":"fix it"})",
                                   R"({"fixBrief":"x"})"}) {
        EXPECT_EQ(GoalEngine::parseSelfTest(unreadable), std::nullopt) << unreadable;
    }

    // The reading step of a site edit, with a reply in hand.
    EXPECT_EQ(GoalEngine::websiteEditLine("Working on it\n\n \tMade the menu bigger. \n\n", true),
              "Made the menu bigger.");
    // The flag picks the fallback when the reply has no line with text: true for a site that was
    // updated, false for one just created. Otherwise the last line that is not blank is used,
    // trimmed.
    EXPECT_EQ(GoalEngine::websiteEditLine("", true), "Updated the site");
    EXPECT_EQ(GoalEngine::websiteEditLine(" \n\t\n", false), "Created the site");
}

TEST(WebAppReplies, WebFilesAreFoundDirectlyInTheFolder) {
    // Removes the folder and its contents when the test ends, so the cases need no clean-up of
    // their own.
    QTemporaryDir root;
    // Creates the folder with the entries as empty files, or as folders if asFolders is set, and
    // returns its path. Separate names keep the entries of one case out of the next.
    const auto folderWith = [&](const QString &name, const QStringList &entries, bool asFolders = false) {
        const QString folder = root.filePath(name);
        QDir().mkpath(folder);
        for (const QString &entry : entries) {
            if (asFolders) {
                QDir().mkpath(folder + "/" + entry);
            } else {
                // Opening for writing creates the file, and the destructor closes it. The content
                // stays empty, since the check goes by names.
                QFile file(folder + "/" + entry);
                EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            }
        }
        return folder;
    };
    EXPECT_TRUE(GoalEngine::directoryHasWebFiles(folderWith("upper", {"index.HTML"})));
    // "a." has an empty suffix and "notes" has none; neither may match.
    EXPECT_FALSE(GoalEngine::directoryHasWebFiles(folderWith("readme", {"README.md", "a.", "notes"})));
    // The entry is a folder named x.js and still counts, so the check does not ask whether an
    // entry is a file.
    EXPECT_TRUE(GoalEngine::directoryHasWebFiles(folderWith("sub", {"x.js"}, true)));
    // A hidden file has to be listed as well, and everything after its leading dot counts as the
    // suffix.
    EXPECT_TRUE(GoalEngine::directoryHasWebFiles(folderWith("hidden", {".vue"})));
    EXPECT_FALSE(GoalEngine::directoryHasWebFiles(folderWith("nested", {"src/app.tsx"}, true) + "/src/app.tsx/x"));
    EXPECT_FALSE(GoalEngine::directoryHasWebFiles(root.filePath("missing")));
    // The path leads to a file and not to a folder. Its own web suffix must not count, because the
    // question is what a folder holds.
    EXPECT_FALSE(GoalEngine::directoryHasWebFiles(folderWith("file", {"page.css"}) + "/page.css"));
}

TEST(ClickSynthesizer, ExecutableClicksHaveALabelAndAPositionInside) {
    using korvane::ClickAction;
    using korvane::ClickKind;
    // Comparisons with NaN are false, so a check written as "below 0 or above 1" would let it
    // through. The position has to be tested as being inside the range.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Both ends, 0 and 1, are inside. Labels of spaces, tabs and no-break spaces are blank, but a
    // line feed counts as content, which matches the "\n" label the tree variant of the coaching
    // reader keeps.
    const QList<std::pair<ClickAction, bool>> rows = {
        {{"Save", 0, 0, ClickKind::click, std::nullopt}, true},
        {{"Save", 1, 1, ClickKind::rightClick, 3}, true},
        {{" \t\u00A0", 0.5, 0.5, ClickKind::click, std::nullopt}, false},
        {{" \n ", 0.5, 0.5, ClickKind::click, std::nullopt}, true},
        {{"Save", 1.0001, 0.5, ClickKind::click, std::nullopt}, false},
        {{"Save", 0.5, -0.0001, ClickKind::click, std::nullopt}, false},
        {{"Save", nan, 0.5, ClickKind::click, std::nullopt}, false},
        {{"Save", 0.5, inf, ClickKind::click, std::nullopt}, false},
    };
    for (const auto &[action, executable] : rows) {
        EXPECT_EQ(korvane::ClickSynthesizer::isExecutable(action), executable) << action.label.toStdString();
    }
    // Names match in exact case and an unknown one gives nothing, so the choice of a fallback
    // stays with the caller. The coaching readers choose a plain click.
    EXPECT_EQ(korvane::clickKindFromName(u"doubleClick"), ClickKind::doubleClick);
    EXPECT_EQ(korvane::clickKindFromName(u"DoubleClick"), std::nullopt);
    EXPECT_EQ(korvane::clickKindName(ClickKind::rightClick), "rightClick");
}
