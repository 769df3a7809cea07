// The screen model as the escape engine drives it: scrollback, the alternate
// screen, text of rows, damage, and the reports read beside the engine.
#include "terminal/ProcessTerminal.h"
#include "terminal/TerminalEngine.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <string>

using namespace korvane;

namespace {

void feed(TerminalEngine &engine, const std::string &bytes) {
    engine.feed(bytes.data(), bytes.size());
}

QString visibleText(const TerminalEngine &engine, int row) {
    const std::u32string text = engine.screen().visibleRowText(row);
    return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size())).trimmed();
}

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
    engine.screen().setScrollOffset(1);
    EXPECT_EQ(visibleText(engine, 0), "line 11977");
    EXPECT_EQ(visibleText(engine, 1), "line 11978");
    engine.screen().setScrollOffset(20000);
    EXPECT_EQ(screen.scrollOffset(), 10000);
}

TEST(TerminalScreen, AlternateScreenLeavesPrimaryAndScrollbackIntact) {
    TerminalEngine engine(5, 20);
    feed(engine, numberedLines(1, 10) + "\x1b[31mprompt$ ");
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
    feed(engine, "a\xe4\xb8\xad"
                 "e\xcc\x81"
                 "\xf0\x9f\x98\x80"
                 "z"); // a 中 é(combining) 😀 z
    const std::u32string row = engine.screen().visibleRowText(0);
    EXPECT_EQ(row, std::u32string(U"a中e\u0301😀z   "));
    const TerminalRow &cells = engine.screen().liveRow(0);
    EXPECT_EQ(cells.cells[1].width, 2);
    EXPECT_TRUE(cells.cells[2].isContinuation());
    EXPECT_EQ(engine.screen().cursor().col, 7);
}

TEST(TerminalScreen, ScrollbackPreservesColoursAndWideCharacters) {
    TerminalEngine engine(2, 12);
    feed(engine, "\x1b[1;38;2;10;20;30;48;5;200mA\x1b[0m\xe4\xb8\xad\x1b[4mu\x1b[0m\r\n\r\n\r\n");
    ASSERT_EQ(engine.screen().scrollback().size(), 2);
    engine.screen().setScrollOffset(2);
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
    EXPECT_EQ(row.cells[4], TerminalCell{});
}

TEST(TerminalScreen, RepeatOfAZeroWidthCharacterIsIgnoredInsteadOfHanging) {
    TerminalEngine engine(3, 20);
    feed(engine, "ab\x1b[3b|\r\n\xe2\x80\x8b\x1b[5b|\xcc\x81\x1b[");
    feed(engine, "4b|done"); // the repeat split across reads
    EXPECT_EQ(visibleText(engine, 0), "abbbb|");
    EXPECT_TRUE(visibleText(engine, 1).endsWith("|done"));
    EXPECT_FALSE(visibleText(engine, 1).contains("||"));
}

TEST(TerminalScreen, DamageNamesTheChangedRowsOnly) {
    TerminalEngine engine(6, 20);
    engine.screen().takeDamagedRows(); // the first look sees everything
    feed(engine, "\x1b[3;1Hhello");
    EXPECT_EQ(engine.screen().takeDamagedRows(), std::vector<int>({0, 2}));
    EXPECT_TRUE(engine.screen().takeDamagedRows().empty());

    feed(engine, "\x1b[2;5r\x1b[5;1H");
    engine.screen().takeDamagedRows();
    feed(engine, "\n"); // scrolls inside the region only
    EXPECT_EQ(engine.screen().takeDamagedRows(), std::vector<int>({1, 2, 3, 4}));

    engine.resize(8, 30);
    EXPECT_EQ(engine.screen().takeDamagedRows().size(), 8u);
}

TEST(TerminalScreen, ResizePullsScrollbackBackAndPushesItOut) {
    TerminalEngine engine(4, 20);
    feed(engine, numberedLines(1, 10) + "end");
    ASSERT_EQ(engine.screen().scrollback().size(), 7);

    engine.resize(6, 20);
    EXPECT_EQ(engine.screen().scrollback().size(), 5);
    EXPECT_EQ(visibleText(engine, 0), "line 6");
    EXPECT_EQ(visibleText(engine, 5), "end");
    EXPECT_EQ(engine.screen().cursor().row, 5);

    engine.resize(3, 10);
    EXPECT_EQ(engine.screen().scrollback().size(), 8);
    EXPECT_EQ(visibleText(engine, 2), "end");
    EXPECT_EQ(engine.screen().cursor().row, 2);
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
    ASSERT_EQ(titles.count(), 1);
    EXPECT_EQ(terminal.title(), "build: make -j8");
    ASSERT_EQ(directories.count(), 1);
    EXPECT_EQ(directories.first().first().toString(),
              "file://host/home/user/a%20long%20folder/with/more/than/sixty/four/bytes/in/its/path");
    EXPECT_EQ(terminal.rowText(0).trimmed(), "text");
}

TEST(TerminalReports, BracketedPasteFollowsTheProgramsMode) {
    ProcessTerminal terminal(4, 40);
    QByteArray written;
    terminal.setWriteTap([&](QByteArrayView bytes) { written += bytes.toByteArray(); });
    EXPECT_FALSE(terminal.engine().bracketedPaste());
    terminal.engine().paste("one");
    terminal.display(QByteArray("\x1b[?2004h"));
    EXPECT_TRUE(terminal.engine().bracketedPaste());
    terminal.engine().paste("two");
    EXPECT_EQ(written, "one\x1b[200~two\x1b[201~");
}

} // namespace
