#pragma once

#include "Services/SecretStore.h"
#include "Services/TelegramConfig.h"

#include <functional>
#include <optional>

class QObject;

namespace korvane {

class Preferences;

// The chat-bot settings across launches: the token in the secret store under
// one account, the other settings as JSON in the preference
// "korvane.telegram".
class TelegramSettingsStore {
public:
    static constexpr const char *kPreferenceKey = "korvane.telegram";
    static constexpr const char *kTokenAccount = "telegram-bot-token";

    using RestoreCompletion = std::function<void(std::optional<TelegramConfig>)>;

    TelegramSettingsStore() = delete;

    // Writes the settings without the token to the preferences at once, and
    // the token to the secret store. An empty token is not written, so a
    // token stored earlier is never lost to settings that lack one (such as
    // the defaults saved while the keyring was locked).
    static void save(const TelegramConfig &config, Preferences &preferences, SecretStore &secrets, QObject *context,
                     SecretStore::Completion done = {});

    // The stored settings, completed with the stored token: settings that
    // are not stored or do not decode come from `defaults`, and so does the
    // token when the secret store holds none or cannot be read. Nothing
    // (std::nullopt) when neither the settings nor the token were stored:
    // the defaults stay in force then.
    static void restore(const Preferences &preferences, SecretStore &secrets, const TelegramConfig &defaults,
                        QObject *context, RestoreCompletion done);
};

} // namespace korvane
