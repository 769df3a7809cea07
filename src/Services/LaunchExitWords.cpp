#include "Services/LaunchExitWords.h"

#include "Services/Text.h"

#include <algorithm>

namespace korvane::LaunchExitWords {

namespace {

// What of the program's last words the user is shown.
constexpr int kExitWordLines = 2;
constexpr int kExitWordCharacters = 240;
// The end of the launch command that finds its line: the screen may have cut
// off the line's start.
constexpr int kCommandTailCharacters = 24;
// The fewest characters of the app's own text a line must hold to be taken
// for it.
constexpr int kMinOwnTextCharacters = 8;

QString withoutBlanks(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (!c.isSpace()) {
            out.append(c);
        }
    }
    return out;
}

// The screen's lines, each a row and the rows that continue it.
QStringList linesOf(const DrawnScreen &screen) {
    QStringList lines;
    for (const DrawnRow &row : screen.rows) {
        if (row.continuesAbove && !lines.isEmpty()) {
            lines.last() += row.text;
        } else {
            lines.append(row.text);
        }
    }
    return lines;
}

// A line of the app's own notes, whole: a program's words that the app
// quoted in a note of its own are still the program's where it drew them.
bool isOwnText(const QString &line, const QStringList &ownTexts) {
    const QString shown = withoutBlanks(line);
    if (shown.size() < kMinOwnTextCharacters) {
        return false;
    }
    return std::any_of(ownTexts.begin(), ownTexts.end(), [&](const QString &own) {
        const QStringList ownLines = QString(own).replace(u'\r', u'\n').split(u'\n', Qt::SkipEmptyParts);
        return std::any_of(ownLines.begin(), ownLines.end(),
                           [&](const QString &ownLine) { return withoutBlanks(ownLine) == shown; });
    });
}

} // namespace

QString under(const DrawnScreen &screen, const QString &command, const QStringList &ownTexts) {
    QStringList lines;
    for (const QString &line : linesOf(screen)) {
        // The app's notes, before the launch or after the shell's prompt
        // came back, are no words of the program's.
        if (!isOwnText(line, ownTexts)) {
            lines.append(line);
        }
    }
    while (!lines.isEmpty() && text::trimmedWhitespace(lines.constLast()).isEmpty()) {
        lines.removeLast();
    }
    if (lines.isEmpty()) {
        return {};
    }
    // The shell's prompt, back once the program ended.
    lines.removeLast();
    const QString typed = withoutBlanks(command).right(kCommandTailCharacters);
    qsizetype launchLine = -1;
    for (qsizetype line = lines.size() - 1; line >= 0 && !typed.isEmpty(); --line) {
        if (withoutBlanks(lines[line]).endsWith(typed)) {
            launchLine = line;
            break;
        }
    }
    if (launchLine < 0) {
        return {};
    }
    QStringList words;
    for (qsizetype line = lines.size() - 1; line > launchLine && words.size() < kExitWordLines; --line) {
        const QString shown = text::trimmedWhitespace(lines[line]);
        if (!shown.isEmpty()) {
            words.prepend(shown);
        }
    }
    return text::cappedWithEllipsis(text::typableLine(words.join(u' ')), kExitWordCharacters);
}

} // namespace korvane::LaunchExitWords
