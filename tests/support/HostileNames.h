#pragma once

// Folder names made to turn a command typed into a shell into another one:
// control characters a line editor acts on before the shell parses quotes,
// shell syntax, and bytes that are not UTF-8. Each payload that gets through
// creates a file named kMarker in the shell's working directory.

#include "Services/ProcessRunner.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <sys/stat.h>

namespace korvane::test {

inline constexpr const char *kMarker = "PWNED";

struct HostileName {
    const char *label;
    QByteArray bytes;
};

inline const QList<HostileName> &hostileNames() {
    static const QList<HostileName> names = {
        {"Ctrl-U", "x\x15touch PWNED #"},
        {"Ctrl-C", "x\x03touch PWNED"},
        {"ESC", "x\x1b\x1b\x1btouch PWNED"},
        {"DEL", "x\x7f\x7f\x7f\x7f\x7f; touch PWNED"},
        {"newline", "x\ntouch PWNED\n"},
        {"command substitution", "$(touch PWNED)"},
        {"backquotes", "`touch PWNED`"},
        {"a quote", "it's'; touch PWNED; '"},
        {"a backslash before a quote", "x\\';touch PWNED;#"},
        {"not UTF-8", "caf\xe9 \xff; touch PWNED"},
    };
    return names;
}

// Makes the folder `name` (raw bytes) in `parent`; false when that fails.
inline bool makeFolderNamed(const QString &parent, const QByteArray &name, QByteArray *path) {
    *path = parent.toUtf8() + '/' + name;
    return ::mkdir(path->constData(), 0700) == 0;
}

// Whether a marker file exists anywhere below `root`, folders whose names
// are not UTF-8 included.
inline bool markerBelow(const QString &root) {
    ProcessRequest request;
    request.program = QStringLiteral("find");
    request.arguments = {root, QStringLiteral("-name"), QString::fromLatin1(kMarker)};
    request.timeout = std::chrono::seconds(20);
    const ProcessResult result = ProcessRunner::run(request);
    return !result.succeeded() || !result.standardOutput.isEmpty();
}

} // namespace korvane::test
