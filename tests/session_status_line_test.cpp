// The wording of a session's status line, of a summary's age and of the chat
// bot's monitor reply, and the clamp of a model summary.
#include "Models/CachedSummary.h"
#include "Models/TerminalViewModel.h"
#include "Services/DirTail.h"
#include "Services/GoalEngine.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>

#include <optional>

using korvane::CachedSummary;
using korvane::GoalEngine;
using korvane::TerminalViewModel;

namespace {

// Checks the text functions behind a session's status line, the age label and chat reply of a
// cached summary, and the prompt and clamp for a model's summary. Nearly all of them are static or
// free functions fed from tables, and the row's label or input is streamed on failure to show
// which case broke. Ages are measured against this one fixed instant, which is passed in as the
// current time, so the results don't depend on when the test runs.
const QDateTime kNow = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// The milliseconds are cut to a whole number, so 1.9 becomes 1900 ms before kNow. A negative
// argument gives a time in the future: -30 is half a minute after kNow.
QDateTime secondsAgo(double seconds) {
    return kNow.addMSecs(-qint64(seconds * 1000));
}

} // namespace

// A row that tests one source also fills lower-ranked ones, so a wrong order would show another
// text. The order is exit, summary, headline, last prompt, directory, then "Idle shell". The bare
// "Working…" headline counts only while the agent is thinking.
TEST(SessionStatusLine, TakesTheFirstSourceThatHasSomethingToSay) {
    // The limit is 80 characters plus the ellipsis, so 81 become 80 and the mark. In the accent
    // row a character is two UTF-16 units: 162 units go in and 160 stay, where a cut by units
    // would keep just 40 characters.
    const QString eighty(80, u'a');
    struct Case {
        const char *name;
        QString cached;
        QString headline;
        bool thinking;
        std::optional<QString> lastPrompt;
        QString directory;
        bool shellExited;
        QString expected;
    };
    const Case cases[] = {
        {"exited beats everything", "- summary", "Editing a.cpp", true, "make", "~/work/app", true, "Shell exited"},
        {"the summary, line breaks kept", "  - one\n- two \n", "Editing a.cpp", true, "make", "~/work/app", false,
         "- one\n- two"},
        {"a blank summary gives way to the headline", " \n ", "Editing a.cpp", false, std::nullopt, "", false,
         "Editing a.cpp"},
        {"the bare thinking headline gives way to the last prompt", "", "Working\u2026", false, "  npm test ", "",
         false, "npm test"},
        {"while thinking it stays", "", "Working\u2026", true, "npm test", "", false, "Working\u2026"},
        {"thinking without a headline", "", "", true, "npm test", "", false, "Working\u2026"},
        {"a blank prompt gives way to the directory", "", "", false, " ", "~/work/app", false, "~/work/app"},
        {"nothing at all", "", "", false, std::nullopt, "", false, "Idle shell"},
        {"80 characters stay whole", eighty, "", false, std::nullopt, "", false, eighty},
        {"81 characters are cut", eighty + u'b', "", false, std::nullopt, "", false, eighty + u'\u2026'},
        {"characters as the user sees them", QString(81, u'e').replace(u'e', QStringLiteral("e\u0301")), "", false,
         std::nullopt, "", false, QString(80, u'e').replace(u'e', QStringLiteral("e\u0301")) + u'\u2026'},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(
            TerminalViewModel::summaryLine(c.cached, c.headline, c.thinking, c.lastPrompt, c.directory, c.shellExited),
            c.expected)
            << c.name;
    }
}

// Empty components don't count, so doubled and trailing slashes vanish, while the root, which has
// no components at all, stays "/".
TEST(SessionStatusLine, DirTailKeepsTheLastTwoComponents) {
    const std::pair<QString, QString> cases[] = {
        {"/Users/me/work/app", "work/app"}, {"/tmp", "tmp"}, {"/", "/"}, {"a/b/c", "b/c"}, {"", ""},
        {"/srv//data/", "srv/data"},
    };
    for (const auto &[path, expected] : cases) {
        EXPECT_EQ(korvane::dirTail(path), expected) << path.toStdString();
    }
}

// The home folder is matched as a whole path, with or without a trailing slash. A non-empty path
// other than home gets the tilde before its last two components, so /home/alicex isn't taken for a
// folder inside /home/alice.
TEST(SessionStatusLine, TheHomeFolderItselfIsATilde) {
    const QString home = "/home/alice";
    const std::pair<QString, QString> cases[] = {
        {"/home/alice", "~"},
        {"/home/alice/", "~"},
        {"/home/alice/work/app", "~/work/app"},
        {"/home/alice/notes", "~/alice/notes"},
        {"/home", "~/home"},
        {"/home/alicex", "~/home/alicex"},
        {"", ""},
    };
    for (const auto &[path, expected] : cases) {
        EXPECT_EQ(korvane::statusDirectory(path, home), expected) << path.toStdString();
    }
}

TEST(SessionStatusLine, ASessionInTheHomeFolderShowsATilde) {
    TerminalViewModel session;
    session.setWorkingDir(QDir::homePath());
    EXPECT_EQ(session.sessionSummary(), "~");
    session.setWorkingDir(QDir::homePath() + "/projects/app");
    EXPECT_EQ(session.sessionSummary(), "~/projects/app");
}

// Ages round down at each unit: 59.9 s is still 59s, and 3599 s is 59m. Anything under two
// seconds, a future time included, reads "just now", and hours are never turned into days.
TEST(CachedSummary, AgeLabels) {
    const std::pair<std::optional<QDateTime>, QString> cases[] = {
        {std::nullopt, ""},
        {secondsAgo(1.9), "just now"},
        {secondsAgo(-30), "just now"},
        {secondsAgo(2), "2s ago"},
        {secondsAgo(59.9), "59s ago"},
        {secondsAgo(60), "1m ago"},
        {secondsAgo(3599), "59m ago"},
        {secondsAgo(3600), "1h ago"},
        {secondsAgo(200 * 3600), "200h ago"},
    };
    for (const auto &[computedAt, expected] : cases) {
        EXPECT_EQ(CachedSummary::ageLabel(computedAt, kNow), expected)
            << (computedAt ? computedAt->toString(Qt::ISODateWithMs).toStdString() : "absent");
    }
}

// A summary with a time is quoted with its age, here 75 s cut to 1m. Without a time the headline
// stands in, followed by the note that a summary is coming. The context percentage is added to
// either form when it is known.
TEST(CachedSummary, MonitorReplies) {
    const CachedSummary fresh{"- Editing login.swift\n- Tests pass", secondsAgo(75)};
    EXPECT_EQ(CachedSummary::monitorReply("Terminal 2", fresh, "Editing", 42, kNow),
              "\U0001F916 Terminal 2, as of 1m ago \u00B7 context 42%:\n- Editing login.swift\n- Tests pass");
    EXPECT_EQ(CachedSummary::monitorReply("Terminal 2", fresh, "Editing", std::nullopt, kNow),
              "\U0001F916 Terminal 2, as of 1m ago:\n- Editing login.swift\n- Tests pass");
    // Text without a time is no summary yet.
    const CachedSummary undated{"- something", std::nullopt};
    EXPECT_FALSE(undated.hasValue());
    EXPECT_FALSE(CachedSummary::empty().hasValue());
    EXPECT_EQ(CachedSummary::monitorReply("api", undated, "Running tests", std::nullopt, kNow),
              "\U0001F916 api: Running tests\n(brewing a fuller summary\u2026)");
    EXPECT_EQ(CachedSummary::monitorReply("api", CachedSummary::empty(), "Idle", 7, kNow),
              "\U0001F916 api: Idle \u00B7 context 7%\n(brewing a fuller summary\u2026)");
}

// Empty lines are dropped before counting, so the first sample keeps items 1 to 6 of its eight.
// The character limit adds an ellipsis when it cuts: 601 become 600 and the mark, while exactly
// 600 stay untouched.
TEST(ActivitySummary, ClampKeepsSixNonEmptyLinesAndSixHundredCharacters) {
    EXPECT_EQ(GoalEngine::clampSummary("- 1\n\n- 2\n\n- 3\n- 4\n\n\n- 5\n- 6\n- 7\n- 8", 6, 600),
              "- 1\n- 2\n- 3\n- 4\n- 5\n- 6");
    // Lines are the model's own: a line of spaces stays, nothing is trimmed.
    EXPECT_EQ(GoalEngine::clampSummary("- a \n   \n- b", 6, 600), "- a \n   \n- b");
    // A CR LF pair is one character and separates nothing.
    EXPECT_EQ(GoalEngine::clampSummary("- a\r\n- b\n- c", 2, 600), "- a\r\n- b\n- c");
    const QString long601 = QString(601, u'x');
    EXPECT_EQ(GoalEngine::clampSummary(long601, 6, 600), QString(600, u'x') + u'\u2026');
    EXPECT_EQ(GoalEngine::clampSummary(QString(600, u'x'), 6, 600), QString(600, u'x'));
}

TEST(ActivitySummary, PromptShowsTheLastTwoThousandCharactersAndAsksOnlyToLook) {
    const QString output = QString(500, u'a') + QString(2000, u'b');
    const QString prompt = GoalEngine::summarizePrompt(output, "/srv/it's here");
    EXPECT_TRUE(prompt.startsWith("You are OBSERVING an autonomous coding session in /srv/it's here. Do NOT take any\n"
                                  "action, edit any file, or type anything to the session \u2014 only look and "
                                  "report.\n\nRecent session output:\n---\n" +
                                  QString(2000, u'b') + "\n---\n\nSummarize for someone who stepped away"));
    // The output switches from a to b exactly 2000 characters before its end, so "ab" would mean
    // that one more character was let in. The search covers the whole prompt, so new prompt
    // wording that contains "ab" fails here too.
    EXPECT_FALSE(prompt.contains(QStringLiteral("ab")));
    EXPECT_TRUE(prompt.endsWith("paragraph \u2014 bullets only.\n\n" + GoalEngine::writingStyle()));
}
