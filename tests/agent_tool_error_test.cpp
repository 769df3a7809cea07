// Which tool drew an input box, and a tool's report that a request to its
// model failed: over the tools' own recorded screens, and over screens drawn
// as the tools draw their retries, overloads and limits.
#include "Services/AgentScreen.h"
#include "Services/ClaudeActivityParser.h"

#include "support/TestData.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <optional>

using namespace korvane;

namespace {

QString recordedScreen(const char *name) {
    return test::readTestData(QStringLiteral("agents/") + QString::fromUtf8(name));
}

// Ends every row with a line feed, the last one too, so results can be joined with + and still
// start on a fresh row.
QString screenRows(std::initializer_list<const char *> lines) {
    QString text;
    for (const char *line : lines) {
        text += QString::fromUtf8(line) + u'\n';
    }
    return text;
}

// Claude Code's transcript since the prompt it took, over its input box, as
// it draws them now.
QString claudeTurn(std::initializer_list<const char *> transcript, bool working) {
    // The input box is an empty prompt row between two rules of 80 columns. Its prompt sign is
    // followed by a no-break space, while prompts in the transcript, such as "say hello", have a
    // plain space.
    const QString rule = QString(80, u'\u2500');
    // The banner and a first prompt come before the transcript, so whatever a case passes in
    // counts as drawn since that prompt. `working` changes nothing but the footer, which then also
    // offers "esc to interrupt".
    return screenRows(
               {" \u2590\u259B\u2588\u2588\u2588\u259B\u2588   Claude Code v2.1.348", "", "\u276F say hello", ""}) +
           screenRows(transcript) + u'\n' + rule + QStringLiteral("\n\u276F\u00A0\n") + rule + u'\n' +
           (working ? QStringLiteral("  \u23F5\u23F5 auto mode on (shift+tab to cycle) \u00B7 esc to interrupt\n")
                    : QStringLiteral("  \u23F5\u23F5 auto mode on (shift+tab to cycle)\n"));
}

// One screen and what must be read from it. Rows are filled in by position, so a new field belongs
// at the end, with a default, as heldBy has.
struct ErrorCase {
    const char *what;
    QString screen;
    // The tool whose input box the screen ends with.
    QString tool;
    // Empty means the screen must be read as showing no error, which is checked as strictly as an
    // error is.
    std::optional<AgentToolError> error;
    // The tool whose process holds the terminal.
    QString heldBy = {};
};

// A failed ASSERT leaves this helper but not the calling test, so the loops over the tables go on
// and report later rows as well.
void expectError(const ErrorCase &row) {
    // The rows share the checks below, so without this trace a failure would not tell which screen
    // it came from.
    SCOPED_TRACE(row.what);
    ASSERT_FALSE(row.screen.isEmpty());
    // heldBy is empty in most rows, so there the tool has to be recognised from the screen alone.
    const AgentScreenReading reading = AgentScreen::read(row.screen, {}, row.heldBy);
    EXPECT_TRUE(reading.inputBoxShows());
    EXPECT_EQ(reading.toolID, row.tool);
    // Must be an ASSERT: the block below dereferences reading.error after testing row.error alone,
    // which is sound once both are known to be set or unset together.
    ASSERT_EQ(reading.error.has_value(), row.error.has_value());
    if (row.error) {
        EXPECT_EQ(reading.error->toolID, row.error->toolID);
        // Compared as std::string so that a mismatch prints readable text, dashes and dots
        // included.
        EXPECT_EQ(reading.error->words.toStdString(), row.error->words.toStdString());
        EXPECT_EQ(reading.error->retrying, row.error->retrying);
    }
}

// An error the tool is still working on: the words keep its countdown and attempt number, such as
// "retrying in 9s · attempt 5/10", so they change from one attempt to the next.
AgentToolError retrying(const char *tool, const char *words) {
    return {QString::fromUtf8(tool), QString::fromUtf8(words), true};
}

// An error after which the tool stopped; the same failure reads differently once retrying ends,
// for example with "API Error:" in front.
AgentToolError gaveUp(const char *tool, const char *words) {
    return {QString::fromUtf8(tool), QString::fromUtf8(words), false};
}

} // namespace

// Covers claude, codex and gemini, each with at least one screen that holds an error and one that
// does not. The idle, interrupted and working screens guard against reading ordinary output as a
// failure.
TEST(AgentToolErrors, TheToolsOwnRecordedErrorsReadAsErrors) {
    const ErrorCase table[] = {
        {"claude retrying a request it could not send", recordedScreen("claude/untrusted/07-working.txt"),
         QStringLiteral("claude"),
         retrying("claude", "Can't reach the API server \u2014 check your internet or DNS (ENOTFOUND) \u00B7 "
                            "retrying in 1s \u00B7 attempt 2/10")},
        {"claude after it gave up", recordedScreen("claude/untrusted/08-error.txt"), QStringLiteral("claude"),
         gaveUp("claude", "API Error: Can't reach the API server \u2014 check your internet or DNS (ENOTFOUND)")},
        {"claude idle", recordedScreen("claude/untrusted/05-input-idle.txt"), QStringLiteral("claude"), std::nullopt},
        {"claude retrying a server error", recordedScreen("claude/api-error-500/03-retrying-fifth.txt"),
         QStringLiteral("claude"),
         retrying("claude", "500 Internal server error \u00B7 retrying in 9s \u00B7 attempt 5/10")},
        {"claude after repeated server errors", recordedScreen("claude/api-error-500/04-api-error.txt"),
         QStringLiteral("claude"),
         gaveUp("claude", "API Error: 500 Internal server error. This is a server-side issue, usually temporary "
                          "\u2014 try again in a moment. If it persists, check your inference gateway "
                          "(127.0.0.1:47500).")},
        {"claude retrying an overloaded service, its effort hint beside",
         recordedScreen("claude/api-error-529/02-retrying-first.txt"), QStringLiteral("claude"),
         retrying("claude", "API error \u00B7 retrying in 1s \u00B7 attempt 1/10")},
        {"claude given up on an overloaded service", recordedScreen("claude/api-error-529/03-api-error.txt"),
         QStringLiteral("claude"),
         gaveUp("claude", "API Error: Repeated 529 Overloaded errors. The API is at capacity \u2014 this is usually "
                          "temporary. Try again in a moment. If it persists, check your inference gateway "
                          "(127.0.0.1:47529).")},
        {"claude rate limited", recordedScreen("claude/rate-limit/03-api-error.txt"), QStringLiteral("claude"),
         gaveUp("claude", "API Error: Request rejected (429) \u00B7 Rate limited: too many requests")},
        {"codex reconnecting", recordedScreen("codex/sign-in/08-reconnecting.txt"), QStringLiteral("codex"),
         retrying("codex", "Reconnecting... 4/5 Stream disconnected before completion: failed to lookup address "
                           "information: Name does not resolve")},
        {"codex interrupted by its user", recordedScreen("codex/sign-in/09-interrupted.txt"), QStringLiteral("codex"),
         std::nullopt},
        {"gemini after a failed request", recordedScreen("gemini/api-key/07-error.txt"), QStringLiteral("gemini"),
         gaveUp("gemini", "API Error: exception TypeError: fetch failed sending request")},
        {"gemini at work", recordedScreen("gemini/api-key/06-working.txt"), QStringLiteral("gemini"), std::nullopt},
    };
    for (const ErrorCase &row : table) {
        expectError(row);
    }
}

// The sign that opens an error row is not part of its words, and a message over two rows is joined
// with one space: "… ·" followed by "  retrying in 35s" gives "… · retrying in 35s". An error
// stops counting once something newer stands below it, be it a prompt, a reply or a working line.
// The words "API Error:" are not enough by themselves: after the sign of a reply they are the
// model's own text.
TEST(AgentToolErrors, RetriesOverloadsAndLimitsAreErrorsAndOnlyTheNewestCounts) {
    const ErrorCase table[] = {
        {"a server error, retried",
         claudeTurn({"\u273B 500 Internal server error \u00B7 retrying in 18s \u00B7 attempt 6/10"}, true),
         QStringLiteral("claude"),
         retrying("claude", "500 Internal server error \u00B7 retrying in 18s \u00B7 attempt 6/10")},
        {"overloaded, retried over two rows",
         claudeTurn({"\u273D 529 {\"type\":\"error\",\"error\":{\"type\":\"overloaded_error\",\"message\":"
                     "\"Overloaded\"}} \u00B7",
                     "  retrying in 35s \u00B7 attempt 8/10"},
                    true),
         QStringLiteral("claude"),
         retrying("claude", "529 {\"type\":\"error\",\"error\":{\"type\":\"overloaded_error\",\"message\":"
                            "\"Overloaded\"}} \u00B7 retrying in 35s \u00B7 attempt 8/10")},
        {"overloaded, given up", claudeTurn({"  \u23BF  API Error: Repeated 529 Overloaded errors"}, false),
         QStringLiteral("claude"), gaveUp("claude", "API Error: Repeated 529 Overloaded errors")},
        {"a rate limit",
         claudeTurn({"\u2237 API Error: 429 rate_limit_error \u00B7 This request would exceed your rate limit"}, false),
         QStringLiteral("claude"),
         gaveUp("claude", "API Error: 429 rate_limit_error \u00B7 This request would exceed your rate limit")},
        {"an error before the last prompt, which the tool has not answered yet",
         claudeTurn({"\u2237 API Error: 500 Internal server error", "", "\u276F try again"}, true),
         QStringLiteral("claude"), std::nullopt},
        {"an old error, answered since",
         claudeTurn({"\u2237 API Error: 500 Internal server error", "", "\u276F try again", "",
                     "\u25CF Hello! What shall we work on?"},
                    false),
         QStringLiteral("claude"), std::nullopt},
        {"an error, then the resent request at work",
         claudeTurn({"\u2237 API Error: 500 Internal server error", "", "\u273B Pondering\u2026 (esc to interrupt)"},
                    true),
         QStringLiteral("claude"), std::nullopt},
        {"a reply that speaks of an API error",
         claudeTurn(
             {"\u25CF API Error: 500 is what the health check returned; the client keeps retrying in a", "  loop."},
             false),
         QStringLiteral("claude"), std::nullopt},
    };
    for (const ErrorCase &row : table) {
        expectError(row);
    }
}

// Claude's input line opens with ">" too: a box is the tool's whose process
// holds the terminal, else the tool's whose own hints stand under it.
TEST(AgentToolErrors, EachBoxIsReadAsTheToolThatDrewIt) {
    // The rules are 40 characters wide to fit the row between them: one space, the sign, three
    // spaces, 34 characters of hint text and one space make 40.
    const QString rounded = QStringLiteral("\u256D") + QString(40, u'\u2500') + QStringLiteral("\u256E\n");
    const QString roundedEnd = QStringLiteral("\u2570") + QString(40, u'\u2500') + QStringLiteral("\u256F\n");
    // No process is named for this screen, so the hint in the box and the footer under it have to
    // identify gemini.
    const QString geminiRounded =
        rounded + QStringLiteral("\u2502 >   Type your message or @path/to/file \u2502\n") + roundedEnd +
        QStringLiteral("~/proj            no sandbox (see /docs)        gemini-2.5-pro (100% context left)\n");
    // Nothing here belongs to one tool, which makes it the case where the holder of the terminal
    // decides: gemini if it is named, claude if nobody is.
    const QString sharedHintsOnly = screenRows({"\u2502 > ", "  ? for shortcuts"});
    // The third row sets a limit to that: a box recognisable as claude's stays claude's even while
    // gemini is named as the holder. Dropping it would let a change that trusts the process over
    // the screen go unnoticed.
    const ErrorCase table[] = {
        {"gemini's box between half blocks", recordedScreen("gemini/api-key/04-input-idle.txt"),
         QStringLiteral("gemini"), std::nullopt},
        {"gemini's rounded box", geminiRounded, QStringLiteral("gemini"), std::nullopt},
        {"claude's box, gemini running", recordedScreen("claude/untrusted/05-input-idle.txt"), QStringLiteral("claude"),
         std::nullopt, QStringLiteral("gemini")},
        {"a box any tool could draw", sharedHintsOnly, QStringLiteral("claude"), std::nullopt},
        {"the same box, gemini running", sharedHintsOnly, QStringLiteral("gemini"), std::nullopt,
         QStringLiteral("gemini")},
    };
    for (const ErrorCase &row : table) {
        expectError(row);
    }
}

// The activity the card and the passes read: the error, under the tool's
// name, and no work, though the tool's working marker still shows.
TEST(AgentToolErrors, AnErrorScreenShowsNoWork) {
    // The parser is given just the screen, so the tool's name in the headline comes from what is
    // drawn there.
    const WorkerActivity retry = ClaudeActivityParser::parse(recordedScreen("claude/untrusted/07-working.txt"));
    ASSERT_TRUE(retry.error.has_value());
    // The error must win over the working marker, or a tool stuck in retries would look busy.
    EXPECT_FALSE(retry.isThinking);
    EXPECT_EQ(retry.tokenEstimate, 0);
    // The row does hold a time, "retrying in 1s", but that is a wait before the next attempt and
    // must not be taken for time spent working.
    EXPECT_FALSE(retry.elapsedSeconds.has_value());
    EXPECT_TRUE(retry.headline.startsWith(QStringLiteral("Claude: Can't reach the API server")))
        << retry.headline.toStdString();

    // The headline is the tool's display name, a colon and the error's words unchanged, so "API
    // Error:" follows "Gemini:" directly.
    const WorkerActivity gemini = ClaudeActivityParser::parse(recordedScreen("gemini/api-key/07-error.txt"));
    ASSERT_TRUE(gemini.error.has_value());
    EXPECT_EQ(gemini.headline, QStringLiteral("Gemini: API Error: exception TypeError: fetch failed sending request"));

    // The counterpart: the same tool without an error still reads as thinking, so the checks above
    // cannot pass by never reporting work.
    const WorkerActivity working = ClaudeActivityParser::parse(recordedScreen("gemini/api-key/06-working.txt"));
    EXPECT_FALSE(working.error.has_value());
    EXPECT_TRUE(working.isThinking);
}
