#include "Services/CharacterSpans.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace korvane::text {

namespace {

// A position where a character boundary is certain and nothing on one side
// can change the boundaries on the other: the text's ends, next to a line
// feed (a control character, which no rule joins or looks across, except a
// carriage return before it), or between two standalone units. Views cut
// there measure exactly like the whole text.
bool isSafeCut(QStringView text, qsizetype position) {
    if (position <= 0 || position >= text.size()) {
        return true;
    }
    const char16_t before = text[position - 1].unicode();
    const char16_t after = text[position].unicode();
    return before == u'\n' || (after == u'\n' && before != u'\r') ||
           (isStandaloneUnit(before) && isStandaloneUnit(after));
}

bool allStandalone(QStringView text, qsizetype from, qsizetype to) {
    for (qsizetype i = from; i < to; ++i) {
        if (!isStandaloneUnit(text[i].unicode())) {
            return false;
        }
    }
    return true;
}

} // namespace

bool isStandaloneUnit(char16_t u) {
    if (u < 0x0300) {
        return u != u'\r';
    }
    return (u >= 0x0370 && u <= 0x0482)     // Greek, Cyrillic up to its combining marks
           || (u >= 0x048A && u <= 0x052F)  // rest of Cyrillic
           || (u >= 0x2010 && u <= 0x20CF)  // punctuation, super- and subscripts, currency
           || (u >= 0x2100 && u <= 0x2BFF)  // letterlike, arrows, maths, technical, box drawing,
                                            // blocks, shapes, symbols, dingbats
           || (u >= 0x3000 && u <= 0x3029)  // CJK punctuation up to its tone marks
           || (u >= 0x3041 && u <= 0x3096)  // hiragana
           || (u >= 0x30A0 && u <= 0x30FF)  // katakana
           || (u >= 0x4E00 && u <= 0x9FFF)  // CJK ideographs
           || (u >= 0xFF01 && u <= 0xFF9D); // full- and half-width forms up to the sound marks
}

bool isOneUnitPerCharacter(QStringView text) {
    return allStandalone(text, 0, text.size());
}

CharacterSpans::CharacterSpans(QStringView text) : text_(text) {
    if (isOneUnitPerCharacter(text)) {
        return;
    }
    starts_.append(0);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype position = finder.toNextBoundary(); position > 0; position = finder.toNextBoundary()) {
        starts_.append(position);
    }
    if (starts_.last() != text.size()) {
        starts_.append(text.size());
    }
}

char32_t CharacterSpans::scalarAt(qsizetype index) const {
    const qsizetype offset = start(index);
    const QChar first = text_[offset];
    if (first.isHighSurrogate() && offset + 1 < text_.size() && text_[offset + 1].isLowSurrogate()) {
        return QChar::surrogateToUcs4(first, text_[offset + 1]);
    }
    return first.unicode();
}

QStringView firstCharacters(QStringView text, qsizetype count) {
    if (count <= 0) {
        return text.first(0);
    }
    if (count >= text.size()) {
        return text;
    }
    if (allStandalone(text, 0, count + 1)) {
        return text.first(count);
    }
    // Measure a prefix cut at a safe position, doubling it while it holds
    // too few characters.
    qsizetype end = count;
    while (true) {
        while (!isSafeCut(text, end)) {
            ++end;
        }
        const CharacterSpans spans(text.first(end));
        if (spans.size() >= count) {
            return text.first(spans.start(count));
        }
        if (end >= text.size()) {
            return text;
        }
        end = std::min(text.size(), std::max(end * 2, end + count - spans.size()));
    }
}

QStringView lastCharacters(QStringView text, qsizetype count) {
    if (count <= 0) {
        return text.last(0);
    }
    if (count >= text.size()) {
        return text;
    }
    qsizetype begin = text.size() - count;
    if (allStandalone(text, begin - 1, text.size())) {
        return text.sliced(begin);
    }
    while (true) {
        while (!isSafeCut(text, begin)) {
            --begin;
        }
        const CharacterSpans spans(text.sliced(begin));
        if (spans.size() >= count) {
            return text.sliced(begin + spans.start(spans.size() - count));
        }
        if (begin <= 0) {
            return text;
        }
        const qsizetype window = text.size() - begin;
        begin = std::max<qsizetype>(0, text.size() - std::max(window * 2, window + count - spans.size()));
    }
}

} // namespace korvane::text
