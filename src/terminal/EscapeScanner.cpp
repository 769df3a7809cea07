/*
 * Walks the stream with a state machine that remembers its place between calls and reports in two
 * ways. Operating-system commands are collected in `buffer_` and handed to the handler by
 * `dispatch` while the scan goes on. Commands the engine must look at end the scan early, and the
 * caller resumes with the byte after the returned offset.
 */
#include "terminal/EscapeScanner.h"

#include <algorithm>
#include <cstring>

namespace korvane {

namespace {
constexpr char kEsc = 0x1b;
constexpr char kBel = 0x07;
constexpr char kCan = 0x18;
constexpr char kSub = 0x1a;
} // namespace

// The state has already moved past the byte at the returned offset, so that byte must not be
// scanned again. For a, b, ESC, [, 3, b the offset is 5.
EscapeScanner::Result EscapeScanner::scan(const char *data, size_t size) {
    const char *p = data;
    const char *end = data + size;
    while (p < end) {
        switch (state_) {
        case State::Ground: {
            const void *esc = std::memchr(p, kEsc, static_cast<size_t>(end - p));
            if (!esc) {
                return {size, Stop::None};
            }
            p = static_cast<const char *>(esc) + 1;
            state_ = State::Escape;
            break;
        }
        case State::Escape:
            if (*p == ']') {
                state_ = State::Command;
                buffer_.clear();
                cut_ = false;
            } else if (*p == '[') {
                state_ = State::ControlSequence;
                plainParameters_ = true;
                decPrivate_ = false;
                sequenceStart_ = true;
            } else if (*p == '#') {
                state_ = State::EscapeHash;
            } else if (*p == '8') {
                state_ = State::Ground;
                return {static_cast<size_t>(p - data), Stop::CursorRestore};
            } else if (*p != kEsc) {
                state_ = State::Ground;
            }
            ++p;
            break;
        case State::EscapeHash:
            state_ = *p == kEsc ? State::Escape : State::Ground;
            if (*p++ == '8') {
                return {static_cast<size_t>(p - 1 - data), Stop::Alignment};
            }
            break;
        case State::ControlSequence: {
            const unsigned char c = static_cast<unsigned char>(*p++);
            // A question mark counts only as the first byte: CSI ? 1049 h stops the scan, CSI 4 h
            // does not.
            decPrivate_ = decPrivate_ || (sequenceStart_ && c == '?');
            sequenceStart_ = false;
            if (c >= 0x40 && c <= 0x7e) {
                state_ = State::Ground;
                const size_t offset = static_cast<size_t>(p - 1 - data);
                if (c == 'b' && plainParameters_) {
                    return {offset, Stop::Repeat};
                }
                if ((c == 'h' || c == 'l') && decPrivate_) {
                    return {offset, Stop::CursorRestore};
                }
            } else if (c == static_cast<unsigned char>(kEsc)) {
                state_ = State::Escape;
            } else if (c == static_cast<unsigned char>(kCan) || c == static_cast<unsigned char>(kSub)) {
                state_ = State::Ground;
            } else if (c >= 0x20 && !(c >= '0' && c <= ';')) {
                plainParameters_ = false; // a leader or an intermediate: not a plain repeat
            }
            break;
        }
        case State::Command: {
            const char *stop = p;
            while (stop < end && *stop != kBel && *stop != kEsc && *stop != kCan && *stop != kSub) {
                ++stop;
            }
            const size_t length = static_cast<size_t>(stop - p);
            // `buffer_` never exceeds the limit, so the subtraction can't wrap. With 4090 bytes
            // held and 10 more arriving, 6 are taken and `cut_` is set.
            const size_t take = std::min(length, kMaxCommandLength - buffer_.size());
            buffer_.append(p, take);
            cut_ = cut_ || take < length;
            p = stop;
            if (p == end) {
                return {size, Stop::None};
            }
            if (*p == kBel) {
                dispatch();
                state_ = State::Ground;
            } else if (*p == kEsc) {
                // This ESC may be the first half of ESC \, whose second half may come only with
                // the next chunk.
                state_ = State::CommandEscape;
            } else {
                state_ = State::Ground; // cancelled
            }
            ++p;
            break;
        }
        // Only the backslash is consumed here. Another byte stays at `p` and is read again as the
        // one after an ESC, and the collected text is not dispatched.
        case State::CommandEscape:
            if (*p == '\\') {
                dispatch();
                state_ = State::Ground;
                ++p;
            } else {
                // Any other escape ends the string unfinished and starts anew.
                state_ = State::Escape;
            }
            break;
        }
    }
    return {size, Stop::None};
}

// Splits "0;title" into 0 and "title". A command without a number and a semicolon is ignored, as
// is one with more than six digits, a bound that also keeps `number` from overflowing. The text is
// a view into `buffer_`, which the next command overwrites, so a handler must copy what it keeps.
void EscapeScanner::dispatch() {
    int number = 0;
    size_t i = 0;
    while (i < buffer_.size() && i < 6 && buffer_[i] >= '0' && buffer_[i] <= '9') {
        number = number * 10 + (buffer_[i] - '0');
        ++i;
    }
    if (i == 0 || i >= buffer_.size() || buffer_[i] != ';') {
        return;
    }
    handler_(number, std::string_view(buffer_).substr(i + 1), cut_);
}

} // namespace korvane
