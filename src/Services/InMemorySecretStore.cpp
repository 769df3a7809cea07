/*
 * Keeps secrets in a hash for the life of the object and reports each outcome through a callback.
 * An operation does its work and settles its status during the call itself; complete() then hands
 * only the report to completeLater(), so a later setAvailable() does not change an answer already
 * settled.
 */
#include "Services/InMemorySecretStore.h"

namespace korvane {

InMemorySecretStore::InMemorySecretStore(QObject *parent) : QObject(parent) {}

template <typename Result, typename Callback>
void InMemorySecretStore::complete(QObject *context, Callback done, Result result) {
    if (done) {
        // Without a context the store itself takes that role. The lambda owns the callback and the
        // result, so neither depends on the caller's locals.
        completeLater(context ? context : this, [done = std::move(done), result = std::move(result)] { done(result); });
    }
}

void InMemorySecretStore::store(const QString &account, const QByteArray &secret, QObject *context, Completion done) {
    if (available_) {
        // Replaces an earlier secret of the same account.
        secrets_.insert(account, secret);
    }
    complete(context, std::move(done), available_ ? SecretStatus::Done : SecretStatus::Failed);
}

void InMemorySecretStore::read(const QString &account, QObject *context, ReadCompletion done) {
    SecretReadResult result;
    if (!available_) {
        result.status = SecretStatus::Failed;
    } else if (const auto found = secrets_.constFind(account); found != secrets_.cend()) {
        result = {SecretStatus::Done, *found};
    } else {
        result.status = SecretStatus::NotFound;
    }
    complete(context, std::move(done), std::move(result));
}

void InMemorySecretStore::remove(const QString &account, QObject *context, Completion done) {
    SecretStatus status = SecretStatus::Failed;
    if (available_) {
        // QHash::remove() tells whether an entry existed, so a second removal reports NotFound.
        status = secrets_.remove(account) ? SecretStatus::Done : SecretStatus::NotFound;
    }
    complete(context, std::move(done), status);
}

void InMemorySecretStore::setAvailable(bool available) {
    available_ = available;
}

} // namespace korvane
