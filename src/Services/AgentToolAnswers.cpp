#include "Services/AgentToolAnswers.h"

#include "Services/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>

#include <sys/stat.h>

namespace korvane {

namespace {

// A handful of tools, each at a few paths: anything larger is not ours.
constexpr qint64 kMaximumFileBytes = 256 * 1024;
constexpr qsizetype kMaximumAnswers = 48;

// Detections on the main thread and in the background read and write the
// same file.
QMutex answersFileLock;

} // namespace

QString AgentToolAnswers::stampOf(const QString &path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        return {};
    }
    return QStringLiteral("%1:%2:%3:%4.%5|")
               .arg(status.st_dev)
               .arg(status.st_ino)
               .arg(status.st_size)
               .arg(status.st_mtim.tv_sec)
               .arg(status.st_mtim.tv_nsec) +
           QFileInfo(path).canonicalFilePath();
}

namespace {

// Read while the window starts: a pipe, a device or a huge file in its place
// is no file of answers, and must not hold the start.
QJsonArray readAnswers(const QString &file) {
    const std::optional<QByteArray> bytes = readRegularFile(file, kMaximumFileBytes);
    if (!bytes) {
        return {};
    }
    return QJsonDocument::fromJson(*bytes).object().value(u"answers").toArray();
}

bool isAnswerFor(const QJsonValue &entry, const QString &path, const CLIProvider &provider) {
    const QJsonObject object = entry.toObject();
    return object.value(u"path").toString() == path && object.value(u"tool").toString() == provider.id;
}

} // namespace

std::optional<bool> AgentToolAnswers::answer(const QString &path, const CLIProvider &provider) const {
    const QString stamp = stampOf(path);
    if (stamp.isEmpty()) {
        return std::nullopt;
    }
    const QMutexLocker locker(&answersFileLock);
    const QJsonArray answers = readAnswers(file_);
    for (const QJsonValue &entry : answers) {
        if (isAnswerFor(entry, path, provider) && entry.toObject().value(u"stamp").toString() == stamp) {
            return entry.toObject().value(u"identified").toBool();
        }
    }
    return std::nullopt;
}

void AgentToolAnswers::remember(const QString &path, const CLIProvider &provider, bool identified,
                                const QString &askedStamp) const {
    const QString stamp = stampOf(path);
    if (stamp.isEmpty() || stamp != askedStamp || file_.isEmpty()) {
        return;
    }
    const QMutexLocker locker(&answersFileLock);
    QJsonArray answers;
    const QJsonArray kept = readAnswers(file_);
    for (const QJsonValue &entry : kept) {
        if (!isAnswerFor(entry, path, provider)) {
            answers.append(entry);
        }
    }
    answers.append(QJsonObject{{QStringLiteral("path"), path},
                               {QStringLiteral("tool"), provider.id},
                               {QStringLiteral("stamp"), stamp},
                               {QStringLiteral("identified"), identified}});
    while (answers.size() > kMaximumAnswers) {
        answers.removeFirst();
    }
    QDir().mkpath(QFileInfo(file_).path());
    // A link in its place is replaced itself: what it leads to is not ours.
    writeFileAtomically(file_,
                        QJsonDocument(QJsonObject{{QStringLiteral("answers"), answers}}).toJson(QJsonDocument::Compact),
                        LinkAtPath::replace);
}

} // namespace korvane
