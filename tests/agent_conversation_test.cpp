// The session's conversation with the agent in its terminal, on a
// pseudo-terminal the test plays: the test draws the agent's screens (its
// input box with what the tool shows typed in it) and reads every byte
// written to it. Looks run on a manual scheduler.
#include "Models/AgentConversation.h"
#include "Models/TerminalBridge.h"

#include "support/FakePty.h"
#include "support/ManualScheduler.h"
#include "support/TestData.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

using namespace korvane;
using korvane::test::waitUntil;

namespace {

constexpr pid_t kConversationAgentGroup = 4242;

class AgentConversationTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = std::make_unique<test::FakePty>();
        pty = made.get();
        bridge = std::make_unique<TerminalBridge>(std::move(made));
        bridge->shellPath = QStringLiteral("/bin/sh");
        bridge->startShellIfNeeded();
        pty->foreground = kConversationAgentGroup;
        conversation = std::make_unique<AgentConversation>(
            *bridge, [this] { return agentRuns; }, [] { return true; }, scheduler,
            [this] {
                return QDateTime(QDate(2026, 7, 1), QTime(8, 5), Qt::UTC).addMSecs(qint64(scheduler.now() * 1000));
            });
        QObject::connect(conversation.get(), &AgentConversation::noteForUser,
                         [this](const QString &note) { notes << note; });
    }

    // The agent clears its screen and draws `screen`, marked as the nth
    // drawn.
    void drawText(const QString &text) {
        const QString mark = QStringLiteral("(screen %1)").arg(++drawn);
        QByteArray bytes = "\x1b[H\x1b[2J" + (mark + u'\n' + text).toUtf8();
        bytes.replace("\n", "\r\n");
        pty->print(bytes);
        ASSERT_TRUE(waitUntil([&] { return bridge->visibleText(40).contains(mark); }));
    }
    // A screen from tests/data/screens.
    void draw(const char *screen) { drawText(test::readTestData(QStringLiteral("screens/") + screen)); }
    // The agent's input box holding `typed`.
    void drawBox(const QString &typed = {}) {
        drawText(QStringLiteral("\u2502 > ") + typed + QStringLiteral("\n  ? for shortcuts\n"));
    }
    // Runs the looks due `seconds` from now (a hair after: sums of their
    // intervals may land past the round figure).
    void after(double seconds) { scheduler.advanceTo(scheduler.now() + seconds + 1e-6); }

    test::FakePty *pty = nullptr;
    std::unique_ptr<TerminalBridge> bridge;
    test::ManualScheduler scheduler;
    bool agentRuns = true;
    std::unique_ptr<AgentConversation> conversation;
    QStringList notes;
    int drawn = 0;
};

} // namespace

// A text goes into the empty box as plain characters; its Return only once
// the tool drew it there, never with it; the next text only once the tool
// took the one before. The note is said over the terminal, not drawn into
// the tool's screen.
TEST_F(AgentConversationTest, EachTextIsTypedIntoTheEmptyBoxAndSentOnceDrawn) {
    drawBox();
    EXPECT_TRUE(conversation->deliver("[note]\r\n", "Fix the cart\x1b[A\tnow\x07"));
    EXPECT_TRUE(conversation->deliver({}, "Then the checkout"));
    EXPECT_EQ(pty->written, "Fix the cart[A now");
    EXPECT_EQ(notes, QStringList{"[note]"});
    EXPECT_FALSE(bridge->visibleText(40).contains("[note]"));

    after(3);
    EXPECT_EQ(pty->written, "Fix the cart[A now") << "no Return before the tool drew the text";
    drawBox(QStringLiteral("Fix the cart[A now"));
    after(0.6);
    EXPECT_EQ(pty->written, "Fix the cart[A now") << "the Return comes 0.6 s after the text was drawn";
    after(0.3);
    EXPECT_EQ(pty->written, "Fix the cart[A now\r");
    after(1);
    EXPECT_EQ(pty->written, "Fix the cart[A now\r") << "the tool has not taken it yet";

    drawBox();
    after(0.6);
    EXPECT_EQ(pty->written, "Fix the cart[A now\rThen the checkout");
    drawBox(QStringLiteral("Then the checkout"));
    after(0.6);
    EXPECT_EQ(pty->written, "Fix the cart[A now\rThen the checkout");
    after(0.3);
    EXPECT_EQ(pty->written, "Fix the cart[A now\rThen the checkout\r");
    // The tool shows its work: taken.
    draw("thinking.txt");
    after(0.3);
    EXPECT_FALSE(conversation->waiting());
    EXPECT_FALSE(conversation->holdNote());
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

// What is not the tool's own empty box gets nothing: a question, the user's
// words in the box, a free-text answer over a ruled box, a key field. The
// row says what waits; the text goes once the box is free.
TEST_F(AgentConversationTest, NothingIsTypedIntoAnythingButTheEmptyBox) {
    const QString rule(60, u'\u2500');
    const struct {
        const char *what;
        QString screen;
        bool question;
    } screens[] = {
        {"the user's words", QStringLiteral("\u2502 > fix the tests\n  ? for shortcuts\n"), false},
        {"a question", test::readTestData(QStringLiteral("screens/permission_question.txt")), true},
        {"a free-text answer over a ruled box",
         QStringLiteral("Enter a commit message:\n") + rule + QStringLiteral("\n\u276F \n") + rule +
             QStringLiteral("\n  ? for shortcuts\n"),
         true},
        {"claude's free-text option",
         rule + QStringLiteral("\n\u276F Type something\n") + rule + QStringLiteral("\n  ? for shortcuts\n"), true},
        {"codex's key field alone",
         QStringLiteral("\u256DAPI key\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u256E\n"
                        "\u2502sk-placeholder      \u2502\n"
                        "\u2570\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
                        "\u2500\u2500\u256F\n  Press enter to save\n  Press esc to go back\n"),
         false},
    };
    for (const auto &screen : screens) {
        SCOPED_TRACE(screen.what);
        pty->written.clear();
        drawText(screen.screen);
        EXPECT_TRUE(conversation->deliver({}, "Make the total round half up"));
        after(30);
        EXPECT_EQ(pty->written, "");
        EXPECT_EQ(conversation->waiting(), screen.question);
        if (!screen.question) {
            ASSERT_TRUE(conversation->holdNote());
            EXPECT_TRUE(conversation->holdNote()->startsWith(u"\u201CMake the total round half up\u201D waits"))
                << conversation->holdNote()->toStdString();
            EXPECT_TRUE(conversation->holdNote()->contains(u"(since 08:0")) << "what waits, and since when";
        }
        drawBox();
        after(0.3);
        EXPECT_EQ(pty->written, "Make the total round half up");
        EXPECT_FALSE(conversation->waiting());
        drawBox(QStringLiteral("Make the total round half up"));
        after(0.9);
        drawBox();
        after(0.3);
        EXPECT_EQ(pty->written, "Make the total round half up\r");
    }
}

// A text the tool leaves in its box gets one more Return; still there, it
// is typed, not sent, and nothing is typed on top of it until the box is
// free again.
TEST_F(AgentConversationTest, ATextLeftInTheBoxIsTypedNotSentAndNothingGoesOnTop) {
    drawBox();
    conversation->deliver({}, "Brief");
    conversation->deliver({}, "Correction");
    drawBox(QStringLiteral("Brief"));
    after(0.9);
    EXPECT_EQ(pty->written, "Brief\r");
    after(3);
    EXPECT_EQ(pty->written, "Brief\r") << "a tool may take seconds to clear its box";
    after(3.5);
    // Still for 5 s on the machine's clock too: the looks go on until then.
    EXPECT_TRUE(waitUntil([&] {
        after(0.1);
        return pty->written == "Brief\r\r";
    })) << "unchanged while the screen stood still for 5 s";
    after(10);
    EXPECT_EQ(pty->written, "Brief\r\r");
    ASSERT_TRUE(conversation->holdNote());
    EXPECT_EQ(*conversation->holdNote(), QStringLiteral("typed, not sent: \u201CBrief\u201D"));

    // The user sends it by hand: the conversation goes on, on the next look.
    drawBox();
    after(0.3);
    EXPECT_EQ(pty->written, "Brief\r\r");
    after(0.3);
    EXPECT_EQ(pty->written, "Brief\r\rCorrection");
    EXPECT_FALSE(conversation->holdNote());
}

// A text the tool never shows in its box was not taken, though the box is
// empty: it is typed, not sent, and nothing goes on top of it; shown late,
// it is sent then; never shown, it is dropped after ten minutes with a note,
// and should it show later, it gets its Return once and nothing on top.
TEST_F(AgentConversationTest, ATextTheToolNeverShowsIsNotTakenByAnEmptyBox) {
    drawBox();
    conversation->deliver({}, "Brief");
    conversation->deliver({}, "Correction");
    after(16);
    drawBox();
    after(1);
    EXPECT_EQ(pty->written, "Brief");
    ASSERT_TRUE(conversation->holdNote());
    EXPECT_EQ(*conversation->holdNote(), QStringLiteral("typed, not sent: \u201CBrief\u201D"));

    drawBox(QStringLiteral("Brief"));
    after(0.9);
    EXPECT_EQ(pty->written, "Brief\r");
    EXPECT_FALSE(conversation->holdNote());
    drawBox();
    after(0.6);
    EXPECT_EQ(pty->written, "Brief\rCorrection");

    // The tool goes to work without ever showing it.
    draw("thinking.txt");
    after(601);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes.constFirst().startsWith(u"\u201CCorrection\u201D was typed, but the agent never showed it"))
        << notes.constFirst().toStdString();
    EXPECT_EQ(conversation->holdNote(), notes.constFirst()) << "the row says what was dropped, and why";

    // The tool shows it at last: its Return goes once, and nothing is typed
    // on top of it; the next text goes once the box is the tool's again.
    EXPECT_TRUE(conversation->deliver({}, "Next"));
    drawBox(QStringLiteral("Correction"));
    after(6);
    EXPECT_EQ(pty->written, "Brief\rCorrection\r");
    EXPECT_EQ(conversation->holdNote(), QStringLiteral("typed, not sent: \u201CCorrection\u201D"));
    drawBox();
    after(0.6);
    EXPECT_EQ(pty->written, "Brief\rCorrection\rNext");
}

// A correction of a pass is typed now or never: behind a question or the
// user's words it is dropped, behind the app's own text it takes its turn.
TEST_F(AgentConversationTest, ACorrectionTakesItsTurnBehindTheAppsTextButNeverWaitsOnTheUser) {
    draw("apply_change_question.txt");
    EXPECT_FALSE(conversation->deliverCorrection("[note]\r\n", "Correction"));
    drawBox(QStringLiteral("my own words"));
    EXPECT_FALSE(conversation->deliverCorrection("[note]\r\n", "Correction"));
    after(30);
    EXPECT_EQ(pty->written, "");
    EXPECT_EQ(notes, QStringList({QStringLiteral("\u201CCorrection\u201D was not typed: the agent asked a question "
                                                 "meanwhile"),
                                  QStringLiteral("\u201CCorrection\u201D was not typed: your words stood in the "
                                                 "agent's input box")}));

    // Both orders of a brief and a correction: each its own prompt.
    for (const auto &[first, second] : {std::pair{QStringLiteral("Brief"), QStringLiteral("Correction")},
                                        std::pair{QStringLiteral("Correction2"), QStringLiteral("Brief2")}}) {
        pty->written.clear();
        drawBox();
        after(0.3);
        EXPECT_TRUE(first.startsWith(u"Brief") ? conversation->deliver({}, first)
                                               : conversation->deliverCorrection({}, first));
        EXPECT_TRUE(second.startsWith(u"Brief") ? conversation->deliver({}, second)
                                                : conversation->deliverCorrection({}, second));
        EXPECT_EQ(pty->written, first.toUtf8());
        drawBox(first);
        after(0.9);
        drawBox();
        after(0.6);
        EXPECT_EQ(pty->written, (first + u'\r' + second).toUtf8());
        drawBox(second);
        after(0.9);
        drawBox();
        after(0.3);
        EXPECT_EQ(pty->written, (first + u'\r' + second + u'\r').toUtf8());
    }
}

// A correction waiting behind the app's own text is stale once the tool
// asks a question or the user's words stand in its box: it is dropped with
// its reason on the row and in a note, and never typed later into whatever
// the tool shows then. Held only behind a busy screen, it goes once the box
// is free.
TEST_F(AgentConversationTest, ACorrectionBehindTheAppsTextIsDroppedOnceTheUserOrAQuestionComesFirst) {
    const struct {
        const char *what;
        std::function<void()> meet;
        QString why;
    } cases[] = {
        {"a question", [&] { draw("yes_no_question.txt"); }, QStringLiteral("the agent asked a question meanwhile")},
        {"the user's words", [&] { drawBox(QStringLiteral("wait, use the other file")); },
         QStringLiteral("your words stood in the agent's input box")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        pty->written.clear();
        notes.clear();
        drawBox();
        EXPECT_TRUE(conversation->deliver({}, "Brief"));
        EXPECT_TRUE(conversation->deliverCorrection({}, "Correction"));
        drawBox(QStringLiteral("Brief"));
        after(0.9);
        EXPECT_EQ(pty->written, "Brief\r");
        c.meet();
        after(1);
        const QString said = QStringLiteral("\u201CCorrection\u201D was not typed: ") + c.why;
        EXPECT_EQ(notes, QStringList{said});
        EXPECT_EQ(conversation->holdNote(), said);
        EXPECT_FALSE(conversation->busy());
        drawBox();
        after(601);
        EXPECT_EQ(pty->written, "Brief\r") << "never typed into a later screen";
    }

    // Behind a busy screen it only waits, and goes once the box is free.
    pty->written.clear();
    draw("thinking.txt");
    EXPECT_TRUE(conversation->deliverCorrection({}, "Correction"));
    after(60);
    EXPECT_EQ(pty->written, "");
    drawBox();
    after(0.3);
    EXPECT_EQ(pty->written, "Correction");
}

// Waits are bounded: after ten minutes the text is dropped with a note and
// never typed into a later screen.
TEST_F(AgentConversationTest, ATextThatWaitsTenMinutesIsDroppedWithANote) {
    draw("thinking.txt");
    conversation->deliver({}, "Stale task");
    after(599);
    EXPECT_TRUE(notes.isEmpty());
    after(2);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes.constFirst().contains(u"\u201CStale task\u201D was not typed"));
    EXPECT_EQ(conversation->holdNote(), notes.constFirst());
    drawBox();
    after(5);
    EXPECT_EQ(pty->written, "");
}

TEST_F(AgentConversationTest, ACancelOrTheAgentLeavingDropsEverythingWaiting) {
    drawBox();
    conversation->deliver({}, "Typed");
    draw("create_question.txt");
    conversation->deliver({}, "Held");
    conversation->cancel();
    EXPECT_FALSE(conversation->waiting());
    drawBox(QStringLiteral("Typed"));
    after(30);
    EXPECT_EQ(pty->written, "Typed") << "neither the Return nor the held text";

    pty->written.clear();
    draw("yes_no_question.txt");
    conversation->deliver({}, "Held");
    after(1);
    EXPECT_TRUE(conversation->waiting());
    // The agent exits; the shell takes the terminal back.
    agentRuns = false;
    pty->foreground = test::FakePty::kPid;
    drawBox();
    after(30);
    EXPECT_EQ(pty->written, "");
    EXPECT_FALSE(conversation->waiting());
    EXPECT_FALSE(conversation->deliver({}, "Into the shell"));
    EXPECT_FALSE(conversation->keys().type("Into the shell"));
    EXPECT_FALSE(conversation->keys().pressReturn());
    EXPECT_EQ(pty->written, "");
}

// The selection of a first-run question moves as the arrow keys of the
// user's keyboard would move it, in the cursor mode the agent set; text and
// Returns never go into a question.
TEST_F(AgentConversationTest, OnlyTheFirstRunKeysGoIntoAQuestion) {
    draw("trust_question.txt");
    EXPECT_FALSE(conversation->keys().type("y"));
    EXPECT_FALSE(conversation->keys().pressReturn());
    EXPECT_TRUE(conversation->keys().moveFirstRunSelection(2));
    EXPECT_TRUE(conversation->keys().moveFirstRunSelection(-1));
    EXPECT_EQ(pty->written, "\x1b[B\x1b[B\x1b[A");
    pty->print("\x1b[?1h");
    EXPECT_TRUE(waitUntil([&] {
        pty->written.clear();
        conversation->keys().moveFirstRunSelection(1);
        return pty->written == "\x1bOB";
    }));
    pty->written.clear();
    EXPECT_TRUE(conversation->keys().confirmFirstRunOption());
    EXPECT_EQ(pty->written, "\r");
    pty->written.clear();
    agentRuns = false;
    EXPECT_FALSE(conversation->keys().moveFirstRunSelection(1));
    EXPECT_FALSE(conversation->keys().confirmFirstRunOption());
    EXPECT_EQ(pty->written, "");
}

// Looks that come faster than the tool can draw (the app's own texts
// arriving together on a busy machine) never count towards giving up on a
// text: only a look the tool had time for does.
TEST_F(AgentConversationTest, LooksTheToolHadNoTimeForNeverGiveUpOnAText) {
    drawBox();
    conversation->deliver({}, "Brief");
    ASSERT_EQ(pty->written, "Brief");
    // Far more looks than a text waits to be drawn, all at one moment and
    // with the screen as it was.
    for (int look = 0; look < 120; ++look) {
        conversation->deliverCorrection({}, QStringLiteral("Correction %1").arg(look));
    }
    EXPECT_FALSE(conversation->holdNote()) << conversation->holdNote().value_or(QString()).toStdString();
    drawBox(QStringLiteral("Brief"));
    after(0.9);
    EXPECT_EQ(pty->written, "Brief\r") << "drawn late, it is sent";
}
