/*
 * Answers questions about processes by reading the text files and links under /proc. Most queries
 * read a process's stat file, split it with statFieldsAfterName() and pick fields by position; the
 * others use its cmdline file, its links or its threads' child lists. Process data is read afresh
 * on each call, so two calls may see different states. A process can end at any moment, so a
 * failed read is an ordinary result: single queries give nullopt and the lists leave that process
 * out.
 */
#include "Services/ProcFS.h"

#include "Services/Utf8.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <ctime>
#include <unistd.h>

namespace korvane::procfs {

namespace {

QString procPath(pid_t pid, const char *entry) {
    return QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(entry));
}

std::optional<QByteArray> readProcFile(const QString &path) {
    // /proc files report a size of 0, so read until the end rather than by size.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        return std::nullopt;
    }
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        const qint64 got = file.read(buffer, sizeof buffer);
        // A read can fail halfway, for instance when the process ends; the part already read is
        // dropped rather than passed on as complete.
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            return bytes;
        }
        bytes.append(buffer, got);
    }
}

std::optional<pid_t> parsePid(QByteArrayView text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    // Empty text fails the conversion too, which childrenFromTaskLists() relies on.
    if (!ok || value <= 0) {
        return std::nullopt;
    }
    return static_cast<pid_t>(value);
}

QList<pid_t> numericEntries(const QString &folder) {
    QList<pid_t> pids;
    const QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool ok = false;
        const int value = name.toInt(&ok);
        if (ok && value > 0) {
            pids.append(static_cast<pid_t>(value));
        }
    }
    // Sorts by value, so 9 comes before 10; the folder listing is ordered as text. A folder that
    // cannot be read gives an empty list.
    std::sort(pids.begin(), pids.end());
    return pids;
}

// Whether the kernel lists each thread's children (CONFIG_PROC_CHILDREN);
// without it, children are found by scanning every process's parent.
bool kernelListsChildren() {
    // Checked once per process, as the kernel's configuration cannot change while it runs. The
    // main thread's id equals the process id, so this path exists whenever the feature does.
    static const bool lists = QFileInfo::exists(QStringLiteral("/proc/self/task/%1/children").arg(::getpid()));
    return lists;
}

QList<pid_t> childrenFromTaskLists(pid_t pid) {
    QList<pid_t> children;
    const QString tasks = procPath(pid, "task");
    // The kernel lists a child under the thread that started it, so reading the main thread alone
    // would miss children. The result is grouped by thread and not sorted as a whole.
    for (pid_t tid : numericEntries(tasks)) {
        const auto bytes = readProcFile(QStringLiteral("%1/%2/children").arg(tasks).arg(tid));
        if (!bytes) {
            continue;
        }
        // The kernel puts a space after each id, so the last piece is empty and parsePid() drops
        // it.
        for (const QByteArray &piece : bytes->split(' ')) {
            if (const auto child = parsePid(piece.trimmed())) {
                children.append(*child);
            }
        }
    }
    return children;
}

} // namespace

QList<QByteArray> statFieldsAfterName(const QByteArray &statLine, QString *commandName) {
    // "pid (name) state ppid ...": the name may itself hold spaces and
    // parentheses, so it ends at the last ')'.
    const qsizetype open = statLine.indexOf('(');
    const qsizetype close = statLine.lastIndexOf(')');
    // Without both parentheses in order and a character after the last one, the line is malformed:
    // the list is empty and commandName is left untouched.
    if (open < 0 || close < open || close + 2 > statLine.size()) {
        return {};
    }
    if (commandName) {
        *commandName = QString::fromUtf8(statLine.mid(open + 1, close - open - 1));
    }
    // Skips ") ", so field n of the line sits at index n - 3. For "42 (a (b) c) S 1 42" the name
    // is "a (b) c" and the list is "S", "1", "42".
    return statLine.mid(close + 2).trimmed().split(' ');
}

std::optional<ProcessEntry> processEntry(pid_t pid) {
    if (pid <= 0) {
        return std::nullopt;
    }
    const auto stat = readProcFile(procPath(pid, "stat"));
    if (!stat) {
        return std::nullopt;
    }
    ProcessEntry entry;
    entry.pid = pid;
    const QList<QByteArray> fields = statFieldsAfterName(*stat, &entry.commandName);
    // Index 3, the session, is the last field used below. A number that does not parse becomes 0
    // rather than failing the whole entry.
    if (fields.size() < 4) {
        return std::nullopt;
    }
    entry.state = fields[0].isEmpty() ? char(0) : fields[0].front();
    entry.parent = static_cast<pid_t>(fields[1].toInt());
    entry.group = static_cast<pid_t>(fields[2].toInt());
    entry.session = static_cast<pid_t>(fields[3].toInt());
    return entry;
}

QList<ProcessEntry> processTable() {
    QList<ProcessEntry> table;
    for (pid_t pid : numericEntries(QStringLiteral("/proc"))) {
        // A process that ended after the folder was listed has no entry any more and is skipped,
        // so the table is not a snapshot of one instant.
        if (std::optional<ProcessEntry> entry = processEntry(pid)) {
            table.append(std::move(*entry));
        }
    }
    return table;
}

std::optional<QString> commandName(pid_t pid) {
    if (pid <= 0) {
        return std::nullopt;
    }
    const auto stat = readProcFile(procPath(pid, "stat"));
    QString name;
    if (!stat || statFieldsAfterName(*stat, &name).isEmpty()) {
        return std::nullopt;
    }
    return name;
}

QList<pid_t> childrenOf(pid_t pid) {
    if (pid <= 0) {
        return {};
    }
    // The child lists need only this process's own files, while the fallback reads the stat file
    // of every process.
    if (kernelListsChildren()) {
        return childrenFromTaskLists(pid);
    }
    QList<pid_t> children;
    for (const ProcessEntry &entry : processTable()) {
        if (entry.parent == pid) {
            children.append(entry.pid);
        }
    }
    return children;
}

QList<ProcessEntry> processGroupMembers(pid_t group) {
    QList<ProcessEntry> members;
    if (group <= 0) {
        return members;
    }
    for (const ProcessEntry &entry : processTable()) {
        if (entry.group == group) {
            members.append(entry);
        }
    }
    return members;
}

std::optional<pid_t> parentOf(pid_t pid) {
    const auto stat = readProcFile(procPath(pid, "stat"));
    if (!stat) {
        return std::nullopt;
    }
    const QList<QByteArray> fields = statFieldsAfterName(*stat);
    if (fields.size() < 2) {
        return std::nullopt;
    }
    bool ok = false;
    const int parent = fields[1].toInt(&ok);
    // A parent of 0 is passed on as a valid answer; the kernel reports it for processes such as
    // pid 1 that have no parent.
    return ok ? std::optional<pid_t>(parent) : std::nullopt;
}

std::optional<TerminalGroups> terminalGroups(pid_t pid) {
    const auto stat = readProcFile(procPath(pid, "stat"));
    if (!stat) {
        return std::nullopt;
    }
    // pgrp is field 5 of the line, tpgid field 8; the list starts at field 3.
    const QList<QByteArray> fields = statFieldsAfterName(*stat);
    if (fields.size() < 6) {
        return std::nullopt;
    }
    bool groupOK = false;
    bool foregroundOK = false;
    const int group = fields[2].toInt(&groupOK);
    const int foreground = fields[5].toInt(&foregroundOK);
    // The kernel gives -1 as the foreground group of a process without a terminal, so such a
    // process yields nullopt.
    if (!groupOK || !foregroundOK || foreground <= 0) {
        return std::nullopt;
    }
    return TerminalGroups{static_cast<pid_t>(group), static_cast<pid_t>(foreground)};
}

std::optional<bool> holdsTerminalForeground(pid_t pid) {
    const std::optional<TerminalGroups> groups = terminalGroups(pid);
    if (!groups) {
        return std::nullopt;
    }
    // False means the process has a terminal but is in its background; nullopt means there is no
    // terminal or the process could not be read.
    return groups->group == groups->foreground;
}

std::optional<QStringList> commandLine(pid_t pid) {
    const auto bytes = readProcFile(procPath(pid, "cmdline"));
    if (!bytes) {
        return std::nullopt;
    }
    QStringList arguments;
    QByteArray rest = *bytes;
    // Each argument ends in a NUL, so exactly one is removed: "ls", NUL, NUL is left as "ls", NUL
    // and splits into "ls" and an empty last argument, which is kept.
    if (rest.endsWith('\0')) {
        rest.chop(1);
    }
    if (rest.isEmpty()) {
        return arguments; // a kernel thread or a zombie
    }
    for (const QByteArray &piece : rest.split('\0')) {
        arguments.append(QString::fromUtf8(piece));
    }
    return arguments;
}

namespace {

// Where one of the process's links in /proc points, its bytes as they are: a
// folder name need not be UTF-8, and a command typed to reach it must name
// the very same bytes.
std::optional<QString> linkTarget(pid_t pid, const char *link) {
    const QByteArray path = QFile::encodeName(procPath(pid, link));
    QByteArray target(PATH_MAX, Qt::Uninitialized);
    const ssize_t length = ::readlink(path.constData(), target.data(), static_cast<size_t>(target.size()));
    // readlink() neither ends the text with a NUL nor reports that it was cut. A result that fills
    // the buffer may be incomplete and is refused.
    if (length <= 0 || length >= target.size()) {
        return std::nullopt;
    }
    target.truncate(length);
    return utf8::decodeKeepingBytes(target);
}

} // namespace

std::optional<QString> workingDirectory(pid_t pid) {
    return linkTarget(pid, "cwd");
}

std::optional<QString> executable(pid_t pid) {
    // When the program's file has been deleted, the kernel adds " (deleted)" to the target, and
    // that text is not removed here.
    return linkTarget(pid, "exe");
}

std::optional<quint64> startTicks(pid_t pid) {
    const auto stat = readProcFile(procPath(pid, "stat"));
    if (!stat) {
        return std::nullopt;
    }
    // starttime is field 22 of the line; the list starts at field 3.
    const QList<QByteArray> fields = statFieldsAfterName(*stat);
    if (fields.size() < 20) {
        return std::nullopt;
    }
    bool ok = false;
    // Index 19 is field 22. The value counts clock ticks from boot, not seconds; with the pid it
    // tells a process from a later one that was given the same number.
    const quint64 ticks = fields[19].toULongLong(&ok);
    return ok ? std::optional<quint64>(ticks) : std::nullopt;
}

std::optional<double> startEpochSeconds(pid_t pid) {
    const auto ticks = startTicks(pid);
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (!ticks || ticksPerSecond <= 0) {
        return std::nullopt;
    }
    // The boot moment on the wall clock, measured now: the kernel's own
    // "btime" is whole seconds and drifts from the wall clock over an uptime,
    // too coarse to tell which of two files was created nearer the start.
    timespec wall{};
    timespec sinceBoot{};
    // CLOCK_BOOTTIME also counts time spent suspended, as the start ticks do; a clock that stops
    // during sleep would put the start too late.
    if (::clock_gettime(CLOCK_REALTIME, &wall) != 0 || ::clock_gettime(CLOCK_BOOTTIME, &sinceBoot) != 0) {
        return std::nullopt;
    }
    // Seconds and nanoseconds are subtracted apart, before the division, to keep precision. With a
    // wall clock of 1000.2 and 300.7 since boot this is 700 - 0.5 = 699.5; 250 ticks at 100 per
    // second then give a start of 702.0.
    const double bootEpoch = double(wall.tv_sec - sinceBoot.tv_sec) + double(wall.tv_nsec - sinceBoot.tv_nsec) / 1e9;
    return bootEpoch + static_cast<double>(*ticks) / ticksPerSecond;
}

} // namespace korvane::procfs
