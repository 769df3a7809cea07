#pragma once

#include <QObject>
#include <QTimer>

namespace korvane {

// Turns a burst of change notices into at most one `fired` per interval: the
// first notice fires at once, any later ones within the interval fire once
// when it ends (the latest wins), and quiet intervals fire nothing. Lives on
// the main thread; connect a notice sent from another thread to `notify`
// and Qt queues it here.
class NoticeThrottle : public QObject {
    Q_OBJECT
public:
    explicit NoticeThrottle(int intervalMs, QObject *parent = nullptr);

    int intervalMs() const { return m_timer.interval(); }

public slots:
    void notify();

signals:
    void fired();

private:
    void intervalEnded();

    QTimer m_timer;
    bool m_pending = false;
};

} // namespace korvane
