#pragma once

#include <QString>
#include <QStringList>

namespace korvane {

class TerminalBridge;

// The one way the app's own command lines reach a terminal: only while the
// shell itself holds the terminal's foreground, checked at the moment of
// writing, so a line meant for the shell never lands in an agent, an editor
// or any other program running in front of it. Text for an agent goes
// through AgentConversation; the user's own keys are the only other way in.
// A shell that has not started yet is started by what is written, and reads
// it first.
class ShellInput {
public:
    explicit ShellInput(TerminalBridge &bridge);

    // What is typed now reaches the shell.
    bool shellHoldsTerminal() const;

    // A command line, with a line feed unless it ends with one; false, and
    // nothing typed, unless the shell holds the terminal.
    bool typeLine(const QString &line);
    // The same after emptying whatever is half-typed at the prompt, so it
    // does not run joined to this line: to the line's end (Ctrl+E), then all
    // of it (Ctrl+U), as readline, zle, fish and the terminal's own line
    // editing all take it.
    bool replaceLine(const QString &line);
    // Characters without a Return, and a Return on its own.
    bool typeCharacters(const QString &text);
    bool pressReturn();
    // Pieces typed one after another once the shell holds the terminal, as
    // typed ahead: the shell reads them in order, whatever runs meanwhile.
    bool typeAhead(const QStringList &pieces);

private:
    TerminalBridge &bridge_;
};

} // namespace korvane
