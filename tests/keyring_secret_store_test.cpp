/*
 * Runs the keyring-backed secret store on the keyring that the KeyringTest fixture provides, first
 * through the shared store contract and then with two stores that differ in service name.
 */
#include "Services/KeyringSecretStore.h"

#include "support/KeyringTest.h"
#include "support/SecretStoreContract.h"

#include <gtest/gtest.h>

using korvane::KeyringSecretStore;
using korvane::SecretReadResult;
using korvane::SecretStatus;

namespace {

using KeyringSecretStoreTest = korvane::test::KeyringTest;

TEST_F(KeyringSecretStoreTest, KeepsTheSecretStoreContractInARealKeyring) {
    KeyringSecretStore store;
    korvane::test::checkSecretStoreContract(store);
}

TEST_F(KeyringSecretStoreTest, ServiceNamesAreSeparate) {
    KeyringSecretStore korvane;
    KeyringSecretStore other(QStringLiteral("org.example.Other"));
    // Both stores use the same account name, so nothing but the service name can keep the two
    // secrets apart.
    ASSERT_EQ(korvane.storeNow("shared-account", "korvane secret"), SecretStatus::Done);
    EXPECT_EQ(other.readNow("shared-account").status, SecretStatus::NotFound);
    ASSERT_EQ(other.storeNow("shared-account", "other secret"), SecretStatus::Done);
    EXPECT_EQ(korvane.readNow("shared-account"), (SecretReadResult{SecretStatus::Done, "korvane secret"}));
    EXPECT_EQ(other.removeNow("shared-account"), SecretStatus::Done);
    // Removing the other store's entry must leave this one in place.
    EXPECT_EQ(korvane.readNow("shared-account").status, SecretStatus::Done);
}

} // namespace
