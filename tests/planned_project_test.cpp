// Planned projects from a one-line description to running agents: the
// clarifying questions and their answers, the six preparation stages, the
// choice of terminals, the project folder and the launch. The hub runs in a
// temporary home whose agent tool is a fake brain answering recorded
// questions and plans; real bash terminals where typing matters; the hub's
// pauses and kick-offs run on a manual scheduler.
#include "Models/ModelRoutingTable.h"
#include "Models/ProjectClarify.h"
#include "Models/SessionStore.h"
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Services/ClaudeRunner.h"
#include "Services/ShellQuote.h"

#include "support/FakeAgentLaunch.h"
#include "support/FakeAgentScenario.h"
#include "support/FakeAgentTools.h"
#include "support/HubHome.h"
#include "support/ManualScheduler.h"
#include "support/PlannedProjectTestAccess.h"
#include "support/ProcessWatch.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironment.h"
#include "support/SessionTestAccess.h"
#include "support/StartedShell.h"
#include "support/SupervisionDecision.h"
#include "support/TerminalWriteWatch.h"
#include "support/TestData.h"
#include "support/TypedKeys.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using namespace korvane;
using korvane::test::waitUntil;
using PlanAccess = korvane::PlannedProjectTestAccess;
using SessionAccess = korvane::TerminalViewModelTestAccess;
using StageState = ProjectPrep::Stage::State;

namespace {

const QString kBrief = QStringLiteral("Build me a 3D website for my coffee shop, please!");

// The parameters follow the order of a plan reply, and each pair becomes one workstream, so the
// list order later decides which terminal gets which instruction.
ProjectPlan plan(const QString &planDoc, const QList<std::pair<QString, WorkstreamKind>> &streams,
                 const QStringList &tests, ProjectPlan::Device device) {
    ProjectPlan result;
    result.planDoc = planDoc;
    for (const auto &[instruction, kind] : streams) {
        result.streams.append({instruction, kind});
    }
    result.tests = tests;
    result.device = device;
    return result;
}

// Two Ui streams with a Text stream between them. Details that name roles must merge the repeated
// one, while the terminals must still get web frontend, text & content, web frontend in that
// order.
ProjectPlan threeStreams() {
    return plan("1. Scaffold the site\n2. Build the 3D scene\n3. Write the menu",
                {{"Build the page layout", WorkstreamKind::Ui},
                 {"Write the menu copy", WorkstreamKind::Text},
                 {"Build the cup scene", WorkstreamKind::Ui}},
                {"the page loads", "the menu shows", "the cup turns"}, ProjectPlan::Device::web);
}

// Turns a plan into the reply text the fake brain gives. The kind and device names come from the
// program's own name functions, so a renamed value does not need a second edit here.
QString planJSON(const ProjectPlan &plan) {
    QJsonArray streams;
    for (const ProjectWorkstream &stream : plan.streams) {
        streams.append(QJsonObject{{"instruction", stream.instruction}, {"kind", workstreamKindName(stream.kind)}});
    }
    const QJsonObject reply{{"plan", plan.planDoc},
                            {"streams", streams},
                            {"tests", QJsonArray::fromStringList(plan.tests)},
                            {"device", projectDeviceName(plan.device)}};
    return QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

// An empty list still yields a valid reply with an empty questions array, which sends the hub
// straight on to the preparation.
QString questionsJSON(const QStringList &questions) {
    QJsonArray list;
    for (const QString &question : questions) {
        list.append(QJsonObject{{"question", question}, {"options", QJsonArray{"Yes", "No"}}, {"multiSelect", false}});
    }
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"questions", list}}).toJson(QJsonDocument::Compact));
}

// The stages' details in order, or "-" for a stage without one.
QStringList detailsOf(const ProjectPrep &prep) {
    QStringList details;
    for (const ProjectPrep::Stage &stage : prep.stages) {
        details.append(stage.detail.value_or(QStringLiteral("-")));
    }
    return details;
}

// A hub in a home of its own whose agent tool ("claude") is a fake brain,
// its pauses and kick-offs on a manual scheduler and its projects under a
// root of the test's own.
class PlannedProjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The wrapper is written before the hub launches, so claude is already the fake brain when
        // the hub first looks. With exec the brain takes over the wrapper's process instead of
        // running as its child, so ending that process ends the brain.
        home.rewriteTool("claude", "#!/bin/sh\nexec " + shellQuote(brain.path())->toUtf8() + " \"$@\"\n");
        hub = home.launch();
        hub->setScheduler(scheduler);
        hub->autonomousRun().setProjectsRoot(projects.path() + QStringLiteral("/OrvikProjects"));
        // A launched hub already has sessions of its own. The cancel tests compare against this
        // number to show that no terminal was added.
        startingSessions = hub->sessions().size();
    }

    void TearDown() override {
        // The watches were built on the sessions' bridges, so they go before the sessions are shut
        // down.
        watches.clear();
        std::vector<pid_t> shells;
        for (TerminalViewModel *session : hub->sessions()) {
            // The shell ids are read while the sessions still run, because they are needed after
            // the shutdown to check that the processes ended. A session whose shell was never
            // started has no positive id and is skipped.
            if (const pid_t shell = session->bridge().shellProcessID(); shell > 0) {
                shells.push_back(shell);
            }
        }
        hub->shutdownAll();
        for (pid_t shell : shells) {
            EXPECT_TRUE(waitUntil([shell] { return test::processGone(shell); }));
        }
        for (const test::FakeBrain::Call &call : brain.calls()) {
            // Some tests queue replies that take 30 seconds. The shorter limit here means such a
            // call has to be ended by the cancel or the shutdown and cannot simply be waited out.
            EXPECT_TRUE(waitUntil([&] { return test::processGone(pid_t(call.pid)); }, 20000));
        }
        hub.reset();
    }

    // The run's statuses as they change, and its terminal states as the
    // launch made them (the first pass follows at once and rewrites them).
    void recordRun() {
        // Has to be connected before the run starts, since the statuses pass by quickly. Empty
        // statuses and repeats of the last one are dropped, and the terminal states are taken from
        // the first change that has any, then left alone.
        QObject::connect(&hub->afk(), &AFKMode::changed, hub.get(), [this] {
            const QString status = hub->afk().status();
            if (!status.isEmpty() && (statuses.isEmpty() || statuses.last() != status)) {
                statuses.append(status);
            }
            if (launchedStates.isEmpty()) {
                launchedStates = hub->afk().terminalStates();
            }
        });
    }

    // Replies are used in call order: with questions the first answers the questions call and the
    // second the plan call. A long time keeps a call out while a test looks at the state in
    // between.
    void reply(const QString &text, double seconds = 0) {
        brain.addReply({test::resultEnvelope(text, 10, 10, 0.001), seconds});
    }

    // Waits for the plan and runs the preparation up to just before it
    // closes; the record as the last stage left it.
    ProjectPrep prepareUntilLastStage() {
        // The brain is a real process, so its reply arrives in real time. A pending entry on the
        // manual scheduler is the sign that the reply was read and the first stage's pause has
        // begun.
        EXPECT_TRUE(waitUntil([&] { return scheduler.pendingCount() > 0; }, 20000)) << "the plan's reply";
        const double planned = scheduler.now();
        // Six stages of 0.5 s end at 3.0 s and the screen closes at 3.7 s, so the finished record
        // can still be read here.
        scheduler.advanceTo(planned + 3.0);
        EXPECT_TRUE(hub->projectPrep().has_value());
        // The fallback to an empty record lets a missing preparation fail the checks instead of
        // reading an empty optional.
        return hub->projectPrep().value_or(ProjectPrep());
    }

    // Starts the session's bash, with no view, and watches its pty.
    test::TerminalWriteWatch &startWatched(TerminalViewModel &session) {
        EXPECT_TRUE(test::startShell(session, QStringLiteral("/bin/bash"), 24, 110));
        // Each watch lives in its own allocation, so a reference returned earlier stays valid when
        // the vector grows with the next terminal.
        watches.push_back(std::make_unique<test::TerminalWriteWatch>(session.bridge()));
        return *watches.back();
    }

    test::FakeAgentFolder brainFolder;
    test::FakeBrain brain{brainFolder};
    test::HubHome home;
    QTemporaryDir projects;
    // Declared before the hub, which keeps using it, so that it is destroyed after the hub.
    test::ManualScheduler scheduler;
    std::unique_ptr<SessionStore> hub;
    qsizetype startingSessions = 0;
    std::vector<std::unique_ptr<test::TerminalWriteWatch>> watches;
    QStringList statuses;
    QHash<QUuid, AFKMode::TerminalAFKState> launchedStates;
};

} // namespace

// ----- the answers -----

TEST(PlannedProjectAnswers, OneLinePerAnsweredQuestionInQuestionOrder) {
    ProjectClarify clarify;
    clarify.brief = kBrief;
    const auto question = [](const QString &text) {
        return ClarifyingQuestion{QUuid::createUuid(), text, {"A", "B"}, true};
    };
    // Four questions in a fixed order; the rows answer different subsets, and the expected lines
    // follow this list and not the order in which the hashes happen to iterate.
    clarify.questions = {question("Which platforms?"), question("Anything to avoid?"), question("Dark mode?"),
                         question("Accounts?")};
    const QUuid platforms = clarify.questions.at(0).id;
    const QUuid avoid = clarify.questions.at(1).id;
    const QUuid dark = clarify.questions.at(2).id;
    const QUuid accounts = clarify.questions.at(3).id;
    struct Row {
        const char *why;
        QHash<QUuid, QSet<QString>> selections;
        QHash<QUuid, QString> freeText;
        QString answers;
    };
    // In the first row the picks iOS and Android come out as Android, iOS, and the typed text
    // loses its outer blanks before it follows a semicolon. A question with an empty selection and
    // a question with only blank text both count as unanswered.
    const QList<Row> rows{
        {"picks sorted, then the trimmed typed text",
         {{platforms, {"iOS", "Android"}}},
         {{platforms, " \n web too\t "}},
         "• Which platforms? → Android, iOS; web too"},
        {"unanswered and blank answers give no line",
         {{platforms, {}}, {dark, {"Yes"}}},
         {{avoid, " \n\t "}, {accounts, "email only"}},
         "• Dark mode? → Yes\n• Accounts? → email only"},
        {"nothing answered", {}, {}, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        // The same record serves all rows, so both maps are replaced each time and no answer
        // carries over from the row before.
        clarify.selections = row.selections;
        clarify.freeText = row.freeText;
        EXPECT_EQ(clarify.answersSummary(), row.answers);
    }
}

TEST_F(PlannedProjectTest, TheAnswersGoIntoThePlanPrompt) {
    reply(questionsJSON({"Which platforms?", "Accounts?"}));
    // The plan call is held for 30 seconds, so the preparation is still in its first stage when
    // the prompt is examined.
    reply(planJSON(threeStreams()), 30);
    // With false the hub asks its clarifying questions first; with true it goes straight to the
    // preparation.
    hub->beginPlannedProject(kBrief, false);
    ASSERT_TRUE(hub->projectClarify().has_value());
    EXPECT_TRUE(hub->projectClarify()->thinking);
    EXPECT_FALSE(hub->homeVisible());
    // The optional is tested on each poll, because reading through it would be invalid if the
    // record had gone away.
    ASSERT_TRUE(waitUntil([&] { return hub->projectClarify() && !hub->projectClarify()->thinking; }, 20000));
    ProjectClarify answered = *hub->projectClarify();
    ASSERT_EQ(answered.questions.size(), 2);
    // The first question stays unanswered on purpose: the prompt may hold the Accounts line only.
    // The changed copy takes effect once it is handed back to the hub.
    answered.selections.insert(answered.questions.at(1).id, {"Yes"});
    hub->setProjectClarify(answered);
    // A second start while the questions are up changes nothing.
    hub->beginPlannedProject(QStringLiteral("Another project"), true);
    EXPECT_EQ(hub->projectClarify(), answered);
    EXPECT_FALSE(hub->projectPrep().has_value());

    hub->continueFromClarify();
    EXPECT_FALSE(hub->projectClarify().has_value());
    ASSERT_TRUE(hub->projectPrep().has_value());
    EXPECT_EQ(hub->projectPrep()->currentStageName(), "Analyzing requirements");
    // The call runs in a process of its own, so its arguments are there only after the brain has
    // recorded it. Call 0 asked for the questions and call 1 asks for the plan, with the prompt as
    // its second argument.
    ASSERT_TRUE(brain.waitForCalls(2));
    EXPECT_TRUE(brain.calls().at(1).arguments.at(1).contains(
        "The developer answered these clarifying questions \u2014 honor them in scope, platforms,\ncomplexity, and "
        "how many parallel workstreams (terminals) to open:\n• Accounts? → Yes\n\n"));
    // Ends the held plan call, which would otherwise keep running past the test body.
    hub->cancelPlannedProject();
}

TEST_F(PlannedProjectTest, WithoutQuestionsThePreparationStartsWithNoAnswersBlock) {
    reply(questionsJSON({}));
    reply(planJSON(threeStreams()), 30);
    hub->beginPlannedProject(kBrief, false);
    // Nobody calls continueFromClarify here: with no questions to show, the hub moves on to the
    // preparation by itself.
    ASSERT_TRUE(waitUntil([&] { return hub->projectPrep().has_value(); }, 20000));
    EXPECT_FALSE(hub->projectClarify().has_value());
    EXPECT_EQ(hub->projectPrep()->brief, kBrief);
    EXPECT_EQ(hub->projectPrep()->currentStageName(), "Analyzing requirements");
    ASSERT_TRUE(brain.waitForCalls(2));
    const QString prompt = brain.calls().at(1).arguments.at(1);
    // The brief must be followed directly by the first numbered step. Matching across the blank
    // line proves that not even an empty answers block stands between them.
    EXPECT_TRUE(prompt.contains("PROJECT: " + kBrief + "\n\n1. PLAN:")) << prompt.toStdString();
    EXPECT_FALSE(prompt.contains("answered"));
    hub->cancelPlannedProject();
}

TEST(PlannedProjectStart, WithoutAnAgentToolItAsksForOneAndStartsAgainWithQuestions) {
    test::HubHome home;
    // The tools are removed before the launch, so the hub finds none of the three from the start.
    for (const char *tool : {"claude", "codex", "gemini"}) {
        ASSERT_TRUE(QFile::remove(home.toolPath(tool)));
    }
    std::unique_ptr<SessionStore> hub = home.launch();
    test::ManualScheduler scheduler;
    hub->setScheduler(scheduler);
    const int token = hub->agentSetupToken();

    hub->beginPlannedProject(kBrief, true);
    ASSERT_TRUE(hub->agentSetup().has_value());
    EXPECT_EQ(hub->agentSetup()->reason,
              QStringLiteral("Your project needs an AI agent to build it. Install one to continue."));
    // The token goes up by one for the new request, in step with the record that holds the reason.
    EXPECT_EQ(hub->agentSetupToken(), token + 1);
    EXPECT_FALSE(hub->projectClarify().has_value());
    EXPECT_FALSE(hub->projectPrep().has_value());
    EXPECT_TRUE(hub->homeVisible());

    // The user installs codex and picks it; the project starts over, this
    // time asking its questions.
    test::FakeAgentFolder brainFolder;
    test::FakeBrain brain(brainFolder, QStringLiteral("codex"));
    // The call is kept out for 30 seconds, so the record still shows thinking when it is checked
    // below.
    brain.setDefaultReply({"", 30});
    home.rewriteTool("codex", "#!/bin/sh\nexec " + shellQuote(brain.path())->toUtf8() + " \"$@\"\n");
    // Picking a tool restarts the project with the brief the hub kept. The first start passed true
    // to skip the questions, yet this one asks them.
    hub->useAgentFromSetup(CLIProvider::byID(u"codex"));
    EXPECT_FALSE(hub->agentSetup().has_value());
    ASSERT_TRUE(hub->projectClarify().has_value());
    EXPECT_TRUE(hub->projectClarify()->thinking);
    EXPECT_EQ(hub->projectClarify()->brief, kBrief);
    EXPECT_FALSE(hub->homeVisible());
    ASSERT_TRUE(brain.waitForCalls(1));
    // All arguments are joined, so the check does not depend on where codex takes its prompt.
    EXPECT_TRUE(brain.calls().at(0).arguments.join(' ').contains("clarifying"));
    hub->cancelPlannedProject();
    // The brain and its folder were declared after the hub and are destroyed before it, so the
    // call has to be over while they still exist.
    EXPECT_TRUE(waitUntil([&] { return test::processGone(pid_t(brain.calls().at(0).pid)); }, 20000));
    hub->shutdownAll();
}

TEST(PlannedProjectStart, TheCallsUseTheSelectedToolOnlyWhenItIsInstalled) {
    test::HubHome home;
    ASSERT_TRUE(QFile::remove(home.toolPath("claude")));
    std::unique_ptr<SessionStore> hub = home.launch();
    test::ManualScheduler scheduler;
    hub->setScheduler(scheduler);
    // The selection stays on claude even though its program is gone; only the runner used for the
    // calls falls back to another tool.
    ASSERT_EQ(hub->provider().id, "claude");

    hub->beginPlannedProject(kBrief, true);
    ASSERT_TRUE(hub->projectPrep().has_value());
    // Holding the shared pointer keeps this runner alive, so the later comparison really tells
    // whether the hub still uses the same object.
    const std::shared_ptr<ClaudeRunner> runner = hub->afkEngine().claude();
    EXPECT_EQ(runner->provider().id, "codex") << "the first installed tool in catalogue order";
    // One project at a time: a second start while preparing changes nothing.
    const quint64 generation = hub->autonomousRun().planningGeneration();
    hub->beginPlannedProject(QStringLiteral("Another project"), false);
    EXPECT_EQ(hub->afkEngine().claude(), runner);
    // An unchanged generation shows that the refused start did not begin a new planning round
    // behind the same visible brief.
    EXPECT_EQ(hub->autonomousRun().planningGeneration(), generation);
    EXPECT_EQ(hub->projectPrep()->brief, kBrief);
    EXPECT_FALSE(hub->projectClarify().has_value());
    hub->cancelPlannedProject();

    hub->setProvider(CLIProvider::byID(u"gemini"));
    hub->beginPlannedProject(kBrief, true);
    // Codex still comes first among the installed tools, but gemini is both selected and
    // installed, so the selection wins.
    EXPECT_EQ(hub->afkEngine().claude()->provider().id, "gemini");
    hub->cancelPlannedProject();
    hub->shutdownAll();
}

// ----- the stages -----

TEST(PlannedProjectStages, DetailTextsFollowThePlan) {
    // Longer than the 60 characters a plan document detail keeps, so the row that uses it shows
    // the cut and the ellipsis.
    const QString line75 = QString(75, u'x');
    struct Row {
        const char *why;
        ProjectPlan plan;
        QStringList details; // analysis, plan document, checks, device, terminals ready
        QString summary;
    };
    // Expected for one workstream and also for none; the sentence about splitting appears from two
    // workstreams on.
    const QString single =
        QStringLiteral("This is one cohesive piece of work, so it runs in a single supervised terminal.");
    // The plan document detail is the first line that is not blank, trimmed: leading line breaks
    // and tabs before 1. Build it are skipped. Without such a line it reads plan written. The rows
    // also cover the singular for 1 and the plural for 0, and a repeated kind being named once.
    const QList<Row> rows{
        {"one workstream",
         plan("\n \t1. Build it\n2. Ship it", {{"Build it", WorkstreamKind::General}}, {"it runs"},
              ProjectPlan::Device::simulator),
         {"1 workstream · logic & backend", "1. Build it", "1 acceptance check",
          "iOS simulator will be booted for testing", "1 terminal ready"},
         single},
        {"three workstreams, two of them ui",
         threeStreams(),
         {"3 workstreams · web frontend, text & content", "1. Scaffold the site", "3 acceptance checks",
          "will verify in a browser pane", "3 terminals ready"},
         "Split into 3 parallel workstreams so independent pieces build at the same time; the brain checks each one "
         "against the plan every pass."},
        {"a long first line and no plan lines after it",
         plan(" " + line75 + " \n", {{"a", WorkstreamKind::Text}, {"b", WorkstreamKind::General}}, {},
              ProjectPlan::Device::emulator),
         {"2 workstreams · text & content, logic & backend", QString(60, u'x') + "…",
          "no explicit checks, will verify by building", "Android emulator will be booted for testing",
          "2 terminals ready"},
         "Split into 2 parallel workstreams so independent pieces build at the same time; the brain checks each one "
         "against the plan every pass."},
        {"no plan text, no workstreams",
         plan(" \n\t\n", {}, {}, ProjectPlan::Device::none),
         {"no workstreams identified", "plan written", "no explicit checks, will verify by building",
          "no device needed, verified by building", "0 terminals ready"},
         single},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        // The five details are compared as one list in stage order, so a mismatch shows the whole
        // row at once. The sixth stage's detail comes from the launch and is checked in the staged
        // run below.
        EXPECT_EQ(QStringList({AutonomousRun::analysisDetail(row.plan), AutonomousRun::planDocDetail(row.plan),
                               AutonomousRun::checksDetail(row.plan), AutonomousRun::deviceDetail(row.plan.device),
                               AutonomousRun::terminalsReadyDetail(int(row.plan.streams.size()))}),
                  row.details);
        EXPECT_EQ(AutonomousRun::planSummary(row.plan), row.summary);
    }
}

TEST_F(PlannedProjectTest, TheSixStagesRunInTurnAndCloseOnceTheAgentsStart) {
    reply(planJSON(threeStreams()));
    hub->beginPlannedProject(kBrief, true);
    EXPECT_FALSE(hub->projectClarify().has_value());
    ASSERT_TRUE(hub->projectPrep().has_value());
    EXPECT_EQ(hub->projectPrep()->currentStageName(), "Analyzing requirements");
    ASSERT_TRUE(waitUntil([&] { return scheduler.pendingCount() > 0; }, 20000));
    // The later times count from the moment the plan's reply was read, not from zero.
    const double planned = scheduler.now();

    // Each stage finishes one pause after the one before it.
    const QStringList names{"Analyzing requirements", "Creating plan document", "Deriving testing loop",
                            "Preparing device pool",  "Provisioning terminals", "Launching agents"};
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(hub->projectPrep()->currentStageName(), names.at(i));
        // Checked 0.01 s before the end of the pause and again at its end. For the third stage, i
        // = 2, that is 1.49 s, when it must still be current, and 1.5 s, when it hands over to the
        // fourth.
        scheduler.advanceTo(planned + 0.5 * (i + 1) - 0.01);
        EXPECT_EQ(hub->projectPrep()->currentStageName(), names.at(i));
        scheduler.advanceTo(planned + 0.5 * (i + 1));
    }
    const ProjectPrep prep = *hub->projectPrep();
    EXPECT_EQ(prep.currentStageName(), std::nullopt);
    EXPECT_EQ(prep.fraction(), 1.0);
    EXPECT_EQ(detailsOf(prep), QStringList({"3 workstreams · web frontend, text & content", "1. Scaffold the site",
                                            "3 acceptance checks", "will verify in a browser pane", "3 terminals ready",
                                            "agents starting in 3 terminals"}));
    EXPECT_EQ(prep.planSummary, AutonomousRun::planSummary(threeStreams()));
    EXPECT_FALSE(prep.failed);
    // Three streams give two allocations, because the two Ui streams share one role and one model.
    EXPECT_EQ(prep.allocations,
              (QList<ProjectPrep::Allocation>{
                  {"web frontend", "Claude Sonnet 5", "fast tier: UI iterates in many small steps"},
                  {"text & content", "GPT-5 Codex", "separate CLI: keeps content work in its own lane"}}));
    // The idle terminal the hub started with is reused, so three workstreams add two sessions and
    // not three.
    EXPECT_EQ(hub->sessions().size(), 3);
    // The agents' run is already going while the preparation screen is still up; closing the
    // screen is a separate, later step.
    EXPECT_TRUE(hub->afk().isRunning());

    // The screen closes 0.7 s after the last stage.
    scheduler.advanceTo(planned + 3.69);
    EXPECT_TRUE(hub->projectPrep().has_value());
    scheduler.advanceTo(planned + 3.7);
    EXPECT_FALSE(hub->projectPrep().has_value());
    hub->stopAFK(std::nullopt);
}

TEST_F(PlannedProjectTest, AFailedPlanCallFallsBackToOneGeneralWorkstream) {
    // The brain returns no text, so there is no plan to read and the hub has to make its own.
    brain.addReply({"", 0, 1});
    recordRun();
    hub->beginPlannedProject(QStringLiteral("A recipe site"), true);
    const ProjectPrep prep = prepareUntilLastStage();
    // The fallback plan goes through the same detail functions as a real one. Its first line is
    // the brief with 1. Build: in front, and with no tests and no device the other two texts take
    // their forms for nothing given.
    EXPECT_EQ(detailsOf(prep),
              QStringList({"1 workstream · logic & backend", "1. Build: A recipe site",
                           "no explicit checks, will verify by building", "no device needed, verified by building",
                           "1 terminal ready", "agents starting in 1 terminal"}));
    EXPECT_EQ(prep.planSummary,
              QStringLiteral("This is one cohesive piece of work, so it runs in a single supervised terminal."));
    // A lost plan call is recovered from, so the preparation must not be marked as failed.
    EXPECT_FALSE(prep.failed);
    EXPECT_TRUE(statuses.contains(QStringLiteral("Starting…"))) << statuses.join(" | ").toStdString();
    const AFKMode::TerminalAFKState state = launchedStates.value(hub->sessions().first()->id());
    // The agent's instruction is the bare brief, not the plan line with Build: in front.
    EXPECT_EQ(state.instruction, QStringLiteral("A recipe site"));
    EXPECT_EQ(AutonomousRun::fallbackPlan("A recipe site").planDoc,
              QStringLiteral("1. Build: A recipe site\n2. Verify it works end to end."));
    hub->stopAFK(std::nullopt);
}

// ----- cancelling -----

TEST_F(PlannedProjectTest, CancelWhileAnalyzingLeavesNoTerminalNoFolderAndShowsHome) {
    reply(planJSON(threeStreams()), 30);
    hub->beginPlannedProject(kBrief, true);
    // Waiting for the call makes sure that the cancel meets a running process and not one that has
    // yet to start.
    ASSERT_TRUE(brain.waitForCalls(1));
    hub->cancelPlannedProject();
    EXPECT_FALSE(hub->projectPrep().has_value());
    EXPECT_TRUE(hub->homeVisible());
    ASSERT_TRUE(waitUntil([&] { return test::processGone(pid_t(brain.calls().at(0).pid)); }, 20000));
    // Gives the ended call real time to come back through the event loop. After that the manual
    // scheduler runs whatever is left, so a step that survived the cancel would show in the checks
    // below.
    QTest::qWait(korvane::test::scaledDeadline(300));
    scheduler.runEverything();
    EXPECT_EQ(hub->sessions().size(), startingSessions);
    // SetUp only names this root and never makes it, so its existence would mean that the
    // cancelled project had reached its folder step.
    EXPECT_FALSE(QFileInfo::exists(hub->autonomousRun().projectsRoot()));
    EXPECT_FALSE(hub->afk().isRunning());
    EXPECT_FALSE(hub->projectPrep().has_value());
}

TEST_F(PlannedProjectTest, AnOldTaskNeverRunsIntoTheNextProject) {
    // The first project's plan call is cancelled; the second's is still out
    // when the first's ended call comes back.
    reply(planJSON(threeStreams()), 30);
    // Both calls are held for 30 seconds, so the second project is still waiting for its own plan
    // when the first call ends.
    reply(planJSON(plan("1. Just do it", {{"Do it", WorkstreamKind::General}}, {}, ProjectPlan::Device::none)), 30);
    hub->beginPlannedProject(kBrief, true);
    ASSERT_TRUE(brain.waitForCalls(1));
    hub->cancelPlannedProject();
    hub->beginPlannedProject(QStringLiteral("Second project"), true);
    ASSERT_TRUE(hub->projectPrep().has_value());
    // The first process has to be gone before the pause, otherwise its late return would not fall
    // inside the time being watched.
    ASSERT_TRUE(waitUntil([&] { return test::processGone(pid_t(brain.calls().at(0).pid)); }, 20000));
    QTest::qWait(korvane::test::scaledDeadline(300));
    EXPECT_EQ(scheduler.pendingCount(), 0u) << "the first project's reply started no step";
    // The expected record is built from scratch, so the comparison covers the brief and every
    // stage: the first running without a detail, the others untouched.
    EXPECT_EQ(hub->projectPrep(), [] {
        ProjectPrep prep = ProjectPrep::initial(QStringLiteral("Second project"));
        prep.advance(QStringLiteral("Analyzing requirements"), StageState::running);
        return prep;
    }());

    EXPECT_EQ(hub->sessions().size(), startingSessions);
    EXPECT_FALSE(hub->afk().isRunning());
    hub->cancelPlannedProject();
}

// ----- the project's terminals -----

TEST_F(PlannedProjectTest, ThreeWorkstreamsBesideOneIdleTerminalOpenTwoAndShowAOneByThreeGrid) {
    ASSERT_EQ(hub->sessions().size(), 1);
    TerminalViewModel *idle = hub->sessions().first();
    // One idle terminal is there and three are wanted, so two are opened. The idle one comes first
    // in the result, which makes it the terminal of the first workstream.
    const QList<TerminalViewModel *> chosen = hub->autonomousRun().provisionTerminals(3);
    ASSERT_EQ(hub->sessions().size(), 3);
    EXPECT_EQ(chosen, hub->sessions());
    EXPECT_EQ(chosen.first(), idle);
    EXPECT_EQ(hub->split().layout, SplitLayout::custom);
    EXPECT_EQ(hub->split().customRows, 1);
    EXPECT_EQ(hub->split().customCols, 3);
    // Pane order equals the order of the chosen terminals, so the first workstream is shown in the
    // leftmost pane.
    EXPECT_EQ(hub->split().paneSessionIDs, QList<QUuid>({chosen.at(0)->id(), chosen.at(1)->id(), chosen.at(2)->id()}));
    EXPECT_EQ(hub->activeID(), idle->id());

    // Out of range: at least one, at most four.
    EXPECT_EQ(hub->autonomousRun().provisionTerminals(0).size(), 1);
    EXPECT_EQ(hub->split().layout, SplitLayout::single);
    // Nine is cut to four. Three terminals exist by now, so a single new one is opened and the
    // layout becomes the two by two grid.
    EXPECT_EQ(hub->autonomousRun().provisionTerminals(9).size(), 4);
    EXPECT_EQ(hub->sessions().size(), 4);
    EXPECT_EQ(hub->split().layout, SplitLayout::quad);
}

TEST_F(PlannedProjectTest, TerminalsThatRunSomethingAreNeitherTakenNorTypedInto) {
    // Six terminals: the first runs a script waiting on its input, the
    // second the scripted agent; the other four are idle shells.
    while (hub->sessions().size() < 6) {
        // New sessions have no running shell yet and still count as free: the fourth one is chosen
        // below without ever being started.
        hub->newSession();
    }
    const QList<TerminalViewModel *> sessions = hub->sessions();
    test::TerminalWriteWatch &scriptWatch = startWatched(*sessions.at(0));
    test::TerminalWriteWatch &agentWatch = startWatched(*sessions.at(1));
    const QString script = brainFolder.writeScript("waits.sh", "read answer\necho \"got $answer\"\n");
    test::typed(sessions.at(0)->bridge()).send(*shellQuote(script));
    // The script waits in read, so the shell stays out of the foreground for as long as the test
    // needs it.
    ASSERT_TRUE(waitUntil([&] { return !sessions.at(0)->bridge().shellInForeground(); }));
    test::FakeAgentFolder agentFolder;
    test::FakeAgentScenario agent(agentFolder, QStringLiteral("claude"));
    agent.prompt();
    test::typed(sessions.at(1)->bridge()).send(*shellQuote(agent.write()));
    ASSERT_TRUE(waitUntil([&] {
        return !sessions.at(1)->bridge().shellInForeground() &&
               sessions.at(1)->bridge().visibleText(10).contains("? for shortcuts");
    }));
    // A probe that is already under way may have looked before the agent was up. It is waited out
    // first, so the result read afterwards belongs to the probe started here.
    ASSERT_TRUE(waitUntil([&] { return !SessionAccess::probeInFlight(*sessions.at(1)); }));
    sessions.at(1)->probeClaudeNow();
    ASSERT_TRUE(waitUntil(
        [&] { return !SessionAccess::probeInFlight(*sessions.at(1)) && sessions.at(1)->isAgentProcessRunning(); }));
    test::TerminalWriteWatch &idleWatch = startWatched(*sessions.at(2));
    // Counted after the test's own typing, so any increase later on comes from the hub.
    const qsizetype scriptWrites = scriptWatch.writes().size();
    const qsizetype agentWrites = agentWatch.writes().size();

    EXPECT_FALSE(AutonomousRun::isIdleShell(*sessions.at(0)));
    EXPECT_FALSE(AutonomousRun::isIdleShell(*sessions.at(1)));
    const QList<TerminalViewModel *> chosen = hub->autonomousRun().provisionTerminals(2);
    // Of the four idle terminals the first two in session order are taken, indices 2 and 3; the
    // busy ones in front are passed over and nothing new is opened.
    EXPECT_EQ(chosen, sessions.mid(2, 2));
    EXPECT_EQ(hub->sessions(), sessions) << "no terminal opened";
    EXPECT_EQ(hub->split().paneSessionIDs, QList<QUuid>({sessions.at(2)->id(), sessions.at(3)->id()}));

    const ProjectPlan twoStreams =
        plan("1. Build", {{"Build the page", WorkstreamKind::Ui}, {"Write the copy", WorkstreamKind::Text}}, {},
             ProjectPlan::Device::web);
    // Starts the launch directly with a ready plan, so neither a plan call nor the stages' pauses
    // are needed.
    PlanAccess::launch(*hub, kBrief, twoStreams, chosen);
    // The cd reaching the idle shell proves that the launch has typed something; without it the
    // unchanged counts below would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return idleWatch.toShell().contains("cd "); }));
    // Two agents are kicked off at 0.6 and 1.8 s, so by 5 s both kick-offs are past.
    scheduler.advanceTo(5);
    QTest::qWait(korvane::test::scaledDeadline(300));
    EXPECT_EQ(scriptWatch.writes().size(), scriptWrites);
    EXPECT_EQ(agentWatch.writes().size(), agentWrites);
    EXPECT_EQ(hub->afk().attachedSessionIDs(), QSet<QUuid>({sessions.at(2)->id(), sessions.at(3)->id()}));
    EXPECT_TRUE(agent.typedLines().isEmpty());
    hub->stopAFK(std::nullopt);
}

// ----- the folder -----

TEST(ProjectFolder, NamesKeepThreeWordsThatAreNotStopWords) {
    // Punctuation separates words, letters turn to lower case and accented letters stay. From the
    // brief, build, me, a, website and for drop out, and shop would be a fourth word. With nothing
    // left the name is project. The cut counts characters: 23 letters, a dash and 16 more letters
    // make 40.
    const QList<std::pair<QString, QString>> rows{
        {kBrief, "3d-my-coffee"},
        {"Create an app for tracking my running", "tracking-my-running"},
        {"Build me a website, please! (with the app & site)", "project"},
        {"   ", "project"},
        {"Café CRÉPES über Straße", "café-crépes-über"},
        // Cut at 40 characters, here right after a dash.
        {QString(39, u'a') + " bbbb cccc", QString(39, u'a') + "-"},
        {"extraordinarilylongword anotherverylongword third", "extraordinarilylongword-anotherverylongw"},
        {"Build/the:REST_api..v2 for apps", "rest-api-v2"},
    };
    for (const auto &[brief, slug] : rows) {
        SCOPED_TRACE(brief.toStdString());
        EXPECT_EQ(AutonomousRun::projectSlug(brief), slug);
    }
}

TEST(ProjectFolder, AFreshFolderTakesTheFirstFreeSuffixThenNewThenNone) {
    const QString root = QStringLiteral("/projects");
    QSet<QString> taken;
    // The set is captured by reference, so paths added later count as taken in the next call, and
    // the disk is never consulted.
    const auto exists = [&taken](const QString &path) { return taken.contains(path); };
    const QString brief = QStringLiteral("coffee shop");
    EXPECT_EQ(AutonomousRun::freshProjectDir(brief, root, exists), "/projects/coffee-shop");
    taken.insert("/projects/coffee-shop");
    EXPECT_EQ(AutonomousRun::freshProjectDir(brief, root, exists), "/projects/coffee-shop-2");
    // Fills the suffixes 2 to 98, which leaves 99 as the last number to try. After that comes the
    // suffix new, and when that is taken too there is no folder at all.
    for (int i = 2; i <= 98; ++i) {
        taken.insert("/projects/coffee-shop-" + QString::number(i));
    }
    EXPECT_EQ(AutonomousRun::freshProjectDir(brief, root, exists), "/projects/coffee-shop-99");
    taken.insert("/projects/coffee-shop-99");
    EXPECT_EQ(AutonomousRun::freshProjectDir(brief, root, exists), "/projects/coffee-shop-new");
    taken.insert("/projects/coffee-shop-new");
    EXPECT_EQ(AutonomousRun::freshProjectDir(brief, root, exists), std::nullopt);

    // Without a root, the projects folder in the home folder.
    test::ScopedEnvironment env;
    // The apostrophe must come through unchanged: this is a plain path, and quoting belongs to the
    // point where it is typed into a shell.
    env.set("HOME", "/home/o'brien");
    EXPECT_EQ(AutonomousRun::freshProjectDir(brief, std::nullopt, [](const QString &) { return false; }),
              "/home/o'brien/OrvikProjects/coffee-shop");
}

// ----- the launch -----

TEST_F(PlannedProjectTest, TheLaunchMovesEachTerminalIntoTheFolderAndKicksOffOneAgentEach) {
    QTemporaryDir apostrophe;
    // A blank and two apostrophes in the path: the typed cd can work only if the folder is quoted
    // correctly for the shell.
    const QString root = apostrophe.path() + QStringLiteral("/o'brien's home/OrvikProjects");
    hub->autonomousRun().setProjectsRoot(root);
    const QList<TerminalViewModel *> chosen = hub->autonomousRun().provisionTerminals(3);
    for (TerminalViewModel *terminal : chosen) {
        // The terminals get the manual scheduler as well as the hub, so their own delays do not
        // run in real time beside the checked kick-off times.
        terminal->setScheduler(scheduler);
        startWatched(*terminal);
    }
    const double launchedAt = scheduler.now();
    const int generation = hub->autonomousRun().afkGeneration();
    // Connected before the launch, because the kick-off status and the first terminal states are
    // replaced soon after it.
    recordRun();
    PlanAccess::launch(*hub, kBrief, threeStreams(), chosen);

    const QString folder = root + QStringLiteral("/3d-my-coffee");
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(statuses.contains(QStringLiteral("Kicking off 3 agents…"))) << statuses.join(" | ").toStdString();
    EXPECT_TRUE(hub->afk().isRunning());
    // One launch moves the run's generation on by exactly one.
    EXPECT_EQ(hub->autonomousRun().afkGeneration(), generation + 1);
    EXPECT_EQ(hub->autonomousRun().activeRunSpec(), kBrief);
    EXPECT_EQ(hub->autonomousRun().activeRunDevice(), ProjectPlan::Device::web);
    EXPECT_EQ(hub->autonomousRun().activeRunTests(), threeStreams().tests);
    // One role per workstream, in plan order. Unlike in the stage details, the repeated role is
    // kept, since each terminal needs its own.
    const QList<QString> roles{"web frontend", "text & content", "web frontend"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        TerminalViewModel *terminal = chosen.at(i);
        const AFKMode::TerminalAFKState state = launchedStates.value(terminal->id());
        EXPECT_EQ(state.instruction, threeStreams().streams.at(i).instruction);
        EXPECT_EQ(state.progress, QStringLiteral("Getting started…"));
        EXPECT_EQ(state.title, terminal->title());
        EXPECT_EQ(terminal->runningRole(), roles.at(i));
        // The typed cd takes the shell into the folder.
        test::typed(terminal->bridge()).send(QStringLiteral("pwd"));
        // A whole screen line has to equal the folder, so the output of pwd counts while the
        // echoed cd command does not.
        EXPECT_TRUE(waitUntil([&] { return terminal->bridge().visibleText(20).split(u'\n').contains(folder); }))
            << terminal->bridge().visibleText(20).toStdString();
        EXPECT_EQ(terminal->launchCommand(), std::nullopt) << "the cd is no launch command";
    }

    // The kick-offs follow at 0.6, 1.8 and 3.0 s.
    const auto launching = [&] {
        // A pending launch command is the sign that a terminal's kick-off has fired.
        QList<bool> started;
        for (TerminalViewModel *terminal : chosen) {
            started.append(terminal->pendingLaunchCommand().has_value());
        }
        return started;
    };
    // Terminal i starts at 0.6 + 1.2 * i seconds, which gives 0.6, 1.8 and 3.0. Each start is
    // checked 0.01 s before it is due and again when it is due, so an early start fails as well as
    // a late one.
    const QList<std::pair<double, QList<bool>>> times{{0.59, {false, false, false}}, {0.6, {true, false, false}},
                                                      {1.79, {true, false, false}},  {1.8, {true, true, false}},
                                                      {2.99, {true, true, false}},   {3.0, {true, true, true}}};
    for (const auto &[at, started] : times) {
        SCOPED_TRACE(at);
        scheduler.advanceTo(launchedAt + at);
        EXPECT_EQ(launching(), started);
    }
    // The second terminal holds the Text workstream, so its command must be the one for that kind
    // of work and not the one its neighbours got.
    EXPECT_EQ(chosen.at(1)->pendingLaunchCommand(), hub->launchCommand(WorkstreamKind::Text, ShellDialect::BashOrZsh));
    hub->stopAFK(std::nullopt);
}

TEST_F(PlannedProjectTest, TheTerminalsModelCallsRunInTheProjectFolderAndNameIt) {
    const QList<TerminalViewModel *> chosen = hub->autonomousRun().provisionTerminals(1);
    TerminalViewModel *terminal = chosen.first();
    // Kept for the last check: the launch moves the shell, not the session's recorded start
    // folder.
    const QString start = terminal->workingDir();
    startWatched(*terminal);
    PlanAccess::launch(*hub, kBrief, plan("", {{"Do it", WorkstreamKind::General}}, {}, ProjectPlan::Device::none),
                       chosen);
    // A running process reports its folder with links resolved, so the expected path is resolved
    // too. canonicalPath is empty for a folder that does not exist, which the next check turns
    // into a clear failure.
    const QString folder = QDir(projects.path() + QStringLiteral("/OrvikProjects/3d-my-coffee")).canonicalPath();
    ASSERT_FALSE(folder.isEmpty());
    // A program there claims another folder as the terminal's own.
    test::typed(terminal->bridge()).send(QStringLiteral("printf '\\033]7;file://localhost/etc\\007'; pwd"));
    // The escape sequence names /etc as the current folder while pwd prints the real one. The
    // model calls below must run in the real folder and must not follow the claim.
    ASSERT_TRUE(waitUntil([&] { return terminal->bridge().visibleText(20).split(u'\n').contains(folder); }));
    test::FakeAgentFolder agentFolder;
    test::FakeAgentScenario agent(agentFolder);
    agent.prompt();
    test::startFakeAgent(*terminal, agent);

    reply(test::supervisionDecisionJSON({.summary = "Writing the page"}));
    // The first reply is for the supision pass and this one for the peek. The peek starts only
    // after the pass has finished, so the two cannot be swapped.
    reply(QStringLiteral("- Writing the page"));
    QFuture<std::optional<SupervisionDecision>> judged = terminal->superviseOnce("Do it", true, {});
    ASSERT_TRUE(waitUntil([&] { return judged.isFinished(); }, 20000));
    hub->peekAFK();
    ASSERT_TRUE(waitUntil([&] { return !hub->afk().peekLoading(); }, 20000));

    const QList<test::FakeBrain::Call> calls = brain.calls();
    ASSERT_EQ(calls.size(), 2);
    for (const test::FakeBrain::Call &call : calls) {
        // The folder recorded by the brain is where its process really ran, which is stronger than
        // the path merely appearing in the prompt.
        EXPECT_EQ(QString::fromUtf8(call.folder), folder);
    }
    const QString prompt = calls.first().arguments.join(u' ');
    EXPECT_TRUE(prompt.contains("in the directory " + folder)) << prompt.toStdString();
    // The session keeps its start folder.
    EXPECT_EQ(terminal->workingDir(), start);
    hub->stopAFK(std::nullopt);
}

TEST_F(PlannedProjectTest, AFolderThatCannotBeMadeLeavesTheTerminalsWhereTheyAre) {
    // A file where the projects root should be.
    const QString blocked = projects.path() + QStringLiteral("/file");
    QFile file(blocked);
    // An ordinary file now stands where a parent folder is needed, so creating the project folder
    // below it has to fail.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    hub->autonomousRun().setProjectsRoot(blocked + QStringLiteral("/OrvikProjects"));
    const QList<TerminalViewModel *> chosen = hub->autonomousRun().provisionTerminals(1);
    test::TerminalWriteWatch &watch = startWatched(*chosen.first());
    recordRun();
    PlanAccess::launch(*hub, kBrief, plan("", {{"Do it", WorkstreamKind::General}}, {}, ProjectPlan::Device::none),
                       chosen);
    // A launch with one terminal reports Starting…; the count of agents appears in the launch with
    // three.
    EXPECT_TRUE(statuses.contains(QStringLiteral("Starting…"))) << statuses.join(" | ").toStdString();
    // Something that must not happen cannot be waited for, so the shell gets a fixed span of real
    // time in which a cd would have shown up.
    QTest::qWait(korvane::test::scaledDeadline(300));
    EXPECT_FALSE(watch.toShell().contains("cd "));
    // A missing project folder does not stop the run; the agent simply works where its terminal
    // already is.
    EXPECT_TRUE(hub->afk().isRunning());
    hub->stopAFK(std::nullopt);
}

TEST(ProjectBriefs, EachAgentGetsItsRoleTheFolderAndTheSharedPlanOnOneLine) {
    // The plan has line breaks while the brief must not, since it is handed to the agent as a
    // single line.
    const QString planDoc = QStringLiteral("1. Scaffold the site\n2. Build the 3D scene\n3. Write the menu");
    const QString withFolder = AutonomousRun::projectRoleBrief(
        "web frontend", "Build the page layout", QStringLiteral("/home/o'brien/OrvikProjects/3d-my-coffee"), planDoc);
    const QString withoutFolder = AutonomousRun::projectRoleBrief("logic & backend", "Build it", std::nullopt, "");
    // The second brief covers the form without a folder and without a plan. Both are compared with
    // the stored text as a whole, so a change of wording needs the golden file changed along with
    // it.
    EXPECT_EQ(withFolder + "\n" + withoutFolder + "\n", test::readTestData("golden/project-role-briefs.txt"));
}

TEST(ProjectLaunch, WithoutAnAgentToolEachTerminalSaysSoAndStaysAttached) {
    test::HubHome home;
    for (const char *tool : {"claude", "codex", "gemini"}) {
        // With none of the three tools present before the launch, there is no other tool to fall
        // back on for the kick-off.
        ASSERT_TRUE(QFile::remove(home.toolPath(tool)));
    }
    std::unique_ptr<SessionStore> hub = home.launch();
    test::ManualScheduler scheduler;
    hub->setScheduler(scheduler);
    QTemporaryDir projects;
    hub->autonomousRun().setProjectsRoot(projects.path());
    const QList<TerminalViewModel *> chosen = hub->autonomousRun().provisionTerminals(1);
    PlanAccess::launch(*hub, kBrief, plan("", {{"Do it", WorkstreamKind::General}}, {}, ProjectPlan::Device::none),
                       chosen);
    EXPECT_TRUE(hub->afk().attachedSessionIDs().contains(chosen.first()->id()));
    // The kick-off would be due at 0.6 s, so at 5 s an empty launch command means that it was
    // skipped and not merely late.
    scheduler.advanceTo(5);
    EXPECT_EQ(chosen.first()->pendingLaunchCommand(), std::nullopt);

    TerminalViewModel *terminal = chosen.first();
    // The shell is started after the launch and the skipped kick-off, yet the notice must still
    // appear on its screen.
    EXPECT_TRUE(test::startShell(*terminal, QStringLiteral("/bin/bash"), 18, 110));
    EXPECT_TRUE(waitUntil([&] {
        // The line may wrap at the terminal's width.
        return terminal->bridge()
            .visibleText(20)
            .replace(u'\n', u' ')
            .simplified()
            .contains("[Orvik] No agent CLI installed. Skipping automatic kickoff for this terminal.");
    })) << terminal->bridge().visibleText(20).toStdString();
    // Read before the shutdown, while the bridge still has its shell. If there is none, the last
    // wait passes at once.
    const pid_t shell = terminal->bridge().shellProcessID();
    hub->stopAFK(std::nullopt);
    hub->shutdownAll();
    EXPECT_TRUE(waitUntil([shell] { return shell <= 0 || test::processGone(shell); }));
}
