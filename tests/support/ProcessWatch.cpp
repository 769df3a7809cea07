#include "support/ProcessWatch.h"

#include "Services/ProcFS.h"
#include "Services/ProcessRunner.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

#include <sys/stat.h>

namespace korvane::test {

bool processGone(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return true;
    }
    const QList<QByteArray> fields = procfs::statFieldsAfterName(stat.readAll());
    return fields.isEmpty() || fields.first() == "Z" || fields.first() == "X";
}

QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList splitNul(const QByteArray &bytes) {
    QStringList parts;
    for (const QByteArray &part : bytes.split('\0')) {
        parts << QString::fromUtf8(part);
    }
    if (!parts.isEmpty() && parts.last().isEmpty()) {
        parts.removeLast(); // the terminator of the last entry
    }
    return parts;
}

bool writeExecutable(const QString &path, const QByteArray &script) {
    // A child process writes the file, so no descriptor open for writing on
    // it ever exists in this process. Here, any thread that forks meanwhile
    // (a pty, a device poll, an agent probe) would carry that descriptor
    // into its child until the child execs, and running the script in that
    // moment fails with "Text file busy".
    const QFileInfo target(path);
    const QString written = target.path() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".new");
    ProcessRequest request;
    request.program = QStringLiteral("/bin/sh");
    request.arguments = {QStringLiteral("-c"), QStringLiteral("cat > \"$1\""), QStringLiteral("sh"), written};
    request.standardInput = script;
    if (!ProcessRunner::run(request).succeeded()) {
        return false;
    }
    // Renamed over the target: whoever starts it sees one whole script or
    // the other, never a half-written one.
    const QByteArray from = QFile::encodeName(written);
    return ::chmod(from.constData(), 0755) == 0 &&
           std::rename(from.constData(), QFile::encodeName(path).constData()) == 0;
}

} // namespace korvane::test
