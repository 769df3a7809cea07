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
    // Switches accessibility on or off for the desktop (the bus's
    // org.a11y.Status IsEnabled, as a desktop's settings do); the bus keeps
    // running. True once the bus took the change.
    bool setEnabled(bool enabled);
    // Stops the launcher and with it the bus.
    void stop();

private:
    QProcess launcher_;
    QString sessionBusAddress_;
    bool running_ = false;
};

} // namespace korvane::test
