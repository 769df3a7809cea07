#include "Services/SecretStore.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>

#include <optional>

namespace korvane {

namespace {

// Starts an operation with a local event loop as its context and waits for
// its completion or the deadline. When the deadline wins, the loop is gone
// before a late completion arrives, so that completion is dropped.
template <typename Result, typename Start>
std::optional<Result> waitForCompletion(int timeoutMs, Start start) {
    QEventLoop loop;
    std::optional<Result> result;
    start(&loop, [&result, &loop](Result value) {
        result = std::move(value);
        loop.quit();
    });
    if (!result) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return result;
}

} // namespace

void SecretStore::completeLater(QObject *context, std::function<void()> delivery) {
    QMetaObject::invokeMethod(context, std::move(delivery), Qt::QueuedConnection);
}

SecretStatus SecretStore::storeNow(const QString &account, const QByteArray &secret, int timeoutMs) {
    return waitForCompletion<SecretStatus>(
               timeoutMs, [&](QObject *context, Completion done) { store(account, secret, context, std::move(done)); })
        .value_or(SecretStatus::Failed);
}

SecretReadResult SecretStore::readNow(const QString &account, int timeoutMs) {
    return waitForCompletion<SecretReadResult>(
               timeoutMs, [&](QObject *context, ReadCompletion done) { read(account, context, std::move(done)); })
        .value_or(SecretReadResult{});
}

SecretStatus SecretStore::removeNow(const QString &account, int timeoutMs) {
    return waitForCompletion<SecretStatus>(
               timeoutMs, [&](QObject *context, Completion done) { remove(account, context, std::move(done)); })
        .value_or(SecretStatus::Failed);
}

} // namespace korvane
