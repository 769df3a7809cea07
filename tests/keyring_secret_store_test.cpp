#include "Services/KeyringSecretStore.h"

#include "support/PrivateKeyring.h"
#include "support/SecretStoreContract.h"

#include <gtest/gtest.h>

using korvane::KeyringSecretStore;
using korvane::SecretReadResult;
using korvane::SecretStatus;
using korvane::test::PrivateKeyring;

namespace {

// One private bus and keyring for the whole program: the process keeps its
// first session-bus connection, so the bus must not change between tests.
class KeyringSecretStoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { keyring = new PrivateKeyring; }
    static void TearDownTestSuite() {
        delete keyring;
        keyring = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(keyring->isReady()) << keyring->problem().toStdString(); }

    static PrivateKeyring *keyring;
};

PrivateKeyring *KeyringSecretStoreTest::keyring = nullptr;

TEST_F(KeyringSecretStoreTest, KeepsTheSecretStoreContractInARealKeyring) {
    KeyringSecretStore store;
    korvane::test::checkSecretStoreContract(store);
}

TEST_F(KeyringSecretStoreTest, ServiceNamesAreSeparate) {
    KeyringSecretStore korvane;
    KeyringSecretStore other(QStringLiteral("org.example.Other"));
    ASSERT_EQ(korvane.storeNow("shared-account", "korvane secret"), SecretStatus::Done);
    EXPECT_EQ(other.readNow("shared-account").status, SecretStatus::NotFound);
    ASSERT_EQ(other.storeNow("shared-account", "other secret"), SecretStatus::Done);
    EXPECT_EQ(korvane.readNow("shared-account"), (SecretReadResult{SecretStatus::Done, "korvane secret"}));
    EXPECT_EQ(other.removeNow("shared-account"), SecretStatus::Done);
    EXPECT_EQ(korvane.readNow("shared-account").status, SecretStatus::Done);
}

} // namespace
