/*
 * Checks how ClaudeTranscriptReader turns the JSON lines of a transcript into turns of prompt,
 * response and tool count, and how it picks the transcript file for a working directory. The
 * parsing tests build records in memory with user() and assistant() and join them in conversation
 * order, so the order of concatenation is part of the case. Helpers such as userText, cleanPrompt
 * and toolSummary are also called directly for their edge cases. The location tests go through
 * ProjectFolder, which writes real files with chosen ages under a temporary root and hands that
 * root to transcriptURL.
 */
#include "Services/ClaudeTranscriptReader.h"

#include "support/QtPrinters.h"
#include "support/TranscriptRecords.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

using korvane::ClaudeTranscriptReader;
using Turn = ClaudeTranscriptReader::Turn;

namespace korvane {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in korvane, the namespace
// that encloses Turn. In the unnamed namespace below it would not be found, and failures would not
// show the turns as text.
void PrintTo(const ClaudeTranscriptReader::Turn &turn, std::ostream *out) {
    *out << "{\"" << turn.prompt.toStdString() << "\", \"" << turn.response.toStdString() << "\", " << turn.toolCount
         << '}';
}
} // namespace korvane

namespace {

// Must match what the reader cuts, letter for letter. Neither preamble contains the other ("Work
// toward" against "working toward"), so each has to be recognised on its own.
const QString kWorkerPreamble = QStringLiteral("Work toward this goal in the current directory:");
const QString kFixPreamble = QStringLiteral("Continue working toward this goal in the current directory:");

using korvane::test::jsonLine;
using korvane::test::textBlock;

QJsonObject toolUse(const QString &name, const QJsonObject &input) {
    return {{"type", "tool_use"}, {"name", name}, {"input", input}};
}

// Carries its string under "content" rather than in a text block, so it gives the reader no prompt
// text.
QJsonObject toolResult() {
    return {{"type", "tool_result"}, {"content", "file contents"}};
}

// Takes any JSON value because a user message may hold a plain string or an array of blocks, and
// the tests need both forms.
QByteArray user(const QJsonValue &content) {
    return jsonLine({{"type", "user"}, {"message", QJsonObject{{"role", "user"}, {"content", content}}}});
}

QByteArray assistant(const QJsonArray &blocks) {
    return jsonLine({{"type", "assistant"}, {"message", QJsonObject{{"content", blocks}}}});
}

QList<Turn> parse(const QByteArray &transcript) {
    return ClaudeTranscriptReader::parseTurns(transcript);
}

} // namespace

TEST(TranscriptTurns, AssistantRecordsAfterAPromptFormOneTurnWithToolLines) {
    const QByteArray transcript =
        user("Read the file") + assistant({textBlock("Reading it."), toolUse("Read", {{"file_path", "/tmp/a.txt"}})}) +
        assistant({textBlock("It says hello.")});
    // Texts and tool calls are joined by newlines in the order they came, across both assistant
    // records. A tool call becomes a bulleted line with its argument and adds one to the count.
    EXPECT_EQ(parse(transcript),
              QList<Turn>({{"Read the file", "Reading it.\n\u2022 Read(/tmp/a.txt)\nIt says hello.", 1}}));
}

TEST(TranscriptTurns, ToolResultsDoNotStartTurns) {
    // The two user records that hold only tool results neither open a turn nor add text, so "All
    // green." still joins the first response. The count belongs to the turn: one Bash call in the
    // first, 0 again in the second.
    const QByteArray transcript = user("Run the tests") + assistant({toolUse("Bash", {{"command", "npm test"}})}) +
                                  user(QJsonArray{toolResult()}) + user(QJsonArray{toolResult(), toolResult()}) +
                                  assistant({textBlock("All green.")}) +
                                  // A tool result followed by real text is a prompt after all.
                                  user(QJsonArray{toolResult(), textBlock("Now commit")}) +
                                  assistant({textBlock("Done.")});
    EXPECT_EQ(parse(transcript),
              QList<Turn>({{"Run the tests", "\u2022 Bash(npm test)\nAll green.", 1}, {"Now commit", "Done.", 0}}));
}

TEST(TranscriptTurns, OutputBeforeTheFirstPromptJoinsTheFirstTurnAndPromptsInARowStayApart) {
    const QByteArray transcript =
        assistant({textBlock("Welcome back.")}) + user("first") + user("second") + assistant({textBlock("Answer.")});
    // "first" gets no reply of its own, because "second" opens a new turn at once; the early
    // greeting is therefore its whole response.
    EXPECT_EQ(parse(transcript), QList<Turn>({{"first", "Welcome back.", 0}, {"second", "Answer.", 0}}));
    // With no prompt in the whole transcript there is no turn to hold the output, so it is
    // dropped.
    EXPECT_TRUE(parse(assistant({textBlock("Nobody asked.")})).isEmpty());
}

TEST(TranscriptTurns, GoalPreamblesAreCutFromPrompts) {
    // Only the preamble and the white space after it may go. The quotes round the goal and the
    // lines that follow are part of the prompt and stay.
    const QString worker = kWorkerPreamble + " \"Add a login form\".\nKeep going until the tests pass.";
    const QByteArray transcript = user(worker) + assistant({textBlock("On it.")}) +
                                  user(kFixPreamble + "  \"Add a login form\"") + user(kWorkerPreamble);
    const QList<Turn> turns = parse(transcript);
    ASSERT_EQ(turns.size(), 3);
    EXPECT_EQ(turns[0].prompt, "\"Add a login form\".\nKeep going until the tests pass.");
    EXPECT_EQ(turns[1].prompt, "\"Add a login form\"");
    EXPECT_EQ(turns[2], (Turn{"", "", 0})); // an empty prompt still opens a turn
}

TEST(TranscriptTurns, RecordsOfTheWrongShapeAreSkipped) {
    // Just two records below contribute, the top-level prompt and the reply. The others must be
    // passed over without stopping the parse, since good records come after them.
    QByteArray transcript;
    transcript += "not json at all\n";
    transcript += "[1, 2, 3]\n";
    transcript += "42\n";
    transcript += "\n\n";
    // The content here is usable text, so it is the type alone, a number and not a string, that
    // rules the record out. The next record has no type at all.
    transcript += jsonLine({{"type", 7}, {"message", QJsonObject{{"content", "typed as a number"}}}});
    transcript += jsonLine({{"message", QJsonObject{{"content", "no type"}}}});
    transcript += jsonLine({{"type", "summary"}, {"content", "a summary record"}});
    transcript += jsonLine({{"type", "user"}, {"message", QJsonObject{{"content", 12}}}});
    transcript += jsonLine({{"type", "user"}, {"message", QJsonObject{{"content", ""}}}});
    // A message that is not an object: the record's own content is the prompt.
    transcript += jsonLine({{"type", "user"}, {"message", "text"}, {"content", "top-level prompt"}});
    // This record and the next yield no text and open no turn, so the reply after them still
    // belongs to the prompt above.
    transcript += jsonLine({{"type", "assistant"}, {"message", "not an object"}});
    transcript += jsonLine({{"type", "assistant"}, {"message", QJsonObject{{"content", QJsonArray{1, "x"}}}}});
    // The thinking block leaves no trace in the response; only the text block beside it counts.
    transcript += assistant({QJsonObject{{"type", "thinking"}, {"thinking", "hmm"}}, textBlock("Reply.")});
    // Losing its last five bytes leaves the JSON object unclosed, as when a transcript is read
    // while its last line is still being written. The record is skipped and the turns before it
    // stand.
    transcript += user("cut off at the end").chopped(5);
    EXPECT_EQ(parse(transcript), QList<Turn>({{"top-level prompt", "Reply.", 0}}));
}

TEST(TranscriptTurns, AFiveMegabyteFirstLineIsReadWholeAndItsPromptCut) {
    const QString huge(5'000'000, QLatin1Char('a'));
    const QList<Turn> turns = parse(user(huge) + assistant({textBlock("That is long.")}));
    ASSERT_EQ(turns.size(), 1);
    // The limit counts the prompt's own characters and the ellipsis comes on top, so 5,000,000
    // characters become 2,001.
    EXPECT_EQ(turns[0].prompt, QString(2000, QLatin1Char('a')) + QChar(0x2026));
    EXPECT_EQ(turns[0].response, "That is long.");
}

TEST(TranscriptTurns, UserTextPrefersTheMessageAndJoinsAllItsTextBlocks) {
    // The fallback text differs from every text used in the messages, so a result of "top" shows
    // which source was taken.
    const QJsonObject record{{"content", "top"}};
    const auto message = [](const QJsonValue &content) {
        return std::optional<QJsonObject>(QJsonObject{{"content", content}});
    };
    EXPECT_EQ(ClaudeTranscriptReader::userText(message(""), record), QString(""));
    EXPECT_EQ(
        ClaudeTranscriptReader::userText(message(QJsonArray{textBlock("a"), toolResult(), textBlock("b")}), record),
        QString("a\nb"));
    // A message without text falls back to the record's own content.
    EXPECT_EQ(ClaudeTranscriptReader::userText(message(QJsonArray{toolResult()}), record), QString("top"));
    EXPECT_EQ(ClaudeTranscriptReader::userText(std::nullopt, record), QString("top"));
    // With text in neither place the result is no value at all, which callers can tell apart from
    // a prompt that is merely empty.
    EXPECT_EQ(ClaudeTranscriptReader::userText(message(QJsonArray{}), QJsonObject{}), std::nullopt);
}

TEST(TranscriptTurns, CleanPromptCutsInUserPerceivedCharacters) {
    const QString accented = QStringLiteral("e\u0301"); // one character, two code units
    struct Case {
        QString input;
        int maxChars;
        QString expected;
    };
    // A text of exactly maxChars stays whole: "12345" at 5 is kept, while "123456" loses its last
    // digit and gains an ellipsis. Six accented letters are 12 code units but count as 6. In the
    // row of 30 x's the limit of 20 gives a search window of 40, and the preamble runs past it, so
    // it is not cut. Where both preambles occur, only what follows the last one is left.
    const Case cases[] = {
        {"  \n\tplain\n", 10, "plain"},
        {"12345", 5, "12345"},
        {"123456", 5, QStringLiteral("12345\u2026")},
        {accented.repeated(6), 5, accented.repeated(5) + QChar(0x2026)},
        {accented.repeated(5), 5, accented.repeated(5)},
        // The preamble is looked for only within the first 2 × max characters.
        {QString(30, 'x') + kWorkerPreamble + "goal", 20, QString(20, 'x') + QChar(0x2026)},
        {"intro " + kWorkerPreamble + " a " + kFixPreamble + " b", 100, "b"},
        {"5,000 characters" + QString(4984, 'x'), 2000, "5,000 characters" + QString(1984, 'x') + QChar(0x2026)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ClaudeTranscriptReader::cleanPrompt(c.input, c.maxChars), c.expected)
            << c.input.left(40).toStdString();
    }
}

TEST(TranscriptTurns, ToolSummaryShowsTheFirstUsefulArgumentOnOneLine) {
    // Twelve repeats of 9 characters make 108, cut to 100, so the command is over the 60 that a
    // summary keeps. Newlines become spaces and the cut adds no ellipsis.
    const QString longCommand = QString("echo one\n").repeated(12).left(100);
    struct Case {
        QJsonValue input;
        QString expected;
    };
    // The choice follows a fixed preference among known keys, not their order in the object:
    // "path" wins over "command" and "description". A value that is not a string, like the number
    // under "pattern", is passed over.
    const Case cases[] = {
        {QJsonObject{{"command", longCommand}}, QString(longCommand).replace('\n', ' ').left(60)},
        {QJsonObject{{"description", "d"}, {"command", "ls"}, {"path", "/src"}}, "/src"},
        {QJsonObject{{"file_path", ""}, {"pattern", 5}, {"query", "needle"}}, "needle"},
        {QJsonObject{{"url", "https://example.test"}}, "https://example.test"},
        {QJsonObject{{"other", "x"}}, ""},
        {QJsonArray{"file_path"}, ""},
        {QJsonValue(), ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ClaudeTranscriptReader::toolSummary(c.input), c.expected);
    }
    // A name that is no string is shown as "tool", and missing input leaves the brackets empty.
    // The call is still counted.
    const auto unnamed = ClaudeTranscriptReader::assistantText(
        QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "tool_use"}, {"name", 3}}}}});
    EXPECT_EQ(unnamed, (ClaudeTranscriptReader::AssistantText{QStringLiteral("\u2022 tool()"), 1}));
}

namespace {

// A transcript root in a temporary folder with one working directory's
// project folder.
class ProjectFolder {
public:
    ProjectFolder() { QDir().mkpath(folder()); }

    QString root() const { return dir_.path() + "/projects"; }
    QString cwd() const { return QStringLiteral("/home/dev/my.app"); }
    // The folder name is the working directory with each slash and dot turned into a hyphen. It is
    // spelled out here, so it must be changed together with cwd().
    QString folder() const { return root() + "/-home-dev-my-app"; }

    QString write(const QString &name, int secondsAgo) {
        QFile file(folder() + '/' + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}\n");
        // The bytes must reach the file before its time is set; a write left for the close would
        // move the modification time back to now.
        file.flush();
        EXPECT_TRUE(
            file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-secondsAgo), QFileDevice::FileModificationTime));
        return file.fileName();
    }

    std::optional<QString> find(const std::optional<QString> &sessionId) const {
        return ClaudeTranscriptReader::transcriptURL(cwd(), sessionId, root());
    }

private:
    // Deletes the folder and its files when the test's ProjectFolder goes out of scope, so paths
    // from write() are good only until then.
    QTemporaryDir dir_;
};

} // namespace

TEST(TranscriptLocation, TheNamedSessionElseTheNewestTranscript) {
    ProjectFolder project;
    // The named file is the oldest at 300 seconds, so finding it proves that the id decides and
    // not the age. newer.json is the most recent of all but has the wrong extension.
    const QString named = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString namedPath = project.write(named + ".jsonl", 300);
    const QString newest = project.write(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".jsonl", 10);
    project.write("older.jsonl", 100);
    project.write("newer.json", 1);
    EXPECT_EQ(project.find(named), namedPath);
    // A well-formed id without a file of its own falls back to the newest .jsonl, here the one 10
    // seconds old.
    EXPECT_EQ(project.find(QUuid::createUuid().toString(QUuid::WithoutBraces)), newest);
    EXPECT_EQ(project.find(std::nullopt), newest);
}

TEST(TranscriptLocation, AnyJsonlNameCountsButNothingElse) {
    ProjectFolder project;
    // The project folder exists but is empty at this point; the last check covers a working
    // directory that has no folder.
    EXPECT_EQ(project.find(std::nullopt), std::nullopt);
    project.write("notes.json", 1);
    EXPECT_EQ(project.find(std::nullopt), std::nullopt);
    const QString notes = project.write("notes.jsonl", 5);
    EXPECT_EQ(project.find(std::nullopt), notes);
    EXPECT_EQ(ClaudeTranscriptReader::transcriptURL("/no/such/dir", std::nullopt, project.root()), std::nullopt);
}

TEST(TranscriptLocation, ASessionIdThatIsNoUuidReadsNothing) {
    ProjectFolder project;
    // Gives the reader something to fall back to. The expected empty result thus shows that a
    // malformed id, unlike an unknown UUID, does not lead to the newest transcript.
    project.write("newest.jsonl", 1);
    // Files a crafted id could reach outside the project folder.
    QFile outside(project.root() + "/secret.jsonl");
    // Opening for writing creates the file, so "../secret" and "sub/x" would each lead to an
    // existing transcript if the id were simply joined to the folder path.
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    QDir().mkpath(project.folder() + "/sub");
    QFile nested(project.folder() + "/sub/x.jsonl");
    ASSERT_TRUE(nested.open(QIODevice::WriteOnly));
    for (const QString &id : {QStringLiteral("../secret"), QStringLiteral("sub/x"), QStringLiteral(".."),
                              QStringLiteral("/etc/passwd"), QStringLiteral("")}) {
        EXPECT_EQ(project.find(id), std::nullopt) << id.toStdString();
    }
}
