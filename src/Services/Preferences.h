#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace korvane {

// The application's typed settings store: booleans, numbers, strings and JSON
// values under string keys. A key that is absent and a key that holds another
// type both read as nullopt; contains() tells the two apart.
//
// The file backend keeps everything in one JSON object on disk and rewrites it
// atomically on each change, so a crash never leaves a half-written file, and
// a save that cannot be written whole (a full disk, a read-only folder)
// leaves the last good file as it was and is reported through writeError(). A
// damaged file is reported through loadError() and the store starts empty;
// the damaged file is moved aside at once, whole, to a name of its own that
// carries the time (keptCopyPath()), so no later write and no later incident
// ever replaces it. Only a regular file of at most kMaxFileBytes is read,
// without waiting on it; anything else at the path (a pipe, a folder, a huge
// file) is damaged too, never read, and moved aside the same way. When it
// cannot be moved, it stays where it is and nothing is written over it.
//
// Reads and writes may come from any thread; changed() is emitted on the
// thread that made the change.
class Preferences : public QObject {
    Q_OBJECT
public:
    // Far above any real preferences.
    static constexpr qint64 kMaxFileBytes = qint64(64) << 20;

    // The process-wide store in $XDG_CONFIG_HOME/korvane/preferences.json.
    static Preferences &shared();
    static std::unique_ptr<Preferences> createInMemory();
    static std::unique_ptr<Preferences> createWithFile(const QString &filePath);

    // Where shared() keeps its file.
    static QString defaultFilePath();

    ~Preferences() override;

    bool contains(const QString &key) const;
    std::optional<bool> boolValue(const QString &key) const;
    std::optional<double> numberValue(const QString &key) const;
    std::optional<QString> stringValue(const QString &key) const;
    std::optional<QJsonValue> jsonValue(const QString &key) const;

    void setBool(const QString &key, bool value);
    // A number that is not finite cannot be stored in JSON and is refused.
    void setNumber(const QString &key, double value);
    void setString(const QString &key, const QString &value);
    // An undefined value removes the key.
    void setJson(const QString &key, const QJsonValue &value);
    void remove(const QString &key);

    // Why the file could not be read when the store was opened, in a few
    // words (nullopt when it read fine or did not exist yet).
    std::optional<QString> loadError() const;
    // Where the damaged file was kept; nullopt when nothing was damaged or
    // it could not be moved aside (then it is still at filePath()).
    std::optional<QString> keptCopyPath() const;
    // Why the latest save to disk failed, in a few words; cleared by the
    // next good save. A failed save leaves the file as the last good one
    // wrote it, so changes made since are in memory only.
    std::optional<QString> writeError() const;

    // The file this store writes, empty for an in-memory store.
    QString filePath() const { return filePath_; }

signals:
    void changed(const QString &key);
    // writeError() began, changed its reason or ended; after changed().
    void writeErrorChanged();

private:
    explicit Preferences(QString filePath);
    void load();
    void store(const QString &key, const QJsonValue &value);
    bool writeLocked();
    // Moves the damaged file to a name of its own; false when it could not.
    bool keepDamagedLocked();

    const QString filePath_;
    mutable QMutex mutex_;
    QJsonObject values_;
    std::optional<QString> loadError_;
    std::optional<QString> writeError_;
    // writeError_ changed under the lock and is yet to be announced.
    bool writeErrorChanged_ = false;
    std::optional<QString> keptCopyPath_;
    // A damaged file still at filePath_, which no write may replace.
    bool damagedInPlace_ = false;
};

} // namespace korvane
