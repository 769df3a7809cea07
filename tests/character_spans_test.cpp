#include "Services/CharacterSpans.h"
#include "Services/LowercaseSearch.h"
#include "Services/Text.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QString>
#include <QTextBoundaryFinder>

using namespace korvane::text;

// Every unit claimed to stand alone really does, next to any other such unit
// and next to ordinary letters.
TEST(CharacterSpans, StandaloneUnitsNeverJoinTheirNeighbours) {
    for (char32_t u = 0; u < 0x10000; ++u) {
        const auto unit = static_cast<char16_t>(u);
        if (!isStandaloneUnit(unit)) {
            continue;
        }
        const QChar c(unit);
        const QString around = QStringLiteral("a") + c + QStringLiteral("a");
        const QString twice = QString(c) + c;
        ASSERT_EQ(characterCount(around), 3) << std::hex << static_cast<unsigned>(u);
        ASSERT_EQ(characterCount(twice), 2) << std::hex << static_cast<unsigned>(u);
    }
    EXPECT_FALSE(isStandaloneUnit(u'\r'));
    EXPECT_FALSE(isStandaloneUnit(0x0301));
    EXPECT_FALSE(isStandaloneUnit(0x200D));
    EXPECT_FALSE(isStandaloneUnit(0xD83D));
    EXPECT_TRUE(isStandaloneUnit(0x23FA));
    EXPECT_TRUE(isStandaloneUnit(0x2502));
}

// Cutting by characters agrees with the grapheme rules applied to the whole
// text, whatever mix of simple and joined characters it holds.
// A text of up to `maxPieces` simple and joined characters.
QString randomText(QRandomGenerator &random, int maxPieces) {
    static const QStringList pieces{
        QStringLiteral("a"),      QStringLiteral(" "),           QStringLiteral("\n"),
        QStringLiteral("\r\n"),   QStringLiteral("e\u0301"),     QStringLiteral("🇫🇷"),
        QStringLiteral("🇩🇪"),     QStringLiteral("👩‍💻"), QStringLiteral("\u23FA\uFE0F"),
        QStringLiteral("\u2502"), QStringLiteral("한"),          QStringLiteral("\u1100\u1161"),
    };
    QString text;
    const int length = random.bounded(0, maxPieces);
    for (int i = 0; i < length; ++i) {
        text += pieces[random.bounded(pieces.size())];
    }
    return text;
}

TEST(CharacterSpans, FirstAndLastCharactersMatchTheWholeTextRules) {
    QRandomGenerator random(20261212);
    for (int round = 0; round < 300; ++round) {
        const QString text = randomText(random, 40);
        const CharacterSpans spans(text);
        ASSERT_EQ(spans.size(), characterCount(text)) << text.toStdString();
        for (int count = 0; count <= spans.size() + 1; ++count) {
            ASSERT_EQ(firstCharacters(text, count).toString(), prefixCharacters(text, count)) << text.toStdString();
            ASSERT_EQ(lastCharacters(text, count).toString(), suffixCharacters(text, count)) << text.toStdString();
        }
    }
}

// Boundaries found from a cut's neighbourhood are the whole text's, in
// UTF-16 units and in UTF-8 bytes, at every position of long texts.
TEST(CharacterSpans, BoundariesNearACutMatchTheWholeTextRules) {
    QRandomGenerator random(7);
    for (int round = 0; round < 40; ++round) {
        const QString text = randomText(random, 200);
        const CharacterSpans spans(text);
        const QByteArray utf8 = text.toUtf8();
        qsizetype character = 0;
        for (qsizetype position = 0; position <= text.size(); ++position) {
            while (spans.start(character) < position) {
                ++character;
            }
            ASSERT_EQ(characterBoundaryAtOrAfter(text, position), spans.start(character)) << text.toStdString();
            ASSERT_EQ(characterBoundaryBefore(text, position), position == 0 ? 0 : spans.start(character - 1));
            if (position > 0 && text[position - 1].isHighSurrogate()) {
                continue; // no byte offset lies inside a code point
            }
            const qsizetype byte = text.first(position).toUtf8().size();
            const qsizetype expected = text.first(spans.start(character)).toUtf8().size();
            ASSERT_EQ(characterBoundaryAtOrAfter(QByteArrayView(utf8), byte), expected) << text.toStdString();
            // A cut inside a code point's bytes moves past them too.
            if (byte + 1 < utf8.size() && (static_cast<unsigned char>(utf8[byte + 1]) & 0xc0) == 0x80) {
                ASSERT_GT(characterBoundaryAtOrAfter(QByteArrayView(utf8), byte + 1), byte + 1);
            }
        }
    }
    // Invalid UTF-8 bytes are characters of their own.
    EXPECT_EQ(characterBoundaryAtOrAfter(QByteArrayView("ab\xff\xfe"
                                                        "cd"),
                                         3),
              3);
}

TEST(CharacterSpans, ReadsCharactersOfAText) {
    const QString text = QStringLiteral("e\u0301x🇫🇷");
    const CharacterSpans spans(text);
    ASSERT_EQ(spans.size(), 3);
    EXPECT_EQ(spans.at(0).toString(), QStringLiteral("e\u0301"));
    EXPECT_EQ(spans.scalarAt(0), U'e');
    EXPECT_TRUE(spans.is(1, u'x'));
    EXPECT_FALSE(spans.is(0, u'e'));
    EXPECT_EQ(spans.scalarAt(2), U'\U0001F1EB');
    EXPECT_EQ(spans.slice(1, 2).toString(), QStringLiteral("x🇫🇷"));
}

// The search stands in for "lower-case the text, then search": the only
// characters that lower-case to ASCII are A-Z and the Kelvin sign.
TEST(LowercaseSearch, MatchesSearchingTheLowerCasedText) {
    for (char32_t code = 0x80; code < 0x110000; ++code) {
        if (code >= 0xD800 && code < 0xE000) {
            continue;
        }
        QString character;
        character.append(QChar::fromUcs4(code));
        const QString lowered = character.toLower();
        bool allAscii = true;
        for (QChar c : lowered) {
            allAscii = allAscii && c.unicode() < 0x80;
        }
        if (allAscii) {
            ASSERT_EQ(static_cast<unsigned>(code), 0x212Au) << std::hex << static_cast<unsigned>(code);
        }
    }

    const QString text = QStringLiteral("Esc To Interrupt \u00B7 12\u212A TOKENS \u00B7 token");
    EXPECT_EQ(lowercasedIndexOf(text, u"esc to interrupt"), 0);
    EXPECT_EQ(lowercasedIndexOf(text, u"token"), text.toLower().indexOf(u"token"));
    EXPECT_EQ(lowercasedLastIndexOf(text, u"token"), text.toLower().lastIndexOf(u"token"));
    EXPECT_EQ(lowercasedIndexOf(text, u"12k"), 19);
    EXPECT_EQ(lowercasedIndexOf(text, u"nothing"), -1);
    EXPECT_EQ(lowercasedLastIndexOf(u"", u"x"), -1);
    // Long s folds to "s" but does not lower-case to it.
    EXPECT_FALSE(lowercasedContains(u"e\u017Fc", u"esc"));
    EXPECT_TRUE(lowercasedStartsWith(u"File_Path: x", u"file_path:"));
    EXPECT_FALSE(lowercasedStartsWith(u"File", u"file_path:"));
}
