#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

namespace korvane {

// Turns a stream of change notices into few refreshes of a view. The first
// notice after a quiet spell refreshes on the next turn of the event loop, so
// a burst of notices from one chunk of terminal output costs one refresh;
// notices that keep coming are folded into at most one refresh per interval.
class CoalescedRefresh : public QObject {
    Q_OBJECT
public:
    static constexpr int kMinIntervalMs = 120;

    CoalescedRefresh(std::function<void()> refresh, QObject *parent);

    // Asks for a refresh; does nothing more while one is already due.
    void request();
    bool isPending() const { return timer_.isActive(); }

private:
    void run();

    std::function<void()> refresh_;
    QTimer timer_;
    QElapsedTimer sinceLastRun_;
};

} // namespace korvane
