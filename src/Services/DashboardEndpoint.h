#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace korvane {

class Preferences;

// Where the web dashboard's backend is: the base address that the auth
// paths are appended to (its host also serves the realtime socket), and the
// publishable client key sent with every request; and the web address of the
// dashboard itself, which the user opens in a browser. All are settings, read
// from the preferences, so a deployment or a test can point them elsewhere;
// there is no built-in backend or dashboard.
struct DashboardEndpoint {
    static constexpr const char *kBackendAddressKey = "korvane.remote.backendAddress";
    static constexpr const char *kClientKeyKey = "korvane.remote.clientKey";
    static constexpr const char *kDashboardAddressKey = "korvane.remote.dashboardAddress";

    QUrl backendAddress;
    QString clientKey;
    QUrl dashboardAddress;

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
    // The dashboard's page, "/dashboard" under the dashboard address; none
    // unless that is an absolute http or https address with a host.
    std::optional<QUrl> dashboardPage() const;
};

} // namespace korvane
