// How the app reads an agent tool's screen: its input box, an open question
// and a first-run question it may answer, over the tools' own recorded
// screens and the forms the fake agent draws.
#include "Services/AgentScreen.h"

#include "support/TestData.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QStringList>

#include <optional>

using namespace korvane;

namespace {

using Kind = AgentScreenReading::Kind;
using FirstRun = FirstRunQuestion::Kind;

QString screen(const char *name) {
    return test::readTestData(QStringLiteral("screens/") + QString::fromUtf8(name));
}

QString rows(std::initializer_list<const char *> lines) {
    QString text;
    for (const char *line : lines) {
        text += QString::fromUtf8(line) + u'\n';
    }
    return text;
}

const QString kRule = QString(78, u'\u2500');

// Claude Code's input box today: a prompt line between two rules, its mode
// under them.
QString claudeBox(const QString &typed = {}, const char *footer = "  \u23F5\u23F5 auto mode on (shift+tab to cycle) "
                                                                  "\u00B7 \u2190 for agents") {
    return kRule + u'\n' + QStringLiteral("\u276F ") + typed + u'\n' + kRule + u'\n' + QString::fromUtf8(footer) +
           u'\n';
}

// Gemini CLI's input box: a rounded box, the folder and model under it.
QString geminiBox() {
    return rows({"\u256D"
                 "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
                 "\u256E",
                 "\u2502 >   Type your message or @path/to/file \u2502",
                 "\u2570"
                 "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
                 "\u256F",
                 "~/proj            no sandbox (see /docs)        gemini-2.5-pro (100% context left)"});
}

// The fake agent's prompt, as the Parts draw it.
QString fakePrompt() {
    return rows({"\u2502 > ", "  ? for shortcuts"});
}

struct Row {
    const char *what;
    QString screen;
    Kind kind;
    std::optional<FirstRun> firstRun = std::nullopt;
    std::optional<int> accept = std::nullopt;
    std::optional<int> marked = std::nullopt;
    QStringList ownTexts = {};
};

void expectReading(const Row &row) {
    SCOPED_TRACE(row.what);
    const AgentScreenReading reading = AgentScreen::read(row.screen, row.ownTexts);
    EXPECT_EQ(reading.kind, row.kind);
    const std::optional<FirstRunQuestion> firstRun = AgentScreen::firstRunQuestion(reading);
    ASSERT_EQ(firstRun.has_value(), row.firstRun.has_value());
    if (firstRun) {
        EXPECT_EQ(firstRun->kind, *row.firstRun);
        EXPECT_EQ(firstRun->acceptIndex, row.accept);
        EXPECT_EQ(firstRun->markedIndex, row.marked);
    }
}

} // namespace

// Every screen recorded from the agent tools themselves, as this terminal
// holds it (tests/data/agents, recorded by tools/record-agent-screens).
TEST(AgentScreen, ReadsTheToolsOwnScreens) {
    const QList<QStringList> table = test::readTestDataTable(QStringLiteral("agents/readings.tsv"));
    ASSERT_GE(table.size(), 20);
    const QHash<QString, Kind> kinds{{QStringLiteral("inputBox"), Kind::inputBox},
                                     {QStringLiteral("question"), Kind::question},
                                     {QStringLiteral("other"), Kind::other}};
    for (const QStringList &fields : table) {
        const QString what = fields.at(0);
        Row row{"", test::readTestData(QStringLiteral("agents/") + what), kinds.value(fields.at(1))};
        const std::string name = what.toStdString();
        row.what = name.c_str();
        ASSERT_FALSE(row.screen.isEmpty()) << name;
        if (fields.size() > 2 && !fields.at(2).isEmpty()) {
            row.firstRun = fields.at(2) == u"theme" ? FirstRun::theme : FirstRun::folderTrust;
            row.accept = fields.at(3).toInt();
            row.marked = fields.at(4).toInt();
        }
        expectReading(row);
        if (row.kind != Kind::inputBox) {
            continue;
        }
        // Whose box it is, what it reports over it and what stands in it.
        SCOPED_TRACE(name);
        const AgentScreenReading reading = AgentScreen::read(row.screen);
        EXPECT_EQ(reading.toolID, fields.value(5));
        const QString error = fields.value(6);
        EXPECT_EQ(reading.error.has_value(), !error.isEmpty());
        if (reading.error && !error.isEmpty()) {
            EXPECT_EQ(reading.error->toolID, reading.toolID);
            EXPECT_EQ(reading.error->retrying, error == u"retrying");
        }
        EXPECT_EQ(reading.boxText, fields.value(7));
    }
}

TEST(AgentScreen, QuestionsAreOpenWhateverMenuFormTheyTake) {
    const QString longDiff = QStringLiteral("+ added line of the diff\n").repeated(30);
    const Row table[] = {
        {"claude's trust question, No first",
         rows({" Accessing workspace:", "", " /tmp/proj", "",
               " Quick safety check: Is this a project you created or one you trust? (Like your",
               " own code, a well-known open source project, or work from your team). If not,",
               " take a moment to review what's in this folder first.", "",
               " Claude Code'll be able to read, edit, and execute files here.", "", " Security guide", "",
               " \u276F 1. No, exit", "   2. Yes, I trust this folder", "", " Enter to confirm \u00B7 Esc to cancel"}),
         Kind::question, FirstRun::folderTrust, 1, 0},
        {"the fake agent's trust question", screen("trust_question.txt"), Kind::question, FirstRun::folderTrust, 0, 0},
        {"claude's API key question",
         rows({" Detected a custom API key in your environment", "", " ANTHROPIC_API_KEY: sk-ant-...holder", "",
               " Do you want to use this API key?", "", "   1. Yes", " \u276F 2. No (recommended)", "",
               " Enter to confirm \u00B7 Esc to cancel"}),
         Kind::question},
        {"claude's colour theme",
         rows({" Let's get started.", "", " Choose the text style that looks best with your terminal",
               " To change this later, run /theme", "", " \u276F 1. Dark mode \u2714", "   2. Light mode",
               "   3. Dark mode (colorblind-friendly)", "   4. Light mode (colorblind-friendly)"}),
         Kind::question, FirstRun::theme, 0, 0},
        {"gemini's trust question",
         rows({"\u256D\u2500\u2500\u2500\u2500\u256E", "\u2502 Do you trust this folder? \u2502",
               "\u2502 Trusting a folder allows Gemini to execute commands it suggests. \u2502",
               "\u2502 \u25CF 1. Trust folder (proj) \u2502", "\u2502   2. Trust parent folder (tmp) \u2502",
               "\u2502   3. Don't trust (esc) \u2502", "\u2570\u2500\u2500\u2500\u2500\u256F"}),
         Kind::question, FirstRun::folderTrust, 0, 0},
        {"codex's sign-in menu",
         rows({"  Sign in with ChatGPT to use Codex as part of your paid plan", "", "> 1. Sign in with ChatGPT",
               "     Usage included with Plus, Pro, and Team plans", "  2. Provide your own API key",
               "     Pay for what you use", "", "  Press enter to continue"}),
         Kind::question},
        {"codex asking to run a command",
         rows({"Would you like to run the following command?", "", "  $ rm -rf dist", "", "\u203A 1. Yes, proceed (y)",
               "  2. Yes, and don't ask again for this command (a)",
               "  3. No, and tell Codex what to do differently (esc)", "",
               "  Press enter to confirm or esc to cancel"}),
         Kind::question},
        {"a trust question that also offers to run something",
         rows({"Do you trust the files in this folder?", "\u276F 1. Yes, proceed", "  2. Yes, and run the setup",
               "  3. No, exit"}),
         Kind::question},
        {"a trust question whose yes also allows edits",
         rows({"Do you trust the files in this folder?", "\u276F 1. Yes, proceed", "  2. Yes, and allow edits",
               "  3. No, exit"}),
         Kind::question},
        {"a menu whose choice shows by colour alone",
         rows({"Select an option:", "  1. Allow once", "  2. Allow for this session", "  3. Deny"}), Kind::question},
        {"a lettered menu", rows({"Overwrite cart.js?", "a) Yes  b) No"}), Kind::question},
        {"a menu under a long diff",
         longDiff + rows({"Allow this edit?", "1. Allow once", "2. Allow for this session", "3. Deny"}),
         Kind::question},
        {"a menu with a description under each option",
         rows({"How should it go on?", "\u276F 1. Keep both", "     the old file stays as cart.old.js", "  2. Replace",
               "     the old file goes", "  3. Skip"}),
         Kind::question},
        {"run a command", screen("permission_question.txt"), Kind::question},
        {"make an edit", screen("edit_question.txt"), Kind::question},
        {"create a file", screen("create_question.txt"), Kind::question},
        {"allow a command (y/n)", screen("yes_no_question.txt"), Kind::question},
        {"apply a change [y/N]", screen("apply_change_question.txt"), Kind::question},
        {"capitals", QStringLiteral("DO YOU WANT TO PROCEED?\n"), Kind::question},
        {"an answer list of three", QStringLiteral("Stage this hunk [y/n/a]?\n"), Kind::question},
    };
    for (const Row &row : table) {
        expectReading(row);
    }
}

TEST(AgentScreen, NothingAboveTheInputBoxAsks) {
    const Row table[] = {
        {"claude idle", claudeBox(), Kind::inputBox},
        {"claude at work",
         rows({"\u273B Thinking\u2026 (esc to interrupt)", ""}) +
             claudeBox({}, "  \u23F5\u23F5 bypass permissions on (shift+tab to cycle)"),
         Kind::inputBox},
        {"text typed into claude's box that reads like a question", claudeBox(QStringLiteral("Proceed? (y/n)")),
         Kind::inputBox},
        {"an answer naming the trust folder and enter to continue",
         rows({"\u23FA I moved the files into the trust/ folder. The installer says \"press enter to continue\";",
               "  answer (y/n) when it asks. Do you want to proceed with the dark mode and light mode switch?", ""}) +
             claudeBox(),
         Kind::inputBox},
        {"a plan drawn as a menu",
         rows({"\u23FA Plan:", "\u276F 1. Yes, add the dark mode switch", "  2. Add the light mode switch",
               "\u25CF 1. Wire the toggle", "> 1. Write the tests", "> 2. Ship", ""}) +
             claudeBox(),
         Kind::inputBox},
        {"(y/n) in a printed code block", rows({"```", "read -p \"Continue? (y/n) \" answer", "```", ""}) + claudeBox(),
         Kind::inputBox},
        {"gemini idle", geminiBox(), Kind::inputBox},
        {"the Parts' boxed prompt", screen("input_box.txt"), Kind::inputBox},
        {"the Parts' prompt between rules", screen("input_footer.txt"), Kind::inputBox},
        {"a finished turn", screen("finished_steps.txt"), Kind::inputBox},
        {"the agent at work over its box", screen("working_agent.txt"), Kind::inputBox},
        {"the context gauge under the box", screen("context_gauge.txt"), Kind::inputBox},
        {"the fake agent's prompt", QStringLiteral("Add a dark mode and light mode switch\n") + fakePrompt(),
         Kind::inputBox},
    };
    for (const Row &row : table) {
        expectReading(row);
    }
}

// What the app drew or typed itself is never the agent's: a note under the
// input box, wrapped over two rows, or the echo of the line it typed.
TEST(AgentScreen, TheAppsOwnNotesAndLinesNeverCount) {
    const QString brief = QStringLiteral("Add a dark mode and light mode switch to the settings page; press enter to "
                                         "continue when asked (y/n)");
    const QString note = QStringLiteral("\r\n[AFK] taking over: ") + brief + QStringLiteral("\r\n");
    const QString noteRows = QStringLiteral("[AFK] taking over: ") + brief.left(61) + u'\n' + brief.mid(61) + u'\n';
    const Row table[] = {
        {"a note under the box", fakePrompt() + noteRows, Kind::inputBox, {}, {}, {}, {note}},
        {"the typed line's echo", fakePrompt() + brief + u'\n', Kind::inputBox, {}, {}, {}, {brief}},
        {"the same rows, not the app's", fakePrompt() + noteRows, Kind::question},
    };
    for (const Row &row : table) {
        expectReading(row);
    }
}

// What is typed in the tool's box, its placeholder excluded; and a prompt
// line that is the field of an answer the screen asks for is no input box.
TEST(AgentScreen, TheBoxReadsAsEmptyOnlyWhenNothingOfTheUsersStandsInIt) {
    const QString rule(78, u'\u2500');
    const struct {
        const char *what;
        QString screen;
        Kind kind;
        QString boxText;
    } table[] = {
        {"claude, empty", claudeBox(), Kind::inputBox, ""},
        {"claude, the user's words", claudeBox(QStringLiteral("fix the tests")), Kind::inputBox, "fix the tests"},
        {"claude's placeholder after an error", claudeBox(QStringLiteral("Resend your message to try again")),
         Kind::inputBox, ""},
        {"claude's manual mode footer", claudeBox({}, "  \u23F8 manual mode on \u00B7 esc to interrupt"),
         Kind::inputBox, ""},
        {"the older claude's suggestion", screen("input_box.txt"), Kind::inputBox, ""},
        {"gemini's placeholder", geminiBox(), Kind::inputBox, ""},
        {"codex's placeholder", test::readTestData(QStringLiteral("agents/codex/sign-in/05-input-idle.txt")),
         Kind::inputBox, ""},
        {"codex, the user's words", test::readTestData(QStringLiteral("agents/codex/sign-in/06-input-typed.txt")),
         Kind::inputBox, "say hello"},
        {"the fake agent's box holding text", rows({"\u2502 > Make the total round", "  ? for shortcuts"}),
         Kind::inputBox, "Make the total round"},
        {"a free-text answer over a ruled box", QStringLiteral("Enter a commit message:\n") + claudeBox(),
         Kind::question, ""},
        {"claude's free-text option", claudeBox(QStringLiteral("Type something")), Kind::question, ""},
        {"a token field", QStringLiteral("Paste your access token:\n") + claudeBox(), Kind::question, ""},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.what);
        const AgentScreenReading reading = AgentScreen::read(row.screen);
        EXPECT_EQ(reading.kind, row.kind);
        EXPECT_EQ(reading.boxText, row.boxText);
        EXPECT_EQ(reading.boxEmpty(), row.kind == Kind::inputBox && row.boxText.isEmpty());
        // Read as the tool whose process holds the terminal, too.
        EXPECT_EQ(AgentScreen::read(row.screen, {}, QStringLiteral("claude")).boxText, row.boxText);
    }
}

TEST(AgentScreen, AScreenWithoutBoxOrQuestionIsNeither) {
    const QString filler = QStringLiteral("output line\n").repeated(12);
    const Row table[] = {
        {"a bare shell", screen("plain_shell.txt"), Kind::other},
        {"a tool's working line that offers to cancel",
         QStringLiteral("\u280F Considering the options (esc to cancel, 4s)\n"), Kind::other},
        {"answered long ago, 12 lines above", screen("permission_question.txt") + filler, Kind::other},
        {"one option under a cursor", QStringLiteral("\u276F 2. Replace\n"), Kind::other},
        {"a phrase split over two lines", QStringLiteral("do you want\nto proceed\n"), Kind::other},
        {"a bare prompt with no hint under it", QStringLiteral("> \n"), Kind::other},
        {"nothing", QString(), Kind::other},
    };
    for (const Row &row : table) {
        expectReading(row);
    }
}
