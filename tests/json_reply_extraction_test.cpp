/*
 * Checks how a JSON object is picked out of a free-form reply. The first test is a table of
 * replies with the object text expected from each, and the other two pin the limits on the search:
 * how many opening braces are tried and how many characters are looked at.
 */
#include "Services/ClaudeRunner.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using korvane::ClaudeRunner;

// The result is the exact slice of the reply, inner spacing included, not JSON written anew. A
// candidate that fails moves the search to the next brace: in the "unclosed outer" row the first
// brace never closes, so the inner object is returned.
TEST(JsonReplyExtraction, FindsTheFirstObjectThatParses) {
    struct Row {
        const char *name;
        QString reply;
        std::optional<QString> expected;
    };
    const QList<Row> rows = {
        {"fenced", "```json\n{\"passed\": true}\n```", QString("{\"passed\": true}")},
        {"prose around", "Sure! Here it is: { \"a\" : [1, 2] } Hope that helps {\"b\":2}",
         QString("{ \"a\" : [1, 2] }")},
        {"not JSON first", "{not json} then {\"ok\":1}", QString("{\"ok\":1}")},
        {"brace in a string", R"({"summary":"closed } early","n":1})",
         QString(R"({"summary":"closed } early","n":1})")},
        {"escaped quote before a brace", R"({"s":"say \"}\" now","t":"{"})",
         QString(R"({"s":"say \"}\" now","t":"{"})")},
        {"unclosed outer", R"({"outer": {"inner": 1})", QString(R"({"inner": 1})")},
        {"array at the top", R"([{"a":1}, 2])", QString(R"({"a":1})")},
        {"bare fence marks", "```{\"a\":1}```", QString("{\"a\":1}")},
        {"no brace", "I could not decide.", std::nullopt},
        {"nothing balanced", "{\"a\": 1", std::nullopt},
        {"empty", "", std::nullopt},
        // A brace carrying a combining mark is another character.
        {"brace with a mark", QString("{\u0301\"a\":1} {\"b\":2}"), QString("{\"b\":2}")},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(ClaudeRunner::extractJSON(row.reply), row.expected) << row.name;
    }
}

TEST(JsonReplyExtraction, TriesAtMost64Braces) {
    const QString valid = "{\"ok\":true}";
    // The 63 failed candidates leave the valid object as try 64, the last one allowed. One more,
    // on the next line, makes it try 65.
    EXPECT_EQ(ClaudeRunner::extractJSON(QString("{x} ").repeated(63) + valid), valid);
    EXPECT_EQ(ClaudeRunner::extractJSON(QString("{x} ").repeated(64) + valid), std::nullopt);
    // Braces inside a failed candidate count as tries of their own.
    EXPECT_EQ(ClaudeRunner::extractJSON("{" + QString("{x}").repeated(62) + " " + valid), valid);
    // The unclosed outer brace is one try and the 63 inner ones bring it to 64, so the valid
    // object comes too late.
    EXPECT_EQ(ClaudeRunner::extractJSON("{" + QString("{x}").repeated(63) + " " + valid), std::nullopt);
}

// Only the first 262,144 characters are looked at; an "e" with a combining
// accent is one character of two UTF-16 units.
TEST(JsonReplyExtraction, LooksAtABoundedPrefix) {
    const QString object = "{\"a\":1}"; // 7 characters
    const QString accented = QString("e\u0301");
    // The object ends exactly on character 262,144. In UTF-16 units the reply is about twice as
    // long, so a limit counted in units would fail here.
    EXPECT_EQ(ClaudeRunner::extractJSON(accented.repeated(262'144 - 7) + object), object);
    // One more character pushes the closing brace out of the prefix, and the object no longer
    // balances.
    EXPECT_EQ(ClaudeRunner::extractJSON(accented.repeated(262'144 - 6) + object), std::nullopt);
    EXPECT_EQ(ClaudeRunner::extractJSON(QString("x").repeated(300'000) + object), std::nullopt);
}
