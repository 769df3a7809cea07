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
    // Walk back from the end, which is a safe cut: a unit with safe cuts on
    // both sides is one character; a stretch without safe cuts inside is
    // measured by the grapheme rules, on its own.
    qsizetype begin = text.size();
    qsizetype counted = 0;
    while (begin > 0 && counted < count) {
        if (isSafeCut(text, begin - 1)) {
            --begin;
            ++counted;
            continue;
        }
        qsizetype stretch = begin - 1;
        while (!isSafeCut(text, stretch)) {
            --stretch;
        }
        const CharacterSpans spans(text.sliced(stretch, begin - stretch));
        if (counted + spans.size() >= count) {
            return text.sliced(stretch + spans.start(spans.size() - (count - counted)));
        }
        counted += spans.size();
        begin = stretch;
    }
    return text.sliced(begin);
}

} // namespace korvane::text

namespace korvane::text {

namespace {

// How far on either side of a cut the grapheme rules are consulted: longer
// than any ordinary character (an emoji sequence, a letter with its marks).
constexpr qsizetype kNeighbourhood = 64;

struct Window {
    qsizetype begin;
    qsizetype end;
};

// A stretch around `position` whose ends are safe cuts where the text has
// them near, so it measures like the whole text there.
Window windowAround(QStringView text, qsizetype position) {
    const qsizetype lowest = std::max<qsizetype>(0, position - 4 * kNeighbourhood);
    const qsizetype highest = std::min(text.size(), position + 4 * kNeighbourhood);
    qsizetype begin = std::max<qsizetype>(0, position - kNeighbourhood);
    while (begin > lowest && !isSafeCut(text, begin)) {
        --begin;
    }
    qsizetype end = std::min(text.size(), position + kNeighbourhood);
    while (end < highest && !isSafeCut(text, end)) {
        ++end;
    }
    return {begin, end};
}

// One code point of well-formed UTF-8 at `at`: its value (U+FFFD for a byte
// that starts none) and its length in bytes.
std::pair<char32_t, qsizetype> decodeOne(QByteArrayView utf8, qsizetype at) {
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(utf8[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        return {lead, 1};
    }
    const int length = lead >= 0xf0 && lead <= 0xf4 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 && lead <= 0xdf ? 2 : 0;
    if (length == 0 || at + length > utf8.size()) {
        return {0xfffd, 1};
    }
    char32_t value = lead & (0x7f >> length);
    for (int i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80) {
            return {0xfffd, 1};
        }
        value = (value << 6) | (byte(at + i) & 0x3f);
    }
    const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    if (overlong || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) {
        return {0xfffd, 1};
    }
    return {value, length};
}

bool isContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xc0) == 0x80;
}

} // namespace

qsizetype characterBoundaryAtOrAfter(QStringView text, qsizetype position) {
    position = std::clamp<qsizetype>(position, 0, text.size());
    if (isSafeCut(text, position)) {
        return position;
    }
    const Window window = windowAround(text, position);
    const CharacterSpans spans(text.sliced(window.begin, window.end - window.begin));
    for (qsizetype i = 0; i <= spans.size(); ++i) {
        if (window.begin + spans.start(i) >= position) {
            return window.begin + spans.start(i);
        }
    }
    return window.end;
}

qsizetype characterBoundaryBefore(QStringView text, qsizetype position) {
    position = std::clamp<qsizetype>(position, 0, text.size());
    if (position == 0) {
        return 0;
    }
    const Window window = windowAround(text, position - 1);
    const CharacterSpans spans(text.sliced(window.begin, window.end - window.begin));
    for (qsizetype i = spans.size(); i >= 0; --i) {
        if (window.begin + spans.start(i) < position) {
            return window.begin + spans.start(i);
        }
    }
    return window.begin;
}

qsizetype characterBoundaryAtOrAfter(QByteArrayView utf8, qsizetype position) {
    position = std::clamp<qsizetype>(position, 0, utf8.size());
    for (int i = 0; i < 3 && position < utf8.size() && isContinuationByte(utf8[position]); ++i) {
        ++position;
    }
    if (position == 0 || position == utf8.size()) {
        return position;
    }
    // Between two ASCII characters every cut is a boundary but the one
    // inside a CR LF.
    const auto before = static_cast<unsigned char>(utf8[position - 1]);
    const auto after = static_cast<unsigned char>(utf8[position]);
    if (before < 0x80 && after < 0x80 && !(before == '\r' && after == '\n')) {
        return position;
    }
    // Decode the neighbourhood, remembering where each unit's bytes begin.
    qsizetype begin = std::max<qsizetype>(0, position - 4 * kNeighbourhood);
    while (begin < position && isContinuationByte(utf8[begin])) {
        ++begin;
    }
    const qsizetype end = std::min(utf8.size(), position + 4 * kNeighbourhood);
    // Capped buffers cut once per chunk appended, so this runs per chunk:
    // units are appended in place (decodeOne gives only scalar values).
    QString text;
    text.reserve(end - begin);
    QList<qsizetype> unitStarts;
    unitStarts.reserve(end - begin + 1);
    qsizetype cutUnit = -1;
    for (qsizetype at = begin; at < end;) {
        if (at >= position && cutUnit < 0) {
            cutUnit = text.size();
        }
        const auto [value, length] = decodeOne(utf8, at);
        if (QChar::requiresSurrogates(value)) {
            text.append(QChar(QChar::highSurrogate(value)));
            text.append(QChar(QChar::lowSurrogate(value)));
            unitStarts.append(at);
        } else {
            text.append(QChar(static_cast<char16_t>(value)));
        }
        unitStarts.append(at);
        at += length;
    }
    unitStarts.append(end);
    const qsizetype unit = characterBoundaryAtOrAfter(QStringView(text), cutUnit < 0 ? text.size() : cutUnit);
    return unitStarts[unit];
}

} // namespace korvane::text
