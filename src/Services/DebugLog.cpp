#include "Services/DebugLog.h"

#include "Services/WholeFile.h"

#include <QFile>
#include <QFileInfo>

namespace korvane {

void appendDebugLogLine(const QString &line) {
    const QString path = qEnvironmentVariable("KORVANE_DEBUGLOG");
    if (path.isEmpty()) {
        return;
    }
    const QByteArray bytes = line.toUtf8() + '\n';
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly)) {
        file.write(bytes);
        return;
    }
    // Only a file that is not there yet is created; one that exists but
    // cannot be opened is left as it is rather than replaced.
    if (QFileInfo::exists(path)) {
        return;
    }
    writeFileAtomically(path, bytes);
}

} // namespace korvane
