#include "Services/AgentScreen.h"

#include "Services/AgentToolScreen.h"
#include "Services/Text.h"

#include <QRegularExpression>

#include <algorithm>

namespace korvane::AgentScreen {

namespace {

// Only the bottom of the screen asks: a question scrolled further up was
// answered.
constexpr int kQuestionRows = 12;
// Rows over a menu's options that may hold its question.
constexpr int kQuestionTextRows = 20;
// Hint rows a tool draws under its input box, at most.
constexpr int kMaxFooterRows = 4;
// Rows a question draws under its last option (a footer, a note on the
// options, terms, a box edge).
constexpr int kMaxRowsAfterOptions = 8;
// Options of a menu without numbers, at most.
constexpr int kMaxMenuRows = 8;
// Rows between two options of one menu: an option's description, a wrapped
// label.
constexpr int kMaxRowsBetweenOptions = 3;
// The fewest characters of the app's own text a row must hold to be taken
// for it.
constexpr int kMinOwnTextCharacters = 8;

const QString kBoxEdges = QStringLiteral("\u2502\u2503|");
// Lines, and the half blocks some tools draw their rules with.
const QString kRuleCharacters = QStringLiteral("\u2500\u2501\u2550\u2504\u2505\u254C\u2580\u2584");
// What marks the chosen option of a menu.
const QString kCursors = QStringLiteral("\u276F\u203A>\u25B6\u2192\u25CF\u25C9\u2022*");
// Of those, the ones that also open the lines of a plain list: a menu told by
// its cursor alone, without numbers, is not marked by them.
const QString kListBullets = QStringLiteral("\u2192\u2022*");
// How long a tool's error is shown, at most.
constexpr int kMaxErrorCharacters = 200;

// A regular expression's class of exactly `characters`.
QString characterClass(const QString &characters) {
    return u'[' + QRegularExpression::escape(characters) + u']';
}

QString menuCursors() {
    QString cursors = kCursors;
    for (QChar bullet : kListBullets) {
        cursors.remove(bullet);
    }
    return cursors;
}

QString rightTrimmed(QStringView row) {
    qsizetype end = row.size();
    while (end > 0 && row.at(end - 1).isSpace()) {
        --end;
    }
    return row.first(end).toString();
}

// Where a row's content begins: after its blanks and a box edge.
qsizetype contentStart(const QString &row) {
    qsizetype start = 0;
    while (start < row.size() && row.at(start).isSpace()) {
        ++start;
    }
    if (start < row.size() && kBoxEdges.contains(row.at(start))) {
        ++start;
        while (start < row.size() && row.at(start).isSpace()) {
            ++start;
        }
    }
    return start;
}

// A row with the box edges and the blanks around it taken off.
QString content(const QString &row) {
    QString text = row.trimmed();
    if (!text.isEmpty() && kBoxEdges.contains(text.front())) {
        text.remove(0, 1);
    }
    if (!text.isEmpty() && kBoxEdges.contains(text.back())) {
        text.chop(1);
    }
    return text.trimmed();
}

QString squashed(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (!c.isSpace()) {
            out.append(c.toLower());
        }
    }
    return out;
}

bool isRule(const QString &row) {
    int rule = 0;
    int other = 0;
    for (QChar c : row) {
        if (kRuleCharacters.contains(c)) {
            ++rule;
        } else if (!c.isSpace()) {
            ++other;
        }
    }
    return rule >= 10 && other * 5 <= rule;
}

bool startsWithAny(const QString &trimmedRow, QStringView characters) {
    return !trimmedRow.isEmpty() && characters.contains(trimmedRow.front());
}

bool isBottomBorder(const QString &row) {
    return startsWithAny(row.trimmed(), u"\u2570\u2514\u2517");
}

bool isTopBorder(const QString &row) {
    return startsWithAny(row.trimmed(), u"\u256D\u250C\u250F");
}

// The tool's prompt glyph opens the row's content, alone or before a blank.
bool isPromptLine(const QString &row, const AgentToolScreen &tool) {
    const QString text = content(row);
    return !text.isEmpty() && tool.promptGlyphs.contains(text.front()) && (text.size() == 1 || text.at(1).isSpace());
}

bool hasFooterHint(const QString &row, const AgentToolScreen &tool) {
    const QString lower = row.toLower();
    return std::any_of(tool.footerHints.begin(), tool.footerHints.end(),
                       [&](const QString &hint) { return lower.contains(hint); });
}

// "(y/n)", "(Y/n)", "[y/N]", "[y/n/a]", "(yes/no)": the answers a line
// offers, in brackets.
const QRegularExpression &answerList() {
    static const QRegularExpression pattern(QStringLiteral(R"([(\[]\s*y(?:es)?\s*/\s*n(?:o)?(?:\s*/\s*\w+)*\s*[)\]])"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// One option on a row of its own: the cursor that marks the chosen one, any
// other bullet, its number or letter, and its label.
const QRegularExpression &optionRow() {
    static const QRegularExpression pattern(QStringLiteral("^(?:(?<cursor>") + characterClass(kCursors) +
                                            QStringLiteral(")|[\u25CB\u25EF])?\\s*"
                                                           "(?<key>[1-9][0-9]?|[a-zA-Z])[.)]\\s+(?<label>\\S.*)$"));
    return pattern;
}

// Options side by side on one row: "a) Yes  b) No".
const QRegularExpression &inlineOption() {
    static const QRegularExpression pattern(QStringLiteral("(?:^|\\s)(?<key>[a-zA-Z]|[1-9])\\)\\s+(?<label>\\S+)"));
    return pattern;
}

// A tool's working line that offers to stop the work, "(esc to cancel, 4s)",
// asks nothing.
const QRegularExpression &workingCancelHint() {
    static const QRegularExpression pattern(QStringLiteral(R"(\(esc to cancel,[^)\n]*\))"));
    return pattern;
}

bool asksByWords(const QString &lowerText) {
    QString text = lowerText;
    text.remove(workingCancelHint());
    const QList<QString> &phrases = promptPhrases();
    return std::any_of(phrases.begin(), phrases.end(), [&](const QString &phrase) { return text.contains(phrase); }) ||
           text.contains(answerList());
}

// The key after `key` in its sequence ("1" → "2", "a" → "b").
QString nextKey(const QString &key) {
    bool number = false;
    const int value = key.toInt(&number);
    if (number) {
        return QString::number(value + 1);
    }
    return QString(QChar(key.front().unicode() + 1));
}

bool isFirstKey(const QString &key) {
    return key == u'1' || key == u'a';
}

struct Option {
    AgentChoice choice;
    int row = 0;
};

std::optional<Option> optionOn(const QString &row, int index) {
    const QRegularExpressionMatch match = optionRow().match(content(row));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    Option option;
    option.choice.key = match.captured(u"key").toLower();
    option.choice.label = match.captured(u"label").trimmed();
    option.choice.marked = match.hasCaptured(u"cursor");
    option.row = index;
    return option;
}

QList<AgentChoice> inlineOptions(const QString &row) {
    QList<AgentChoice> options;
    QRegularExpressionMatchIterator matches = inlineOption().globalMatch(content(row));
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QString key = match.captured(u"key").toLower();
        if (options.isEmpty() ? !isFirstKey(key) : key != nextKey(options.constLast().key)) {
            return {};
        }
        options.append({key, match.captured(u"label"), false});
    }
    return options.size() >= 2 ? options : QList<AgentChoice>{};
}

// A row's text with its box edges blanked out, so that columns of rows in
// one box line up.
QString withoutEdges(const QString &row) {
    QString spaced = row;
    for (QChar &c : spaced) {
        if (kBoxEdges.contains(c)) {
            c = u' ';
        }
    }
    return rightTrimmed(spaced);
}

qsizetype indentOf(const QString &row) {
    qsizetype indent = 0;
    while (indent < row.size() && row.at(indent).isSpace()) {
        ++indent;
    }
    return indent;
}

// A tick before a label marks the current setting: "❯ ✔ Auto".
const QString kTicks = QStringLiteral("\u2714\u2713");

// A menu without numbers: the chosen option under a cursor and the others
// on the rows next to it, their labels in the cursor row's label column (or
// in the column of the tick before it). Claude Code draws its questions so.
// At most `maxRowsAfter` rows stand under its last option.
QList<AgentChoice> cursorMenuIn(const QStringList &rows, int &firstRow, int maxRowsAfter = kMaxRowsAfterOptions) {
    static const QRegularExpression cursorRow(QStringLiteral("^\\s*") + characterClass(menuCursors()) +
                                              QStringLiteral("\\s+\\S"));
    for (int i = int(rows.size()) - 1; i >= 0 && int(rows.size()) - 1 - i <= maxRowsAfter + kMaxMenuRows; --i) {
        const QString cursor = withoutEdges(rows[i]);
        const QRegularExpressionMatch match = cursorRow.match(cursor);
        if (!match.hasMatch()) {
            continue;
        }
        const qsizetype column = match.capturedEnd() - 1;
        // "❯ ✔ Auto": the other labels stand under the tick or under "Auto".
        qsizetype labelColumn = column;
        if (kTicks.contains(cursor.at(column))) {
            labelColumn = indentOf(cursor.mid(column + 1)) + column + 1;
        }
        const auto isOption = [&](int index) {
            const QString row = withoutEdges(rows[index]);
            const qsizetype indent = indentOf(row);
            return row.size() > indent && (indent == column || indent == labelColumn);
        };
        int first = i;
        while (first > 0 && i - first < kMaxMenuRows && isOption(first - 1)) {
            --first;
        }
        int last = i;
        while (last + 1 < rows.size() && last - first < kMaxMenuRows && isOption(last + 1)) {
            ++last;
        }
        if (last == first || int(rows.size()) - 1 - last > maxRowsAfter) {
            return {};
        }
        QList<AgentChoice> choices;
        for (int index = first; index <= last; ++index) {
            const QString row = withoutEdges(rows[index]);
            QString label = row.mid(index == i ? column : indentOf(row)).trimmed();
            if (!label.isEmpty() && kTicks.contains(label.front())) {
                label = label.mid(1).trimmed();
            }
            choices.append({QString::number(index - first + 1), label, index == i});
        }
        firstRow = first;
        return choices;
    }
    return {};
}

// The last menu of two or more consecutive options in `rows`, ending near
// their bottom; the first row of the menu goes to `firstRow`.
QList<AgentChoice> menuIn(const QStringList &rows, int &firstRow) {
    QList<Option> best;
    QList<Option> running;
    auto close = [&] {
        if (running.size() >= 2) {
            best = running;
        }
        running.clear();
    };
    for (int i = 0; i < rows.size(); ++i) {
        const std::optional<Option> option = optionOn(rows[i], i);
        if (option) {
            const bool continues = !running.isEmpty() &&
                                   option->choice.key == nextKey(running.constLast().choice.key) &&
                                   i - running.constLast().row <= kMaxRowsBetweenOptions + 1;
            if (continues) {
                running.append(*option);
                continue;
            }
            close();
            if (isFirstKey(option->choice.key)) {
                running.append(*option);
            }
            continue;
        }
        if (!running.isEmpty() && i - running.constLast().row > kMaxRowsBetweenOptions) {
            close();
        }
    }
    close();
    if (!best.isEmpty() && int(rows.size()) - 1 - best.constLast().row <= kMaxRowsAfterOptions) {
        firstRow = best.constFirst().row;
        QList<AgentChoice> choices;
        for (const Option &option : std::as_const(best)) {
            choices.append(option.choice);
        }
        return choices;
    }
    for (int i = int(rows.size()) - 1; i >= 0 && int(rows.size()) - 1 - i <= kMaxRowsAfterOptions; --i) {
        QList<AgentChoice> options = inlineOptions(rows[i]);
        if (!options.isEmpty()) {
            firstRow = i;
            return options;
        }
    }
    return cursorMenuIn(rows, firstRow);
}

// The rows of the screen without those that hold the app's own texts.
QList<DrawnRow> withoutOwnTexts(QList<DrawnRow> rows, const QStringList &ownTexts) {
    for (const QString &own : ownTexts) {
        const QString wanted = squashed(own);
        if (wanted.size() < kMinOwnTextCharacters) {
            continue;
        }
        for (int i = 0; i < rows.size(); ++i) {
            QString taken = squashed(rows[i].text);
            if (taken.size() < kMinOwnTextCharacters || !wanted.startsWith(taken)) {
                continue;
            }
            // A text wider than the terminal continues on the rows below.
            int end = i + 1;
            while (end < rows.size() && taken.size() < wanted.size()) {
                const QString more = squashed(rows[end].text);
                if (more.isEmpty() || !wanted.startsWith(taken + more)) {
                    break;
                }
                taken += more;
                ++end;
            }
            rows.erase(rows.begin() + i, rows.begin() + end);
            --i;
        }
    }
    return rows;
}

// `tool`'s input box at the end of the rows: the row of its prompt line, the
// row above its frame (or above the bare prompt line) and the row after what
// is typed in it.
struct InputBox {
    int promptRow = 0;
    int aboveRow = -1;
    int endRow = 0;
    // The frame is titled as a key or token field: it holds a secret.
    bool secretField = false;
};

// A row's text as its user's words: what the tool drew muted (its
// placeholder, a suggestion after the words) is blanked out, and so is the
// block of its cursor standing on a muted letter (it draws its cursor over
// the placeholder's first one). Columns stay where they were.
QString usersWords(const DrawnRow &row) {
    QString words = row.text;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const bool cursorOnMuted = (row.lookAt(i) & DrawnLook::Reversed) && i + 1 < words.size() &&
                                   row.mutedAt(i + 1) && !words.at(i + 1).isSpace();
        if (row.mutedAt(i) || cursorOnMuted) {
            words[i] = u' ';
        }
    }
    return words;
}

// What the user's words on the prompt line and on the rows under it inside
// the frame hold, the prompt glyph taken off.
QString typedText(const QList<DrawnRow> &rows, const InputBox &box) {
    QString first = usersWords(rows[box.promptRow]).mid(contentStart(rows[box.promptRow].text) + 1).trimmed();
    if (!first.isEmpty() && kBoxEdges.contains(first.back())) {
        first.chop(1);
    }
    QStringList typed{first.trimmed()};
    for (int row = box.promptRow + 1; row < box.endRow; ++row) {
        typed.append(content(usersWords(rows[row])));
    }
    while (!typed.isEmpty() && typed.constLast().isEmpty()) {
        typed.removeLast();
    }
    return typed.join(u'\n');
}

// Whether the rows after `promptRow` up to `endRow` stand inside the box
// whose prompt line that is: blank, indented past its prompt glyph as a tool
// draws the wrapped rows and lines of a long text, or continuing the row
// above where the terminal wrapped it. However many rows the text takes,
// the frame bounds it, not a count.
bool typedRowsUnder(const QStringList &rows, const QList<DrawnRow> &drawn, int promptRow, int endRow) {
    const qsizetype textColumn = indentOf(withoutEdges(rows[promptRow])) + 1;
    for (int row = promptRow + 1; row < endRow; ++row) {
        const QString shown = withoutEdges(rows[row]);
        if (!shown.trimmed().isEmpty() && indentOf(shown) < textColumn && !drawn[row].continuesAbove) {
            return false;
        }
    }
    return true;
}

// Whether `tool`'s input box ends the rows: its frame (two rules, or a box)
// around a prompt line and the text typed under it, or the bare prompt line
// over the tool's hints, with nothing under it but the typed text and those
// hints.
std::optional<InputBox> inputBoxEnds(const QStringList &rows, const QList<DrawnRow> &drawn,
                                     const AgentToolScreen &tool) {
    int i = int(rows.size()) - 1;
    int footerRows = 0;
    bool hinted = false;
    for (; i >= 0; --i) {
        const QString &row = rows[i];
        if (row.trimmed().isEmpty()) {
            continue;
        }
        if (isRule(row) || isBottomBorder(row) || isPromptLine(row, tool)) {
            break;
        }
        const QString lower = content(row).toLower();
        if (++footerRows > kMaxFooterRows || optionRow().match(content(row)).hasMatch() || asksByWords(lower)) {
            // A long text wrapped under a bare prompt line, over the hints:
            // its rows may read as anything.
            int prompt = i - 1;
            while (prompt >= 0 && !rows[prompt].trimmed().isEmpty() && !isPromptLine(rows[prompt], tool)) {
                --prompt;
            }
            if (!hinted || prompt < 0 || !isPromptLine(rows[prompt], tool) ||
                !typedRowsUnder(rows, drawn, prompt, i + 1)) {
                return std::nullopt;
            }
            i = prompt;
            break;
        }
        hinted = hinted || hasFooterHint(row, tool);
    }
    if (i < 0) {
        return std::nullopt;
    }
    if (isPromptLine(rows[i], tool)) {
        if (!hinted) {
            return std::nullopt;
        }
        // A long text wraps onto the rows under the prompt line, down to the
        // hints.
        int end = i + 1;
        while (end < rows.size() && !rows[end].trimmed().isEmpty() && !hasFooterHint(rows[end], tool)) {
            ++end;
        }
        return InputBox{i, i - 1, end};
    }
    const bool ruled = isRule(rows[i]);
    for (int top = i - 1; top >= 0; --top) {
        if (ruled ? isRule(rows[top]) : isTopBorder(rows[top])) {
            for (int first = top + 1; first < i; ++first) {
                if (!content(rows[first]).isEmpty()) {
                    if (!isPromptLine(rows[first], tool) || !typedRowsUnder(rows, drawn, first, i)) {
                        return std::nullopt;
                    }
                    const QString title = rows[top].toLower();
                    return InputBox{first, top - 1, i, title.contains(u"key") || title.contains(u"token")};
                }
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// A row of the tool's transcript opens with the glyph the tool marks it with
// (its reply's bullet, the echo of its user's prompt, a result's tree line,
// a status mark); the tool's own prompts open with their words.
bool opensWithGlyph(const QString &row) {
    const QString text = content(row);
    return !text.isEmpty() && !text.front().isLetterOrNumber() && text.front() != u'"' && text.front() != u'\'' &&
           text.front() != u'(';
}

// Whether `row` belongs to a message of the tool's transcript: it opens with
// a glyph, or hangs under a row that does (a reply's later rows and
// paragraphs stand indented under its bullet).
bool inTranscript(const QStringList &rows, int row) {
    if (opensWithGlyph(rows[row])) {
        return true;
    }
    const qsizetype indent = indentOf(withoutEdges(rows[row]));
    for (int above = row - 1; above >= 0; --above) {
        const QString shown = withoutEdges(rows[above]);
        if (shown.trimmed().isEmpty()) {
            continue;
        }
        if (isRule(rows[above]) || isTopBorder(rows[above]) || isBottomBorder(rows[above])) {
            return false;
        }
        if (indentOf(shown) < indent) {
            return opensWithGlyph(rows[above]);
        }
    }
    return false;
}

// Whether the line over the box asks its reader to type an answer, so that
// the prompt line under it is that answer's field, not the tool's input box:
// a line of the tool's own, not of its transcript, that ends as a prompt does
// (with ":" or "?"), whatever its words.
bool asksForTypedAnswer(const QStringList &rows, int row) {
    if (row < 0) {
        return false;
    }
    const QString text = content(rows[row]);
    return (text.endsWith(u':') || text.endsWith(u'?')) && !inTranscript(rows, row);
}

// The tool's input box, or the field of an answer it asks for, ending the
// rows; the reading says which.
std::optional<AgentScreenReading> boxReading(const QList<DrawnRow> &drawn, const QStringList &rows,
                                             const AgentToolScreen &tool) {
    const std::optional<InputBox> box = inputBoxEnds(rows, drawn, tool);
    if (!box) {
        return std::nullopt;
    }
    AgentScreenReading reading;
    int above = box->aboveRow;
    while (above >= 0 && content(rows[above]).isEmpty()) {
        --above;
    }
    const QString lowerAbove = above >= 0 ? content(rows[above]).toLower() : QString();
    const QString typed = typedText(drawn, *box);
    if (box->secretField || asksForTypedAnswer(rows, above) || typed.toLower().startsWith(u"type something")) {
        reading.kind = AgentScreenReading::Kind::question;
        reading.questionText = lowerAbove;
        return reading;
    }
    reading.kind = AgentScreenReading::Kind::inputBox;
    reading.toolID = tool.toolID;
    // Only what the tool drew as its user's words: its placeholder is drawn
    // muted, and a user's words that read like it are still the user's.
    reading.boxText = typed;
    return reading;
}

bool isAnyPromptLine(const QString &row) {
    const QList<AgentToolScreen> &tools = AgentToolScreen::all();
    return std::any_of(tools.begin(), tools.end(),
                       [&](const AgentToolScreen &tool) { return isPromptLine(row, tool); });
}

// The hint rows under an input box that ends `rows`, up to its bottom edge
// or its bare prompt line.
QStringList footerRows(const QStringList &rows) {
    QStringList footer;
    for (int i = int(rows.size()) - 1; i >= 0 && footer.size() < kMaxFooterRows; --i) {
        const QString &row = rows[i];
        if (isRule(row) || isBottomBorder(row) || isAnyPromptLine(row)) {
            break;
        }
        if (!row.trimmed().isEmpty()) {
            footer.append(row.toLower());
        }
    }
    return footer;
}

// Whether `footer` holds a hint that `tool` draws and no other tool does.
bool showsOwnHint(const AgentToolScreen &tool, const QStringList &footer) {
    const QList<AgentToolScreen> &tools = AgentToolScreen::all();
    return std::any_of(tool.footerHints.begin(), tool.footerHints.end(), [&](const QString &hint) {
        const bool shared = std::any_of(tools.begin(), tools.end(), [&](const AgentToolScreen &other) {
            return other.toolID != tool.toolID && other.footerHints.contains(hint);
        });
        return !shared &&
               std::any_of(footer.begin(), footer.end(), [&](const QString &row) { return row.contains(hint); });
    });
}

// The tool whose input box ends `rows`, or nullptr. Prompt glyphs and boxes
// look alike across the tools (">" opens the input line of more than one):
// the tool whose process holds the terminal is taken first, then the one
// whose own hints stand under the box.
const AgentToolScreen *toolWhoseBoxEnds(const QStringList &rows, const QList<DrawnRow> &drawn, const QString &heldBy) {
    QList<const AgentToolScreen *> boxed;
    for (const AgentToolScreen &tool : AgentToolScreen::all()) {
        if (inputBoxEnds(rows, drawn, tool)) {
            boxed.append(&tool);
        }
    }
    if (boxed.isEmpty()) {
        return nullptr;
    }
    for (const AgentToolScreen *tool : std::as_const(boxed)) {
        if (!heldBy.isEmpty() && tool->toolID == heldBy) {
            return tool;
        }
    }
    const QStringList footer = footerRows(rows);
    for (const AgentToolScreen *tool : std::as_const(boxed)) {
        if (showsOwnHint(*tool, footer)) {
            return tool;
        }
    }
    return boxed.constFirst();
}

// One message of a tool's transcript: a row and the rows indented under it.
struct TranscriptMessage {
    // The first row's first character, its glyph when it has one.
    QChar glyph;
    // Its rows' texts without their glyphs, joined by blanks.
    QString text;
};

// A row's text without the glyphs, tree lines and blanks before it; a
// bracket stays.
QString withoutGlyphs(const QString &row) {
    qsizetype start = 0;
    while (start < row.size() && !row.at(start).isLetterOrNumber() && row.at(start) != u'[' && row.at(start) != u'(') {
        ++start;
    }
    return row.mid(start).trimmed();
}

// How much deeper than a message's first row its wrapped rows and details
// stand, at most; a row further in is a hint drawn at the right edge.
constexpr qsizetype kMaxContinuationIndent = 8;

// The messages of `rows`, top to bottom. A blank row ends one; a row
// indented a little deeper than a message's first row continues it.
QList<TranscriptMessage> messagesIn(const QStringList &rows) {
    QList<TranscriptMessage> messages;
    qsizetype indent = -1;
    for (const QString &row : rows) {
        const QString text = content(row);
        if (text.isEmpty()) {
            indent = -1;
            continue;
        }
        const qsizetype rowIndent = indentOf(row);
        if (indent >= 0 && rowIndent > indent && rowIndent <= indent + kMaxContinuationIndent) {
            messages.last().text += u' ' + withoutGlyphs(text);
            continue;
        }
        indent = rowIndent;
        messages.append({text.front(), withoutGlyphs(text)});
    }
    return messages;
}

// A working line's offer to stop the work, "(2s • esc to interrupt)", is
// not the tool's words.
QString withoutWorkingHint(QString text) {
    static const QRegularExpression hint(QStringLiteral(R"(\s*\([^()]*esc to (?:interrupt|cancel)[^()]*\))"),
                                         QRegularExpression::CaseInsensitiveOption);
    text.remove(hint);
    text = text.simplified();
    if (text.startsWith(u'[') && text.endsWith(u']')) {
        text = text.mid(1, text.size() - 2).trimmed();
    }
    return text;
}

bool showsWorkingLine(const QString &lowerText) {
    return lowerText.contains(u"esc to interrupt") || lowerText.contains(u"esc to cancel");
}

// The error `tool` reports over its input box, the last thing drawn in
// `rows`: a message of the transcript since the last prompt the tool took
// that opens with the tool's error words or shows it retrying, with no reply
// nor working line of the tool after it.
std::optional<AgentToolError> errorOverBox(const QStringList &rows, const AgentToolScreen &tool) {
    int box = int(rows.size()) - 1;
    while (box >= 0 && !isPromptLine(rows[box], tool)) {
        --box;
    }
    if (box > 0 && (isRule(rows[box - 1]) || isTopBorder(rows[box - 1]))) {
        --box;
    }
    int start = box - 1;
    while (start >= 0 && !isPromptLine(rows[start], tool)) {
        --start;
    }
    const QList<TranscriptMessage> messages = messagesIn(rows.mid(start + 1, std::max(0, box - start - 1)));
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        const TranscriptMessage &message = messages[i];
        QString lower = message.text.toLower();
        if (lower.startsWith(u'[')) {
            lower.remove(0, 1);
        }
        // A reply of the tool's may speak of errors and retries: only its
        // own status line opens with the mark (codex draws both with one
        // bullet).
        const bool reply = tool.replyGlyphs.contains(message.glyph);
        const bool retrying = std::any_of(tool.retryMarks.begin(), tool.retryMarks.end(), [&](const QString &mark) {
            return reply ? lower.startsWith(mark) : lower.contains(mark);
        });
        const bool failed = !reply && std::any_of(tool.errorOpenings.begin(), tool.errorOpenings.end(),
                                                  [&](const QString &opening) { return lower.startsWith(opening); });
        if (retrying || failed) {
            const QString words = withoutWorkingHint(message.text);
            return AgentToolError{tool.toolID,
                                  text::characterCount(words) > kMaxErrorCharacters
                                      ? text::prefixCharacters(words, kMaxErrorCharacters) + QChar(0x2026)
                                      : words,
                                  retrying};
        }
        if (reply || showsWorkingLine(lower)) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// A screen the user moves a selection on and confirms, in whatever words:
// at least two of its marks (a cursor on an option, a tick, "↑/↓", "enter
// to …", "esc to …"), one of them something to select; one alone is too
// common (a shell's prompt glyph, a tick in a list of done steps). A tool at work offers to stop it
// ("esc to interrupt"): that is no selection.
bool showsSelection(const QStringList &bottom) {
    static const QRegularExpression cursorOnOption(QStringLiteral("^\\s*") + characterClass(menuCursors()) +
                                                   QStringLiteral("\\s+\\S"));
    static const QRegularExpression tick(QStringLiteral("[\u2714\u2713]"));
    static const QRegularExpression arrows(QStringLiteral("\u2191\\s*/?\\s*\u2193"));
    static const QRegularExpression enterTo(QStringLiteral("\\benter to \\w"));
    static const QRegularExpression escTo(QStringLiteral("\\besc to \\w"));
    QStringList lower;
    bool cursor = false;
    for (const QString &row : bottom) {
        lower.append(content(row).toLower());
        cursor = cursor || cursorOnOption.match(withoutEdges(row)).hasMatch();
    }
    QString text = lower.join(u'\n');
    text.remove(workingCancelHint());
    if (showsWorkingLine(text)) {
        return false;
    }
    // Something to select must show: a field with "enter to save · esc to
    // go back" under it asks for typing, not a choice.
    const int selectable = int(cursor) + int(text.contains(tick)) + int(text.contains(arrows));
    const int marks = selectable + int(text.contains(enterTo)) + int(text.contains(escTo));
    return selectable >= 1 && marks >= 2;
}

} // namespace

const QList<QString> &promptPhrases() {
    static const QList<QString> phrases{
        QStringLiteral("do you want to proceed"),
        QStringLiteral("trust this folder"),
        QStringLiteral("enter to confirm"),
        QStringLiteral("\u276F 1."),
        QStringLiteral("1. yes"),
        QStringLiteral("esc to cancel"),
        QStringLiteral("(y/n)"),
        QStringLiteral("[y/n]"),
        QStringLiteral("press enter to continue"),
    };
    return phrases;
}

AgentScreenReading read(QStringView screen, const QStringList &ownTexts, const QString &heldBy) {
    return read(DrawnScreen::fromText(screen), ownTexts, heldBy);
}

AgentScreenReading read(const DrawnScreen &screen, const QStringList &ownTexts, const QString &heldBy) {
    QList<DrawnRow> drawn = screen.rows;
    for (DrawnRow &row : drawn) {
        row.text = rightTrimmed(row.text);
    }
    drawn = withoutOwnTexts(std::move(drawn), ownTexts);
    while (!drawn.isEmpty() && drawn.constLast().text.isEmpty()) {
        drawn.removeLast();
    }
    QStringList rows;
    rows.reserve(drawn.size());
    for (const DrawnRow &row : std::as_const(drawn)) {
        rows.append(row.text);
    }

    if (const AgentToolScreen *tool = toolWhoseBoxEnds(rows, drawn, heldBy)) {
        if (std::optional<AgentScreenReading> box = boxReading(drawn, rows, *tool)) {
            if (box->inputBoxShows()) {
                box->error = errorOverBox(rows, *tool);
            }
            return *box;
        }
    }

    AgentScreenReading reading;
    // A box's empty rows are as empty as the screen's.
    QStringList filled;
    for (const QString &row : std::as_const(rows)) {
        if (!content(row).isEmpty()) {
            filled.append(row);
        }
    }
    const int bottomStart = std::max(0, int(filled.size()) - kQuestionRows);
    const QStringList bottom = filled.mid(bottomStart);
    int firstOptionRow = int(bottom.size());
    reading.choices = menuIn(bottom, firstOptionRow);
    QStringList lower;
    for (const QString &row : std::as_const(bottom)) {
        lower.append(content(row).toLower());
    }
    int firstOption = bottomStart + firstOptionRow;
    if (reading.choices.isEmpty() && showsSelection(bottom)) {
        // A selection's options may stand over a preview of what they choose
        // (a theme's sample code): its menu is looked for further up.
        const int wideStart = std::max(0, int(filled.size()) - kQuestionRows - kMaxMenuRows);
        int menuRow = 0;
        reading.choices = cursorMenuIn(filled.mid(wideStart), menuRow, kQuestionRows);
        firstOption = wideStart + menuRow;
        reading.kind = AgentScreenReading::Kind::question;
    } else if (!reading.choices.isEmpty() || asksByWords(lower.join(u'\n'))) {
        reading.kind = AgentScreenReading::Kind::question;
    } else {
        return reading;
    }
    if (reading.choices.isEmpty()) {
        reading.questionText = lower.join(u'\n');
        return reading;
    }
    // A question's words may stand further up than its options' rows.
    QStringList asked;
    for (int i = std::max(0, firstOption - kQuestionTextRows); i < firstOption; ++i) {
        asked.append(content(filled[i]).toLower());
    }
    reading.questionText = asked.join(u'\n');
    return reading;
}

namespace {

// Words of an option that starts, allows, changes or pays for something:
// never the app's to choose.
bool actsOrPays(const QString &label) {
    static const QRegularExpression words(
        QStringLiteral("\\b(run|allow|apply|edit|create|delete|remove|install|execute|sign|log ?in|login|api|key|"
                       "billing|pay|subscri\\w*|account|always|don't ask)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    // A folder's name in brackets after the label is the folder's, not a
    // word of the option.
    static const QRegularExpression bracketedTail(QStringLiteral("\\s*\\(.*\\)\\s*$"));
    QString bare = label;
    bare.remove(bracketedTail);
    return bare.contains(words);
}

QString normalLabel(const QString &label) {
    QString lower = label.toLower().simplified();
    // The marks tools add after a label: a tick for the current setting.
    while (!lower.isEmpty() && (lower.back() == u'\u2714' || lower.back() == u'\u2713' || lower.back().isSpace())) {
        lower.chop(1);
    }
    return lower;
}

bool labelAccepts(const QString &label, const QList<QString> &accepting) {
    const QString normal = normalLabel(label);
    return std::any_of(accepting.begin(), accepting.end(),
                       [&](const QString &accept) { return normal == accept || normal.startsWith(accept + u' '); });
}

std::optional<int> markedOption(const QList<AgentChoice> &choices) {
    std::optional<int> marked;
    for (int i = 0; i < choices.size(); ++i) {
        if (choices[i].marked) {
            if (marked) {
                return std::nullopt;
            }
            marked = i;
        }
    }
    return marked;
}

} // namespace

std::optional<FirstRunQuestion> firstRunQuestion(const AgentScreenReading &reading) {
    if (!reading.questionOpen() || reading.choices.size() < 2) {
        return std::nullopt;
    }
    const QString asked = squashed(reading.questionText);
    auto mentions = [&](const QList<QString> &words) {
        return std::any_of(words.begin(), words.end(),
                           [&](const QString &word) { return asked.contains(squashed(word)); });
    };
    std::optional<FirstRunQuestion> found;
    for (const AgentToolScreen &tool : AgentToolScreen::all()) {
        FirstRunQuestion question;
        question.toolID = tool.toolID;
        question.markedIndex = markedOption(reading.choices);
        if (mentions(tool.trustQuestionWords)) {
            question.kind = FirstRunQuestion::Kind::folderTrust;
            for (int i = 0; i < reading.choices.size(); ++i) {
                const QString &label = reading.choices[i].label;
                if (labelAccepts(label, tool.trustAcceptLabels) && !actsOrPays(label)) {
                    question.acceptIndex = i;
                    break;
                }
            }
        } else if (mentions(tool.themeQuestionWords)) {
            question.kind = FirstRunQuestion::Kind::theme;
            question.acceptIndex = question.markedIndex;
        } else {
            continue;
        }
        // The tool whose own option the screen names drew it.
        if (question.acceptIndex || !found) {
            found = question;
        }
        if (question.acceptIndex) {
            break;
        }
    }
    if (!found) {
        return std::nullopt;
    }
    // A first-run question offers nothing but its answers: a screen that
    // also offers to act is the user's.
    const bool offersAction = std::any_of(reading.choices.begin(), reading.choices.end(),
                                          [&](const AgentChoice &choice) { return actsOrPays(choice.label); });
    if (offersAction) {
        return std::nullopt;
    }
    return found;
}

} // namespace korvane::AgentScreen
