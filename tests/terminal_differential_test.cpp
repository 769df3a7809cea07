// Our engine against libvterm's own screen layer, the reference. Both read
// the same streams; the reference as our parser reads them (see
// ReferenceInputFilter). Where xterm and libvterm differ we follow xterm:
// those sequences, named in kFollowingXterm, are left out of the streams both
// read. Any other difference in the cells they show is a fault of ours.
#include "support/AddressSanitized.h"
#include "support/ReferenceInputFilter.h"
#include "terminal/TerminalEngine.h"
#include "terminal/vt/CharacterWidth.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>
#include <vterm.h>

using namespace korvane;
using korvane::test::ReferenceInputFilter;

namespace {

// libvterm's screen layer, the reference.
class ReferenceScreen {
public:
    // The filter and libvterm get the same size and read the same bytes, so both follow one
    // terminal. Members are initialised in the order they are declared, filter_ first.
    ReferenceScreen(int rows, int cols) : filter_(rows, cols), vt_(vterm_new(rows, cols)) {
        // The streams are UTF-8. Without this libvterm would take each byte of a multi-byte
        // character as a character of its own.
        vterm_set_utf8(vt_, 1);
        // Answers to queries, such as those to CSI c and CSI n, are dropped here, because only the
        // screens are compared.
        vterm_output_set_callback(
            vt_, [](const char *, size_t, void *) {}, nullptr);
        // The screen layer belongs to the VTerm it is obtained from, so it is never freed on its
        // own.
        screen_ = vterm_obtain_screen(vt_);
        // libvterm's screen layer has no second buffer until this is called, and a stream that
        // sets mode 1049 would then go on drawing over the primary screen.
        vterm_screen_enable_altscreen(screen_, 1);
        // libvterm wants a reset before the first input. The hard form also clears the cells, so
        // the comparison starts from a blank screen.
        vterm_screen_reset(screen_, 1);
    }
    // Freeing the VTerm also frees the screen_ obtained from it.
    ~ReferenceScreen() { vterm_free(vt_); }
    // A copy would hold the same vt_ and free it a second time.
    ReferenceScreen(const ReferenceScreen &) = delete;
    ReferenceScreen &operator=(const ReferenceScreen &) = delete;

    // The view the filter returns is handed to libvterm at once, before the filter is called
    // again. Callers keep `bytes` to at most kMaxReferenceWrite.
    void feed(const std::string &bytes) {
        const std::string_view kept = filter_.filter(bytes.data(), bytes.size());
        vterm_input_write(vt_, kept.data(), kept.size());
    }
    // The cursor is read from libvterm's state layer, which keeps it; the screen layer holds the
    // cells.
    VTermPos cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return pos;
    }
    VTermScreenCell cell(int row, int col) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
        return cell;
    }

private:
    ReferenceInputFilter filter_;
    VTerm *vt_;
    VTermScreen *screen_;
};

// Largest piece libvterm takes at once: bigger single writes overflow its
// stack in the Debian build.
constexpr size_t kMaxReferenceWrite = 4096;

// A sequence read out of a stream, for deciding whether it is left out.
struct Sequence {
    // A view into the stream being read, or into a literal for a replaced stray byte, so the
    // stream must outlive the Sequence.
    std::string_view bytes;
    char kind;        // '[' control sequence, the byte after ESC, or 0 for a character
    std::string body; // a control sequence's parameters and intermediates
    // 0 when the sequence has no final byte of its own, as with ESC 7, or when the stream ends
    // before it.
    char final;
    // 0 for a combining mark, 2 for a wide character, 1 for a single byte, controls included.
    // Escape sequences leave it 0 as well, so rules that look at the width test for kind 0 first.
    int width; // a character's cells
};

// Where the sequence meets the screen.
struct SequenceContext {
    int rows;
    int cols;
    // Counted from 0, as it stood before the sequence is read.
    int cursorCol;
    bool cursorAtRightMargin; // on the last column's character, where a wrap may be pending
    bool cursorInScrollRegion;
    bool insertMode;
    // Counts only saves that were kept in the stream; one that a rule left out was read by neither
    // engine.
    bool cursorSaved; // by DECSC or a mode that saves the cursor, since the start
    // The value cursorAtRightMargin had at the last kept save, so that a later restore can be
    // judged by it.
    bool savedAtRightMargin;
    // A restore that takes a cursor saved by another screen, or by entering
    // the alternate screen, than the one saved last.
    bool restoresAnotherSave;
    bool inBrokenText; // printing text after a character left out for breaking a wide one
    // Whether our screen blanks a wide character reading the sequence (asked
    // last: it reads the sequence).
    std::function<bool()> breaksWideCharacter;
};

// A character, not a control.
bool isPrintable(const Sequence &s) {
    // A form longer than one byte counts as printable, combining marks included. A single byte
    // counts from space to '~', which leaves out the controls, DEL and stray bytes of 0x80 and
    // above.
    return s.kind == 0 && (s.bytes.size() > 1 || (s.bytes[0] >= 0x20 && s.bytes[0] < 0x7f));
}

// ESC 7, or setting mode 1048 or 1049. CSI s needs no place here, because a rule below leaves it
// out before a save could be recorded.
bool savesCursor(const Sequence &s) {
    return s.kind == '7' || (s.kind == '[' && s.final == 'h' && (s.body == "?1048" || s.body == "?1049"));
}

// The counterpart of savesCursor: ESC 8, or resetting mode 1048 or 1049. Whether the restore is
// kept depends on what was saved last and from which screen.
bool restoresCursor(const Sequence &s) {
    return s.kind == '8' || (s.kind == '[' && s.final == 'l' && (s.body == "?1048" || s.body == "?1049"));
}

// Whether an SGR parameter list holds a 38 or 48 that names no known colour
// form (5 or 2) or lacks the values of its colour.
bool hasIncompleteColor(std::string_view body) {
    std::vector<int> values;
    std::string number;
    // The added ';' closes the last number, so "38;5" gives 38 and 5. Colons split just as
    // semicolons do, and an empty parameter counts as 0.
    for (const char c : std::string(body) + ';') {
        if (c == ';' || c == ':') {
            values.push_back(number.empty() ? 0 : std::atoi(number.c_str()));
            number.clear();
        } else {
            number += c;
        }
    }
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] != 38 && values[i] != 48) {
            continue;
        }
        // How many values follow the 38 or 48. In "38;5;196" that is 2, enough for an indexed
        // colour; in "38;2;1;2" it is 3, one short of the form and its three components.
        const size_t left = values.size() - i - 1;
        // The test for left == 0 has to come first, because the others read values[i + 1].
        if (left == 0 || (values[i + 1] != 5 && values[i + 1] != 2) || (values[i + 1] == 5 && left < 2) ||
            (values[i + 1] == 2 && left < 4)) {
            return true;
        }
        // Steps over the colour's own values, so the 38 in "48;5;38" is taken as a palette index
        // and not as the start of another colour.
        i += values[i + 1] == 5 ? 2 : values[i + 1] == 2 ? 4 : 0;
    }
    return false;
}

// The sequences where we follow xterm rather than libvterm 0.1.4, each with
// what xterm does, given the screen's rows.
const struct {
    const char *name;
    // Tried in table order until one answers true. Only the last rule may read the sequence; those
    // before it judge from the context alone.
    std::function<bool(const Sequence &, const SequenceContext &)> matches;
} kFollowingXterm[] = {
    {"REP repeats only a character just printed, and wraps as printing does",
     [](const Sequence &s, const SequenceContext &) { return s.kind == '[' && s.final == 'b'; }},
    {"RIS also leaves the alternate screen and resets every mode",
     [](const Sequence &s, const SequenceContext &) { return s.kind == 'c'; }},
    {"DEC special graphics also apply after non-ASCII text; DECSC saves the character sets",
     [](const Sequence &s, const SequenceContext &) { return s.kind >= '(' && s.kind <= '+'; }},
    {"CUU and CUD stop at the scroll margins",
     [](const Sequence &s, const SequenceContext &) { return s.kind == '[' && (s.final == 'A' || s.final == 'B'); }},
    {"DECSTBM whose bottom is not below its top is ignored; a bottom of 0 is the last line",
     [](const Sequence &s, const SequenceContext &context) {
         const int rows = context.rows;
         // With a leading '?' the same final byte belongs to a different sequence, which this rule
         // leaves in the stream.
         if (s.kind != '[' || s.final != 'r' || (!s.body.empty() && s.body[0] == '?')) {
             return false;
         }
         const std::string body(s.body);
         const size_t separator = body.find(';');
         const int top = std::max(1, std::atoi(body.substr(0, separator).c_str()));
         const int given = separator == std::string::npos ? 0 : std::atoi(body.substr(separator + 1).c_str());
         // Tells a bottom written as 0, as in "2;0", from one not given, as in "2" or "2;". Only
         // the written 0 makes the sequence one to leave out.
         const bool zeroBottom = separator != std::string::npos && separator + 1 < body.size() && given == 0;
         // The bottom is cut to the screen before the comparison: on 7 rows "10;99" becomes top 10
         // and bottom 7, so it is left out, as "5;3" and "3;3" are.
         const int bottom = given <= 0 ? rows : std::min(given, rows);
         return zeroBottom || bottom <= top;
     }},
    {"CSI s and CSI u save and restore the cursor",
     [](const Sequence &s, const SequenceContext &) {
         return s.kind == '[' && (s.final == 's' || s.final == 'u') && s.body.find('?') == std::string_view::npos;
     }},
    {"modes 47 and 1047 switch screens without saving the cursor, 1047 clearing on leaving",
     [](const Sequence &s, const SequenceContext &) {
         return s.kind == '[' && (s.final == 'h' || s.final == 'l') && (s.body == "?47" || s.body == "?1047");
     }},
    {"with DECAWM off a wide character at the margin stays on its line",
     [](const Sequence &s, const SequenceContext &) { return s.kind == '[' && s.final == 'l' && s.body == "?7"; }},
    {"SGR 38 or 48 without a known colour form or the values of its colour changes no colour",
     [](const Sequence &s, const SequenceContext &) {
         return s.kind == '[' && s.final == 'm' && hasIncompleteColor(s.body);
     }},
    {"double-width lines (libvterm's line marks drift from its text as lines scroll)",
     [](const Sequence &s, const SequenceContext &) {
         // The other line marks the generator writes, ESC # 5 and ESC # 8, stay in the stream.
         return s.kind == '#' && (s.final == '3' || s.final == '4' || s.final == '6');
     }},
    {"SOS, PM and APC strings are skipped like device control strings",
     [](const Sequence &s, const SequenceContext &) { return s.kind == 'X' || s.kind == '^' || s.kind == '_'; }},
    {"DECSC and the cursor-saving screen modes also save the protection DECSCA selects",
     [](const Sequence &s, const SequenceContext &) {
         // Intermediates come after the parameters, so the quote is the last byte of the body. CSI
         // 1 " q goes, while the cursor style CSI 2 SP q stays.
         return s.kind == '[' && s.final == 'q' && !s.body.empty() && s.body.back() == '"';
     }},
    {"SD with more than one parameter is mouse highlight tracking, which is not supported, not a scroll",
     [](const Sequence &s, const SequenceContext &) {
         return s.kind == '[' && s.final == 'T' && s.body.find(';') != std::string_view::npos;
     }},
    {"SM and RM set every mode they list (libvterm only the first)",
     [](const Sequence &s, const SequenceContext &) {
         // A list starting with '?' sets private modes and is not covered here, and neither is a
         // single mode such as CSI 4 h.
         return s.kind == '[' && (s.final == 'h' || s.final == 'l') && !s.body.empty() && s.body[0] != '?' &&
                s.body.find(';') != std::string_view::npos;
     }},
    {"ICH and DCH also edit lines above and below the scroll region",
     [](const Sequence &s, const SequenceContext &context) {
         return s.kind == '[' && (s.final == '@' || s.final == 'P') && !context.cursorInScrollRegion;
     }},
    {"restoring a cursor never saved gives the default rendition (libvterm's saved colours are black on black)",
     [](const Sequence &s, const SequenceContext &context) { return restoresCursor(s) && !context.cursorSaved; }},
    {"each screen restores the cursor it saved, and leaving the alternate screen the one saved on entering it "
     "(libvterm keeps one saved cursor)",
     [](const Sequence &s, const SequenceContext &context) {
         return restoresCursor(s) && context.restoresAnotherSave;
     }},
    {"a wide character ending in the last column leaves the cursor on that column (libvterm one before it)",
     [](const Sequence &s, const SequenceContext &context) {
         // On 80 columns this is a cursor on column 78, where the character fills 78 and 79. From
         // column 79 it does not fit, and the rule does not apply.
         return s.kind == 0 && s.width == 2 && context.cursorCol + 2 == context.cols;
     }},
    {"EL, ED, ECH, ICH and DCH end a pending wrap",
     [](const Sequence &s, const SequenceContext &context) {
         // A space, '$', '"' or '!' in the body makes it a different sequence that happens to
         // share the final byte, so those stay. '?' is not among them, so the selective erases CSI
         // ? J and CSI ? K are covered too.
         return s.kind == '[' && std::string_view("KJX@P").find(s.final) != std::string_view::npos &&
                s.body.find_first_of(" $\"!") == std::string::npos && context.cursorAtRightMargin;
     }},
    {"a pending wrap is saved and restored with the cursor",
     [](const Sequence &s, const SequenceContext &context) { return restoresCursor(s) && context.savedAtRightMargin; }},
    {"a combining mark after a character printed in the last column joins that character (libvterm wraps and "
     "puts the mark alone on the next line)",
     [](const Sequence &s, const SequenceContext &context) {
         // Single bytes are given a width of 1, so width 0 with kind 0 can only be a multi-byte
         // character that takes no cell.
         return s.kind == 0 && s.width == 0 && context.cursorAtRightMargin;
     }},
    {"a tab in the last column keeps a pending wrap (libvterm drops it)",
     [](const Sequence &s, const SequenceContext &context) {
         return s.kind == 0 && s.bytes == "\t" && context.cursorAtRightMargin;
     }},
    {"in insert mode a wide character moves the rest of the line by two cells (libvterm by one, losing a cell)",
     [](const Sequence &s, const SequenceContext &context) {
         return s.kind == 0 && s.width == 2 && context.insertMode;
     }},
    // Last: it reads the sequence.
    {"printing or editing on either half of a wide character blanks the whole character (libvterm keeps a "
     "half); the rest of the text printed with it goes too",
     [](const Sequence &s, const SequenceContext &context) {
         // The left side is tried first, so the rest of a broken run of text is left out without
         // the tracker reading it. Only when that does not apply is the sequence read, to see
         // whether it breaks a wide character.
         return (context.inBrokenText && isPrintable(s)) || context.breaksWideCharacter();
     }},
};

// The non-ASCII character whose UTF-8 form starts at `at`, as a sequence of
// kind 0, or nothing.
std::optional<Sequence> characterAt(const std::string &stream, size_t at) {
    // Gives 0 past the end. That is no continuation byte, so a character cut off by the end of the
    // stream is refused by the loop below.
    const auto byte = [&](size_t i) { return i < stream.size() ? static_cast<unsigned char>(stream[i]) : 0; };
    const unsigned char lead = byte(at);
    // 0xc0 and 0xc1 could only start overlong forms, and 0xf5 and above would pass U+10FFFF, so
    // none of them counts as a lead byte.
    const size_t length = lead >= 0xc2 && lead <= 0xdf   ? 2
                          : lead >= 0xe0 && lead <= 0xef ? 3
                          : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                         : 0;
    if (length == 0) {
        return std::nullopt;
    }
    // The mask keeps the lead byte's payload: 0x1f, 0x0f or 0x07 for two, three or four bytes. For
    // e4 b8 ad it gives 4, then the loop makes 0x138 and finally 0x4e2d.
    char32_t codepoint = lead & (0x7f >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80) {
            return std::nullopt;
        }
        codepoint = (codepoint << 6) | (byte(at + i) & 0x3f);
    }
    // Indexed by length: the smallest code point that needs that many bytes. e0 80 80 decodes to
    // 0, below 0x800, and is refused as overlong. The first two entries are never reached.
    constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Surrogates, and values past the last code point such as f4 90 80 80 (0x110000), are not
    // characters either.
    if (codepoint < kShortest[length] || codepoint > 0x10ffff || (codepoint >= 0xd800 && codepoint <= 0xdfff)) {
        return std::nullopt;
    }
    // The width comes from our own table, so the rules judge a character by the cells our engine
    // gives it.
    return Sequence{std::string_view(stream).substr(at, length), 0, {}, 0, vt::characterWidth(codepoint)};
}

// The escape sequence starting at `at` (the ESC), as far as the rules need
// to tell it: a control sequence whole, a character set or line mark with
// its final byte, else ESC and the byte after it. Controls inside act at once
// and leave the sequence going on, as in both parsers; CAN, SUB and ESC end
// it, and DEL is nothing.
std::optional<Sequence> escapeAt(const std::string &stream, size_t at) {
    // Has no bounds check, unlike the one in characterAt, so each use must first make sure that
    // the index is inside the stream.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(stream[i]); };
    // Returns the first position that is not a control to be passed over, which may be the end of
    // the stream. It stops at CAN (0x18), SUB (0x1a) and ESC, because those end the sequence.
    const auto skipControls = [&](size_t i) {
        while (i < stream.size() &&
               ((byte(i) < 0x20 && byte(i) != 0x18 && byte(i) != 0x1a && byte(i) != 0x1b) || byte(i) == 0x7f)) {
            ++i;
        }
        return i;
    };
    if (byte(at) != 0x1b) {
        return std::nullopt;
    }
    size_t end = skipControls(at + 1);
    // Nothing usable follows the ESC. The caller then takes the ESC as a single byte and goes on
    // with the byte after it.
    if (end >= stream.size() || byte(end) == 0x18 || byte(end) == 0x1a || byte(end) == 0x1b) {
        return std::nullopt;
    }
    // Value initialisation leaves final and width 0 for the kinds that set neither.
    Sequence sequence{};
    sequence.kind = stream[end++];
    if (sequence.kind == '[') {
        while (true) {
            // Controls inside the sequence stay out of body but within bytes: ESC [ 1 LF 2 H has
            // the body "12". Keeping or dropping the sequence therefore keeps or drops the line
            // feed with it.
            end = skipControls(end);
            // The sequence was cancelled, cut off by the end or interrupted by a byte of 0x80 or
            // above, so it is not a whole one. Its bytes then pass through the caller one by one.
            if (end >= stream.size() || byte(end) < 0x20 || byte(end) >= 0x80) {
                return std::nullopt;
            }
            // 0x40 to 0x7e ends the sequence. What is left, 0x20 to 0x3f, is a parameter or an
            // intermediate byte.
            if (byte(end) >= 0x40 && byte(end) <= 0x7e) {
                break;
            }
            sequence.body += stream[end++];
        }
        sequence.final = stream[end++];
    } else if ((sequence.kind >= '(' && sequence.kind <= '+') || sequence.kind == '#') {
        // These take one more byte. If it is missing or not printable, final stays 0 and the next
        // byte is read as a piece of its own.
        end = skipControls(end);
        if (end < stream.size() && byte(end) >= 0x20 && byte(end) < 0x7f) {
            sequence.final = stream[end++];
        }
    }
    sequence.bytes = std::string_view(stream).substr(at, end - at);
    return sequence;
}

// The stream without the sequences of kFollowingXterm. Some rules depend on
// the screen, so the stream kept so far is read by an engine of the same
// size as the one compared.
std::string withoutXtermSequences(const std::string &stream, int rows, int cols) {
    std::string out;
    out.reserve(stream.size());
    // Held by pointer because it must be replaced whenever it has read a sequence that is then
    // left out.
    auto tracker = std::make_unique<TerminalEngine>(rows, cols);
    bool cursorSaved = false;
    bool savedAtRightMargin = false;
    // Where the last save went: each screen's own, the one for entering the
    // alternate screen, or none of ours.
    enum class Slot { Primary, Alternate, ForAlternate, None };
    Slot lastSave = Slot::None;
    bool inBrokenText = false;
    // Judges one sequence against the state the kept stream has led to. It either appends the
    // sequence to `out` and brings tracker and save state up to date, or leaves all of them as
    // they were.
    const auto keepIfFollowed = [&](const Sequence &sequence) {
        // These refer into the tracker, and reading a sequence changes or ends what they refer to.
        // What the rules need is therefore copied into the context before any rule runs.
        const TerminalCursor &cursor = tracker->screen().cursor();
        // endRow is one past the region's last row, hence the < in the test below.
        const CellRect region = tracker->scrollRegion();
        // The width of this cell tells whether the character under the cursor ends at the margin:
        // on 80 columns a wide one at column 78 does, as any at column 79 does.
        const TerminalCell &underCursor = tracker->screen().liveRow(cursor.row).cells[cursor.col];
        bool read = false;
        bool broke = false;
        const bool alternate = tracker->screen().altScreenActive();
        const bool alternateMode = sequence.body == "?1049";
        const Slot screenSlot = alternate ? Slot::Alternate : Slot::Primary;
        // Leaving mode 1049 takes the cursor saved on entering it; done on the primary screen it
        // has no such save to take. DECRC and mode 1048 take the one of the screen now shown.
        const Slot restoredFrom = !alternateMode ? screenSlot : alternate ? Slot::ForAlternate : Slot::None;
        // Entering mode 1049 saves for the way back, but entering it again from the alternate
        // screen gives None, and restores after that are left out. After ESC 7, CSI ? 1049 h and
        // CSI ? 1049 l, an ESC 8 is left out too, since the last save was the one for the
        // alternate screen.
        const Slot savedTo = !alternateMode ? screenSlot : alternate ? Slot::None : Slot::ForAlternate;
        const SequenceContext context{rows,
                                      cols,
                                      cursor.col,
                                      cursor.col + std::max<int>(underCursor.width, 1) >= cols,
                                      cursor.row >= region.startRow && cursor.row < region.endRow,
                                      tracker->insertMode(),
                                      cursorSaved,
                                      savedAtRightMargin,
                                      restoredFrom == Slot::None || restoredFrom != lastSave,
                                      inBrokenText,
                                      [&] {
                                          // The screen counts the wide characters it has broken,
                                          // so a changed count after the read means this sequence
                                          // broke one.
                                          const int before = tracker->screen().brokenWideCharacters();
                                          tracker->feedWithoutReplies(sequence.bytes.data(), sequence.bytes.size());
                                          read = true;
                                          broke = tracker->screen().brokenWideCharacters() != before;
                                          return broke;
                                      }};
        // any_of stops at the first match, so the rule that reads the sequence runs only when no
        // other has matched. `read` records whether it did.
        const bool matched = std::any_of(std::begin(kFollowingXterm), std::end(kFollowingXterm),
                                         [&](const auto &rule) { return rule.matches(sequence, context); });
        // The run starts with a printable character that broke a wide one and lasts as long as
        // printable characters follow. With a wide character at the line's start and "abc" printed
        // over it, a, b and c are all left out; a carriage return ends the run.
        inBrokenText = isPrintable(sequence) && (broke || (inBrokenText && matched));
        if (matched) {
            // The tracker cannot take back what it has read, so a new one reads the whole kept
            // stream again. This is the slow path, and it is taken only when the last rule
            // matched.
            if (read) {
                tracker = std::make_unique<TerminalEngine>(rows, cols);
                tracker->feedWithoutReplies(out.data(), out.size());
            }
            return;
        }
        // The last rule may already have fed the sequence, and feeding it twice would print or
        // move twice.
        if (!read) {
            tracker->feedWithoutReplies(sequence.bytes.data(), sequence.bytes.size());
        }
        // Recorded only for kept sequences. The context still holds the margin state from before
        // the sequence was read, which is the state that was saved.
        if (savesCursor(sequence)) {
            cursorSaved = true;
            savedAtRightMargin = context.cursorAtRightMargin;
            lastSave = savedTo;
        }
        // For a stray lead byte this appends the three bytes of U+FFFD in place of the one in the
        // stream.
        out += sequence.bytes;
    };
    size_t i = 0;
    while (i < stream.size()) {
        // The two readers cannot both match, since ESC is no lead byte. What neither takes passes
        // as a single byte, including the contents of title and device control strings, of which
        // escapeAt reads only the ESC and the byte after it.
        std::optional<Sequence> piece = characterAt(stream, i);
        if (!piece) {
            piece = escapeAt(stream, i);
        }
        // Taken before a stray byte is replaced below: the replacement is three bytes long, but
        // only one byte of the stream has been used.
        size_t length = piece ? piece->bytes.size() : 1;
        if (!piece) {
            const auto byte = static_cast<unsigned char>(stream[i]);
            // A stray lead byte prints its replacement only when the byte
            // after it comes, which the rules would judge too early.
            piece = byte >= 0xc2 && byte <= 0xf4 ? Sequence{"\xef\xbf\xbd", 0, {}, 0, 1}
                                                 : Sequence{std::string_view(stream).substr(i, 1), 0, {}, 0, 1};
        }
        keepIfFollowed(*piece);
        i += length;
    }
    return out;
}

TerminalColor referenceColor(const VTermColor &color) {
    // Tested first, because libvterm marks a default colour with a flag on a colour that also
    // carries a value, and that value would otherwise be compared.
    if (VTERM_COLOR_IS_DEFAULT_FG(&color) || VTERM_COLOR_IS_DEFAULT_BG(&color)) {
        return {};
    }
    if (VTERM_COLOR_IS_INDEXED(&color)) {
        // Compared as an index, not looked up in a palette, so colour 1 and an RGB colour that
        // looks the same still differ.
        return TerminalColor::indexed(color.indexed.idx);
    }
    return TerminalColor::rgb(color.rgb.red, color.rgb.green, color.rgb.blue);
}

std::string describe(TerminalColor color) {
    std::ostringstream out;
    // The casts make the small components print as numbers and not as characters.
    out << "kind " << int(color.kind) << " (" << int(color.red) << ',' << int(color.green) << ',' << int(color.blue)
        << ") ";
    return out.str();
}

// Lists the code points in hex, since marks and characters without width could not be seen in a
// message. A blank cell gives an empty text.
std::string describe(const std::u32string &chars) {
    std::ostringstream out;
    for (char32_t c : chars) {
        out << "U+" << std::hex << static_cast<uint32_t>(c) << ' ';
    }
    return out.str();
}

// The first cell that differs, or an empty text.
std::string firstDifference(TerminalEngine &ours, const ReferenceScreen &reference, int rows, int cols) {
    const TerminalCursor &cursor = ours.screen().cursor();
    // The cursor is compared before the cells, so a wrong position is reported even when the text
    // differs too.
    if (cursor.row != reference.cursor().row || cursor.col != reference.cursor().col) {
        return "cursor " + std::to_string(cursor.row) + ',' + std::to_string(cursor.col) + " vs " +
               std::to_string(reference.cursor().row) + ',' + std::to_string(reference.cursor().col);
    }
    for (int row = 0; row < rows; ++row) {
        const TerminalRow &line = ours.screen().liveRow(row);
        for (int col = 0; col < cols; ++col) {
            const TerminalCell &cell = line.cells[col];
            const VTermScreenCell ref = reference.cell(row, col);
            std::ostringstream where;
            where << "row " << row << " col " << col << ": ";
            // libvterm marks the right half of a wide character with -1 as its first character.
            const bool refContinuation = ref.chars[0] == static_cast<uint32_t>(-1);
            if (refContinuation != cell.isContinuation()) {
                return where.str() + "continuation differs";
            }
            // A right half has no text of its own, and the left half has already been compared.
            if (refContinuation) {
                continue;
            }
            std::u32string ourChars;
            // 0 is a cell never written or erased. A printed space is 0x20 and counts as text, so
            // a space on one side and a blank on the other are a difference.
            if (cell.ch != 0) {
                ourChars.push_back(cell.ch);
                if (const std::u32string *marks = line.combiningAt(col)) {
                    ourChars += *marks;
                }
            }
            std::u32string refChars;
            // A cell filled to VTERM_MAX_CHARS_PER_CELL has no 0 at its end, so the count must
            // bound the loop too.
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && ref.chars[i] != 0; ++i) {
                refChars.push_back(ref.chars[i]);
            }
            if (ourChars != refChars) {
                return where.str() + "text " + describe(ourChars) + "vs " + describe(refChars);
            }
            if (cell.width != ref.width) {
                return where.str() + "width " + std::to_string(cell.width) + " vs " + std::to_string(ref.width);
            }
            // Screen-wide reverse video is one flag for us, a flip of every cell there.
            const bool reverse = cell.reverse() != ours.reverseVideo();
            // As in xterm, an erased cell keeps the pen's colours only (libvterm
            // keeps every attribute), so a blank's attributes are not compared.
            const bool blank = ourChars.empty();
            // Underline and font are compared as numbers because they have more than two states,
            // such as the double and curly underlines of SGR 4:2 and 4:3.
            const bool attrsMatch =
                blank || (cell.bold() == bool(ref.attrs.bold) && cell.underline() == int(ref.attrs.underline) &&
                          cell.italic() == bool(ref.attrs.italic) && cell.blink() == bool(ref.attrs.blink) &&
                          reverse == bool(ref.attrs.reverse) && cell.strike() == bool(ref.attrs.strike) &&
                          cell.font() == int(ref.attrs.font));
            if (!attrsMatch) {
                std::ostringstream attrs;
                attrs << "attributes (bold underline italic blink reverse strike font) " << cell.bold()
                      << cell.underline() << cell.italic() << cell.blink() << reverse << cell.strike() << cell.font()
                      << " vs " << ref.attrs.bold << ref.attrs.underline << ref.attrs.italic << ref.attrs.blink
                      << ref.attrs.reverse << ref.attrs.strike << ref.attrs.font;
                return where.str() + attrs.str();
            }
            // Colours are compared for blanks as well; only the attributes are passed over there.
            if (cell.fg != referenceColor(ref.fg)) {
                return where.str() + "foreground " + describe(cell.fg) + "vs " + describe(referenceColor(ref.fg));
            }
            if (cell.bg != referenceColor(ref.bg)) {
                return where.str() + "background " + describe(cell.bg) + "vs " + describe(referenceColor(ref.bg));
            }
        }
    }
    // An empty text means the screens agree, and expectSameScreens asserts exactly that.
    return {};
}

// The screens as text, one line per row, wide characters as '#', marks as
// '+', other non-ASCII as '?', blanks as '.'.
char cellSymbol(char32_t base, bool marks) {
    // Marks are tested first, so an accented letter shows as '+' whatever its base. Callers deal
    // with right halves and wide characters before they ask.
    return marks ? '+' : base == 0 ? '.' : base < 0x80 ? static_cast<char>(base) : '?';
}

// Draws each right half as '~', so a wide character shows as "#~" and the columns stay in line
// with the reference's picture.
std::string screenText(TerminalEngine &ours, int rows) {
    std::string out;
    for (int row = 0; row < rows; ++row) {
        const TerminalRow &line = ours.screen().liveRow(row);
        for (size_t col = 0; col < line.cells.size(); ++col) {
            const TerminalCell &cell = line.cells[col];
            out += cell.isContinuation() ? '~'
                   : cell.width == 2     ? '#'
                                         : cellSymbol(cell.ch, line.combiningAt(int(col)));
        }
        out += '\n';
    }
    return out;
}

// Uses the same symbols as the text of our screen, so the two can be compared line by line in a
// failure message.
std::string screenText(const ReferenceScreen &reference, int rows, int cols) {
    std::string out;
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
            const VTermScreenCell cell = reference.cell(row, col);
            // A second character in the cell can only be a mark, since the first is the base.
            out += cell.chars[0] == static_cast<uint32_t>(-1) ? '~'
                   : cell.width == 2                          ? '#'
                                                              : cellSymbol(cell.chars[0], cell.chars[1] != 0);
        }
        out += '\n';
    }
    return out;
}

// Feeds the stream, without the sequences where we follow xterm, to both in
// chunks of random size and compares the screens along the way and at the
// end.
void expectSameScreens(const std::string &original, int rows, int cols, std::mt19937 &random, const std::string &name) {
    // The filtering uses the same size as the comparison, because some rules depend on where the
    // margins fall.
    const std::string stream = withoutXtermSequences(original, rows, cols);
    TerminalEngine ours(rows, cols);
    ReferenceScreen reference(rows, cols);
    std::uniform_int_distribution<size_t> chunkSize(1, kMaxReferenceWrite);
    size_t offset = 0;
    while (offset < stream.size()) {
        // The shift by 0 to 7 favours small chunks while the limit for libvterm still holds: a
        // draw of 4000 shifted by 5 gives 125 bytes. Small chunks cut sequences and characters in
        // many places.
        const size_t size = std::min(chunkSize(random) >> (random() % 8), stream.size() - offset);
        // A small draw can shift down to 0, as 3 >> 2 does. Without the minimum of 1 that round
        // would not advance.
        const std::string chunk = stream.substr(offset, std::max<size_t>(size, 1));
        ours.feed(chunk.data(), chunk.size());
        reference.feed(chunk);
        offset += chunk.size();
        // Compared after every chunk, so a failure points at a few bytes and not at the whole
        // stream.
        const std::string difference = firstDifference(ours, reference, rows, cols);
        // offset already stands behind the chunk, so its start is offset - chunk.size(). Up to 80
        // bytes before that are shown, fewer near the beginning.
        const size_t context = std::min<size_t>(offset - chunk.size(), 80);
        // A failed assertion returns from this function only, so callers must check
        // HasFatalFailure before they go on.
        ASSERT_EQ(difference, "") << name << ": differs after the chunk "
                                  << ::testing::PrintToString(chunk.substr(0, 400)) << " that followed "
                                  << ::testing::PrintToString(stream.substr(offset - chunk.size() - context, context))
                                  << "\nours:\n"
                                  << screenText(ours, rows) << "reference:\n"
                                  << screenText(reference, rows, cols);
    }
}

// Byte streams biased towards what terminals meet: text in several scripts,
// controls, cursor addressing, erasing, scrolling (also inside regions and
// margins), modes, colours, and some plain garbage.
class StreamGenerator {
public:
    // All choices come from this one engine, so a seed reported by a failing test brings its
    // stream back.
    explicit StreamGenerator(uint32_t seed) : random_(seed) {}

    std::string generate(size_t approximateSize) {
        std::string out;
        // Whole tokens are added until the size is reached, so the result can be somewhat longer
        // than asked for. A token may also be empty, which only costs another round.
        while (out.size() < approximateSize) {
            appendToken(out);
        }
        return out;
    }

private:
    // From 0 to max, both included, so number(std::size(a) - 1) can pick every entry of an array
    // a.
    int number(int max) { return static_cast<int>(random_() % static_cast<uint32_t>(max + 1)); }
    std::string params(int count, int max) {
        std::string out;
        for (int i = 0; i < count; ++i) {
            if (i > 0) {
                out += ';';
            }
            // One parameter in six is left empty, as in "5;;12", so that defaults are tried as
            // well.
            if (number(5) > 0) {
                out += std::to_string(number(max));
            }
        }
        return out;
    }

    void appendToken(std::string &out) {
        static const char *const kText[] = {
            "hello",
            "The quick brown fox ",
            "0123456789",
            "~!@#$%^&*()_+",
            "\xe4\xb8\xad\xe6\x96\x87",
            "\xf0\x9f\x98\x80",
            "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd",
            "e\xcc\x81",
            "a\xcc\x88\xcc\xa3",
            "\xef\xbd\x86\xef\xbd\x95",
            "\xce\xb3\xce\xac\xce\xbc\xce\xbc\xce\xb1",
            "caf\xc3\xa9",
            " ",
            "    ",
            "\xe2\x94\x80\xe2\x94\x82",
            "\xe2\x80\x8b",
            "\xcc\x81",
        };
        static const char *const kControls[] = {"\r", "\n", "\r\n", "\b", "\t", "\x0b", "\x0c", "\x07", "\x0e", "\x0f"};
        // The literals are split because a hex escape takes in all the hex digits that follow:
        // "\x1b7" would be one oversized character, and D, E and c are hex digits too.
        static const char *const kEscapes[] = {"\x1b"
                                               "7",
                                               "\x1b"
                                               "8",
                                               "\x1b"
                                               "D",
                                               "\x1b"
                                               "M",
                                               "\x1b"
                                               "E",
                                               "\x1b"
                                               "c",
                                               "\x1b#8",
                                               "\x1b#3",
                                               "\x1b#4",
                                               "\x1b#5",
                                               "\x1b#6",
                                               "\x1b(0",
                                               "\x1b(B",
                                               "\x1b=",
                                               "\x1b>",
                                               "\x1bH"};
        // No repeat (b) here: libvterm hangs repeating a zero-width character
        // (the engine guards against it, the reference does not); it comes
        // after a plain letter below.
        static const char kCsiFinals[] = "@ABCDEFGHIJKLMPSTXZ`adefghlmnqrsu";
        // No left/right margins (69): libvterm's own screen crashes on some
        // wide characters there.
        static const int kModes[] = {1049, 1047, 47, 6, 7, 25, 1, 2004, 1000, 1006, 5, 12};
        // Fourteen equally likely outcomes: three give text and two a general control sequence,
        // while the others have one each. 13 falls to the default.
        switch (number(13)) {
        case 0:
        case 1:
        case 2:
            out += kText[number(std::size(kText) - 1)];
            break;
        case 3:
            out += kControls[number(std::size(kControls) - 1)];
            break;
        case 4:
            out += kEscapes[number(std::size(kEscapes) - 1)];
            break;
        case 5:
        case 6:
            // sizeof counts the closing NUL, so the last final byte is at sizeof - 2. Parameters
            // up to 40 go well past the edges of the smaller screens.
            out += "\x1b[" + params(number(3), 40) + kCsiFinals[number(sizeof(kCsiFinals) - 2)];
            break;
        case 7: { // colours and attributes
            static const char *const kSgr[] = {"0",  "1",  "2",  "3",  "4",  "4:2", "4:3", "5",  "7",  "9",
                                               "11", "21", "22", "23", "24", "25",  "27",  "29", "39", "49"};
            std::string sgr = kSgr[number(std::size(kSgr) - 1)];
            switch (number(4)) {
            case 0:
                sgr += ";38;5;" + std::to_string(number(255));
                break;
            case 1:
                sgr += ";48;2;" + std::to_string(number(255)) + ';' + std::to_string(number(255)) + ';' +
                       std::to_string(number(255));
                break;
            case 2:
                // Gives 30 to 47, which includes 38 with no colour after it. hasIncompleteColor
                // then leaves that sequence out of the comparison.
                sgr += ';' + std::to_string(30 + number(17));
                break;
            case 3:
                sgr += ';' + std::to_string(90 + number(17));
                break;
            default:
                break;
            }
            out += "\x1b[" + sgr + 'm';
            break;
        }
        case 8: {
            const int mode = kModes[number(std::size(kModes) - 1)];
            // Some of these, such as 47, 1047 and resetting 7, are left out of the comparison with
            // libvterm, but the test that cuts streams still reads them.
            out += "\x1b[?" + std::to_string(mode) + (number(1) ? 'h' : 'l');
            break;
        }
        case 9: // regions, margins, protection, selective erase, repeat, cursor styles
            switch (number(6)) {
            case 0:
                // The top can lie below the bottom and both can lie past the screen, so ignored
                // and clamped regions come up too.
                out += "\x1b[" + std::to_string(number(12)) + ';' + std::to_string(number(30)) + 'r';
                break;
            case 1:
                out += "\x1b[" + std::to_string(number(40)) + ';' + std::to_string(number(90)) + 's';
                break;
            case 2:
                out += "\x1b[" + std::to_string(number(2)) + "\"q";
                break;
            case 3:
                out += "\x1b[?" + std::to_string(number(2)) + (number(1) ? 'J' : 'K');
                break;
            case 4:
                out += "x\x1b[" + std::to_string(number(30)) + 'b';
                break;
            case 5:
                out += "\x1b[" + std::to_string(number(6)) + " q";
                break;
            default:
                // Without a reset now and then, most of a stream would scroll inside whatever
                // region was set last.
                out += "\x1b[r\x1b[s";
                break;
            }
            break;
        case 10: // strings the screen must not show
            out += number(1) ? "\x1b]2;title " + std::to_string(number(99)) + "\x07"
                             : "\x1bP" + params(2, 9) + "q#0;2;0;0;0\x1b\\";
            break;
        case 11: // cursor addressing
            // Rows up to 30 and columns up to 90 pass the edges of a 24 by 80 screen, so the
            // clamping of the cursor is tried as well.
            out += "\x1b[" + std::to_string(number(30)) + ';' + std::to_string(number(90)) + 'H';
            break;
        case 12: { // garbage
            const int count = 1 + number(6);
            for (int i = 0; i < count; ++i) {
                // Any byte can come up: broken UTF-8, or an ESC that draws the start of the next
                // token into a sequence.
                out += static_cast<char>(random_() & 0xFF);
            }
            break;
        }
        default: // a long line that wraps
            // 200 letters wrap twice on 80 columns and fill a 200-column line exactly, which
            // leaves a wrap pending.
            out += std::string(static_cast<size_t>(number(200)), static_cast<char>('a' + number(25)));
            break;
        }
    }

    std::mt19937 random_;
};

// Returns an empty string when the file cannot be opened. RecordedStreamsMatchLibvtermScreen
// asserts that it is not empty, since an empty stream would compare nothing.
std::string readData(const QString &name) {
    QFile file(QStringLiteral(KORVANE_TEST_DATA_DIR "/terminal/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll().toStdString();
}

TEST(TerminalDifferential, RecordedStreamsMatchLibvtermScreen) {
    std::mt19937 random(1234);
    for (const char *name : {"bash-session.bin", "vim-session.bin", "less-session.bin", "sgr-cursor-wide.bin"}) {
        const std::string stream = readData(name);
        ASSERT_FALSE(stream.empty()) << name;
        // The random engine runs on from round to round, so each round cuts the same stream at
        // other places.
        for (int round = 0; round < 5; ++round) {
            expectSameScreens(stream, 24, 80, random, name);
            // The assertion inside expectSameScreens ends only that call, and without this check
            // the loops would go on to the next stream.
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
        }
    }
}

TEST(TerminalDifferential, RecordedStreamsMatchAtOtherSizes) {
    std::mt19937 random(99);
    for (const char *name : {"bash-session.bin", "vim-session.bin", "sgr-cursor-wide.bin"}) {
        // One size smaller and one larger than the 24 by 80 of the test before, so the same bytes
        // wrap, clamp and scroll differently.
        expectSameScreens(readData(name), 10, 37, random, name);
        expectSameScreens(readData(name), 50, 160, random, name);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

// A stream read whole and the same stream cut in two anywhere leave the
// same screen, cursor and title.
TEST(TerminalEngineChunks, AnyCutLeavesTheSameScreen) {
    // Nothing is filtered out here, because only our own engine reads the stream. It covers the
    // sequences that the comparison with libvterm leaves out.
    std::string stream = StreamGenerator(5).generate(2500);
    stream += readData("sgr-cursor-wide.bin").substr(0, 1500);
    // Adds pieces that are easily harmed by a cut: a title string, a colour written with colons
    // and an empty field, a wide character with a mark, and a repeat that depends on what was
    // printed before it.
    stream += "\x1b]2;a title\x07\x1b[38:2::1:2:3mz\xe4\xb8\xad\xcc\x81\x1b[5b";
    const int rows = 12;
    const int cols = 30;
    TerminalEngine whole(rows, cols);
    whole.feed(stream.data(), stream.size());
    // Runs from 1 to size - 1, so neither part is empty. Each cut needs a new engine that reads
    // the whole stream, which is why stream and screen are kept small.
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        TerminalEngine split(rows, cols);
        split.feed(stream.data(), cut);
        split.feed(stream.data() + cut, stream.size() - cut);
        ASSERT_EQ(split.screen().cursor(), whole.screen().cursor()) << "cut at " << cut;
        ASSERT_EQ(split.title(), whole.title());
        for (int row = 0; row < rows; ++row) {
            const TerminalRow &a = split.screen().liveRow(row);
            const TerminalRow &b = whole.screen().liveRow(row);
            // Compares the stored rows directly, marks and line information included, which is
            // stricter than firstDifference: attributes of blank cells count here.
            ASSERT_TRUE(a.cells == b.cells && a.combining == b.combining && a.lineInfo == b.lineInfo)
                << "cut at " << cut << ", row " << row;
        }
    }
}

TEST(TerminalDifferential, RandomStreamsMatchLibvtermScreen) {
    struct Size {
        int rows;
        int cols;
    };
    const Size sizes[] = {{24, 80}, {7, 13}, {40, 120}, {3, 200}};
#if defined(KORVANE_ADDRESS_SANITIZED)
    // The sanitized build runs many times slower; a fifth of the streams
    // still covers every size twice within the test's time limit.
    constexpr uint32_t kSeeds = 8;
#else
    // With four sizes taken in turn, 40 seeds run each size ten times.
    constexpr uint32_t kSeeds = 40;
#endif
    for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
        StreamGenerator generator(seed);
        // A different seed from the generator's, so that chunk sizes are not drawn from the same
        // numbers as the stream.
        std::mt19937 random(seed * 7919);
        // Seed 1 takes 7 by 13, seed 4 comes back to 24 by 80, and so on in turn.
        const Size size = sizes[seed % std::size(sizes)];
        // The seed goes into the name, so a failure message says which stream to generate again.
        expectSameScreens(generator.generate(60000), size.rows, size.cols, random, "seed " + std::to_string(seed));
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

} // namespace
