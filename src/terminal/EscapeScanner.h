#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace korvane {

// Follows the escape sequences of a byte stream fed in arbitrary chunks,
// beside libvterm, for two things libvterm 0.1.4 gets wrong:
// - operating-system commands (ESC ] number ; text, ended by BEL or ESC \):
//   libvterm loses the part that arrives before a chunk boundary, so titles
//   and directory reports are read here;
// - the repeat command (CSI count b): libvterm loops forever repeating a
//   zero-width character (or nothing, before any text), so the engine stops
//   at each one and decides. It also stops at the screen alignment test
//   (ESC # 8), which draws without changing what a repeat repeats;
// - restoring a saved cursor (ESC 8 and the private modes, among them the
//   alternate screen's): libvterm restores a position saved before
//   the screen shrank, off the screen, so the engine checks after each.
class EscapeScanner {
public:
    // `text` holds at most kMaxCommandLength bytes; `cut` says it held more.
    using CommandHandler = std::function<void(int number, std::string_view text, bool cut)>;

    explicit EscapeScanner(CommandHandler handler) : handler_(std::move(handler)) {}

    enum class Stop { None, Repeat, Alignment, CursorRestore };
    struct Result {
        size_t offset; // of the final byte of the command stopped at, or the size scanned
        Stop stop;
    };

    // Scans `data` up to the final byte of the next command to stop at
    // (that byte counts as scanned), or to its end.
    Result scan(const char *data, size_t size);

    // Only so much of a command is kept (nothing we read needs more).
    static constexpr size_t kMaxCommandLength = 4096;

private:
    enum class State { Ground, Escape, EscapeHash, ControlSequence, Command, CommandEscape };
    void dispatch();

    CommandHandler handler_;
    State state_ = State::Ground;
    bool plainParameters_ = true; // only digits and separators so far
    bool decPrivate_ = false;     // the sequence began with '?'
    bool sequenceStart_ = false;  // no byte of the sequence seen yet
    std::string buffer_;
    bool cut_ = false;
};

} // namespace korvane
