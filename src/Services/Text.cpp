#include "Services/Text.h"

#include <QTextBoundaryFinder>

namespace korvane::text {

namespace {

// Offsets (in UTF-16 units) of every grapheme boundary, the start and end of
// the text included.
template <typename Visit>
void forEachBoundary(QStringView text, Visit visit) {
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

QString prefixCharacters(const QString &text, int count) {
    if (count <= 0) {
        return QString();
    }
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
        if (++seen == total - count) {
            start = position;
            return false;
        }
        return true;
    });
    return text.mid(start);
}

int scalarCount(QStringView text) {
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
        }
        ++count;
    }
    return count;
}

bool isBlank(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmedSpacesAndTabs(const QString &text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text[start])) {
        ++start;
    }
    while (end > start && isBlank(text[end - 1])) {
        --end;
    }
    return text.mid(start, end - start);
}

QString trimmedWhitespace(const QString &text) {
    // QChar::isSpace covers exactly the blanks plus U+000A..U+000D, U+0085,
    // U+2028 and U+2029.
    return text.trimmed();
}

} // namespace korvane::text
