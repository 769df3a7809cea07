/*
 * Reads the backend and dashboard settings and derives from them the addresses for requests, the
 * realtime socket and the browser page. The backend and the dashboard are judged separately, so a
 * dashboard page can be available while the backend is not configured.
 */
#include "Services/DashboardEndpoint.h"

#include "Services/Preferences.h"
#include "Services/TokenSafeAddress.h"

namespace korvane {

namespace {

bool usesPlainHttp(const QUrl &address) {
    return address.scheme() == QLatin1String("http");
}

} // namespace

DashboardEndpoint DashboardEndpoint::fromPreferences(const Preferences &preferences) {
    DashboardEndpoint endpoint;
    endpoint.backendAddress =
        QUrl(preferences.stringValue(QString::fromLatin1(kBackendAddressKey)).value_or(QString()));
    endpoint.clientKey = preferences.stringValue(QString::fromLatin1(kClientKeyKey)).value_or(QString());
    endpoint.dashboardAddress =
        QUrl(preferences.stringValue(QString::fromLatin1(kDashboardAddressKey)).value_or(QString()));
    return endpoint;
}

bool DashboardEndpoint::isConfigured() const {
    return !clientKey.isEmpty() && isTokenSafeAddress(backendAddress);
}

QUrl DashboardEndpoint::requestAddress(const QString &pathAndQuery) const {
    // Drops the base path's trailing slash, so "/api/" followed by "/auth" gives "/api/auth". The
    // caller supplies the leading slash.
    return QUrl(backendAddress.toString(QUrl::StripTrailingSlash) + pathAndQuery);
}

std::optional<QUrl> DashboardEndpoint::realtimeAddress() const {
    // This check also limits the "ws" branch below to the plain http addresses that isConfigured
    // accepts.
    if (!isConfigured()) {
        return std::nullopt;
    }
    QUrl address;
    address.setScheme(usesPlainHttp(backendAddress) ? QStringLiteral("ws") : QStringLiteral("wss"));
    address.setHost(backendAddress.host());
    // Without an explicit port this passes -1, which leaves the port unset and the scheme's
    // default in force.
    address.setPort(backendAddress.port());
    address.setPath(QStringLiteral("/realtime/v1/websocket"));
    // The key is percent-encoded whole, so no character of it can end the
    // item or start another.
    address.setQuery(QStringLiteral("apikey=") + QString::fromLatin1(QUrl::toPercentEncoding(clientKey)) +
                     QStringLiteral("&vsn=1.0.0"));
    return address;
}

std::optional<QUrl> DashboardEndpoint::dashboardPage() const {
    const QString scheme = dashboardAddress.scheme();
    if (!dashboardAddress.isValid() || dashboardAddress.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        return std::nullopt;
    }
    QUrl page = dashboardAddress.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    QString path = page.path();
    // Removes every trailing slash: "/app//" becomes "/app" and the page "/app/dashboard".
    while (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    page.setPath(path + QStringLiteral("/dashboard"));
    return page;
}

} // namespace korvane
