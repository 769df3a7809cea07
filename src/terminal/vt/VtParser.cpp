/*
 * Turns the bytes a program writes to the terminal into calls on events_: runs of ASCII, single
 * characters, control bytes, escapes, control sequences, numbered commands and status requests.
 * feed() dispatches on state_, which survives between calls together with the partly read
 * sequence, so a sequence may be split between chunks at any byte. In Ground, text goes straight
 * out and an ESC is first tried by a fast reader that needs the whole control sequence in the
 * chunk, then handed to the state machine. A byte that cannot belong to what is being read is fed
 * again once state_ is back at Ground. The buffers are cleared when a new sequence opens, not when
 * the old one ends.
 */
#include "terminal/vt/VtParser.h"

#include <algorithm>

namespace korvane::vt {

namespace {
constexpr unsigned char kEscape = 0x1b;
constexpr unsigned char kBell = 0x07;
// Cancel and substitute abandon an escape, sequence, command or string under way without an event;
// in Ground they are executed like other control bytes.
constexpr unsigned char kCancel = 0x18;
constexpr unsigned char kSubstitute = 0x1a;
constexpr unsigned char kDelete = 0x7f;
constexpr char32_t kReplacement = 0xfffd;

bool isPrintableAscii(unsigned char byte) {
    return byte >= 0x20 && byte < 0x7f;
}
bool isIntermediate(unsigned char byte) {
    return byte >= 0x20 && byte <= 0x2f;
}
bool isFinal(unsigned char byte) {
    return byte >= 0x40 && byte <= 0x7e;
}
bool isStringOpener(unsigned char byte) {
    return byte == 'P' || byte == 'X' || byte == '^' || byte == '_';
}

// A control sequence that lies whole in the chunk and holds nothing but an
// optional leader, parameters and the final byte (nearly every colour and
// cursor movement) is read here in one loop; `p` is just past the ESC.
// Returns where it ends, or nullptr (having changed nothing the state
// machine depends on) for anything else, which the state machine then reads
// from the ESC on.
const char *wholeControlSequence(const char *p, const char *end, ControlSequence &s, ParserEvents &events) {
    // `p` is a copy, so a nullptr return leaves the caller's position just past the ESC. What has
    // been written to `s` by then is harmless, because startControlSequence() clears it before the
    // state machine fills it.
    if (p == end || *p != '[') {
        return nullptr;
    }
    ++p;
    s.leader = 0;
    s.intermediate = 0;
    s.intermediateCount = 0;
    s.count = 0;
    s.colonAfter = 0;
    if (p < end && *p >= '<' && *p <= '?') {
        s.leader = *p++;
    }
    bool inParameter = false;
    while (p < end) {
        const auto byte = static_cast<unsigned char>(*p++);
        if (byte >= '0' && byte <= '9') {
            if (!inParameter) {
                if (s.count >= ControlSequence::kMaxParameters) {
                    return nullptr;
                }
                inParameter = true;
                s.values[s.count++] = 0;
            }
            int32_t &value = s.values[s.count - 1];
            // Clamping at each digit keeps a long run of digits from growing the value without
            // limit.
            value = std::min(value * 10 + (byte - '0'), ControlSequence::kMaxValue);
        } else if (byte == ';' || byte == ':') {
            if (!inParameter) {
                if (s.count >= ControlSequence::kMaxParameters) {
                    return nullptr;
                }
                s.values[s.count++] = ControlSequence::kOmitted;
            }
            if (byte == ':') {
                // Bit n says that parameter n was followed by a colon: "4:3m" gives the values 4
                // and 3 with bit 0 set, while "4;3m" gives the same values with no bit set.
                s.colonAfter |= 1u << (s.count - 1);
            }
            inParameter = false;
        } else if (isFinal(byte)) {
            if (!inParameter) {
                if (s.count >= ControlSequence::kMaxParameters) {
                    return nullptr;
                }
                // A final byte with no digits just before it closes an omitted parameter, so "[m"
                // reports one omitted value and "[1;m" reports 1 and an omitted one.
                s.values[s.count++] = ControlSequence::kOmitted;
            }
            s.final = static_cast<char>(byte);
            events.controlSequence(s);
            return p;
        } else {
            return nullptr;
        }
    }
    // The chunk ended inside the sequence. Nothing has been reported yet, so the state machine can
    // read the same bytes again and wait for the rest.
    return nullptr;
}

} // namespace

void Parser::reset() {
    // Resetting the state is enough, since each sequence, command, string and character sets up
    // its own fields when it starts.
    state_ = State::Ground;
}

void Parser::feed(const char *data, size_t size) {
    const char *p = data;
    const char *end = data + size;
    while (p < end) {
        switch (state_) {
        case State::Ground:
            p = ground(p, end);
            break;
        case State::Command:
            p = command(p, end);
            break;
        case State::String:
            p = skipString(p, end);
            break;
        case State::ControlSequence:
            // Parameters are most of the bytes of output that is mostly
            // colours: read them without going round the state switch.
            do {
                p = parameterDigits(p, end);
                if (p < end) {
                    controlSequence(static_cast<unsigned char>(*p++));
                }
            } while (p < end && state_ == State::ControlSequence);
            break;
        case State::Utf8:
            do {
                continueCharacter(static_cast<unsigned char>(*p++));
            } while (p < end && state_ == State::Utf8);
            break;
        default: {
            const auto byte = static_cast<unsigned char>(*p++);
            switch (state_) {
            case State::Escape:
                escape(byte);
                break;
            case State::IgnoredSequence:
                ignoredSequence(byte);
                break;
            case State::CommandEscape:
                commandEscape(byte);
                break;
            case State::StringEscape:
                if (byte == '\\') {
                    state_ = State::Ground;
                    finishString();
                } else {
                    // The string is over; the ESC starts what follows.
                    startEscape();
                    // The byte after the ESC has already been taken, so it is passed on here; the
                    // unfinished string reports nothing.
                    escape(byte);
                }
                break;
            default:
                break;
            }
            break;
        }
        }
    }
}

const char *Parser::ground(const char *p, const char *end) {
    const char *run = p;
    while (p < end && isPrintableAscii(static_cast<unsigned char>(*p))) {
        ++p;
    }
    if (p > run) {
        // The view points into the caller's chunk, so it is good only while that chunk is.
        events_.printAscii(std::string_view(run, static_cast<size_t>(p - run)));
        if (p == end) {
            return p;
        }
    }
    // There is a byte to read here: feed() calls with at least one, and a run that reached the end
    // has returned above.
    const auto byte = static_cast<unsigned char>(*p++);
    if (byte == kEscape) {
        if (const char *after = wholeControlSequence(p, end, sequence_, events_)) {
            return after;
        }
        startEscape();
    } else if (byte < 0x20) {
        events_.execute(static_cast<char>(byte));
    } else if (byte >= 0x80) {
        startCharacter(byte);
    }
    // DEL is nothing.
    return p;
}

void Parser::startCharacter(unsigned char lead) {
    if (utf8_.start(lead)) {
        state_ = State::Utf8;
    } else {
        // A byte that can start no character gives one replacement, and the parser stays in
        // Ground.
        events_.print(kReplacement);
    }
}

void Parser::continueCharacter(unsigned char byte) {
    switch (utf8_.next(byte)) {
    case StrictUtf8::Step::More:
        return;
    case StrictUtf8::Step::Done:
        state_ = State::Ground;
        if (!utf8_.isC1Control()) {
            events_.print(utf8_.codepoint()); // C1 controls are dropped
        }
        return;
    case StrictUtf8::Step::Invalid: {
        // The character is cut short; the byte starts what follows.
        events_.print(kReplacement);
        // The state must change before the byte is fed again, or it would come straight back here
        // as invalid without end. For E2 82 41, the 41 cuts the character short: one replacement
        // is printed, then "A".
        state_ = State::Ground;
        const char again = static_cast<char>(byte);
        feed(&again, 1);
        return;
    }
    }
}

void Parser::startEscape() {
    state_ = State::Escape;
    intermediateCount_ = 0;
}

// Handles the bytes that mean the same anywhere inside an escape or control sequence, and returns
// true when it has consumed the byte. Control bytes below 0x20 are executed without ending the
// sequence, except that ESC starts a new one and cancel or substitute drops it. DEL is swallowed.
bool Parser::interruptedBy(unsigned char byte) {
    if (byte == kEscape) {
        startEscape();
    } else if (byte == kCancel || byte == kSubstitute) {
        state_ = State::Ground;
    } else if (byte < 0x20) {
        events_.execute(static_cast<char>(byte));
    } else if (byte != kDelete) {
        return false;
    }
    return true;
}

void Parser::escape(unsigned char byte) {
    if (interruptedBy(byte)) {
        return;
    }
    if (byte >= 0x80) {
        state_ = State::Ground; // not an escape after all
        const char again = static_cast<char>(byte);
        feed(&again, 1);
    } else if (byte == '[') {
        startControlSequence();
    } else if (byte == ']') {
        state_ = State::Command;
        command_.clear();
        commandCut_ = false;
    } else if (isStringOpener(byte)) {
        state_ = State::String;
        // Only a 'P' string with no intermediates can hold a status request; the other strings are
        // skipped without being stored.
        maybeStatusRequest_ = byte == 'P' && intermediateCount_ == 0;
        statusRequestUnknown_ = false;
        statusRequest_.clear();
    } else if (isIntermediate(byte)) {
        if (intermediateCount_ < 2) {
            intermediates_[intermediateCount_] = static_cast<char>(byte);
        }
        // The count goes on past the two that are stored, so that an escape with more is
        // recognised at its final byte and dropped whole rather than reported with some missing.
        ++intermediateCount_;
    } else {
        state_ = State::Ground;
        if (intermediateCount_ <= 2) {
            events_.escape(std::string_view(intermediates_, static_cast<size_t>(intermediateCount_)),
                           static_cast<char>(byte));
        }
    }
}

// The old values stay in the array; count alone says which are valid.
void Parser::startControlSequence() {
    state_ = State::ControlSequence;
    sequence_.leader = 0;
    sequence_.intermediate = 0;
    sequence_.intermediateCount = 0;
    sequence_.count = 0;
    sequence_.colonAfter = 0;
    inParameter_ = false;
}

// The digits of a parameter already started, as controlSequence() reads
// them, in a loop of their own.
const char *Parser::parameterDigits(const char *p, const char *end) {
    ControlSequence &s = sequence_;
    // A digit that starts a parameter, follows an intermediate or belongs to a dropped parameter
    // needs controlSequence() to deal with it. Past this test count is at least 1, so the index
    // below is valid.
    if (!inParameter_ || s.intermediateCount > 0 || s.count > ControlSequence::kMaxParameters) {
        return p;
    }
    int32_t &value = s.values[s.count - 1];
    while (p < end && *p >= '0' && *p <= '9') {
        value = std::min(value * 10 + (*p++ - '0'), ControlSequence::kMaxValue);
    }
    return p;
}

void Parser::controlSequence(unsigned char byte) {
    ControlSequence &s = sequence_;
    if (byte >= '0' && byte <= '9') {
        if (s.intermediateCount > 0) {
            state_ = State::IgnoredSequence; // a parameter after an intermediate
            return;
        }
        if (!inParameter_) {
            inParameter_ = true;
            if (s.count < ControlSequence::kMaxParameters) {
                s.values[s.count++] = 0;
            } else {
                // With count one past the limit, further digits are skipped instead of being added
                // to the last parameter kept.
                s.count = ControlSequence::kMaxParameters + 1; // marks dropped digits
            }
        }
        if (s.count <= ControlSequence::kMaxParameters) {
            int32_t &value = s.values[s.count - 1];
            value = std::min(value * 10 + (byte - '0'), ControlSequence::kMaxValue);
        }
        return;
    }
    if (byte == ';' || byte == ':') {
        if (s.intermediateCount > 0) {
            state_ = State::IgnoredSequence;
            return;
        }
        if (!inParameter_ && s.count < ControlSequence::kMaxParameters) {
            // A separator with no digits before it stands for an omitted parameter: "[;5H" gives
            // an omitted value, then 5.
            s.values[s.count++] = ControlSequence::kOmitted;
        }
        if (byte == ':' && s.count > 0 && s.count <= ControlSequence::kMaxParameters) {
            s.colonAfter |= 1u << (s.count - 1);
        }
        inParameter_ = false;
        return;
    }
    if (byte >= '<' && byte <= '?') {
        // A leader counts only as the first byte after the bracket, as in "[?25h"; anywhere else
        // it makes the whole sequence ignored.
        if (s.count == 0 && !inParameter_ && s.leader == 0 && s.intermediateCount == 0) {
            s.leader = static_cast<char>(byte);
        } else {
            state_ = State::IgnoredSequence;
        }
        return;
    }
    if (isIntermediate(byte)) {
        // Only the last intermediate is kept, and the count tells the receiver whether there were
        // others.
        s.intermediate = static_cast<char>(byte);
        ++s.intermediateCount;
        return;
    }
    if (isFinal(byte)) {
        // An empty list, or one ended by a separator, ends in an omitted
        // parameter.
        if (!inParameter_ && s.count < ControlSequence::kMaxParameters) {
            s.values[s.count++] = ControlSequence::kOmitted;
        }
        // Takes off the mark for dropped digits, so the receiver never sees a count beyond the
        // array.
        s.count = std::min(s.count, ControlSequence::kMaxParameters);
        s.final = static_cast<char>(byte);
        state_ = State::Ground;
        events_.controlSequence(s);
        return;
    }
    if (byte >= 0x80) {
        state_ = State::Ground; // the sequence is abandoned
        const char again = static_cast<char>(byte);
        feed(&again, 1);
        return;
    }
    // Only control bytes below 0x20 and DEL get this far, and interruptedBy() consumes all of
    // them, so its result is not needed.
    interruptedBy(byte);
}

// Swallows the rest of a malformed control sequence up to its final byte, so that its parameters
// do not appear as text. Nothing is reported, though control bytes inside it still take effect.
void Parser::ignoredSequence(unsigned char byte) {
    if (isFinal(byte)) {
        state_ = State::Ground;
    } else if (byte >= 0x80) {
        state_ = State::Ground;
        const char again = static_cast<char>(byte);
        feed(&again, 1);
    } else if (byte < 0x20) {
        interruptedBy(byte);
    }
}

const char *Parser::command(const char *p, const char *end) {
    const char *stop = p;
    while (stop < end) {
        const auto byte = static_cast<unsigned char>(*stop);
        if (byte == kBell || byte == kEscape || byte == kCancel || byte == kSubstitute) {
            break;
        }
        ++stop;
    }
    const size_t length = static_cast<size_t>(stop - p);
    // The stored text never exceeds the limit, so the subtraction cannot wrap. Text beyond it is
    // still consumed up to the terminator, and commandCut_ stays set across chunks to tell the
    // receiver.
    const size_t take = std::min(length, kMaxCommandLength - command_.size());
    command_.append(p, take);
    commandCut_ = commandCut_ || take < length;
    if (stop == end) {
        return stop;
    }
    const auto byte = static_cast<unsigned char>(*stop);
    if (byte == kBell) {
        state_ = State::Ground;
        finishCommand(true);
    } else if (byte == kEscape) {
        state_ = State::CommandEscape;
    } else {
        state_ = State::Ground; // cancelled
    }
    return stop + 1;
}

void Parser::commandEscape(unsigned char byte) {
    if (byte == '\\') {
        state_ = State::Ground;
        finishCommand(false);
        return;
    }
    // Any other escape ends the command unfinished and starts anew.
    startEscape();
    escape(byte);
}

void Parser::finishCommand(bool bell) {
    int number = 0;
    size_t i = 0;
    // Six digits at most keep the number well within an int; a seventh fails the test for the
    // semicolon below. "2;make" is reported as number 2 with the text "make".
    while (i < command_.size() && i < 6 && command_[i] >= '0' && command_[i] <= '9') {
        number = number * 10 + (command_[i] - '0');
        ++i;
    }
    if (i == 0 || i >= command_.size() || command_[i] != ';') {
        return;
    }
    events_.command(number, std::string_view(command_).substr(i + 1), commandCut_, bell);
}

// Unlike a command, a string is not ended by a bell: only an ESC, cancel or substitute stops the
// loop. An ESC leaves feed() to decide from the next byte whether the string finished.
const char *Parser::skipString(const char *p, const char *end) {
    while (p < end) {
        const auto byte = static_cast<unsigned char>(*p++);
        if (byte == kEscape) {
            state_ = State::StringEscape;
            return p;
        }
        if (byte == kCancel || byte == kSubstitute) {
            state_ = State::Ground;
            return p;
        }
        if (maybeStatusRequest_ && !statusRequestUnknown_) {
            // A setting no request may name is kept as none at all.
            statusRequest_ += static_cast<char>(byte);
            // The 2 allows for the "$q" in front of the setting. Once the request is marked
            // unknown nothing more is appended, so the buffer stays bounded however long the
            // string runs.
            statusRequestUnknown_ = !isPrintableAscii(byte) || statusRequest_.size() > kMaxStatusRequestLength + 2;
        }
    }
    return p;
}

void Parser::finishString() {
    // The rfind() from position 0 tests only for a prefix. "$qm" reports "m"; an unknown request
    // is still reported, with an empty setting, so that the receiver learns one was made.
    if (maybeStatusRequest_ && statusRequest_.rfind("$q", 0) == 0) {
        events_.statusRequest(statusRequestUnknown_ ? std::string_view() : std::string_view(statusRequest_).substr(2));
    }
    maybeStatusRequest_ = false;
}

} // namespace korvane::vt
