#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class QLocalServer;

namespace korvane {

// One running copy of the application per user and settings file: every copy
// saves the whole settings file it loaded at start, so a second copy on the
// same file would write away what the first one saved meanwhile. The first
// launch holds a lock on a file beside the settings file for as long as it
// runs (the system lets go of it when the process ends, however it ends), so
// every launch on these settings meets it, whatever runtime folder its
// session gave it (a desktop, ssh, su, or none at all). The copy listens on a
// local socket in its own runtime folder and writes that socket's path into
// the lock file; a later launch finds the lock taken, reads the path, asks
// the running copy through it to bring its window forward, and ends. Where it
// cannot reach the running copy, it ends all the same, without touching the
// settings.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        running,       // this is the one running copy
        handedOver,    // the running copy was asked to show its window: end now
        heldElsewhere, // a running copy holds these settings but could not be reached: end now
        unavailable,   // no lock could be had beside the settings: run alone, unguarded
    };

    // A connection that has not sent its whole request by then is dropped.
    static constexpr std::chrono::seconds kRequestDeadline{3};

    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // Becomes the running copy for the settings file at `preferencesPath`,
    // listening in `socketFolder` (a private folder of the user's; none
    // leaves later launches nothing to reach), or hands this launch over to
    // the copy that already is, waiting at most `deadline` for it to say
    // where it listens and to take the request.
    Outcome claim(const QString &preferencesPath, const std::optional<QString> &socketFolder,
                  std::chrono::milliseconds deadline);

    // Once claim() answered `unavailable` or `heldElsewhere`: why no lock
    // could be taken, or why the running copy could not be reached, in a few
    // words.
    QString reason() const { return reason_; }

    // The lock file for these settings: beside them, named after them.
    static QString lockPath(const QString &preferencesPath);
    // The socket's path in `folder` for these settings.
    static QString socketPath(const QString &folder, const QString &preferencesPath);

signals:
    // Another launch asked for the window.
    void launchedAgain();

private:
    enum class Reach { handedOver, retry, refused };
    Reach reachRunningCopy(int fd);
    void listen(const QString &path);
    void announce(const QString &address);
    void takeRequest();

    int lock_ = -1;
    QLocalServer *server_ = nullptr;
    QString reason_;
};

} // namespace korvane
