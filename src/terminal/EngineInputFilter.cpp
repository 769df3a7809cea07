#include "terminal/EngineInputFilter.h"

#include <cstring>

namespace korvane {

namespace {
constexpr char kEscape = '\x1b';
constexpr char kCancel = '\x18';
constexpr char kSubstitute = '\x1a';
constexpr char kC1Lead = '\xc2'; // first byte of U+0080 to U+00BF

bool isC1Trail(char byte) { return static_cast<unsigned char>(byte) >= 0x80 && static_cast<unsigned char>(byte) <= 0x9f; }
} // namespace

std::string_view EngineInputFilter::filter(const char *data, size_t size) {
    // Most chunks hold neither.
    if (state_ == State::Ground && std::memchr(data, kEscape, size) == nullptr &&
        std::memchr(data, kC1Lead, size) == nullptr) {
        return {data, size};
    }
    kept_.clear();
    for (size_t i = 0; i < size; ++i) {
        const char byte = data[i];
        switch (state_) {
        case State::Ground:
            ground(byte);
            break;
        case State::Lead:
            state_ = State::Ground;
            if (!isC1Trail(byte)) {
                kept_.push_back(kC1Lead);
                ground(byte);
            }
            break;
        case State::Escape:
            if (byte == 'P') {
                state_ = State::String;
            } else if (byte == '[') {
                kept_.push_back(kEscape);
                kept_.push_back(byte);
                separators_ = 0;
                state_ = State::ControlSequence;
            } else {
                kept_.push_back(kEscape);
                state_ = State::Ground;
                ground(byte);
            }
            break;
        case State::ControlSequence:
            if (byte == ';' || byte == ':') {
                ++separators_;
            }
            if (byte >= '0' && byte <= '?' && separators_ >= kMaxParameters) {
                break; // a parameter libvterm has no room for
            }
            if (byte >= '@' && byte <= '~') {
                state_ = State::Ground;
                kept_.push_back(byte);
            } else if (byte == kEscape || byte == kC1Lead) {
                state_ = State::Ground; // the sequence is abandoned
                ground(byte);
            } else {
                kept_.push_back(byte);
            }
            break;
        case State::String:
            if (byte == kEscape) {
                state_ = State::StringEscape;
            } else if (byte == kCancel || byte == kSubstitute) {
                state_ = State::Ground;
            }
            break;
        case State::StringEscape:
            if (byte == '\\') {
                state_ = State::Ground;
            } else if (byte == 'P') {
                state_ = State::String;
            } else {
                // The string is over; the ESC starts what follows.
                kept_.push_back(kEscape);
                state_ = State::Ground;
                ground(byte);
            }
            break;
        }
    }
    return kept_;
}

void EngineInputFilter::ground(char byte) {
    if (byte == kEscape) {
        state_ = State::Escape; // held until the next byte shows what it starts
    } else if (byte == kC1Lead) {
        state_ = State::Lead; // held until the next byte shows whether it is a C1 control
    } else {
        kept_.push_back(byte);
    }
}

} // namespace korvane
