/*
 * Splits the bot settings between two stores and joins them again. The preferences are read and
 * written on the spot, while the secret store reports through a callback, so both methods finish
 * through a completion.
 */
#include "Services/TelegramSettingsStore.h"

#include "Services/Preferences.h"

#include <QCoreApplication>

namespace korvane {

void TelegramSettingsStore::save(const TelegramConfig &config, Preferences &preferences, SecretStore &secrets,
                                 QObject *context, SecretStore::Completion done) {
    preferences.setJson(QString::fromLatin1(kPreferenceKey), config.toJson());
    if (config.token.isEmpty()) {
        if (done) {
            // The completion goes through completeLater here too, with the application object in
            // place of a null context.
            SecretStore::completeLater(context ? context : QCoreApplication::instance(),
                                       [done] { done(SecretStatus::Done); });
        }
        return;
    }
    secrets.store(QString::fromLatin1(kTokenAccount), config.token.toUtf8(), context, std::move(done));
}

void TelegramSettingsStore::restore(const Preferences &preferences, SecretStore &secrets,
                                    const TelegramConfig &defaults, QObject *context, RestoreCompletion done) {
    std::optional<TelegramConfig> stored;
    // The preferences are read before the secret is asked for, so the callback works on its own
    // copies and needs no reference to them later.
    if (const std::optional<QJsonValue> json = preferences.jsonValue(QString::fromLatin1(kPreferenceKey))) {
        stored = TelegramConfig::fromJson(*json);
    }
    secrets.read(QString::fromLatin1(kTokenAccount), context,
                 [stored, defaults, done = std::move(done)](SecretReadResult read) {
                     std::optional<QString> token;
                     if (read.status == SecretStatus::Done && !read.secret.isEmpty()) {
                         token = QString::fromUtf8(read.secret);
                     }
                     if (!stored && !token) {
                         done(std::nullopt);
                         return;
                     }
                     // With stored settings but no token, the result is the stored settings with
                     // the default token; with only a token, it is the defaults with that token.
                     TelegramConfig restored = stored.value_or(defaults);
                     restored.token = token.value_or(defaults.token);
                     done(restored);
                 });
}

} // namespace korvane
