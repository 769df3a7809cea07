#include "support/PrivateKeyring.h"

#include "support/DieWithParent.h"
#include "support/WaitUntil.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTest>

namespace korvane::test {

namespace {

constexpr int kKeyringStartDeadlineMs = 10000;

} // namespace

PrivateKeyring::PrivateKeyring() : root_(QDir::tempPath() + QStringLiteral("/korvane-keyring-XXXXXX")) {
    if (!root_.isValid()) {
        problem_ = QStringLiteral("no temporary folder");
        return;
    }
    ready_ = startBus() && startKeyring() && waitForDefaultCollection();
}

PrivateKeyring::~PrivateKeyring() {
    stop(keyring_);
}

bool PrivateKeyring::startBus() {
    if (!bus_.isRunning()) {
        problem_ = bus_.problem();
        return false;
    }
    busAddress_ = bus_.address();
    qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress_.toUtf8());
    return true;
}

bool PrivateKeyring::startKeyring() {
    const QString home = root_.filePath(QStringLiteral("home"));
    const QString runtime = root_.filePath(QStringLiteral("run"));
    if (!QDir().mkpath(home) || !QDir().mkpath(runtime) ||
        !QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        problem_ = QStringLiteral("cannot prepare the keyring's home");
        return false;
    }
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress_);
    keyring_.setProcessEnvironment(env);
    keyring_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    dieWithParent(keyring_);
    keyring_.start(QStringLiteral("gnome-keyring-daemon"), {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                                            QStringLiteral("--components=secrets")});
    if (!keyring_.waitForStarted(scaledDeadline(kKeyringStartDeadlineMs))) {
        problem_ = QStringLiteral("gnome-keyring-daemon did not start: ") + keyring_.errorString();
        return false;
    }
    // The password of the new login keyring, which it creates unlocked.
    keyring_.write("korvane-test");
    keyring_.closeWriteChannel();
    return true;
}

bool PrivateKeyring::waitForDefaultCollection() {
    const QString connectionName = QStringLiteral("korvane-private-keyring-probe");
    bool found = false;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(busAddress_, connectionName);
        QDeadlineTimer deadline(scaledDeadline(kKeyringStartDeadlineMs));
        while (!found && !deadline.hasExpired() && keyring_.state() == QProcess::Running) {
            // Asking the bus, not the service, so nothing gets activated.
            const QDBusReply<bool> owned =
                bus.interface() ? bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"))
                                : QDBusReply<bool>();
            if (owned.isValid() && owned.value()) {
                const QDBusMessage call = QDBusMessage::createMethodCall(
                    QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                    QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
                const QDBusReply<QDBusObjectPath> alias =
                    bus.call(QDBusMessage(call) << QStringLiteral("default"), QDBus::Block, 2000);
                found = alias.isValid() && alias.value().path() != QStringLiteral("/");
            }
            if (!found) {
                QTest::qWait(20);
            }
        }
    }
    QDBusConnection::disconnectFromBus(connectionName);
    if (!found) {
        problem_ = QStringLiteral("the keyring's default collection never appeared");
    }
    return found;
}

void PrivateKeyring::stop(QProcess &process) {
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace korvane::test
