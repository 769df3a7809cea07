/*
 * Counts, cuts, trims, splits and filters text for the rest of the program. The cutting functions
 * walk grapheme boundaries through one shared helper, so a cut never lands inside a combined
 * character; the trimming and filtering functions look at single UTF-16 units. None of them keeps
 * state between calls, and several return the given string itself when nothing has to change.
 */
#include "Services/Text.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace korvane::text {

namespace {

// Offsets (in UTF-16 units) of every grapheme boundary, the start and end of
// the text included.
template <typename Visit>
void forEachBoundary(QStringView text, Visit visit) {
    // The finder begins at offset 0 and each call moves it forward, so the first offset visited is
    // the end of the first character and the last is the end of the text. One visit therefore
    // stands for one character, and an empty text gets none. The visitor returns false to stop
    // early.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype position = finder.toNextBoundary(); position >= 0; position = finder.toNextBoundary()) {
        if (!visit(position)) {
            return;
        }
    }
}

} // namespace

int characterCount(QStringView text) {
    int count = 0;
    forEachBoundary(text, [&](qsizetype) {
        ++count;
        return true;
    });
    return count;
}

QList<qsizetype> characterBoundaries(QStringView text) {
    // The walk reports only the ends of characters, so the leading 0 is put in by hand.
    QList<qsizetype> boundaries{0};
    forEachBoundary(text, [&](qsizetype position) {
        boundaries.append(position);
        return true;
    });
    return boundaries;
}

QString prefixCharacters(const QString &text, int count) {
    if (count <= 0) {
        return QString();
    }
    // Stays at the full length when the walk ends before `count` characters were seen, which
    // returns the whole text.
    qsizetype end = text.size();
    int seen = 0;
    forEachBoundary(text, [&](qsizetype position) {
        if (++seen == count) {
            end = position;
            return false;
        }
        return true;
    });
    return text.left(end);
}

QString suffixCharacters(const QString &text, int count) {
    if (count <= 0) {
        return QString();
    }
    const int total = characterCount(text);
    if (total <= count) {
        return text;
    }
    qsizetype start = 0;
    int seen = 0;
    forEachBoundary(text, [&](qsizetype position) {
        // The suffix starts where the characters to drop end: of 5 characters with a count of 2,
        // the third boundary is the start. The early return for short texts keeps this number at 1
        // or more, so the walk always meets it.
        if (++seen == total - count) {
            start = position;
            return false;
        }
        return true;
    });
    return text.mid(start);
}

QString cappedWithEllipsis(const QString &text, int limit) {
    if (characterCount(text) <= limit) {
        return text;
    }
    // One character is given up for the ellipsis: "abcdef" with a limit of 4 becomes "abc…".
    return prefixCharacters(text, limit - 1) + QChar(0x2026);
}

QString cutMarked(const QString &text, int maxChars) {
    if (characterCount(text) <= maxChars) {
        return text;
    }
    return prefixCharacters(text, maxChars) + QChar(0x2026);
}

int scalarCount(QStringView text) {
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is stepped over as one scalar. A lone surrogate, also a high one at the
        // very end, counts as one by itself.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
        }
        ++count;
    }
    return count;
}

bool isBlank(QChar c) {
    // Screen parsers trim every padded row on each tick: keep ASCII off the
    // category lookup.
    if (c.unicode() < 0x80) {
        return c == u' ' || c == u'\t';
    }
    return c.category() == QChar::Separator_Space;
}

QStringView trimmedSpacesAndTabs(QStringView text) {
    while (!text.isEmpty() && isBlank(text.front())) {
        text = text.sliced(1);
    }
    while (!text.isEmpty() && isBlank(text.back())) {
        text.chop(1);
    }
    return text;
}

QString trimmedSpacesAndTabs(const QString &text) {
    const QStringView trimmed = trimmedSpacesAndTabs(QStringView(text));
    // Comparing the lengths is enough, since trimming only removes; an untouched text is returned
    // without building a new string.
    return trimmed.size() == text.size() ? text : trimmed.toString();
}

bool isLineBreak(QChar c) {
    switch (c.unicode()) {
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

QString trimmedWhitespace(const QString &text) {
    // QChar::isSpace covers exactly the blanks plus U+000A..U+000D, U+0085,
    // U+2028 and U+2029.
    return text.trimmed();
}

QStringList splitAtLineFeeds(const QString &text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        // The end of the text closes the last piece like a line feed would. "a\r\nb\nc" gives
        // "a\r\nb" and "c".
        const bool lineEnd = i == text.size() || (text.at(i) == u'\n' && (i == 0 || text.at(i - 1) != u'\r'));
        if (!lineEnd) {
            continue;
        }
        if (i > start) {
            lines.append(text.mid(start, i - start));
        }
        start = i + 1;
    }
    return lines;
}

QString lastNonEmptyLines(QStringView text, int count) {
    qsizetype start = text.size();
    qsizetype lineEnd = text.size();
    int kept = 0;
    // For "a\n\nb\n" and a count of 2, the walk passes the empty end, keeps "b", passes the empty
    // line and keeps "a", so `start` ends at 0 and the result is "a\nb". The test on lineEnd also
    // keeps the search position from going negative, which lastIndexOf would count from the end.
    while (kept < count && lineEnd > 0) {
        const qsizetype newline = text.lastIndexOf(QLatin1Char('\n'), lineEnd - 1);
        const qsizetype lineStart = newline + 1;
        if (lineEnd > lineStart) {
            ++kept;
            start = lineStart;
        }
        lineEnd = newline < 0 ? 0 : newline;
    }
    QStringList lines;
    // The slice can still hold empty lines between the kept ones, so they are dropped here. A
    // count of 0 leaves an empty slice and an empty result.
    for (QStringView line : text.sliced(start).split(QLatin1Char('\n'))) {
        if (!line.isEmpty()) {
            lines.append(line.toString());
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QString foldedToOneLine(const QString &text) {
    QString folded = text;
    folded.replace(u'\n', u' ');
    folded.replace(u'\r', u' ');
    return trimmedSpacesAndTabs(folded);
}

QString typableLine(const QString &text) {
    QString line;
    line.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        // Line breaks are tested first because U+0085 also lies in the removed range 0x7F to 0x9F;
        // it has to become a space, not vanish and join two words.
        if (code == u'\t' || isLineBreak(c)) {
            line.append(u' ');
        } else if (code >= 0x20 && (code < 0x7F || code > 0x9F)) {
            line.append(c);
        }
    }
    return line;
}

namespace {

bool isDirectionalControl(QChar c) {
    const char16_t code = c.unicode();
    return (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

} // namespace

QString withoutDirectionalControls(const QString &text) {
    if (std::none_of(text.cbegin(), text.cend(), isDirectionalControl)) {
        return text;
    }
    QString kept = text;
    kept.removeIf(isDirectionalControl);
    return kept;
}

} // namespace korvane::text
