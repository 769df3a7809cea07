#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace korvane::test {

// A D-Bus session bus of the test's own: a dbus-daemon child that lives as
// long as this object (or the test process), so tests never touch the
// desktop's bus or need one. Nothing on it is started by activation: only
// the services the test itself registers or runs are there.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    bool isRunning() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }
    // Why it is not running, for the test's failure message.
    QString problem() const { return m_problem; }
    // A new connection to the bus under a name unique in this process.
    QDBusConnection connect(const QString &name);

private:
    QTemporaryDir m_root;
    QProcess m_daemon;
    QString m_address;
    QString m_problem;
    QStringList m_connections;
};

} // namespace korvane::test
