// What a program running in the terminal can make the terminal do: no query
// sends text the program chose back into the shell as if typed, harmless
// reports still work, the clipboard is out of the program's reach, and no
// output, however large or malformed, crashes or hangs the engine.
#include "terminal/TerminalEngine.h"
#include "terminal/vt/VtParser.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

using namespace korvane;

namespace {

// Feeds raw terminal bytes to the engine or its parser and compares what comes back: replies meant
// for the shell, the cursor, the titles and the clipboard, or the sequence of parser events. Tests
// on this fixture share its engine, whose output handler gathers replies into one string, so a
// test clears that string before checking a new answer. Where state left by earlier bytes would
// blur the result, a test builds its own engine for each case. The last part leaves the engine out
// and runs the parser alone against a recorder, with the input split at every possible point.
class EngineUnderOutput : public ::testing::Test {
protected:
    EngineUnderOutput() {
        engine.setHandlers({.output = [this](const char *bytes, size_t size) { replies.append(bytes, size); },
                            .title = {},
                            .directory = {},
                            .bell = {},
                            .reply = {}});
    }

    void feed(const std::string &bytes) { engine.feed(bytes.data(), bytes.size()); }

    // The engine still works: the cursor is on the screen and a position
    // report comes back well formed.
    void expectSane() {
        // A column equal to the width is accepted, one past the last cell, while a row equal to
        // the row count is not. These bounds are read before the report below moves the cursor.
        const TerminalCursor &cursor = engine.screen().cursor();
        EXPECT_GE(cursor.row, 0);
        EXPECT_LT(cursor.row, engine.screen().rows());
        EXPECT_GE(cursor.col, 0);
        EXPECT_LE(cursor.col, engine.screen().cols());
        // Replies from earlier bytes would otherwise stand in front of the report. The cursor is
        // left at row 2, column 3, and the gathered replies are lost, so a test calls this after
        // its own checks.
        replies.clear();
        feed("\x1b[2;3H\x1b[6n");
        EXPECT_EQ(replies, "\x1b[2;3R");
    }

    // The 24 rows show up in expected answers: the margins report in the query test ends at row
    // 24, so another height here means changing that answer too.
    TerminalEngine engine{24, 80, 500};
    std::string replies;
};

TEST_F(EngineUnderOutput, QueriesNeverEchoTextTheProgramChose) {
    // The title and colours are set first, so an echoing terminal would have
    // something of the program's to send back. Colour and status queries
    // are answered with the terminal's own values, never the program's.
    feed("\x1b]0;rm -rf ~\n\x07\x1b]1;icon\n\x07\x1b]10;#ffffff\x07\x1b]4;1;#ff0000\x07");
    // An empty answer means that not one byte may come back. Colour answers end as their query
    // did, with BEL or with ESC \. The palette case shows the rule on values: entry 1 was set to
    // ff0000 above, yet the answer is cdcd/0000/0000. An unknown status request gets only the
    // refusal, without the text it carried.
    const struct {
        const char *name;
        std::string query;
        std::string answer;
    } cases[] = {
        {"title report", "\x1b[21t", ""},
        {"icon label report", "\x1b[20t", ""},
        {"foreground colour", "\x1b]10;?\x07", "\x1b]10;rgb:e5e5/e5e5/e5e5\x07"},
        {"background colour", "\x1b]11;?\x1b\\", "\x1b]11;rgb:0000/0000/0000\x1b\\"},
        {"cursor colour", "\x1b]12;?\x07", "\x1b]12;rgb:e5e5/e5e5/e5e5\x07"},
        {"palette entry", "\x1b]4;1;?\x07", "\x1b]4;1;rgb:cdcd/0000/0000\x07"},
        {"font", "\x1b]50;?\x07", ""},
        {"clipboard read", "\x1b]52;c;?\x07", ""},
        {"status string: graphic rendition", "\x1bP$qm\x1b\\", "\x1bP1$r0m\x1b\\"},
        {"status string: margins", "\x1bP$qr\x1b\\", "\x1bP1$r1;24r\x1b\\"},
        {"status string: unknown request", "\x1bP$qrm -rf ~\x1b\\", "\x1bP0$r\x1b\\"},
        {"terminal capability", "\x1bP+q544e\x1b\\", ""},
        // As in xterm, a control or DEL between ESC and P leaves a request;
        // a stray byte or an intermediate leaves none.
        {"status string after a stray byte", "\x1b\xa6P$qm\x1b\\", ""},
        {"status string after an intermediate", "\x1b P$qm\x1b\\", ""},
        {"status string after a control", "\x1b\x05P$qm\x1b\\", "\x1bP1$r0m\x1b\\"},
        {"status string after DEL", "\x1b\x7fP$qm\x1b\\", "\x1bP1$r0m\x1b\\"},
        {"status string as a C1 control cut by a control", "\xc2\x06\x90$qm\x1b\\", ""},
        {"status string as an overlong C1 control", "\xe0\x82\x90$qm\x1b\\", ""},
    };
    for (const auto &c : cases) {
        // The cases run in order on one engine, and only the replies are reset. A query that left
        // the parser inside a string would therefore also spoil the answer to the next one.
        replies.clear();
        feed(c.query);
        EXPECT_EQ(replies, c.answer) << c.name;
    }
    expectSane();
}

TEST_F(EngineUnderOutput, HarmlessReportsStillAnswer) {
    feed("\x1b[c");
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // alone and leaves the reported attributes free to change.
    EXPECT_EQ(replies.rfind("\x1b[?", 0), 0u) << replies;
    replies.clear();
    feed("\x1b[>c");
    EXPECT_EQ(replies.rfind("\x1b[>", 0), 0u) << replies;
    replies.clear();
    feed("\x1b[5;10H\x1b[6n");
    EXPECT_EQ(replies, "\x1b[5;10R");
}

TEST_F(EngineUnderOutput, ClipboardIsOutOfTheProgramsReach) {
    // The clipboard exists only while a QGuiApplication does, so the test program has to create
    // one before this runs.
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText("kept");
    feed("\x1b]52;c;ZWNobyBwd25lZA==\x07\x1b]52;p;ZWNobyBwd25lZA==\x1b\\");
    EXPECT_EQ(clipboard->text(), "kept");
    EXPECT_EQ(replies, "");
    // The first row holding nothing but spaces shows that the sequences were consumed, not printed
    // as text.
    EXPECT_EQ(engine.screen().visibleRowText(0).find_first_not_of(U' '), std::u32string::npos);
}

TEST_F(EngineUnderOutput, LongTitleIsCutNotDroppedOrStoredWhole) {
    std::vector<std::string> titles;
    std::vector<std::string> directories;
    // The whole set of handlers is given again, so output is repeated here to keep replies
    // arriving for expectSane. The two vectors are captured by reference and are destroyed before
    // the fixture's engine, so nothing may feed that engine once the test body has ended.
    engine.setHandlers({.output = [this](const char *bytes, size_t size) { replies.append(bytes, size); },
                        .title = [&](const std::string &title) { titles.push_back(title); },
                        .directory = [&](const std::string &directory) { directories.push_back(directory); },
                        .bell = {},
                        .reply = {}});
    // Two-byte characters, so the limit falls inside one; sent in pieces.
    std::string title;
    for (int i = 0; i < 100000; ++i) {
        title += "\xc3\xa9";
    }
    const std::string sequence = "\x1b]2;" + title + "\x07";
    // The opening takes 4 bytes and each character 2, so an odd piece length makes some pieces end
    // inside a character: the first ends after 2997 title bytes, half way through one. The full
    // 200005 bytes take 67 pieces.
    for (size_t offset = 0; offset < sequence.size(); offset += 3001) {
        engine.feed(sequence.data() + offset, std::min<size_t>(3001, sequence.size() - offset));
    }
    // The title is reported once, when the sequence ends, and not once per piece.
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0], title.substr(0, TerminalEngine::kMaxTitleLength)) << "cut at a character boundary";
    EXPECT_EQ(engine.title(), titles[0]);

    // Part of a path is no directory: a cut report is dropped.
    feed("\x1b]7;file://host/" + std::string(1 << 16, 'd') + "\x07\x1b]7;file://host/tmp\x07");
    // Only the second report arrives, which also shows that the overlong one does not swallow the
    // sequence that follows it.
    EXPECT_EQ(directories, std::vector<std::string>{"file://host/tmp"});

    // A short title after the cut one must replace it whole, with nothing left over from the long
    // text.
    feed("\x1b]2;short\x07");
    EXPECT_EQ(engine.title(), "short");
    expectSane();
}

// Inputs that once broke libvterm or the screen under it.
TEST_F(EngineUnderOutput, MalformedOutputLeavesTheEngineSane) {
    // Some strings are written as two adjacent literals because a hex escape takes in every hex
    // digit after it: "\x18after" would read the "a" as part of the number. Both resize values are
    // set together, since the row count alone decides whether a resize happens.
    const struct {
        const char *name;
        std::string bytes;
        int resizeRows = 0; // resized to this after the bytes, when set
        int resizeCols = 0;
    } cases[] = {
        {"status request libvterm cannot answer", "\x1bP$qA\x07\x1b\\"},
        {"status request cut by cancel", "\x1bP$q\x18"
                                         "after"},
        {"C1 control written as UTF-8, then a tab stop", "\xc2\x8b\x1bH\tx\xc2\x9b"
                                                         "6n"},
        {"shrink while the text sits below the cursor", "x\x1b[10L", 1, 1},
        {"scrolling region larger than the shrunk screen", "\x1b[5;11r", 1, 1},
        {"shrink far below the cursor", "\x1b[H\x1b[20L\x1b[24;1Htext", 3, 7},
        {"endless parameters", "\x1b[" + std::string(200000, '1') + "m"},
        {"many parameters", "\x1b[" +
                                [] {
                                    std::string s;
                                    // Each round adds two parameters, so the sequence carries
                                    // 100000 of them before its final byte.
                                    for (int i = 0; i < 50000; ++i)
                                        s += "38;5;";
                                    return s;
                                }() +
                                "m"},
        {"huge counts", "\x1b[99999999L\x1b[99999999M\x1b[99999999@\x1b[99999999P\x1b[99999999X"},
        {"huge positions", "\x1b[99999999;99999999H\x1b[99999999;99999999r\x1b[?69h\x1b[99999999;99999999s"},
        {"unterminated command", "\x1b]2;" + std::string(100000, 'x')},
        // libvterm repeats "nothing" forever, whatever the count.
        {"repeat before any text", "\x1b[99999999b"},
        {"repeat after the alignment test", "\x1b#8\x1b[5b"},
        {"repeat of a zero-width character", "\xe2\x80\x8b\x1b[99999999b"},
        {"double-width line, then the narrowest screen", "\x1b#6x", 1, 1},
        {"C1 control split by a control, then a tab stop", "\xc2\x06\x8b\x1bH\tx"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new engine for each case keeps damage done by one input from causing or hiding a
        // failure in the next. The local replies string hides the fixture's member of that name.
        TerminalEngine fresh(24, 80, 500);
        std::string replies;
        fresh.setHandlers({.output = [&](const char *b, size_t n) { replies.append(b, n); },
                           .title = {},
                           .directory = {},
                           .bell = {},
                           .reply = {}});
        const auto feedFresh = [&](std::string_view bytes) { fresh.feed(bytes.data(), bytes.size()); };
        feedFresh(c.bytes);
        if (c.resizeRows > 0) {
            fresh.resize(c.resizeRows, c.resizeCols);
        }
        // Line feeds, then a line deletion and an insertion, work on whatever rows, margins and
        // cursor the input left behind, where a bad state would show.
        feedFresh("\r\n\n\n\x1b[M\x1b[L");
        feedFresh("\x1b\\\x1b[?69l\x1b[r\x1b[H");
        const TerminalCursor &cursor = fresh.screen().cursor();
        EXPECT_GE(cursor.row, 0);
        EXPECT_LT(cursor.row, fresh.screen().rows());
        EXPECT_GE(cursor.col, 0);
        // Some of the inputs may draw replies of their own, and these must not be mixed with the
        // final report.
        replies.clear();
        feedFresh("\x1b[6n");
        EXPECT_EQ(replies, "\x1b[1;1R");
    }
}

// A cursor saved on a larger screen comes back on the smaller one.
TEST(EngineResize, RestoredCursorStaysOnTheShrunkScreen) {
    const struct {
        const char *name;
        std::string save;
        std::string restore;
    } cases[] = {
        {"save and restore",
         "\x1b"
         "7",
         "\x1b"
         "8"},
        {"alternate screen with saved cursor", "\x1b[?1049h", "\x1b[?1049l"},
        {"saved cursor mode", "\x1b[?1048h", "\x1b[?1048l"},
        {"restore among other modes", "\x1b[?1049h", "\x1b[?25;1049l"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cursor is saved at row 50, column 100 and the screen then shrinks to 5 by 10, so the
        // saved position lies outside it on both axes. Restoring must bring it to the last cell:
        // row 4, column 9 counted from zero, which the position report gives as 5;10.
        TerminalEngine engine(60, 120, 100);
        std::string replies;
        engine.setHandlers({.output = [&](const char *b, size_t n) { replies.append(b, n); },
                            .title = {},
                            .directory = {},
                            .bell = {},
                            .reply = {}});
        const auto feed = [&](std::string_view bytes) { engine.feed(bytes.data(), bytes.size()); };
        feed("\x1b[50;100H" + c.save);
        // The resize has to come between saving and restoring, because it is the stored position,
        // not the live cursor, that is under test.
        engine.resize(5, 10);
        feed(c.restore);
        const TerminalCursor &cursor = engine.screen().cursor();
        EXPECT_EQ(cursor.row, 4);
        EXPECT_EQ(cursor.col, 9);
        // The emulator agrees with the screen, and text lands on it.
        feed("\x1b[6n");
        EXPECT_EQ(replies, "\x1b[5;10R");
        feed("z");
        EXPECT_EQ(engine.screen().visibleRowText(4).back(), U'z');
    }
}

// What the parser reads, one line per event; runs of printable ASCII cut by
// a chunk boundary are joined, so any cut of the input reads the same.
class RecordingEvents : public vt::ParserEvents {
public:
    std::vector<std::string> events;

private:
    // Joining looks only at the last event, so text on both sides of something the parser drops
    // silently also becomes one line: "b", a skipped device control string and "c" are recorded as
    // "text bc".
    void printAscii(std::string_view run) override {
        if (!events.empty() && events.back().rfind("text ", 0) == 0) {
            events.back() += run;
        } else {
            events.push_back("text " + std::string(run));
        }
    }
    void print(char32_t c) override { events.push_back(hex("char ", c)); }
    // The cast keeps a byte above 7F from being sign-extended into a long hex number where char is
    // signed.
    void execute(char control) override { events.push_back(hex("control ", static_cast<unsigned char>(control))); }
    void escape(std::string_view intermediates, char final) override {
        events.push_back("escape " + std::string(intermediates) + final);
    }
    // An omitted parameter is written as "-", and the separator before a value is looked up on the
    // value before it. So ESC [ 38:2::10:20:30 m becomes "csi 38:2:-:10:20:30 m", and ESC [ m,
    // with no parameter written, becomes "csi - m".
    void controlSequence(const vt::ControlSequence &s) override {
        std::string out = "csi ";
        if (s.leader) {
            out += s.leader;
        }
        for (int i = 0; i < s.count; ++i) {
            out += (i ? (s.hasColonAfter(i - 1) ? ":" : ";") : "") +
                   (s.value(i) == vt::ControlSequence::kOmitted ? std::string("-") : std::to_string(s.value(i)));
        }
        // The intermediate stands between two spaces, so when it is itself a space, as in ESC [ 2
        // SP q, the record has three in a row: "csi 2   q".
        if (s.intermediateCount) {
            out += std::string(" ") + s.intermediate;
        }
        events.push_back(out + ' ' + s.final);
    }
    // A cut text and an ending other than BEL are both marked, so a case fails if the parser loses
    // either fact. The engine needs the ending to close its answers the way the query was closed.
    void command(int number, std::string_view text, bool cut, bool bell) override {
        events.push_back("command " + std::to_string(number) + (cut ? " cut " : " ") + std::string(text) +
                         (bell ? "" : " (ST)"));
    }
    void statusRequest(std::string_view setting) override { events.push_back("status " + std::string(setting)); }
    static std::string hex(const char *kind, uint32_t value) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%X", value);
        return kind + std::string(buffer);
    }
};

// One parser takes both pieces, so its state must survive the boundary. A cut of 0 makes the first
// piece empty, and a cut at the full length sends everything at once with no second call.
std::vector<std::string> parseInPieces(const std::string &bytes, size_t cut) {
    RecordingEvents events;
    vt::Parser parser(events);
    parser.feed(bytes.data(), std::min(cut, bytes.size()));
    if (cut < bytes.size()) {
        parser.feed(bytes.data() + cut, bytes.size() - cut);
    }
    return events.events;
}

using Events = std::vector<std::string>;

// The parser's reading of ordinary output and its limits on hostile output,
// the same wherever a chunk boundary falls.
TEST(VtParser, ReadsOutputAndBoundsWhatIsHostileWhereverItIsCut) {
    // The expected events carry the parser's limits: numbers stop at 65535, parameters at sixteen,
    // and a status request of nine characters is reported with an empty name. In the last case the
    // kept text is two bytes shorter than kMaxCommandLength because the "2;" before it counts
    // towards the limit. Invalid UTF-8 yields one U+FFFD per bad byte, so E0 82 90 gives three,
    // while C2 cut short by a control gives one and the control still runs.
    const struct {
        const char *name;
        std::string in;
        Events out;
    } cases[] = {
        {"text and controls", "ab\r\ncd\x07", {"text ab", "control D", "control A", "text cd", "control 7"}},
        {"UTF-8",
         "caf\xc3\xa9 \xe4\xb8\xad\xf0\x9f\x98\x80",
         {"text caf", "char E9", "text  ", "char 4E2D", "char 1F600"}},
        {"control sequence",
         "\x1b[1;31m\x1b[?1049h\x1b[;5H\x1b[m",
         {"csi 1;31 m", "csi ?1049 h", "csi -;5 H", "csi - m"}},
        {"sub-parameters", "\x1b[38:2::10:20:30m\x1b[4:3m", {"csi 38:2:-:10:20:30 m", "csi 4:3 m"}},
        {"intermediates",
         "\x1b[2 q\x1b[1\"q\x1b[!p\x1b(0\x1b#8",
         {"csi 2   q", "csi 1 \" q", "csi - ! p", "escape (0", "escape #8"}},
        {"commands", "\x1b]2;title\x07\x1b]7;file://h/tmp\x1b\\", {"command 2 title", "command 7 file://h/tmp (ST)"}},
        {"controls inside a sequence run where they stand", "\x1b[2\r\n0A", {"control D", "control A", "csi 20 A"}},
        {"huge numbers are cut", "\x1b[99999999;00000000000000007H", {"csi 65535;7 H"}},
        {"parameters past the sixteenth are dropped",
         "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18m",
         {"csi 1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16 m"}},
        {"device control strings are skipped, status requests read",
         "a\x1bP$qm\x1b\\b\x1bP1;2|x\x18"
         "c\x1bP$q q\x1b\\",
         {"text a", "status m", "text bc", "status  q"}},
        {"a status request that is long or holds a control names nothing; one cut off is dropped",
         "\x1bP$q123456789\x1b\\\x1bP$qm\x18\x1bP$q\nm\x1b\\\x1bP$qm\x1b[0m",
         {"status ", "status ", "csi 0 m"}},
        {"other strings are skipped too", "\x1b_apc\x1b\\\x1b^pm\x1b\\\x1bXsos\x1b\\d", {"text d"}},
        {"an escape ends a string and starts anew", "\x1bPq\x1b[1mx", {"csi 1 m", "text x"}},
        {"C1 controls written as UTF-8 are dropped",
         "\xc2\x9b"
         "6n\xc2\x90x",
         {"text 6nx"}},
        {"invalid UTF-8 becomes U+FFFD",
         "\xe0\x82\x90\xc2\x06\xed\xa0\x80\xff",
         {"char FFFD", "char FFFD", "char FFFD", "char FFFD", "control 6", "char FFFD", "char FFFD", "char FFFD",
          "char FFFD"}},
        {"stray bytes after ESC", "\x1b\xa6P$qm\x1b\\", {"char FFFD", "text P$qm", "escape \\"}},
        {"intermediates before a string opener are dropped", "\x1b P$qm\x1b\\x", {"text x"}},
        {"cancel ends a sequence",
         "\x1b[12\x18x\x1b]2;t\x1a"
         "y",
         {"text xy"}},
        {"an unfinished command is cut",
         "\x1b]2;" + std::string(5000, 'x') + "\x07",
         {"command 2 cut " + std::string(vt::Parser::kMaxCommandLength - 2, 'x')}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The range includes both ends, so the uncut input is tried as well. The assertion leaves
        // the test at the first cut that reads differently, which avoids thousands of repeated
        // failures on the 5005-byte case but also skips the cases after it.
        for (size_t cut = 0; cut <= c.in.size(); ++cut) {
            ASSERT_EQ(parseInPieces(c.in, cut), c.out) << "cut at " << cut;
        }
    }
}

} // namespace
