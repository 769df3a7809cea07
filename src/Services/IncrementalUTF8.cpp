#include "Services/IncrementalUTF8.h"

#include <algorithm>

namespace korvane {

namespace {

struct Utf8Scan {
    // Length of the longest prefix made of whole, valid characters.
    qsizetype validLength = 0;
    // The bytes after that prefix are the valid beginning of one character
    // that the data stops short of.
    bool incompleteTail = false;
};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
Utf8Scan scanUtf8(QByteArrayView bytes) {
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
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
            return {i, false};
        }
        for (int j = 1; j < length; ++j) {
            if (i + j >= size) {
                return {i, true};
            }
            const auto next = static_cast<unsigned char>(bytes[i + j]);
            const unsigned char low = j == 1 ? secondLow : 0x80;
            const unsigned char high = j == 1 ? secondHigh : 0xBF;
            if (next < low || next > high) {
                return {i, false};
            }
        }
        i += length;
    }
    return {size, false};
}

constexpr qsizetype kMaximumHeldBytes = 3;

} // namespace

QString IncrementalUTF8::decode(QByteArrayView chunk) {
    buffer_.append(chunk);
    if (buffer_.isEmpty()) {
        return QString();
    }
    const qsizetype size = buffer_.size();
    const Utf8Scan scan = scanUtf8(buffer_);
    if (size - scan.validLength <= kMaximumHeldBytes) {
        // Everything up to the first bad or cut sequence is text; the few
        // bytes after it wait for the next chunk (a cut character completes,
        // an invalid byte gets its replacement once enough follows).
        const QString text = QString::fromUtf8(QByteArrayView(buffer_).first(scan.validLength));
        buffer_.remove(0, scan.validLength);
        return text;
    }
    // Invalid data with more pending than a cut character could explain:
    // replace what is invalid, but keep a cut character at the very end for
    // the next chunk rather than replacing it too.
    qsizetype held = 0;
    for (qsizetype start = std::max<qsizetype>(size - kMaximumHeldBytes, 0); start < size; ++start) {
        const Utf8Scan tail = scanUtf8(QByteArrayView(buffer_).sliced(start));
        if (tail.validLength == 0 && tail.incompleteTail) {
            held = size - start;
            break;
        }
    }
    const QString text = QString::fromUtf8(QByteArrayView(buffer_).first(size - held));
    buffer_.remove(0, size - held);
    return text;
}

} // namespace korvane
