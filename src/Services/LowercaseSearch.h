#pragma once

#include <QStringView>

namespace korvane::text {

// Searches in the lower-cased form of a text without building that form.
// `needle` must be written in lower case, using only ASCII or characters
// without case; a match is then exactly a match in the text's full Unicode
// lower-case mapping (which turns A-Z into a-z and the Kelvin sign into "k",
// and takes no other character to ASCII). Offsets are into `text`.

qsizetype lowercasedIndexOf(QStringView text, QStringView needle, qsizetype from = 0);
qsizetype lowercasedLastIndexOf(QStringView text, QStringView needle);
inline bool lowercasedContains(QStringView text, QStringView needle) {
    return lowercasedIndexOf(text, needle) >= 0;
}
inline bool lowercasedStartsWith(QStringView text, QStringView needle) {
    return text.size() >= needle.size() && lowercasedIndexOf(text.first(needle.size()), needle) == 0;
}

} // namespace korvane::text
