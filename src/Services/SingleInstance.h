#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>

class QLocalServer;

namespace korvane {

// One running copy of the application per user and settings file: every copy
// saves the whole settings file it loaded at start, so a second copy on the
// same file would write away what the first one saved meanwhile. The first
// launch holds a lock in the first of its folders where one can be taken (the
// user's runtime folder, else the settings folder) for as long as it runs
// (the system lets go of it when the process ends, however it ends) and
// listens on a local socket beside it; a later launch finds the lock taken,
// asks the running copy through the socket to bring its window forward, and
// ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        running,     // this is the one running copy
        handedOver,  // the running copy was asked to show its window: end now
        notAnswered, // a running copy holds the lock but took no request: end now
        unavailable, // no lock could be had in any folder: run alone, unguarded
    };

    // A connection that has not sent its whole request by then is dropped.
    static constexpr std::chrono::seconds kRequestDeadline{3};

    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // Becomes the running copy for the settings file at `preferencesPath`,
    // with its lock and socket in the first of `folders` where a lock can be
    // taken, or hands this launch over to the copy that already is, waiting
    // at most `deadline` for it to take the request.
    Outcome claim(const QStringList &folders, const QString &preferencesPath, std::chrono::milliseconds deadline);

    // Once claim() answered `unavailable`: the last folder tried and why no
    // lock could be taken there, in a few words.
    QString unavailableReason() const { return unavailableReason_; }

    // The socket's path for these settings; the lock is this plus ".lock".
    static QString socketPath(const QString &folder, const QString &preferencesPath);

signals:
    // Another launch asked for the window.
    void launchedAgain();

private:
    Outcome handOver(const QString &path, std::chrono::milliseconds deadline);
    void listen(const QString &path);
    void takeRequest();

    int lock_ = -1;
    QLocalServer *server_ = nullptr;
    QString unavailableReason_;
};

} // namespace korvane
