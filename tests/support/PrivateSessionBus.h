#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

namespace korvane::test {

// A D-Bus session bus of the test's own: a dbus-daemon child that lives as
// long as this object, so tests never touch the desktop's bus or need one.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    bool isRunning() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }
    // A new connection to the bus under a name unique in this process.
    QDBusConnection connect(const QString &name);

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

} // namespace korvane::test
