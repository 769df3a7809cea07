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

} // namespace korvane::utf8
