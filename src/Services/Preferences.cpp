/*
 * Keeps settings as one JSON object in memory, guarded by a mutex, and mirrors it to a file. The
 * setters go through store(), which changes the object and saves all of it while the lock is held,
 * then emits the signals once the lock is free. The file is read only once, during construction.
 * One that cannot be used is renamed aside by keepDamagedLocked(); if that fails, damagedInPlace_
 * stays set and each later save tries the move again before it may write.
 */
#include "Services/Preferences.h"

#include "Services/WholeFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMutexLocker>
#include <QtDebug>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane {

Preferences &Preferences::shared() {
    // Never destroyed: settings may be written until the very end of the
    // process, after static destructors would have run.
    static Preferences *instance = [] {
        auto *created = new Preferences(defaultFilePath());
        if (QCoreApplication::instance()) {
            // The first call may come from a worker thread, and the store would then belong to a
            // thread that can end before it. The move is made here because Qt lets an object be
            // pushed only from the thread it lives in.
            created->moveToThread(QCoreApplication::instance()->thread());
        }
        return created;
    }();
    return *instance;
}

std::unique_ptr<Preferences> Preferences::createInMemory() {
    // An empty path marks an in-memory store: load() and writeLocked() both return at once when
    // they see it.
    return std::unique_ptr<Preferences>(new Preferences(QString()));
}

std::unique_ptr<Preferences> Preferences::createWithFile(const QString &filePath) {
    return std::unique_ptr<Preferences>(new Preferences(filePath));
}

QString Preferences::defaultFilePath() {
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value counts as unset, so the file's place does not depend on the working
    // directory.
    if (configHome.isEmpty() || !QDir::isAbsolutePath(configHome)) {
        configHome = QDir::homePath() + QStringLiteral("/.config");
    }
    return configHome + QStringLiteral("/korvane/preferences.json");
}

Preferences::Preferences(QString filePath) : filePath_(std::move(filePath)) {
    // Runs without the lock, as no other thread can know of the object yet.
    load();
}

Preferences::~Preferences() = default;

namespace {

// Renames `from` to `to` unless something is already at `to`.
bool renameWithoutReplacing(const QByteArray &from, const QByteArray &to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // These two codes mean that the flag or the call is not supported. Any other error goes back
    // to the caller in errno, where EEXIST has a meaning of its own.
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without the no-replace rename: look first.
    struct stat taken {};
    // lstat() does not follow links, so even a dangling link counts as taken. So does a name that
    // cannot be examined: only ENOENT lets the rename go ahead.
    if (::lstat(to.constData(), &taken) == 0 || errno != ENOENT) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.constData(), to.constData()) == 0;
}

} // namespace

// Called with mutex_ held, or from the constructor. The name carries the
// time of the incident and, when an earlier one of the same second holds it
// already, a number: nothing kept is ever replaced.
bool Preferences::keepDamagedLocked() {
    const QByteArray from = QFile::encodeName(filePath_);
    const QString stem = filePath_ + QStringLiteral(".damaged-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // The first name tried has no number; if it is taken, the next ones end in "-2", "-3" and so
    // on, up to "-1000".
    for (int number = 1; number <= 1000; ++number) {
        const QString candidate = number == 1 ? stem : QStringLiteral("%1-%2").arg(stem).arg(number);
        if (renameWithoutReplacing(from, QFile::encodeName(candidate))) {
            keptCopyPath_ = candidate;
            damagedInPlace_ = false;
            return true;
        }
        // Only a taken name is worth another try; any other error would not be cured by a new
        // number.
        if (errno != EEXIST) {
            break;
        }
    }
    // Gone since it was read: there is nothing left to overwrite.
    struct stat info {};
    if (::lstat(from.constData(), &info) != 0 && errno == ENOENT) {
        damagedInPlace_ = false;
    }
    return !damagedInPlace_;
}

void Preferences::load() {
    if (filePath_.isEmpty()) {
        return;
    }
    struct stat info {};
    // Only a missing file is a normal first start. Other stat() errors, such as a folder that may
    // not be searched, go on to the read below and are reported as a load error.
    if (::stat(QFile::encodeName(filePath_).constData(), &info) != 0 && errno == ENOENT) {
        return;
    }
    QString failure;
    const std::optional<QByteArray> bytes = readRegularFile(filePath_, kMaxFileBytes, OverLimit::refuse, &failure);
    if (bytes) {
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(*bytes, &parseError);
        // An empty file ends up here as well, since no text at all is not valid JSON.
        if (parseError.error != QJsonParseError::NoError) {
            failure = QStringLiteral("%1 at offset %2").arg(parseError.errorString()).arg(parseError.offset);
        } else if (!document.isObject()) {
            failure = QStringLiteral("it does not hold a JSON object");
        } else {
            values_ = document.object();
            return;
        }
    }
    loadError_ = failure;
    // Must be set before the call below, which clears it once the file has been moved or is found
    // to be gone. If it stays set, writeLocked() makes another attempt before saving.
    damagedInPlace_ = true;
    keepDamagedLocked();
    qWarning().noquote() << QStringLiteral("Could not read %1 (%2); starting with empty preferences; %3")
                                .arg(filePath_, failure,
                                     keptCopyPath_ ? QStringLiteral("the file was kept as %1").arg(*keptCopyPath_)
                                                   : QStringLiteral("the file stays where it is"));
}

bool Preferences::contains(const QString &key) const {
    QMutexLocker lock(&mutex_);
    return values_.contains(key);
}

std::optional<bool> Preferences::boolValue(const QString &key) const {
    QMutexLocker lock(&mutex_);
    const QJsonValue value = values_.value(key);
    if (!value.isBool()) {
        return std::nullopt;
    }
    return value.toBool();
}

std::optional<double> Preferences::numberValue(const QString &key) const {
    QMutexLocker lock(&mutex_);
    const QJsonValue value = values_.value(key);
    if (!value.isDouble()) {
        return std::nullopt;
    }
    return value.toDouble();
}

std::optional<QString> Preferences::stringValue(const QString &key) const {
    QMutexLocker lock(&mutex_);
    const QJsonValue value = values_.value(key);
    if (!value.isString()) {
        return std::nullopt;
    }
    return value.toString();
}

std::optional<QJsonValue> Preferences::jsonValue(const QString &key) const {
    QMutexLocker lock(&mutex_);
    // Looks for the key itself rather than testing the value, so a stored JSON null is returned as
    // a value and only an absent key gives nullopt.
    const auto found = values_.constFind(key);
    if (found == values_.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

void Preferences::setBool(const QString &key, bool value) {
    store(key, QJsonValue(value));
}

void Preferences::setNumber(const QString &key, double value) {
    // JSON has no form for NaN or infinity. The value stored earlier under the key, if there is
    // one, stays.
    if (!std::isfinite(value)) {
        qWarning().noquote() << "Preferences: refusing to store a non-finite number under" << key;
        return;
    }
    store(key, QJsonValue(value));
}

void Preferences::setString(const QString &key, const QString &value) {
    store(key, QJsonValue(value));
}

void Preferences::setJson(const QString &key, const QJsonValue &value) {
    store(key, value);
}

void Preferences::remove(const QString &key) {
    // Undefined is what store() takes as the order to delete; it can never be a stored value.
    store(key, QJsonValue(QJsonValue::Undefined));
}

void Preferences::store(const QString &key, const QJsonValue &value) {
    bool reportWrite = false;
    {
        QMutexLocker lock(&mutex_);
        const auto found = values_.constFind(key);
        const bool present = found != values_.constEnd();
        if (value.isUndefined()) {
            if (!present) {
                return;
            }
            values_.remove(key);
        } else {
            // Setting an equal value again neither rewrites the file nor emits changed().
            if (present && *found == value) {
                return;
            }
            values_.insert(key, value);
        }
        // Saving under the lock keeps the files in the order of the changes. A failed save does
        // not undo the change in memory.
        writeLocked();
        // Taken and cleared while still locked, so that of several threads storing at once only
        // one announces a given change.
        reportWrite = std::exchange(writeErrorChanged_, false);
    }
    // Emitted after the lock is released: the mutex is not recursive, so a directly connected
    // receiver that reads a setting would otherwise deadlock.
    emit changed(key);
    if (reportWrite) {
        emit writeErrorChanged();
    }
}

// Called with mutex_ held. The file is replaced in one step, and only by a
// copy written whole: a failed save leaves the last good one as it was.
bool Preferences::writeLocked() {
    if (filePath_.isEmpty()) {
        return true;
    }
    const QFileInfo info(filePath_);
    std::optional<QString> failure;
    // The order matters: the folder must exist before anything is written, and a damaged file must
    // be out of the way before the new one takes its path.
    if (!QDir().mkpath(info.absolutePath())) {
        failure = QStringLiteral("its folder could not be made");
    } else if (damagedInPlace_ && !keepDamagedLocked()) {
        failure = QStringLiteral("the damaged file could not be kept aside, and it is not written over");
    } else {
        // A settings file kept elsewhere and linked here stays where it is.
        const FileWrite written = writeFileAtomically(filePath_, QJsonDocument(values_).toJson(QJsonDocument::Indented),
                                                      LinkAtPath::writeTarget);
        if (!written) {
            failure = written.failure;
        }
    }
    if (failure) {
        qWarning().noquote() << QStringLiteral("Could not save %1: %2").arg(filePath_, *failure);
    }
    // Only a different outcome is announced. Three saves failing for the same reason raise the
    // flag once, and the next good save raises it again, because the reason turns into nullopt.
    if (failure != writeError_) {
        writeError_ = failure;
        writeErrorChanged_ = true;
    }
    return !failure;
}

std::optional<QString> Preferences::loadError() const {
    QMutexLocker lock(&mutex_);
    return loadError_;
}

std::optional<QString> Preferences::keptCopyPath() const {
    QMutexLocker lock(&mutex_);
    return keptCopyPath_;
}

std::optional<QString> Preferences::writeError() const {
    QMutexLocker lock(&mutex_);
    return writeError_;
}

} // namespace korvane
