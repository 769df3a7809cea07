#include "Services/InstalledPackage.h"

#include "Services/WholeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace korvane {

namespace {

// A package's manifest is a few kilobytes; a launcher lies a few folders
// below its package's root.
constexpr qint64 kMaximumManifestBytes = 1024 * 1024;
constexpr int kMaximumFolderLevels = 6;

std::optional<QJsonObject> manifestIn(const QDir &folder) {
    // Read while the window starts: a pipe or a device in its place must not
    // hold it.
    const std::optional<QByteArray> bytes =
        readRegularFile(folder.filePath(QStringLiteral("package.json")), kMaximumManifestBytes);
    if (!bytes) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    if (!document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

// The file the manifest declares as the command `binary`: "bin" is either
// one file, named for the package's last name part, or a map of commands.
QString declaredCommand(const QJsonObject &manifest, const QString &binary) {
    const QJsonValue bin = manifest.value(u"bin");
    if (bin.isString()) {
        return manifest.value(u"name").toString().section(u'/', -1) == binary ? bin.toString() : QString();
    }
    return bin.toObject().value(binary).toString();
}

} // namespace

bool isInstalledPackageCommand(const QString &command, const CLIProvider &provider) {
    const QString resolved = QFileInfo(command).canonicalFilePath();
    if (resolved.isEmpty()) {
        return false;
    }
    QDir folder = QFileInfo(resolved).absoluteDir();
    for (int level = 0; level < kMaximumFolderLevels; ++level) {
        // The nearest named manifest owns the file (one without a name only
        // sets how its folder's scripts load); none is looked for beyond the
        // folder that holds the packages.
        if (folder.dirName() == u"node_modules") {
            return false;
        }
        const std::optional<QJsonObject> manifest = manifestIn(folder);
        if (manifest && manifest->contains(u"name")) {
            const QString declared = declaredCommand(*manifest, provider.binary);
            return provider.packageNames.contains(manifest->value(u"name").toString()) && !declared.isEmpty() &&
                   QFileInfo(folder.filePath(declared)).canonicalFilePath() == resolved;
        }
        if (!folder.cdUp()) {
            return false;
        }
    }
    return false;
}

} // namespace korvane
