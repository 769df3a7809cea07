/*
 * Checks UTF-8 and decodes it in three ways that differ in what they do with bad bytes: refuse,
 * replace, or keep them. All three rest on one scanner that reports where the valid prefix ends
 * and why. The decoders that go on after an error scan again from the next byte to be read, and
 * the encoder reverses the byte-keeping form.
 */
#include "Services/Utf8.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvane::utf8 {

Scan scan(QByteArrayView bytes) {
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    const char *data = bytes.data();
    while (i < size) {
        const auto lead = static_cast<unsigned char>(data[i]);
        if (lead < 0x80) {
            ++i;
            // Output is mostly ASCII: sixteen or eight bytes at a time while
            // no byte has its top bit set.
#if defined(__SSE2__)
            while (i + 16 <= size &&
                   _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i))) == 0) {
                i += 16;
            }
#endif
            // Takes over what the sixteen-byte loop leaves, or the whole run without SSE2. The
            // copy through memcpy allows a read from any alignment; a word with any top bit set
            // goes back to the outer loop, byte by byte.
            uint64_t word;
            while (i + 8 <= size && (std::memcpy(&word, data + i, 8), (word & 0x8080808080808080ull) == 0)) {
                i += 8;
            }
            continue;
        }
        int length = 0;
        // Only the second byte has a range that depends on the lead. E0 and F0 raise its lower end
        // to rule out overlong forms, ED lowers its upper end to rule out surrogates, and F4 does
        // so to stay within U+10FFFF.
        unsigned char secondLow = 0x80;
        unsigned char secondHigh = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            secondLow = lead == 0xE0 ? 0xA0 : 0x80;
            secondHigh = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            secondLow = lead == 0xF0 ? 0x90 : 0x80;
            secondHigh = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return {i, false, 1};
        }
        // E2 82 at the end of the data is an incomplete tail, while E2 82 41 is invalid with a
        // length of 2, and the 41 is scanned afresh. E0 80 is invalid even at the end, because
        // each byte present is checked before the data runs out.
        for (int j = 1; j < length; ++j) {
            if (i + j >= size) {
                return {i, true, 0};
            }
            const auto next = static_cast<unsigned char>(bytes[i + j]);
            const unsigned char low = j == 1 ? secondLow : 0x80;
            const unsigned char high = j == 1 ? secondHigh : 0xBF;
            if (next < low || next > high) {
                return {i, false, j};
            }
        }
        i += length;
    }
    return {size, false, 0};
}

std::optional<QString> decodeStrict(QByteArrayView bytes) {
    if (scan(bytes).validLength != bytes.size()) {
        return std::nullopt;
    }
    return QString::fromUtf8(bytes);
}

QString decodeLenient(QByteArrayView bytes) {
    QString text;
    text.reserve(bytes.size());
    while (!bytes.isEmpty()) {
        const Scan part = scan(bytes);
        text += QString::fromUtf8(bytes.first(part.validLength));
        if (part.validLength == bytes.size()) {
            break;
        }
        text += QChar(QChar::ReplacementCharacter);
        if (part.incompleteTail) {
            break;
        }
        // Unless the tail is incomplete, invalidLength is at least 1 here, so the loop always
        // moves on. The bytes 61 E2 82 41 give "a", one U+FFFD and "A".
        bytes = bytes.sliced(part.validLength + part.invalidLength);
    }
    return text;
}

namespace {

constexpr char16_t kKeptByteBase = 0xDC00;

} // namespace

QString decodeKeepingBytes(QByteArrayView bytes) {
    QString text;
    text.reserve(bytes.size());
    while (!bytes.isEmpty()) {
        const Scan part = scan(bytes);
        text += QString::fromUtf8(bytes.first(part.validLength));
        bytes = bytes.sliced(part.validLength);
        if (bytes.isEmpty()) {
            // The scan stops only at a byte of 0x80 or more, so the units appended below lie
            // between U+DC80 and U+DCFF; FF becomes U+DCFF.
            break;
        }
        // One byte at a time: after a bad byte the next may start a character.
        text += QChar(char16_t(kKeptByteBase + static_cast<unsigned char>(bytes.front())));
        bytes = bytes.sliced(1);
    }
    return text;
}

std::optional<unsigned char> keptByte(QChar c) {
    const char16_t unit = c.unicode();
    if (unit >= kKeptByteBase + 0x80 && unit <= kKeptByteBase + 0xFF) {
        return static_cast<unsigned char>(unit - kKeptByteBase);
    }
    return std::nullopt;
}

QByteArray encodeKeptBytes(QStringView text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A low surrogate right after a high one is half of a real character.
        const bool paired = i > 0 && text[i - 1].isHighSurrogate();
        // U+1F480 is stored as D83D DC80, whose second half looks like a kept byte; only the high
        // surrogate before it tells them apart. Such pairs stay whole inside a run, so toUtf8 gets
        // both halves together.
        if (const auto byte = keptByte(text[i]); byte && !paired) {
            bytes += text.sliced(runStart, i - runStart).toUtf8();
            bytes += static_cast<char>(*byte);
            runStart = i + 1;
        }
    }
    bytes += text.sliced(runStart).toUtf8();
    return bytes;
}

} // namespace korvane::utf8
