/*
 * Checks the value records that carry a planned project before its agents start, without a hub, a
 * terminal or a child process. The preparation tests build a record, move its stages along by name
 * and read the current stage and the done fraction back. The clarify test feeds selections and
 * typed text, keyed by question id, through the summary that later goes into the plan prompt. The
 * last test pins which fields count when two setup requests are compared and what a new self test
 * record holds.
 */
#include "Models/AgentSetup.h"
#include "Models/ProjectClarify.h"
#include "Models/ProjectPrep.h"
#include "Models/SelfTest.h"
#include "Models/ToolingSetup.h"

#include <gtest/gtest.h>

using namespace korvane;
using State = ProjectPrep::Stage::State;

namespace {

QStringList namesOf(const ProjectPrep &prep) {
    // Keeps stage order, so one list comparison covers the names, their number and their sequence.
    QStringList names;
    for (const ProjectPrep::Stage &stage : prep.stages) {
        names.append(stage.name);
    }
    return names;
}

TEST(ProjectPrep, InitialHasSixPendingStages) {
    const ProjectPrep prep = ProjectPrep::initial("a todo app");
    EXPECT_EQ(prep.brief, "a todo app");
    EXPECT_EQ(namesOf(prep), (QStringList{"Analyzing requirements", "Creating plan document", "Deriving testing loop",
                                          "Preparing device pool", "Provisioning terminals", "Launching agents"}));
    for (const ProjectPrep::Stage &stage : prep.stages) {
        EXPECT_EQ(stage.state, State::pending);
        EXPECT_EQ(stage.detail, std::nullopt);
    }
    EXPECT_FALSE(prep.failed);
    EXPECT_EQ(prep.planSummary, std::nullopt);
    EXPECT_TRUE(prep.allocations.isEmpty());
}

TEST(ProjectPrep, AdvanceCurrentStageAndFraction) {
    ProjectPrep prep = ProjectPrep::initial("x");
    EXPECT_EQ(prep.currentStageName(), std::nullopt);
    EXPECT_EQ(prep.fraction(), 0.0);

    prep.advance("Analyzing requirements", State::running, QStringLiteral("reading the brief"));
    EXPECT_EQ(prep.currentStageName(), "Analyzing requirements");
    prep.advance("Analyzing requirements", State::done);
    EXPECT_EQ(prep.stages[0].detail, "reading the brief") << "done without a detail keeps the running one";
    prep.advance("Creating plan document", State::running);
    EXPECT_EQ(prep.currentStageName(), "Creating plan document");

    // The whole record is compared with this copy, so a stray change to any compared field shows
    // up. The second call differs from a real stage only in its capital C and must be ignored like
    // the unknown name.
    const ProjectPrep before = prep;
    prep.advance("Unknown stage", State::done, QStringLiteral("d"));
    prep.advance("creating plan document", State::done);
    EXPECT_EQ(prep, before) << "names match exactly";

    prep.advance("Creating plan document", State::done, QStringLiteral("plan.md"));
    // Two of the six stages are done here, and 2 / 6 is 1 / 3. A running stage adds nothing: the
    // fraction counts finished stages.
    EXPECT_DOUBLE_EQ(prep.fraction(), 1.0 / 3.0);
    EXPECT_EQ(prep.currentStageName(), std::nullopt);

    // A default record has no stage to advance. Its fraction must be 0.0 and not 0 divided by 0,
    // which would be NaN and compare unequal.
    ProjectPrep empty;
    empty.advance("Analyzing requirements", State::done);
    EXPECT_EQ(empty.fraction(), 0.0);
}

ClarifyingQuestion question(const QString &text, QStringList options = {}) {
    // The id is new on every call, so a test has to keep the returned question to key its answers.
    return ClarifyingQuestion{QUuid::createUuid(), text, std::move(options), true};
}

TEST(ProjectClarify, AnswersSummaryTable) {
    const ClarifyingQuestion q1 = question("Which platforms?", {"b", "a"});
    const ClarifyingQuestion q2 = question("Any deadline?");
    const ClarifyingQuestion q3 = question("Style?", {"dark"});
    const struct {
        const char *name;
        QHash<QUuid, QSet<QString>> selections;
        QHash<QUuid, QString> freeText;
        QString summary;
    } cases[] = {
        {"picks sorted, then the trimmed text",
         {{q1.id, {"b", "a"}}},
         {{q1.id, "  web \n"}},
         QString::fromUtf8("• Which platforms? → a, b; web")},
        {"question order, answered ones only",
         {{q3.id, {"dark"}}},
         {{q2.id, "Friday"}},
         QString::fromUtf8("• Any deadline? → Friday\n• Style? → dark")},
        {"an empty set and blank text give no line", {{q1.id, {}}}, {{q1.id, "   "}}, QString()},
        {"nothing answered", {}, {}, QString()},
        {"an answer to an unknown question is ignored", {{QUuid::createUuid(), {"x"}}}, {}, QString()},
    };
    for (const auto &c : cases) {
        const ProjectClarify clarify{"brief", {q1, q2, q3}, c.selections, c.freeText, false};
        EXPECT_EQ(clarify.answersSummary(), c.summary) << c.name;
    }
}

TEST(PendingFlowRecords, EqualityAndNames) {
    const ToolingSetup a{ToolingSetup::Kind::androidEmulator, "needs adb", "apt install adb", 3};
    ToolingSetup b = a;
    b.installCommand = "sdkmanager platform-tools";
    EXPECT_EQ(a, b) << "the install command is not compared";
    // The token takes part in the comparison, so two requests with the same texts still count as
    // different once it changes.
    b.token = 4;
    EXPECT_NE(a, b);
    EXPECT_EQ(ToolingSetup::kindFromRawValue(u"androidEmulator"), ToolingSetup::Kind::androidEmulator);
    EXPECT_EQ(ToolingSetup::rawValue(ToolingSetup::Kind::iosSimulator), "iosSimulator");
    EXPECT_EQ(ToolingSetup::kindFromRawValue(u"ios"), std::nullopt);

    EXPECT_NE((AgentSetup{"r", 1}), (AgentSetup{"r", 2}));

    const SelfTest fresh;
    EXPECT_EQ(fresh.phase, SelfTest::Phase::loading);
    EXPECT_EQ(fresh.round, 0);
    EXPECT_EQ(fresh.headline, QString::fromUtf8("Loading the finished site…"));
    EXPECT_TRUE(fresh.checks.isEmpty());
}

} // namespace
