#pragma once

#include "terminal/TerminalColorTable.h"
#include "terminal/TerminalKeyboard.h"
#include "terminal/TerminalScreen.h"
#include "terminal/vt/VtParser.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// The escape-sequence engine: our parser and state machine (modes, cursor,
// margins, tab stops, character sets, replies to queries) drawing into our
// own TerminalScreen, and the encoder of keys, pastes, mouse and focus
// reports under the same modes. Everything the engine wants to send to the
// program (replies, encoded keys, pastes, mouse reports) leaves through the
// output handler, except its replies to queries when a reply handler is set.
class TerminalEngine : private vt::ParserEvents {
public:
    struct Handlers {
        std::function<void(const char *bytes, size_t size)> output;
        std::function<void(const std::string &title)> title;
        std::function<void(const std::string &directory)> directory; // OSC 7 text, as sent
        std::function<void()> bell;
        // What the terminal answers a query with on its own (reports,
        // attributes, colours, settings): nothing the user sent.
        std::function<void(const char *bytes, size_t size)> reply;
    };

    // Mouse reporting the program asked for.
    enum class MouseMode { None, Click, Drag, Move };

    TerminalEngine(int rows, int cols, int scrollbackLimit = 10000);
    ~TerminalEngine() override;
    TerminalEngine(const TerminalEngine &) = delete;
    TerminalEngine &operator=(const TerminalEngine &) = delete;

    void setHandlers(Handlers handlers) { handlers_ = std::move(handlers); }

    // Interprets program output. Replies it provokes go to the reply handler,
    // or to the output handler when there is none.
    void feed(const char *data, size_t size);
    // Interprets text as if the program had printed it; replies it provokes
    // are dropped.
    void feedWithoutReplies(const char *data, size_t size);
    void resize(int rows, int cols);

    // The colours the screen is drawn in; colour queries are answered from
    // them.
    TerminalColorTable &colors() { return colors_; }
    const TerminalColorTable &colors() const { return colors_; }
    TerminalScreen &screen() { return screen_; }
    const TerminalScreen &screen() const { return screen_; }
    const std::string &title() const { return title_; }
    MouseMode mouseMode() const { return mouseMode_; }
    bool reverseVideo() const { return reverseVideo_; }
    bool bracketedPaste() const { return bracketedPaste_; }
    bool insertMode() const { return insertMode_; }
    // Whether the keypad sends application sequences (DECKPAM).
    bool applicationKeypad() const { return applicationKeypad_; }
    // The rows and columns scrolling and line editing keep to.
    CellRect scrollRegion() const { return CellRect{top_, bottom_, marginLeft(), marginRight()}; }

    // Input encoding (results go to the output handler). Modifiers are
    // KeyModifier bits.
    void key(TerminalKey key, uint8_t modifiers);
    void character(char32_t codepoint, uint8_t modifiers);
    void paste(std::string_view text); // bracketed when the program asked for it
    // The pointer is over a cell: reported while a button drags, or always,
    // as the program asked.
    void mouseMove(int row, int col, uint8_t modifiers);
    // Buttons 1 to 3, and 4 to 7 for the wheel (presses only).
    void mouseButton(int button, bool pressed, uint8_t modifiers);
    void focusChanged(bool focused);
    KeyboardModes keyboardModes() const { return {applicationCursor_, applicationKeypad_, newlineMode_}; }

    // A double-width line on a one-column screen has no room for the
    // cursor, so the screen is never narrower than this.
    static constexpr int kMinColumns = 2;
    // Longer window titles are cut to this many bytes.
    static constexpr size_t kMaxTitleLength = 1024;

private:
    enum class Charset : uint8_t { Ascii, LineDrawing, British };

    // What DECSC (and the alternate screen's cursor modes) keep.
    struct SavedCursor {
        int row = 0;
        int col = 0;
        bool pendingWrap = false;
        TerminalCell pen;
        bool protectedPen = false;
        std::array<Charset, 4> charsets{};
        int shiftedIn = 0;
    };

    // The last character printed, for joining marks to it and for REP.
    struct LastGlyph {
        int row = 0;
        int col = 0;
        int width = 0;
        int marks = 0;
        char32_t chars[7] = {}; // a base character, up to five marks, a terminator
        bool repeatable = false;
    };

    // --- parser events ---
    void printAscii(std::string_view run) override;
    void print(char32_t codepoint) override;
    void execute(char control) override;
    void escape(std::string_view intermediates, char final) override;
    void controlSequence(const vt::ControlSequence &sequence) override;
    void command(int number, std::string_view text, bool cut, bool bell) override;
    void statusRequest(std::string_view setting) override;

    // --- actions ---
    void putCharacter(char32_t codepoint, int width);
    void putGlyph(const char32_t *chars, int width);
    void joinMark(char32_t mark);
    void repeatLastCharacter(int count);
    void lineFeed();
    // The automatic wrap at the right margin: the next row continues the line.
    void wrapLine();
    // A character is written at `col` of the cursor's row.
    void startLineAt(int col);
    void reverseLineFeed();
    void tab(int count, int direction);
    void scroll(CellRect rect, int downward, int rightward);
    void eraseInDisplay(int mode, bool selective);
    void eraseInLine(int mode, bool selective);
    void eraseCharacters(int count);
    void setPrivateMode(int mode, bool on);
    void setAnsiMode(int mode, bool on);
    void selectGraphicRendition(const vt::ControlSequence &sequence);
    int selectColor(const vt::ControlSequence &sequence, int index, TerminalColor &color);
    void setScrollRegion(int top, int bottom);
    void setLeftRightMargins(int left, int right);
    void setLineWidth(uint8_t info);
    void alignmentTest();
    void saveCursor(SavedCursor &into) const;
    void restoreCursor(const SavedCursor &from);
    // What DECSC saved on the screen now shown.
    SavedCursor &screenSaved() { return screen_.altScreenActive() ? savedAlternate_ : savedPrimary_; }
    void answerModeRequest(int mode, bool isPrivate);
    void answerColorQuery(int number, std::string_view text, bool bell);
    std::string graphicRendition() const;
    int modeState(int mode, bool isPrivate) const;
    void switchScreen(bool alternate, bool clear);
    void reset();
    void softReset();
    void resetTabStops();
    void reply(const std::string &text);
    void send(const std::string &bytes);
    void reportMouse(int code, bool pressed, uint8_t modifiers);
    void moveTo(int row, int col); // clamped like a cursor addressing command
    void clampCursor();

    int rowWidth(int row) const;
    int marginLeft() const { return leftRightMarginMode_ ? left_ : 0; }
    int marginRight() const { return leftRightMarginMode_ ? right_ : screen_.cols(); }
    char32_t translate(char32_t codepoint) const;

    TerminalScreen screen_;
    TerminalColorTable colors_;
    vt::Parser parser_;
    Handlers handlers_;
    std::string title_;

    int row_ = 0;
    int col_ = 0;
    bool pendingWrap_ = false;
    // Moves of the cursor from row to row, and the row the last wrap brought
    // it to with the count then: whether a line written at a row's start
    // goes on with the line above.
    uint32_t lineMoves_ = 0;
    uint32_t wrapLineMoves_ = 0;
    int wrapRow_ = -1;
    int top_ = 0;
    int bottom_ = 0; // exclusive
    int left_ = 0;
    int right_ = 0; // exclusive
    bool autowrap_ = true;
    bool originMode_ = false;
    bool insertMode_ = false;
    bool newlineMode_ = false;
    bool leftRightMarginMode_ = false;
    bool reverseVideo_ = false;
    bool bracketedPaste_ = false;
    bool protectedPen_ = false;
    // After SPA the protected cells also resist ED, EL and ECH, not only the
    // selective erases; DECSCA returns to the selective-only kind.
    bool guardedAreas_ = false;
    bool applicationCursor_ = false;
    bool applicationKeypad_ = false;
    bool focusReports_ = false;
    int mouseEncoding_ = 0; // 0, or the mode that chose it: 1005, 1006 or 1015
    MouseMode mouseMode_ = MouseMode::None;
    std::array<Charset, 4> charsets_{};
    int shiftedIn_ = 0; // the set SI/SO selected into GL
    std::vector<uint8_t> tabStops_;
    // Each screen keeps its own DECSC cursor, so a full-screen program saving
    // one leaves the shell's alone; mode 1049 saves and restores through the
    // normal screen's.
    SavedCursor savedPrimary_;
    SavedCursor savedAlternate_;
    LastGlyph last_;

    // Mouse buttons held (bit 0: button 1) and the cell last reported.
    int mouseButtons_ = 0;
    int mouseRow_ = 0;
    int mouseCol_ = 0;
    bool dropOutput_ = false;
};

} // namespace korvane
