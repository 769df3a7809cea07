/*
 * Takes a store through one ordered scenario on two accounts: synchronous calls first, then reads
 * with completions, then removal. Later steps build on what earlier ones stored, so a failed write
 * leaves the function at once through ASSERT_EQ, and entries already stored then stay behind.
 */
#include "support/SecretStoreContract.h"

#include "Services/SecretStore.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QTest>

#include <memory>

namespace korvane::test {

void checkSecretStoreContract(SecretStore &store) {
    const QString account = QStringLiteral("contract-account");
    const QString otherAccount = QStringLiteral("contract-other");
    // Secrets are bytes, not text: NUL and bytes that are no UTF-8 survive.
    const QByteArray secret("tok\0en\xff\xfe:42", 11);
    const QByteArray replacement("second secret");

    EXPECT_EQ(store.readNow(account).status, SecretStatus::NotFound);

    ASSERT_EQ(store.storeNow(account, secret), SecretStatus::Done);
    EXPECT_EQ(store.readNow(account), (SecretReadResult{SecretStatus::Done, secret}));

    ASSERT_EQ(store.storeNow(account, replacement), SecretStatus::Done);
    // The two accounts now hold different values, so a store that mixed them up would fail one of
    // the next reads.
    ASSERT_EQ(store.storeNow(otherAccount, secret), SecretStatus::Done);
    EXPECT_EQ(store.readNow(account), (SecretReadResult{SecretStatus::Done, replacement}));
    EXPECT_EQ(store.readNow(otherAccount), (SecretReadResult{SecretStatus::Done, secret}));

    // Completions come later, on this thread's event loop.
    std::optional<SecretReadResult> asyncResult;
    // Declared after asyncResult and so destroyed before it: should the wait time out, a late
    // completion finds its context gone instead of writing to a dead variable.
    QObject context;
    store.read(otherAccount, &context, [&asyncResult](SecretReadResult result) { asyncResult = result; });
    EXPECT_FALSE(asyncResult.has_value()) << "completion ran before the call returned";
    EXPECT_TRUE(waitUntil([&] { return asyncResult.has_value(); }, 10000));
    EXPECT_EQ(asyncResult, (SecretReadResult{SecretStatus::Done, secret}));

    // A completion whose context is gone is dropped.
    bool droppedCompletionRan = false;
    auto shortLived = std::make_unique<QObject>();
    store.read(otherAccount, shortLived.get(),
               [&droppedCompletionRan](SecretReadResult) { droppedCompletionRan = true; });
    // The context goes before this function runs the event loop again, so a completion delivered
    // there comes too late for it.
    shortLived.reset();

    EXPECT_EQ(store.removeNow(account), SecretStatus::Done);
    EXPECT_EQ(store.readNow(account).status, SecretStatus::NotFound);
    EXPECT_EQ(store.readNow(otherAccount).status, SecretStatus::Done) << "deleting one account touched another";
    // With both accounts removed, the store is as empty as the scenario needs it at its start.
    EXPECT_EQ(store.removeNow(otherAccount), SecretStatus::Done);
    EXPECT_FALSE(droppedCompletionRan);
}

} // namespace korvane::test
