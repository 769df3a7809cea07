/*
 * Brings up a Secret Service in steps that each need the one before: the session bus, the keyring
 * daemon on it, then a poll until the default collection can be looked up. The first step that
 * fails stores its reason in problem_ and the remaining ones are skipped, leaving an object that
 * exists but is not ready. The address taken in startBus() feeds both the daemon's environment and
 * the dbus-send calls that probe it.
 */
#include "support/PrivateKeyring.h"

#include "support/DieWithParent.h"
#include "support/WaitUntil.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTest>

#include <optional>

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
    // QProcess's own destructor would kill the daemon outright. Stopping it here lets it end by
    // itself while its bus and its home folder still exist.
    stop(keyring_);
}

bool PrivateKeyring::startBus() {
    if (!bus_.isRunning()) {
        problem_ = bus_.problem();
        return false;
    }
    busAddress_ = bus_.address();
    // This changes the whole process, so children that inherit its environment get the private bus
    // too.
    qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress_.toUtf8());
    return true;
}

bool PrivateKeyring::startKeyring() {
    const QString home = root_.filePath(QStringLiteral("home"));
    const QString runtime = root_.filePath(QStringLiteral("run"));
    // The XDG base directory specification wants a runtime folder that only its owner can access.
    if (!QDir().mkpath(home) || !QDir().mkpath(runtime) ||
        !QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        problem_ = QStringLiteral("cannot prepare the keyring's home");
        return false;
    }
    // Built from nothing rather than from the system environment, so the daemon sees no variables
    // of the user's desktop beyond PATH.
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
    // In the foreground the daemon stays the process that keyring_ tracks and can stop. With
    // --unlock it reads the password from standard input.
    keyring_.start(QStringLiteral("gnome-keyring-daemon"), {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                                            QStringLiteral("--components=secrets")});
    if (!keyring_.waitForStarted(scaledDeadline(kKeyringStartDeadlineMs))) {
        problem_ = QStringLiteral("gnome-keyring-daemon did not start: ") + keyring_.errorString();
        return false;
    }
    // The password of the new login keyring, which it creates unlocked.
    keyring_.write("korvane-test");
    // The end of input marks the end of the password; the daemon reads until then.
    keyring_.closeWriteChannel();
    return true;
}

// One call on the private bus through dbus-send, its reply as text, or
// nothing when the call failed. A child process rather than Qt's own D-Bus
// client: that one starts a thread of its own which the program's exit
// stops without waiting for it to be gone, so the leak check at exit can
// find its data orphaned.
std::optional<QString> PrivateKeyring::callOnBus(const QString &destination, const QString &path, const QString &method,
                                                 const QString &argument) const {
    QProcess send;
    // --print-reply makes dbus-send wait for the answer and exit with an error code when the call
    // fails.
    send.start(QStringLiteral("dbus-send"),
               {QStringLiteral("--bus=") + busAddress_, QStringLiteral("--print-reply"),
                QStringLiteral("--reply-timeout=2000"), QStringLiteral("--dest=") + destination, path, method,
                QStringLiteral("string:") + argument});
    // waitForFinished() is also false when dbus-send could not be started. Killing a process that
    // has already ended does nothing, so one branch serves all failures.
    if (!send.waitForFinished(scaledDeadline(kKeyringStartDeadlineMs)) || send.exitStatus() != QProcess::NormalExit ||
        send.exitCode() != 0) {
        send.kill();
        send.waitForFinished();
        return std::nullopt;
    }
    return QString::fromUtf8(send.readAllStandardOutput());
}

bool PrivateKeyring::waitForDefaultCollection() {
    const QString secrets = QStringLiteral("org.freedesktop.secrets");
    bool found = false;
    QDeadlineTimer deadline(scaledDeadline(kKeyringStartDeadlineMs));
    // Watching the daemon's state ends the wait early if it dies. The deadline is checked between
    // rounds, so a call in progress may run past it.
    while (!found && !deadline.hasExpired() && keyring_.state() == QProcess::Running) {
        // Asking the bus, not the service, so nothing gets activated.
        const std::optional<QString> owned =
            callOnBus(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                      QStringLiteral("org.freedesktop.DBus.NameHasOwner"), secrets);
        if (owned && owned->contains(QStringLiteral("boolean true"))) {
            const std::optional<QString> alias =
                callOnBus(secrets, QStringLiteral("/org/freedesktop/secrets"),
                          QStringLiteral("org.freedesktop.Secret.Service.ReadAlias"), QStringLiteral("default"));
            // ReadAlias answers with the path "/" while the alias has no collection. So object
            // path "/" means keep waiting, while object path
            // "/org/freedesktop/secrets/collection/login" means found.
            found = alias && alias->contains(QStringLiteral("object path \"")) &&
                    !alias->contains(QStringLiteral("object path \"/\""));
        }
        if (!found) {
            // Unlike a plain sleep, qWait() runs the event loop, which lets keyring_ notice that
            // its process has ended.
            QTest::qWait(20);
        }
    }
    if (!found) {
        problem_ = QStringLiteral("the keyring's default collection never appeared");
    }
    return found;
}

// Asks first and kills only after five seconds. A process that never started is left alone, so
// this works after a failed setup too.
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
