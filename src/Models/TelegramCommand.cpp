#include "Models/TelegramCommand.h"

#include "Services/EnumNames.h"
#include "Services/Text.h"

#include <QStringList>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace korvane {

namespace {

using Kind = TelegramCommand::Kind;

constexpr int kMaxCharacters = 4096;
constexpr qsizetype kMaxIndexDigits = 5;
constexpr int kMaxTerminal = 9999;

TelegramCommand make(Kind kind, int terminal = 0, std::optional<QString> text = std::nullopt) {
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
    for (const char *prefix : prefixes) {
        if (lower.startsWith(QLatin1String(prefix))) {
            return qsizetype(qstrlen(prefix));
        }
    }
    return std::nullopt;
}

// "<number> > <command line>": only the first ">" splits.
std::optional<std::pair<int, QString>> matchNumberedRun(const QString &text) {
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
    const std::optional<qsizetype> length = matchedPrefix(lower, prefixes);
    if (!length) {
        return std::nullopt;
    }
    return TelegramCommand::terminalIndex(QStringView(text).sliced(*length));
}

constexpr EnumNames<Kind, 11> kKindNames{{{
    {Kind::help, u"help"},
    {Kind::listTerminals, u"listTerminals"},
    {Kind::status, u"status"},
    {Kind::readActive, u"readActive"},
    {Kind::readTerminal, u"readTerminal"},
    {Kind::selectTerminal, u"selectTerminal"},
    {Kind::runInActive, u"runInActive"},
    {Kind::runInTerminal, u"runInTerminal"},
    {Kind::screenshot, u"screenshot"},
    {Kind::newTerminal, u"newTerminal"},
    {Kind::unknown, u"unknown"},
}}};

bool carriesTerminal(Kind kind) {
    return kind == Kind::readTerminal || kind == Kind::selectTerminal || kind == Kind::runInTerminal;
}

} // namespace

QString TelegramCommand::description() const {
    QStringList values;
    if (carriesTerminal(kind)) {
        values.append(QString::number(terminal));
    }
    if (text) {
        values.append(u'"' + *text + u'"');
    }
    const QString name = kKindNames.name(kind);
    return values.isEmpty() ? name : name + u'(' + values.join(QStringLiteral(", ")) + u')';
}

std::optional<int> TelegramCommand::terminalIndex(QStringView text) {
    const QStringView digits = text::trimmedSpacesAndTabs(text);
    if (digits.isEmpty() || digits.size() > kMaxIndexDigits) {
        return std::nullopt;
    }
    int value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        value = value * 10 + (c.unicode() - u'0');
    }
    if (value < 1 || value > kMaxTerminal) {
        return std::nullopt;
    }
    return value;
}

TelegramCommand TelegramCommand::parse(const QString &message) {
    const QString text = text::prefixCharacters(text::trimmedWhitespace(message), kMaxCharacters);
    if (text.isEmpty()) {
        return make(Kind::unknown, 0, QString());
    }
    const QString lower = text.toLower();

    if (equalsAny(lower, {"/start", "/help", "help"})) {
        return make(Kind::help);
    }
    if (equalsAny(lower, {"sessions", "list", "/list"})) {
        return make(Kind::listTerminals);
    }
    if (equalsAny(lower, {"status", "/status", "progress"})) {
        return make(Kind::status);
    }
    if (equalsAny(lower, {"monitor", "read", "/read"})) {
        return make(Kind::readActive);
    }
    if (const auto terminal = numberAfter(text, lower, {"read "})) {
        return make(Kind::readTerminal, *terminal);
    }
    if (const auto terminal = numberAfter(text, lower, {"monitor "})) {
        return make(Kind::readTerminal, *terminal);
    }
    if (equalsAny(lower, {"screenshot", "shot", "/screenshot", "screen"})) {
        return make(Kind::screenshot);
    }
    if (const auto length = matchedPrefix(lower, {"screenshot ", "shot ", "screen "})) {
        return make(Kind::screenshot, 0, payload(QStringView(text).sliced(*length)));
    }
    if (const auto terminal = numberAfter(text, lower, {"select ", "use ", "/select "})) {
        return make(Kind::selectTerminal, *terminal);
    }
    if (const auto terminal = terminalIndex(text)) {
        return make(Kind::selectTerminal, *terminal);
    }
    if (const auto run = matchNumberedRun(text)) {
        return make(Kind::runInTerminal, run->first, run->second);
    }
    if (text.startsWith(u'>')) {
        if (auto command = payload(QStringView(text).sliced(1))) {
            return make(Kind::runInActive, 0, std::move(command));
        }
        return make(Kind::unknown, 0, text);
    }
    if (equalsAny(lower, {"new", "/new"})) {
        return make(Kind::newTerminal);
    }
    if (const auto length = matchedPrefix(lower, {"new "})) {
        return make(Kind::newTerminal, 0, payload(QStringView(text).sliced(*length)));
    }
    return make(Kind::unknown, 0, text);
}

} // namespace korvane
