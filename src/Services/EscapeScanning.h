#pragma once

// Small scanning steps shared by the filters that read terminal output. They
// work on UTF-16 code units: every delimiter of an escape sequence is ASCII,
// so a code-unit walk finds exactly what a scalar walk would.

#include "Services/Text.h"

#include <QString>
#include <QStringView>

namespace korvane::escapes {

inline constexpr char16_t kEsc = 0x1B;
inline constexpr char16_t kBel = 0x07;

// How many scalars of an unfinished sequence a filter keeps for the next
// chunk. Command markers carry whole command lines, so a smaller carry would
// let the tail of a long one, cut by a chunk boundary, leak out as text.
inline constexpr qsizetype kCarryLimit = 4096;

inline const char16_t *units(QStringView text) {
    return reinterpret_cast<const char16_t *>(text.data());
}

// Tab, line feed, carriage return and everything from space upward is text;
// the other control characters are dropped.
inline bool isKeptTextUnit(char16_t c) {
    return c >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r';
}

inline bool isControlFinal(char16_t c) { return c >= 0x40 && c <= 0x7E; }

// Index of the final byte of a control sequence whose parameters start at
// `from`, or -1 when the buffer ends first.
inline qsizetype findControlFinal(const char16_t *data, qsizetype from, qsizetype size) {
    for (qsizetype i = from; i < size; ++i) {
        if (isControlFinal(data[i])) {
            return i;
        }
    }
    return -1;
}

// Where an operating-system command's payload ends (BEL, or ESC "\").
struct OscEnd {
    qsizetype payloadEnd = -1; // index of the end mark
    qsizetype next = -1;       // first index after the end mark
    bool found() const { return payloadEnd >= 0; }
};

inline OscEnd findOscEnd(const char16_t *data, qsizetype from, qsizetype size) {
    for (qsizetype i = from; i < size; ++i) {
        if (data[i] == kBel) {
            return {i, i + 1};
        }
        if (data[i] == kEsc && i + 1 < size && data[i + 1] == u'\\') {
            return {i, i + 2};
        }
    }
    return {};
}

inline qsizetype scalarCount(QStringView text) {
    qsizetype lowSurrogates = 0;
    for (QChar c : text) {
        lowSurrogates += c.isLowSurrogate() ? 1 : 0;
    }
    return text.size() - lowSurrogates;
}

// The text to scan: the carry from the previous chunk followed by the new
// chunk. The carry is emptied; `scratch` backs the view when both are needed.
inline QStringView joinCarry(QString &carry, QStringView text, QString &scratch) {
    if (carry.isEmpty()) {
        return text;
    }
    scratch.clear();
    scratch.reserve(carry.size() + text.size());
    scratch.append(carry);
    scratch.append(text);
    carry.clear();
    return scratch;
}

// Keeps the unfinished sequence starting at `unfinishedAt` (or nothing when it
// is negative) for the next chunk, abandoning it past `limit` scalars.
inline void keepCarry(QString &carry, QStringView buffer, qsizetype unfinishedAt, qsizetype limit) {
    if (unfinishedAt < 0) {
        return;
    }
    const QStringView rest = buffer.sliced(unfinishedAt);
    if (rest.size() > limit && scalarCount(rest) > limit) {
        return;
    }
    carry = rest.toString();
}

// The mark a shell prints after output that did not end in a newline: a line
// that is exactly "%" once spaces and tabs are trimmed. zsh follows the mark
// with spaces and then erases it with CR, space, CR after every command, so
// carriage returns are trimmed as well.
inline bool isLonePercentLine(QStringView line) {
    bool seenPercent = false;
    for (QChar c : line) {
        if (c == u'\r' || text::isBlank(c)) {
            continue;
        }
        if (c != u'%' || seenPercent) {
            return false;
        }
        seenPercent = true;
    }
    return seenPercent;
}

} // namespace korvane::escapes
