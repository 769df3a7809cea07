// Typing into the agent of a terminal, on a pseudo-terminal the test plays:
// the test draws the agent's screens and reads every byte written to it.
// Delays run on a manual scheduler.
#include "Models/AgentInput.h"
#include "Models/TerminalBridge.h"

#include "support/FakePty.h"
#include "support/ManualScheduler.h"
#include "support/TestData.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

using namespace korvane;
using korvane::test::waitUntil;

namespace {

constexpr pid_t kAgentGroup = 4242;

class AgentInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = std::make_unique<test::FakePty>();
        pty = made.get();
        bridge = std::make_unique<TerminalBridge>(std::move(made));
        bridge->shellPath = QStringLiteral("/bin/sh");
        bridge->startShellIfNeeded();
        pty->foreground = kAgentGroup;
        input = std::make_unique<AgentInput>(
            *bridge, [this] { return agentRuns; }, scheduler);
        QObject::connect(input.get(), &AgentInput::waitingChanged, [this] { ++waitingChanges; });
    }

    // The agent clears its screen and draws `screen` (a file under
    // tests/data/screens, or the input box), marked as the nth drawn.
    void draw(const QString &screen) {
        const QString text = screen == kInputBox ? QStringLiteral("\u2502 > \n  ? for shortcuts\n")
                                                 : test::readTestData(QStringLiteral("screens/") + screen);
        const QString mark = QStringLiteral("(screen %1)").arg(++drawn);
        QByteArray bytes = "\x1b[H\x1b[2J" + (text + mark).toUtf8();
        bytes.replace("\n", "\r\n");
        pty->print(bytes);
        ASSERT_TRUE(waitUntil([&] { return bridge->visibleText(40).contains(mark); }));
    }
    // Runs the scheduled work due `seconds` from now.
    void after(double seconds) { scheduler.advanceTo(scheduler.now() + seconds); }

    static inline const QString kInputBox = QStringLiteral("input box");
    test::FakePty *pty = nullptr;
    std::unique_ptr<TerminalBridge> bridge;
    test::ManualScheduler scheduler;
    bool agentRuns = true;
    std::unique_ptr<AgentInput> input;
    int waitingChanges = 0;
    int drawn = 0;
};

} // namespace

TEST_F(AgentInputTest, AnAgentAtItsInputBoxGetsPlainCharactersAndItsReturn) {
    draw(kInputBox);
    EXPECT_TRUE(input->deliver("[note]\r\n", "Fix the cart\x1b[A\tnow\x07", AgentInput::Submit::atOnce));
    EXPECT_EQ(pty->written, "Fix the cart[A now\r");
    EXPECT_TRUE(bridge->visibleText(40).contains("[note]"));

    pty->written.clear();
    EXPECT_TRUE(input->deliver({}, "Then the checkout", AgentInput::Submit::delayedReturn));
    EXPECT_EQ(pty->written, "Then the checkout");
    after(0.29);
    EXPECT_EQ(pty->written, "Then the checkout");
    after(0.01);
    EXPECT_EQ(pty->written, "Then the checkout\r");
    EXPECT_FALSE(input->waiting());
    EXPECT_EQ(waitingChanges, 0);
}

// Held text waits through every question, and through the work between
// them, until the input box is back; then it goes in the order given.
TEST_F(AgentInputTest, TextHeldBehindAQuestionWaitsForTheInputBox) {
    draw("permission_question.txt");
    EXPECT_TRUE(input->questionOpen());
    EXPECT_TRUE(input->deliver("[first]\r\n", "First", AgentInput::Submit::atOnce));
    EXPECT_TRUE(input->deliver("[second]\r\n", "Second", AgentInput::Submit::delayedReturn));
    EXPECT_TRUE(input->waiting());
    after(5);
    EXPECT_EQ(pty->written, "");

    // The user answered; the agent thinks, then asks for an edit.
    draw("thinking.txt");
    after(5);
    draw("edit_question.txt");
    after(5);
    EXPECT_EQ(pty->written, "") << "nothing answers the next question";
    EXPECT_FALSE(bridge->visibleText(40).contains("[first]"));
    EXPECT_TRUE(input->waiting());

    draw(kInputBox);
    after(1);
    EXPECT_EQ(pty->written, "First\r");
    EXPECT_FALSE(input->waiting());
    after(1);
    EXPECT_EQ(pty->written, "First\rSecond");
    after(0.3);
    EXPECT_EQ(pty->written, "First\rSecond\r");
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(AgentInputTest, ACancelOrTheAgentLeavingDropsEverythingWaiting) {
    draw(kInputBox);
    input->deliver({}, "Typed", AgentInput::Submit::delayedReturn);
    draw("create_question.txt");
    input->deliver({}, "Held", AgentInput::Submit::atOnce);
    input->cancel();
    EXPECT_FALSE(input->waiting());
    draw(kInputBox);
    after(30);
    EXPECT_EQ(pty->written, "Typed") << "neither the Return nor the held text";

    pty->written.clear();
    draw("yes_no_question.txt");
    input->deliver({}, "Held", AgentInput::Submit::atOnce);
    EXPECT_TRUE(input->waiting());
    // The agent exits; the shell takes the terminal back.
    agentRuns = false;
    pty->foreground = test::FakePty::kPid;
    draw(kInputBox);
    after(30);
    EXPECT_EQ(pty->written, "");
    EXPECT_FALSE(input->waiting());
    EXPECT_FALSE(input->deliver({}, "Into the shell", AgentInput::Submit::atOnce));
    EXPECT_FALSE(input->type("Into the shell"));
    EXPECT_EQ(pty->written, "");
    EXPECT_FALSE(bridge->visibleText(40).contains("Into"));
}

// What is typed now or never (a pass's correction, a single key) is never
// typed into a question, and no Return answers one; only the first-run
// answer of the app's own launch is a key into a question.
TEST_F(AgentInputTest, NowOrNeverWritesSkipAnOpenQuestion) {
    draw("apply_change_question.txt");
    EXPECT_FALSE(input->deliverNow("[note]\r\n", "Correction", AgentInput::Submit::atOnce));
    EXPECT_FALSE(input->type("y"));
    EXPECT_FALSE(input->pressReturn());
    EXPECT_FALSE(input->waiting());
    draw(kInputBox);
    after(30);
    EXPECT_EQ(pty->written, "");
    EXPECT_FALSE(bridge->visibleText(40).contains("[note]"));

    draw("trust_question.txt");
    EXPECT_TRUE(input->confirmFirstRunOption());
    EXPECT_EQ(pty->written, "\r");
    draw(kInputBox);
    EXPECT_TRUE(input->deliverNow({}, "Correction", AgentInput::Submit::delayedReturn));
    after(0.3);
    EXPECT_EQ(pty->written, "\rCorrection\r");
}

// The selection of a first-run question moves as the arrow keys of the
// user's keyboard would move it, in the cursor mode the agent set.
TEST_F(AgentInputTest, AFirstRunSelectionMovesWithTheArrowKeysOfTheAgentsMode) {
    draw("trust_question.txt");
    EXPECT_TRUE(input->moveFirstRunSelection(2));
    EXPECT_TRUE(input->moveFirstRunSelection(-1));
    EXPECT_EQ(pty->written, "\x1b[B\x1b[B\x1b[A");
    pty->print("\x1b[?1h");
    EXPECT_TRUE(waitUntil([&] {
        pty->written.clear();
        input->moveFirstRunSelection(1);
        return pty->written == "\x1bOB";
    }));
    pty->written.clear();
    agentRuns = false;
    EXPECT_FALSE(input->moveFirstRunSelection(1));
    EXPECT_FALSE(input->confirmFirstRunOption());
    EXPECT_EQ(pty->written, "");
}

// A line is typed only once the one before it was submitted: the agent gets
// two prompts, never one glued from both, and a question that comes up over
// a typed line holds its Return until the user has answered.
TEST_F(AgentInputTest, TwoTextsInARowArriveAsTwoPrompts) {
    draw(kInputBox);
    EXPECT_TRUE(input->deliverNow({}, "Correction", AgentInput::Submit::delayedReturn));
    EXPECT_TRUE(input->deliver({}, "Brief", AgentInput::Submit::delayedReturn));
    EXPECT_FALSE(input->deliverNow({}, "Another", AgentInput::Submit::atOnce));
    EXPECT_FALSE(input->type("x"));
    EXPECT_EQ(pty->written, "Correction");
    after(0.3);
    EXPECT_EQ(pty->written, "Correction\r");
    after(0.7);
    EXPECT_EQ(pty->written, "Correction\rBrief");

    draw("permission_question.txt");
    after(5);
    EXPECT_EQ(pty->written, "Correction\rBrief") << "no Return answers the question";
    EXPECT_TRUE(input->waiting());
    draw(kInputBox);
    after(1);
    EXPECT_EQ(pty->written, "Correction\rBrief\r");
    EXPECT_FALSE(input->waiting());
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}
