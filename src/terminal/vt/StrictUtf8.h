#pragma once

#include <cstdint>

namespace korvane::vt {

// Decodes UTF-8 one byte at a time, accepting only well-formed characters:
// no overlong forms, no surrogates, nothing past U+10FFFF. A byte that cannot
// continue the character ends it as invalid (and starts what follows).
class StrictUtf8 {
public:
    enum class Step { More, Done, Invalid };

    // The first byte of a character of two to four bytes; false for a byte
    // that starts none.
    bool start(unsigned char lead) {
        lowest_ = 0x80;
        highest_ = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf) {
            remaining_ = 1;
            codepoint_ = lead & 0x1fu;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            remaining_ = 2;
            codepoint_ = lead & 0x0fu;
            lowest_ = lead == 0xe0 ? 0xa0 : 0x80;
            highest_ = lead == 0xed ? 0x9f : 0xbf;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            remaining_ = 3;
            codepoint_ = lead & 0x07u;
            lowest_ = lead == 0xf0 ? 0x90 : 0x80;
            highest_ = lead == 0xf4 ? 0x8f : 0xbf;
        } else {
            return false;
        }
        return true;
    }

    Step next(unsigned char byte) {
        if (byte < lowest_ || byte > highest_) {
            return Step::Invalid;
        }
        codepoint_ = (codepoint_ << 6) | (byte & 0x3fu);
        lowest_ = 0x80;
        highest_ = 0xbf;
        return --remaining_ == 0 ? Step::Done : Step::More;
    }

    char32_t codepoint() const { return codepoint_; }
    // C1 controls (U+0080 to U+009F) written as UTF-8.
    bool isC1Control() const { return codepoint_ >= 0x80 && codepoint_ <= 0x9f; }

private:
    char32_t codepoint_ = 0;
    int remaining_ = 0;
    unsigned char lowest_ = 0x80;
    unsigned char highest_ = 0xbf;
};

} // namespace korvane::vt
