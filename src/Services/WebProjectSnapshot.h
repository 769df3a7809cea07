#pragma once

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvane {

// An in-memory copy of the text sources of a web project folder, taken just
// before an agent edits the folder so that the edit can be undone. Only what
// an agent edits is copied: web text formats, outside dependency and build
// folders, not hidden, not large, valid UTF-8, at most `maxFiles` files.
struct WebProjectSnapshot {
    // One copied file, as it was on disk: its bytes (a byte-order mark
    // included) and its permission bits.
    struct File {
        QByteArray bytes;
        unsigned mode = 0644;

        bool operator==(const File &) const = default;
    };

    // Relative path ("/"-joined, no leading "/") to the file's copy.
    QMap<QString, File> files;
    // Capturing stopped at `maxFiles`: the copy may miss text files.
    bool truncated = false;
    // Every text-extension path met while capturing, copied or not (too
    // large, not UTF-8, unreadable): a restore never deletes one of these.
    QSet<QString> presentTextPaths;

    static const QStringList textExtensions;
    static const QStringList skipDirs;
    static constexpr int maxFiles = 400;
    static constexpr qint64 maxFileBytes = 524288;

    struct RestoreCounts {
        int restored = 0;
        int removed = 0;
    };

    // Copies the folder's text sources; none when the folder cannot be
    // listed (missing, not a folder, unreadable). Blocking file work.
    static std::optional<WebProjectSnapshot> capture(const QString &folder);
    // Writes every copied file back into `folder`, byte for byte and with its
    // permission bits, and, unless the copy is
    // truncated, deletes the text files that appeared since. Counts only
    // what succeeded. Blocking file work.
    RestoreCounts restore(const QString &folder) const;
    // `file` relative to `folder`, links resolved first; the file's last
    // component when it does not lie under the folder.
    static QString relativePath(const QString &file, const QString &folder);

    bool operator==(const WebProjectSnapshot &other) const {
        return files == other.files && truncated == other.truncated;
    }
};

} // namespace korvane
