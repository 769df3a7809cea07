#include "Services/Preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMutexLocker>
#include <QSaveFile>
#include <QtDebug>

#include <cmath>

namespace korvane {

Preferences &Preferences::shared() {
    // Never destroyed: settings may be written until the very end of the
    // process, after static destructors would have run.
    static Preferences *instance = [] {
        auto *created = new Preferences(defaultFilePath());
        if (QCoreApplication::instance()) {
            created->moveToThread(QCoreApplication::instance()->thread());
        }
        return created;
    }();
    return *instance;
}

std::unique_ptr<Preferences> Preferences::createInMemory() {
    return std::unique_ptr<Preferences>(new Preferences(QString()));
}

std::unique_ptr<Preferences> Preferences::createWithFile(const QString &filePath) {
    return std::unique_ptr<Preferences>(new Preferences(filePath));
}

QString Preferences::defaultFilePath() {
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty() || !QDir::isAbsolutePath(configHome)) {
        configHome = QDir::homePath() + QStringLiteral("/.config");
    }
    return configHome + QStringLiteral("/korvane/preferences.json");
}

Preferences::Preferences(QString filePath) : filePath_(std::move(filePath)) {
    load();
}

Preferences::~Preferences() = default;

void Preferences::load() {
    if (filePath_.isEmpty()) {
        return;
    }
    QFile file(filePath_);
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        loadError_ = QStringLiteral("Could not read %1: %2").arg(filePath_, file.errorString());
        damagedFileNeedsCopy_ = true;
        qWarning().noquote() << *loadError_;
        return;
    }
    const QByteArray bytes = file.readAll();
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        loadError_ = QStringLiteral("%1 is damaged (%2 at offset %3); starting with empty preferences")
                         .arg(filePath_, parseError.errorString())
                         .arg(parseError.offset);
    } else if (!document.isObject()) {
        loadError_ = QStringLiteral("%1 does not hold a JSON object; starting with empty preferences").arg(filePath_);
    } else {
        values_ = document.object();
        return;
    }
    damagedFileNeedsCopy_ = true;
    qWarning().noquote() << *loadError_;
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
    store(key, QJsonValue(QJsonValue::Undefined));
}

void Preferences::store(const QString &key, const QJsonValue &value) {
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
            if (present && *found == value) {
                return;
            }
            values_.insert(key, value);
        }
        writeLocked();
    }
    emit changed(key);
}

// Called with mutex_ held. QSaveFile writes a temporary file beside the target
// and renames it over the target only once everything is on disk.
bool Preferences::writeLocked() {
    if (filePath_.isEmpty()) {
        return true;
    }
    const QFileInfo info(filePath_);
    if (!QDir().mkpath(info.absolutePath())) {
        writeError_ = QStringLiteral("Could not create %1").arg(info.absolutePath());
        qWarning().noquote() << *writeError_;
        return false;
    }
    if (damagedFileNeedsCopy_) {
        // Keep the damaged bytes for the user before the good file replaces
        // them; an older copy from an earlier incident gives way to this one.
        const QString copyPath = filePath_ + QStringLiteral(".corrupt");
        QFile::remove(copyPath);
        if (!QFile::copy(filePath_, copyPath) && QFile::exists(filePath_)) {
            writeError_ = QStringLiteral("Could not keep a copy of the damaged %1").arg(filePath_);
            qWarning().noquote() << *writeError_;
            return false;
        }
        damagedFileNeedsCopy_ = false;
    }
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly)) {
        writeError_ = QStringLiteral("Could not write %1: %2").arg(filePath_, file.errorString());
        qWarning().noquote() << *writeError_;
        return false;
    }
    file.write(QJsonDocument(values_).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        writeError_ = QStringLiteral("Could not write %1: %2").arg(filePath_, file.errorString());
        qWarning().noquote() << *writeError_;
        return false;
    }
    writeError_.reset();
    return true;
}

std::optional<QString> Preferences::loadError() const {
    QMutexLocker lock(&mutex_);
    return loadError_;
}

std::optional<QString> Preferences::writeError() const {
    QMutexLocker lock(&mutex_);
    return writeError_;
}

} // namespace korvane
