/*
 * Sorts program output byte by byte with a state machine whose state outlives each call, so a
 * sequence or character may be split between chunks at any point. `filter` gives every byte to the
 * branch or method for the current state, and those append to `kept_` what may go on. Unfinished
 * escapes wait in `sequence_` and unfinished characters in `character_`. A method that meets a
 * byte belonging to something else sets the state first and then passes the byte on to `ground` or
 * `escape`, so it is judged afresh.
 */
#include "terminal/EngineInputFilter.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace korvane {

namespace {
constexpr char kEscape = '\x1b';
constexpr char kCancel = '\x18';
constexpr char kSubstitute = '\x1a';
constexpr char kDelete = '\x7f';
constexpr std::string_view kReplacement = "\xef\xbf\xbd"; // U+FFFD
// A number of this many digits is past kMaxParameterValue whatever follows.
constexpr size_t kMaxDigits = 6;

unsigned char unsignedOf(char byte) {
    return static_cast<unsigned char>(byte);
}
bool isDigit(char byte) {
    return byte >= '0' && byte <= '9';
}
bool isIntermediate(char byte) {
    return byte >= 0x20 && byte <= 0x2f;
}
bool isFinal(char byte) {
    return byte >= 0x40 && byte <= 0x7e;
}
bool isHigh(char byte) {
    return unsignedOf(byte) >= 0x80;
}
bool isCancel(char byte) {
    return byte == kCancel || byte == kSubstitute;
}
// A C0 control that runs where it stands, even inside an escape.
bool isPlainControl(char byte) {
    return unsignedOf(byte) < 0x20 && byte != kEscape && !isCancel(byte);
}
// ORs the bytes together, so a single one with its top bit set shows in `any`. Controls other than
// ESC count as plain, just as `ground` would keep them.
bool isPlainAscii(const char *data, size_t size) {
    unsigned char any = 0;
    for (size_t i = 0; i < size; ++i) {
        any |= unsignedOf(data[i]);
    }
    return any < 0x80 && std::memchr(data, kEscape, size) == nullptr;
}
} // namespace

void EngineInputFilter::setScreenSize(int rows, int cols) {
    // Each side counts as at least 1, so the limit never falls below one cell. A screen of 24 by
    // 80 gives 1920.
    maxRepeat_ = std::max(rows, 1) * std::max(cols, 1);
}

std::string_view EngineInputFilter::filter(const char *data, size_t size) {
    // The shortcut needs Ground: in any other state even plain letters may belong to something
    // begun in an earlier chunk.
    if (state_ == State::Ground && isPlainAscii(data, size)) {
        return {data, size};
    }
    // Only the output starts empty. `sequence_` and `character_` stay, since they may hold the
    // start of something this chunk completes.
    kept_.clear();
    for (size_t i = 0; i < size; ++i) {
        const char byte = data[i];
        switch (state_) {
        case State::Ground:
            ground(byte);
            break;
        case State::Utf8:
            continueCharacter(byte);
            break;
        case State::Escape:
            escape(byte);
            break;
        case State::EscapeIntermediate:
            escapeIntermediate(byte);
            break;
        case State::ControlSequence:
            controlSequence(byte);
            break;
        // Nothing is kept in this state, so the whole string vanishes however long it is and
        // however many chunks it spans.
        case State::String:
            if (byte == kEscape) {
                state_ = State::StringEscape;
            } else if (isCancel(byte)) {
                state_ = State::Ground;
            }
            break;
        case State::StringEscape:
            if (byte == '\\') {
                state_ = State::Ground;
            } else {
                // The string is over; the ESC starts what follows.
                state_ = State::Escape;
                escape(byte);
            }
            break;
        }
    }
    return kept_;
}

void EngineInputFilter::ground(char byte) {
    if (byte == kEscape) {
        state_ = State::Escape; // held until the next byte shows what it starts
    } else if (isHigh(byte)) {
        startCharacter(unsignedOf(byte));
    } else {
        kept_.push_back(byte);
    }
}

void EngineInputFilter::startCharacter(unsigned char lead) {
    // The state is still Ground here, so a byte that can't lead a character costs one U+FFFD and
    // the next byte is read normally.
    if (!utf8_.start(lead)) {
        kept_ += kReplacement;
        return;
    }
    character_.assign(1, static_cast<char>(lead));
    state_ = State::Utf8;
}

void EngineInputFilter::continueCharacter(char byte) {
    const vt::StrictUtf8::Step step = utf8_.next(unsignedOf(byte));
    if (step == vt::StrictUtf8::Step::Invalid) {
        kept_ += kReplacement; // the character is cut short
        state_ = State::Ground;
        // The byte that broke the character isn't part of it and may be an ESC, a letter or a new
        // lead, so it is read again from Ground instead of being lost.
        ground(byte);
        return;
    }
    character_.push_back(byte);
    if (step == vt::StrictUtf8::Step::Done) {
        state_ = State::Ground;
        if (!utf8_.isC1Control()) {
            kept_ += character_; // C1 controls are dropped
        }
    }
}

// After an ESC, which is held back.
void EngineInputFilter::escape(char byte) {
    if (byte == 'P') {
        state_ = State::String;
    } else if (byte == '[') {
        sequence_.assign({kEscape, '['});
        separators_ = 0;
        inDigits_ = false;
        state_ = State::ControlSequence;
    } else if (byte == kEscape || byte == kDelete) {
        // Another ESC starts anew; DEL is nothing.
    } else if (isCancel(byte)) {
        state_ = State::Ground;
    } else if (isPlainControl(byte)) {
        // The control goes out while the ESC is still held, so it overtakes the escape: ESC, LF, c
        // leaves as LF, ESC, c.
        kept_.push_back(byte);
    } else if (isIntermediate(byte)) {
        sequence_.assign({kEscape, byte});
        state_ = State::EscapeIntermediate;
    } else if (isHigh(byte)) {
        state_ = State::Ground; // not an escape after all
        ground(byte);
    } else {
        // ESC ] leaves this way too, so the text of an operating-system command is then filtered
        // as ordinary Ground text.
        kept_.push_back(kEscape);
        kept_.push_back(byte);
        state_ = State::Ground;
    }
}

// After an ESC and intermediates, held in sequence_.
void EngineInputFilter::escapeIntermediate(char byte) {
    if (byte == '[' || byte == ']' || byte == 'P') {
        // libvterm ignores the intermediates before these.
        state_ = State::Escape;
        // `sequence_` isn't written out on this path: ESC, space, ] leaves as plain ESC ].
        escape(byte);
    } else if (byte == kEscape) {
        state_ = State::Escape;
    } else if (isCancel(byte)) {
        state_ = State::Ground;
    } else if (isPlainControl(byte)) {
        kept_.push_back(byte);
    } else if (byte == kDelete) {
        // nothing
    } else if (isIntermediate(byte)) {
        // Intermediates past the limit are dropped, but the escape still ends at its final byte.
        if (sequence_.size() < kMaxSequenceLength) {
            sequence_.push_back(byte);
        }
    } else if (isHigh(byte)) {
        state_ = State::Ground;
        ground(byte);
    } else {
        kept_ += sequence_;
        kept_.push_back(byte);
        state_ = State::Ground;
    }
}

// Inside a control sequence, held in sequence_ until its final byte.
void EngineInputFilter::controlSequence(char byte) {
    // The separator is counted before the test below, so the sixteenth is itself dropped: 15
    // separators and the 16 parameters around them remain.
    if (byte == ';' || byte == ':') {
        ++separators_;
    }
    if (byte >= '0' && byte <= '?' && separators_ >= kMaxParameters) {
        return; // a parameter libvterm has no room for
    }
    if (isDigit(byte)) {
        appendParameterDigit(byte);
    } else if (isFinal(byte)) {
        finishControlSequence(byte);
    } else if (byte == kEscape) {
        state_ = State::Escape; // the sequence is abandoned
    } else if (isCancel(byte)) {
        state_ = State::Ground;
    } else if (isPlainControl(byte)) {
        // `inDigits_` is left alone, so a number goes on after the control: 3, LF, 1 still reads
        // as 31.
        kept_.push_back(byte); // runs now, as libvterm would run it
    } else if (byte == kDelete) {
        // nothing
    } else if (isHigh(byte)) {
        state_ = State::Ground; // libvterm abandons the sequence too
        ground(byte);
    } else {
        // Whatever is not a digit closes the current number, so the next digit opens a new one.
        inDigits_ = false;
        if (sequence_.size() < kMaxSequenceLength) {
            sequence_.push_back(byte);
        }
    }
}

void EngineInputFilter::appendParameterDigit(char digit) {
    if (!inDigits_) {
        // A full sequence takes no new number, and `inDigits_` stays false. A number already begun
        // may still grow to `kMaxDigits`.
        if (sequence_.size() >= kMaxSequenceLength) {
            return;
        }
        inDigits_ = true;
        digitsStart_ = sequence_.size();
        sequence_.push_back(digit);
    } else if (sequence_.size() - digitsStart_ == 1 && sequence_.back() == '0') {
        sequence_.back() = digit; // a leading zero adds nothing
    } else if (sequence_.size() - digitsStart_ < kMaxDigits) {
        sequence_.push_back(digit);
    }
}

// Copies the held sequence to `kept_`, rewriting each run of digits as its capped value. On a 24
// by 80 screen CSI 99999 b becomes CSI 1920 b, while CSI 99999 ; 5 H becomes CSI 65535 ; 5 H. An
// omitted parameter has no digits and stays omitted.
void EngineInputFilter::finishControlSequence(char final) {
    const int cap = final == 'b' ? std::min(maxRepeat_, kMaxParameterValue) : kMaxParameterValue;
    const size_t size = sequence_.size();
    for (size_t i = 0; i < size;) {
        if (!isDigit(sequence_[i])) {
            kept_.push_back(sequence_[i++]);
            continue;
        }
        int value = 0;
        const size_t start = i;
        while (i < size && isDigit(sequence_[i])) {
            ++i;
        }
        // At most six digits were kept, so the value fits an int.
        std::from_chars(sequence_.data() + start, sequence_.data() + i, value);
        kept_ += std::to_string(std::min(value, cap));
    }
    kept_.push_back(final);
    state_ = State::Ground;
}

} // namespace korvane
