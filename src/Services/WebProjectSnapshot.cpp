#include "Services/WebProjectSnapshot.h"

#include "Services/Utf8.h"
#include "Services/WholeFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace korvane {

const QStringList WebProjectSnapshot::textExtensions = {
    QStringLiteral("html"), QStringLiteral("htm"),  QStringLiteral("css"),  QStringLiteral("scss"),
    QStringLiteral("sass"), QStringLiteral("less"), QStringLiteral("js"),   QStringLiteral("jsx"),
    QStringLiteral("ts"),   QStringLiteral("tsx"),  QStringLiteral("json"), QStringLiteral("svg"),
    QStringLiteral("md"),   QStringLiteral("txt"),  QStringLiteral("vue"),  QStringLiteral("astro"),
    QStringLiteral("xml"),  QStringLiteral("yml"),  QStringLiteral("yaml"),
};

const QStringList WebProjectSnapshot::skipDirs = {
    QStringLiteral("node_modules"), QStringLiteral(".git"),   QStringLiteral("dist"), QStringLiteral("build"),
    QStringLiteral(".next"),        QStringLiteral(".cache"), QStringLiteral("out"),
};

namespace {

// What a path leads to once links are followed.
enum class EntryKind { regularFile, folder, other };

EntryKind entryKind(const QString &path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return EntryKind::other;
    }
    if (S_ISREG(info.st_mode)) {
        return EntryKind::regularFile;
    }
    return S_ISDIR(info.st_mode) ? EntryKind::folder : EntryKind::other;
}

QString resolved(const QString &path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

std::optional<QString> restOfPath(const QString &file, const QString &folder) {
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    if (file.startsWith(prefix)) {
        return file.mid(prefix.size());
    }
    return std::nullopt;
}

bool isInside(const QString &path, const QString &folder) {
    return path == folder || restOfPath(path, folder).has_value();
}

// The whole file with its permission bits; none when it is unreadable, not
// valid UTF-8 or larger than a copy may be. A file that reads longer than its
// size said (one still being written, or one of the kernel's that tell no
// size) is refused, as a pipe is: the read never goes past the limit.
std::optional<WebProjectSnapshot::File> readTextFile(const QString &path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return std::nullopt;
    }
    std::optional<QByteArray> bytes = readRegularFile(path, WebProjectSnapshot::maxFileBytes);
    if (!bytes || utf8::scan(*bytes).validLength != bytes->size()) {
        return std::nullopt;
    }
    return WebProjectSnapshot::File{std::move(*bytes), unsigned(info.st_mode & 07777)};
}

// Walks a folder depth first, pruning skipped and hidden folders as it meets
// them and never entering a folder through a link, so a capture of a large
// tree stops at the limit instead of listing it all.
class CaptureWalk {
public:
    explicit CaptureWalk(QString root) : root_(std::move(root)) {}

    WebProjectSnapshot run() {
        walk(root_);
        return std::move(snapshot_);
    }

private:
    // False once the limit is reached.
    bool walk(const QString &folder) {
        QDirIterator entries(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        while (entries.hasNext()) {
            entries.next();
            const QFileInfo entry = entries.fileInfo();
            if (entry.fileName().startsWith(QLatin1Char('.'))) {
                continue;
            }
            const EntryKind kind = entryKind(entry.filePath());
            if (kind == EntryKind::folder) {
                if (!entry.isSymLink() && !WebProjectSnapshot::skipDirs.contains(entry.fileName())) {
                    if (!walk(entry.filePath())) {
                        return false;
                    }
                }
                continue;
            }
            if (kind != EntryKind::regularFile || !visitFile(entry)) {
                continue;
            }
            if (snapshot_.files.size() >= WebProjectSnapshot::maxFiles) {
                snapshot_.truncated = true;
                return false;
            }
        }
        return true;
    }

    // True when the file was stored.
    bool visitFile(const QFileInfo &entry) {
        if (!WebProjectSnapshot::textExtensions.contains(entry.suffix().toLower())) {
            return false;
        }
        const QString key = WebProjectSnapshot::relativePath(entry.filePath(), root_);
        snapshot_.presentTextPaths.insert(key);
        if (entry.size() > WebProjectSnapshot::maxFileBytes) {
            return false;
        }
        std::optional<WebProjectSnapshot::File> copy = readTextFile(entry.filePath());
        if (!copy) {
            return false;
        }
        snapshot_.files.insert(key, std::move(*copy));
        return true;
    }

    QString root_;
    WebProjectSnapshot snapshot_;
};

// Where a copied file is written back: none when the relative path climbs out
// or the place (or the link already there) leads out of the folder.
std::optional<QString> restoreTarget(const QString &folderRoot, const QString &relative) {
    if (relative.isEmpty() || relative.startsWith(QLatin1Char('/')) ||
        relative.split(QLatin1Char('/')).contains(QStringLiteral(".."))) {
        return std::nullopt;
    }
    const QString target = folderRoot + QLatin1Char('/') + relative;
    const QString containing = QFileInfo(target).absolutePath();
    QDir().mkpath(containing);
    if (!isInside(resolved(containing), folderRoot)) {
        return std::nullopt;
    }
    const QFileInfo existing(target);
    if (existing.isSymLink() && !isInside(resolved(target), folderRoot)) {
        return std::nullopt;
    }
    return target;
}

// Replaces the file whole; the mode is set on the new file before it takes
// the old one's place, so no one ever sees the content with other bits.
bool writeCopy(const QString &path, const WebProjectSnapshot::File &copy) {
    return bool(writeFileAtomically(path, copy.bytes, LinkAtPath::writeTarget, copy.mode));
}

} // namespace

std::optional<WebProjectSnapshot> WebProjectSnapshot::capture(const QString &folder) {
    const QString root = resolved(folder);
    const QFileInfo info(root);
    if (!info.isDir() || !info.isReadable() || !info.isExecutable()) {
        return std::nullopt;
    }
    return CaptureWalk(root).run();
}

WebProjectSnapshot::RestoreCounts WebProjectSnapshot::restore(const QString &folder) const {
    RestoreCounts counts;
    const QString root = resolved(folder);
    for (auto file = files.cbegin(); file != files.cend(); ++file) {
        const std::optional<QString> target = restoreTarget(root, file.key());
        if (target && writeCopy(*target, file.value())) {
            ++counts.restored;
        }
    }
    if (truncated) {
        return counts;
    }
    const std::optional<WebProjectSnapshot> now = capture(root);
    if (!now) {
        return counts;
    }
    for (auto file = now->files.cbegin(); file != now->files.cend(); ++file) {
        if (!presentTextPaths.contains(file.key()) && QFile::remove(root + QLatin1Char('/') + file.key())) {
            ++counts.removed;
        }
    }
    return counts;
}

QString WebProjectSnapshot::relativePath(const QString &file, const QString &folder) {
    if (std::optional<QString> rest = restOfPath(resolved(file), resolved(folder))) {
        return *rest;
    }
    if (std::optional<QString> rest = restOfPath(file, folder)) {
        return *rest;
    }
    return QFileInfo(file).fileName();
}

} // namespace korvane
