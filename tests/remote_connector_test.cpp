#include "Services/InMemorySecretStore.h"
#include "Services/Preferences.h"
#include "Services/RemoteConnector.h"

#include "support/LocalHttpServer.h"
#include "support/WaitUntil.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace korvane;
using test::HttpRequest;
using test::HttpResponse;
using test::LocalHttpServer;

namespace {

using AuthState = RemoteConnector::AuthState;
using State = RemoteConnector::State;

const QString kAccount = QString::fromLatin1(RemoteConnector::kSessionAccount);
const QString kRetired = QString::fromLatin1(RemoteConnector::kRetiredSessionKey);

QByteArray savedSession(const QJsonObject &record) {
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

const QJsonObject kValidRecord{{"uid", "user-42"}, {"refresh", "refresh-1"}, {"email", "ada@example.com"}};

QStringList feedTexts(const RemoteConnector &connector) {
    QStringList texts;
    for (const auto &entry : connector.feed()) {
        texts.append(entry.text);
    }
    return texts;
}

// A connector pointed at a local auth server, with an in-memory secret
// store and preferences.
struct ConnectorFixture {
    explicit ConnectorFixture(LocalHttpServer::Handler handler = {}) : server(std::move(handler)) {
        EXPECT_TRUE(server.isListening());
        preferences->setString(QString::fromLatin1(DashboardEndpoint::kBackendAddressKey), server.baseAddress());
        preferences->setString(QString::fromLatin1(DashboardEndpoint::kClientKeyKey), QStringLiteral("client-key"));
    }

    RemoteConnector &connector() {
        if (!made) {
            made = std::make_unique<RemoteConnector>(secrets, *preferences,
                                                     DashboardEndpoint::fromPreferences(*preferences));
        }
        return *made;
    }

    std::optional<QJsonObject> storedRecord() {
        const SecretReadResult read = secrets.readNow(kAccount);
        if (read.status != SecretStatus::Done) {
            return std::nullopt;
        }
        return QJsonDocument::fromJson(read.secret).object();
    }

    LocalHttpServer server;
    InMemorySecretStore secrets;
    std::unique_ptr<Preferences> preferences = Preferences::createInMemory();
    std::unique_ptr<RemoteConnector> made;
};

HttpResponse json(int status, const QJsonObject &body) {
    return {status, QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

TEST(RemoteConnector, ConstructedSignedOutAndConnectsNowhere) {
    ConnectorFixture fixture([](const HttpRequest &) { return json(401, {}); });
    ASSERT_EQ(fixture.secrets.storeNow(kAccount, savedSession(kValidRecord)), SecretStatus::Done);
    RemoteConnector &connector = fixture.connector();
    EXPECT_EQ(connector.state(), State());
    EXPECT_EQ(connector.state().kind, State::Kind::disconnected);
    EXPECT_EQ(connector.auth().kind, AuthState::Kind::signedOut);
    EXPECT_EQ(connector.messageCount(), 0);
    EXPECT_TRUE(connector.feed().isEmpty());
    EXPECT_TRUE(connector.allowTaskControl());
    EXPECT_TRUE(connector.roomID().isEmpty());
    EXPECT_FALSE(connector.isJoined());
    EXPECT_FALSE(connector.onControlAction);
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.server.connectionCount(), 0);
    // The saved session is not read until it is asked for.
    EXPECT_TRUE(fixture.storedRecord().has_value());

    // The same server is reached as soon as the sign-in is restored.
    connector.restoreSession();
    EXPECT_TRUE(test::waitUntil([&] { return fixture.server.connectionCount() > 0; }));
}

TEST(RemoteConnector, RestoreShowsTheSavedAccountAndRenewsItsToken) {
    ConnectorFixture fixture([](const HttpRequest &) {
        return json(200, {{"access_token", "access-2"}, {"refresh_token", "refresh-2"}});
    });
    ASSERT_EQ(fixture.secrets.storeNow(kAccount, savedSession(kValidRecord)), SecretStatus::Done);
    RemoteConnector &connector = fixture.connector();
    connector.restoreSession();
    // Signed in at once with the saved account, while the refresh runs.
    ASSERT_TRUE(test::waitUntil([&] { return connector.auth().kind == AuthState::Kind::signedIn; }));
    EXPECT_EQ(connector.auth(), AuthState::signedIn("ada@example.com"));
    EXPECT_EQ(connector.roomID(), QStringLiteral("orvik:user-42"));

    ASSERT_TRUE(test::waitUntil([&] { return feedTexts(connector).contains("session refreshed"); }));
    ASSERT_EQ(fixture.server.requests().size(), 1);
    const HttpRequest request = fixture.server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/auth/v1/token?grant_type=refresh_token");
    EXPECT_EQ(request.headers.value("apikey"), "client-key");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    EXPECT_EQ(QJsonDocument::fromJson(request.body).object(), (QJsonObject{{"refresh_token", "refresh-1"}}));

    // The renewed session replaces the saved one; the access token is never
    // saved.
    ASSERT_TRUE(test::waitUntil([&] { return fixture.storedRecord()->value("refresh") == "refresh-2"; }));
    EXPECT_EQ(*fixture.storedRecord(),
              (QJsonObject{{"uid", "user-42"}, {"refresh", "refresh-2"}, {"email", "ada@example.com"}}));
    EXPECT_FALSE(fixture.preferences->contains(kRetired));
    EXPECT_EQ(connector.auth(), AuthState::signedIn("ada@example.com"));
}

TEST(RemoteConnector, RefreshOutcomesDecideBetweenStayingSignedInAndSigningOut) {
    const struct {
        const char *why;
        HttpResponse response;
        AuthState::Kind auth;
        State state;
        QStringList feed;
        std::optional<QJsonObject> saved;
    } cases[] = {
        {"renewed without a new refresh token keeps the one sent",
         json(200, {{"access_token", "access-2"}}),
         AuthState::Kind::signedIn,
         State(),
         {"session refreshed"},
         kValidRecord},
        {"refused",
         json(401, {{"msg", "invalid refresh token"}}),
         AuthState::Kind::signedOut,
         State(),
         {"disconnected", "session expired. please sign in again"},
         std::nullopt},
        {"service down",
         json(503, {}),
         AuthState::Kind::signedIn,
         State::failed("Could not refresh the connector session"),
         {"session refresh unavailable, retrying"},
         kValidRecord},
        {"not JSON",
         {200, "<html>"},
         AuthState::Kind::signedOut,
         State(),
         {"disconnected", "session expired. please sign in again"},
         std::nullopt},
    };
    for (const auto &c : cases) {
        ConnectorFixture fixture([&](const HttpRequest &) { return c.response; });
        ASSERT_EQ(fixture.secrets.storeNow(kAccount, savedSession(kValidRecord)), SecretStatus::Done);
        RemoteConnector &connector = fixture.connector();
        connector.restoreSession();
        ASSERT_TRUE(test::waitUntil([&] { return feedTexts(connector).size() == c.feed.size(); })) << c.why;
        EXPECT_EQ(feedTexts(connector), c.feed) << c.why;
        EXPECT_EQ(connector.auth().kind, c.auth) << c.why;
        EXPECT_EQ(connector.state(), c.state) << c.why;
        EXPECT_FALSE(connector.isRefreshInFlight()) << c.why;
        ASSERT_TRUE(test::waitUntil([&] { return fixture.storedRecord() == c.saved; })) << c.why;
    }
}

TEST(RemoteConnector, RefreshThatCannotReachTheServiceKeepsTheAccount) {
    ConnectorFixture fixture;
    // Nothing listens on the discard port of the loopback address.
    fixture.preferences->setString(QString::fromLatin1(DashboardEndpoint::kBackendAddressKey),
                                   QStringLiteral("http://127.0.0.1:9"));
    ASSERT_EQ(fixture.secrets.storeNow(kAccount, savedSession(kValidRecord)), SecretStatus::Done);
    RemoteConnector &connector = fixture.connector();
    connector.restoreSession();
    ASSERT_TRUE(test::waitUntil([&] { return !connector.feed().isEmpty(); }));
    EXPECT_EQ(feedTexts(connector), QStringList{"session refresh unavailable, retrying"});
    EXPECT_EQ(connector.state(), State::failed("Could not refresh the connector session"));
    EXPECT_EQ(connector.auth(), AuthState::signedIn("ada@example.com"));
}

TEST(RemoteConnector, RetiredSessionPreferenceIsDeletedWithTheSavedItem) {
    ConnectorFixture fixture;
    fixture.preferences->setString(kRetired, QStringLiteral("{\"refresh\":\"old\"}"));
    ASSERT_EQ(fixture.secrets.storeNow(kAccount, savedSession(kValidRecord)), SecretStatus::Done);
    RemoteConnector &connector = fixture.connector();
    connector.restoreSession();
    EXPECT_EQ(feedTexts(connector), QStringList{"connector security updated. sign in again once"});
    EXPECT_FALSE(fixture.preferences->contains(kRetired));
    ASSERT_TRUE(test::waitUntil([&] { return !fixture.storedRecord().has_value(); }));
    EXPECT_EQ(connector.auth().kind, AuthState::Kind::signedOut);
    EXPECT_EQ(fixture.server.connectionCount(), 0);
}

TEST(RemoteConnector, UnusableSavedSessionIsLeftAloneAndNothingIsSent) {
    const struct {
        const char *why;
        QByteArray data;
    } cases[] = {
        {"no email", savedSession({{"uid", "u"}, {"refresh", "r"}})},
        {"no refresh", savedSession({{"uid", "u"}, {"email", "e"}})},
        {"no uid", savedSession({{"refresh", "r"}, {"email", "e"}})},
        {"a value that is not text", savedSession({{"uid", "u"}, {"refresh", "r"}, {"email", "e"}, {"n", 1}})},
        {"not JSON", "refresh=r"},
        {"a JSON array", "[\"u\",\"r\",\"e\"]"},
    };
    for (const auto &c : cases) {
        ConnectorFixture fixture;
        ASSERT_EQ(fixture.secrets.storeNow(kAccount, c.data), SecretStatus::Done);
        RemoteConnector &connector = fixture.connector();
        connector.restoreSession();
        // The item is read by then: the next operation on the store
        // completes after it.
        EXPECT_EQ(fixture.secrets.readNow(kAccount).secret, c.data) << c.why;
        QCoreApplication::processEvents();
        EXPECT_EQ(connector.auth().kind, AuthState::Kind::signedOut) << c.why;
        EXPECT_TRUE(connector.feed().isEmpty()) << c.why;
        EXPECT_EQ(fixture.server.connectionCount(), 0) << c.why;
    }
}

TEST(RemoteConnector, SigningOutDropsTheRefreshStillUnderWay) {
    ConnectorFixture fixture([](const HttpRequest &) { return json(200, {{"access_token", "late"}}); });
    ASSERT_EQ(fixture.secrets.storeNow(kAccount, savedSession(kValidRecord)), SecretStatus::Done);
    RemoteConnector &connector = fixture.connector();
    connector.restoreSession();
    ASSERT_TRUE(test::waitUntil([&] { return connector.isRefreshInFlight(); }));
    connector.signOut();
    ASSERT_TRUE(test::waitUntil([&] { return fixture.server.requests().size() == 1; }));
    // Give the late reply its chance to arrive: the server has answered,
    // and the store is emptied by the sign-out.
    ASSERT_TRUE(test::waitUntil([&] { return !fixture.storedRecord().has_value(); }));
    for (int turn = 0; turn < 20; ++turn) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(feedTexts(connector), QStringList{"disconnected"});
    EXPECT_EQ(connector.auth().kind, AuthState::Kind::signedOut);
    EXPECT_TRUE(connector.roomID().isEmpty());
    EXPECT_FALSE(fixture.storedRecord().has_value());
}

TEST(RemoteConnector, FeedKeepsTheLatestTwoHundredLines) {
    ConnectorFixture fixture;
    RemoteConnector &connector = fixture.connector();
    for (int i = 0; i < RemoteConnector::kFeedLimit; ++i) {
        connector.disconnect();
    }
    const QUuid first = connector.feed().first().id;
    connector.disconnect();
    EXPECT_EQ(connector.feed().size(), RemoteConnector::kFeedLimit);
    EXPECT_NE(connector.feed().first().id, first);
}

TEST(DashboardEndpoint, ReadsBothSettings) {
    auto preferences = Preferences::createInMemory();
    EXPECT_TRUE(DashboardEndpoint::fromPreferences(*preferences).backendAddress.isEmpty());
    preferences->setString(QString::fromLatin1(DashboardEndpoint::kBackendAddressKey),
                           QStringLiteral("https://backend.example"));
    preferences->setString(QString::fromLatin1(DashboardEndpoint::kClientKeyKey), QStringLiteral("k"));
    const DashboardEndpoint endpoint = DashboardEndpoint::fromPreferences(*preferences);
    EXPECT_EQ(endpoint.backendAddress, QUrl(QStringLiteral("https://backend.example")));
    EXPECT_EQ(endpoint.clientKey, QStringLiteral("k"));
}

} // namespace
