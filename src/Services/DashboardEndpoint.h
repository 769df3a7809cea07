#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace korvane {

class Preferences;

// Where the web dashboard's backend is: the base address that the auth
// paths are appended to (its host also serves the realtime socket), and the
// publishable client key sent with every request. Both are settings, read
// from the preferences, so a deployment or a test can point them elsewhere;
// there is no built-in backend.
struct DashboardEndpoint {
    static constexpr const char *kBackendAddressKey = "korvane.remote.backendAddress";
    static constexpr const char *kClientKeyKey = "korvane.remote.clientKey";

    QUrl backendAddress;
    QString clientKey;

    static DashboardEndpoint fromPreferences(const Preferences &preferences);

    // Usable only with a client key and an https address, or an http one on
    // a loopback host: the tokens never cross a network in the clear.
    bool isConfigured() const;
    // The backend address with `pathAndQuery` appended.
    QUrl requestAddress(const QString &pathAndQuery) const;
    // The realtime socket on the backend's host and port ("wss", or "ws"
    // where the backend is plain http on a loopback host); none when not
    // configured.
    std::optional<QUrl> realtimeAddress() const;
};

} // namespace korvane
