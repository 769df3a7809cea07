/*
 * Starts a dbus-daemon from a configuration file written on the spot and takes the address it
 * prints as the sign that it is up. That address is the single mark of success: when it stays
 * empty the bus counts as not running and m_problem says why. connect() notes each connection's
 * name so that the destructor can close them before it ends the daemon.
 */
#include "support/PrivateSessionBus.h"

#include "support/DieWithParent.h"
#include "support/WaitUntil.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

namespace korvane::test {

namespace {

constexpr int kBusStartDeadlineMs = 10000;

// A session bus with no service directories, so nothing is activated on it.
constexpr char kBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

} // namespace

PrivateSessionBus::PrivateSessionBus() : m_root(QDir::tempPath() + QStringLiteral("/korvane-bus-XXXXXX")) {
    if (!m_root.isValid()) {
        m_problem = QStringLiteral("no temporary folder");
        return;
    }
    const QString configPath = m_root.filePath(QStringLiteral("bus.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly)) {
        m_problem = QStringLiteral("cannot write the bus configuration");
        return;
    }
    // The socket lies in the temporary folder beside the configuration, which keeps its path
    // unique to this object.
    config.write(QString::fromLatin1(kBusConfig).arg(m_root.filePath(QStringLiteral("bus"))).toUtf8());
    // Closing flushes the text to disk, which must happen before the daemon reads it.
    config.close();

    dieWithParent(m_daemon);
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
                    QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    QDeadlineTimer deadline(scaledDeadline(kBusStartDeadlineMs));
    QByteArray output;
    // The address can arrive in pieces, so output is gathered until its newline. Waiting in 50 ms
    // slices lets the loop notice the deadline or a daemon that has exited.
    while (!output.contains('\n') && !deadline.hasExpired() && m_daemon.state() != QProcess::NotRunning) {
        m_daemon.waitForReadyRead(50);
        output += m_daemon.readAllStandardOutput();
    }
    // With no newline indexOf() gives -1 and left(-1) is empty, so a half-printed address counts
    // as a failed start.
    m_address = QString::fromUtf8(output.left(output.indexOf('\n'))).trimmed();
    if (m_address.isEmpty()) {
        m_problem =
            QStringLiteral("dbus-daemon did not start: ") + QString::fromLocal8Bit(m_daemon.readAllStandardError());
    }
}

PrivateSessionBus::~PrivateSessionBus() {
    for (const QString &name : std::as_const(m_connections)) {
        QDBusConnection::disconnectFromBus(name);
    }
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
}

QDBusConnection PrivateSessionBus::connect(const QString &name) {
    // Noted even if connecting fails, since QtDBus keeps the name until disconnectFromBus().
    m_connections << name;
    return QDBusConnection::connectToBus(m_address, name);
}

} // namespace korvane::test
