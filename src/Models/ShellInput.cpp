/*
 * Guards each write to the terminal bridge with a fresh foreground check and tells by the result
 * whether anything was sent. Nothing is queued or retried here, so a caller that gets false still
 * holds the text.
 */
#include "Models/ShellInput.h"

#include "Models/TerminalBridge.h"

namespace korvane {

namespace {

constexpr uint8_t kEndOfLine = 0x05; // Ctrl+E
constexpr uint8_t kKillLine = 0x15;  // Ctrl+U
const QString kShellReturn = QStringLiteral("\r");

} // namespace

ShellInput::ShellInput(TerminalBridge &bridge) : bridge_(bridge) {}

bool ShellInput::shellHoldsTerminal() const {
    return bridge_.shellInForeground();
}

bool ShellInput::typeLine(const QString &line) {
    if (!shellHoldsTerminal()) {
        return false;
    }
    bridge_.send(line);
    return true;
}

bool ShellInput::replaceLine(const QString &line) {
    if (!shellHoldsTerminal()) {
        return false;
    }
    // The order matters: where Ctrl+U erases only what lies before the cursor, text after it would
    // survive without the move to the end first.
    bridge_.sendControl(kEndOfLine);
    bridge_.sendControl(kKillLine);
    bridge_.send(line);
    return true;
}

bool ShellInput::typeCharacters(const QString &text) {
    if (!shellHoldsTerminal()) {
        return false;
    }
    bridge_.sendRaw(text);
    return true;
}

bool ShellInput::pressReturn() {
    return typeCharacters(kShellReturn);
}

bool ShellInput::typeAhead(const QStringList &pieces) {
    if (!shellHoldsTerminal()) {
        return false;
    }
    // Checked once before the loop, so a piece that starts a program does not hold back the later
    // ones.
    for (const QString &piece : pieces) {
        bridge_.sendRaw(piece);
    }
    return true;
}

} // namespace korvane
