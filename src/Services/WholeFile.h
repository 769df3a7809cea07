#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QFile;

namespace korvane {

// What to do with a file larger than the limit a reader sets.
enum class OverLimit {
    refuse, // read nothing: only the whole file means anything
};

// The bytes of the regular file at `path`, of at most `limit` bytes. The open
// never waits (a pipe without a writer would hold it for good) and anything
// but a regular file (a pipe, a device such as /dev/zero, a folder) is
// refused; a file that grows while it is read is refused too. So no file in
// the user's home can make a read endless or unbounded. Nothing when
// it is missing or refused; `failure`, when given, then says why in a few
// words.
std::optional<QByteArray> readRegularFile(const QString &path, qint64 limit, OverLimit overLimit = OverLimit::refuse,
                                          QString *failure = nullptr);

// How writeFileAtomically went: written, or why not in a few words.
struct FileWrite {
    bool written = false;
    QString failure;

    explicit operator bool() const { return written; }
};

// What writeFileAtomically does with a symbolic link at the path.
enum class LinkAtPath {
    replace,     // the link itself is replaced by the file
    writeTarget, // the file it leads to is replaced, and the link stays
};

// Replaces the file at `path` with `bytes` in one step: they go to a new file
// beside it, which takes the old one's place only once every byte is written
// and synced to disk. A write, sync or close that fails or falls short (a
// full disk, a file size limit, a read-only folder) removes the new file and
// leaves the old one as it was, byte for byte. The new file gets `mode` when
// given, else the old file's permission bits, else the usual ones for a new
// file. An existing file that may not be written is not replaced.
FileWrite writeFileAtomically(const QString &path, const QByteArray &bytes, LinkAtPath links = LinkAtPath::replace,
                              std::optional<unsigned> mode = std::nullopt);

// Opens the regular file at `path` for reading in `file`, to be read as a
// stream, on the same terms as readRegularFile(): the open never waits, and
// anything but a regular file is refused. False when it is missing or
// refused.
bool openRegularFile(QFile &file, const QString &path);

// Writes `bytes` into a new file at `path` that only its owner may read or
// write (mode 0600). Whatever is at the path is removed first (a symbolic
// link itself, not its target), and the file is then created exclusively
// without following links, so something planted in between makes the write
// fail instead of sending it elsewhere. A failed write leaves no file.
bool writeNewPrivateFile(const QString &path, const QByteArray &bytes);

} // namespace korvane
