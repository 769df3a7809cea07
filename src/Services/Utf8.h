#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace korvane::utf8 {

// Strict UTF-8 as Unicode defines it: no overlong forms, no surrogates,
// nothing above U+10FFFF.

struct Scan {
    // Length of the longest prefix made of whole, valid characters.
    qsizetype validLength = 0;
    // The bytes after that prefix are the valid beginning of one character
    // that the data stops short of.
    bool incompleteTail = false;
    // When the prefix ends at invalid data: how many bytes form the invalid
    // sequence there (its "maximal subpart", 1 to 3 bytes); else 0.
    qsizetype invalidLength = 0;
};

Scan scan(QByteArrayView bytes);

// The text, or nullopt when any byte sequence is invalid or cut short.
std::optional<QString> decodeStrict(QByteArrayView bytes);

// The text with each invalid sequence (each maximal subpart, as Unicode
// recommends) and a cut character at the end replaced by one U+FFFD.
QString decodeLenient(QByteArrayView bytes);

// File names are bytes, and not every name is UTF-8. These two carry such a
// name through a QString without loss: each byte that is not part of a valid
// character becomes the lone surrogate U+DC80 plus the byte, which no valid
// UTF-8 ever decodes to, and encodeKeptBytes turns it back into that byte.
QString decodeKeepingBytes(QByteArrayView bytes);
QByteArray encodeKeptBytes(QStringView text);
// The byte a kept-byte character stands for; nullopt for any other character.
std::optional<unsigned char> keptByte(QChar c);

} // namespace korvane::utf8
