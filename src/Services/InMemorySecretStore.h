#pragma once

#include "Services/SecretStore.h"

#include <QHash>
#include <QObject>

namespace korvane {

// A secret store that lives and dies with the process: for tests, and for
// code paths where the system keyring is not the point. It keeps the same
// asynchronous contract as the keyring, so callers behave alike on both.
class InMemorySecretStore : public QObject, public SecretStore {
    Q_OBJECT
public:
    explicit InMemorySecretStore(QObject *parent = nullptr);

    void store(const QString &account, const QByteArray &secret, QObject *context, Completion done) override;
    void read(const QString &account, QObject *context, ReadCompletion done) override;
    void remove(const QString &account, QObject *context, Completion done) override;

    // While unavailable every operation fails and nothing changes, like a
    // locked or missing keyring.
    void setAvailable(bool available);

private:
    template <typename Result, typename Callback>
    void complete(QObject *context, Callback done, Result result);

    QHash<QString, QByteArray> secrets_;
    bool available_ = true;
};

} // namespace korvane
