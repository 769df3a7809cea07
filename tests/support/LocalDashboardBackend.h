#pragma once

#include "support/LocalHttpServer.h"
#include "support/LocalRealtimeServer.h"

#include <QJsonObject>
#include <QList>

namespace korvane {
class Preferences;
}

namespace korvane::test {

// A dashboard backend of the test's own on 127.0.0.1: the auth service,
// answering each of its paths with the reply the test set, and the realtime
// service on the same address. By default a password sign-in as
// "ada@example.com" succeeds for the user "user-42" and a token refresh
// renews the token.
class LocalDashboardBackend {
public:
    static constexpr const char *kSignInPath = "/auth/v1/token?grant_type=password";
    static constexpr const char *kSignUpPath = "/auth/v1/signup";
    static constexpr const char *kUserPath = "/auth/v1/user";
    static constexpr const char *kRefreshPath = "/auth/v1/token?grant_type=refresh_token";
    static constexpr const char *kClientKey = "client-key";

    // With `handler`, every request goes to it instead of the replies below.
    explicit LocalDashboardBackend(LocalHttpServer::Handler handler = {});

    // Points the connector's settings at this backend.
    void configure(Preferences &preferences) const;

    static HttpResponse json(int status, const QJsonObject &body);

    LocalHttpServer http;
    LocalRealtimeServer realtime{http};
    HttpResponse signInReply = json(200, {{"access_token", "access-1"}, {"refresh_token", "refresh-1"}});
    HttpResponse signUpReply = json(200, {{"id", "user-42"}});
    HttpResponse userReply = json(200, {{"id", "user-42"}, {"email", "ada@example.com"}});
    // Answered in turn; the last one stays.
    QList<HttpResponse> refreshReplies{json(200, {{"access_token", "access-2"}, {"refresh_token", "refresh-2"}})};

private:
    HttpResponse route(const HttpRequest &request);
};

} // namespace korvane::test
