#pragma once

#include <QObject>

class QSocketNotifier;

namespace korvane {

// Turns SIGTERM, SIGINT and SIGHUP into an ordinary application quit, so the
// normal shutdown path runs and no child shell outlives the process. The
// handler only writes to a self-pipe; the quit happens on the main thread.
class QuitOnSignal : public QObject {
    Q_OBJECT
public:
    explicit QuitOnSignal(QObject *parent = nullptr);
    ~QuitOnSignal() override;

signals:
    void signalled(int signalNumber);

private:
    void drain();
    QSocketNotifier *notifier_ = nullptr;
};

} // namespace korvane
