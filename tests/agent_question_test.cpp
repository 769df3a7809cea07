// Which screens ask the agent's user something: what the app types waits
// while one does.
#include "Services/AgentQuestion.h"

#include "support/TestData.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace korvane;

namespace {

QString screen(const char *name) {
    return test::readTestData(QStringLiteral("screens/") + QString::fromUtf8(name));
}

} // namespace

// Each row puts one screen text through both checks. In this table a permission is asked only
// where a question is open, but not the reverse: the trust question and the two menus are open
// without asking for one.
TEST(AgentQuestion, TellsQuestionsFromTheAgentsOwnScreens) {
    struct Row {
        const char *what;
        QString screen;
        bool open;
        bool permission;
    };
    // Twelve non-empty lines, as many as the check looks back over, so a question above them is
    // out of its reach.
    const QString filler = QStringLiteral("output line\n").repeated(12);
    // The closed rows mark the limits: numbered options need a cursor on one of them, a cursor
    // needs more than one option, and a phrase has to stand on a single line.
    const QList<Row> rows{
        {"run a command", screen("permission_question.txt"), true, true},
        {"make an edit", screen("edit_question.txt"), true, true},
        {"create a file", screen("create_question.txt"), true, true},
        {"allow a command (y/n)", screen("yes_no_question.txt"), true, true},
        {"apply a change [y/N]", screen("apply_change_question.txt"), true, true},
        {"trust the folder", screen("trust_question.txt"), true, false},
        {"capitals", QStringLiteral("DO YOU WANT TO PROCEED?\n"), true, true},
        {"yes or no, written out", QStringLiteral("Overwrite cart.js? (yes/no)\n"), true, true},
        {"an answer list of three", QStringLiteral("Stage this hunk [y/n/a]?\n"), true, true},
        {"a menu whose cursor moved on",
         QStringLiteral("Which version should stay?\n  1. Keep both\n\u276F 2. Replace\n  3. Skip\n"), true, false},
        {"a boxed menu under another cursor",
         QStringLiteral("\u2502   1. Allow once \u2502\n\u2502 \u203A 2. Always allow \u2502\n"), true, false},
        {"a numbered list the agent wrote", QStringLiteral("Plan:\n1. Write the tests\n2. Fix the cart\n3. Ship\n"),
         false, false},
        {"one option under a cursor", QStringLiteral("\u276F 2. Replace\n"), false, false},
        {"the input box", screen("input_box.txt"), false, false},
        {"the agent at work", screen("working_agent.txt"), false, false},
        {"the footer under the input box", screen("input_footer.txt"), false, false},
        {"a bare shell", screen("plain_shell.txt"), false, false},
        {"answered long ago, 12 lines above", screen("permission_question.txt") + filler, false, false},
        {"a phrase split over two lines", QStringLiteral("do you want\nto proceed\n"), false, false},
        {"nothing", QString(), false, false},
    };
    for (const Row &row : rows) {
        // The expectations below don't stop the loop, so the trace tells which row a failure
        // belongs to.
        SCOPED_TRACE(row.what);
        EXPECT_EQ(AgentQuestion::isOpenOn(row.screen), row.open);
        // Checked on closed screens too: the answer must be false there by itself, without a call
        // to isOpenOn first.
        EXPECT_EQ(AgentQuestion::asksPermission(row.screen), row.permission);
    }
    // The last 12 non-empty lines count, a line of spaces among them.
    const QString question = QStringLiteral("Apply? (y/n)\n");
    // 11 lines of x and the question make 12; the 22 empty lines between them are not counted.
    EXPECT_TRUE(AgentQuestion::isOpenOn(question + QStringLiteral("x\n\n\n").repeated(11)));
    // One more x makes the question the 13th line from the end, just out of reach.
    EXPECT_FALSE(AgentQuestion::isOpenOn(question + QStringLiteral("x\n").repeated(12)));
    // Trimming lines before the empty test would drop these 12 and bring the question back into
    // view.
    EXPECT_FALSE(AgentQuestion::isOpenOn(question + QStringLiteral("   \n").repeated(12)));
}
