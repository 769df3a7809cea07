#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace korvane {

// Picks operating-system commands (ESC ] number ; text, ended by BEL or
// ESC \) out of a byte stream fed in arbitrary chunks. The escape engine
// loses the part of such a string that arrives before a chunk boundary, so
// titles and directory reports are read here, beside it, from the same bytes.
class OscScanner {
public:
    using Handler = std::function<void(int number, std::string_view text)>;

    explicit OscScanner(Handler handler) : handler_(std::move(handler)) {}

    void feed(const char *data, size_t size);

    // Longer commands are skipped whole (nothing we read needs more).
    static constexpr size_t kMaxLength = 4096;

private:
    enum class State { Ground, Escape, Command, CommandEscape };
    void dispatch();

    Handler handler_;
    State state_ = State::Ground;
    std::string buffer_;
    bool overflowed_ = false;
};

} // namespace korvane
