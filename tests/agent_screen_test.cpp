// How the app reads an agent tool's screen: its input box, an open question
// and a first-run question it may answer, over the tools' own recorded
// screens and the forms the fake agent draws.
#include "Services/AgentScreen.h"

#include "support/DrawnBytes.h"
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
    // The screen as the engine holds it, when the test has its cells.
    std::optional<DrawnScreen> drawn = std::nullopt;
};

void expectReading(const Row &row) {
    SCOPED_TRACE(row.what);
    const AgentScreenReading reading =
        row.drawn ? AgentScreen::read(*row.drawn, row.ownTexts) : AgentScreen::read(row.screen, row.ownTexts);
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
// holds it (tests/data/agents, recorded by tools/record-agent-screens): the
// recorded bytes printed through the engine, read from its cells.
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
        row.drawn = test::drawnRecordedStep(what);
        const QString held = row.drawn->text().trimmed();
        // The engine holds what the recorder saw.
        ASSERT_EQ(held, DrawnScreen::fromText(row.screen).text().trimmed()) << name;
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
        const AgentScreenReading reading = AgentScreen::read(*row.drawn);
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

// Rows of bytes as a tool prints them, through the engine: the cells, with
// how each was drawn.
DrawnScreen drawnRows(std::initializer_list<const char *> lines, int cols = 80) {
    QByteArray bytes;
    for (const char *line : lines) {
        bytes += QByteArray(line) + "\r\n";
    }
    return test::drawnFromBytes(bytes, 30, cols);
}

const QByteArray kRuleBytes = QString(78, u'\u2500').toUtf8();
const char *const kClaudeFooter = "  \u23F5\u23F5 auto mode on (shift+tab to cycle)";

// Claude Code's box as it prints it, `promptLine` (after "❯") between its
// rules.
DrawnScreen claudeDrawn(const char *promptLine) {
    return drawnRows({kRuleBytes.constData(), promptLine, kRuleBytes.constData(), kClaudeFooter});
}

// What is typed in the tool's box, its placeholder excluded; and a prompt
// line that is the field of an answer the screen asks for is no input box.
TEST(AgentScreen, TheBoxReadsAsEmptyOnlyWhenNothingOfTheUsersStandsInIt) {
    const struct {
        const char *what;
        DrawnScreen screen;
        Kind kind;
        QString boxText;
    } table[] = {
        {"claude, empty", DrawnScreen::fromText(claudeBox()), Kind::inputBox, ""},
        {"claude, the user's words", DrawnScreen::fromText(claudeBox(QStringLiteral("fix the tests"))), Kind::inputBox,
         "fix the tests"},
        {"claude's manual mode footer",
         DrawnScreen::fromText(claudeBox({}, "  \u23F8 manual mode on \u00B7 esc to interrupt")), Kind::inputBox, ""},
        {"codex's placeholder, recorded", test::drawnRecordedStep(QStringLiteral("codex/sign-in/05-input-idle.txt")),
         Kind::inputBox, ""},
        {"codex, the user's words, recorded",
         test::drawnRecordedStep(QStringLiteral("codex/sign-in/06-input-typed.txt")), Kind::inputBox, "say hello"},
        {"the fake agent's box holding text",
         DrawnScreen::fromText(rows({"\u2502 > Make the total round", "  ? for shortcuts"})), Kind::inputBox,
         "Make the total round"},
        {"a free-text answer over a ruled box",
         DrawnScreen::fromText(QStringLiteral("Enter a commit message:\n") + claudeBox()), Kind::question, ""},
        {"claude's free-text option", DrawnScreen::fromText(claudeBox(QStringLiteral("Type something"))),
         Kind::question, ""},
        {"a token field", DrawnScreen::fromText(QStringLiteral("Paste your access token:\n") + claudeBox()),
         Kind::question, ""},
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

// A tool's placeholder is told by how it is drawn (faint, or grey), never by
// its words: the same letters drawn as the user's are the user's, and the
// box holding them is not empty.
TEST(AgentScreen, APlaceholderIsKnownByItsLookAndTheSameWordsTypedAreTheUsers) {
    const char *const codexHints = "  ? for shortcuts                                         100% context left";
    const QByteArray geminiTop = "\u256D" + QString(76, u'\u2500').toUtf8() + "\u256E";
    const QByteArray geminiBottom = "\u2570" + QString(76, u'\u2500').toUtf8() + "\u256F";
    const char *const geminiFooter =
        "~/project            no sandbox (see /docs)        gemini-2.5-pro (100% context left)";
    const struct {
        const char *what;
        DrawnScreen placeholder;
        DrawnScreen typed;
        const char *words;
    } table[] = {
        {"claude after an error: its cursor on the first letter, the rest faint",
         claudeDrawn("\u276F\u00A0\x1b[7mR\x1b[27m\x1b[2mesend your message to try again\x1b[22m"),
         claudeDrawn("\u276F\u00A0Resend your message to try again\x1b[7m \x1b[27m"),
         "Resend your message to try again"},
        {"claude's older suggestion in a rounded box",
         drawnRows({"\u256D"
                    "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u256E",
                    "\u2502 > \x1b[2mTry \"npm test\"\x1b[22m \u2502",
                    "\u2570"
                    "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u256F",
                    kClaudeFooter}),
         drawnRows({"\u256D"
                    "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u256E",
                    "\u2502 > Try \"npm test\" \u2502",
                    "\u2570"
                    "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u256F",
                    kClaudeFooter}),
         "Try \"npm test\""},
        {"codex's faint suggestion on its bare prompt line",
         drawnRows({"\x1b[1m\u203A\x1b[22m \x1b[2mExplain this codebase\x1b[22m", "", codexHints}),
         drawnRows({"\x1b[1m\u203A\x1b[22m Explain this codebase", "", codexHints}), "Explain this codebase"},
        {"gemini's grey placeholder beside its white words",
         drawnRows(
             {geminiTop.constData(),
              "\u2502 \x1b[38;2;215;175;255m> \x1b[7m\x1b[39m \x1b[27m\x1b[38;2;175;175;175m Type your message or "
              "@path/to/file\x1b[39m \u2502",
              geminiBottom.constData(), geminiFooter}),
         drawnRows({geminiTop.constData(),
                    "\u2502 \x1b[38;2;215;175;255m> \x1b[38;2;255;255;255mType your message or @path/to/file\x1b[7m"
                    "\x1b[39m \x1b[27m \u2502",
                    geminiBottom.constData(), geminiFooter}),
         "Type your message or @path/to/file"},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.what);
        const AgentScreenReading placeholder = AgentScreen::read(row.placeholder);
        EXPECT_TRUE(placeholder.boxEmpty()) << placeholder.boxText.toStdString();
        const AgentScreenReading typed = AgentScreen::read(row.typed);
        ASSERT_TRUE(typed.inputBoxShows());
        EXPECT_FALSE(typed.boxEmpty());
        EXPECT_EQ(typed.boxText, QString::fromUtf8(row.words));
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

// A long brief in a narrow pane fills many rows of the box: the box is
// bounded by its frame, not by a count of rows, and what it holds is the
// brief, row by row as the tool wrapped it.
TEST(AgentScreen, ABriefWrappedPastTenRowsInANarrowPaneIsStillInTheBox) {
    constexpr int kColumns = 42;
    const QString brief = QStringLiteral(
        "Build the settings page of the shop: a dark and a light theme, a switch in the header that remembers the "
        "choice per user, a test for each of the three places the choice is read, and a short note in the readme "
        "that says where the setting lives. Keep the old colours as the light theme and do not touch the checkout. "
        "When the page is done, run the whole test suite, fix what fails, and say in one line what you changed and "
        "why; then hand the worker in the other pane the list of files it should review next, one per line.");
    ASSERT_GT(brief.size(), 500);
    // The brief cut as the tools cut it: into rows of the text column's
    // width, the later rows indented under the first.
    const auto wrapped = [&](int width) {
        QStringList pieces;
        for (qsizetype at = 0; at < brief.size(); at += width) {
            pieces.append(brief.mid(at, width));
        }
        return pieces;
    };
    const QStringList claudeRows = wrapped(kColumns - 2);
    ASSERT_GE(claudeRows.size(), 13);
    const QByteArray rule = QString(kColumns, u'\u2500').toUtf8();
    QByteArray claude = rule + "\r\n\u276F\u00A0" + claudeRows.constFirst().toUtf8();
    for (qsizetype i = 1; i < claudeRows.size(); ++i) {
        claude += "\r\n  " + claudeRows[i].toUtf8();
    }
    claude += "\r\n" + rule + "\r\n  \u23F5\u23F5 auto mode on (shift+tab to\r\n  cycle)";

    const QStringList codexRows = wrapped(kColumns - 2);
    QByteArray codex = "\x1b[1m\u203A\x1b[22m " + codexRows.constFirst().toUtf8();
    for (qsizetype i = 1; i < codexRows.size(); ++i) {
        codex += "\r\n  " + codexRows[i].toUtf8();
    }
    codex += "\r\n\r\n  ? for shortcuts   100% context left";

    const QStringList geminiRows = wrapped(kColumns - 6);
    const QByteArray edge = QString(kColumns - 2, u'\u2500').toUtf8();
    QByteArray gemini = "\u256D" + edge + "\u256E";
    for (qsizetype i = 0; i < geminiRows.size(); ++i) {
        gemini += (i == 0 ? "\r\n\u2502 > " : "\r\n\u2502   ") + geminiRows[i].leftJustified(kColumns - 6).toUtf8() +
                  " \u2502";
    }
    gemini += "\r\n\u2570" + edge + "\u256F\r\n~/shop   no sandbox   gemini-2.5-pro";

    const struct {
        const char *what;
        QByteArray bytes;
        QStringList rows;
        const char *tool;
    } table[] = {
        {"claude, between its rules", claude, claudeRows, "claude"},
        {"codex, under its bare prompt line", codex, codexRows, "codex"},
        {"gemini, in its rounded box", gemini, geminiRows, "gemini"},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.what);
        const AgentScreenReading reading =
            AgentScreen::read(test::drawnFromBytes(row.bytes, 40, kColumns), {}, QString::fromUtf8(row.tool));
        ASSERT_EQ(reading.kind, Kind::inputBox);
        QStringList trimmed;
        for (const QString &piece : row.rows) {
            trimmed.append(piece.trimmed());
        }
        EXPECT_EQ(reading.boxText, trimmed.join(u'\n'));
        EXPECT_FALSE(reading.boxEmpty());
    }
}

// A line of the tool's own just over its box that asks for a typed answer
// makes the box that answer's field, however the line is worded; the model's
// words in the transcript (marked by the tool's bullet, or hanging under it)
// and the user's own earlier prompt never do.
TEST(AgentScreen, APromptForATypedAnswerHoldsTheBoxWhateverItsWords) {
    const struct {
        const char *what;
        QString above;
        Kind kind;
    } table[] = {
        {"please enter …:", rows({"Please enter a commit message:"}), Kind::question},
        {"a label and a colon", rows({"Commit message:"}), Kind::question},
        {"a question", rows({"What should the commit message say?"}), Kind::question},
        {"an indented prompt", rows({"  Name of the new branch:"}), Kind::question},
        {"a prompt under a blank row", rows({"Describe the change in one line?", ""}), Kind::question},
        {"the model asking, under its bullet", rows({"\u23FA What should the commit message say?", ""}),
         Kind::inputBox},
        {"the model's second paragraph, hanging under its bullet",
         rows({"\u23FA I staged the three files.", "", "  Would you like me to commit them now?", ""}), Kind::inputBox},
        {"the model's wrapped words ending in a colon",
         rows({"\u23FA These are the files I would change, in this", "  order:", ""}), Kind::inputBox},
        {"gemini's answer", rows({"\u2726 Which of the two files should I keep?", ""}), Kind::inputBox},
        {"codex's answer", rows({"\u2022 Do you want the tests too?", ""}), Kind::inputBox},
        {"the user's own earlier prompt", rows({"\u276F what should we do next?", ""}), Kind::inputBox},
        {"a status line of the tool", rows({"\u273B Worked for 12s", ""}), Kind::inputBox},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(AgentScreen::read(row.above + claudeBox()).kind, row.kind);
        EXPECT_EQ(AgentScreen::read(row.above + claudeBox(QStringLiteral("the answer"))).kind, row.kind);
    }
}

// A screen of the tool's that is neither its box nor its work and lets the
// user move a selection and confirm it asks the user, whatever its words:
// claude 2.1.351's first screen, a theme picker with unnumbered options over
// a preview of code, among them.
TEST(AgentScreen, ASelectionScreenNeverSeenBeforeReadsAsAQuestion) {
    const QString dotted(78, u'\u254C');
    const QString themePicker =
        rows({" Let's get started.", "", " Choose the text style that looks best with your terminal",
              " To change this later, run /theme", "", " \u276F \u2714 Auto (match terminal)", "     Dark mode",
              "     Light mode", "     Dark mode (colorblind-friendly)", "     Light mode (colorblind-friendly)",
              "     Dark mode (ANSI colors only)", "     Light mode (ANSI colors only)", ""}) +
        dotted + u'\n' +
        rows({" 1  function greet() {", " 2 -  console.log(\"Hello, World!\");",
              " 2 +  console.log(\"Hello, Claude!\");", " 3  }"}) +
        dotted + u'\n' + rows({"", " \u2191/\u2193 to navigate \u00B7 enter to continue"});
    const QString themeUnderTick =
        rows({" Choose the text style that looks best with your terminal", "", " \u276F \u2714 Auto (match terminal)",
              "   Dark mode", "   Light mode", "", " \u2191/\u2193 to navigate \u00B7 enter to continue"});
    const Row table[] = {
        {"claude 2.1.351's theme picker", themePicker, Kind::question, FirstRun::theme, 0, 0},
        {"the theme picker, its labels under the tick", themeUnderTick, Kind::question, FirstRun::theme, 0, 0},
        {"a picker of models",
         rows({" Select a model", "", " \u276F Opus", "   Sonnet", "   Haiku", "",
               " enter to select \u00B7 esc to go back"}),
         Kind::question},
        {"a list whose current entry is ticked",
         rows({" Output style", "", "   Default \u2714", "   Explanatory", "   Learning", "",
               " \u2191\u2193 to move \u00B7 enter to choose"}),
         Kind::question},
        {"a list to choose from with keys named",
         rows({" Permission mode", "", " \u276F Ask before edits", "   Accept edits", "   Plan", "",
               " Enter to confirm \u00B7 Esc to exit"}),
         Kind::question},
    };
    for (const Row &row : table) {
        expectReading(row);
    }
    // The choices the theme picker offers, the marked one first.
    const AgentScreenReading theme = AgentScreen::read(themePicker);
    ASSERT_EQ(theme.choices.size(), 7);
    EXPECT_EQ(theme.choices.constFirst().label, QStringLiteral("Auto (match terminal)"));
    EXPECT_TRUE(theme.choices.constFirst().marked);
    EXPECT_EQ(theme.choices.constLast().label, QStringLiteral("Light mode (ANSI colors only)"));
}

// One mark of a selection alone asks nothing: a shell's prompt glyph before
// a command, a ticked step in a list of done ones, a tool at work that
// offers to stop.
TEST(AgentScreen, OneMarkOfASelectionAloneIsNoQuestion) {
    const Row table[] = {
        {"a shell prompt with a typed command", rows({"~/shop", "\u276F git status"}), Kind::other},
        {"done steps ticked", rows({"\u2714 Installed packages", "\u2714 Built the app", "\u2714 Ran 48 tests"}),
         Kind::other},
        {"a field asking for typing, its keys named",
         rows({"\u256DAPI key\u2500\u2500\u2500\u2500\u256E", "\u2502sk-placeholder \u2502",
               "\u2570\u2500\u2500\u2500\u2500\u256F", "  Press enter to save", "  Press esc to go back"}),
         Kind::other},
        {"a tool at work with a cursor-like line",
         rows({"\u276F Reading cart.js", "\u2733 Thinking\u2026 (esc to interrupt \u00B7 \u2191/\u2193 to scroll)"}),
         Kind::other},
    };
    for (const Row &row : table) {
        expectReading(row);
    }
}
