/*
 * Checks that UTF-8 arriving in arbitrary chunks is decoded without breaking characters at the
 * cuts. Tables of chunks are fed through runCase, which compares both the text returned and the
 * bytes still held back after each chunk. One table covers valid characters cut at different
 * places, the other covers invalid bytes, and a last test feeds a text one byte at a time.
 */
#include "Services/IncrementalUTF8.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <vector>

using korvane::IncrementalUTF8;

namespace {

struct Step {
    QByteArray chunk;
    QString text;       // returned by this chunk
    QByteArray pending; // left in the buffer afterwards
};

// The steps depend on each other: they go through one decoder in order, so what one step leaves
// pending is the start of the next.
struct Case {
    const char *name;
    std::vector<Step> steps;
};

const QString kReplacement = QString(QChar(0xFFFD));

// A new decoder for each case keeps pending bytes from leaking into the next one. The two traces
// name the case and the step index in a failure.
void runCase(const Case &c) {
    SCOPED_TRACE(c.name);
    IncrementalUTF8 decoder;
    for (size_t i = 0; i < c.steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(decoder.decode(c.steps[i].chunk), c.steps[i].text);
        EXPECT_EQ(decoder.buffer(), c.steps[i].pending);
        // The longest UTF-8 character has four bytes, so a cut one can leave three at most. A
        // fourth pending byte has to force a result.
        EXPECT_LE(decoder.buffer().size(), 3);
    }
}

} // namespace

TEST(IncrementalUTF8, CharactersSplitAcrossChunksComeOutWhole) {
    const QString eAcute = QString::fromUtf8("\xC3\xA9");
    const QString euro = QString::fromUtf8("\xE2\x82\xAC");
    const QString grinning = QString::fromUtf8("\xF0\x9F\x98\x80");
    const Case cases[] = {
        {"empty chunk, empty buffer", {{"", "", ""}}},
        {"2-byte character over 2 chunks", {{"a\xC3", "a", "\xC3"}, {"\xA9z", eAcute + "z", ""}}},
        {"3-byte character, 2 bytes then 1", {{"text \xE2\x82", "text ", "\xE2\x82"}, {"\xAC", euro, ""}}},
        {"3-byte character over 3 chunks", {{"\xE2", "", "\xE2"}, {"\x82", "", "\xE2\x82"}, {"\xAC!", euro + "!", ""}}},
        {"4-byte character, 1 byte then 3", {{"\xF0", "", "\xF0"}, {"\x9F\x98\x80", grinning, ""}}},
        {"4-byte character over 3 chunks",
         {{"\xF0\x9F", "", "\xF0\x9F"}, {"\x98", "", "\xF0\x9F\x98"}, {"\x80", grinning, ""}}},
        {"several characters, each cut",
         {{"\xC3\xA9\xE2", eAcute, "\xE2"}, {"\x82\xAC\xF0\x9F\x98", euro, "\xF0\x9F\x98"}, {"\x80", grinning, ""}}},
        {"empty chunk keeps a cut character", {{"\xE2\x82", "", "\xE2\x82"}, {"", "", "\xE2\x82"}, {"\xAC", euro, ""}}},
    };
    for (const Case &c : cases) {
        runCase(c);
    }
}

// After FF, the bytes "ab" make three pending and nothing comes out; "c" makes four, and the whole
// run is returned as a replacement plus "abc". Valid text behind an invalid byte thus waits too,
// while text before it does not.
TEST(IncrementalUTF8, InvalidBytesBecomeReplacementsOnceFourArePending) {
    const QString euro = QString::fromUtf8("\xE2\x82\xAC");
    // Some literals are split after FF because a hex escape swallows all hex digits that follow,
    // and "abc" would become part of it. Before "xy" no split is needed.
    const Case cases[] = {
        {"a lone invalid byte waits",
         {{"\xFF", "", "\xFF"},
          {"ab", "",
           "\xFF"
           "ab"},
          {"c", kReplacement + "abc", ""}}},
        {"text before an invalid byte comes out at once", {{"ab\xFF", "ab", "\xFF"}}},
        {"four bytes with an invalid one",
         {{"\xFF"
           "abc",
           kReplacement + "abc", ""}}},
        {"a stray continuation byte",
         {{"a\x80"
           "bcd",
           "a" + kReplacement + "bcd", ""}}},
        {"overlong and surrogate forms are invalid", {{"\xC0\x80\xED\xA0\x80x", kReplacement.repeated(5) + "x", ""}}},
        {"a cut sequence inside the data is one replacement", {{"\xF0\x9F\x98x", kReplacement + "x", ""}}},
        // The cut character at the end of an invalid run is kept for the
        // next chunk instead of being replaced.
        {"invalid byte followed by a cut character",
         {{"\xFF"
           "abc\xE2\x82",
           kReplacement + "abc", "\xE2\x82"},
          {"\xAC", euro, ""}}},
        {"invalid byte followed by a cut 4-byte character",
         {{"\xFFxy\xF0\x9F\x98", kReplacement + "xy", "\xF0\x9F\x98"},
          {"\x80", QString::fromUtf8("\xF0\x9F\x98\x80"), ""}}},
    };
    for (const Case &c : cases) {
        runCase(c);
    }
}

TEST(IncrementalUTF8, ByteByByteFeedingRebuildsTheText) {
    const QByteArray text = QByteArray("plain ") + "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" + " \xE6\xBC\xA2\xE5\xAD\x97";
    IncrementalUTF8 decoder;
    QString joined;
    for (char byte : text) {
        // The view covers only the loop variable, which is gone after this iteration.
        joined += decoder.decode(QByteArrayView(&byte, 1));
    }
    EXPECT_EQ(joined, QString::fromUtf8(text));
    // The text ends on a complete character, so nothing may stay behind.
    EXPECT_TRUE(decoder.buffer().isEmpty());
}
