/*
 * Checks how a command that starts the agent is given a session id, how that option is taken out
 * again, and how an id leads to a transcript on disk. Ids come from one callable and another says
 * whether an id is taken, so the tests can put fixed answers in place of both. The transcript
 * tests pin down the folder name made from a working directory and the accepted form of an id.
 */
#include "Models/ClaudeLaunch.h"
#include "Services/ClaudeSessionScanner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

using korvane::ClaudeLaunch;
using korvane::ClaudeSessionScanner;

namespace {

// The ids are in upper case while pinned commands carry lower case, hence the toLower() in the
// expectations.
const QString kFirstID = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
const QString kSecondID = QStringLiteral("7C9E6679-7425-40DE-944B-E07FC1F90AE7");

// Hands out the given ids in turn and counts how many were drawn.
struct IDSource {
    QStringList ids;
    int drawn = 0;
    // Past the end the last id is repeated while drawn goes on counting: with one id in the list,
    // five calls give that id each time and leave drawn at 5.
    QUuid operator()() { return QUuid::fromString(ids[std::min<int>(drawn++, ids.size() - 1)]); }
};

} // namespace

TEST(ClaudeLaunch, PinsPlainStartsOfClaude) {
    struct Case {
        const char *command;
        std::optional<QString> expected;
    };
    const QString id = kFirstID.toLower();
    // The option goes at the end of the command, after outer white space is cut off. Spacing
    // inside stays as typed, since a quoted argument such as 'a  b' would change otherwise. A
    // nullopt row is a command that must not be pinned.
    const Case cases[] = {
        {"claude", QStringLiteral("claude --session-id ") + id},
        {"  /opt/homebrew/bin/claude --model opus\n",
         QStringLiteral("/opt/homebrew/bin/claude --model opus --session-id ") + id},
        {"./claude", QStringLiteral("./claude --session-id ") + id},
        {"claude  -p  'a  b'", QStringLiteral("claude  -p  'a  b' --session-id ") + id},
        {"claude --resume=abc", QStringLiteral("claude --resume=abc --session-id ") + id},
        {"claude-dev", std::nullopt},
        {"myclaude", std::nullopt},
        {"codex", std::nullopt},
        {"npx claude", std::nullopt},
        // Only spaces cut tokens: this program is not "claude".
        {"claude\t--verbose", std::nullopt},
        {"", std::nullopt},
        {" \n \n", std::nullopt},
        {"claude --session-id 1234", std::nullopt},
        {"claude --resume", std::nullopt},
        {"claude -r", std::nullopt},
        {"claude --continue", std::nullopt},
        {"claude -c", std::nullopt},
        {"claude --fork-session", std::nullopt},
        // The appended option would reach the last program of the chain.
        {"claude && git status", std::nullopt},
        {"claude; ls", std::nullopt},
        {"claude | tee log", std::nullopt},
        {"claude > out.txt", std::nullopt},
        {"claude $(cat flags)", std::nullopt},
        {"claude `cat flags`", std::nullopt},
        {"claude\nrm -rf build", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        IDSource source{{kFirstID}};
        const auto pinned = ClaudeLaunch::assigningSessionID(
            QString::fromUtf8(c.command), [](const QString &) { return false; }, std::ref(source));
        // Fatal, so that the expected value below is read only when there is one.
        ASSERT_EQ(pinned.has_value(), c.expected.has_value());
        if (pinned) {
            EXPECT_EQ(pinned->command, *c.expected);
            EXPECT_EQ(pinned->sessionID, id);
        }
    }
}

TEST(ClaudeLaunch, DrawsAnotherIDWhileTaken) {
    // std::ref is needed for the count: if the callable were copied, second.drawn would stay at 0.
    IDSource second{{kFirstID, kSecondID}};
    const auto pinned = ClaudeLaunch::assigningSessionID(
        QStringLiteral("claude"), [&](const QString &candidate) { return candidate == kFirstID.toLower(); },
        std::ref(second));
    ASSERT_TRUE(pinned.has_value());
    EXPECT_EQ(pinned->sessionID, kSecondID.toLower());
    EXPECT_EQ(second.drawn, 2);

    IDSource always{{kFirstID}};
    int asked = 0;
    const auto refused = ClaudeLaunch::assigningSessionID(
        QStringLiteral("claude"), [&](const QString &) { return ++asked > 0; }, std::ref(always));
    // When every candidate is taken, the search gives up after five draws and the command gets no
    // id, instead of looping for ever.
    EXPECT_FALSE(refused.has_value());
    EXPECT_EQ(always.drawn, 5);
    EXPECT_EQ(asked, 5);

    // By default ids are fresh and random.
    const auto fresh =
        ClaudeLaunch::assigningSessionID(QStringLiteral("claude"), [](const QString &) { return false; });
    ASSERT_TRUE(fresh.has_value());
    EXPECT_TRUE(ClaudeSessionScanner::isSessionID(fresh->sessionID));
    EXPECT_EQ(fresh->sessionID, fresh->sessionID.toLower());
}

TEST(ClaudeLaunch, StripsThePin) {
    // The option is removed together with the value after it, and single spaces are left between
    // the remaining tokens.
    EXPECT_EQ(ClaudeLaunch::strippingSessionID(QStringLiteral("claude  --model m --session-id abc --verbose")),
              QStringLiteral("claude --model m --verbose"));
    // With no value to follow it, the option alone is dropped.
    EXPECT_EQ(ClaudeLaunch::strippingSessionID(QStringLiteral("claude --session-id")), QStringLiteral("claude"));
    EXPECT_EQ(ClaudeLaunch::strippingSessionID(QStringLiteral("claude   -p  x")), QStringLiteral("claude -p x"));
    EXPECT_EQ(ClaudeLaunch::strippingSessionID(QStringLiteral(" claude --resume abc ")),
              QStringLiteral("claude --resume abc"));
}

TEST(ClaudeLaunch, FindsTranscriptsOfAWorkingDirectory) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString id = kFirstID.toLower();
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("-Users-dev-my-app")));
    QFile transcript(root.filePath(QStringLiteral("-Users-dev-my-app/") + id + QStringLiteral(".jsonl")));
    ASSERT_TRUE(transcript.open(QIODevice::WriteOnly));
    transcript.close();

    // Both "/" and "." become "-", so /Users/dev/my.app is looked up in -Users-dev-my-app. An
    // empty file is enough, as only its presence is asked for.
    EXPECT_TRUE(ClaudeLaunch::transcriptExists(id, u"/Users/dev/my.app", root.path()));
    EXPECT_FALSE(ClaudeLaunch::transcriptExists(kSecondID.toLower(), u"/Users/dev/my.app", root.path()));
    EXPECT_FALSE(ClaudeLaunch::transcriptExists(id, u"/Users/dev/other", root.path()));
    // Only a session id names a transcript.
    EXPECT_FALSE(ClaudeLaunch::transcriptExists(QStringLiteral("../-Users-dev-my-app/") + id, u"/x", root.path()));
}

TEST(ClaudeSessionScanner, TranscriptLocation) {
    EXPECT_EQ(ClaudeSessionScanner::projectKey(u"/Users/dev/my.app"), QStringLiteral("-Users-dev-my-app"));
    // A trailing slash stays as a trailing dash, so the key differs from that of the same path
    // without it.
    EXPECT_EQ(ClaudeSessionScanner::projectKey(u"/Users/dev/"), QStringLiteral("-Users-dev-"));
    EXPECT_EQ(ClaudeSessionScanner::transcriptRoot(), QDir::homePath() + QStringLiteral("/.claude/projects"));

    EXPECT_TRUE(ClaudeSessionScanner::isSessionID(kFirstID));
    EXPECT_TRUE(ClaudeSessionScanner::isSessionID(kFirstID.toLower()));
    EXPECT_FALSE(ClaudeSessionScanner::isSessionID(u'{' + kFirstID + u'}'));
    EXPECT_FALSE(ClaudeSessionScanner::isSessionID(QString(kFirstID).remove(u'-')));
    EXPECT_FALSE(ClaudeSessionScanner::isSessionID(u"notes"));
}
