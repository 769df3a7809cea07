/*
 * Checks how raw terminal bytes are rebuilt into submitted command lines, and how prompts are
 * cleaned, listed, labelled and named for storage. The tracker cases push bytes through a fresh
 * tracker by way of `typed` and compare the lines that come out. The list cases hand the result of
 * one `appending` call to the next, because the call returns a new list and leaves its argument as
 * it was. The remaining cases pin the clock text in a given time zone and the stored names of the
 * entry kinds.
 */
#include "Models/PromptTimeline.h"
#include "Services/KeystrokePromptTracker.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QTimeZone>

using korvane::KeystrokePromptTracker;
using korvane::PromptEntry;
namespace PromptTimeline = korvane::PromptTimeline;

namespace {

// Feeds every write byte by byte and collects what was submitted.
QStringList typed(std::initializer_list<QByteArray> writes) {
    // One tracker serves all writes of a case, so an escape sequence or a UTF-8 character split
    // between two writes has to be carried over in its state.
    KeystrokePromptTracker tracker;
    QStringList submitted;
    for (const QByteArray &write : writes) {
        for (char byte : write) {
            // The cast keeps bytes from 0x80 up positive where `char` is signed: 0xC3 arrives as
            // 195, not -61.
            if (const auto line = tracker.feedByte(static_cast<unsigned char>(byte))) {
                submitted << *line;
            }
        }
    }
    return submitted;
}

TEST(KeystrokePromptTracker, RebuildsSubmittedLines) {
    // 4002 characters in all, so keeping the last 4000 drops two leading letters and leaves 3999
    // times "a" and the "b". A backspace after that takes the "b" and brings none of the dropped
    // letters back.
    const QString longLine = QString(4001, u'a') + u'b';
    const struct {
        const char *what;
        // Write boundaries are part of the input. In the combining accent row the first 0x7f
        // removes "x" and the second removes "e" together with its accent, so only "ok" is left to
        // submit.
        std::initializer_list<QByteArray> writes;
        QStringList submitted;
    } cases[] = {
        {"backspace", {"l", "s", "\x7f", "s", "\r"}, {"ls"}},
        {"ctrl-h and line feed", {"lx\x08s\n"}, {"ls"}},
        {"trimmed, blank lines skipped", {"  git status \t\r", "   \r", "\r"}, {"git status"}},
        {"arrow recall is unknown", {"\x1b[A\r"}, {}},
        {"escape consumes one byte",
         {"\x1b"
          "bcd\r"},
         {"cd"}},
        {"ESC O consumes only the O", {"\x1bOAx\r"}, {"Ax"}},
        {"long control sequence", {"\x1b[1;5Dok\r"}, {"ok"}},
        {"bracketed paste", {"\x1b[200~make test\x1b[201~", "\r"}, {"make test"}},
        {"two-byte character split across writes", {"caf", "\xc3", "\xa9", "\r"}, {"caf\u00e9"}},
        {"four-byte character", {"\xf0\x9f", "\x98\x80\r"}, {"\U0001F600"}},
        {"backspace removes a whole character", {"e\xcc\x81x\x7f\x7f", "ok\r"}, {"ok"}},
        {"invalid bytes become a replacement", {"\xff", "abcd", "\r"}, {"\ufffdabcd"}},
        {"incomplete character before enter", {"a\xc3\r"}, {"a\ufffd"}},
        {"ctrl-w", {"git commit  \x17push\r"}, {"git push"}},
        {"ctrl-u and ctrl-c clear", {"rm -rf\x15ls\r", "oops\x03pwd\r", "x\x04y\r"}, {"ls", "pwd", "y"}},
        {"tab and other controls ignored", {"l\ts\x01\x02\r"}, {"ls"}},
        {"several lines in one write", {"one\rtwo\r"}, {"one", "two"}},
        {"keeps the last 4000 characters", {longLine.toUtf8(), "\r"}, {longLine.right(4000)}},
        {"edits after the cut", {longLine.toUtf8(), "\x7f\r"}, {longLine.right(4000).chopped(1)}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(typed(c.writes), c.submitted) << c.what;
    }
}

// Trailing blanks go first, then the word, while the blank before the word stays: "git commit  "
// gives "git ". That is why typing "push" after ctrl-w yields "git push".
TEST(KeystrokePromptTracker, DeletingLastWord) {
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"", ""},          {"word", ""}, {"word   ", ""}, {"git commit", "git "}, {"git commit  ", "git "},
        {"a b c", "a b "}, {"   ", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(KeystrokePromptTracker::deletingLastWord(QString::fromLatin1(c.in)), QString::fromLatin1(c.out))
            << c.in;
    }
}

TEST(PromptTimeline, AppendingCleansDeduplicatesAndCaps) {
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc());
    using Kind = PromptEntry::Kind;
    QList<PromptEntry> list;
    list = PromptTimeline::appending(QStringLiteral("  fix\r\nthe   tests\tnow\r  "), Kind::goal, at, list);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].text, QStringLiteral("fix the tests now"));
    EXPECT_EQ(list[0].kind, Kind::goal);
    EXPECT_EQ(list[0].at, at);
    EXPECT_FALSE(list[0].id.isNull());

    // Text that is blank after cleaning adds nothing, and neither does a repeat of the last
    // entry's text and kind.
    EXPECT_EQ(PromptTimeline::appending(QStringLiteral(" \n\t "), Kind::command, at, list), list);
    EXPECT_EQ(PromptTimeline::appending(QStringLiteral("fix the tests now"), Kind::goal, at, list), list);

    const auto sameTextOtherKind =
        PromptTimeline::appending(QStringLiteral("fix the tests now"), Kind::command, at, list);
    EXPECT_EQ(sameTextOtherKind.size(), 2);
    list = PromptTimeline::appending(QStringLiteral("ls"), Kind::command, at, list);
    list = PromptTimeline::appending(QStringLiteral("fix the tests now"), Kind::goal, at, list);
    EXPECT_EQ(list.size(), 3) << "only the last entry is compared";

    // The list starts with 3 entries, so 250 more make 253. The cap of 200 drops the oldest 53,
    // which are those 3 and the numbers 0 to 49.
    for (int i = 0; i < 250; ++i) {
        list = PromptTimeline::appending(QString::number(i), Kind::shortcut, at, list);
    }
    ASSERT_EQ(list.size(), 200);
    EXPECT_EQ(list.first().text, QStringLiteral("50"));
    EXPECT_EQ(list.last().text, QStringLiteral("249"));
}

TEST(PromptTimeline, TimeLabelIsHourMinuteAndPeriodInTheGivenZone) {
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    // Berlin is one hour ahead of UTC in January, so 13:05 becomes 14:05 there.
    const QDateTime afternoon(QDate(2024, 1, 15), QTime(13, 5), QTimeZone::utc());
    EXPECT_EQ(PromptTimeline::timeLabel(afternoon, QTimeZone::utc()), QStringLiteral("1:05 PM"));
    EXPECT_EQ(PromptTimeline::timeLabel(afternoon, berlin), QStringLiteral("2:05 PM"));
    const QDateTime midnight(QDate(2024, 1, 15), QTime(0, 30), QTimeZone::utc());
    EXPECT_EQ(PromptTimeline::timeLabel(midnight, QTimeZone::utc()), QStringLiteral("12:30 AM"));
}

TEST(PromptEntry, KindsKeepTheirStoredNames) {
    using Kind = PromptEntry::Kind;
    for (const auto &[kind, name] :
         {std::pair{Kind::command, "command"}, std::pair{Kind::shortcut, "shortcut"}, std::pair{Kind::goal, "goal"}}) {
        EXPECT_EQ(korvane::rawValue(kind), QString::fromLatin1(name));
        EXPECT_EQ(korvane::promptEntryKindFromRawValue(QString::fromLatin1(name)), kind);
    }
    // Names are matched with their letter case, so a capital makes the name unknown instead of
    // falling back to some kind.
    EXPECT_EQ(korvane::promptEntryKindFromRawValue(u"Goal"), std::nullopt);
}

} // namespace
