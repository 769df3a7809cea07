/*
 * Checks where Telegram settings come from, when they count as valid, and how they are stored and
 * restored. Defaults are read from two small files below a home folder, which the first fixture
 * builds in a temporary directory. The JSON form carries the chat and the enabled flag but not the
 * token, and the second fixture shows the two parts being split between preferences and a secret
 * store and joined again. Restoring fills gaps from the defaults, so those tests use different
 * values for stored and default settings.
 */
#include "Services/InMemorySecretStore.h"
#include "Services/Preferences.h"
#include "Services/TelegramConfig.h"
#include "Services/TelegramSettingsStore.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using korvane::InMemorySecretStore;
using korvane::Preferences;
using korvane::SecretStatus;
using korvane::TelegramConfig;
using korvane::TelegramSettingsStore;

namespace {

// Left out, enabled is false, which is also what loadDefault is expected to report, as the files
// hold no such setting.
TelegramConfig config(const QString &token, qint64 chat, bool enabled = false) {
    TelegramConfig result;
    result.token = token;
    result.allowedChatID = chat;
    result.enabled = enabled;
    return result;
}

// GoogleTest builds a new fixture for each test, so each one starts with an empty home folder that
// is deleted with the fixture.
class TelegramHome : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test writes to a path built
    // from a folder that was not created.
    void SetUp() override { ASSERT_TRUE(home.isValid()); }

    // No content means the file must be absent, which is a different case from an empty or blank
    // file. The file object closes on return, so the bytes are on disk before loadDefault reads
    // them.
    void writeSetting(const char *name, const std::optional<QByteArray> &content) {
        const QString folder = home.filePath(".zuzoruvi-dovuvodi");
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + "/" + name);
        if (!content) {
            file.remove();
            return;
        }
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(*content);
    }

    QTemporaryDir home;
};

// One row: what the two files hold, or nullopt for a missing file, and the token and chat that
// must come out.
struct DefaultCase {
    const char *name;
    std::optional<QByteArray> tokenFile;
    std::optional<QByteArray> chatFile;
    QString token;
    qint64 chat;
};

TEST_F(TelegramHome, DefaultsComeOnlyFromTheUsersFiles) {
    // Has to come before the first writeSetting, which creates the folder.
    EXPECT_EQ(TelegramConfig::loadDefault(home.path()), config("", 0)) << "no folder at all";

    // Token and chat are judged separately, so a blank token file still leaves chat 5. A chat must
    // be one whole number after trimming: "42 apples" gives 0, not 42. 9223372036854775807 is the
    // largest 64-bit signed value, and one more gives 0 instead of wrapping round.
    const std::vector<DefaultCase> cases = {
        {"both files", "123456:ABC-def_ghi\n", "987654321\n", "123456:ABC-def_ghi", 987654321},
        {"no files", std::nullopt, std::nullopt, "", 0},
        {"token without chat", "123:abc", std::nullopt, "123:abc", 0},
        {"blank token file", "\n", "5", "", 5},
        {"token with blanks around", " \t123:abc \r\n", "5", "123:abc", 5},
        {"token that is not UTF-8", "123:\xff\xfe", "5", "", 5},
        {"negative chat between blanks", "1:a", "  -1001234567890 \n", "1:a", -1001234567890},
        {"chat with a plus sign", "1:a", "+42", "1:a", 42},
        {"chat followed by a word", "1:a", "42 apples", "1:a", 0},
        {"chat with inner space", "1:a", "4 2", "1:a", 0},
        {"chat zero", "1:a", "0", "1:a", 0},
        {"chat beyond 64 bits", "1:a", "9223372036854775808", "1:a", 0},
        {"largest chat", "1:a", "9223372036854775807", "1:a", 9223372036854775807LL},
        {"chat in other digits", "1:a", "\xd9\xa4\xd9\xa2", "1:a", 0},
        {"chat with two signs", "1:a", "+-4", "1:a", 0},
        {"blank chat file", "1:a", "\n", "1:a", 0},
    };
    for (const DefaultCase &c : cases) {
        // Both files are written or removed for every row, so nothing is left over from the row
        // before.
        writeSetting(".telegram-token", c.tokenFile);
        writeSetting(".telegram-chat-id", c.chatFile);
        EXPECT_EQ(TelegramConfig::loadDefault(home.path()), config(c.token, c.chat)) << c.name;
    }
}

// Settings files that never end, or are far too long to be a token or a
// chat id, give nothing, at once: the window waits on this read.
TEST_F(TelegramHome, FilesThatNeverEndOrRunLongGiveNothingAtOnce) {
    const QString folder = home.filePath(".zuzoruvi-dovuvodi");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString token = folder + "/.telegram-token";
    const QString chat = folder + "/.telegram-chat-id";
    const struct {
        const char *name;
        // Puts both files in place. The ASSERT macros return from the enclosing function, which
        // must therefore return void, and here they leave only the lambda.
        std::function<void()> plant;
    } cases[] = {
        {"pipes without a writer",
         [&] {
             // A plain blocking open of a pipe for reading waits until a writer appears, so a
             // loader that did that would hang here.
             ASSERT_EQ(::mkfifo(QFile::encodeName(token).constData(), 0600), 0);
             ASSERT_EQ(::mkfifo(QFile::encodeName(chat).constData(), 0600), 0);
         }},
        {"links to /dev/zero",
         [&] {
             // Reading this device never reaches an end, so a loader that reads to the end of the
             // file would not return.
             ASSERT_TRUE(QFile::link("/dev/zero", token));
             ASSERT_TRUE(QFile::link("/dev/zero", chat));
         }},
        {"a megabyte each",
         [&] {
             writeSetting(".telegram-token", "1:" + QByteArray(1 << 20, 'a'));
             // Trimmed, this content would read as chat 42, so the expected 0 shows that the
             // length alone rules the file out.
             writeSetting(".telegram-chat-id", "42" + QByteArray(1 << 20, ' '));
         }},
    };
    for (const auto &c : cases) {
        // mkfifo and link fail when the name is taken. Removing a link deletes the link and not
        // its target, so the next row writes a regular file instead of writing through to the
        // device.
        QFile::remove(token);
        QFile::remove(chat);
        c.plant();
        EXPECT_EQ(TelegramConfig::loadDefault(home.path()), config("", 0)) << c.name;
    }
}

TEST_F(TelegramHome, DefaultsAreReadFromTheHomeFolder) {
    writeSetting(".telegram-token", "777:home");
    writeSetting(".telegram-chat-id", "77");
    const QByteArray savedHome = qgetenv("HOME");
    // The environment belongs to the whole process, so HOME is put back right after the load and
    // before anything is checked.
    qputenv("HOME", home.path().toUtf8());
    const TelegramConfig loaded = TelegramConfig::loadDefault();
    qputenv("HOME", savedHome);
    EXPECT_EQ(loaded, config("777:home", 77));
    EXPECT_TRUE(loaded.isValid());
}

// The chat must not be 0, though it may be negative. The token, once trimmed, needs number
// characters before its first colon and something after it: "123:a:b" passes, while "123:" and
// ":abc" do not. Blanks inside the number part are refused, as in "12 3:bc".
TEST(TelegramConfig, ValidityNeedsAChatAndABotToken) {
    struct Case {
        QString token;
        qint64 chat;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"123456:ABCdef", 42, true},
        {"123456:ABCdef", 0, false},
        {"123456:ABCdef", -100, true},
        {"123:a:b", 1, true},
        {"  123:abc \n", 1, true},
        {"123:", 1, false},
        {":abc", 1, false},
        {"12a:bc", 1, false},
        {"12 3:bc", 1, false},
        {" :bc", 1, false},
        {"abc", 1, false},
        {"123", 1, false},
        {"", 1, false},
        {QStringLiteral("\u0661\u0662\u0663:abc"), 1, true}, // Arabic-Indic digits
        {QStringLiteral("\u216B:abc"), 1, true},             // a Roman numeral is a number character
        {QStringLiteral("\U0001D7CF\U0001D7D0:x"), 1, true}, // digits beyond the 16-bit range
        {QStringLiteral("1\u00A0:x"), 1, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(config(c.token, c.chat).isValid(), c.valid) << c.token.toStdString() << " chat " << c.chat;
    }
    EXPECT_EQ(config("1:a", 5, true).isValid(), config("1:a", 5, false).isValid()) << "enabled plays no part";
}

TEST(TelegramConfig, JsonFormNeverHoldsTheToken) {
    const TelegramConfig original = config("123456:SECRET-token", -1001234567890123, true);
    const QJsonObject json = original.toJson();
    // QJsonObject returns its keys sorted, so the list can be compared directly. An added field
    // would fail here too.
    EXPECT_EQ(json.keys(), QStringList({"allowedChatID", "enabled"}));
    EXPECT_FALSE(QJsonDocument(json).toJson().contains("SECRET"));

    const std::optional<TelegramConfig> decoded = TelegramConfig::fromJson(json);
    ASSERT_TRUE(decoded.has_value());
    // The token comes back empty, so whoever decodes the settings has to supply it from elsewhere.
    // The chat is too large for 32 bits and would change if it passed through a narrower type.
    EXPECT_EQ(*decoded, config("", -1001234567890123, true));
}

// Types are not converted: "42" is no chat and 1 is no flag. 42.0 passes because it is a whole
// number, while 4.5 does not. Other keys are ignored, even a token.
TEST(TelegramConfig, JsonDecodingNeedsBothKeysWithTheirTypes) {
    struct Case {
        const char *json;
        std::optional<TelegramConfig> expected;
    };
    const std::vector<Case> cases = {
        {R"({"allowedChatID": 42, "enabled": false})", config("", 42, false)},
        {R"({"allowedChatID": -7, "enabled": true, "other": [1]})", config("", -7, true)},
        {R"({"token": "1:a", "allowedChatID": 42, "enabled": true})", config("", 42, true)},
        {R"({"allowedChatID": 42.0, "enabled": true})", config("", 42, true)},
        {R"({"allowedChatID": 42})", std::nullopt},
        {R"({"enabled": true})", std::nullopt},
        {R"({"allowedChatID": "42", "enabled": true})", std::nullopt},
        {R"({"allowedChatID": 4.5, "enabled": true})", std::nullopt},
        {R"({"allowedChatID": 42, "enabled": "true"})", std::nullopt},
        {R"({"allowedChatID": 42, "enabled": 1})", std::nullopt},
        {R"({"allowedChatID": null, "enabled": true})", std::nullopt},
        {R"([42, true])", std::nullopt},
    };
    for (const Case &c : cases) {
        const QJsonDocument document = QJsonDocument::fromJson(c.json);
        // Calling object() on an array document returns an empty object, which would fail for its
        // missing keys. Wrapping the array itself tests that a value of the wrong type is refused.
        const QJsonValue value = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
        EXPECT_EQ(TelegramConfig::fromJson(value), c.expected) << c.json;
    }
    EXPECT_EQ(TelegramConfig::fromJson(QJsonValue("text")), std::nullopt);
}

// Stored settings in an in-memory preferences and secret store.
class TelegramSettings : public ::testing::Test {
protected:
    // Turns the callback into a return value by waiting for it. The separate finished flag is
    // needed because nullopt is a proper result, meaning that the defaults stay, and so cannot
    // also mean "no answer yet".
    std::optional<TelegramConfig> restoreNow(const TelegramConfig &defaults) {
        bool finished = false;
        std::optional<TelegramConfig> restored;
        TelegramSettingsStore::restore(*preferences, secrets, defaults, &context,
                                       [&](std::optional<TelegramConfig> result) {
                                           restored = std::move(result);
                                           finished = true;
                                       });
        EXPECT_TRUE(korvane::test::waitUntil([&] { return finished; }, 10000));
        return restored;
    }

    // Here the optional itself marks completion, since a finished save always delivers a status.
    // If the wait runs out, the caller gets Failed.
    SecretStatus saveNow(const TelegramConfig &settings) {
        std::optional<SecretStatus> status;
        TelegramSettingsStore::save(settings, *preferences, secrets, &context,
                                    [&status](SecretStatus result) { status = result; });
        EXPECT_TRUE(korvane::test::waitUntil([&] { return status.has_value(); }, 10000));
        return status.value_or(SecretStatus::Failed);
    }

    // Gives the stored JSON as text so that it can be searched for a leaked token, or an empty
    // string when nothing is stored under the key.
    QString storedPreferenceText() const {
        const std::optional<QJsonValue> json = preferences->jsonValue(TelegramSettingsStore::kPreferenceKey);
        return json ? QString::fromUtf8(QJsonDocument(json->toObject()).toJson()) : QString();
    }

    std::unique_ptr<Preferences> preferences = Preferences::createInMemory();
    InMemorySecretStore secrets;
    QObject context;
    // These values differ from the ones the tests store, so a result shows which source each field
    // came from.
    const TelegramConfig defaults = config("111:from-file", 11);
};

TEST_F(TelegramSettings, TokenGoesToTheSecretStoreAndTheRestToThePreferences) {
    const TelegramConfig chosen = config("222:SECRET-token", -222, true);
    ASSERT_EQ(saveNow(chosen), SecretStatus::Done);

    // Reads the secret store directly, so an error shared by save and restore cannot hide a
    // misplaced token.
    EXPECT_EQ(secrets.readNow(TelegramSettingsStore::kTokenAccount).secret, "222:SECRET-token");
    // Checked first because an empty text would also pass the next line.
    EXPECT_FALSE(storedPreferenceText().isEmpty());
    EXPECT_FALSE(storedPreferenceText().contains("SECRET")) << storedPreferenceText().toStdString();

    EXPECT_EQ(restoreNow(defaults), chosen);
}

// The steps build on each other, as preferences and secrets keep what earlier steps left, so their
// order matters.
TEST_F(TelegramSettings, RestoreFillsWhatWasNotStoredFromTheDefaults) {
    EXPECT_EQ(restoreNow(defaults), std::nullopt) << "nothing stored keeps the defaults";

    preferences->setJson(TelegramSettingsStore::kPreferenceKey, config("", 333, true).toJson());
    EXPECT_EQ(restoreNow(defaults), config("111:from-file", 333, true)) << "settings without a stored token";

    // The chat is a string, so decoding fails. With no token stored either, the result is the same
    // as for empty stores.
    preferences->setJson(TelegramSettingsStore::kPreferenceKey, QJsonObject{{"allowedChatID", "333"}});
    EXPECT_EQ(restoreNow(defaults), std::nullopt) << "settings that do not decode";

    // The undecodable settings are still in place, so only the token is taken from storage, and
    // chat 11 comes from the defaults.
    ASSERT_EQ(secrets.storeNow(TelegramSettingsStore::kTokenAccount, "444:stored"), SecretStatus::Done);
    EXPECT_EQ(restoreNow(defaults), config("444:stored", 11)) << "a stored token with undecodable settings";

    // "444:stored" is still in the store but cannot be read, so the default token takes its place,
    // while chat 555 still comes from the preferences.
    secrets.setAvailable(false);
    preferences->setJson(TelegramSettingsStore::kPreferenceKey, config("", 555, false).toJson());
    EXPECT_EQ(restoreNow(defaults), config("111:from-file", 555)) << "an unreachable secret store";
}

// An empty token in a save means "leave the stored one alone", so saving cannot be used to erase
// it. The other fields are replaced: chat 6 becomes 7 while "666:kept" stays.
TEST_F(TelegramSettings, SavingWithoutATokenKeepsTheStoredOne) {
    ASSERT_EQ(saveNow(config("666:kept", 6)), SecretStatus::Done);
    ASSERT_EQ(saveNow(config("", 7, true)), SecretStatus::Done);
    EXPECT_EQ(restoreNow(defaults), config("666:kept", 7, true));
}

} // namespace
