#pragma once

#include <QProcess>
#include <QString>

namespace korvane::test {

// The desktop's accessibility bus, of the test's own: at-spi2-core's bus
// launcher on a given session bus, with accessibility switched on, so that
// applications started with that session register their trees.
class PrivateAccessibilityBus {
public:
    explicit PrivateAccessibilityBus(const QString &sessionBusAddress);
    ~PrivateAccessibilityBus();
    PrivateAccessibilityBus(const PrivateAccessibilityBus &) = delete;
    PrivateAccessibilityBus &operator=(const PrivateAccessibilityBus &) = delete;

    bool isRunning() const { return running_; }
    // Stops the launcher and with it the bus.
    void stop();

private:
    QProcess launcher_;
    QString sessionBusAddress_;
    bool running_ = false;
};

} // namespace korvane::test
