/*
 * Turns the text of a terminal screen into a `WorkerActivity`. `parse` drives the rest: it cuts
 * the screen to its end, has `AgentScreen` look for an open question or an error, and from that
 * and the working marker decides whether the agent is at work. If so, the last lines go one by one
 * through `parseAction` and `cleanDetail` to become steps, and `statusLine` picks the line whose
 * token count is read; otherwise both stay empty. The seconds and the context share do not depend
 * on the marker. Nothing is kept between calls, and the views handed around point into the
 * caller's text, so that text must outlive them.
 */
#include "Services/ClaudeActivityParser.h"

#include "Services/AgentScreen.h"
#include "Services/AgentToolScreen.h"
#include "Services/CharacterSpans.h"
#include "Services/LowercaseSearch.h"
#include "Services/Text.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <utility>

namespace korvane::ClaudeActivityParser {

namespace {

// Applied before `kMaxLines`. The line limit then narrows the search for steps alone, while the
// other readings start from the whole character-limited buffer.
constexpr qsizetype kMaxCharacters = 131072;
constexpr qsizetype kMaxLines = 400;
constexpr qsizetype kMaxActions = 6;
constexpr qsizetype kMaxAgents = 12;
constexpr qsizetype kDetailChars = 48;
constexpr qsizetype kElapsedLines = 6;
// Ceiling for what `numberWithUnit` returns: "250m" comes out as 100,000,000.
constexpr qint64 kMaxTokens = 100'000'000;
const QString kEllipsis = QStringLiteral("\u2026");

// Beyond being stripped from the front of a line, one of these lets `parseAction` accept a tool
// name missing from `kKnownTools`.
bool isToolBullet(char16_t u) {
    return u == 0x23FA || u == 0x25CF || u == 0x2022 || u == 0x25B8;
}

// Stripped like a bullet, but no evidence of a step: an unknown name behind a tree glyph alone is
// still refused.
bool isTreeGlyph(char16_t u) {
    return u == 0x2502 || u == 0x251C || u == 0x2514 || u == 0x2500;
}

struct KnownTool {
    QStringView name;
    ActionKind kind;
};

// Names are compared whole and with their case, so "MultiEdit" does not fall under "Edit" and the
// order of entries does not matter. The array size must equal the number of entries: a spare slot
// would hold an empty name.
constexpr std::array<KnownTool, 26> kKnownTools{{
    {u"Read", ActionKind::Read},     {u"Cat", ActionKind::Read},       {u"View", ActionKind::Read},
    {u"Edit", ActionKind::Edit},     {u"MultiEdit", ActionKind::Edit}, {u"Write", ActionKind::Edit},
    {u"Update", ActionKind::Edit},   {u"Create", ActionKind::Edit},    {u"NotebookEdit", ActionKind::Edit},
    {u"Bash", ActionKind::Shell},    {u"Run", ActionKind::Shell},      {u"Shell", ActionKind::Shell},
    {u"Exec", ActionKind::Shell},    {u"Grep", ActionKind::Search},    {u"Glob", ActionKind::Search},
    {u"Search", ActionKind::Search}, {u"Find", ActionKind::Search},    {u"Task", ActionKind::Task},
    {u"Agent", ActionKind::Task},    {u"Dispatch", ActionKind::Task},  {u"WebFetch", ActionKind::Web},
    {u"WebSearch", ActionKind::Web}, {u"Fetch", ActionKind::Web},      {u"TodoWrite", ActionKind::Plan},
    {u"Plan", ActionKind::Plan},     {u"Todo", ActionKind::Plan},
}};

std::optional<ActionKind> knownToolKind(QStringView name) {
    for (const KnownTool &tool : kKnownTools) {
        if (tool.name == name) {
            return tool.kind;
        }
    }
    return std::nullopt;
}

// Compared with the start of a detail, and the first match alone is removed. The colon belongs to
// the label, so a detail that merely begins with the word "path" keeps it.
constexpr std::array<QStringView, 8> kArgumentLabels{
    u"file_path:", u"path:", u"command:", u"pattern:", u"prompt:", u"description:", u"query:", u"url:",
};

bool isQuote(QChar c) {
    return c == u'"' || c == u'\'' || c == u'`';
}

// The size test comes first because a digit carrying a combining mark is one character of several
// units, and its first unit alone would pass for a plain digit.
bool isTokenCountCharacter(const text::CharacterSpans &chars, qsizetype index) {
    const QStringView c = chars.at(index);
    return c.size() == 1 && QStringView(u"0123456789.,kKmMbBgG").contains(c.front());
}

// Wider than the digits 0 to 9: fractions and superscripts count too, so they end up inside a run
// and `decimalValue` then rejects the run as a whole.
bool isNumberCharacter(const text::CharacterSpans &chars, qsizetype index) {
    return QChar::isNumber(chars.scalarAt(index));
}

bool isLetterCharacter(const text::CharacterSpans &chars, qsizetype index) {
    return QChar::isLetter(chars.scalarAt(index));
}

// The decimal value of characters [from, to), or nothing when one of them is
// a number without a single decimal digit value (a fraction, a superscript, a
// numeric ideograph): such a run is passed over rather than guessed at.
std::optional<qint64> decimalValue(const text::CharacterSpans &chars, qsizetype from, qsizetype to) {
    // There is no overflow check here, so callers must bound the run: `extractElapsed` passes at
    // most seven characters and `firstPercent` at most four.
    qint64 value = 0;
    for (qsizetype i = from; i < to; ++i) {
        const int digit = QChar::digitValue(chars.scalarAt(i));
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

// Calls `visit(begin, end)` with each maximal run of number characters, from
// the start, until it returns false.
template <typename Visit>
void forEachNumberRun(const text::CharacterSpans &chars, Visit visit) {
    // For "12 ab 7" the visits are (0, 2) and (6, 7), as character indices with the end excluded.
    // Resuming at `runEnd` keeps the tail of a run from being visited again as a run of its own.
    qsizetype i = 0;
    while (i < chars.size()) {
        if (!isNumberCharacter(chars, i)) {
            ++i;
            continue;
        }
        qsizetype runEnd = i;
        while (runEnd < chars.size() && isNumberCharacter(chars, runEnd)) {
            ++runEnd;
        }
        if (!visit(i, runEnd)) {
            return;
        }
        i = runEnd;
    }
}

// Calls `visit` with each non-empty line, from the last one upwards, until it
// returns false.
template <typename Visit>
void forEachNonEmptyLineFromEnd(QStringView text, Visit visit) {
    qsizetype end = text.size();
    // `end` is above zero here, so `end - 1` never becomes -1, which `lastIndexOf` would take as
    // "start from the last character" and the loop would begin again at the bottom.
    while (end > 0) {
        const qsizetype newline = text.lastIndexOf(u'\n', end - 1);
        const qsizetype begin = newline + 1;
        if (begin < end && !visit(text.sliced(begin, end - begin))) {
            return;
        }
        // The newline just found becomes the excluded end of the line above. For "a\n\nb" that
        // gives "b", then an empty line that is skipped, then "a".
        end = newline < 0 ? 0 : newline;
    }
}

// Offset of the first of the last `count` lines, empty lines included.
qsizetype startOfLastLines(QStringView text, qsizetype count) {
    // With "a\nb\nc" and a count of 2, the first pass finds the newline at 3 and the second the
    // one at 1, so the result is 2, where "b\nc" begins. A newline at the very end counts as
    // closing an empty last line. A count of 0 gives the end of the text.
    qsizetype start = text.size();
    for (qsizetype newlines = 0; newlines < count; ++newlines) {
        if (start == 0) {
            return 0;
        }
        const qsizetype newline = text.lastIndexOf(u'\n', start - 1);
        if (newline < 0) {
            return 0;
        }
        if (newlines == count - 1) {
            return newline + 1;
        }
        start = newline;
    }
    return start;
}

// How far up from the bottom of the screen the agent's status line may sit:
// below it come only its input box, hints and to-do list.
constexpr qsizetype kStatusLinesExamined = 16;

// A spinner glyph, a verb with an ellipsis and the turn's figures in
// parentheses with its token count: "✻ Pondering… (7s · ↓ 312 tokens · esc to
// interrupt)".
bool hasStatusLineShape(QStringView rawLine) {
    const QStringView line = text::trimmedSpacesAndTabs(rawLine);
    if (!line.endsWith(u')')) {
        return false;
    }
    const text::CharacterSpans chars(line);
    const qsizetype size = chars.size();
    // The length test also guards the reads of characters 0 and 1. A leading letter or digit rules
    // out ordinary prose and numbered output.
    if (size < 8 || QChar::isLetterOrNumber(chars.scalarAt(0)) || !chars.is(1, u' ')) {
        return false;
    }
    qsizetype at = 2;
    const qsizetype verb = at;
    while (at < size && isLetterCharacter(chars, at)) {
        ++at;
    }
    // At least three letters must precede the ellipsis, and something must follow the character at
    // `at`. In "✻ Pondering… (7s · ↓ 312 tokens)" the verb spans characters 2 to 10, the ellipsis
    // is character 11 and the parenthesis character 13.
    if (at - verb < 3 || at + 1 >= size) {
        return false;
    }
    if (chars.is(at, u'\u2026')) {
        at += 1;
    } else if (at + 3 < size && chars.is(at, u'.') && chars.is(at + 1, u'.') && chars.is(at + 2, u'.')) {
        at += 3;
    } else {
        return false;
    }
    while (at < size && chars.is(at, u' ')) {
        ++at;
    }
    // `at` counts characters while `sliced` wants units, hence `start(at)`. Searching from the
    // parenthesis on means that "token" must stand among the figures; as the verb it would not do.
    return at < size && chars.is(at, u'(') && text::lowercasedContains(line.sliced(chars.start(at)), u"token");
}

// What the agent draws under its status line: its input box and the rules
// around it, its prompt, its to-do list and its hints, which begin with a
// symbol or name a key. A shell's prompt begins with a letter, a path, a
// bracket or "$" and is none of these.
bool isBelowStatusLine(QStringView line) {
    static constexpr std::array<QStringView, 6> kHints{
        u"for shortcuts", u"to cycle", u"auto-compact", u"esc to", u"ctrl+", u"shift+",
    };
    const QStringView trimmed = text::trimmedSpacesAndTabs(line);
    // Blank rows separate the parts of the interface, so they must not end the search. Returning
    // here also keeps `front()` off an empty view.
    if (trimmed.isEmpty()) {
        return true;
    }
    const char16_t first = trimmed.front().unicode();
    if ((first >= 0x2000 && first <= 0x2BFF) || first == u'>' || first == u'?' || first == u'*' || first == 0x00B7 ||
        first == 0x00BB) {
        return true;
    }
    return std::any_of(kHints.begin(), kHints.end(),
                       [&](QStringView hint) { return text::lowercasedContains(trimmed, hint); });
}

} // namespace

WorkerActivity parse(QStringView screen, const QStringList &ownTexts, const QString &heldBy) {
    if (screen.isEmpty()) {
        return WorkerActivity::empty();
    }
    const QStringView buffer = text::lastCharacters(screen, kMaxCharacters);

    QList<ActivityAction> actions;
    QList<WorkflowAgent> agents;
    // Steps and counts are current only while the agent shows it is at work:
    // without its working marker, what stays on screen is a finished
    // transcript, and the agent is at its input box.
    const AgentScreenReading reading = AgentScreen::read(buffer, ownTexts, heldBy);
    // A tool retrying a failed request keeps its working marker: that is no
    // work done.
    const bool thinking = !reading.questionOpen() && !reading.error && isThinking(buffer);
    // When the agent is not at work this is an empty view, the loop does not run, and `actions`
    // and `agents` stay empty for everything below.
    const QStringView lines = thinking ? buffer.sliced(startOfLastLines(buffer, kMaxLines)) : QStringView();
    for (qsizetype begin = 0; begin < lines.size();) {
        qsizetype end = lines.indexOf(u'\n', begin);
        if (end < 0) {
            end = lines.size();
        }
        const QStringView line = lines.sliced(begin, end - begin);
        // Most lines hold no "(" and cannot be a step.
        if (line.contains(u'(')) {
            if (std::optional<ActivityAction> action = parseAction(line)) {
                // A Task step is recorded twice, as an agent and as an action. The agent copies
                // the detail first, because the action is moved from right after.
                if (action->kind == ActionKind::Task) {
                    agents.append(WorkflowAgent{action->detail, false});
                }
                actions.append(std::move(*action));
            }
        }
        begin = end + 1;
    }

    if (thinking && !agents.isEmpty()) {
        agents.last().active = true;
    }
    // Both lists are trimmed from the front, so the newest entries survive, and with them the
    // agent just marked active: 15 agents lose their first 3. Agents are collected separately, so
    // one can remain after its own step has been trimmed from `actions`.
    if (agents.size() > kMaxAgents) {
        agents.remove(0, agents.size() - kMaxAgents);
    }
    if (actions.size() > kMaxActions) {
        actions.remove(0, actions.size() - kMaxActions);
    }

    WorkerActivity activity;
    // An agent asking its user waits for them: its card says so, not that it
    // works.
    activity.headline = reading.questionOpen() ? QStringLiteral("Waiting for your answer")
                        : reading.error        ? errorHeadline(*reading.error)
                                               : headline(actions, thinking, buffer);
    // The headline above reads `actions`, so this move has to follow it.
    activity.actions = std::move(actions);
    const std::optional<QStringView> status = thinking ? statusLine(buffer) : std::nullopt;
    // The count comes from the status line alone, so the word "token" in a printed file or a
    // step's arguments does not change it.
    activity.tokenEstimate = status ? extractTokens(*status) : 0;
    // The seconds of a retry's wait are no turn's time.
    activity.elapsedSeconds = reading.error ? std::nullopt : extractElapsed(buffer);
    // Must be read before the next line moves `agents` away.
    activity.isWorkflow = !agents.isEmpty();
    activity.agents = std::move(agents);
    activity.isThinking = thinking;
    activity.contextPercent = extractContextPercent(buffer);
    activity.claudeInputActive = reading.inputBoxShows();
    activity.error = reading.error;
    return activity;
}

QString errorHeadline(const AgentToolError &error) {
    // An id that is not in the catalogue is shown as it is, so the headline still names its
    // source.
    const AgentToolScreen *tool = AgentToolScreen::find(error.toolID);
    return (tool ? tool->shortName : error.toolID) + QStringLiteral(": ") + error.words;
}

// "⏺ Read(file_path: "/a/b/c.txt")" loses its bullet, splits at the first "(" into the name "Read"
// and its arguments, and gives a Read step with the detail ".../b/c.txt". The strings are copied,
// so the step does not depend on the screen text.
std::optional<ActivityAction> parseAction(QStringView line) {
    QStringView rest = text::trimmedSpacesAndTabs(line);
    bool sawBullet = false;
    while (!rest.isEmpty()) {
        const char16_t first = rest.front().unicode();
        const bool bullet = isToolBullet(first);
        if (!bullet && first != u' ' && !isTreeGlyph(first)) {
            break;
        }
        // A glyph carrying a variation selector or a mark is another character.
        if (text::firstCharacters(rest, 1).size() != 1) {
            break;
        }
        // Remembered across the whole prefix, since a tree glyph or spaces may stand on either
        // side of the bullet.
        sawBullet = sawBullet || bullet;
        rest = rest.sliced(1);
    }
    rest = text::trimmedSpacesAndTabs(rest);
    const qsizetype open = rest.indexOf(u'(');
    if (open < 0) {
        return std::nullopt;
    }
    const QStringView name = text::trimmedSpacesAndTabs(rest.first(open));
    if (!isToolName(name)) {
        return std::nullopt;
    }
    std::optional<ActionKind> kind = knownToolKind(name);
    if (!kind) {
        // Plain output often holds a capitalised word before a parenthesis. "Foo(bar)" is
        // therefore dropped, while "⏺ Foo(bar)" becomes a step of kind Other.
        if (!sawBullet) {
            return std::nullopt;
        }
        kind = ActionKind::Other;
    }
    const QStringView afterOpen = rest.sliced(open + 1);
    // The last ")" is used so that nested parentheses survive: "Bash(echo $(date))" gives "echo
    // $(date)". A call with no ")" on its line keeps everything after the "(".
    const qsizetype close = afterOpen.lastIndexOf(u')');
    const QStringView arguments = close >= 0 ? afterOpen.first(close) : afterOpen;
    return ActivityAction{name.toString(), cleanDetail(arguments, kDetailChars), *kind};
}

bool isToolName(QStringView text) {
    // A cheap refusal before the text is split into characters; the test below repeats the lower
    // limit in characters, since two units may form a single one.
    if (text.size() < 2) {
        return false;
    }
    const text::CharacterSpans chars(text);
    if (chars.size() < 2 || chars.size() > 20 || !QChar::isUpper(chars.scalarAt(0))) {
        return false;
    }
    // One space, digit or underscore is enough to refuse the name, which is what keeps out a
    // sentence such as "See note (above)": its text before the parenthesis has a space.
    for (qsizetype i = 0; i < chars.size(); ++i) {
        if (!isLetterCharacter(chars, i)) {
            return false;
        }
    }
    return true;
}

// The order matters: the label goes first because quotes stand behind it, and the path is
// shortened before the length limit, so that a long path keeps its file name instead of being cut
// in front of it.
QString cleanDetail(QStringView text, qsizetype maxChars) {
    QStringView detail = text::trimmedSpacesAndTabs(text);
    for (QStringView label : kArgumentLabels) {
        if (text::lowercasedStartsWith(detail, label)) {
            detail = text::trimmedSpacesAndTabs(detail.sliced(label.size()));
            break;
        }
    }
    // The two ends are stripped independently and without pairing, so a quote whose partner was
    // cut off goes as well. Quotes inside the text stay.
    while (!detail.isEmpty() && isQuote(detail.front())) {
        detail = detail.sliced(1);
    }
    while (!detail.isEmpty() && isQuote(detail.back())) {
        detail.chop(1);
    }

    QString cleaned;
    cleaned.reserve(detail.size());
    for (QChar c : detail) {
        if (c == u'\t') {
            c = u' ';
        }
        // The tab has already become a space, so a mixed run of tabs and spaces shrinks to one.
        if (c == u' ' && cleaned.endsWith(u' ')) {
            continue;
        }
        cleaned.append(c);
    }

    // A space marks the text as a command or a phrase, which must not lose its beginning.
    // "src/Services/Text.h" becomes ".../Services/Text.h", while "src/Text.h", with two pieces,
    // stays as it is.
    if (cleaned.contains(u'/') && !cleaned.contains(u' ')) {
        const QStringList pieces = cleaned.split(u'/', Qt::SkipEmptyParts);
        if (pieces.size() >= 3) {
            cleaned = QStringLiteral(".../") + pieces[pieces.size() - 2] + u'/' + pieces.last();
        }
    }

    // The ellipsis is added after the cut, so a shortened detail is `maxChars` characters plus
    // one.
    const QStringView kept = text::firstCharacters(cleaned, maxChars);
    if (kept.size() < cleaned.size()) {
        return kept.toString() + kEllipsis;
    }
    return cleaned;
}

std::optional<QStringView> statusLine(QStringView screen) {
    std::optional<QStringView> found;
    qsizetype examined = 0;
    forEachNonEmptyLineFromEnd(screen, [&](QStringView line) {
        if (hasStatusLineShape(line)) {
            found = line;
            return false;
        }
        // Climbing stops at the first line the agent would not draw under its status line, or
        // after 16 lines, so at most 15 lines can lie beneath a match. Rows holding nothing but
        // spaces use up that allowance too.
        return ++examined < kStatusLinesExamined && isBelowStatusLine(line);
    });
    return found;
}

// The marker may stand anywhere in the text. `parse` therefore trusts it only when the screen
// shows neither an open question nor an error.
bool isThinking(QStringView text) {
    // The working markers of the catalogued agent tools.
    return text::lowercasedContains(text, u"esc to interrupt") || text::lowercasedContains(text, u"interrupt)") ||
           text::lowercasedContains(text, u"esc to cancel");
}

// Takes the last "token" and looks at no more than the 16 characters before it. In "(7s · ↓ 312
// tokens" these end in "312 ", which gives 312. Zero means that no count was found.
qint64 extractTokens(QStringView text) {
    const qsizetype found = text::lowercasedLastIndexOf(text, u"token");
    if (found < 0) {
        return 0;
    }
    return trailingNumberWithUnit(text::lastCharacters(text.first(found), 16).toString().toLower());
}

// Reads backwards from the end: spaces are skipped, then digits, separators and unit letters are
// gathered. "↓ 1.5k " yields "1.5k", which `numberWithUnit` turns into 1500. Whether the gathered
// piece is a sensible number is left to that function.
qint64 trailingNumberWithUnit(QStringView text) {
    const text::CharacterSpans chars(text);
    qsizetype end = chars.size();
    while (end > 0 && chars.is(end - 1, u' ')) {
        --end;
    }
    if (end == 0 || !isTokenCountCharacter(chars, end - 1)) {
        return 0;
    }
    qsizetype begin = end - 1;
    while (begin > 0 && isTokenCountCharacter(chars, begin - 1)) {
        --begin;
    }
    return numberWithUnit(chars.slice(begin, end - begin));
}

qint64 numberWithUnit(QStringView text) {
    const QStringView trimmed = text::trimmedSpacesAndTabs(text);
    if (trimmed.isEmpty()) {
        return 0;
    }
    const text::CharacterSpans chars(trimmed);
    if (chars.size() > 32) {
        return 0;
    }
    double multiplier = 1;
    QStringView number = trimmed;
    const QStringView last = chars.at(chars.size() - 1);
    if (last.size() == 1) {
        switch (last.front().unicode()) {
        case u'k':
        case u'K':
            multiplier = 1e3;
            break;
        case u'm':
        case u'M':
            multiplier = 1e6;
            break;
        case u'b':
        case u'B':
        case u'g':
        case u'G':
            multiplier = 1e9;
            break;
        default:
            break;
        }
        // A multiplier other than 1 doubles as the sign that a suffix was found. The suffix is a
        // single unit, so removing one unit removes exactly that character.
        if (multiplier != 1) {
            number.chop(1);
        }
    }

    // A plain decimal number, read without the user's locale.
    std::string ascii;
    ascii.reserve(number.size());
    for (QChar c : number) {
        // Commas are taken as thousands separators wherever they stand: "1,234" reads as 1234.
        if (c == u',') {
            continue;
        }
        // Must come before the cast to `char`, which would cut a wider unit down to an unrelated
        // byte.
        if (c.unicode() > 0x7F) {
            return 0;
        }
        ascii.push_back(static_cast<char>(c.unicode()));
    }
    const char *first = ascii.data();
    const char *end = ascii.data() + ascii.size();
    // `from_chars` does not accept a leading plus sign, so it is skipped here.
    if (first != end && *first == '+') {
        ++first;
    }
    double value = 0;
    const auto [parsedTo, error] = std::from_chars(first, end, value, std::chars_format::general);
    // The whole text must be used up: "1.2.3" stops at the second point and gives 0, not 1.2. A
    // lone suffix such as "k" leaves nothing to parse and gives 0 too.
    if (error != std::errc() || parsedTo != end || first == end) {
        return 0;
    }
    // `from_chars` also understands "inf" and "nan", which would otherwise pass as numbers.
    if (!std::isfinite(value) || value < 0) {
        return 0;
    }
    const double product = value * multiplier;
    constexpr double kTwoToThe63 = 9223372036854775808.0;
    // Converting a double outside the range of `qint64` is undefined behaviour, so the range is
    // tested before the cast and the cap is applied after it. 2^63 is exactly representable as a
    // double, whereas the largest `qint64` is not.
    if (!std::isfinite(product) || product < 0 || product >= kTwoToThe63) {
        return 0;
    }
    return std::min(static_cast<qint64>(product), kMaxTokens);
}

std::optional<qint64> extractElapsed(QStringView text) {
    QList<QStringView> lines;
    // Lines arrive from the bottom up and are prepended, so the list ends in screen order; the
    // search stops once it holds `kElapsedLines` of them.
    forEachNonEmptyLineFromEnd(text, [&](QStringView line) {
        lines.prepend(line);
        return lines.size() < kElapsedLines;
    });
    QString joined;
    for (QStringView line : lines) {
        // The newline keeps a number at the end of one line from joining an "s" that starts the
        // next.
        if (!joined.isEmpty()) {
            joined.append(u'\n');
        }
        joined.append(line);
    }

    const text::CharacterSpans chars(joined);
    std::optional<qint64> seconds;
    forEachNumberRun(chars, [&](qsizetype begin, qsizetype end) {
        // Seven characters at most keep `decimalValue` far from overflow. The unit must end there
        // as well: "7s" counts, "7sec" does not.
        const bool shortRun = end - begin <= 7;
        const bool followedByUnit = end < chars.size() && chars.is(end, u's') &&
                                    (end + 1 == chars.size() || !isLetterCharacter(chars, end + 1));
        if (shortRun && followedByUnit) {
            if (std::optional<qint64> value = decimalValue(chars, begin, end)) {
                seconds = value;
            }
        }
        // The search goes on after a match, so the value nearest the bottom of the screen wins.
        return true;
    });
    return seconds;
}

QString headline(const QList<ActivityAction> &actions, bool thinking, QStringView buffer) {
    // The newest step says more than the spinner, so it comes first. The list is in screen order,
    // which makes the last entry the newest.
    if (!actions.isEmpty()) {
        return phrase(actions.last());
    }
    if (thinking) {
        return spinnerVerb(buffer).value_or(QStringLiteral("Thinking\u2026"));
    }
    return QStringLiteral("Working\u2026");
}

QString phrase(const ActivityAction &action) {
    const QString &detail = action.detail;
    const bool bare = detail.isEmpty();
    switch (action.kind) {
    case ActionKind::Read:
        return bare ? QStringLiteral("Reading") : QStringLiteral("Reading ") + detail;
    case ActionKind::Edit:
        return bare ? QStringLiteral("Editing") : QStringLiteral("Editing ") + detail;
    case ActionKind::Shell:
        return bare ? QStringLiteral("Running a command") : QStringLiteral("Running: ") + detail;
    case ActionKind::Search:
        return bare ? QStringLiteral("Searching") : QStringLiteral("Searching ") + detail;
    case ActionKind::Task:
        return bare ? QStringLiteral("Delegating to an agent") : QStringLiteral("Delegating: ") + detail;
    case ActionKind::Web:
        return bare ? QStringLiteral("Researching online") : QStringLiteral("Researching ") + detail;
    case ActionKind::Plan:
        return QStringLiteral("Planning\u2026");
    case ActionKind::Other:
        return bare ? action.tool : action.tool + QStringLiteral(": ") + detail;
    }
    // Reached only by a value that is none of the enumerators; the switch has no default, so a new
    // kind needs a case of its own above.
    return action.tool;
}

// Takes the lowest line with an ellipsis whose first run of letters has 3 to 16 of them: "✻
// Pondering… (7s" gives "Pondering…". The ellipsis need not touch the word, so "Reading files..."
// gives "Reading…".
std::optional<QString> spinnerVerb(QStringView text) {
    std::optional<QString> verb;
    forEachNonEmptyLineFromEnd(text, [&](QStringView rawLine) {
        const QStringView line = text::trimmedSpacesAndTabs(rawLine);
        if (!line.contains(u'\u2026') && !line.contains(u"...")) {
            return true;
        }
        const text::CharacterSpans chars(line);
        qsizetype begin = 0;
        while (begin < chars.size() && !isLetterCharacter(chars, begin)) {
            ++begin;
        }
        qsizetype end = begin;
        while (end < chars.size() && isLetterCharacter(chars, end)) {
            ++end;
        }
        const qsizetype letters = end - begin;
        if (letters >= 3 && letters <= 16) {
            verb = chars.slice(begin, letters).toString() + kEllipsis;
            return false;
        }
        // A line whose first word is too short or too long does not end the search; the lines
        // above it are still tried.
        return true;
    });
    return verb;
}

std::optional<int> extractContextPercent(QStringView text) {
    constexpr QStringView kContext = u"context";
    const qsizetype found = text::lowercasedLastIndexOf(text, kContext);
    if (found < 0) {
        return std::nullopt;
    }
    // The percentage must begin and end within the 24 characters after the last "context", so a
    // figure further along the line is not mistaken for it.
    const QStringView tail = text.sliced(found + kContext.size());
    const std::optional<int> percent = firstPercent(text::firstCharacters(tail, 24));
    if (!percent) {
        return std::nullopt;
    }
    // "context 30% left" and "context left: 30%" give the share in use.
    const bool remaining = text::lowercasedContains(text::firstCharacters(tail, 12), u"left");
    // "context left: 30%" gives 100 - 30 = 70. "left" is looked for in 12 characters only, so that
    // the word in a later hint does not invert the figure.
    return std::clamp(remaining ? 100 - *percent : *percent, 0, 100);
}

std::optional<int> firstPercent(QStringView text) {
    const text::CharacterSpans chars(text);
    std::optional<int> percent;
    forEachNumberRun(chars, [&](qsizetype begin, qsizetype end) {
        // Spaces may stand between the number and its sign, so "30 %" reads like "30%".
        qsizetype next = end;
        while (next < chars.size() && chars.is(next, u' ')) {
            ++next;
        }
        if (next < chars.size() && chars.is(next, u'%')) {
            // Only the first four digits count.
            if (std::optional<qint64> value = decimalValue(chars, begin, std::min(end, begin + 4))) {
                // The value is capped before it is narrowed to `int`: "12345%" is read as 1234 and
                // becomes 100. A run that `decimalValue` rejects falls through to the next one.
                percent = static_cast<int>(std::min<qint64>(*value, 100));
                return false;
            }
        }
        return true;
    });
    return percent;
}

} // namespace korvane::ClaudeActivityParser
