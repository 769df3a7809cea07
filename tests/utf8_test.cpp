/*
 * Feeds one table of byte strings to both UTF-8 decoders: the strict one must refuse malformed
 * input as a whole, while the lenient one keeps what is valid and marks the rest with U+FFFD.
 */
#include "Services/Utf8.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace utf8 = korvane::utf8;

TEST(Utf8, StrictAndLenientDecoding) {
    const QString r = QString(QChar(0xFFFD));
    struct Row {
        const char *name;
        QByteArray bytes;
        std::optional<QString> strict;
        QString lenient;
    };
    // A cut character gives one mark for its valid beginning, so E2 82 yields one. In the
    // overlong, surrogate and out-of-range forms no two bytes begin a valid character, so each
    // byte gets its own mark. Empty input decodes strictly to an empty string, not to nullopt.
    const Row rows[] = {
        {"empty", "", QString(), ""},
        {"ASCII and multi-byte", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         QString::fromUtf8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"),
         QString::fromUtf8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80")},
        {"invalid byte",
         "a\xFF"
         "b",
         std::nullopt, "a" + r + "b"},
        {"cut character at the end", "ab\xE2\x82", std::nullopt, "ab" + r},
        {"cut character inside",
         "\xE2\x82"
         "ab",
         std::nullopt, r + "ab"},
        {"overlong form", "\xC0\xAF", std::nullopt, r + r},
        {"encoded surrogate", "\xED\xA0\x80", std::nullopt, r + r + r},
        {"above U+10FFFF", "\xF4\x90\x80\x80", std::nullopt, r + r + r + r},
        {"stray continuation bytes", "\x80\x80x", std::nullopt, r + r + "x"},
        {"embedded NUL is valid", QByteArray("a\0b", 3), QString("a") + QChar(0) + "b", QString("a") + QChar(0) + "b"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(utf8::decodeStrict(row.bytes), row.strict);
        EXPECT_EQ(utf8::decodeLenient(row.bytes), row.lenient);
    }
}
