#pragma once

// A session's shell started without any view, as a write to it would start
// it, at a size of the caller's choosing.
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "support/WaitUntil.h"
#include "terminal/ProcessTerminal.h"

#include <QString>

namespace korvane::test {

// Starts `shell` for the session and waits until it holds its terminal and
// has drawn its first prompt.
inline bool startShell(TerminalViewModel &session, const QString &shell = QStringLiteral("/bin/bash"), int rows = 24,
                       int cols = 80) {
    TerminalBridge &bridge = session.bridge();
    bridge.shellPath = shell;
    session.startSessionIfNeeded();
    bridge.terminal().resize(rows, cols);
    bridge.startShellIfNeeded();
    return waitUntil([&bridge] {
        return bridge.shellInForeground() && bridge.shellProcessID() > 0 && !bridge.visibleText(5).trimmed().isEmpty();
    });
}

} // namespace korvane::test
