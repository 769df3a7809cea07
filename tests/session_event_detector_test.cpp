/*
 * Drives SessionEventDetector through series of observations and checks which session event, if
 * any, each one reports. The scenario tests keep one detector across their steps, so an expected
 * value depends on the steps before it as well as on its own screen. The later tests pass screen
 * text straight to the static looksLikeError and looksLikePrompt, where no earlier observation
 * plays a part.
 */
#include "Models/SessionEventDetector.h"
#include "Services/WorkerActivity.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <optional>
#include <vector>

using korvane::SessionEvent;
using korvane::SessionEventDetector;
using korvane::WorkerActivity;

namespace {

enum class Agent { working, idle };

// An empty expected value is a check too: that observation must report nothing.
struct Step {
    Agent agent;
    QString screen;
    std::optional<SessionEvent> expected;
};

WorkerActivity activityOf(Agent agent) {
    WorkerActivity activity;
    activity.isThinking = agent == Agent::working;
    return activity;
}

const QString kQuiet = QStringLiteral("$ claude\n> ready\n");
const QString kProceed = QStringLiteral("Edit main.cpp?\n Do You Want To Proceed?\n\u276F 1. Yes\n");
const QString kApiError = QStringLiteral("thinking…\nAPI ERROR: 529 {\"type\":\"overloaded\"}\n");
// Matches as an error ("Request failed") and as a question ("(y/n)") on one screen, so the
// scenarios can show which of the two wins.
const QString kErrorAndQuestion = QStringLiteral("Request failed.\nRetry? (y/n)\n");

struct Scenario {
    const char *name;
    std::vector<Step> steps;
};

// The detector lives for the whole scenario and starts fresh for the next one. A failure prints
// the zero-based index of the step.
void run(const Scenario &scenario) {
    SessionEventDetector detector;
    int index = 0;
    for (const Step &step : scenario.steps) {
        EXPECT_EQ(detector.observe(activityOf(step.agent), step.screen), step.expected)
            << scenario.name << ", observation " << index;
        ++index;
    }
}

constexpr auto W = Agent::working;
constexpr auto I = Agent::idle;
constexpr std::optional<SessionEvent> none;
constexpr auto finished = SessionEvent::finished;
constexpr auto waiting = SessionEvent::waitingForInput;
constexpr auto errored = SessionEvent::errored;

} // namespace

TEST(SessionEventDetector, ReportsEachEpisodeOnce) {
    const Scenario scenarios[] = {
        {"finished on the second idle observation after work",
         {{W, kQuiet, none},
          {W, kQuiet, none},
          {I, kQuiet, none},
          {I, kQuiet, finished},
          {I, kQuiet, none},
          {I, kQuiet, none}}},
        {"idle without work never finishes", {{I, kQuiet, none}, {I, kQuiet, none}, {I, kQuiet, none}}},
        {"work in between restarts the idle streak",
         {{W, kQuiet, none}, {I, kQuiet, none}, {W, kQuiet, none}, {I, kQuiet, none}, {I, kQuiet, finished}}},
        {"a question is told once per idle stretch, again after work",
         {{I, kProceed, waiting},
          {I, kProceed, none},
          {I, kProceed, none},
          {W, kQuiet, none},
          {I, kProceed, waiting},
          {I, kProceed, finished}}},
        {"an error is told once while it stays on screen, working or idle",
         {{W, kApiError, errored},
          {W, kApiError, none},
          {I, kApiError, none},
          {I, kApiError, finished},
          {I, kQuiet, none},
          {I, kApiError, errored}}},
        {"a new error outranks finished, which is then not told",
         {{W, kQuiet, none}, {I, kQuiet, none}, {I, kApiError, errored}, {I, kApiError, none}, {I, kQuiet, none}}},
        {"an error with a question outranks the question for good",
         {{I, kErrorAndQuestion, errored}, {I, kErrorAndQuestion, none}, {I, kErrorAndQuestion, none}}},
        {"a question after a known error is still told",
         {{I, kApiError, errored}, {I, kApiError + kProceed, waiting}, {I, kApiError + kProceed, none}}},
    };
    for (const Scenario &scenario : scenarios) {
        run(scenario);
    }
}

TEST(SessionEventDetector, EveryKindOfWorkCountsAsWork) {
    WorkerActivity workflow;
    workflow.isWorkflow = true;
    WorkerActivity acting;
    // One default-constructed action is enough; its contents are not set because a non-empty list
    // alone must count as work.
    acting.actions.resize(1);
    for (const WorkerActivity &busy : {workflow, acting}) {
        SessionEventDetector detector;
        detector.observe(busy, kQuiet);
        EXPECT_TRUE(detector.wasWorking);
        // First idle observation after work, which only starts the streak; the second one below
        // has to report finished.
        detector.observe(WorkerActivity{}, kQuiet);
        EXPECT_EQ(detector.observe(WorkerActivity{}, kQuiet), finished);
    }
}

TEST(SessionEventDetector, OnlyTheLastTwelveNonEmptyLinesAreRead) {
    // Puts the error on top and linesBelow filler lines under it, each followed by an empty line
    // that must not use up the limit.
    const auto screenWithErrorAbove = [](int linesBelow, const QString &filler) {
        QStringList lines{QStringLiteral("Error: Connection error.")};
        for (int i = 0; i < linesBelow; ++i) {
            lines << filler << QString();
        }
        return lines.join('\n') + "\n\n";
    };
    // With 11 lines below, the error is the twelfth from the bottom and is still read; with 12 it
    // is the thirteenth and drops out.
    EXPECT_TRUE(SessionEventDetector::looksLikeError(screenWithErrorAbove(11, "output")));
    EXPECT_FALSE(SessionEventDetector::looksLikeError(screenWithErrorAbove(12, "output")));
    // Lines of spaces count; empty lines do not.
    EXPECT_FALSE(SessionEventDetector::looksLikeError(screenWithErrorAbove(12, "   ")));
    // Empty filler leaves the error as the only non-empty line, however many empty ones follow.
    EXPECT_TRUE(SessionEventDetector::looksLikeError(screenWithErrorAbove(11, "")));
    // A phrase split over two lines is not seen.
    EXPECT_FALSE(SessionEventDetector::looksLikePrompt(QStringLiteral("do you want\nto proceed")));
    EXPECT_FALSE(SessionEventDetector::looksLikePrompt(QString()));
}

TEST(SessionEventDetector, RecognisesEachPhraseInAnyCase) {
    const char *errors[] = {
        "API Error",          "Request failed",    "Rate limit",          "overloaded_error",
        "Connection Error",   "Fatal error: boom", "Unhandled exception", "Credit balance is too low",
        "Usage limit reached"};
    for (const char *phrase : errors) {
        // The phrase sits on its own line between other text, so a match cannot depend on it
        // starting the screen. Each phrase must also fail the opposite check, which keeps the two
        // kinds apart.
        EXPECT_TRUE(SessionEventDetector::looksLikeError(QStringLiteral("x\n%1\n").arg(phrase))) << phrase;
        EXPECT_FALSE(SessionEventDetector::looksLikePrompt(QString::fromUtf8(phrase))) << phrase;
    }
    const char *questions[] = {"Do you want to proceed?", "Do you trust this folder?",
                               "Enter to confirm",        "\u276F 1. Yes",
                               "1. Yes, allow",           "Esc to cancel",
                               "Overwrite? (Y/n)",        "Continue [y/N]",
                               "Press Enter to continue"};
    // These phrases are whole screens without a line break, so a question needs no trailing
    // newline to be found.
    for (const char *phrase : questions) {
        EXPECT_TRUE(SessionEventDetector::looksLikePrompt(QString::fromUtf8(phrase))) << phrase;
        EXPECT_FALSE(SessionEventDetector::looksLikeError(QString::fromUtf8(phrase))) << phrase;
    }
}

// The session's waiting-for-input event reads a question as the wait before
// typing reads it: any menu form asks, and nothing above the input box does.
TEST(SessionEventDetector, ReadsQuestionsAsTheWaitBeforeTypingDoes) {
    const QString box = QStringLiteral("\u2502 > \n  ? for shortcuts\n");
    // The first three screens use forms absent from the phrase list above: a selector on the
    // second option, a choice of three keys and lettered options. The last has a "(y/n)" question,
    // but with the input box under it, so it no longer counts as a prompt.
    const std::pair<QString, bool> screens[] = {
        {QStringLiteral("Which version should stay?\n  1. Keep both\n\u276F 2. Replace\n"), true},
        {QStringLiteral("Stage this hunk [y/n/a]?\n"), true},
        {QStringLiteral("Overwrite? a) Yes  b) No\n"), true},
        {QStringLiteral("Do you want to proceed? (y/n)\n") + box, false},
    };
    for (const auto &[screen, prompt] : screens) {
        EXPECT_EQ(SessionEventDetector::looksLikePrompt(screen), prompt) << screen.toStdString();
    }
}
