#pragma once

// Small scanning steps shared by the filters that read terminal output. They
// work on UTF-16 code units: every delimiter of an escape sequence is ASCII,
// so a code-unit walk finds exactly what a scalar walk would.

#include "Services/Text.h"

#include <QString>
#include <QStringView>

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// the other control characters are dropped. Comparisons only, so loops over
// it vectorise.
inline bool isKeptTextUnit(char16_t c) {
    return (c >= 0x20) | (c == u'\t') | (c == u'\n') | (c == u'\r');
}

// Index of the next ESC at or after `from`, or `size`; eight units at a time
// where the processor allows.
inline qsizetype nextEscape(const char16_t *data, qsizetype from, qsizetype size) {
#if defined(__SSE2__)
    const __m128i escape = _mm_set1_epi16(short(kEsc));
    while (from + 8 <= size) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + from));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(units, escape));
        if (mask != 0) {
            return from + __builtin_ctz(unsigned(mask)) / 2;
        }
        from += 8;
    }
#endif
    while (from < size && data[from] != kEsc) {
        ++from;
    }
    return from;
}

// Index of the next ESC "]" (the start of an operating-system command) at or
// after `from`, or `size`. Colour sequences make ESC common in output; the
// pair is rare, so it is looked for eight units at a time.
inline qsizetype nextOscStart(const char16_t *data, qsizetype from, qsizetype size) {
#if defined(__SSE2__)
    const __m128i escape = _mm_set1_epi16(short(kEsc));
    const __m128i bracket = _mm_set1_epi16(short(u']'));
    while (from + 9 <= size) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + from));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + from + 1));
        const int mask =
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(first, escape), _mm_cmpeq_epi16(second, bracket)));
        if (mask != 0) {
            return from + __builtin_ctz(unsigned(mask)) / 2;
        }
        from += 8;
    }
#endif
    while (from + 1 < size && !(data[from] == kEsc && data[from + 1] == u']')) {
        ++from;
    }
    return from + 1 < size ? from : size;
}

inline void copyUnits(const char16_t *from, qsizetype length, char16_t *out) {
    for (qsizetype i = 0; i < length; ++i) {
        out[i] = from[i];
    }
}

// Copies the text units of in[from, to) to `out` without the dropped control
// characters; returns how many were written.
inline qsizetype copyKeptText(const char16_t *in, qsizetype from, qsizetype to, char16_t *out) {
    // Dropped control characters are rare: copy and check eight units at a
    // time, and compact only when something must go.
    bool allKept = true;
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i highBits = _mm_set1_epi16(short(0xFFE0));
    const __m128i zero = _mm_setzero_si128();
    const __m128i tab = _mm_set1_epi16(u'\t');
    const __m128i lineFeed = _mm_set1_epi16(u'\n');
    const __m128i carriageReturn = _mm_set1_epi16(u'\r');
    __m128i dropped = zero;
    for (; i + 8 <= to; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + (i - from)), units);
        const __m128i control = _mm_cmpeq_epi16(_mm_and_si128(units, highBits), zero);
        const __m128i keptControl =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, tab), _mm_cmpeq_epi16(units, lineFeed)),
                         _mm_cmpeq_epi16(units, carriageReturn));
        dropped = _mm_or_si128(dropped, _mm_andnot_si128(keptControl, control));
    }
    allKept = _mm_movemask_epi8(dropped) == 0;
#endif
    for (; i < to; ++i) {
        const char16_t c = in[i];
        out[i - from] = c;
        allKept &= isKeptTextUnit(c);
    }
    if (allKept) {
        return to - from;
    }
    qsizetype written = 0;
    for (i = from; i < to; ++i) {
        const char16_t c = in[i];
        out[written] = c;
        written += isKeptTextUnit(c);
    }
    return written;
}

inline bool isControlFinal(char16_t c) {
    return c >= 0x40 && c <= 0x7E;
}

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
// Blanks as the text module counts them, with a shortcut for plain ASCII.
inline bool isBlankUnit(QChar c) {
    return c == u' ' || c == u'\t' || (c.unicode() >= 0x80 && text::isBlank(c));
}

inline bool isLonePercentLine(QStringView line) {
    bool seenPercent = false;
    for (QChar c : line) {
        if (c == u'\r' || isBlankUnit(c)) {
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
