#pragma once

#include <QByteArrayView>
#include <QList>
#include <QStringView>

namespace korvane::text {

// Screen parsers measure text in user-perceived characters (grapheme
// clusters) but run on every activity tick, so they need those measures on
// views into a large text without copying it, and cheaply. Nearly all screen
// text is made of UTF-16 units that are whole characters on their own; the
// grapheme rules are consulted only where a text is not.

// Whether this unit is a whole character whatever stands beside it: no
// combining mark, joiner, surrogate, Hangul jamo, carriage return (which joins
// a following line feed) or prepended mark. Conservative: a unit outside the
// listed ranges answers false even when it would stand alone.
bool isStandaloneUnit(char16_t unit);
bool isOneUnitPerCharacter(QStringView text);

// The characters of one text as positions into it.
class CharacterSpans {
public:
    explicit CharacterSpans(QStringView text);

    // Number of characters.
    qsizetype size() const { return starts_.isEmpty() ? text_.size() : starts_.size() - 1; }
    // Unit offset where character `index` begins; start(size()) is the end.
    qsizetype start(qsizetype index) const { return starts_.isEmpty() ? index : starts_[index]; }
    QStringView at(qsizetype index) const { return text_.sliced(start(index), start(index + 1) - start(index)); }
    // Characters [from, from + count) as one view.
    QStringView slice(qsizetype from, qsizetype count) const {
        return text_.sliced(start(from), start(from + count) - start(from));
    }
    // The first code point of character `index`, which carries its
    // letter, case and number properties.
    char32_t scalarAt(qsizetype index) const;
    // Whether character `index` is exactly the single unit `unit`.
    bool is(qsizetype index, char16_t unit) const {
        return starts_.isEmpty() ? text_[index] == unit
                                 : (start(index + 1) - start(index) == 1 && text_[start(index)] == unit);
    }
    QStringView text() const { return text_; }

private:
    QStringView text_;
    // Offsets of every character start plus the end; empty when every unit is
    // a character.
    QList<qsizetype> starts_;
};

// The first or last `count` characters of a text, as a view into it (the
// whole text when it is shorter).
QStringView firstCharacters(QStringView text, qsizetype count);
QStringView lastCharacters(QStringView text, qsizetype count);

// The first character boundary at or after `position`, found from the text
// around it alone (a few dozen units), so cutting a long text costs the same
// whatever its length. Exact unless a single character is longer than that
// neighbourhood, which only pathological text is.
qsizetype characterBoundaryAtOrAfter(QStringView text, qsizetype position);
// The same for UTF-8 bytes, as a byte offset (never inside a character's
// bytes either).
qsizetype characterBoundaryAtOrAfter(QByteArrayView utf8, qsizetype position);
// The last character boundary before `position` (0 when there is none).
qsizetype characterBoundaryBefore(QStringView text, qsizetype position);

} // namespace korvane::text
