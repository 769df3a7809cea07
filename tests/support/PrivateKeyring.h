#pragma once

#include "support/PrivateSessionBus.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace korvane::test {

// A private D-Bus session bus with an unlocked gnome-keyring Secret Service
// on it, in a temporary home, for tests that need a real keyring. Creating
// it points this process's session bus (DBUS_SESSION_BUS_ADDRESS) at the
// private bus, so create it before anything in the process talks to D-Bus,
// and only one per process. Both daemons are this object's children and
// stop with it (or with the process, should it die first).
class PrivateKeyring {
public:
    PrivateKeyring();
    ~PrivateKeyring();

    PrivateKeyring(const PrivateKeyring &) = delete;
    PrivateKeyring &operator=(const PrivateKeyring &) = delete;

    // True once the keyring's default collection is reachable and unlocked.
    bool isReady() const { return ready_; }
    // Why it is not ready, for the test's failure message.
    QString problem() const { return problem_; }
    QString busAddress() const { return busAddress_; }

private:
    bool startBus();
    bool startKeyring();
    bool waitForDefaultCollection();
    std::optional<QString> callOnBus(const QString &destination, const QString &path, const QString &method,
                                     const QString &argument) const;
    static void stop(QProcess &process);

    QTemporaryDir root_;
    PrivateSessionBus bus_; // stops after the keyring, which is stopped first
    QProcess keyring_;
    QString busAddress_;
    QString problem_;
    bool ready_ = false;
};

} // namespace korvane::test
