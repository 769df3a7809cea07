#include "Services/KeyringSecretStore.h"

#include <QLoggingCategory>

#include <qt6keychain/keychain.h>

namespace korvane {

namespace {

Q_LOGGING_CATEGORY(lcSecrets, "korvane.secrets")

SecretStatus statusOf(const QKeychain::Job &job, const char *operation) {
    switch (job.error()) {
    case QKeychain::NoError:
        return SecretStatus::Done;
    case QKeychain::EntryNotFound:
        return SecretStatus::NotFound;
    default:
        // The account and the keyring's own message only; never the secret.
        qCWarning(lcSecrets).noquote() << operation << "of" << job.key() << "failed:" << job.errorString();
        return SecretStatus::Failed;
    }
}

// Jobs delete themselves once finished; they are not parented to the store,
// since a job torn down mid-flight would leave the keyring's callback behind.
template <typename JobType>
JobType *makeJob(const QString &serviceName, const QString &account) {
    auto *job = new JobType(serviceName);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(account);
    return job;
}

// Reads the job's outcome as soon as it finishes (the job is gone soon
// after) and hands it to the completion on a later turn, whichever way the
// keyring reported it.
template <typename Result>
void startJob(QKeychain::Job *job, QObject *context, std::function<Result(QKeychain::Job &)> outcome,
              std::function<void(Result)> done) {
    QObject::connect(job, &QKeychain::Job::finished, context,
                     [context, outcome = std::move(outcome), done = std::move(done)](QKeychain::Job *finished) {
                         Result result = outcome(*finished);
                         if (done) {
                             SecretStore::completeLater(context, [done, result] { done(result); });
                         }
                     });
    job->start();
}

} // namespace

KeyringSecretStore::KeyringSecretStore(QString serviceName, QObject *parent)
    : QObject(parent), serviceName_(std::move(serviceName)) {}

void KeyringSecretStore::store(const QString &account, const QByteArray &secret, QObject *context, Completion done) {
    auto *job = makeJob<QKeychain::WritePasswordJob>(serviceName_, account);
    job->setBinaryData(secret);
    startJob<SecretStatus>(
        job, context ? context : this, [](QKeychain::Job &finished) { return statusOf(finished, "storing"); },
        std::move(done));
}

void KeyringSecretStore::read(const QString &account, QObject *context, ReadCompletion done) {
    auto *job = makeJob<QKeychain::ReadPasswordJob>(serviceName_, account);
    startJob<SecretReadResult>(
        job, context ? context : this,
        [](QKeychain::Job &finished) {
            SecretReadResult result{statusOf(finished, "reading"), {}};
            if (result.status == SecretStatus::Done) {
                result.secret = static_cast<QKeychain::ReadPasswordJob &>(finished).binaryData();
            }
            return result;
        },
        std::move(done));
}

void KeyringSecretStore::remove(const QString &account, QObject *context, Completion done) {
    auto *job = makeJob<QKeychain::DeletePasswordJob>(serviceName_, account);
    startJob<SecretStatus>(
        job, context ? context : this, [](QKeychain::Job &finished) { return statusOf(finished, "deleting"); },
        std::move(done));
}

} // namespace korvane
