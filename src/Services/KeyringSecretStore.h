#pragma once

#include "Services/SecretStore.h"

#include <QObject>

namespace korvane {

// Secrets in the desktop keyring (the Secret Service over D-Bus), one item
// per account under one service name. Nothing is ever written in the clear
// when no keyring is reachable: the operation fails instead.
class KeyringSecretStore : public QObject, public SecretStore {
    Q_OBJECT
public:
    static constexpr const char *kServiceName = "io.korvane.Korvane";

    explicit KeyringSecretStore(QString serviceName = QString::fromLatin1(kServiceName), QObject *parent = nullptr);

    void store(const QString &account, const QByteArray &secret, QObject *context, Completion done) override;
    void read(const QString &account, QObject *context, ReadCompletion done) override;
    void remove(const QString &account, QObject *context, Completion done) override;

private:
    const QString serviceName_;
};

} // namespace korvane
