/*
 * Checks two secret stores for the same promise: a store that cannot be reached answers Failed and
 * gives out no secret. The in-memory store also runs the shared contract and an outage switched on
 * and off, while the keyring store is cut off from its session bus and has its log messages
 * collected and searched.
 */
#include "Services/InMemorySecretStore.h"
#include "Services/KeyringSecretStore.h"

#include "support/SecretStoreContract.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using korvane::InMemorySecretStore;
using korvane::KeyringSecretStore;
using korvane::SecretStatus;

namespace {

TEST(InMemorySecretStore, KeepsTheSecretStoreContract) {
    InMemorySecretStore store;
    korvane::test::checkSecretStoreContract(store);
}

TEST(InMemorySecretStore, FailsWithoutChangesWhileUnavailable) {
    InMemorySecretStore store;
    // Kept from before the outage, to show that the failed write and the failed removal left it
    // alone.
    ASSERT_EQ(store.storeNow("account", "kept"), SecretStatus::Done);
    store.setAvailable(false);
    EXPECT_EQ(store.storeNow("account", "lost"), SecretStatus::Failed);
    EXPECT_EQ(store.readNow("account").status, SecretStatus::Failed);
    EXPECT_EQ(store.removeNow("account"), SecretStatus::Failed);
    store.setAvailable(true);
    EXPECT_EQ(store.readNow("account").secret, "kept");
}

// Global because Qt's message handler is a plain function and can capture nothing.
QStringList capturedMessages;

void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message) {
    capturedMessages << message;
}

TEST(KeyringSecretStore, FailsWithoutAKeyringAndNeverLogsTheSecret) {
    // A session bus address that leads nowhere: no keyring is reachable.
    QTemporaryDir nowhere;
    // Set before the store is built and used, so that its calls meet the dead address.
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + nowhere.filePath("no-bus")).toUtf8());
    const QByteArray secret = "123456:very-secret-bot-token";

    capturedMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    KeyringSecretStore store;
    const SecretStatus stored = store.storeNow("bot-token", secret);
    const korvane::SecretReadResult read = store.readNow("bot-token");
    // Put back before the checks, which work on the saved results.
    qInstallMessageHandler(previous);

    EXPECT_EQ(stored, SecretStatus::Failed);
    EXPECT_EQ(read.status, SecretStatus::Failed);
    EXPECT_TRUE(read.secret.isEmpty());
    EXPECT_FALSE(capturedMessages.isEmpty()) << "a failure should leave a trace";
    for (const QString &message : capturedMessages) {
        EXPECT_FALSE(message.contains(QString::fromLatin1(secret))) << message.toStdString();
    }
}

} // namespace
