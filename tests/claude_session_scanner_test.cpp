/*
 * Checks how session transcripts, one JSON record per line in project folders under a root, are
 * found, read and searched. Cases where names, dates or file kinds matter lay out real files
 * through TranscriptRoot, then call scan for the whole listing or parseFile and readHead for a
 * single file. The text rules are tried directly on strings and JSON objects through parseHead,
 * firstUserText, cleanSummary and collapseSpaces. Each test that needs files builds its own root,
 * so the tests share only the constant kBase and can run in any order.
 */
#include "Services/ClaudeSession.h"
#include "Services/ClaudeSessionScanner.h"

#include "support/QtPrinters.h"
#include "support/TranscriptRecords.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QUuid>

#include <sys/stat.h>

using korvane::ClaudeSession;
using korvane::ClaudeSessionScanner;

namespace korvane {
// Google Test finds this by argument-dependent lookup, so it must stay in the namespace of
// ClaudeSession. Without it, a failed comparison would print raw bytes instead of the fields.
void PrintTo(const ClaudeSession &session, std::ostream *out) {
    *out << '{' << session.id.toStdString() << ", " << session.cwd.toStdString() << ", \""
         << session.summary.toStdString() << "\", " << session.lastActive.toString(Qt::ISODateWithMs).toStdString()
         << ", " << session.messageCount << ", \"" << session.searchText.toStdString() << "\"}";
}
} // namespace korvane

namespace {

using korvane::test::jsonLine;
using korvane::test::newSessionID;
using korvane::test::textBlock;

// Content is a QJsonValue so that a caller can pass a plain prompt string or an array of blocks.
QByteArray userLine(const QString &cwd, const QJsonValue &content) {
    return jsonLine({{"type", "user"}, {"cwd", cwd}, {"message", QJsonObject{{"role", "user"}, {"content", content}}}});
}

// A block without prompt text, for user records that must not supply a summary.
QJsonObject toolResultContent() {
    return {{"type", "tool_result"}, {"content", "output"}};
}

// A transcript root in a temporary folder, with helpers to lay out project
// folders and transcripts dated at will.
class TranscriptRoot {
public:
    QString path() const { return dir_.path(); }

    // Creates the project folder when needed and returns the full file path. An empty project puts
    // the file directly in the root; an invalid date leaves the time of writing.
    QString write(const QString &project, const QString &name, const QByteArray &content,
                  const QDateTime &modified = QDateTime()) {
        QDir(dir_.path()).mkpath(project);
        const QString filePath = dir_.path() + '/' + project + '/' + name;
        QFile file(filePath);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.flush(); // a later flush would move the date again
        if (modified.isValid()) {
            EXPECT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
        }
        return filePath;
    }

    QString writeSession(const QString &project, const QString &id, const QString &prompt,
                         const QDateTime &modified = QDateTime()) {
        return write(project, id + ".jsonl", userLine("/work/" + project, prompt), modified);
    }

private:
    QTemporaryDir dir_;
};

// Keeps the order of the list, so comparing the result checks sorting as well as membership.
QStringList sessionIDsOf(const QList<ClaudeSession> &sessions) {
    QStringList ids;
    for (const ClaudeSession &session : sessions) {
        ids.append(session.id);
    }
    return ids;
}

// A fixed UTC instant in whole seconds: offsets from it give the same order whatever the clock or
// time zone of the machine.
const QDateTime kBase = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

} // namespace

// The limit applies before the contents are judged: files 50 to 249 are the newest 200, ten of
// them are dropped for lack of a working directory, and 190 remain. Older files do not fill the
// gap. Each project holds 125 files, so a limit counted per folder would let all 250 through.
TEST(ClaudeSessionScanner, KeepsOnlyTheNewestTwoHundredAndNeverOpensTheRest) {
    TranscriptRoot root;
    QStringList expected;
    for (int i = 0; i < 250; ++i) {
        const QString id = newSessionID();
        const QDateTime modified = kBase.addSecs(i);
        const QString project = i % 2 ? "-work-a" : "-work-b";
        // Ten of the newest have no working directory in their head; the
        // older fifty all do, so any of them read would show up.
        if (i >= 240) {
            root.write(project, id + ".jsonl", jsonLine({{"type", "user"}, {"content", "no cwd"}}), modified);
            continue;
        }
        root.writeSession(project, id, QString("prompt %1").arg(i), modified);
        // Prepending puts the newest first, the order scan must return.
        if (i >= 50) {
            expected.prepend(id);
        }
    }
    const QList<ClaudeSession> sessions = ClaudeSessionScanner::scan(root.path());
    EXPECT_EQ(sessions.size(), 190);
    EXPECT_EQ(sessionIDsOf(sessions), expected);
}

TEST(ClaudeSessionScanner, ListsOnlyUuidNamedTranscriptsAsWritten) {
    TranscriptRoot root;
    const QString upper = newSessionID().toUpper();
    const QString lower = newSessionID();
    root.writeSession("-p", upper, "upper", kBase.addSecs(2));
    root.writeSession("-p", lower, "lower", kBase.addSecs(1));
    root.write("-p", "notes.jsonl", userLine("/p", "notes"));
    root.write("-p", newSessionID() + ".json", userLine("/p", "json"));
    root.write("-p", newSessionID() + ".JSONL", userLine("/p", "capital extension"));
    root.write("-p", "." + newSessionID() + ".jsonl", userLine("/p", "hidden"));
    // The folder itself bears a valid transcript name, so neither it nor the file inside may be
    // listed.
    root.write("-p/" + newSessionID() + ".jsonl", newSessionID() + ".jsonl", userLine("/p", "in a subfolder"));
    root.write(".hidden-project", newSessionID() + ".jsonl", userLine("/p", "hidden project"));
    root.write("-p", newSessionID() + ".jsonl", QByteArray()); // empty: no head
    root.write("", newSessionID() + ".jsonl", userLine("/p", "directly in the root"));
    EXPECT_EQ(sessionIDsOf(ClaudeSessionScanner::scan(root.path())), QStringList({upper, lower}));
}

TEST(ClaudeSessionScanner, AnUnusableRootGivesNothing) {
    TranscriptRoot root;
    EXPECT_TRUE(ClaudeSessionScanner::scan(root.path()).isEmpty());
    EXPECT_TRUE(ClaudeSessionScanner::scan(root.path() + "/missing").isEmpty());
    const QString plainFile = root.write("", "file", "x");
    EXPECT_TRUE(ClaudeSessionScanner::scan(plainFile).isEmpty());
}

TEST(ClaudeSessionScanner, EqualDatesKeepTheirListingOrder) {
    TranscriptRoot root;
    for (int i = 0; i < 6; ++i) {
        root.writeSession("-same", newSessionID(), "same", kBase);
    }
    QStringList listed;
    // The expected order comes from the scanner's own listing, because the random names give no
    // order that could be written down here.
    for (const QFileInfo &file : ClaudeSessionScanner::transcriptFiles(root.path() + "/-same")) {
        listed.append(file.completeBaseName());
    }
    EXPECT_EQ(listed.size(), 6);
    EXPECT_EQ(sessionIDsOf(ClaudeSessionScanner::scan(root.path())), listed);
}

TEST(ClaudeSessionScanner, ReadsTheSessionFromTheHead) {
    TranscriptRoot root;
    const QString id = newSessionID();
    // The summary record is not counted, which leaves three messages. The first working directory
    // wins over the later "/elsewhere", and the last record needs none of its own. Search text
    // joins both prompts in lower case, each with a space before it; the id comes from the file
    // name and the date from the file.
    const QByteArray content = jsonLine({{"type", "summary"}, {"summary", "x"}}) +
                               userLine("/tmp/x", "Fix the login form") +
                               jsonLine({{"type", "assistant"}, {"cwd", "/elsewhere"}}) +
                               jsonLine({{"type", "user"}, {"message", QJsonObject{{"content", "AND Its Tests"}}}});
    const QString path = root.write("-tmp-x", id + ".jsonl", content, kBase);
    const std::optional<ClaudeSession> session = ClaudeSessionScanner::parseFile(path);
    EXPECT_EQ(session,
              (ClaudeSession{id, "/tmp/x", "Fix the login form", kBase, 3, " fix the login form and its tests"}));
}

TEST(ClaudeSessionScanner, AFiveMegabyteFirstLineIsCutAtTheCapAndNotListed) {
    TranscriptRoot root;
    const QString id = newSessionID();
    QByteArray content = userLine("/big", QString(5'000'000, 'a'));
    content.chop(1); // no line feed anywhere
    const QString path = root.write("-big", id + ".jsonl", content);
    const std::optional<QString> head = ClaudeSessionScanner::readHead(path, 65'536, 4'194'304);
    ASSERT_TRUE(head);
    // The prompt is plain ASCII, so the cap in bytes equals the size in characters.
    EXPECT_EQ(head->size(), 4'194'304);
    EXPECT_EQ(ClaudeSessionScanner::parseFile(path), std::nullopt);
    // The same prompt under the record size limit is read.
    const QString small = root.write("-big", newSessionID() + ".jsonl", userLine("/big", QString(200'000, 'a')));
    EXPECT_TRUE(ClaudeSessionScanner::parseFile(small));
}

TEST(ClaudeSessionScanner, ReadHeadStopsAtTheFirstChunkWithALineFeed) {
    TranscriptRoot root;
    // The line feed is byte 100,001. Chunks of 65,536 reach it in the second one, and that chunk
    // is kept whole, giving 131,072. A chunk of 1,000,000 takes the entire file: 100,001 + 300,000
    // = 400,001.
    const QByteArray firstLine = QByteArray(100'000, 'x') + '\n';
    const QString path = root.write("-h", "h.jsonl", firstLine + QByteArray(300'000, 'y'));
    EXPECT_EQ(ClaudeSessionScanner::readHead(path, 65'536, 4'194'304)->size(), 131'072);
    EXPECT_EQ(ClaudeSessionScanner::readHead(path, 1'000'000, 4'194'304)->size(), 400'001);
    EXPECT_EQ(ClaudeSessionScanner::readHead(root.path() + "/-h/missing", 65'536, 4'194'304), std::nullopt);
    // A character cut at the end of the head becomes a replacement character.
    const QString cut = root.write("-h", "cut.jsonl", QByteArray("ab\xC3", 3));
    EXPECT_EQ(ClaudeSessionScanner::readHead(cut, 65'536, 4'194'304), QString("ab\uFFFD"));
}

// A transcript that never ends, a pipe no one writes or a link to /dev/zero,
// is not waited on or read: it gives nothing, at once.
TEST(ClaudeSessionScanner, ReadHeadRefusesFilesThatNeverEnd) {
    TranscriptRoot root;
    const QString pipe = root.write("-h", "pipe.jsonl", "");
    // The ordinary file was written only to create the folder; its name must be free again, since
    // mkfifo and link fail on an existing path.
    ASSERT_TRUE(QFile::remove(pipe));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString zero = root.write("-h", "zero.jsonl", "");
    ASSERT_TRUE(QFile::remove(zero));
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    // Opening a pipe for reading normally blocks until a writer appears, so a regression here
    // would hang the test rather than fail it.
    EXPECT_EQ(ClaudeSessionScanner::readHead(pipe, 65'536, 4'194'304), std::nullopt);
    // Zero bytes hold no line feed, so reading them would run to the cap and return a head instead
    // of nothing.
    EXPECT_EQ(ClaudeSessionScanner::readHead(zero, 65'536, 4'194'304), std::nullopt);
}

TEST(ClaudeSessionScanner, FirstUserTextFollowsTheMessageFirst) {
    // The top-level "top" is a decoy: once message is an object, its content alone decides, even
    // if it yields no text.
    const auto withMessage = [](const QJsonValue &content) {
        return QJsonObject{{"type", "user"}, {"message", QJsonObject{{"content", content}}}, {"content", "top"}};
    };
    EXPECT_EQ(ClaudeSessionScanner::firstUserText(
                  withMessage(QJsonArray{toolResultContent(), textBlock("a"), textBlock("b")})),
              QString("a"));
    EXPECT_EQ(ClaudeSessionScanner::firstUserText(withMessage(QJsonArray{toolResultContent()})), std::nullopt);
    EXPECT_EQ(ClaudeSessionScanner::firstUserText(withMessage(5)), std::nullopt);
    // Here message is a string, not an object, so the top-level content is used.
    EXPECT_EQ(ClaudeSessionScanner::firstUserText(QJsonObject{{"message", "x"}, {"content", "top"}}), QString("top"));
    EXPECT_EQ(ClaudeSessionScanner::firstUserText(QJsonObject{{"content", 3}}), std::nullopt);

    // A tool-result-only record still counts as a message; a later prompt is the summary.
    const auto head = ClaudeSessionScanner::parseHead(userLine("/p", QJsonArray{toolResultContent()}) +
                                                      userLine("/p", "   ") + userLine("/p", "Real prompt"));
    EXPECT_EQ(head.messageCount, 3);
    EXPECT_EQ(head.summary, "Real prompt");
    EXPECT_EQ(ClaudeSessionScanner::parseHead(userLine("/p", " \t ")).summary, "(no prompt captured)");
    // Neither a malformed line nor a valid line that is not an object stops the parse; they just
    // contribute nothing.
    EXPECT_EQ(ClaudeSessionScanner::parseHead("{not json\n[1]\n").cwd, std::nullopt);
}

TEST(ClaudeSessionScanner, SummariesAreOneCleanLine) {
    const QString preamble = "Work toward this goal in the current directory:";
    struct Case {
        QString input;
        QString expected;
    };
    // The preamble goes before the cut: it takes 49 characters with its space and quote, so
    // cutting first would leave only 51 of the 150 letters. The ellipsis comes on top of the 100
    // characters kept. An inner quote stays when the text does not end with one, as in the second
    // case.
    const Case cases[] = {
        {"Fix  the\r\nlogin\tform\n", "Fix the login form"},
        {preamble + " \"Ship it\".\nThen stop.", "Ship it\". Then stop."},
        {"  \"quoted\"  ", "quoted"},
        {QString(120, 'x'), QString(100, 'x') + QChar(0x2026)},
        {preamble + " \"" + QString(150, 'g') + "\".", QString(100, 'g') + QChar(0x2026)},
        {"\t \n", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ClaudeSessionScanner::cleanSummary(c.input, 100), c.expected) << c.input.left(30).toStdString();
    }
    // Only runs of the space character shrink here; the tab survives, unlike in cleanSummary.
    EXPECT_EQ(ClaudeSessionScanner::collapseSpaces("a  b   c \t  d"), "a b c \t d");
}

// Each prompt adds 1,501 characters, counting its leading space. Two make 3,002, so the third is
// cut after 998 more and the fourth, all "d" once lowered, adds nothing.
TEST(ClaudeSessionScanner, SearchTextStopsGrowingAtFourThousandCharacters) {
    QByteArray head;
    for (int i = 0; i < 5; ++i) {
        head += userLine("/p", QString(1500, QChar('A' + i)));
    }
    const auto parsed = ClaudeSessionScanner::parseHead(QString::fromUtf8(head));
    EXPECT_EQ(parsed.searchText.size(), 4000);
    EXPECT_TRUE(parsed.searchText.startsWith(" aaa"));
    EXPECT_FALSE(parsed.searchText.contains('d'));
}

TEST(ClaudeSession, MatchesIgnoringCase) {
    const ClaudeSession session{"0F1E2D3C-0000-4000-8000-000000000001",
                                "/Users/Dev/App",
                                "Fix the Login",
                                kBase,
                                12,
                                " fix the login form please"};
    struct Case {
        QString query;
        bool matches;
    };
    // "form" occurs only in the search text, "users/dev" only in the directory and "0f1e2d3c" only
    // in the id, so each proves that its field is searched. "12" and "2026" occur only in the
    // message count and the date, which are not. An empty query matches.
    const Case cases[] = {{"", true},         {"LOGIN", true}, {"form", true}, {"users/dev", true},
                          {"0f1e2d3c", true}, {"12", false},   {"2026", false}};
    for (const Case &c : cases) {
        EXPECT_EQ(session.matches(c.query), c.matches) << c.query.toStdString();
    }
}
