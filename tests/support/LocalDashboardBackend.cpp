/*
 * Answers a dashboard client's auth requests with replies the test can swap at any time, matching
 * the whole target, query included. A handler given at construction replaces this routing, and
 * configure writes the server's address and client key into the preferences.
 */
#include "support/LocalDashboardBackend.h"

#include "Services/DashboardEndpoint.h"
#include "Services/Preferences.h"

#include <QJsonDocument>

namespace korvane::test {

LocalDashboardBackend::LocalDashboardBackend(LocalHttpServer::Handler handler) {
    if (handler) {
        http.setHandler(std::move(handler));
    } else {
        http.setHandler([this](const HttpRequest &request) { return route(request); });
    }
}

void LocalDashboardBackend::configure(Preferences &preferences) const {
    preferences.setString(QString::fromLatin1(DashboardEndpoint::kBackendAddressKey), http.baseAddress());
    preferences.setString(QString::fromLatin1(DashboardEndpoint::kClientKeyKey), QString::fromLatin1(kClientKey));
}

HttpResponse LocalDashboardBackend::json(int status, const QJsonObject &body) {
    return {status, QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

HttpResponse LocalDashboardBackend::route(const HttpRequest &request) {
    if (request.target == kSignInPath) {
        return signInReply;
    }
    if (request.target == kSignUpPath) {
        return signUpReply;
    }
    if (request.target == kUserPath) {
        return userReply;
    }
    if (request.target == kRefreshPath) {
        // Given replies A and B, the first refresh gets A and later ones get B. An emptied list
        // yields a default response: 200 with no body.
        return refreshReplies.size() > 1 ? refreshReplies.takeFirst() : refreshReplies.value(0);
    }
    return {404, {}};
}

} // namespace korvane::test
