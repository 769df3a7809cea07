/*
 * Runs the accessibility bus launcher as a child on the caller's session bus and counts it as up
 * while org.a11y.Bus has an owner there. The constructor blocks until that name appears or the
 * wait runs out, and stop() ends the child and waits for the name to go. Polling and setEnabled()
 * share one named QtDBus connection, which the destructor closes last.
 */
#include "support/PrivateAccessibilityBus.h"

#include "support/DieWithParent.h"
#include "support/WaitUntil.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcessEnvironment>

namespace korvane::test {

namespace {

const QString kConnectionName = QStringLiteral("korvane-test-accessibility-launcher");

bool launcherRegistered(const QString &address) {
    // connectToBus() returns the existing connection when the name is already in use, so repeated
    // polling opens just one. It also means that one bus address at a time can be served under
    // this name.
    QDBusConnection bus = QDBusConnection::connectToBus(address, kConnectionName);
    // The order matters: interface() is null on a connection that failed.
    const bool registered = bus.isConnected() && bus.interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus"));
    return registered;
}

} // namespace

PrivateAccessibilityBus::PrivateAccessibilityBus(const QString &sessionBusAddress)
    : sessionBusAddress_(sessionBusAddress) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBusAddress);
    launcher_.setProcessEnvironment(environment);
    launcher_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    dieWithParent(launcher_);
    launcher_.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"),
                    {QStringLiteral("--launch-immediately"), QStringLiteral("--a11y=1")});
    running_ = waitUntil([&] { return launcherRegistered(sessionBusAddress_); }, 15000);
}

PrivateAccessibilityBus::~PrivateAccessibilityBus() {
    stop();
    // After stop(), whose polling still uses this connection and would open it again.
    QDBusConnection::disconnectFromBus(kConnectionName);
}

bool PrivateAccessibilityBus::setEnabled(bool enabled) {
    QDBusConnection bus = QDBusConnection::connectToBus(sessionBusAddress_, kConnectionName);
    QDBusMessage set =
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    // Properties.Set takes a variant as its value, hence the QDBusVariant around the plain bool.
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
        << QVariant::fromValue(QDBusVariant(enabled));
    return bus.call(set, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

void PrivateAccessibilityBus::stop() {
    // A second call, such as the destructor's after a test's own, finds no process and just checks
    // the name.
    if (launcher_.state() != QProcess::NotRunning) {
        launcher_.terminate();
        if (!launcher_.waitForFinished(5000)) {
            launcher_.kill();
            launcher_.waitForFinished(5000);
        }
    }
    waitUntil([&] { return !launcherRegistered(sessionBusAddress_); }, 5000);
    running_ = false;
}

} // namespace korvane::test
