/*
 * Encodes text by code point rather than UTF-16 unit, so a surrogate pair is classified as one
 * character and then kept or escaped whole.
 */
#include "Services/FormEncoding.h"

#include <QList>
#include <QStringView>

namespace korvane {

namespace {

bool staysRaw(char32_t scalar) {
    if (scalar == U'-' || scalar == U'.' || scalar == U'_' || scalar == U'~') {
        return true;
    }
    return QChar::isLetterOrNumber(scalar) || QChar::isMark(scalar);
}

} // namespace

QByteArray formPercentEncoded(const QString &text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    QByteArray encoded;
    // Exact when every character is escaped ASCII; other text may need more, and the array then
    // grows.
    encoded.reserve(text.size() * 3);
    for (const char32_t scalar : QStringView(text).toUcs4()) {
        const QByteArray bytes = QString::fromUcs4(&scalar, 1).toUtf8();
        if (staysRaw(scalar)) {
            encoded.append(bytes);
            continue;
        }
        for (const char byte : bytes) {
            // A plain char may be signed: byte 0xE2 would be negative and index outside the table,
            // whereas unsigned it gives "%E2".
            const auto value = static_cast<unsigned char>(byte);
            encoded.append('%');
            encoded.append(kHex[value >> 4]);
            encoded.append(kHex[value & 0x0F]);
        }
    }
    return encoded;
}

} // namespace korvane
