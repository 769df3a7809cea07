// The hub as the application makes it: over the standard preferences and the
// desktop keyring (a real gnome-keyring on a private session bus).
#include "Models/SessionStore.h"
#include "Services/KeyringSecretStore.h"
#include "Services/Preferences.h"
#include "Services/TelegramSettingsStore.h"
#include "support/HubHome.h"
#include "support/KeyringTest.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace korvane;
using korvane::test::HubHome;
using korvane::test::waitUntil;

using HubKeyring = korvane::test::KeyringTest;

TEST_F(HubKeyring, ChatBotTokenLivesInTheKeyringOnly) {
    HubHome home;
    KeyringSecretStore keyringView;
    const QString account = QString::fromLatin1(TelegramSettingsStore::kTokenAccount);
    const QString token = QStringLiteral("987654:keyring-only-token");
    const TelegramConfig settings{token, 31337, true};
    {
        SessionStore hub;
        hub.setTelegramConfig(settings);
        EXPECT_TRUE(waitUntil([&] { return keyringView.readNow(account).secret == token.toUtf8(); }));
    }
    QFile file(Preferences::shared().filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    EXPECT_TRUE(saved.contains("31337"));
    EXPECT_FALSE(saved.contains(token.toUtf8()));

    {
        // The next launch reads the token back from the keyring.
        SessionStore hub;
        EXPECT_TRUE(waitUntil([&] { return hub.telegramConfig() == settings; }));
        EXPECT_FALSE(hub.telegramConnected());
    }

    // Deleted from the keyring, the token is gone for the next launch: the
    // other settings come back without it.
    ASSERT_EQ(keyringView.removeNow(account), SecretStatus::Done);
    EXPECT_EQ(keyringView.readNow(account).status, SecretStatus::NotFound);
    SessionStore hub;
    EXPECT_TRUE(waitUntil([&] { return hub.telegramConfig().allowedChatID == 31337; }));
    EXPECT_TRUE(hub.telegramConfig().token.isEmpty());
    EXPECT_FALSE(hub.telegramConfig().isValid());
}
