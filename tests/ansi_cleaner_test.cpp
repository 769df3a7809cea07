/*
 * Checks that terminal output is cleaned to its text, colours and styles, with prompts, typed
 * lines, other control sequences and lone "%" lines removed. The cleaner keeps state between calls
 * of feed, so the tests cut their input in many places and expect the same text. Text it holds
 * back comes out with a later feed or with finish, which the helpers here do not call; expected
 * values from them therefore lack a final line feed.
 */
#include "Services/ANSICleaner.h"
#include "support/Printers.h"
#include "support/StreamFeeding.h"

#include <gtest/gtest.h>

using korvane::ANSICleaner;
using korvane::testing::feedDecoded;
using korvane::testing::readTestData;

namespace {

// The position counts bytes, not characters, so a cut may fall inside an escape sequence or inside
// a multi-byte character.
QString cleanSplit(const QByteArray &stream, qsizetype splitAt) {
    ANSICleaner cleaner;
    QString cleaned;
    feedDecoded(stream, splitAt, [&](QStringView text) { cleaned += cleaner.feed(text); });
    return cleaned;
}

// One cleaner takes all the chunks in order; a new one per chunk would forget an open sequence or
// prompt.
QString cleanChunks(std::initializer_list<const char *> chunks) {
    ANSICleaner cleaner;
    QString cleaned;
    for (const char *chunk : chunks) {
        cleaned += cleaner.feed(QString::fromUtf8(chunk));
    }
    return cleaned;
}

TEST(ANSICleaner, RecordedStreamsCleanTheSameWhereverTheyAreCut) {
    for (const char *name : {"zsh_session.bin", "bash_session.bin", "foreign_markers.bin"}) {
        SCOPED_TRACE(name);
        const QByteArray stream = readTestData(QString::fromLatin1(name));
        ASSERT_FALSE(stream.isEmpty());
        // The cut at 0 gives the reference text, and the loop compares it with a cut at each later
        // byte. Each cut cleans the whole stream again, so the time grows with the square of a
        // recording's size.
        const QString whole = cleanSplit(stream, 0);
        ASSERT_FALSE(whole.isEmpty());
        for (qsizetype at = 1; at < stream.size(); ++at) {
            ASSERT_EQ(cleanSplit(stream, at), whole) << "cut at byte " << at;
        }
    }
}

TEST(ANSICleaner, KeepsOutputAndStyleButNotPromptsOrTypedLines) {
    // One cut is enough here, since the test above holds this recording to the same text for the
    // others.
    const QString cleaned = cleanSplit(readTestData(QStringLiteral("bash_session.bin")), 0);
    EXPECT_TRUE(cleaned.contains(QStringLiteral("\x1b[1;31mred\x1b[0m plain \u2713 caf\u00e9 \U0001F600")));
    EXPECT_TRUE(cleaned.contains(QStringLiteral("beforeFULL SCREENafter")));
    EXPECT_TRUE(cleaned.contains(QStringLiteral("xy\r\n100%\r\nend")));
    EXPECT_FALSE(cleaned.contains(QStringLiteral("$ "))) << "the prompt is dropped";
    EXPECT_FALSE(cleaned.contains(QStringLiteral("printf"))) << "the typed line is dropped";
    EXPECT_FALSE(cleaned.contains(QStringLiteral("\x1b]"))) << "no operating-system command is left";
}

// A line feed is held until the next line is known not to be a lone "%": "listing\n" gives
// "listing", and "\n\n%\nz" gives "\n\nz", the mark taking one line feed with it. "\x1b(Bx" gives
// "Bx", because the sequence ends at the bracket and the B is plain text.
TEST(ANSICleaner, Cases) {
    const struct {
        std::initializer_list<const char *> chunks;
        const char *cleaned;
    } cases[] = {
        // Colour and style stay; other control sequences go.
        {{"\x1b[1;31mbold red\x1b[0m"}, "\x1b[1;31mbold red\x1b[0m"},
        {{"a\x1b[2J\x1b[H\x1b[10;5Hb\x1b[K"}, "ab"},
        {{"bell\x07 back\x08 tab\there\r\n"}, "bell back tab\there\r"},
        {{"\x1b(Bx\x1b=y"}, "Bxy"},
        // The prompt and typed line between the markers, with their colours.
        {{"out\n\x1b]133;A\x07\x1b[32m$ \x1b[0mls -la\r\n\x1b]133;C\x07listing\n"}, "out\nlisting"},
        {{"\x1b]697;StartPrompt\x1b\\$ typed\x1b]697;PreExec\x1b\\result"}, "result"},
        {{"\x1b]133;A\x07prompt", " typed", "\x1b]633;E;cmd\x07\x1b]133;C\x07out"}, "out"},
        // Sequences cut by chunk boundaries are completed.
        {{"a\x1b", "[31mred"}, "a\x1b[31mred"},
        {{"a\x1b[3", "1mred\x1b]0;ti", "tle\x07!"}, "a\x1b[31mred!"},
        // A long command marker cut by a chunk boundary is still completed.
        {{"\x1b]633;E;", "0123456789012345678901234567890123456789012345678901234567890123456789", "\x07tail"}, "tail"},
        // Lone "%" lines go, however the stream is cut; "%" in text stays.
        {{"a\n%\nb"}, "a\nb"},
        {{"a\n  %  \nb\n%"}, "a\nb"},
        {{"100", "%\n", "done"}, "100%\ndone"},
        {{"a\n", "%", "  \r \r", "\n", "b"}, "a\nb"},
        {{"50%% \n%x\n"}, "50%% \n%x"},
        {{"%\n%\nz"}, "z"},
        {{"\n\n%\nz"}, "\n\nz"},
    };
    for (const auto &c : cases) {
        const char *first = *c.chunks.begin();
        EXPECT_EQ(cleanChunks(c.chunks), QString::fromUtf8(c.cleaned)) << first;
    }
}

// At 4000 characters the title is still open, so "tail" and the bell complete it and " after" is
// left. At 5000 it was given up before the second feed: its characters are gone, but "tail" is
// then ordinary text, and just the bell is dropped. Without such a limit, one unfinished sequence
// would swallow all later output.
TEST(ANSICleaner, AnUnfinishedSequenceIsGivenUpPast4096Scalars) {
    for (int length : {4000, 5000}) {
        ANSICleaner cleaner;
        QString cleaned = cleaner.feed(QStringLiteral("\x1b]2;") + QString(length, u'x'));
        cleaned += cleaner.feed(QStringLiteral("tail\x07 after"));
        EXPECT_EQ(cleaned, length < 4096 ? QStringLiteral(" after") : QStringLiteral("tail after")) << length;
    }
}

// A line goes if it holds one "%" and otherwise blanks or carriage returns; "50%" and "%%" stay.
// One line feed goes with it: "a\n%" gives "a" and "%\nb" gives "b".
TEST(ANSICleaner, WholeTextMarkRule) {
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"no mark", "no mark"}, {"a\n%\nb", "a\nb"}, {"a\n %\t\nb", "a\nb"},
        {"a\n%", "a"},          {"%\nb", "b"},       {"%", ""},
        {"50%\n", "50%\n"},     {"%%\n", "%%\n"},    {"x\n%        \r \r", "x"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ANSICleaner::dropZshPartialLineMarkers(QString::fromLatin1(c.in)), QString::fromLatin1(c.out))
            << c.in;
        // A cleaner that is finished after one piece gives the same text,
        // line feeds at the end included.
        ANSICleaner cleaner;
        QString streamed = cleaner.feed(QString::fromLatin1(c.in));
        // Releases what is still held, so "50%\n" keeps its line feed here, unlike in the cases
        // above.
        streamed += cleaner.finish();
        EXPECT_EQ(streamed, QString::fromLatin1(c.out)) << c.in;
    }
}

} // namespace
