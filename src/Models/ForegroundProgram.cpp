/*
 * Finds which child of a session's shell holds the terminal and reads its name from the process
 * table. The list form asks this for each session in turn and leaves out null entries and sessions
 * with no answer.
 */
#include "Models/ForegroundProgram.h"

#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Services/ProcFS.h"

namespace korvane {

std::optional<QString> foregroundProgram(const TerminalViewModel &session) {
    const TerminalBridge &bridge = session.bridge();
    const pid_t shell = bridge.shellProcessID();
    if (shell <= 0 || bridge.shellInForeground()) {
        return std::nullopt;
    }
    for (const pid_t child : procfs::childrenOf(shell)) {
        // A child whose foreground state cannot be read counts as not holding the terminal, so the
        // search moves on.
        if (procfs::holdsTerminalForeground(child).value_or(false)) {
            if (std::optional<QString> name = procfs::commandName(child)) {
                return name;
            }
        }
    }
    return std::nullopt;
}

QStringList foregroundPrograms(const QList<TerminalViewModel *> &sessions) {
    QStringList names;
    for (const TerminalViewModel *session : sessions) {
        if (session == nullptr) {
            continue;
        }
        if (std::optional<QString> name = foregroundProgram(*session)) {
            names.append(*name);
        }
    }
    return names;
}

} // namespace korvane
