/*
 * Drives the notebook parser, which turns a shell's terminal stream into one cell per command,
 * with recorded and hand-made input. Text goes in through feed() in chunks and cells() is read
 * back, sometimes while a command is still running. In these streams 633;E carries the command
 * text, 133;C opens its output and 133;D closes it with an exit status. The parser keeps state
 * between feeds, so a fresh one is built for each stream. Later tests call the static rules for
 * interactive commands, screen switches and line clean-up directly, and the last one checks a
 * cell's own summaries.
 */
#include "Services/NotebookParser.h"
#include "Services/Text.h"
#include "support/Printers.h"
#include "support/StreamFeeding.h"

#include <gtest/gtest.h>

using korvane::NotebookCell;
using korvane::NotebookParser;
using korvane::testing::feedDecoded;
using korvane::testing::readTestData;

namespace {

const QString kEsc = QStringLiteral("\x1b");

// Wraps a payload as a terminal control sequence, ESC ] before it and BEL after it: osc("133;C")
// gives ESC ]133;C BEL.
QString osc(const QString &payload) {
    return kEsc + "]" + payload + "\x07";
}

// One whole command as the integration reports it.
QString command(const QString &text, const QString &output, const QString &status = QStringLiteral("0")) {
    return osc("133;A") + "$ " + osc("633;E;" + text) + osc("133;C") + output + osc("133;D;" + status);
}

// Feeds the bytes with one cut at splitAt; 0 stands for the uncut stream. The cut is made in
// bytes, so it can fall inside a multi-byte character as well as inside a marker.
QList<NotebookCell> parseSplit(const QByteArray &stream, qsizetype splitAt) {
    NotebookParser parser;
    feedDecoded(stream, splitAt, [&](QStringView text) { parser.feed(text); });
    return parser.cells();
}

// The closing false is the running flag, so comparing with such a cell also checks that the
// command has ended.
NotebookCell cell(int id, QString command, QString output, std::optional<int> exitCode) {
    return NotebookCell{id, std::move(command), std::move(output), exitCode, false};
}

TEST(NotebookParser, RecordedStreamsGiveTheSameCellsWhereverTheyAreCut) {
    for (const char *name : {"zsh_session.bin", "bash_session.bin", "foreign_markers.bin"}) {
        SCOPED_TRACE(name);
        const QByteArray stream = readTestData(QString::fromLatin1(name));
        ASSERT_FALSE(stream.isEmpty());
        const QList<NotebookCell> whole = parseSplit(stream, 0);
        // Without a minimum number of cells, two empty lists would compare equal and the loop
        // below would prove nothing.
        ASSERT_GE(whole.size(), 6);
        // Starting at 1 and stopping before the size leaves bytes on both sides of the cut. The
        // whole stream is parsed again for each position, so the time grows with the square of the
        // recording's length.
        for (qsizetype at = 1; at < stream.size(); ++at) {
            const QList<NotebookCell> split = parseSplit(stream, at);
            ASSERT_EQ(split, whole) << "cut at byte " << at;
        }
    }
}

TEST(NotebookParser, ForeignMarkersAndMessyOutputGiveTheseCells) {
    const QList<NotebookCell> cells = parseSplit(readTestData(QStringLiteral("foreign_markers.bin")), 0);
    const QList<NotebookCell> expected{
        // Assignment before an editor given by its full path in capitals: the
        // editor's screen is never collected.
        cell(0, "FOO=1 /USR/BIN/VIM notes.txt", "(interactive session)", 0),
        // The command as sent, backslashes and all; colour, charset and bell
        // gone; the alternate screen switched in and out within the output
        // keeps what was around it; lone "%" lines and trailing blank lines
        // dropped at the end.
        cell(1, "echo\\tA\\x41 \\x4",
             "hello green Bcharset bell\r\nbeforeafter\r\ntab\there \u00fcn\u00efc\u00f6d\u00e9 \u65e5\u672c "
             "\U0001F389\n100%\nwindow done",
             2),
        // A start without an end is closed by the next start; the prompt in
        // between was printed while it was open.
        cell(2, "first", "first output\n$ ", std::nullopt),
        cell(3, "second", "second output", std::nullopt),
        cell(4, "bad", "x", std::nullopt),
        cell(5, "python3", "(interactive session)", 0),
    };
    EXPECT_EQ(cells, expected);
}

TEST(NotebookParser, RealZshSessionCellsCarryNoPromptOrPartialLineMark) {
    const QList<NotebookCell> cells = parseSplit(readTestData(QStringLiteral("zsh_session.bin")), 0);
    ASSERT_EQ(cells.size(), 9);
    // The terminal ends lines with CR LF. The clean-up takes the last line feed away but leaves
    // the CR that belongs to the text line.
    EXPECT_EQ(cells[0].output, QStringLiteral("red plain \u2713 caf\u00e9 \U0001F600 x\r"));
    EXPECT_EQ(cells[2].output, QStringLiteral("beforeafter\r"));
    EXPECT_EQ(cells[3].command, QStringLiteral("false"));
    EXPECT_EQ(cells[3].exitCode, 1);
    // Qt treats a null and an empty QString as equal, so this holds for either.
    EXPECT_EQ(cells[3].output, QString());
    // Through a terminal a lone "%" line ends in CR, like zsh's own mark.
    EXPECT_EQ(cells[5].output, QStringLiteral("100%\r\nend\r"));
}

TEST(NotebookParser, ExitStatusIsTheThirdFieldWhenItIsANumber) {
    // Blanks around the number are ignored and so is a further field, but the field must be a
    // number as a whole: "1x" gives nullopt, not 1. The cell is closed in each case, with or
    // without a status.
    const struct {
        const char *payload;
        std::optional<int> exitCode;
    } cases[] = {
        {"133;D;0", 0},
        {"133;D; 2 ", 2},
        {"133;D;\t7", 7},
        {"133;D;-1", -1},
        {"133;D;3;more", 3},
        {"133;D", std::nullopt},
        {"133;D;", std::nullopt},
        {"133;D;abc", std::nullopt},
        {"133;D;1x", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.payload);
        NotebookParser parser;
        parser.feed(osc("633;E;cmd") + osc("133;C") + "out\n" + osc(QString::fromLatin1(c.payload)));
        ASSERT_EQ(parser.cells().size(), 1);
        EXPECT_EQ(parser.cells()[0].exitCode, c.exitCode);
        EXPECT_FALSE(parser.cells()[0].running);
    }
}

TEST(NotebookParser, OnlyTheCommandsOutputIsCollected) {
    NotebookParser parser;
    // An end marker with no open command must not create a cell, and text before the first 133;C
    // belongs to none. The size check at the end would count such a cell.
    parser.feed("banner\n" + osc("133;D;0") + osc("133;A") + "$ ");
    parser.feed(osc("633;E;ls") + osc("133;C") + "a\n" + osc("133;D;0") + "between\n" + osc("133;A") + "$ ");
    // A marker and an ESC cut by chunk boundaries.
    parser.feed(osc("633;E;make") + osc("133;C") + "building" + kEsc);
    EXPECT_TRUE(parser.cells().last().running);
    // The ESC held back from the last chunk joins "[31m" to form a colour sequence, which is
    // dropped, leaving "building" and " red". The "]13" at the end then waits for "3;D;0" to
    // complete the end marker.
    parser.feed("[31m red" + kEsc + "]13");
    parser.feed(QStringLiteral("3;D;0\x07"));
    ASSERT_EQ(parser.cells().size(), 2);
    EXPECT_EQ(parser.cells()[0], cell(0, "ls", "a", 0));
    EXPECT_EQ(parser.cells()[1], cell(1, "make", "building red", 0));
}

TEST(NotebookParser, KeepsTheNewest500Cells) {
    NotebookParser parser;
    QString stream;
    for (int i = 0; i < 501; ++i) {
        stream += command(QString::number(i), QString());
    }
    parser.feed(stream);
    // The 501 commands get ids 0 to 500, and the oldest is dropped. The others keep their ids, so
    // from then on an id is no longer the cell's index.
    ASSERT_EQ(parser.cells().size(), 500);
    EXPECT_EQ(parser.cells().first().id, 1);
    EXPECT_EQ(parser.cells().last().id, 500);
    EXPECT_EQ(parser.cells().last().command, QStringLiteral("500"));
}

TEST(NotebookParser, LongOutputIsCutToItsLastCharacters) {
    NotebookParser parser;
    parser.feed(osc("633;E;yes") + osc("133;C"));
    // The digits make stretches of the text distinguishable; in a run of plain "a" a wrong slice
    // would also pass endsWith. The last 65,536 characters start at index 134,464 and hold the
    // digits 6 to 9.
    QString output(200000, u'a');
    for (int i = 0; i < 10; ++i) {
        output[i * 20000 + 19999] = QChar(u'0' + i);
    }
    parser.feed(output + osc("133;D;0"));
    const QString &kept = parser.cells()[0].output;
    EXPECT_EQ(kept.size(), 65536);
    EXPECT_TRUE(output.endsWith(kept));

    // The limit counts UTF-8 bytes: 40,000 three-byte characters are
    // 120,000 bytes and stay; 30,000 more pass the limit.
    NotebookParser wide;
    wide.feed(osc("633;E;cat") + osc("133;C") + QString(40000, QChar(0x65E5)));
    EXPECT_EQ(wide.cells()[0].output.size(), 40000);
    // Together the feeds make 70,000 characters or 210,000 bytes. Bytes decide whether to cut, but
    // characters decide what stays: 65,536 of them, which are 196,608 bytes.
    wide.feed(QString(30000, QChar(0x65E5)) + osc("133;D;0"));
    EXPECT_EQ(wide.cells()[0].output.size(), 65536);
}

// A command printing 10 MB: while it runs its cell holds only the newest
// output, a bounded amount of it, and once it ends exactly its last 65,536
// characters, cut where a whole character begins (emoji with modifiers,
// flags and letters with combining marks stand at the cut).
TEST(NotebookParser, TenMegabytesOfOneCommandKeepTheNewestCharacters) {
    const QStringList pieces{QStringLiteral("build step "),   QStringLiteral("\U0001F44D\U0001F3FD"),
                             QStringLiteral("e\u0301\u0323"), QStringLiteral("\U0001F1EB\U0001F1F7"),
                             QStringLiteral("\u65E5\u672C"),  QStringLiteral(" ok\r\n")};
    QString stream;
    for (int i = 0; stream.size() < 10'000'000; ++i) {
        // Six pieces in turn and a number after each seventh step have no common factor, so the
        // numbers come to stand after each kind of piece, and the growing numbers keep the text
        // from repeating.
        stream += pieces[i % pieces.size()];
        if (i % 7 == 0) {
            stream += QString::number(i);
        }
    }
    stream += QStringLiteral("done");

    NotebookParser parser;
    parser.feed(osc("633;E;make") + osc("133;C"));
    constexpr qsizetype kChunk = 65536;
    for (qsizetype at = 0; at < stream.size(); at += kChunk) {
        // Chunks are measured in UTF-16 units, so a boundary can split a surrogate pair or part a
        // letter from its combining marks. The last chunk is shorter.
        const QStringView chunk = QStringView(stream).sliced(at, std::min(kChunk, stream.size() - at));
        parser.feed(chunk);
        const QString &output = parser.cells()[0].output;
        ASSERT_LE(output.toUtf8().size(), NotebookParser::kOutputByteLimit + NotebookParser::kOutputCutSlack);
        // Whatever has been dropped so far, the running output must be an unbroken end of the text
        // fed up to now.
        ASSERT_TRUE(QStringView(stream).first(at + chunk.size()).endsWith(output));
    }
    parser.feed(osc("133;D;0"));
    // Whole-text rules on a tail far longer than what is kept.
    const QString expected = korvane::text::suffixCharacters(stream.right(400000), 65536);
    // Shows that 400,000 units were enough to hold the full count; a shorter expected text would
    // not test the cut.
    ASSERT_EQ(korvane::text::characterCount(expected), 65536);
    EXPECT_EQ(parser.cells()[0].output, expected);
}

TEST(NotebookParser, AnUnfinishedSequenceIsGivenUpPast4096Scalars) {
    for (int length : {4000, 5000}) {
        SCOPED_TRACE(length);
        NotebookParser parser;
        parser.feed(osc("633;E;cmd") + osc("133;C"));
        parser.feed(kEsc + "]2;" + QString(length, u'x'));
        parser.feed(QStringLiteral("tail"));
        // At 4,000 the sequence is still open, so "tail" is swallowed as part of it. At 5,000 it
        // has been given up: its own text is discarded and "tail" counts as output again.
        EXPECT_EQ(parser.cells()[0].output, length < 4096 ? QString() : QStringLiteral("tail"));
    }
}

TEST(NotebookParser, AlternateScreenOfAPlainCommandIsLeftOut) {
    NotebookParser parser;
    parser.feed(osc("633;E;git log") + osc("133;C") + kEsc + "[?1049h" + "pager" + kEsc + "[?1049l");
    // The placeholder stands in for the pager's text as soon as the screen is switched back,
    // before the command ends. Later output is appended straight after it.
    EXPECT_EQ(parser.cells()[0].output, QStringLiteral("(interactive session)"));
    parser.feed("done\n" + osc("133;D;0"));
    EXPECT_EQ(parser.cells()[0].output, QStringLiteral("(interactive session)done"));
}

TEST(NotebookParser, CommandTextIsKeptAsTheShellSentIt) {
    // Backslashes in a command were typed: none of them is decoded.
    for (const char *command : {R"(printf 'a\nb')", R"(echo \x41\xzz)", R"(a\\b\t)", R"(end\)"}) {
        NotebookParser parser;
        // The last command puts a backslash right before the closing BEL, which must still end the
        // marker. The cell exists once 133;C arrives, so no end marker is sent.
        parser.feed(osc(QStringLiteral("633;E;") + QString::fromUtf8(command)) + osc("133;C"));
        ASSERT_EQ(parser.cells().size(), 1);
        EXPECT_EQ(parser.cells()[0].command, QString::fromUtf8(command));
    }
}

TEST(NotebookParser, InteractiveCommands) {
    const struct {
        const char *command;
        bool interactive;
    } cases[] = {
        {"claude", true},       {"  vim   file", true},  {"A=1 B=2 /usr/bin/NVIM x", true},
        {"python3 -i", true},   {"./tools/htop/", true}, {"ls -la", false},
        {"vimdiff a b", false}, {"A=1", false},          {"", false},
        {"echo claude", false}, {"tmux\tnew", false},
    };
    // Leading assignments are skipped, then the last path component of the next word is compared
    // as a whole, ignoring case: "A=1 B=2 /usr/bin/NVIM x" comes down to nvim. So vimdiff does not
    // match vim, and a name among the arguments does not count.
    for (const auto &c : cases) {
        EXPECT_EQ(NotebookParser::isInteractiveCommand(QString::fromUtf8(c.command)), c.interactive) << c.command;
    }
}

TEST(NotebookParser, AlternateScreenSwitches) {
    const struct {
        const char *sequence;
        char final;
        bool result;
    } cases[] = {
        {"\x1b[?1049h", 'h', true},  {"\x1b[?1047h", 'h', true}, {"\x1b[?47h", 'h', true},   {"\x1b[?1049l", 'l', true},
        {"\x1b[?1049l", 'h', false}, {"\x1b[?25h", 'h', false},  {"\x1b[1049h", 'h', false},
    };
    for (const auto &c : cases) {
        // The final character passed in selects the direction: with 'l' the same function
        // recognises leaving the screen. The "?" is required, as "[1049h" shows. The message
        // starts one character later to keep the raw ESC out of the test log.
        EXPECT_EQ(NotebookParser::isAltScreenEnter(QString::fromLatin1(c.sequence), QLatin1Char(c.final)), c.result)
            << c.sequence + 1;
    }
}

TEST(NotebookParser, LineCleanUpAtTheEndOfACommand) {
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"out\n\n  \t\n", "out"},
        {"out\n%\n\n", "out"},
        {"out\n  %  \n", "out"},
        {"50%\n", "50%"},
        {"a\n%%\nb", "a\n%%\nb"},
        {"  \n\t", ""},
        {"", ""},
        {"keep  ", "keep  "},
        {"line\r\n%        \r \r", "line\r"},
    };
    for (const auto &c : cases) {
        const QString in = QString::fromLatin1(c.in);
        // Markers are dropped first because blank lines around one can be trimmed only once it is
        // gone: "out\n%\n\n" must end as "out". Spaces and CRs around a lone "%" do not save it,
        // while "50%" and "%%" stay.
        EXPECT_EQ(NotebookParser::trimTrailingBlankLines(NotebookParser::dropPartialLineMarkers(in)),
                  QString::fromLatin1(c.out))
            << c.in;
    }
}

TEST(NotebookCell, PreviewAndLineCount) {
    const struct {
        QString output;
        QString preview;
        int lines;
    } cases[] = {
        {"", "", 0},
        {"\n \t\n  first line  \nsecond\n", "first line", 2},
        {QString(130, u'x'), QString(120, u'x'), 1},
        // Characters are what a reader sees: an accent joined to its letter is one.
        {QString(130, u'e').replace(QStringLiteral("e"), QStringLiteral("e\u0301")),
         QString(120, u'e').replace(QStringLiteral("e"), QStringLiteral("e\u0301")), 1},
    };
    // The preview is the first line that is not blank, trimmed and cut to 120 characters, and
    // blank lines are left out of the count: the second case has two lines with text. In the last
    // case 120 characters take 240 UTF-16 units.
    for (const auto &c : cases) {
        NotebookCell cell;
        cell.output = c.output;
        EXPECT_EQ(cell.outputPreview(), c.preview);
        EXPECT_EQ(cell.outputLineCount(), c.lines);
    }
}

} // namespace
