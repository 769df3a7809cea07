#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace korvane {

// One chat-bot message read as a command. Terminals are numbered as the hub
// lists them, from 1 to 9999.
struct TelegramCommand {
    enum class Kind {
        help,
        listTerminals,
        status,
        readActive,     // the selected terminal
        readTerminal,   // terminal
        selectTerminal, // terminal
        runInActive,    // text: the command line, never empty
        runInTerminal,  // terminal, text: the command line, never empty
        screenshot,     // text: the application asked for, never empty when present
        newTerminal,    // text: a command line to run in it, never empty when present
        unknown,        // text: the message after trimming and capping, possibly empty
    };

    Kind kind = Kind::unknown;
    int terminal = 0;
    std::optional<QString> text;

    bool operator==(const TelegramCommand &) const = default;

    // Never fails: a message that matches no form is `unknown`. Keywords are
    // matched without regard to letter case; payloads keep the message's.
    static TelegramCommand parse(const QString &message);
    // The terminal number a text spells: ASCII digits only (at most five,
    // leading zeros allowed) between spaces or tabs, from 1 to 9999.
    static std::optional<int> terminalIndex(QStringView text);

    // The case name with its values, such as `runInTerminal(2, "ls")`.
    QString description() const;
};

} // namespace korvane
