// Summary text made into clean bullet lines for display, whatever shape the
// model wrote it in: lines with or without list markers, or one line of
// several sentences.
#include "Services/GoalEngine.h"

#include "Services/CharacterSpans.h"
#include "Services/Text.h"

#include <unicode/uchar.h>

namespace korvane {

namespace {

// A bullet mark is followed by one space; a mark glued to the text is none.
constexpr char16_t kBulletMarks[] = {u'-', u'*', u'\u2022', u'\u00B7', u'\u2013'};
// A number of a numbered marker has at most this many characters.
constexpr qsizetype kMaxMarkerDigits = 2;

// Digits of any script, fractions such as ½, circled numbers, numerals such
// as 五: anything with a Unicode numeric value.
bool isNumeric(char32_t scalar) {
    return u_getNumericValue(static_cast<UChar32>(scalar)) != U_NO_NUMERIC_VALUE;
}

QStringView withoutBulletMark(QStringView line) {
    const text::CharacterSpans characters(line);
    if (characters.size() < 2 || !characters.is(1, u' ')) {
        return line;
    }
    for (const char16_t mark : kBulletMarks) {
        if (characters.is(0, mark)) {
            return line.sliced(characters.start(2));
        }
    }
    return line;
}

QStringView withoutNumberedMarker(QStringView line) {
    const text::CharacterSpans characters(line);
    qsizetype close = 0;
    while (close < characters.size() && !characters.is(close, u'.') && !characters.is(close, u')')) {
        ++close;
    }
    if (close == characters.size() || close == 0 || close > kMaxMarkerDigits) {
        return line;
    }
    for (qsizetype i = 0; i < close; ++i) {
        if (!isNumeric(characters.scalarAt(i))) {
            return line;
        }
    }
    return text::trimmedSpacesAndTabs(line.sliced(characters.start(close + 1)));
}

bool endsSentence(const text::CharacterSpans &characters, qsizetype index) {
    return characters.is(index, u'.') || characters.is(index, u'!') || characters.is(index, u'?');
}

bool isSentenceGap(const text::CharacterSpans &characters, qsizetype index) {
    return characters.is(index, u' ') || characters.is(index, u'\n') || characters.is(index, u'\t');
}

// Trims, character by character, the marks and blanks that surround a
// sentence.
QStringView trimmedSentence(QStringView sentence) {
    const text::CharacterSpans characters(sentence);
    const auto isEdge = [&](qsizetype i) { return endsSentence(characters, i) || isSentenceGap(characters, i); };
    qsizetype first = 0;
    qsizetype last = characters.size();
    while (first < last && isEdge(first)) {
        ++first;
    }
    while (last > first && isEdge(last - 1)) {
        --last;
    }
    return characters.slice(first, last - first);
}

} // namespace

QStringList GoalEngine::summaryBullets(const QString &text, int maxBullets) {
    const QString trimmed = text::trimmedWhitespace(text);
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= trimmed.size(); ++i) {
        if (i < trimmed.size() && !text::isLineBreak(trimmed.at(i))) {
            continue;
        }
        // Line-break characters always stand alone as characters (a CR LF
        // pair gives an empty piece between its halves, dropped here).
        if (i > start) {
            const QString line = stripBulletMarker(trimmed.mid(start, i - start));
            if (!line.isEmpty()) {
                lines.append(line);
            }
        }
        start = i + 1;
    }
    if (lines.size() == 1) {
        const QStringList sentences = splitSentences(lines.first());
        if (sentences.size() >= 2) {
            lines = sentences;
        }
    }
    return lines.mid(0, std::max(maxBullets, 0));
}

QString GoalEngine::stripBulletMarker(const QString &line) {
    const QStringView unmarked = withoutBulletMark(text::trimmedSpacesAndTabs(QStringView(line)));
    return text::trimmedSpacesAndTabs(withoutNumberedMarker(unmarked)).toString();
}

QStringList GoalEngine::splitSentences(const QString &text) {
    QStringList sentences;
    const text::CharacterSpans characters(text);
    const auto close = [&](qsizetype from, qsizetype to) {
        const QStringView sentence = trimmedSentence(characters.slice(from, to - from));
        if (!sentence.isEmpty()) {
            sentences.append(sentence.toString());
        }
    };
    qsizetype start = 0;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const bool atEnd = i + 1 == characters.size();
        // The blank after the end is not consumed: it opens the next
        // sentence and is trimmed away with it.
        if (endsSentence(characters, i) && (atEnd || isSentenceGap(characters, i + 1))) {
            close(start, i + 1);
            start = i + 1;
        }
    }
    close(start, characters.size());
    return sentences;
}

} // namespace korvane
