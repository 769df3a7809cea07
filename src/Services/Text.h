#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace korvane::text {

// "Characters" are user-perceived characters (extended grapheme clusters): an
// emoji sequence joined by zero-width joiners, or a letter with its combining
// marks, is one character. "Scalars" are Unicode code points.

int characterCount(QStringView text);
// Where each character starts, in UTF-16 units, followed by the text's end:
// {0, …, size}; {0} for an empty text.
QList<qsizetype> characterBoundaries(QStringView text);
// The first `count` characters (the whole text when it is shorter).
QString prefixCharacters(const QString &text, int count);
// The last `count` characters (the whole text when it is shorter).
QString suffixCharacters(const QString &text, int count);
// A text of more than `limit` characters becomes its first `limit` - 1
// characters followed by "…" (U+2026), so it is `limit` characters long; a
// text within the limit is returned unchanged.
QString cappedWithEllipsis(const QString &text, int limit);
// The text when it has at most `maxChars` characters; else its first
// `maxChars` characters followed by "…", one character more than the limit.
QString cutMarked(const QString &text, int maxChars);
int scalarCount(QStringView text);

// Blanks are the tab and every Unicode space separator (the space, no-break
// space, the typographic spaces, the ideographic space). Line feeds, carriage
// returns and other line ends are not blanks and stay.
bool isBlank(QChar c);
QString trimmedSpacesAndTabs(const QString &text);
QStringView trimmedSpacesAndTabs(QStringView text);

// A line end: line feed, carriage return, vertical tab, form feed, next
// line, or the line and paragraph separators.
bool isLineBreak(QChar c);

// All white space and line ends: blanks, line feed, carriage return, vertical
// tab, form feed, next line, and the line and paragraph separators.
QString trimmedWhitespace(const QString &text);

// The pieces between line-feed characters, empty ones dropped. A CR LF pair
// is one character that is no line feed, so it does not separate.
QStringList splitAtLineFeeds(const QString &text);

// The last `count` lines of `text` that are not empty (a line of spaces
// counts), joined by line feeds. Walks back from the end, so a long text
// costs no more than its end.
QString lastNonEmptyLines(QStringView text, int count);

// The text on one line: every line feed and every carriage return becomes one
// space (a CR LF pair two), then spaces and tabs are trimmed from both ends.
QString foldedToOneLine(const QString &text);

// The text as one line a line editor reads as plain characters: line breaks
// and tabs become spaces, every other control character (C0, DEL, C1) is
// removed.
QString typableLine(const QString &text);

// The text without the controls that reorder what follows them: the
// directional embeddings, overrides and isolates (U+202A to U+202E, U+2066 to
// U+2069). A name shown on one line reads in the order it is written, so
// "SAFE" U+202E "exe.txt" never passes for "SAFEtxt.exe".
QString withoutDirectionalControls(const QString &text);

} // namespace korvane::text
