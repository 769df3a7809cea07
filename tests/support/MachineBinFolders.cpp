/*
 * Redirects detection from the machine's global bin folders to private ones below a root, which is
 * kept for machineBinFolder() and so must be set first.
 */
#include "support/MachineBinFolders.h"

#include "Services/AgentToolPlaces.h"

#include <QDir>

namespace korvane::test {

namespace {
QString privateRoot;
}

QStringList machineBinFolders() {
    return {QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin"),
            QStringLiteral("/bin")};
}

void readMachineBinFoldersUnder(const QString &root) {
    privateRoot = root;
    for (const QString &folder : machineBinFolders()) {
        // The folder names start with a slash, so root "/tmp/t" turns "/usr/bin" into
        // "/tmp/t/usr/bin".
        QDir().mkpath(root + folder);
        AgentToolPlaces::readFolderElsewhere(folder, root + folder);
    }
}

QString machineBinFolder(const QString &folder) {
    return privateRoot + folder;
}

} // namespace korvane::test
