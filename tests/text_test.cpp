/*
 * Runs tables of strings through the text services' helpers for counting, cutting, trimming,
 * search folding and making a typable line, and compares the results with values written out by
 * hand. The sample strings at the top are shared constants, spelled as UTF-8 bytes; most are
 * characters built from several scalars, so a helper that worked scalar by scalar would give a
 * different answer. The tests pass no state to one another.
 */
#include "Services/SearchFolding.h"
#include "Services/Text.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace text = korvane::text;

namespace {
// Woman technologist with skin tone: five scalars joined into one emoji.
const QString kWomanTechnologist = QString::fromUtf8("\xF0\x9F\x91\xA9\xF0\x9F\x8F\xBD\xE2\x80\x8D\xF0\x9F\x92\xBB");
// Family: man, woman, girl, boy joined by three zero-width joiners.
const QString kFamily = QString::fromUtf8(
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6");
// Two regional indicators, F and R, that make a flag as a pair. Each needs a surrogate pair, so
// the string is four QChars long.
const QString kFlagFrance = QString::fromUtf8("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7");
// The marks stand out of canonical order: the dot below sorts before the acute, so normalising the
// string reorders them.
const QString kDecomposedE = QString::fromUtf8("e\xCC\x81\xCC\xA3");                   // e + acute + dot below
const QString kCjk = QString::fromUtf8("\xE6\xBC\xA2\xE5\xAD\x97");                    // two ideographs
const QString kHangulJamo = QString::fromUtf8("\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8"); // one syllable
} // namespace

TEST(Text, CountsCharactersAndScalars) {
    struct Row {
        QString text;
        int characters;
        int scalars;
    };
    // The last row adds up its parts: a, family, b and e give 1 + 1 + 1 + 1 characters but 1 + 7 +
    // 1 + 3 = 12 scalars. CR LF is a single character of two scalars.
    const Row rows[] = {
        {"", 0, 0},
        {"abc", 3, 3},
        {kWomanTechnologist, 1, 4},
        {kFamily, 1, 7},
        {kFlagFrance, 1, 2},
        {kDecomposedE, 1, 3},
        {kCjk, 2, 2},
        {kHangulJamo, 1, 3},
        {"\r\n", 1, 2},
        {"a" + kFamily + "b" + kDecomposedE, 4, 12},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(text::characterCount(row.text), row.characters);
        EXPECT_EQ(text::scalarCount(row.text), row.scalars);
    }
    // A lone surrogate is one scalar of its own.
    EXPECT_EQ(text::scalarCount(QString(QChar(0xD800)) + "x"), 2);
}

TEST(Text, CutsNeverSplitACharacter) {
    const QString mixed = "ab" + kFamily + kDecomposedE + kCjk; // a b family é 漢 字
    struct Row {
        int count;
        QString prefix;
        QString suffix;
    };
    // The string has six characters, so 7 and 100 both ask for more than there is and give all of
    // it, while a negative count gives nothing, like zero. A count of 3 takes a, b and the whole
    // family from the front, and the accented e with both ideographs from the back.
    const Row rows[] = {
        {-1, "", ""},
        {0, "", ""},
        {1, "a", kCjk.right(1)},
        {3, "ab" + kFamily, kDecomposedE + kCjk},
        {4, "ab" + kFamily + kDecomposedE, kFamily + kDecomposedE + kCjk},
        {7, mixed, mixed},
        {100, mixed, mixed},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.count);
        EXPECT_EQ(text::prefixCharacters(mixed, row.count), row.prefix);
        EXPECT_EQ(text::suffixCharacters(mixed, row.count), row.suffix);
    }
}

TEST(Text, TrimsTheRightKindOfWhiteSpace) {
    const QString nbsp = QString(QChar(0x00A0));
    const QString ideographicSpace = QString(QChar(0x3000));
    const QString lineSeparator = QString(QChar(0x2028));
    const QString nextLine = QString(QChar(0x0085));
    struct Row {
        QString input;
        QString spacesAndTabs;
        QString whitespace;
    };
    // Trimming spaces and tabs also takes no-break and ideographic spaces, but stops at a line
    // break or a vertical control: " line\r " loses its outer spaces and keeps the CR. Trimming
    // white space takes those too.
    const Row rows[] = {
        {"", "", ""},
        {" \t a b \t ", "a b", "a b"},
        {nbsp + ideographicSpace + "x" + nbsp, "x", "x"},
        {"\r\n x \r", "\r\n x \r", "x"},
        {" line\r ", "line\r", "line"},
        {"\v\fx" + nextLine + lineSeparator, "\v\fx" + nextLine + lineSeparator, "x"},
        {" \t\n ", "\n", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.input.toStdString());
        EXPECT_EQ(text::trimmedSpacesAndTabs(row.input), row.spacesAndTabs);
        EXPECT_EQ(text::trimmedWhitespace(row.input), row.whitespace);
    }
}

TEST(Text, SearchFoldingIgnoresCaseAndDiacriticsAndKeepsEverythingElse) {
    const struct {
        QString text;
        QString folded;
    } rows[] = {
        {"", ""},
        {"Hello, WORLD 42!", "hello, world 42!"},
        {QString::fromUtf8("Caf\xC3\xA9 CAF\xC3\x89 cafe\xCC\x81"), "cafe cafe cafe"},
        {kDecomposedE + "X", "ex"},
        {QString::fromUtf8("\xC3\x85ngstr\xC3\xB6m \xE2\x84\xAA"), "angstrom k"}, // the Kelvin sign is a K
        {QString::fromUtf8("\xCE\x86\xCE\xA3\xCE\xA4\xCE\x9F"), QString::fromUtf8("\xCE\xB1\xCF\x83\xCF\x84\xCE\xBF")},
        {kCjk, kCjk},
        {kFamily + "A", kFamily + "a"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(text::foldedForSearch(row.text), row.folded);
    }
    // A Hangul syllable folds to its jamo, whichever way it was written.
    EXPECT_EQ(text::foldedForSearch(QString::fromUtf8("\xEA\xB0\x81")), text::foldedForSearch(kHangulJamo));
}

TEST(Text, TypableLinesKeepNothingALineEditorActsOn) {
    // Tabs and line breaks each turn into one space, so CR LF leaves two. Other control characters
    // vanish: without its escape, "[2J" stays as plain text. The no-break space is kept.
    const struct {
        QString input;
        QString line;
    } rows[] = {
        {"git status", "git status"},
        {"a\tb\nc\r\nd", "a b c  d"},
        {QStringLiteral("ok\u0015 > f\u0003"), "ok > f"},
        {QStringLiteral("\u001b[2J\u007fx\u009by"), "[2Jxy"},
        {QStringLiteral("caf\u00e9 \u2028 \u0085x\u00a0"), QStringLiteral("caf\u00e9    x\u00a0")},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(text::typableLine(row.input), row.line) << row.input.toStdString();
    }
}
