/*
 * Turns a chat message into a command, and a command back into a readable line. parse() trims and
 * caps the message, makes a lower-case copy to match keywords on, and cuts payloads from the text
 * itself so they keep their letter case. The forms are tried from top to bottom and the first
 * match wins; a form whose number or payload does not fit mostly falls through to the later ones
 * and ends as unknown. Numbers go through terminalIndex(), whichever form they appear in.
 */
#include "Models/TelegramCommand.h"

#include "Services/EnumNames.h"
#include "Services/Text.h"

#include <QStringList>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace korvane {

namespace {

using CommandKind = TelegramCommand::Kind;

// Applied after trimming, so blanks around the message do not use up the cap.
constexpr int kMaxCommandCharacters = 4096;
// Five digits reach at most 99999, so the sum in terminalIndex() cannot overflow an int before its
// range is checked.
constexpr qsizetype kMaxIndexDigits = 5;
constexpr int kMaxTerminal = 9999;

// An absent text and an empty one differ: description() prints no value for the first and a pair
// of quotes for the second.
TelegramCommand make(CommandKind kind, int terminal = 0, std::optional<QString> text = std::nullopt) {
    return {kind, terminal, std::move(text)};
}

// A payload with its ends' spaces and tabs removed; nothing when that
// leaves it empty.
std::optional<QString> payload(QStringView rest) {
    const QStringView trimmed = text::trimmedSpacesAndTabs(rest);
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return trimmed.toString();
}

bool equalsAny(const QString &lower, std::initializer_list<const char *> words) {
    return std::any_of(words.begin(), words.end(), [&](const char *word) { return lower == QLatin1String(word); });
}

// The first of `prefixes` that the lower-case form starts with.
std::optional<qsizetype> matchedPrefix(const QString &lower, std::initializer_list<const char *> prefixes) {
    // The returned length is counted in the lower-case form but used to cut the original text. The
    // trailing space in a prefix keeps words apart: "screen " does not match "screenshot 2".
    for (const char *prefix : prefixes) {
        if (lower.startsWith(QLatin1String(prefix))) {
            return qsizetype(qstrlen(prefix));
        }
    }
    return std::nullopt;
}

// "<number> > <command line>": only the first ">" splits.
std::optional<std::pair<int, QString>> matchNumberedRun(const QString &text) {
    // With "2 > echo a > b" the terminal is 2 and the command "echo a > b". With "echo 1 > f" the
    // part before the arrow is no number, so nothing matches.
    const qsizetype arrow = text.indexOf(u'>');
    if (arrow < 0) {
        return std::nullopt;
    }
    const std::optional<int> terminal = TelegramCommand::terminalIndex(QStringView(text).left(arrow));
    const std::optional<QString> command = payload(QStringView(text).sliced(arrow + 1));
    if (!terminal || !command) {
        return std::nullopt;
    }
    return std::make_pair(*terminal, *command);
}

// A keyword prefix followed by a terminal number.
std::optional<int> numberAfter(const QString &text, const QString &lower,
                               std::initializer_list<const char *> prefixes) {
    // Nothing comes back both when no prefix fits and when the rest is no terminal number, so
    // "read x" is left to the later forms of parse().
    const std::optional<qsizetype> length = matchedPrefix(lower, prefixes);
    if (!length) {
        return std::nullopt;
    }
    return TelegramCommand::terminalIndex(QStringView(text).sliced(*length));
}

// description() takes its names from this table, so a new Kind needs an entry here and a matching
// count.
constexpr EnumNames<CommandKind, 11> kCommandKindNames{{{
    {CommandKind::help, u"help"},
    {CommandKind::listTerminals, u"listTerminals"},
    {CommandKind::status, u"status"},
    {CommandKind::readActive, u"readActive"},
    {CommandKind::readTerminal, u"readTerminal"},
    {CommandKind::selectTerminal, u"selectTerminal"},
    {CommandKind::runInActive, u"runInActive"},
    {CommandKind::runInTerminal, u"runInTerminal"},
    {CommandKind::screenshot, u"screenshot"},
    {CommandKind::newTerminal, u"newTerminal"},
    {CommandKind::unknown, u"unknown"},
}}};

// Decides whether description() shows the number; for the other kinds it stays at its default of 0
// and would mislead.
bool carriesTerminal(CommandKind kind) {
    return kind == CommandKind::readTerminal || kind == CommandKind::selectTerminal ||
           kind == CommandKind::runInTerminal;
}

} // namespace

QString TelegramCommand::description() const {
    QStringList values;
    if (carriesTerminal(kind)) {
        values.append(QString::number(terminal));
    }
    if (text) {
        // The text is quoted as it stands, without escaping quotes inside it.
        values.append(u'"' + *text + u'"');
    }
    const QString name = kCommandKindNames.name(kind);
    return values.isEmpty() ? name : name + u'(' + values.join(QStringLiteral(", ")) + u')';
}

std::optional<int> TelegramCommand::terminalIndex(QStringView text) {
    const QStringView digits = text::trimmedSpacesAndTabs(text);
    if (digits.isEmpty() || digits.size() > kMaxIndexDigits) {
        return std::nullopt;
    }
    int value = 0;
    for (const QChar c : digits) {
        // Compared by hand because QChar's own digit test also accepts the digits of other
        // scripts.
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        value = value * 10 + (c.unicode() - u'0');
    }
    // "00042" gives 42, while "0" and "10000" pass the digit test and are turned down here.
    if (value < 1 || value > kMaxTerminal) {
        return std::nullopt;
    }
    return value;
}

TelegramCommand TelegramCommand::parse(const QString &message) {
    const QString text = text::prefixCharacters(text::trimmedWhitespace(message), kMaxCommandCharacters);
    if (text.isEmpty()) {
        // The text is present but empty, unlike in the kinds that carry none.
        return make(CommandKind::unknown, 0, QString());
    }
    const QString lower = text.toLower();

    if (equalsAny(lower, {"/start", "/help", "help"})) {
        return make(CommandKind::help);
    }
    if (equalsAny(lower, {"sessions", "list", "/list"})) {
        return make(CommandKind::listTerminals);
    }
    if (equalsAny(lower, {"status", "/status", "progress"})) {
        return make(CommandKind::status);
    }
    if (equalsAny(lower, {"monitor", "read", "/read"})) {
        return make(CommandKind::readActive);
    }
    // "read 3" arrives here; plain "read" was already taken as readActive above.
    if (const auto terminal = numberAfter(text, lower, {"read "})) {
        return make(CommandKind::readTerminal, *terminal);
    }
    if (const auto terminal = numberAfter(text, lower, {"monitor "})) {
        return make(CommandKind::readTerminal, *terminal);
    }
    if (equalsAny(lower, {"screenshot", "shot", "/screenshot", "screen"})) {
        return make(CommandKind::screenshot);
    }
    // The text was trimmed, so a bare "shot " has become "shot" and matched above. What follows
    // the prefix is the payload, as in "shot Firefox".
    if (const auto length = matchedPrefix(lower, {"screenshot ", "shot ", "screen "})) {
        return make(CommandKind::screenshot, 0, payload(QStringView(text).sliced(*length)));
    }
    if (const auto terminal = numberAfter(text, lower, {"select ", "use ", "/select "})) {
        return make(CommandKind::selectTerminal, *terminal);
    }
    // A bare number selects: "7" becomes selectTerminal with terminal 7.
    if (const auto terminal = terminalIndex(text)) {
        return make(CommandKind::selectTerminal, *terminal);
    }
    if (const auto run = matchNumberedRun(text)) {
        return make(CommandKind::runInTerminal, run->first, run->second);
    }
    // A leading ">" has no number before it, so matchNumberedRun() has let it pass. A ">" with
    // nothing after it is unknown and not an empty command line, which runInActive promises never
    // to carry.
    if (text.startsWith(u'>')) {
        if (auto command = payload(QStringView(text).sliced(1))) {
            return make(CommandKind::runInActive, 0, std::move(command));
        }
        return make(CommandKind::unknown, 0, text);
    }
    if (equalsAny(lower, {"new", "/new"})) {
        return make(CommandKind::newTerminal);
    }
    if (const auto length = matchedPrefix(lower, {"new "})) {
        return make(CommandKind::newTerminal, 0, payload(QStringView(text).sliced(*length)));
    }
    return make(CommandKind::unknown, 0, text);
}

} // namespace korvane
