/*
 * Walks a JSON reply one character at a time as a small state machine, so a string, key or number
 * may be split between pieces. The first switch handles the token in progress; a character that
 * ends a token without settling the answer falls through to the second, which tracks nesting and
 * opens strings. All state lives in the members, so pieces must be fed in order, and input after
 * the answer is ignored.
 */
#include "Services/FirstUpdateIDScanner.h"

namespace korvane {

namespace {

// The reply object, its list, then the update itself.
constexpr int kUpdateDepth = 3;
const QByteArray kKey = QByteArrayLiteral("update_id");
// More digits than a 64-bit number holds is no update number.
constexpr qsizetype kMaxDigits = 18;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

void FirstUpdateIDScanner::feed(QByteArrayView piece) {
    for (const char c : piece) {
        if (isDone()) {
            return;
        }
        take(c);
    }
}

void FirstUpdateIDScanner::take(char c) {
    switch (step_) {
    case Step::inString:
        if (escaped_) {
            escaped_ = false;
        } else if (c == '\\') {
            // An escaped key is never matched, even if it would decode to the wanted name.
            escaped_ = stringEscaped_ = true;
        } else if (c == '"') {
            endString();
        } else if (stringIsKey_ && key_.size() <= kKey.size()) {
            key_ += c;
        }
        return;
    case Step::afterKey:
        if (isSpace(c)) {
            return;
        }
        if (c == ':') {
            step_ = Step::beforeNumber;
            expectingKey_ = false;
            return;
        }
        step_ = Step::anywhere;
        break;
    case Step::beforeNumber:
        if (isSpace(c)) {
            return;
        }
        if (isDigit(c) || c == '-') {
            number_ = QByteArray(1, c);
            step_ = Step::inNumber;
            return;
        }
        step_ = Step::anywhere;
        break;
    case Step::inNumber:
        // The size includes a minus sign, so 19 digits or a minus and 18 are the longest text
        // kept; toLongLong then rejects a value that overflows.
        if (isDigit(c) && number_.size() <= kMaxDigits) {
            number_ += c;
            return;
        }
        step_ = Step::anywhere;
        if (isDigit(c) || c == '.' || c == 'e' || c == 'E') {
            // A fraction, an exponent or too many digits: no update number.
            return;
        }
        if (bool ok = false; number_ != "-") {
            const qint64 value = number_.toLongLong(&ok);
            if (ok) {
                // Set only by the character after the last digit, since a piece ending in "12" may
                // continue with "34".
                found_ = value;
                return;
            }
        }
        break;
    case Step::anywhere:
        break;
    }
    switch (c) {
    case '"':
        step_ = Step::inString;
        stringIsKey_ = depth_ == kUpdateDepth && expectingKey_;
        stringEscaped_ = escaped_ = false;
        key_.clear();
        break;
    case '{':
    case '[':
        ++depth_;
        expectingKey_ = depth_ == kUpdateDepth && c == '{';
        break;
    case '}':
    case ']':
        // In {"result":[{"a":{}}]} the inner object closes at depth 4 and is passed over; the next
        // brace closes depth 3 and ends the search.
        if (depth_ == kUpdateDepth) {
            firstUpdateEnded_ = true;
        }
        --depth_;
        break;
    case ',':
        // A nested container cleared the flag, so the comma after it makes the next string a key
        // again.
        expectingKey_ = depth_ == kUpdateDepth;
        break;
    case ':':
        expectingKey_ = false;
        break;
    default:
        break;
    }
}

void FirstUpdateIDScanner::endString() {
    step_ = Step::anywhere;
    if (stringIsKey_ && !stringEscaped_ && key_ == kKey) {
        step_ = Step::afterKey;
    }
}

} // namespace korvane
