#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QObject;

namespace korvane {

// How one secret-store operation ended.
enum class SecretStatus {
    Done,     // stored, read or deleted
    NotFound, // no secret under that account
    Failed,   // the store was unreachable, locked, refused or timed out
};

struct SecretReadResult {
    SecretStatus status = SecretStatus::Failed;
    QByteArray secret; // empty unless status is Done

    bool operator==(const SecretReadResult &) const = default;
};

// Secrets (sign-in sessions, bot tokens) by account name, in a store that is
// not the preferences. Operations complete asynchronously on the calling
// thread's event loop, never before the call returns; a completion is dropped
// when its context object has been destroyed. Implementations never log a
// secret.
class SecretStore {
public:
    using Completion = std::function<void(SecretStatus)>;
    using ReadCompletion = std::function<void(SecretReadResult)>;

    virtual ~SecretStore() = default;

    // Replaces whatever was stored under the account.
    virtual void store(const QString &account, const QByteArray &secret, QObject *context, Completion done) = 0;
    virtual void read(const QString &account, QObject *context, ReadCompletion done) = 0;
    virtual void remove(const QString &account, QObject *context, Completion done) = 0;

    // Blocking forms that wait in a local event loop, at most `timeoutMs`
    // (then Failed); for tests and start-up paths that cannot go on without
    // the answer.
    SecretStatus storeNow(const QString &account, const QByteArray &secret, int timeoutMs = kDefaultWaitMs);
    SecretReadResult readNow(const QString &account, int timeoutMs = kDefaultWaitMs);
    SecretStatus removeNow(const QString &account, int timeoutMs = kDefaultWaitMs);

    static constexpr int kDefaultWaitMs = 30000;

    // Runs `delivery` on a later turn of `context`'s event loop, unless
    // `context` is destroyed first: how every completion is handed back.
    static void completeLater(QObject *context, std::function<void()> delivery);
};

} // namespace korvane
