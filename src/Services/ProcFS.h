#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>

namespace korvane::procfs {

// Reads what the kernel publishes about running processes under /proc. Every
// query answers for the moment it is made; a process that is gone, or that we
// may not inspect, gives nothing.

struct ProcessEntry {
    pid_t pid = 0;
    pid_t parent = 0;
    pid_t group = 0;
    pid_t session = 0;
    // The kernel's state letter: 'R' running, 'S' sleeping, 'Z' ended but
    // not yet reaped by its parent, and so on.
    char state = 0;

    bool hasEnded() const { return state == 'Z' || state == 'X'; }
    // The kernel's short command name (at most 15 bytes, no path).
    QString commandName;

    bool operator==(const ProcessEntry &) const = default;
};

// Every process visible to us, in ascending process-id order.
QList<ProcessEntry> processTable();

// One process, as processTable lists it.
std::optional<ProcessEntry> processEntry(pid_t pid);

// The direct children of a process.
QList<pid_t> childrenOf(pid_t pid);

// The processes whose process group is `group`, ended ones included.
QList<ProcessEntry> processGroupMembers(pid_t group);

// The kernel's short command name of the process (at most 15 bytes).
std::optional<QString> commandName(pid_t pid);

// The parent's process id.
std::optional<pid_t> parentOf(pid_t pid);

// A process's own group and the foreground group of its controlling
// terminal, read together.
struct TerminalGroups {
    pid_t group = 0;
    pid_t foreground = 0;
    bool operator==(const TerminalGroups &) const = default;
};

// Nothing when the process is gone or has no terminal.
std::optional<TerminalGroups> terminalGroups(pid_t pid);

// Whether the process's group is the foreground group of its controlling
// terminal, the one that reads what is typed there; nothing when the process
// is gone or has no terminal.
std::optional<bool> holdsTerminalForeground(pid_t pid);

// The arguments the process was started with (program name first).
std::optional<QStringList> commandLine(pid_t pid);

// The process's current working directory; bytes of the name that are not
// UTF-8 are kept (utf8::decodeKeepingBytes).
std::optional<QString> workingDirectory(pid_t pid);

// The program the process runs, as a path (kept as workingDirectory keeps
// it). A child forked but not yet started on its own program still names
// its parent's.
std::optional<QString> executable(pid_t pid);

// When the process started, in clock ticks since boot: with the pid it names
// one process for good, because a reused pid gets a later start time.
std::optional<quint64> startTicks(pid_t pid);

// When the process started, in seconds since 1970-01-01 UTC.
std::optional<double> startEpochSeconds(pid_t pid);

// The fields of a /proc/<pid>/stat line after the command name, counted from
// the state (field 3) on; empty when the line does not have that shape.
QList<QByteArray> statFieldsAfterName(const QByteArray &statLine, QString *commandName = nullptr);

} // namespace korvane::procfs
