#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvane {

class TerminalViewModel;

// The program that holds a session's terminal in place of its shell, the
// work that closing the session would end: the kernel's short name of the
// shell's child whose group reads what is typed there. Nothing while the
// shell itself waits for a command or no shell runs.
std::optional<QString> foregroundProgram(const TerminalViewModel &session);

// The names of the foreground programs of `sessions`, in their order.
QStringList foregroundPrograms(const QList<TerminalViewModel *> &sessions);

} // namespace korvane
