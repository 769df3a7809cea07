#include "support/ProcessWatch.h"

#include "Services/ProcFS.h"

#include <QFile>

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
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size()) {
        return false;
    }
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace korvane::test
