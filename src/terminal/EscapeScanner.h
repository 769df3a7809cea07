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
//   zero-width character, so the engine stops at each one and decides.
class EscapeScanner {
public:
    using CommandHandler = std::function<void(int number, std::string_view text)>;

    explicit EscapeScanner(CommandHandler handler) : handler_(std::move(handler)) {}

    // Scans `data` up to the final byte of the next repeat command. Returns
    // its offset (the byte counts as scanned), or `size` when there is none.
    size_t scanToRepeat(const char *data, size_t size);

    // Longer commands are skipped whole (nothing we read needs more).
    static constexpr size_t kMaxCommandLength = 4096;

private:
    enum class State { Ground, Escape, ControlSequence, Command, CommandEscape };
    void dispatch();

    CommandHandler handler_;
    State state_ = State::Ground;
    bool plainParameters_ = true; // only digits and separators so far
    std::string buffer_;
    bool overflowed_ = false;
};

} // namespace korvane
