#include "Services/Utf8.h"

namespace korvane::utf8 {

Scan scan(QByteArrayView bytes) {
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
            return {i, false, 1};
        }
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
        bytes = bytes.sliced(part.validLength + part.invalidLength);
    }
    return text;
}

} // namespace korvane::utf8
