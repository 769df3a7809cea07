// The screen model as the escape engine drives it: scrollback, the alternate
// screen, text of rows, damage, and the reports read beside the engine.
#include "terminal/ProcessTerminal.h"
#include "terminal/TerminalEngine.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

using namespace korvane;

namespace {

// The length comes from the string, not from a terminator. The engine keeps its parser state
// between calls, so a test may cut an escape sequence in two and feed the halves one after the
// other.
void feed(TerminalEngine &engine, const std::string &bytes) {
    engine.feed(bytes.data(), bytes.size());
}

// Reads the row at the current scroll offset, so the same index names another line once the view
// is scrolled back. Blanks are trimmed at both ends: a blank row gives "", and leading columns
// cannot be checked with this, for which picture() serves.
QString visibleText(const TerminalEngine &engine, int row) {
    const std::u32string text = engine.screen().visibleRowText(row);
    return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size())).trimmed();
}

// Both ends are included, and the last line ends in CR LF too, so the cursor is left on an empty
// row below it. Expected row numbers in the tests count that row; from above to gives an empty
// string.
std::string numberedLines(int from, int to) {
    std::string out;
    for (int i = from; i <= to; ++i) {
        out += "line " + std::to_string(i) + "\r\n";
    }
    return out;
}

TEST(TerminalScreen, ScrollbackKeepsExactlyTheNewestTenThousandLines) {
    TerminalEngine engine(24, 80);
    feed(engine, numberedLines(1, 12000));

    // The screen shows lines 11978..12000 and the empty cursor row; the
    // 10,000 lines before them are kept.
    const TerminalScreen &screen = engine.screen();
    ASSERT_EQ(screen.scrollback().size(), 10000);
    EXPECT_EQ(visibleText(engine, 0), "line 11978");
    engine.screen().setScrollOffset(10000);
    EXPECT_EQ(visibleText(engine, 0), "line 1978");
    // One line back puts the newest scrollback line on top and moves live row 0 to the second row,
    // which shows that history and screen join without a gap or a repeat.
    engine.screen().setScrollOffset(1);
    EXPECT_EQ(visibleText(engine, 0), "line 11977");
    EXPECT_EQ(visibleText(engine, 1), "line 11978");
    // An offset past the end of the history is clamped to its size, not refused.
    engine.screen().setScrollOffset(20000);
    EXPECT_EQ(screen.scrollOffset(), 10000);
}

TEST(TerminalScreen, AlternateScreenLeavesPrimaryAndScrollbackIntact) {
    TerminalEngine engine(5, 20);
    feed(engine, numberedLines(1, 10) + "\x1b[31mprompt$ ");
    // Kept as a plain number, and the rows below as copied strings, because both must be compared
    // after the other screen has been written over and left.
    const int scrollback = engine.screen().scrollback().size();
    std::vector<QString> primary;
    for (int r = 0; r < 5; ++r) {
        primary.push_back(visibleText(engine, r));
    }

    feed(engine, "\x1b[?1049h\x1b[H\x1b[2Jfull screen app\r\n" + numberedLines(100, 120));
    EXPECT_TRUE(engine.screen().altScreenActive());
    EXPECT_EQ(engine.screen().scrollback().size(), scrollback);
    EXPECT_EQ(visibleText(engine, 4), "");
    EXPECT_EQ(visibleText(engine, 3), "line 120");
    engine.screen().setScrollOffset(3); // no scrolling back over a full-screen program
    EXPECT_EQ(engine.screen().scrollOffset(), 0);

    feed(engine, "\x1b[?1049l");
    EXPECT_FALSE(engine.screen().altScreenActive());
    EXPECT_EQ(engine.screen().scrollback().size(), scrollback);
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(visibleText(engine, r), primary[r]) << "row " << r;
    }
    EXPECT_EQ(engine.screen().cursor().col, 8); // restored after "prompt$ "
    // Scrolling back by the whole history must end on the first line ever printed, so nothing from
    // the full-screen program was put in and nothing old was pushed out.
    engine.screen().setScrollOffset(scrollback);
    EXPECT_EQ(visibleText(engine, 0), "line 1");
}

TEST(TerminalScreen, ScrolledBackViewStaysOnItsLinesWhileOutputContinues) {
    TerminalEngine engine(4, 20);
    feed(engine, numberedLines(1, 20));
    engine.screen().setScrollOffset(5);
    const QString top = visibleText(engine, 0);
    feed(engine, numberedLines(21, 23));
    EXPECT_EQ(engine.screen().scrollOffset(), 8);
    EXPECT_EQ(visibleText(engine, 0), top);
}

TEST(TerminalScreen, RowTextHandlesWideAndCombiningCharacters) {
    TerminalEngine engine(3, 10);
    // The literal is broken before the "e" because a hex escape takes every hex digit that
    // follows: "\xade" would be read as one escape.
    feed(engine, "a\xe4\xb8\xad"
                 "e\xcc\x81"
                 "\xf0\x9f\x98\x80"
                 "z"); // a 中 é(combining) 😀 z
    const std::u32string row = engine.screen().visibleRowText(0);
    // A wide character appears once, its right half adds nothing, a combining mark follows its
    // base, and cells never written come out as spaces up to the full width: seven cells used and
    // three blanks.
    EXPECT_EQ(row, std::u32string(U"a中e\u0301😀z   "));
    const TerminalRow &cells = engine.screen().liveRow(0);
    // The wide character sits in columns 1 and 2: the left cell carries the width, the right one
    // is only a continuation. With one cell for the accented e and two for the emoji, the cursor
    // ends in column 7.
    EXPECT_EQ(cells.cells[1].width, 2);
    EXPECT_TRUE(cells.cells[2].isContinuation());
    EXPECT_EQ(engine.screen().cursor().col, 7);
}

TEST(TerminalScreen, ScrollbackPreservesColoursAndWideCharacters) {
    TerminalEngine engine(2, 12);
    // The first CR LF only moves to the second row; the next two each scroll one line out. That
    // gives two lines of history, the styled one being the older, so an offset of 2 brings it to
    // the top.
    feed(engine, "\x1b[1;38;2;10;20;30;48;5;200mA\x1b[0m\xe4\xb8\xad\x1b[4mu\x1b[0m\r\n\r\n\r\n");
    ASSERT_EQ(engine.screen().scrollback().size(), 2);
    engine.screen().setScrollOffset(2);
    // The caller provides this row and keeps it in scope for as long as the returned reference is
    // read.
    TerminalRow scratch;
    const TerminalRow &row = engine.screen().visibleRow(0, scratch);
    ASSERT_EQ(row.cells.size(), 12u);
    EXPECT_EQ(row.cells[0].ch, U'A');
    EXPECT_TRUE(row.cells[0].bold());
    EXPECT_EQ(row.cells[0].fg, TerminalColor::rgb(10, 20, 30));
    EXPECT_EQ(row.cells[0].bg, TerminalColor::indexed(200));
    EXPECT_EQ(row.cells[1].ch, U'中');
    EXPECT_EQ(row.cells[1].width, 2);
    EXPECT_TRUE(row.cells[2].isContinuation());
    EXPECT_EQ(row.cells[3].underline(), 1);
    // A cell past the written text must equal a default cell in every field: the underline of the
    // "u" before it may not leak, and the row must still be 12 cells wide.
    EXPECT_EQ(row.cells[4], TerminalCell{});
}

// A line stores only what was written on it; one whose writing starts far
// in, or whose head was erased or shifted, must still come back cell for cell.
TEST(TerminalScreen, LinesWrittenFromMidRowComeBackFromScrollback) {
    // Columns in these sequences count from one. Bare line feeds keep the column, so the fourth
    // "y" lands in column 3 of row 3 with three unwritten cells before it. The coloured erase
    // leaves columns 4 and 5 with a red background and no text, which has to survive as well as
    // the "z" further right.
    const std::vector<std::pair<const char *, std::string>> cases = {
        {"bare line feeds", "y\ny\ny\ny"},
        {"cursor forward, then text", "\x1b[10Cabc"},
        {"head erased", "abcdef\x1b[1G\x1b[3X"},
        {"coloured erase before text", "\x1b[41m\x1b[5G\x1b[2X\x1b[0m\x1b[20Gz"},
        {"wide and combining far in", "\x1b[30G\xe4\xb8\xad e\xcc\x81!"},
        {"line erased, then written again", "abc\x1b[2K\x1b[8Gx"},
        {"blanks inserted before text", "\x1b[5Gab\x1b[1G\x1b[3@"},
        {"text deleted from the head", "abcdefgh\x1b[1G\x1b[4P"},
    };
    for (const auto &[name, stream] : cases) {
        TerminalEngine engine(4, 40);
        feed(engine, stream);
        // The row under test is the one the cursor ended on: row 3 for the bare line feeds, row 0
        // for the others.
        const int row = engine.screen().cursor().row;
        // A copy, since the scrolling that follows changes what the live row holds.
        const TerminalRow before = engine.screen().liveRow(row);
        // From the bottom row, four line feeds push all four rows into scrollback in order, so the
        // row tested becomes history line number row.
        feed(engine, "\x1b[4;1H\n\n\n\n");
        ASSERT_EQ(engine.screen().scrollback().size(), 4) << name;
        // Four lines are kept, so going back 4 - row puts exactly that line on top: offset 1 for
        // row 3, offset 4 for row 0.
        engine.screen().setScrollOffset(4 - row);
        TerminalRow scratch;
        const TerminalRow &after = engine.screen().visibleRow(0, scratch);
        // Cells, combining marks and text are compared separately, because a combining mark is
        // held beside the cells and a row could match in one and differ in another.
        EXPECT_EQ(after.cells, before.cells) << name;
        EXPECT_EQ(after.combining, before.combining) << name;
        EXPECT_EQ(QString::fromUcs4(after.text().data(), static_cast<qsizetype>(after.text().size())),
                  QString::fromUcs4(before.text().data(), static_cast<qsizetype>(before.text().size())))
            << name;
    }
}

TEST(TerminalScreen, RepeatOfAZeroWidthCharacterIsIgnoredInsteadOfHanging) {
    TerminalEngine engine(3, 20);
    // On the first row "b" plus three repeats gives "abbbb". On the second, a repeat follows a
    // zero-width space and later a combining accent; neither takes a cell, so neither repeat may
    // print anything or loop while waiting for the cursor to advance.
    feed(engine, "ab\x1b[3b|\r\n\xe2\x80\x8b\x1b[5b|\xcc\x81\x1b[");
    feed(engine, "4b|done"); // the repeat split across reads
    EXPECT_EQ(visibleText(engine, 0), "abbbb|");
    EXPECT_TRUE(visibleText(engine, 1).endsWith("|done"));
    // The accent stands between the two bars, so "||" could appear only if the second repeat had
    // printed the bar again.
    EXPECT_FALSE(visibleText(engine, 1).contains("||"));
}

TEST(TerminalScreen, DamageNamesTheChangedRowsOnly) {
    TerminalEngine engine(6, 20);
    // Taking the rows also clears them, so each later check sees only what was changed since the
    // previous call.
    engine.screen().takeDamagedRows(); // the first look sees everything
    feed(engine, "\x1b[3;1Hhello");
    // Nothing was written on row 0, but the cursor left it, and the row has to be redrawn without
    // it. Row 2 holds the new text.
    EXPECT_EQ(engine.screen().takeDamagedRows(), std::vector<int>({0, 2}));
    EXPECT_TRUE(engine.screen().takeDamagedRows().empty());

    // Rows 2 to 5 counted from one are indexes 1 to 4. The cursor is put on the bottom row of the
    // region, so the next line feed scrolls it, and the damage of this setup is thrown away first.
    feed(engine, "\x1b[2;5r\x1b[5;1H");
    engine.screen().takeDamagedRows();
    feed(engine, "\n"); // scrolls inside the region only
    EXPECT_EQ(engine.screen().takeDamagedRows(), std::vector<int>({1, 2, 3, 4}));

    // A resize damages every row of the new size, whether or not its text changed.
    engine.resize(8, 30);
    EXPECT_EQ(engine.screen().takeDamagedRows().size(), 8u);
}

TEST(TerminalScreen, ResizePullsScrollbackBackAndPushesItOut) {
    TerminalEngine engine(4, 20);
    // Ten lines and "end" are eleven rows, of which four are shown and seven are history.
    feed(engine, numberedLines(1, 10) + "end");
    ASSERT_EQ(engine.screen().scrollback().size(), 7);

    // Growing by two rows takes the two newest lines back from scrollback and puts them on top, so
    // 7 becomes 5 and the text and cursor move down by two.
    engine.resize(6, 20);
    EXPECT_EQ(engine.screen().scrollback().size(), 5);
    EXPECT_EQ(visibleText(engine, 0), "line 6");
    EXPECT_EQ(visibleText(engine, 5), "end");
    EXPECT_EQ(engine.screen().cursor().row, 5);

    // Shrinking by three rows pushes three lines out at the top, so 5 becomes 8, and the cursor
    // stays with its text. The narrower width cuts nothing, as the longest line has seven
    // characters.
    engine.resize(3, 10);
    EXPECT_EQ(engine.screen().scrollback().size(), 8);
    EXPECT_EQ(visibleText(engine, 2), "end");
    EXPECT_EQ(engine.screen().cursor().row, 2);
    // Typing on shows that the cursor's column survived both resizes as well as its row.
    feed(engine, "!");
    EXPECT_EQ(visibleText(engine, 2), "end!");
}

TEST(TerminalReports, TitleAndDirectorySurviveChunkBoundaries) {
    ProcessTerminal terminal(4, 40);
    QSignalSpy titles(&terminal, &ProcessTerminal::titleChanged);
    QSignalSpy directories(&terminal, &ProcessTerminal::currentDirectoryReported);
    const std::string stream = "\x1b]2;build: make -j8\x07text\x1b]7;file://host/home/user/a%20long%20folder/"
                               "with/more/than/sixty/four/bytes/in/its/path\x1b\\\x1b]1;icon\x07";
    for (size_t i = 0; i < stream.size(); i += 3) {
        terminal.display(
            QByteArrayView(stream.data() + i, static_cast<qsizetype>(std::min<size_t>(3, stream.size() - i))));
    }
    // The sequence that sets only the icon name comes last and must not count as a second title.
    ASSERT_EQ(titles.count(), 1);
    EXPECT_EQ(terminal.title(), "build: make -j8");
    ASSERT_EQ(directories.count(), 1);
    // The directory is handed on as the URI the program sent, with %20 still encoded. It is longer
    // than 64 bytes, so it also has to outlast a short fixed buffer.
    EXPECT_EQ(directories.first().first().toString(),
              "file://host/home/user/a%20long%20folder/with/more/than/sixty/four/bytes/in/its/path");
    EXPECT_EQ(terminal.rowText(0).trimmed(), "text");
}

TEST(TerminalReports, BracketedPasteFollowsTheProgramsMode) {
    ProcessTerminal terminal(4, 40);
    QByteArray written;
    // No process is started: the tap records what the terminal would send, and the test reads it
    // right after the calls, without waiting.
    terminal.setWriteTap([&](QByteArrayView bytes) { written += bytes.toByteArray(); });
    EXPECT_FALSE(terminal.engine().bracketedPaste());
    terminal.engine().paste("one");
    terminal.display(QByteArray("\x1b[?2004h"));
    EXPECT_TRUE(terminal.engine().bracketedPaste());
    terminal.engine().paste("two");
    // Only the paste made while the mode was on is wrapped in the start and end markers; the
    // earlier one goes out bare.
    EXPECT_EQ(written, "one\x1b[200~two\x1b[201~");
}

// --- conformance: where xterm is the reference ---

// A live row as text: blanks as spaces, the right half of a wide character
// as '~', trailing blanks cut. A half without its other half shows.
std::string picture(const TerminalEngine &engine, int row) {
    // Reads the live grid, so the scroll offset has no effect. Only the right end is trimmed,
    // which keeps columns exact: an expected " XY" means that "X" stands in column 1.
    QString out;
    for (const TerminalCell &cell : engine.screen().liveRow(row).cells) {
        if (cell.isContinuation()) {
            out += QLatin1Char('~');
        } else if (cell.ch == 0) {
            out += QLatin1Char(' ');
        } else {
            // Only the base character is shown; combining marks do not appear in a picture.
            out += QString::fromUcs4(&cell.ch, 1);
        }
    }
    // A space the program printed and a cell never written look the same here, so trailing printed
    // spaces cannot be told from blanks.
    while (out.endsWith(QLatin1Char(' '))) {
        out.chop(1);
    }
    return out.toStdString();
}

// As a macro it joins the string literals beside it, and the boundary between literals ends its
// last hex escape, so text that begins with a hex digit can follow it.
#define WIDE "\xe4\xb8\xad" // two cells

TEST(TerminalConformance, ScreenAndCursorAfterEachSequence) {
    // Deleting on the right half shows the rule for wide characters: with the cursor on column 1,
    // the pair in columns 0 and 1 is blanked first, then one cell is removed, which leaves " XY"
    // and not a lone half. With autowrap off and one column left, the wide character takes the
    // last two columns and overwrites the "d".
    const struct {
        const char *what;
        int cols;
        // Where ESC is followed by a digit or a letter up to "f", the literal is split, because
        // "\x1b7" would otherwise be one hex escape.
        std::string stream;
        std::vector<std::string> rows; // from the top; the rest are blank
        // Counted from zero, while the sequences count from one: a region from 2 to 4 stops the
        // cursor at rows 1 and 3. The cursor is often the proof that margins are or are not in
        // force: after DECCOLM, moving down nine reaches row 5 only because the region was reset.
        int cursorRow;
        int cursorCol; // -1: not checked
    } cases[] = {
        // Wide characters: an edit on either half blanks the whole character.
        {"printing over the right half", 10, WIDE "XY\x1b[1;2Ha", {" aXY"}, 0, 2},
        {"printing over the left half", 10, WIDE "XY\ra", {"a XY"}, 0, 1},
        {"a wide character across two others", 10, WIDE WIDE "\x1b[1;2H" WIDE, {" " WIDE "~"}, 0, 3},
        {"DCH on the right half", 10, WIDE "XY\x1b[1;2H\x1b[P", {" XY"}, 0, 1},
        {"DCH on the left half", 10, WIDE "XY\x1b[1;1H\x1b[P", {" XY"}, 0, 0},
        {"ECH on the right half", 10, WIDE "XY\x1b[1;2H\x1b[X", {"  XY"}, 0, 1},
        {"ECH on the left half", 10, WIDE "XY\x1b[1;1H\x1b[X", {"  XY"}, 0, 0},
        {"ICH on the right half", 10, WIDE "XY\x1b[1;2H\x1b[@", {"   XY"}, 0, 1},
        {"ICH on the left half moves the character whole", 10, WIDE "XY\x1b[1;1H\x1b[@", {" " WIDE "~XY"}, 0, 0},
        {"ICH pushing a wide character over the margin", 10, "abcdefgh" WIDE "\x1b[1;1H\x1b[@", {" abcdefgh"}, 0, 0},
        {"EL to the cursor on the left half", 10, WIDE "XY\x1b[1;1H\x1b[1K", {"  XY"}, 0, 0},
        {"without autowrap a wide character at the margin stays on its line",
         5,
         "\x1b[?7labcd" WIDE,
         {"abc" WIDE "~"},
         0,
         -1},
        // Margins and the cursor.
        {"CUU stops at the top margin", 10, "\x1b[2;4r\x1b[3;1H\x1b[5A", {}, 1, 0},
        {"CUD stops at the bottom margin", 10, "\x1b[2;4r\x1b[3;1H\x1b[5B", {}, 3, 0},
        {"CUU above the region goes to the top line", 10, "\x1b[3;5r\x1b[2;1H\x1b[5A", {}, 0, 0},
        {"DECSTBM whose bottom is above its top is ignored", 10, "\x1b[2;4r\x1b[3;1H\x1b[4;2r\x1b[9B", {}, 3, 0},
        {"DECSTBM whose bottom is its top is ignored", 10, "\x1b[2;4r\x1b[3;1H\x1b[3;3r\x1b[9B", {}, 3, 0},
        {"DECSC and DECRC keep the character sets",
         10,
         "\x1b(0\x1b"
         "7\x1b(B\x1b"
         "8q",
         {"\u2500"},
         0,
         1},
        {"CSI s and CSI u save and restore the cursor", 10, "ab\x1b[s\x1b[3;5Hxy\x1b[uc", {"abc", "", "    xy"}, 0, 3},
        // REP.
        {"REP repeats the last character", 10, "a\x1b[3b", {"aaaa"}, 0, 4},
        {"REP repeats a wide character", 10, WIDE "\x1b[2b", {WIDE "~" WIDE "~" WIDE "~"}, 0, 6},
        {"REP after a cursor move does nothing", 10, "a\x1b[C\x1b[3b", {"a"}, 0, 2},
        {"REP after a carriage return does nothing", 10, "a\r\x1b[3b", {"a"}, 0, 0},
        {"REP wraps at the margin as printing does", 5, "abc\x1b[4b", {"abccc", "cc"}, 1, 2},
        // Character sets.
        {"line drawing applies to ASCII after non-ASCII text", 10, "\x1b(0\xc3\xa9qx", {"\xc3\xa9\u2500\u2502"}, 0, 3},
        {"0x5F is a blank in the line-drawing set", 10, "\x1b(0a_b", {"\u2592 \u2409"}, 0, 3},
        // Alternate screens.
        {"47 switches screens without clearing", 10, "main\x1b[?47halt\x1b[?47l\x1b[?47h", {"    alt"}, 0, 7},
        {"1047 clears the alternate screen on leaving", 10, "main\x1b[?1047halt\x1b[?1047l\x1b[?1047h", {}, 0, 7},
        {"1048 saves and restores the cursor", 10, "ab\x1b[?1048h\x1b[3;3Hx\x1b[?1048ly", {"aby", "", "  x"}, 0, 3},
        {"1049 saves the cursor and uses a clear alternate screen",
         10,
         "ab\x1b[?1049hzz\x1b[?1049l\x1b[?1049h\x1b[?1049ly",
         {"aby"},
         0,
         3},
        // DECCOLM keeps the width but clears, resets the margins and homes.
        {"DECCOLM", 10, "ab\x1b[2;3r\x1b[5;5H\x1b[?3h\x1b[9B", {}, 5, 0},
        // Horizontal scrolling.
        {"SL scrolls left", 10, "abcd\r\nefgh\x1b[2 @", {"cd", "gh"}, 1, 4},
        {"SR scrolls right", 10, "abcd\x1b[2 A", {"  abcd"}, 0, 4},
        // Protection from selective erase.
        {"DECSCA protects from DECSED", 10, "\x1b[1\"qab\x1b[0\"qcd\x1b[?2J", {"ab"}, 0, 4},
        {"SPA and EPA protect from DECSEL", 10, "\x1bVab\x1bWcd\x1b[?2K", {"ab"}, 0, 4},
    };
    for (const auto &c : cases) {
        // A new engine for each case, so no mode, margin or saved cursor carries over to the next.
        TerminalEngine engine(6, c.cols);
        feed(engine, c.stream);
        for (int row = 0; row < 6; ++row) {
            // Rows not listed must be blank, so text that lands on the wrong row fails too.
            const std::string expected = row < static_cast<int>(c.rows.size()) ? c.rows[row] : std::string();
            EXPECT_EQ(picture(engine, row), expected) << c.what << ", row " << row;
        }
        EXPECT_EQ(engine.screen().cursor().row, c.cursorRow) << c.what;
        if (c.cursorCol >= 0) {
            EXPECT_EQ(engine.screen().cursor().col, c.cursorCol) << c.what;
        }
    }
}

// Streams as xterm shows and answers them: the text of the screen (6 rows of
// 20 columns), every answer the engine sent, and, where rendition is the
// point, one cell.
TEST(TerminalConformance, ScreensAndAnswersAsXtermGivesThem) {
    struct CellCheck {
        int row;
        int col;
        // Compared as a whole value, so an attribute too many fails like a missing one. The cases
        // for SGR 58 rely on it: a zero in the colour read as SGR 0 would drop the bold set before
        // it, and the 5 of the indexed form read alone would add blink.
        uint16_t attrs;
        TerminalColor fg;
        TerminalColor bg;
    };
    // With the wrap still pending, the next letter would start row 1. An edit must end it, so the
    // letter replaces the last "w" instead and the cursor reports column 20.
    const std::string line(20, 'w'); // fills a row, leaving a wrap pending
    const struct {
        const char *what;
        std::string stream;
        std::vector<std::string> rows; // from the top; the rest are blank
        // All answers of a stream joined in order; an empty string means the engine must stay
        // silent. In the mode reports the last number is 1 for set, 2 for reset and 0 for a mode
        // it does not know, as ?9999. When 1049 overwrites the cursor saved at 2;2 with 4;4, both
        // reports say 4;4.
        std::string answers;
        // Left empty where only text and answers matter. A default colour in the check means that
        // the cell carries no colour of its own.
        std::optional<CellCheck> cell;
    } cases[] = {
        // Saved cursors.
        {"DECSC on the alternate screen leaves the shell's cursor",
         "\x1b[3;5HP\x1b[?1049h\x1b[5;7H\x1b"
         "7\x1b"
         "8\x1b[?1049l\x1b[6n",
         {"", "", "    P"},
         "\x1b[3;6R",
         {}},
        {"each screen keeps its own DECSC cursor across mode 47",
         "\x1b[2;3H\x1b"
         "7\x1b[?47h\x1b[5;7H\x1b"
         "7\x1b[?47l\x1b"
         "8\x1b[6n\x1b[?47h\x1b[1;1H\x1b"
         "8\x1b[6n",
         {},
         "\x1b[2;3R\x1b[5;7R",
         {}},
        {"1049 saves the cursor in DECSC's slot of the normal screen",
         "\x1b[2;2H\x1b"
         "7\x1b[4;4H\x1b[?1049h\x1b[?1049l\x1b[6n\x1b"
         "8\x1b[6n",
         {},
         "\x1b[4;4R\x1b[4;4R",
         {}},
        {"leaving 1049 on the normal screen restores DECSC's cursor",
         "\x1b[3;3H\x1b"
         "7\x1b[5;5H\x1b[?1049l\x1b[6n",
         {},
         "\x1b[3;3R",
         {}},
        // A wide character in the last two columns.
        {"the cursor stays on the wide character's last column",
         "\x1b[1;19H" WIDE "\x1b[6n",
         {"                  " WIDE "~"},
         "\x1b[1;20R",
         {}},
        {"a backspace after it lands on its left half",
         "\x1b[1;19H" WIDE "\bX\x1b[6n",
         {"                  X"},
         "\x1b[1;20R",
         {}},
        {"without autowrap the next character takes the last column",
         "\x1b[?7l\x1b[1;19H" WIDE "X\x1b[6n",
         {"                   X"},
         "\x1b[1;20R",
         {}},
        // Edits at the margin end a pending wrap.
        {"EL", line + "\x1b[KI\x1b[6n", {std::string(19, 'w') + 'I'}, "\x1b[1;20R", {}},
        {"ICH", line + "\x1b[@Q\x1b[6n", {std::string(19, 'w') + 'Q'}, "\x1b[1;20R", {}},
        {"DCH", line + "\x1b[PQ\x1b[6n", {std::string(19, 'w') + 'Q'}, "\x1b[1;20R", {}},
        {"ECH", line + "\x1b[XQ\x1b[6n", {std::string(19, 'w') + 'Q'}, "\x1b[1;20R", {}},
        // The underline's colour is read whole and changes nothing else.
        {"SGR 58 in the indexed form", "\x1b[58;5;196;4mX", {"X"}, "", CellCheck{0, 0, 1u << 8, {}, {}}},
        {"SGR 58 in the direct form with a zero",
         "\x1b[1;58;2;0;0;255;4mX",
         {"X"},
         "",
         CellCheck{0, 0, CellAttr::Bold | (1u << 8), {}, {}}},
        {"SGR 58 with sub-parameters", "\x1b[58:2::10:20:30;4mX", {"X"}, "", CellCheck{0, 0, 1u << 8, {}, {}}},
        {"SGR 59 keeps the underline", "\x1b[4;59mX", {"X"}, "", CellCheck{0, 0, 1u << 8, {}, {}}},
        // REP.
        {"REP after REP repeats nothing", "+\x1b[0b\x1b[10b\x1b[6n", {"++"}, "\x1b[1;3R", {}},
        // Protection.
        {"SPA-guarded cells survive ED", "\x1bVab\x1bWcd\x1b[2J\x1b[6n", {"ab"}, "\x1b[1;5R", {}},
        {"SPA-guarded cells survive EL", "xx\x1bVab\x1bWcd\r\x1b[K", {"  ab"}, "", {}},
        {"SPA-guarded cells survive ECH", "\x1bVab\x1bWcd\r\x1b[9X", {"ab"}, "", {}},
        {"DECSCA protects only from the selective erases", "\x1b[1\"qab\x1b[0\"qcd\x1b[2J", {}, "", {}},
        // Erased cells take the background only.
        {"EL under reverse video", "\x1b[7m\x1b[K", {}, "", CellCheck{0, 5, 0, {}, {}}},
        {"ED under a background colour and underline",
         "\x1b[41;4;7m\x1b[2J",
         {},
         "",
         CellCheck{3, 3, 0, {}, TerminalColor::indexed(1)}},
        // Harmless queries are answered; anything that could echo text is not.
        {"DECRQM",
         "\x1b[?2004h\x1b[?2004$p\x1b[?1049$p\x1b[?7$p\x1b[4$p\x1b[20h\x1b[20$p\x1b[?9999$p",
         {},
         "\x1b[?2004;1$y\x1b[?1049;2$y\x1b[?7;1$y\x1b[4;2$y\x1b[20;1$y\x1b[?9999;0$y",
         {}},
        {"DECXCPR, relative to the region in origin mode",
         "\x1b[3;6r\x1b[?6h\x1b[2;4H\x1b[?6n",
         {},
         "\x1b[?2;4;1R",
         {}},
        {"title and capability queries", "\x1b]2;rm -rf x\x07\x1b[21t\x1bP+q544e\x1b\\", {}, "", {}},
        // Colours, as xterm's own defaults (black on white, its palette).
        {"text, background and cursor colours, ended as asked",
         "\x1b]10;?\x07\x1b]11;?\x1b\\\x1b]12;?\x07",
         {},
         "\x1b]10;rgb:0000/0000/0000\x07\x1b]11;rgb:ffff/ffff/ffff\x1b\\\x1b]12;rgb:0000/0000/0000\x07",
         {}},
        {"one query for the text colour and the next",
         "\x1b]10;?;?\x07",
         {},
         "\x1b]10;rgb:0000/0000/0000\x07\x1b]11;rgb:ffff/ffff/ffff\x07",
         {}},
        {"palette entries",
         "\x1b]4;1;?;200;?\x07",
         {},
         "\x1b]4;1;rgb:cdcd/0000/0000\x07\x1b]4;200;rgb:ffff/0000/d7d7\x07",
         {}},
        {"colours under reverse video",
         "\x1b[?5h\x1b]10;?\x07\x1b]11;?\x07",
         {},
         "\x1b]10;rgb:ffff/ffff/ffff\x07\x1b]11;rgb:0000/0000/0000\x07",
         {}},
        // DECRQSS and XTVERSION.
        {"DECRQSS for the default rendition", "\x1bP$qm\x1b\\", {}, "\x1bP1$r0m\x1b\\", {}},
        {"DECRQSS for attributes in xterm's order",
         "\x1b[3;5;7;8;9;4;33;44m\x1bP$qm\x1b\\\x1b[0;21m\x1bP$qm\x1b\\",
         {},
         "\x1bP1$r0;4;5;7;8;3;9;33;44m\x1b\\\x1bP1$r0;21m\x1b\\",
         {}},
        {"DECRQSS for bright, 256 and direct colours",
         "\x1b[93;104m\x1bP$qm\x1b\\\x1b[0;38;5;196;48;2;1;2;3m\x1bP$qm\x1b\\",
         {},
         "\x1bP1$r0;93;104m\x1b\\\x1bP1$r0;38:5:196;48:2::1:2:3m\x1b\\",
         {}},
        {"DECRQSS for the scrolling region",
         "\x1bP$qr\x1b\\\x1b[2;5r\x1bP$qr\x1b\\",
         {},
         "\x1bP1$r1;6r\x1b\\\x1bP1$r2;5r\x1b\\",
         {}},
        {"DECRQSS for the cursor style",
         "\x1b[2 q\x1bP$q q\x1b\\\x1b[5 q\x1bP$q q\x1b\\\x1b[0 q\x1bP$q q\x1b\\",
         {},
         "\x1bP1$r2 q\x1b\\\x1bP1$r5 q\x1b\\\x1bP1$r1 q\x1b\\",
         {}},
        {"DECRQSS for the conformance level, the VT100 of the primary attributes",
         "\x1bP$q\"p\x1b\\\x1b[c",
         {},
         "\x1bP1$r61\"p\x1b\\\x1b[?1;2c",
         {}},
        {"DECRQSS for anything else, without its text",
         "\x1bP$qx\x1b\\\x1bP$qrm -rf\x1b\\\x1bP$qm\x07\x1b\\",
         {},
         "\x1bP0$r\x1b\\\x1bP0$r\x1b\\\x1bP0$r\x1b\\",
         {}},
        {"tertiary attributes, the unit id", "\x1b[=c\x1b[=0c", {}, "\x1bP!|00000000\x1b\\\x1bP!|00000000\x1b\\", {}},
        {"XTVERSION",
         "\x1b[>q\x1b[>0q\x1b[>1q",
         {},
         "\x1bP>|Korvane(" KORVANE_VERSION ")\x1b\\\x1bP>|Korvane(" KORVANE_VERSION ")\x1b\\",
         {}},
    };
    for (const auto &c : cases) {
        TerminalEngine engine(6, 20);
        // xterm's own colours, so its answers are the expected ones.
        engine.colors().setDefaultColors(qRgb(0, 0, 0), qRgb(255, 255, 255));
        std::string answers;
        // The handlers are given by position: the first is the output, and the other four are
        // empty. It is set before the stream is fed so that no answer is missed.
        engine.setHandlers({[&](const char *bytes, size_t size) { answers.append(bytes, size); }, {}, {}, {}, {}});
        feed(engine, c.stream);
        for (int row = 0; row < 6; ++row) {
            const std::string expected = row < static_cast<int>(c.rows.size()) ? c.rows[row] : std::string();
            EXPECT_EQ(picture(engine, row), expected) << c.what << ", row " << row;
        }
        EXPECT_EQ(answers, c.answers) << c.what;
        if (c.cell) {
            const TerminalCell &cell = engine.screen().liveRow(c.cell->row).cells[c.cell->col];
            // An erased cell must have no attributes even when underline and reverse are on; of
            // the current rendition only the background, colour 1 in the ED case, stays with it.
            EXPECT_EQ(cell.attrs, c.cell->attrs) << c.what;
            EXPECT_EQ(cell.fg, c.cell->fg) << c.what;
            EXPECT_EQ(cell.bg, c.cell->bg) << c.what;
        }
    }
}

TEST(TerminalConformance, ResetEndsEveryModeAndTheAlternateScreen) {
    TerminalEngine engine(6, 20);
    std::string written;
    engine.setHandlers({[&](const char *bytes, size_t size) { written.append(bytes, size); }, {}, {}, {}, {}});
    // Each mode checked below is first moved off its default, including the line-drawing set and
    // the tab stops, which are all cleared. The stream ends on the alternate screen, so the reset
    // has to leave that too.
    feed(engine, "\x1b[?5h\x1b[?1003h\x1b[?1006h\x1b[?2004h\x1b[2;4r\x1b(0\x1b[3g\x1b[?1049hstuck");
    // The literal is split because "c" is a hex digit and would be taken into the escape.
    feed(engine, "\x1b"
                 "c");
    EXPECT_FALSE(engine.reverseVideo());
    EXPECT_EQ(engine.mouseMode(), TerminalEngine::MouseMode::None);
    EXPECT_FALSE(engine.bracketedPaste());
    EXPECT_FALSE(engine.screen().altScreenActive());
    // Rows and columns count from zero and the ends are one past the last, so the full screen is 0
    // to 6 and 0 to 20.
    const CellRect region = engine.scrollRegion();
    EXPECT_EQ(std::make_tuple(region.startRow, region.endRow, region.startCol, region.endCol),
              std::make_tuple(0, 6, 0, 20));
    // In the line-drawing set "q" would show as a horizontal line, and without tab stops "x" would
    // not land in column 8. Row 0 also shows that the reset homed the cursor.
    feed(engine, "q\tx");
    EXPECT_EQ(picture(engine, 0), "q       x") << "the character set and the tab stops are back";
    engine.mouseButton(1, true, KeyModifier::None);
    engine.mouseButton(1, false, KeyModifier::None);
    EXPECT_EQ(written, "") << "no mouse tracking";
    // Tracking is switched on again without naming an encoding. Had the SGR encoding survived the
    // reset, the report would begin with ESC [ < instead of ESC [ M.
    feed(engine, "\x1b[?1000h");
    engine.mouseButton(1, true, KeyModifier::None);
    EXPECT_EQ(written.substr(0, 3), "\x1b[M") << "the default encoding, not the one asked for before";
}

TEST(TerminalConformance, CursorReportIsRelativeToTheRegionInOriginMode) {
    TerminalEngine engine(10, 20);
    std::string written;
    engine.setHandlers({[&](const char *bytes, size_t size) { written.append(bytes, size); }, {}, {}, {}, {}});
    // In origin mode row 2 means the second row of the region that starts at row 3, so the cursor
    // is on screen row 4, index 3, while the report still says 2.
    feed(engine, "\x1b[3;6r\x1b[?6h\x1b[2;4H\x1b[6n");
    EXPECT_EQ(written, "\x1b[2;4R");
    EXPECT_EQ(engine.screen().cursor().row, 3);
    written.clear();
    // The region stays set, but with origin mode off both the move and the report count from the
    // top of the screen again.
    feed(engine, "\x1b[?6l\x1b[4;4H\x1b[6n");
    EXPECT_EQ(written, "\x1b[4;4R");
}

TEST(TerminalConformance, GraphicRenditionColoursAndConceal) {
    // An index above 255 is ignored and leaves the colour set before it, here 1, yet the
    // parameters after it still apply: "38:5:300;1" keeps the red and adds bold. The direct form
    // with colons is accepted with or without the empty colour space field before the three
    // components.
    const struct {
        const char *stream;
        TerminalColor fg;
        TerminalColor bg;
        uint16_t attrs;
    } cases[] = {
        {"\x1b[8mx", {}, {}, CellAttr::Conceal},
        {"\x1b[8;28mx", {}, {}, 0},
        {"\x1b[38:2::10:20:30mx", TerminalColor::rgb(10, 20, 30), {}, 0},
        {"\x1b[38:2:10:20:30mx", TerminalColor::rgb(10, 20, 30), {}, 0},
        {"\x1b[38;2;10;20;30mx", TerminalColor::rgb(10, 20, 30), {}, 0},
        {"\x1b[48:5:200mx", {}, TerminalColor::indexed(200), 0},
        {"\x1b[38;5;255mx", TerminalColor::indexed(255), {}, 0},
        {"\x1b[31m\x1b[38;5;256mx", TerminalColor::indexed(1), {}, 0},
        {"\x1b[31m\x1b[38:5:300;1mx", TerminalColor::indexed(1), {}, CellAttr::Bold},
        // Faint, as tools draw their placeholders; normal intensity ends it
        // and bold alike.
        {"\x1b[2mx", {}, {}, CellAttr::Faint},
        {"\x1b[1;2mx", {}, {}, CellAttr::Bold | CellAttr::Faint},
        {"\x1b[1;2;22mx", {}, {}, 0},
        {"\x1b[2;0mx", {}, {}, 0},
    };
    for (const auto &c : cases) {
        TerminalEngine engine(2, 10);
        feed(engine, c.stream);
        // One printed character is enough, since it takes on the rendition in force when it is
        // written.
        const TerminalCell &cell = engine.screen().liveRow(0).cells[0];
        EXPECT_EQ(cell.ch, U'x') << c.stream;
        EXPECT_EQ(cell.fg, c.fg) << c.stream;
        EXPECT_EQ(cell.bg, c.bg) << c.stream;
        EXPECT_EQ(cell.attrs, c.attrs) << c.stream;
    }
}

// A row the terminal wrapped a long line onto is marked as continuing the
// row above, wherever the line was cut; a row a program starts afresh, one
// it erases from its start, and one the screen scrolls in are not.
TEST(TerminalScreen, RowsAWrappedLineContinuesOnAreMarked) {
    // Picks one bit out of the row's line information, so other flags there do not disturb the
    // comparison, and returns one mark for each live row from the top.
    const auto continued = [](const TerminalEngine &engine) {
        std::vector<bool> marks;
        for (int row = 0; row < engine.screen().rows(); ++row) {
            marks.push_back(engine.screen().liveRow(row).lineInfo & LineInfo::Continued);
        }
        return marks;
    };
    // A line of 23 on 10 columns fills rows 0 and 1 and puts three characters on row 2, so rows 1
    // and 2 are marked. A line of exactly 10 leaves only a pending wrap, which the carriage return
    // and line feed end without a mark. Rewriting after a carriage return alone keeps the mark;
    // coming back by a line feed and writing from the start drops it.
    const struct {
        const char *what;
        std::string bytes;
        std::vector<bool> marks;
    } cases[] = {
        {"a line of 23 on 10 columns", std::string(23, 'a'), {false, true, true, false, false}},
        {"one character past the edge", std::string(11, 'b') + "\r\nnext", {false, true, false, false, false}},
        {"a line that fits exactly, then a new line",
         std::string(10, 'c') + "\r\nnext",
         {false, false, false, false, false}},
        {"wide characters wrapped whole", "\u4E2D\u6587\u4E2D\u6587\u4E2D\u6587", {false, true, false, false, false}},
        {"a wrapped row erased from its start", std::string(15, 'd') + "\x1b[2K", {false, false, false, false, false}},
        {"a wrapped row cleared to its end only", std::string(15, 'e') + "\x1b[0K", {false, true, false, false, false}},
        {"the shell's own wrap: the next row's first letter, a return, the row again",
         std::string(10, 'g') + "h\rhij",
         {false, true, false, false, false}},
        {"a row the cursor comes back to by a line feed, written from its start",
         std::string(15, 'g') + "\x1b[A\r\nnew",
         {false, false, false, false, false}},
        {"the mark scrolls up with its row", std::string(15, 'f') + "\r\n\n\n\n", {true, false, false, false, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TerminalEngine engine(5, 10);
        // Five rows of ten columns. In the last case four line feeds from row 1 reach the bottom
        // after three and scroll once, which carries the marked row up to row 0.
        feed(engine, c.bytes);
        EXPECT_EQ(continued(engine), c.marks);
    }
}

} // namespace
