#pragma once

#include "terminal/EngineInputFilter.h"
#include "terminal/EscapeScanner.h"
#include "terminal/TerminalScreen.h"

#include <vterm.h>

#include <functional>
#include <string>
#include <string_view>

namespace korvane {

// The escape-sequence engine: libvterm's state machine (parsing, modes,
// cursor, replies to queries, keyboard and mouse encoding) drawing into our
// own TerminalScreen. Everything the engine wants to send to the program
// (replies, encoded keys, pastes, mouse reports) leaves through the output
// handler.
class TerminalEngine {
public:
    struct Handlers {
        std::function<void(const char *bytes, size_t size)> output;
        std::function<void(const std::string &title)> title;
        std::function<void(const std::string &directory)> directory; // OSC 7 text, as sent
        std::function<void()> bell;
    };

    // Mouse reporting the program asked for.
    enum class MouseMode { None, Click, Drag, Move };

    TerminalEngine(int rows, int cols, int scrollbackLimit = 10000);
    ~TerminalEngine();
    TerminalEngine(const TerminalEngine &) = delete;
    TerminalEngine &operator=(const TerminalEngine &) = delete;

    void setHandlers(Handlers handlers) { handlers_ = std::move(handlers); }

    // Interprets program output. Replies it provokes go to the output handler.
    void feed(const char *data, size_t size);
    // Interprets text as if the program had printed it; replies it provokes
    // are dropped.
    void feedWithoutReplies(const char *data, size_t size);
    void resize(int rows, int cols);

    TerminalScreen &screen() { return screen_; }
    const TerminalScreen &screen() const { return screen_; }
    const std::string &title() const { return title_; }
    MouseMode mouseMode() const { return mouseMode_; }
    bool reverseVideo() const { return reverseVideo_; }
    bool bracketedPaste();

    // Input encoding (results go to the output handler).
    void key(VTermKey key, VTermModifier modifiers);
    void character(uint32_t codepoint, VTermModifier modifiers);
    void paste(std::string_view text); // bracketed when the program asked for it
    void mouseMove(int row, int col, VTermModifier modifiers);
    void mouseButton(int button, bool pressed, VTermModifier modifiers);
    void focusChanged(bool focused);

    // Largest piece handed to libvterm at once: bigger single writes overflow
    // its stack in the Debian build.
    static constexpr size_t kMaxWrite = 4096;
    // A double-width line on a one-column screen has no room for the
    // cursor (libvterm moves it to column -1), so the screen is never
    // narrower than this.
    static constexpr int kMinColumns = 2;
    // Longer window titles are cut to this many bytes.
    static constexpr size_t kMaxTitleLength = 1024;

private:
    static int onPutGlyph(VTermGlyphInfo *info, VTermPos pos, void *user);
    static int onMoveCursor(VTermPos pos, VTermPos oldpos, int visible, void *user);
    static int onScrollRect(VTermRect rect, int downward, int rightward, void *user);
    static int onMoveRect(VTermRect dest, VTermRect src, void *user);
    static int onErase(VTermRect rect, int selective, void *user);
    static int onInitPen(void *user);
    static int onSetPenAttr(VTermAttr attr, VTermValue *value, void *user);
    static int onSetTermProp(VTermProp prop, VTermValue *value, void *user);
    static int onBell(void *user);
    static int onResize(int rows, int cols, VTermPos *delta, void *user);
    static int onSetLineInfo(int row, const VTermLineInfo *newInfo, const VTermLineInfo *oldInfo, void *user);
    static void onOutput(const char *bytes, size_t size, void *user);

    void handleCommand(int number, std::string_view text, bool cut);
    void write(const char *data, size_t size);
    void keepCursorOnScreen();

    VTerm *vt_ = nullptr;
    VTermState *state_ = nullptr;
    TerminalScreen screen_;
    EngineInputFilter inputFilter_;
    EscapeScanner scanner_;
    // What libvterm would repeat is zero-width; so it is before any text.
    bool lastGlyphZeroWidth_ = true;
    bool aligning_ = false; // while the alignment test draws
    Handlers handlers_;
    std::string title_;
    MouseMode mouseMode_ = MouseMode::None;
    bool reverseVideo_ = false;
    bool dropOutput_ = false;
    std::string *captured_ = nullptr; // set while probing a mode through the encoder
};

} // namespace korvane
