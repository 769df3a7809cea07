/*
 * Drives a connector from sign-in to a joined realtime room, and through messages, failures and
 * closing, against local servers. A password request yields an access token, a user lookup turns
 * the token into an id, and the id names the room that the web socket joins. A saved session, and
 * each reconnect, goes through a token refresh instead of those two requests. `ConnectorFixture`
 * holds the servers, preferences, secret store and connector, and its preferences must be set
 * before the connector is first asked for. Since the work is asynchronous, tests wait on a
 * condition for what must happen and run the event loop for a set time for what must not.
 */
#include "Services/InMemorySecretStore.h"
#include "Services/Preferences.h"
#include "Services/RealtimeSocket.h"
#include "Services/RemoteConnector.h"

#include "support/LocalDashboardBackend.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <algorithm>

#include <gtest/gtest.h>

using namespace korvane;
using namespace std::chrono_literals;
using test::HttpRequest;
using test::HttpResponse;
using test::LocalDashboardBackend;
using test::LocalHttpServer;
using test::LocalRealtimeServer;

namespace {

using AuthState = RemoteConnector::AuthState;
using State = RemoteConnector::State;
using ControlAction = RemoteConnector::ControlAction;
using ControlResult = RemoteConnector::ControlResult;

const QString kAccount = QString::fromLatin1(RemoteConnector::kSessionAccount);
// When this key is present in the preferences, restoring a session deletes both the key and the
// saved secret instead of signing in.
const QString kRetired = QString::fromLatin1(RemoteConnector::kRetiredSessionKey);
const QByteArray kSignInPath = LocalDashboardBackend::kSignInPath;
const QByteArray kSignUpPath = LocalDashboardBackend::kSignUpPath;
const QByteArray kUserPath = LocalDashboardBackend::kUserPath;
const QByteArray kRefreshPath = LocalDashboardBackend::kRefreshPath;

// Delays short enough for a test; the heartbeat and the token refresh stay
// out of the way unless a test asks for them.
constexpr RemoteConnectorTiming kQuick{60s, 3600s, 30ms};

QByteArray compact(const QJsonObject &object) {
    // The size of this form is what the connector must report for a dropped message, so the size
    // tests measure frames with it.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

HttpResponse json(int status, const QJsonObject &body) {
    return LocalDashboardBackend::json(status, body);
}

// Serves as the session saved before a test and as the record expected after a sign-in with the
// default replies. It has no access token, since that must not reach the store.
const QJsonObject kValidRecord{{"uid", "user-42"}, {"refresh", "refresh-1"}, {"email", "ada@example.com"}};

QStringList feedTexts(const RemoteConnector &connector) {
    // Lines keep the order of the feed, oldest first, so `last()` on the result is the newest
    // line.
    QStringList texts;
    for (const auto &entry : connector.feed()) {
        texts.append(entry.text);
    }
    return texts;
}

QList<QByteArray> targets(const QList<HttpRequest> &requests) {
    // Comparing the whole list pins the order and the number of requests, so one request too many
    // fails a test just as a missing one does.
    QList<QByteArray> found;
    for (const HttpRequest &request : requests) {
        found.append(request.target);
    }
    return found;
}

QJsonObject bodyOf(const HttpRequest &request) {
    // A body that is not a JSON object comes back as an empty object, so it shows up as a failed
    // comparison.
    return QJsonDocument::fromJson(request.body).object();
}

// Lets queued replies and timers of a few turns run, for checks that
// something did not happen.
void settle(int ms = 150) {
    QDeadlineTimer deadline(korvane::test::scaledDeadline(ms));
    while (!deadline.hasExpired()) {
        // The 10 ms bound brings control back to the deadline check even when events keep coming.
        // The loop has no early way out, so each call costs its full time.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// A connector pointed at a local dashboard backend, with an in-memory secret
// store and preferences.
struct ConnectorFixture {
    // A handler passed in answers the requests itself; tests without one set the reply fields of
    // `backend` instead.
    explicit ConnectorFixture(LocalHttpServer::Handler handler = {}) : backend(std::move(handler)) {
        EXPECT_TRUE(server.isListening());
        // Member initialisers have run by now, so `preferences` exists although it is declared
        // after `backend`. Address and key have to be in place before `connector()` reads them.
        backend.configure(*preferences);
    }

    void setBackend(const QString &address) {
        // This has no effect on a connector already made, as the endpoint is read from the
        // preferences when it is constructed.
        preferences->setString(QString::fromLatin1(DashboardEndpoint::kBackendAddressKey), address);
    }

    RemoteConnector &connector(RemoteConnectorTiming timing = kQuick) {
        // Made on first use, so that a test can change preferences, secrets and replies
        // beforehand. Once the connector exists, the timing given in later calls is ignored.
        if (!made) {
            made = std::make_unique<RemoteConnector>(secrets, *preferences,
                                                     DashboardEndpoint::fromPreferences(*preferences), timing);
        }
        return *made;
    }

    // Signs in with the default replies and waits for the room's join.
    RemoteConnector &joined(RemoteConnectorTiming timing = kQuick) {
        RemoteConnector &made = connector(timing);
        made.signIn(QStringLiteral("ada@example.com"), QStringLiteral("secret"));
        // Being joined takes a sign-in, a user lookup and an answered join. `ASSERT_TRUE` can't be
        // used in a function that returns a value, so after a time-out the test goes on with a
        // connector that is not joined.
        EXPECT_TRUE(test::waitUntil([&] { return made.state().kind == State::Kind::joined; }));
        return made;
    }

    std::optional<QJsonObject> storedRecord() {
        const SecretReadResult read = secrets.readNow(kAccount);
        // A missing item and a failed read both give an empty optional. Text that is not a JSON
        // object gives an empty object, which still counts as a stored record.
        if (read.status != SecretStatus::Done) {
            return std::nullopt;
        }
        return QJsonDocument::fromJson(read.secret).object();
    }

    LocalDashboardBackend backend;
    // This reference and the next one point into `backend`, so they must stay declared after it.
    LocalHttpServer &server = backend.http;
    LocalRealtimeServer &realtime = backend.realtime;
    InMemorySecretStore secrets;
    std::unique_ptr<Preferences> preferences = Preferences::createInMemory();
    // Declared last so that it is destroyed first: the connector was given references to `secrets`
    // and `preferences`, which have to outlive it.
    std::unique_ptr<RemoteConnector> made;
};

TEST(RemoteConnectorTiming, LiveDelaysAreTheHeartbeatRefreshAndReconnectPeriods) {
    // The tests fill this type by position as heartbeat, token refresh and reconnect, so `{60s,
    // 3600s, 30ms}` means a reconnect after 30 ms. The live refresh of 2700 seconds is 45 minutes.
    const RemoteConnectorTiming timing;
    EXPECT_EQ(timing.heartbeat, 25s);
    EXPECT_EQ(timing.tokenRefresh, 2700s);
    EXPECT_EQ(timing.reconnect, 2s);
}

TEST(DashboardEndpoint, ReadsBothSettings) {
    auto preferences = Preferences::createInMemory();
    // Without settings the endpoint has to stay empty and unconfigured; no default address may
    // step in.
    EXPECT_TRUE(DashboardEndpoint::fromPreferences(*preferences).backendAddress.isEmpty());
    EXPECT_FALSE(DashboardEndpoint::fromPreferences(*preferences).isConfigured());
    preferences->setString(QString::fromLatin1(DashboardEndpoint::kBackendAddressKey),
                           QStringLiteral("https://backend.example"));
    preferences->setString(QString::fromLatin1(DashboardEndpoint::kClientKeyKey), QStringLiteral("k"));
    const DashboardEndpoint endpoint = DashboardEndpoint::fromPreferences(*preferences);
    EXPECT_EQ(endpoint.backendAddress, QUrl(QStringLiteral("https://backend.example")));
    EXPECT_EQ(endpoint.clientKey, QStringLiteral("k"));
}

TEST(DashboardEndpoint, TokensTravelOnlyOverHttpsOrToThisMachine) {
    // An https address becomes wss and keeps its port, and a trailing slash is not doubled. Plain
    // http is taken for loopback hosts only and becomes ws; a private network address does not
    // qualify. The key with "&vsn=9" inside shows why escaping matters: left as it is, the "&"
    // would begin a second `vsn` item, so it has to become %26.
    const struct {
        const char *address;
        const char *key;
        const char *realtime; // empty: not configured
    } cases[] = {
        {"https://abc.backend.example", "k", "wss://abc.backend.example/realtime/v1/websocket?apikey=k&vsn=1.0.0"},
        {"https://abc.backend.example:8443/", "k",
         "wss://abc.backend.example:8443/realtime/v1/websocket?apikey=k&vsn=1.0.0"},
        {"http://127.0.0.1:5000", "k", "ws://127.0.0.1:5000/realtime/v1/websocket?apikey=k&vsn=1.0.0"},
        {"http://localhost:5000", "k", "ws://localhost:5000/realtime/v1/websocket?apikey=k&vsn=1.0.0"},
        {"http://[::1]:5000", "k", "ws://[::1]:5000/realtime/v1/websocket?apikey=k&vsn=1.0.0"},
        // A key is one query item, whatever it holds.
        {"https://abc.backend.example", "a&vsn=9 +/=",
         "wss://abc.backend.example/realtime/v1/websocket"
         "?apikey=a%26vsn%3D9%20%2B%2F%3D&vsn=1.0.0"},
        {"http://abc.backend.example", "k", ""},
        {"http://10.0.0.5:5000", "k", ""},
        {"ftp://127.0.0.1", "k", ""},
        {"https://abc.backend.example", "", ""},
        {"", "k", ""},
        {"not an address", "k", ""},
    };
    for (const auto &c : cases) {
        const DashboardEndpoint endpoint{QUrl(QString::fromUtf8(c.address)), QString::fromUtf8(c.key), {}};
        const std::optional<QUrl> realtime = endpoint.realtimeAddress();
        // `isConfigured()` and `realtimeAddress()` must agree: an endpoint counts as configured
        // exactly when it has a realtime address.
        EXPECT_EQ(endpoint.isConfigured(), *c.realtime != '\0') << c.address;
        // The fully encoded form is compared because the default form of `toString()` may show
        // escapes such as %20 decoded.
        EXPECT_EQ(realtime ? realtime->toString(QUrl::FullyEncoded) : QString(), QString::fromUtf8(c.realtime))
            << c.address << " " << c.key;
    }
}

TEST(DashboardEndpoint, TheDashboardPageIsItsPathUnderAWebAddressOnly) {
    // The page name is added below the existing path, with one slash whether or not the address
    // ends in one: "/team/" becomes "/team/dashboard". An address without a scheme, or with one
    // other than http or https, gives no page.
    const struct {
        const char *address;
        const char *page; // empty: none
    } rows[] = {
        {"", ""},
        {"https://dash.example.test", "https://dash.example.test/dashboard"},
        {"https://dash.example.test/", "https://dash.example.test/dashboard"},
        {"https://example.test/team/", "https://example.test/team/dashboard"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/dashboard"},
        {"dash.example.test", ""},
        {"ftp://dash.example.test", ""},
        {"javascript:alert(1)", ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.address);
        DashboardEndpoint endpoint;
        // Nothing else is set, so the page can't depend on the backend address or the client key.
        endpoint.dashboardAddress = QUrl(QString::fromUtf8(row.address));
        const auto page = endpoint.dashboardPage();
        if (*row.page == '\0') {
            EXPECT_FALSE(page.has_value());
        } else {
            ASSERT_TRUE(page.has_value());
            EXPECT_EQ(page->toString(), QString::fromUtf8(row.page));
        }
    }
}

TEST(RemoteConnector, ConstructedSignedOutAndConnectsNowhere) {
    ConnectorFixture fixture([](const HttpRequest &) { return json(401, {}); });
    // A usable session is saved first, so a connector that restored it on its own would be
    // noticed.
    ASSERT_EQ(fixture.secrets.storeNow(kAccount, compact(kValidRecord)), SecretStatus::Done);
    RemoteConnector &connector = fixture.connector();
    EXPECT_EQ(connector.state(), State());
    EXPECT_EQ(connector.state().kind, State::Kind::disconnected);
    EXPECT_EQ(connector.auth().kind, AuthState::Kind::signedOut);
    EXPECT_EQ(connector.messageCount(), 0);
    EXPECT_TRUE(connector.feed().isEmpty());
    EXPECT_FALSE(connector.allowTaskControl());
    EXPECT_TRUE(connector.roomID().isEmpty());
    EXPECT_FALSE(connector.isJoined());
    EXPECT_FALSE(connector.isReconnectPending());
    EXPECT_FALSE(connector.onControlAction);
    // Gives work queued by the constructor a chance to run; without this the count below would be
    // zero whatever the constructor had started.
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.server.connectionCount(), 0);
    // The saved session is not read until it is asked for.
    EXPECT_TRUE(fixture.storedRecord().has_value());

    // The same server is reached as soon as the sign-in is restored.
    connector.restoreSession();
    // Shows that the zero above means something: the server could be reached all along.
    EXPECT_TRUE(test::waitUntil([&] { return fixture.server.connectionCount() > 0; }));
}

TEST(RemoteConnector, TaskControlIsSavedAndOffUntilTurnedOn) {
    ConnectorFixture fixture;
    RemoteConnector &connector = fixture.connector();
    EXPECT_FALSE(connector.allowTaskControl());
    connector.setAllowTaskControl(true);
    EXPECT_TRUE(connector.allowTaskControl());
    EXPECT_EQ(fixture.preferences->boolValue(QString::fromLatin1(RemoteConnector::kAllowTaskControlKey)), true);
    // A second connector over the same stores plays the part of the next launch, and has to pick
    // the saved choice up when it is constructed.
    RemoteConnector next(fixture.secrets, *fixture.preferences,
                         DashboardEndpoint::fromPreferences(*fixture.preferences));
    EXPECT_TRUE(next.allowTaskControl());
}

// ---------------------------------------------------------------- sign-in

TEST(RemoteConnectorSignIn, SendsTheTrimmedAddressAndTheExactPasswordThenLooksTheUserUp) {
    // With no handler and no changed replies, the default answers lead all the way to a joined
    // room.
    ConnectorFixture fixture;
    RemoteConnector &connector = fixture.connector();
    connector.signIn(QStringLiteral(" \tada@example.com\t "), QStringLiteral(" pass word "));
    // No event has run since the call, so `signIn` has to set this state before it returns.
    EXPECT_EQ(connector.auth().kind, AuthState::Kind::sendingLink);
    ASSERT_TRUE(test::waitUntil([&] { return connector.isJoined(); }));

    const QList<HttpRequest> requests = fixture.server.requests();
    // The order matters, since the user lookup needs the token from the first reply. This is an
    // assertion because the lines below index both requests.
    ASSERT_EQ(targets(requests), (QList<QByteArray>{kSignInPath, kUserPath}));
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].headers.value("apikey"), "client-key");
    EXPECT_EQ(requests[0].headers.value("content-type"), "application/json");
    // There is no token yet at sign-in; only the client key goes along. The lookup then carries
    // both.
    EXPECT_FALSE(requests[0].headers.contains("authorization"));
    EXPECT_EQ(bodyOf(requests[0]), (QJsonObject{{"email", "ada@example.com"}, {"password", " pass word "}}));
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].headers.value("apikey"), "client-key");
    EXPECT_EQ(requests[1].headers.value("authorization"), "Bearer access-1");
    EXPECT_TRUE(requests[1].body.isEmpty());

    EXPECT_EQ(connector.auth(), AuthState::signedIn("ada@example.com"));
    EXPECT_EQ(connector.roomID(), "orvik:user-42");
    // The sign-in line comes before the join line, as the room's name is known only after the user
    // lookup.
    EXPECT_EQ(feedTexts(connector), (QStringList{"signed in as ada@example.com", "joined room orvik:user-42"}));
    // The access token is never saved.
    ASSERT_TRUE(test::waitUntil([&] { return fixture.storedRecord().has_value(); }));
    // Holds the user id, the refresh token and the e-mail, and nothing more. An access token in
    // the record would make the objects differ.
    EXPECT_EQ(*fixture.storedRecord(), kValidRecord);
}

TEST(RemoteConnectorSignIn, RepliesDecideTheOutcome) {
    // Each row gives the replies and the end they must lead to. For an error, a text in "msg" is
    // preferred to one in "error_description", and "Login failed" is used when neither holds text,
    // so the number 7 is passed over. A sign-up reply with an "id" or "user" key but no token
    // means the address awaits confirmation, even if "user" is null. The preview word must match
    // the e-mail after trimming but the password exactly, so a blank in the password leads to a
    // real sign-in.
    const struct {
        const char *why;
        QString email;
        QString password;
        bool signUp;
        HttpResponse tokenReply; // for the sign-in or sign-up path
        // Left empty in rows that must end before the user lookup.
        HttpResponse userReply;
        QList<QByteArray> requests;
        AuthState auth;
        // `State()` is the disconnected state; a failed row carries the text shown to the user.
        State state;
        QStringList feed;
    } cases[] = {
        {"preview word in both fields, blanks around the e-mail",
         " \tkelp ",
         "kelp",
         false,
         {},
         {},
         {},
         AuthState::signedIn("kelp"),
         State(),
         {"kelp is a local website preview. no data from this computer is shared"}},
        {"preview word with a blank in the password signs in for real",
         "kelp",
         " kelp",
         false,
         json(400, {{"msg", "Invalid login credentials"}}),
         {},
         {kSignInPath},
         AuthState(),
         State::failed("Invalid login credentials"),
         {"auth error: Invalid login credentials"}},
        {"msg wins over error_description",
         "ada@example.com",
         "pw",
         false,
         json(400, {{"error_description", "second"}, {"msg", "first"}}),
         {},
         {kSignInPath},
         AuthState(),
         State::failed("first"),
         {"auth error: first"}},
        {"error_description alone",
         "ada@example.com",
         "pw",
         false,
         json(400, {{"error_description", "Email not confirmed"}}),
         {},
         {kSignInPath},
         AuthState(),
         State::failed("Email not confirmed"),
         {"auth error: Email not confirmed"}},
        {"an empty body",
         "ada@example.com",
         "pw",
         false,
         {500, {}},
         {},
         {kSignInPath},
         AuthState(),
         State::failed("Login failed"),
         {"auth error: Login failed"}},
        {"a message that is not text is no message",
         "ada@example.com",
         "pw",
         false,
         json(400, {{"msg", 7}}),
         {},
         {kSignInPath},
         AuthState(),
         State::failed("Login failed"),
         {"auth error: Login failed"}},
        {"sign-up with an id but no token awaits the e-mail",
         " ada@example.com ",
         "pw",
         true,
         json(200, {{"id", "user-42"}}),
         {},
         {kSignUpPath},
         AuthState::linkSent("ada@example.com"),
         State(),
         {"account created. check email to confirm, then sign in"}},
        {"a user key of any value counts",
         "ada@example.com",
         "pw",
         true,
         json(200, {{"user", QJsonValue::Null}}),
         {},
         {kSignUpPath},
         AuthState::linkSent("ada@example.com"),
         State(),
         {"account created. check email to confirm, then sign in"}},
        {"a user without an e-mail",
         "ada@example.com",
         "pw",
         false,
         json(200, {{"access_token", "access-1"}}),
         json(200, {{"id", "user-42"}}),
         {kSignInPath, kUserPath},
         AuthState::signedIn("signed in"),
         State{State::Kind::joined, {}},
         {"signed in as signed in", "joined room orvik:user-42"}},
        {"a user lookup without an id",
         "ada@example.com",
         "pw",
         false,
         json(200, {{"access_token", "access-1"}}),
         json(200, {{"email", "ada@example.com"}}),
         {kSignInPath, kUserPath},
         AuthState(),
         State::failed("Could not verify the signed-in account"),
         {"account verification failed"}},
        {"an e-mail of blanks sends nothing", " \t ", "pw", false, {}, {}, {}, AuthState(), State(), {}},
        {"an empty password sends nothing", "ada@example.com", "", false, {}, {}, {}, AuthState(), State(), {}},
    };
    for (const auto &c : cases) {
        ConnectorFixture fixture;
        // Both paths get the same reply, so a row needs only one. Which path was used shows in the
        // request list.
        fixture.backend.signInReply = fixture.backend.signUpReply = c.tokenReply;
        fixture.backend.userReply = c.userReply;
        ASSERT_EQ(fixture.secrets.storeNow(kAccount, compact(kValidRecord)), SecretStatus::Done);
        RemoteConnector &connector = fixture.connector();
        connector.setAllowTaskControl(true);
        if (c.signUp) {
            connector.passwordAuth(QString::fromLatin1(kSignUpPath), c.email, c.password);
        } else {
            connector.signIn(c.email, c.password);
        }
        // A row that expects no feed lines passes this wait at once, so the short wait after it is
        // what gives an unwanted request time to arrive.
        ASSERT_TRUE(test::waitUntil([&] { return connector.feed().size() == c.feed.size(); })) << c.why;
        settle(50);
        EXPECT_EQ(targets(fixture.server.requests()), c.requests) << c.why;
        EXPECT_EQ(connector.auth(), c.auth) << c.why;
        EXPECT_EQ(connector.state(), c.state) << c.why;
        EXPECT_EQ(feedTexts(connector), c.feed) << c.why;
        if (!c.requests.isEmpty()) {
            // The password must arrive unchanged, including the leading blank in the second row.
            EXPECT_EQ(bodyOf(fixture.server.requests().first()).value("password").toString(), c.password) << c.why;
        }
    }
}

TEST(RemoteConnectorSignIn, PreviewForgetsTheSavedSessionAndOpensNoSocket) {
    ConnectorFixture fixture;
    // Something has to be saved beforehand for its removal to be seen.
    ASSERT_EQ(fixture.secrets.storeNow(kAccount, compact(kValidRecord)), SecretStatus::Done);
    RemoteConnector &connector = fixture.connector();
    connector.setAllowTaskControl(true);
    connector.signIn(QStringLiteral(" kelp"), QStringLiteral("kelp"));
    EXPECT_EQ(connector.auth(), AuthState::signedIn("kelp"));
    // The room is named like a real one, although no socket is opened for it.
    EXPECT_EQ(connector.roomID(), "orvik:kelp");
    // The permission was switched on just above; the preview sign-in has to switch it off here and
    // in the preferences too.
    EXPECT_FALSE(connector.allowTaskControl());
    EXPECT_EQ(fixture.preferences->boolValue(QString::fromLatin1(RemoteConnector::kAllowTaskControlKey)), false);
    ASSERT_TRUE(test::waitUntil([&] { return !fixture.storedRecord().has_value(); }));

    // Neither button nor call may open a socket for the preview account, and neither may leave it
    // in a failed state.
    connector.toggle();
    connector.connect();
    settle();
    EXPECT_EQ(connector.state(), State());
    EXPECT_EQ(fixture.server.connectionCount(), 0);

    // Signing out leaves task control off.
    connector.signOut();
    // Signing out must not bring back the permission that was on before the preview.
    EXPECT_FALSE(connector.allowTaskControl());
    EXPECT_EQ(connector.auth(), AuthState());
}

TEST(RemoteConnectorSignIn, WithoutABackendNothingIsSent) {
    // One row lacks both settings, one only the key, and one has both but would send them over
    // plain http to another host. All three have to be treated alike.
    const struct {
        const char *why;
        const char *address;
        const char *key;
    } cases[] = {
        {"both settings empty", "", ""},
        {"no client key", "address", ""},
        {"plain http to another machine", "http://192.0.2.1:80", "client-key"},
    };
    for (const auto &c : cases) {
        ConnectorFixture fixture;
        // The server's address is known only at run time, so the word "address" in a row stands
        // for it.
        fixture.setBackend(qstrcmp(c.address, "address") == 0 ? fixture.server.baseAddress()
                                                              : QString::fromUtf8(c.address));
        fixture.preferences->setString(QString::fromLatin1(DashboardEndpoint::kClientKeyKey), QString::fromUtf8(c.key));
        ASSERT_EQ(fixture.secrets.storeNow(kAccount, compact(kValidRecord)), SecretStatus::Done);
        RemoteConnector &connector = fixture.connector();
        EXPECT_FALSE(connector.isConfigured()) << c.why;
        connector.signIn(QStringLiteral("ada@example.com"), QStringLiteral("pw"));
        // Checked with no wait, so the refusal has to happen inside the call itself. The sign-in
        // state must not pass to sending and stay there.
        EXPECT_EQ(connector.state(), State::failed("Not configured")) << c.why;
        EXPECT_EQ(connector.auth(), AuthState()) << c.why;
        // This call skips `signIn`, so the check for a configured endpoint must hold here as well.
        connector.passwordAuth(QString::fromLatin1(kSignUpPath), QStringLiteral("ada@example.com"),
                               QStringLiteral("pw"));
        // At launch it says so, and the saved session is left for a
        // configured run.
        connector.restoreSession();
        EXPECT_EQ(connector.state(), State::failed("Not configured")) << c.why;
        settle(50);
        EXPECT_EQ(connector.auth(), AuthState()) << c.why;
        EXPECT_TRUE(connector.feed().isEmpty()) << c.why;
        EXPECT_EQ(fixture.server.connectionCount(), 0) << c.why;
        // Neither the failed sign-in attempts nor the restore may delete the session.
        EXPECT_TRUE(fixture.storedRecord().has_value()) << c.why;
    }
}

TEST(RemoteConnectorSignIn, UnreachableServiceSignsOut) {
    ConnectorFixture fixture;
    // Nothing listens on the discard port of the loopback address.
    fixture.setBackend(QStringLiteral("http://127.0.0.1:9"));
    RemoteConnector &connector = fixture.connector();
    connector.signIn(QStringLiteral("ada@example.com"), QStringLiteral("pw"));
    ASSERT_TRUE(test::waitUntil([&] { return !connector.feed().isEmpty(); }));
    EXPECT_EQ(connector.state(), State::failed("Could not reach the sign-in service"));
    EXPECT_EQ(connector.auth(), AuthState());
    // What follows the prefix is the network layer's own text and differs between systems, so the
    // tests check only the prefix and that some text comes after it.
    EXPECT_TRUE(feedTexts(connector).first().startsWith("auth network error: "))
        << feedTexts(connector).first().toStdString();
    EXPECT_GT(feedTexts(connector).first().size(), QStringLiteral("auth network error: ").size());
}

// ------------------------------------------------------------ generations

TEST(RemoteConnectorSignIn, ASecondSignInDropsTheFirstReply) {
    // Builds replies that show whose token was used: the e-mail starting with "b" gets "token-b",
    // and the lookup with that token gives "user-b". The room name therefore tells which sign-in
    // won.
    ConnectorFixture fixture([](const HttpRequest &request) {
        if (request.target == kUserPath) {
            return json(200, {{"id", QString::fromLatin1("user-" + request.headers.value("authorization").right(1))}});
        }
        const QString email = bodyOf(request).value("email").toString();
        return json(200, {{"access_token", "token-" + email.left(1)}});
    });
    // With replies held, both sign-ins are under way at once, which is the situation to be tested.
    fixture.server.setHoldingReplies(true);
    RemoteConnector &connector = fixture.connector();
    connector.signIn(QStringLiteral("a@example.com"), QStringLiteral("pw"));
    ASSERT_TRUE(test::waitUntil([&] { return fixture.server.heldReplyCount() == 1; }));
    connector.signIn(QStringLiteral("b@example.com"), QStringLiteral("pw"));
    ASSERT_TRUE(test::waitUntil([&] { return fixture.server.heldReplyCount() == 2; }));
    // Holding is switched off as well, or the user lookup that follows would also be held and the
    // join never reached.
    fixture.server.setHoldingReplies(false);
    fixture.server.releaseHeldReplies();

    ASSERT_TRUE(test::waitUntil([&] { return connector.isJoined(); }));
    // Gives the first sign-in's reply time to start a lookup or a socket of its own, which the
    // counts below would show.
    settle();
    const QList<HttpRequest> requests = fixture.server.requests();
    // Two sign-ins but a single lookup: the dropped reply must not even be followed up.
    ASSERT_EQ(targets(requests), (QList<QByteArray>{kSignInPath, kSignInPath, kUserPath}));
    EXPECT_EQ(requests[2].headers.value("authorization"), "Bearer token-b");
    EXPECT_EQ(connector.roomID(), "orvik:user-b");
    EXPECT_EQ(fixture.realtime.connectionCount(), 1);
}

TEST(RemoteConnectorSignIn, SigningOutDropsTheLookupOrRefreshUnderWay) {
    // The sign-out falls into a different request in each row. A restore asks for a refresh only,
    // while a sign-in is let through its first reply so that it is caught in the lookup.
    const struct {
        const char *why;
        bool restore;
        QList<QByteArray> requests;
    } cases[] = {
        {"user lookup", false, {kSignInPath, kUserPath}},
        {"token refresh", true, {kRefreshPath}},
    };
    for (const auto &c : cases) {
        ConnectorFixture fixture;
        ASSERT_EQ(fixture.secrets.storeNow(kAccount, compact(kValidRecord)), SecretStatus::Done);
        RemoteConnector &connector = fixture.connector();
        fixture.server.setHoldingReplies(true);
        if (c.restore) {
            connector.restoreSession();
        } else {
            connector.signIn(QStringLiteral("ada@example.com"), QStringLiteral("pw"));
            ASSERT_TRUE(test::waitUntil([&] { return fixture.server.heldReplyCount() == 1; })) << c.why;
            // Releases the sign-in reply while holding stays on, so the lookup it causes is held
            // in turn.
            fixture.server.releaseHeldReplies();
        }
        ASSERT_TRUE(test::waitUntil([&] { return fixture.server.requests().size() == c.requests.size(); })) << c.why;
        ASSERT_TRUE(test::waitUntil([&] { return fixture.server.heldReplyCount() == 1; })) << c.why;
        // Signs out while the reply is still held; the release afterwards delivers it late, and it
        // must change nothing.
        connector.signOut();
        fixture.server.releaseHeldReplies();
        settle();
        EXPECT_EQ(targets(fixture.server.requests()), c.requests) << c.why;
        // One line only: a late reply that was still used would add a line such as "session
        // refreshed" or one about the sign-in.
        EXPECT_EQ(feedTexts(connector), QStringList{"disconnected"}) << c.why;
        EXPECT_EQ(connector.auth(), AuthState()) << c.why;
        EXPECT_EQ(connector.state(), State()) << c.why;
        EXPECT_TRUE(connector.roomID().isEmpty()) << c.why;
        // The record must be gone, and the late reply must not write a new one.
        EXPECT_FALSE(fixture.storedRecord().has_value()) << c.why;
        EXPECT_EQ(fixture.realtime.connectionCount(), 0) << c.why;
    }
}

// ------------------------------------------------------- restore, refresh

TEST(RemoteConnectorRestore, ShowsTheSavedAccountAtOnceAndJoinsWithTheRenewedToken) {
    ConnectorFixture fixture;
    ASSERT_EQ(fixture.secrets.storeNow(kAccount, compact(kValidRecord)), SecretStatus::Done);
    RemoteConnector &connector = fixture.connector();
    // Holds the refresh reply, so the state before the renewal can be looked at without a race.
    fixture.server.setHoldingReplies(true);
    connector.restoreSession();
    // Signed in at once with the saved account, while the refresh runs.
    ASSERT_TRUE(test::waitUntil([&] { return connector.auth().kind == AuthState::Kind::signedIn; }));
    EXPECT_EQ(connector.auth(), AuthState::signedIn("ada@example.com"));
    EXPECT_EQ(connector.roomID(), QStringLiteral("orvik:user-42"));
    ASSERT_TRUE(test::waitUntil([&] { return fixture.server.heldReplyCount() == 1; }));
    // The room is known by now, but the socket waits for a renewed token, as the saved record has
    // none to join with.
    EXPECT_EQ(fixture.realtime.connectionCount(), 0);
    fixture.server.setHoldingReplies(false);
    fixture.server.releaseHeldReplies();

    ASSERT_TRUE(test::waitUntil([&] { return connector.isJoined(); }));
    EXPECT_EQ(feedTexts(connector), (QStringList{"session refreshed", "joined room orvik:user-42"}));
    // Only the refresh is sent. The saved record already holds the user id, so no lookup is
    // needed.
    ASSERT_EQ(fixture.server.requests().size(), 1);
    const HttpRequest request = fixture.server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, kRefreshPath);
    EXPECT_EQ(request.headers.value("apikey"), "client-key");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    EXPECT_EQ(bodyOf(request), (QJsonObject{{"refresh_token", "refresh-1"}}));
    // The join has to carry the token from the refresh reply.
    EXPECT_EQ(fixture.realtime.framesWithEvent("phx_join").first()["payload"].toObject()["access_token"], "access-2");

    // The renewed session replaces the saved one; the access token is never
    // saved.
    ASSERT_TRUE(test::waitUntil([&] { return fixture.storedRecord()->value("refresh") == "refresh-2"; }));
    EXPECT_EQ(*fixture.storedRecord(),
              (QJsonObject{{"uid", "user-42"}, {"refresh", "refresh-2"}, {"email", "ada@example.com"}}));
    EXPECT_FALSE(fixture.preferences->contains(kRetired));
}

TEST(RemoteConnectorRestore, OnlyARefusedTokenSignsOut) {
    // Statuses 400, 401 and 403 mean that the service has turned the refresh token down, whatever
    // the body says. Even the empty body of the last row is enough.
    const struct {
        const char *why;
        HttpResponse response;
    } refused[] = {
        {"400", json(400, {{"error_description", "Invalid Refresh Token"}})},
        {"401", json(401, {{"msg", "invalid refresh token"}})},
        {"403", json(403, {})},
    };
    for (const auto &c : refused) {
        ConnectorFixture fixture;
        fixture.backend.refreshReplies = {c.response};
        ASSERT_EQ(fixture.secrets.storeNow(kAccount, compact(kValidRecord)), SecretStatus::Done);
        RemoteConnector &connector = fixture.connector();
        connector.restoreSession();
        ASSERT_TRUE(test::waitUntil([&] { return connector.feed().size() == 2; })) << c.why;
        // The sign-out logs its own line first and the reason after it, so the reason is the
        // newest line.
        EXPECT_EQ(feedTexts(connector), (QStringList{"disconnected", "session expired. please sign in again"}))
            << c.why;
        EXPECT_EQ(connector.auth(), AuthState()) << c.why;
        EXPECT_EQ(connector.state(), State()) << c.why;
        EXPECT_TRUE(connector.roomID().isEmpty()) << c.why;
        // Trying again with a token that was refused would lead nowhere, so no retry may be
        // waiting.
        EXPECT_FALSE(connector.isReconnectPending()) << c.why;
        ASSERT_TRUE(test::waitUntil([&] { return !fixture.storedRecord().has_value(); })) << c.why;
    }
}

TEST(RemoteConnectorRestore, AnyOtherFailureKeepsTheAccountAndRetriesUntilAnswered) {
    // Carries no new refresh token. The connector has to go on with the old one and keep it in the
    // store, which is why the record at the end still equals the first.
    const HttpResponse renewed = json(200, {{"access_token", "access-2"}});
    const struct {
        const char *why;
        bool serviceDown; // the first try finds nothing listening
        QList<HttpResponse> replies;
    } cases[] = {
        {"rate limited, then down", false, {json(429, {}), json(503, {}), renewed}},
        {"an answer without a token", false, {{200, "<html>"}, renewed}},
        {"no answer at all", true, {renewed}},
    };
    for (const auto &c : cases) {
        ConnectorFixture fixture;
        fixture.backend.refreshReplies = c.replies;
        ASSERT_EQ(fixture.secrets.storeNow(kAccount, compact(kValidRecord)), SecretStatus::Done);
        // A reconnect delay of 300 ms leaves time to look at the failed state and the pending
        // retry before the next try starts.
        RemoteConnector &connector = fixture.connector({60s, 3600s, 300ms});
        if (c.serviceDown) {
            fixture.server.stopListening();
        }
        connector.restoreSession();
        ASSERT_TRUE(test::waitUntil([&] { return !connector.feed().isEmpty(); })) << c.why;
        EXPECT_EQ(connector.state(), State::failed("Could not refresh the connector session")) << c.why;
        // The account stays signed in during the outage; only the connection counts as failed.
        EXPECT_EQ(connector.auth(), AuthState::signedIn("ada@example.com")) << c.why;
        EXPECT_TRUE(connector.isReconnectPending()) << c.why;
        // Called in all rows, so it also has to succeed on a server that never stopped listening.
        ASSERT_TRUE(fixture.server.resumeListening()) << c.why;

        ASSERT_TRUE(test::waitUntil([&] { return connector.isJoined(); })) << c.why;
        // The last reply is the success, so three replies mean two failures. With the service
        // down, the failed try gets no reply at all and is counted separately as one.
        const qsizetype failures = c.serviceDown ? 1 : c.replies.size() - 1;
        QStringList expected;
        for (qsizetype i = 0; i < failures; ++i) {
            expected.append("session refresh unavailable, retrying");
        }
        expected << "session refreshed"
                 << "joined room orvik:user-42";
        EXPECT_EQ(feedTexts(connector), expected) << c.why;
        // Every try renews with the saved token; the last reply kept it.
        const QList<HttpRequest> requests = fixture.server.requests();
        // The try made while nothing was listening never reached the server, so the requests match
        // the replies in number in that row too.
        ASSERT_EQ(requests.size(), c.replies.size()) << c.why;
        for (const HttpRequest &request : requests) {
            EXPECT_EQ(request.target, kRefreshPath) << c.why;
            EXPECT_EQ(bodyOf(request), (QJsonObject{{"refresh_token", "refresh-1"}})) << c.why;
        }
        ASSERT_TRUE(test::waitUntil([&] { return fixture.storedRecord().has_value(); })) << c.why;
        EXPECT_EQ(*fixture.storedRecord(), kValidRecord) << c.why;
    }
}

TEST(RemoteConnectorRestore, RetiredSessionPreferenceIsDeletedWithTheSavedItem) {
    ConnectorFixture fixture;
    // The presence of the key is what counts: the token in it is never sent, as the connection
    // count below shows.
    fixture.preferences->setString(kRetired, QStringLiteral("{\"refresh\":\"old\"}"));
    ASSERT_EQ(fixture.secrets.storeNow(kAccount, compact(kValidRecord)), SecretStatus::Done);
    RemoteConnector &connector = fixture.connector();
    connector.restoreSession();
    // Compared without waiting, so `restoreSession` has to log this line before it returns.
    EXPECT_EQ(feedTexts(connector), QStringList{"connector security updated. sign in again once"});
    EXPECT_FALSE(fixture.preferences->contains(kRetired));
    ASSERT_TRUE(test::waitUntil([&] { return !fixture.storedRecord().has_value(); }));
    EXPECT_EQ(connector.auth().kind, AuthState::Kind::signedOut);
    // The saved record is usable here, yet no refresh may be tried with it once the old key was
    // found.
    EXPECT_EQ(fixture.server.connectionCount(), 0);
}

TEST(RemoteConnectorRestore, UnusableSavedSessionIsLeftAloneAndNothingIsSent) {
    // A record is used only if it is a JSON object with all three fields and nothing but text
    // values. The row with "n" has the three fields and is still turned down because of the
    // number.
    const struct {
        const char *why;
        QByteArray data;
    } cases[] = {
        {"no email", compact({{"uid", "u"}, {"refresh", "r"}})},
        {"no refresh", compact({{"uid", "u"}, {"email", "e"}})},
        {"no uid", compact({{"refresh", "r"}, {"email", "e"}})},
        {"a value that is not text", compact({{"uid", "u"}, {"refresh", "r"}, {"email", "e"}, {"n", 1}})},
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
        // Runs callbacks still queued from the read, so a request wrongly started by them would
        // show in the checks below.
        QCoreApplication::processEvents();
        EXPECT_EQ(connector.auth().kind, AuthState::Kind::signedOut) << c.why;
        EXPECT_TRUE(connector.feed().isEmpty()) << c.why;
        EXPECT_EQ(fixture.server.connectionCount(), 0) << c.why;
    }
}

TEST(RemoteConnectorRestore, TheRefreshTimerReopensTheChannelWithARenewedToken) {
    ConnectorFixture fixture;
    // The timer runs from the channel's opening, so each join must be done
    // within it: a refresh that comes first closes the channel again before
    // it joins. It is stretched with the machine, and the wait is for the
    // second join logged, which no later refresh undoes.
    const std::chrono::milliseconds refresh(test::scaledDeadline(1000));
    RemoteConnector &connector = fixture.joined({60s, refresh, 30ms});
    ASSERT_TRUE(test::waitUntil([&] { return feedTexts(connector).count("joined room orvik:user-42") >= 2; }));
    // 1001 is the WebSocket close code for "going away": the connector closes the old channel
    // itself before it opens the next.
    EXPECT_EQ(fixture.realtime.closeCodes().value(0), 1001);
    // The renewal needs one refresh request and neither a new sign-in nor a new lookup.
    EXPECT_EQ(targets(fixture.server.requests()), (QList<QByteArray>{kSignInPath, kUserPath, kRefreshPath}));
    EXPECT_EQ(bodyOf(fixture.server.requests().last()), (QJsonObject{{"refresh_token", "refresh-1"}}));
    const QList<QJsonObject> joins = fixture.realtime.framesWithEvent("phx_join");
    ASSERT_EQ(joins.size(), 2);
    // Reopening is what brings the new token to the service, as the token travels in the join.
    EXPECT_EQ(joins[1]["payload"].toObject()["access_token"], "access-2");
    EXPECT_EQ(feedTexts(connector), (QStringList{"signed in as ada@example.com", "joined room orvik:user-42",
                                                 "session refreshed", "joined room orvik:user-42"}));
}

// --------------------------------------------------------- realtime frames

TEST(RemoteConnectorChannel, FramesCarryOneCounterAndTheJoinsRef) {
    ConnectorFixture fixture;
    // A heartbeat each second makes one appear soon after the join.
    RemoteConnector &connector = fixture.joined({1s, 3600s, 30ms});
    const QUrl address = fixture.realtime.requestUrls().value(0);
    EXPECT_EQ(address.path(), "/realtime/v1/websocket");
    EXPECT_EQ(address.query(), "apikey=client-key&vsn=1.0.0");

    const QJsonObject join = fixture.realtime.frames().first();
    // The join takes the first number of the counter and uses it as its own join ref. Numbers
    // travel as text.
    EXPECT_EQ(join, (QJsonObject{
                        {"topic", "realtime:orvik:user-42"},
                        {"event", "phx_join"},
                        {"ref", "1"},
                        {"join_ref", "1"},
                        {"payload", QJsonObject{{"config", QJsonObject{{"broadcast", QJsonObject{{"self", false}}},
                                                                       {"presence", QJsonObject{{"key", ""}}},
                                                                       {"private", true}}},
                                                {"access_token", "access-1"}}},
                    }));

    ASSERT_TRUE(test::waitUntil([&] { return !fixture.realtime.framesWithEvent("heartbeat").isEmpty(); }));
    const QJsonObject heartbeat = fixture.realtime.framesWithEvent("heartbeat").first();
    // The heartbeat takes the next number. It goes to its own topic and not to the room, so its
    // join ref is null.
    EXPECT_EQ(heartbeat, (QJsonObject{{"topic", "phoenix"},
                                      {"event", "heartbeat"},
                                      {"payload", QJsonObject()},
                                      {"ref", "2"},
                                      {"join_ref", QJsonValue::Null}}));
    // Heartbeat replies after the join are not a second join.
    EXPECT_EQ(connector.state().kind, State::Kind::joined);

    connector.broadcast({{"type", "hello"}});
    ASSERT_TRUE(test::waitUntil([&] { return !fixture.realtime.framesWithEvent("broadcast").isEmpty(); }));
    const QJsonObject broadcast = fixture.realtime.framesWithEvent("broadcast").first();
    EXPECT_EQ(broadcast["topic"], "realtime:orvik:user-42");
    EXPECT_EQ(broadcast["join_ref"], "1");
    // More heartbeats may have been sent in the meantime, so the exact number is open, but it must
    // be above the 2 of the first.
    EXPECT_GT(broadcast["ref"].toString().toInt(), 2);
    // The message is wrapped twice: the frame's payload names the kind and event, and the payload
    // inside that is the application message.
    EXPECT_EQ(broadcast["payload"].toObject(),
              (QJsonObject{{"type", "broadcast"}, {"event", "msg"}, {"payload", QJsonObject{{"type", "hello"}}}}));

    // After a reconnect the counter goes on, and the new join is the ref
    // broadcasts carry.
    const int lastRef = fixture.realtime.frames().last()["ref"].toString().toInt();
    fixture.realtime.dropConnection();
    // Both conditions are needed. Right after the drop `isJoined()` may still be true for the old
    // socket, so the second connection has to be there as well.
    ASSERT_TRUE(test::waitUntil([&] { return fixture.realtime.connectionCount() == 2 && connector.isJoined(); }));
    const QJsonObject rejoin = fixture.realtime.framesWithEvent("phx_join").last();
    EXPECT_GT(rejoin["ref"].toString().toInt(), lastRef);
    EXPECT_EQ(rejoin["join_ref"], rejoin["ref"]);
    // A reconnect renews the token before it joins, so the new join can't carry the first one.
    EXPECT_EQ(rejoin["payload"].toObject()["access_token"], "access-2");
    connector.broadcast({{"type", "hello"}});
    ASSERT_TRUE(test::waitUntil([&] { return fixture.realtime.framesWithEvent("broadcast").size() == 2; }));
    // A broadcast that still carried the first join's ref would belong to a channel that is gone.
    EXPECT_EQ(fixture.realtime.framesWithEvent("broadcast").last()["join_ref"], rejoin["ref"]);
}

TEST(RemoteConnectorChannel, TheFirstReplyDecidesTheJoin) {
    ConnectorFixture fixture;
    // The server stays quiet after the join, so that the test can send the first reply itself.
    fixture.realtime.setJoinAnswer(LocalRealtimeServer::JoinAnswer::none);
    RemoteConnector &connector = fixture.connector({60s, 3600s, 300ms});
    connector.signIn(QStringLiteral("ada@example.com"), QStringLiteral("pw"));
    ASSERT_TRUE(test::waitUntil([&] { return !fixture.realtime.framesWithEvent("phx_join").isEmpty(); }));
    EXPECT_EQ(connector.state().kind, State::Kind::connecting);
    // Whatever frame it answers.
    fixture.realtime.sendEvent("phx_reply", {{"status", "ok"}});
    ASSERT_TRUE(test::waitUntil([&] { return connector.isJoined(); }));
    EXPECT_EQ(connector.state().kind, State::Kind::joined);
    // Once joined, a refusal answers something else.
    fixture.realtime.sendEvent("phx_reply", {{"status", "error"}});
    // Serves as a marker: frames arrive in order, so once this one is counted the refusal before
    // it has been handled too.
    fixture.realtime.sendBroadcast({{"type", "pong"}});
    ASSERT_TRUE(test::waitUntil([&] { return connector.messageCount() == 1; }));
    EXPECT_EQ(connector.state().kind, State::Kind::joined);

    // A refused join fails and retries once.
    connector.disconnect();
    // Set before `connect()`, or the new join would still get no answer and stay connecting.
    fixture.realtime.setJoinAnswer(LocalRealtimeServer::JoinAnswer::refused);
    connector.connect();
    ASSERT_TRUE(test::waitUntil([&] { return connector.state().kind == State::Kind::failed; }));
    EXPECT_EQ(connector.state(), State::failed("Realtime authorization failed"));
    EXPECT_EQ(feedTexts(connector).last(), "connection lost, retrying");
    // A refusal of the join is treated like a lost connection: it fails with its reason and then
    // tries again.
    EXPECT_TRUE(connector.isReconnectPending());
}

TEST(RemoteConnectorChannel, ChannelFailuresSayWhatHappenedAndReconnectOnce) {
    const struct {
        const char *why;
        const char *event; // nullptr: the connection drops
        QString state;     // empty: any description
    } cases[] = {
        {"channel error", "phx_error", "Realtime channel error"},
        {"channel closed", "phx_close", "Realtime channel closed"},
        {"dropped socket", nullptr, {}},
    };
    for (const auto &c : cases) {
        ConnectorFixture fixture;
        // The delay of 300 ms keeps the failed state up long enough to be checked before the
        // reconnect.
        RemoteConnector &connector = fixture.joined({60s, 3600s, 300ms});
        if (c.event) {
            fixture.realtime.sendEvent(c.event);
        } else {
            fixture.realtime.dropConnection();
        }
        ASSERT_TRUE(test::waitUntil([&] { return connector.state().kind == State::Kind::failed; })) << c.why;
        // The text for a dropped socket comes from below the connector, so only its presence is
        // checked.
        if (!c.state.isEmpty()) {
            EXPECT_EQ(connector.state().message, c.state) << c.why;
        } else {
            EXPECT_FALSE(connector.state().message.isEmpty()) << c.why;
        }
        EXPECT_FALSE(connector.isJoined()) << c.why;
        EXPECT_TRUE(connector.isReconnectPending()) << c.why;
        ASSERT_TRUE(test::waitUntil([&] { return connector.isJoined(); })) << c.why;
        // Longer than the reconnect delay, so a second reconnect scheduled by mistake would show
        // up as a third connection.
        settle(400);
        EXPECT_EQ(fixture.realtime.connectionCount(), 2) << c.why;
        EXPECT_EQ(feedTexts(connector).count("connection lost, retrying"), 1) << c.why;
        // The reconnect goes through the refresh path and repeats neither sign-in nor lookup.
        EXPECT_EQ(targets(fixture.server.requests()), (QList<QByteArray>{kSignInPath, kUserPath, kRefreshPath}))
            << c.why;
    }
}

// A service that stops answering without closing the socket: the next
// heartbeat finds the last one unanswered, and the socket goes as a broken
// one does; once the service answers again the room is joined again.
TEST(RemoteConnectorChannel, AnUnansweredHeartbeatEndsTheSocketAndReconnects) {
    ConnectorFixture fixture;
    // A heartbeat a second: a reply later than that counts as none.
    RemoteConnector &connector = fixture.joined({1s, 3600s, 300ms});
    // Answered heartbeats keep the channel up.
    ASSERT_TRUE(test::waitUntil([&] { return fixture.realtime.framesWithEvent("heartbeat").size() >= 2; }));
    EXPECT_TRUE(connector.isJoined());
    EXPECT_EQ(fixture.realtime.connectionCount(), 1);

    // From here heartbeats get no answer while the socket stays open, so no close event can tell
    // the connector.
    fixture.realtime.setSilent(true);
    ASSERT_TRUE(test::waitUntil([&] { return connector.state().kind == State::Kind::failed; }));
    EXPECT_EQ(connector.state().message, "Realtime heartbeat unanswered");
    EXPECT_FALSE(connector.isJoined());
    EXPECT_TRUE(connector.isReconnectPending());
    EXPECT_EQ(feedTexts(connector).count("connection lost, retrying"), 1);

    fixture.realtime.setSilent(false);
    ASSERT_TRUE(test::waitUntil([&] { return connector.isJoined(); }));
    // A lower bound, because a try made while the server was still silent may have opened a
    // connection of its own.
    EXPECT_GE(fixture.realtime.connectionCount(), 2);
}

TEST(RemoteConnectorChannel, DisconnectClosesAsGoingAwayAndIgnoresWhatFollows) {
    ConnectorFixture fixture;
    RemoteConnector &connector = fixture.joined();
    connector.disconnect();
    // Checked with no event run in between: the state has to change inside the call, not when the
    // socket reports its close.
    EXPECT_EQ(connector.state(), State());
    EXPECT_FALSE(connector.isJoined());
    ASSERT_TRUE(test::waitUntil([&] { return !fixture.realtime.closeCodes().isEmpty(); }));
    EXPECT_EQ(fixture.realtime.closeCodes(), QList<int>{1001});
    // Ten times the reconnect delay of 30 ms, so a reconnect started by the closing would have
    // happened by the end.
    settle(300);
    EXPECT_EQ(connector.state(), State());
    EXPECT_EQ(feedTexts(connector).last(), "disconnected");
    EXPECT_EQ(feedTexts(connector).count("connection lost, retrying"), 0);
    EXPECT_FALSE(connector.isReconnectPending());
    EXPECT_EQ(fixture.realtime.connectionCount(), 1);

    // The connect button: connects when disconnected or failed, disconnects
    // while connecting or joined.
    connector.toggle();
    EXPECT_EQ(connector.state().kind, State::Kind::connecting);
    ASSERT_TRUE(test::waitUntil([&] { return connector.isJoined(); }));
    connector.toggle();
    EXPECT_EQ(connector.state(), State());
    // Without an answer the connector stays connecting, which gives the next press something to
    // interrupt.
    fixture.realtime.setJoinAnswer(LocalRealtimeServer::JoinAnswer::none);
    connector.toggle();
    EXPECT_EQ(connector.state().kind, State::Kind::connecting);
    connector.toggle();
    EXPECT_EQ(connector.state(), State());
    fixture.realtime.setJoinAnswer(LocalRealtimeServer::JoinAnswer::refused);
    connector.toggle();
    ASSERT_TRUE(test::waitUntil([&] { return connector.state().kind == State::Kind::failed; }));
    // Changed before the press, so the join that the press starts is accepted.
    fixture.realtime.setJoinAnswer(LocalRealtimeServer::JoinAnswer::ok);
    connector.toggle();
    ASSERT_TRUE(test::waitUntil([&] { return connector.isJoined(); }));
}

TEST(RemoteConnectorChannel, ConnectNeedsASignedInRoom) {
    ConnectorFixture fixture;
    RemoteConnector &connector = fixture.connector();
    connector.connect();
    EXPECT_EQ(connector.state(), State::failed("Sign in first"));
    // The state is failed now, so the button acts as connect and ends in the same message.
    connector.toggle();
    EXPECT_EQ(connector.state(), State::failed("Sign in first"));
    settle(50);
    // The missing room has to be noticed before anything is sent, and it adds no line to the feed.
    EXPECT_EQ(fixture.server.connectionCount(), 0);
    EXPECT_TRUE(connector.feed().isEmpty());
}

// ------------------------------------------------------ dashboard messages

// One dashboard message, and what the connector answers and writes.
struct MessageCase {
    // The cases fill these fields by position, so their order can't change without changing the
    // cases.
    const char *why;
    QJsonObject message;
    bool allowTaskControl = true;
    bool handler = true;
    QList<QJsonObject> replies; // "t" and "at" left out
    QStringList feed;
    // What the handler must have been given, in order; empty when the connector has to answer
    // without asking it.
    QList<ControlAction> handled;
};

TEST(RemoteConnectorMessages, EachMessageIsCountedAndAnsweredAsItsTypeSays) {
    // Longer than the 120 characters kept of a request id, so the answer must carry the shortened
    // one.
    const QString longID(200, QLatin1Char('r'));
    // 5000 letters and two blanks: trimming leaves 5000 and the cut then leaves 4000, which is
    // what the handler must get.
    const QString longInstruction = QString(5000, QLatin1Char('x')) + QStringLiteral("  ");
    // A ping without "t" is answered with 0, and any other "t" comes back unchanged. A control
    // message goes to the handler and gets a result only if it has a text request id, so the
    // number 5 gets none. With task control off, tasks are refused without asking the handler, but
    // status requests still pass. The long instruction shows the feed limit: 499 characters and an
    // ellipsis make 500, while the result sent back keeps all 4000.
    const QList<MessageCase> cases = {
        {"ping without t", {{"type", "ping"}}, true, true, {{{"type", "pong"}, {"t", 0}}}, {}, {}},
        {"ping with t of any type",
         {{"type", "ping"}, {"t", QJsonArray{1, "a"}}},
         true,
         true,
         {{{"type", "pong"}, {"t", QJsonArray{1, "a"}}}},
         {},
         {}},
        {"legacy command",
         {{"type", "command"}, {"command", "rm -rf ~"}},
         true,
         true,
         {{{"type", "message"},
           {"message", "Raw shell commands are no longer supported. Use the task controls in the dashboard."}}},
         {"legacy shell command rejected"},
         {}},
        {"pong is ignored", {{"type", "pong"}}, true, true, {}, {}, {}},
        {"another message with text", {{"type", "note"}, {"message", "hello"}}, true, true, {}, {"in: hello"}, {}},
        {"instruction of blanks is no action",
         {{"type", "task_start"}, {"instruction", " \n\t "}},
         true,
         true,
         {},
         {R"(in: {"instruction":" \n\t ","type":"task_start"})"},
         {}},
        {"accepted task with a long request id",
         {{"type", "task_start"}, {"instruction", "\n  build the app \n"}, {"requestId", longID}},
         true,
         true,
         {{{"type", "control_result"},
           {"requestId", longID.left(120)},
           {"action", "task_start"},
           {"ok", true},
           {"message", "taken: build the app"}}},
         {"task_start: taken: build the app"},
         {{ControlAction::Kind::startTask, "build the app"}}},
        {"instruction trimmed, then cut",
         {{"type", "brain_instruct"}, {"instruction", longInstruction}, {"requestId", "b-1"}},
         true,
         true,
         {{{"type", "control_result"},
           {"requestId", "b-1"},
           {"action", "brain_instruct"},
           {"ok", true},
           {"message", "taken: " + QString(4000, QLatin1Char('x'))}}},
         {("brain_instruct: taken: " + QString(4000, QLatin1Char('x'))).left(499) + QChar(0x2026)},
         {{ControlAction::Kind::instruct, QString(4000, QLatin1Char('x'))}}},
        {"no request id: no result sent",
         {{"type", "terminal_spawn"}, {"instruction", "write tests"}},
         true,
         true,
         {},
         {"terminal_spawn: taken: write tests"},
         {{ControlAction::Kind::spawnTerminal, "write tests"}}},
        {"task control off",
         {{"type", "task_start"}, {"instruction", "build"}, {"requestId", "t-1"}},
         false,
         true,
         {{{"type", "control_result"},
           {"requestId", "t-1"},
           {"action", "task_start"},
           {"ok", false},
           {"message", "Web task control is disabled in Orvik."}}},
         {"task_start: Web task control is disabled in Orvik."},
         {}},
        {"status request with task control off",
         {{"type", "status_request"}, {"requestId", "s-1"}},
         false,
         true,
         {{{"type", "control_result"},
           {"requestId", "s-1"},
           {"action", "status_request"},
           {"ok", true},
           {"message", "taken: "}}},
         {"status_request: taken: "},
         {{ControlAction::Kind::requestStatus, {}}}},
        {"no handler installed",
         {{"type", "status_request"}, {"requestId", 5}},
         true,
         false,
         {},
         {"status_request: Orvik is not ready to handle web controls."},
         {}},
    };

    ConnectorFixture fixture;
    // One connector serves all cases, so counts and feed lines build up and each case has to
    // compare only what it added.
    RemoteConnector &connector = fixture.joined();
    QList<ControlAction> handled;
    const RemoteConnector::ControlHandler handler = [&](const ControlAction &action) {
        handled.append(action);
        // Echoes the text it was given, so the answers and feed lines show how the instruction was
        // trimmed and cut.
        return ControlResult::accept("taken: " + action.text);
    };

    qsizetype repliesSeen = 0;
    for (const MessageCase &c : cases) {
        connector.setAllowTaskControl(c.allowTaskControl);
        // An empty handler stands for an application that has not installed one yet.
        connector.onControlAction = c.handler ? handler : RemoteConnector::ControlHandler();
        handled.clear();
        const int count = connector.messageCount();
        const QStringList feedBefore = feedTexts(connector);
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        fixture.realtime.sendBroadcast(c.message);
        ASSERT_TRUE(test::waitUntil([&] { return connector.messageCount() == count + 1; })) << c.why;
        ASSERT_TRUE(test::waitUntil([&] {
            return fixture.realtime.broadcastMessages().size() >= repliesSeen + c.replies.size();
        })) << c.why;
        // The wait above ends as soon as enough replies are there. This pause lets one too many
        // arrive, which the exact comparison would then catch.
        settle(30);
        const qint64 after = QDateTime::currentMSecsSinceEpoch();

        QList<QJsonObject> replies = fixture.realtime.broadcastMessages().mid(repliesSeen);
        repliesSeen += replies.size();
        for (QJsonObject &reply : replies) {
            // A pong uses "t" to return the value from the ping, so its own time is in "at". Other
            // replies have their time in "t".
            const QString stamp = reply["type"] == "pong" ? QStringLiteral("at") : QStringLiteral("t");
            ASSERT_TRUE(reply[stamp].isDouble()) << c.why;
            const qint64 ms = qint64(reply[stamp].toDouble());
            // The time is in milliseconds and must lie between the clock readings taken before
            // sending and after the replies.
            EXPECT_TRUE(ms >= before && ms <= after) << c.why;
            // Taken out after its check, as the rest must equal the expected object exactly.
            reply.remove(stamp);
        }
        EXPECT_EQ(replies, c.replies) << c.why;
        EXPECT_EQ(feedTexts(connector).mid(feedBefore.size()), c.feed) << c.why;
        EXPECT_EQ(handled, c.handled) << c.why;
    }

    // A broadcast frame without an application message inside still counts.
    const int count = connector.messageCount();
    // With no payload at all, the message is treated as an empty object, which the feed shows as
    // "{}".
    fixture.realtime.sendFrame({{"topic", "realtime:orvik:user-42"}, {"event", "broadcast"}, {"ref", "9"}});
    ASSERT_TRUE(test::waitUntil([&] { return connector.messageCount() == count + 1; }));
    EXPECT_EQ(feedTexts(connector).last(), "in: {}");
    EXPECT_EQ(connector.feed().last().kind, ConnectorServer::Entry::Kind::incoming);

    // Frames of other events, and text that is no frame, are ignored.
    fixture.realtime.sendFrame({{"event", "presence_state"}, {"payload", QJsonObject{{"type", "ping"}}}});
    fixture.realtime.sendFrame({{"event", 3}});
    fixture.realtime.sendBroadcast({{"type", "ping"}, {"t", "last"}});
    // Three frames were sent since the last count but only the ping may add to it. As it came
    // last, the two before it have been passed over by now.
    ASSERT_TRUE(test::waitUntil([&] { return connector.messageCount() == count + 2; }));
    ASSERT_TRUE(test::waitUntil([&] { return fixture.realtime.broadcastMessages().last()["t"] == "last"; }));
    EXPECT_EQ(connector.state().kind, State::Kind::joined);
}

TEST(RemoteConnectorMessages, RejectedAnswersAreSystemLinesAndAcceptedOnesIncoming) {
    ConnectorFixture fixture;
    RemoteConnector &connector = fixture.joined();
    connector.setAllowTaskControl(true);
    // Accepts status requests and rejects the rest, so one handler gives both kinds of feed line.
    connector.onControlAction = [](const ControlAction &action) {
        return action.kind == ControlAction::Kind::requestStatus ? ControlResult::accept("fine")
                                                                 : ControlResult::reject("busy");
    };
    fixture.realtime.sendBroadcast({{"type", "status_request"}});
    fixture.realtime.sendBroadcast({{"type", "terminal_spawn"}, {"instruction", "x"}});
    ASSERT_TRUE(test::waitUntil([&] { return connector.messageCount() == 2; }));
    const QList<ConnectorServer::Entry> feed = connector.feed();
    ASSERT_GE(feed.size(), 2);
    // Read from the end, because the sign-in and join lines come first in the feed.
    EXPECT_EQ(feed[feed.size() - 2].text, "status_request: fine");
    EXPECT_EQ(feed[feed.size() - 2].kind, ConnectorServer::Entry::Kind::incoming);
    EXPECT_EQ(feed.last().text, "terminal_spawn: busy");
    EXPECT_EQ(feed.last().kind, ConnectorServer::Entry::Kind::system);
}

// Huge dashboard messages become short feed lines as they are logged, so
// the sheet never lays out megabytes.
TEST(RemoteConnectorMessages, FeedLinesAreCutWhenLogged) {
    // One letter with 200,000 combining accents is a single character on screen, so a cut that
    // counted only visible characters would keep the whole line.
    const QString letterUnderMarks = QStringLiteral("a") + QString(200000, QChar(0x0301));
    const struct {
        const char *name;
        QString message;
        QString line; // empty: only its length is checked
    } cases[] = {
        {"half a million characters", QString(500'000, QLatin1Char('m')),
         "in: " + QString(495, QLatin1Char('m')) + QChar(0x2026)},
        {"exactly the longest line", QString(496, QLatin1Char('m')), "in: " + QString(496, QLatin1Char('m'))},
        {"one letter under endless marks", letterUnderMarks, {}},
    };
    ConnectorFixture fixture;
    RemoteConnector &connector = fixture.joined();
    // The expected count is kept here and raised once for each message, so a message counted twice
    // would end the wait in a time-out.
    int received = connector.messageCount();
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        fixture.realtime.sendBroadcast({{"type", "note"}, {"message", row.message}});
        ++received;
        ASSERT_TRUE(test::waitUntil([&] { return connector.messageCount() == received; }))
            << connector.feed().last().text.left(200).toStdString();
        const QString logged = connector.feed().last().text;
        if (!row.line.isEmpty()) {
            EXPECT_EQ(logged, row.line);
        } else {
            EXPECT_TRUE(logged.startsWith("in: a") && logged.endsWith(QChar(0x2026)));
            // The text is measured in UTF-16 units here, so the accents count one by one and the
            // line has to stay within four times the limit.
            EXPECT_LE(logged.size(), RemoteConnector::kFeedLineCharacters * 4);
        }
    }
}

// A frame of exactly `bytes` UTF-8 bytes or, with a two-byte `fill`, the
// fewest bytes above that: a broadcast whose message is made of `fill`.
QJsonObject frameOfSize(qint64 bytes, QChar fill) {
    // Shaped like a real broadcast, so that only its size decides whether it is handled.
    const auto frameWith = [](const QString &message) {
        return QJsonObject{{"topic", "realtime:room"},
                           {"event", "broadcast"},
                           {"payload", QJsonObject{{"type", "broadcast"},
                                                   {"event", "msg"},
                                                   {"payload", QJsonObject{{"type", "note"}, {"message", message}}}}}};
    };
    // The size of the frame around an empty message, to be taken off the wanted size before the
    // filling is worked out.
    const qint64 empty = compact(frameWith(QString())).size();
    const qint64 perCharacter = QString(fill).toUtf8().size();
    // Rounds up: with 5 bytes left to fill, a one-byte letter is used 5 times, while a two-byte
    // one is used (5 + 1) / 2 = 3 times and gives 6 bytes. The fill must be a character that JSON
    // does not escape, and `bytes` must not be below the size of the empty frame.
    const qint64 characters = (bytes - empty + perCharacter - 1) / perCharacter;
    return frameWith(QString(characters, fill));
}

// A message over the size limit is dropped with one feed line, while the
// connection stays up and the message after it is answered; one at the
// limit is handled. The limit counts bytes, not characters.
TEST(RemoteConnectorMessages, AMessageOverTheSizeLimitIsDroppedAndTheLinkStaysUp) {
    constexpr qint64 kLimit = RealtimeSocket::kMaxMessageBytes;
    // The row with the two-byte letter has about half as many characters as the limit has bytes,
    // so a check that counted characters would let it through.
    const struct {
        const char *name;
        qint64 bytes;
        QChar fill;
        bool handled;
    } cases[] = {
        {"at the limit", kLimit, u'a', true},
        {"one byte over", kLimit + 1, u'a', false},
        {"fewer characters than the limit, more bytes", kLimit + 1, QChar(0x00E9), false},
        {"five megabytes", qint64(5) << 20, u'a', false},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        ConnectorFixture fixture;
        RemoteConnector &connector = fixture.joined();
        const QJsonObject frame = frameOfSize(row.bytes, row.fill);
        ASSERT_GE(compact(frame).size(), row.bytes);
        // One byte of play is for the two-byte fill, which can't reach an odd remainder exactly.
        ASSERT_LE(compact(frame).size(), row.bytes + 1);
        fixture.realtime.sendFrame(frame);
        // Sent on the same connection after the large frame, so its answer shows that the large
        // one has been dealt with and that the link still works.
        fixture.realtime.sendBroadcast({{"type", "ping"}, {"t", 7}});
        ASSERT_TRUE(test::waitUntil([&] {
            const QList<QJsonObject> replies = fixture.realtime.broadcastMessages();
            return std::any_of(replies.cbegin(), replies.cend(),
                               [](const QJsonObject &reply) { return reply.value("type") == "pong"; });
        }));
        // The ping always counts as one. A dropped message must not be counted, so a second one is
        // expected only in the row at the limit.
        EXPECT_EQ(connector.messageCount(), row.handled ? 2 : 1);
        const QStringList dropped = feedTexts(connector).filter(QStringLiteral(" dropped, over the limit of "));
        if (row.handled) {
            EXPECT_TRUE(dropped.isEmpty()) << dropped.join(u'\n').toStdString();
        } else {
            // The line gives the real size of the message, and the list comparison makes sure
            // there is exactly one such line.
            EXPECT_EQ(dropped, QStringList({QStringLiteral("message of %1 bytes dropped, over the limit of %2")
                                                .arg(compact(frame).size())
                                                .arg(kLimit)}));
        }
        EXPECT_EQ(connector.state().kind, State::Kind::joined);
        // Still the first connection: a drop must not be carried out by closing and joining again.
        EXPECT_EQ(fixture.realtime.connectionCount(), 1);
        EXPECT_FALSE(connector.isReconnectPending());
    }
}

// The threads of this process that run a realtime socket. A thread that has
// ended may still be listed for a moment.
int realtimeSocketThreads() {
    int found = 0;
    // On Linux this directory has one entry for each thread of the process. Where it does not
    // exist the list is empty and the count is 0.
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        // A thread may end between the listing and this line; its file then fails to open and it
        // is not counted. The name in the file ends with a line break, hence the trimming. Linux
        // keeps at most 15 characters of a thread name, and this one has exactly 15, so a longer
        // name would no longer match.
        if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "realtime socket") {
            ++found;
        }
    }
    return found;
}

// The socket reads and parses on a thread of its own. Large messages still
// under way there when the channel is closed, or the connector destroyed,
// are never delivered, and the thread ends with the connector.
TEST(RemoteConnectorMessages, NothingUnderWayIsDeliveredOnceClosedAndTheSocketThreadEndsWithTheConnector) {
    // A little below the limit, so the frames are as slow to read and parse as possible without
    // being dropped for their size.
    const QJsonObject large = frameOfSize(RealtimeSocket::kMaxMessageBytes - 64, u'a');
    // Closing keeps the connector alive and lets its counters be read afterwards. Destroying it
    // leaves no object to deliver to, so there the thread and a quiet event loop are what is
    // checked.
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "connector destroyed" : "channel closed");
        // No connector is left, but the thread of one that an earlier test
        // destroyed may be listed a moment longer on a busy machine.
        const int threadsBefore = 0;
        ASSERT_TRUE(test::waitUntil([&] { return realtimeSocketThreads() == threadsBefore; }));
        ConnectorFixture fixture;
        RemoteConnector &connector = fixture.joined();
        // A joined connector has exactly one such thread, so going back to the earlier count means
        // that this one has ended.
        EXPECT_EQ(realtimeSocketThreads(), threadsBefore + 1);
        for (int i = 0; i < 4; ++i) {
            fixture.realtime.sendFrame(large);
        }
        // Once the first has come, the others are on their way; the window
        // is held a moment, so that the socket thread reads and parses them.
        ASSERT_TRUE(test::waitUntil([&] { return connector.messageCount() >= 1; }));
        // Sleeps and does not run the event loop, so whatever the socket thread finishes meanwhile
        // stays waiting and is not delivered before the close.
        QThread::msleep(static_cast<unsigned long>(test::scaledDeadline(300)));
        // Read after the sleep and before the close, so anything above it later can only have been
        // delivered too late.
        const int delivered = connector.messageCount();
        if (destroy) {
            fixture.made.reset();
            EXPECT_TRUE(test::waitUntil([&] { return realtimeSocketThreads() == threadsBefore; }));
            // Runs the event loop after the connector is gone, so that a delivery still queued for
            // it would happen here.
            settle(300);
            continue;
        }
        connector.disconnect();
        settle(500);
        // Messages already parsed when the channel was closed have to be thrown away and not
        // counted.
        EXPECT_EQ(connector.messageCount(), delivered);
        EXPECT_EQ(feedTexts(connector).last(), "disconnected");
        EXPECT_EQ(connector.state(), State());
        // Closing the channel is not enough to check the thread: it has to end with the connector,
        // which is destroyed here.
        fixture.made.reset();
        EXPECT_TRUE(test::waitUntil([&] { return realtimeSocketThreads() == threadsBefore; }));
    }
}

TEST(RemoteConnector, FeedKeepsTheLatestTwoHundredLines) {
    ConnectorFixture fixture;
    RemoteConnector &connector = fixture.connector();
    for (int i = 0; i < RemoteConnector::kFeedLimit; ++i) {
        // Each call logs one line even when nothing is connected, which fills the feed without a
        // server.
        connector.disconnect();
    }
    // All lines have the same text, so only the id can tell whether the oldest one has gone.
    const QUuid first = connector.feed().first().id;
    connector.disconnect();
    // One line more than the limit was logged, so the size has to stay at the limit and the first
    // line must have made way.
    EXPECT_EQ(connector.feed().size(), RemoteConnector::kFeedLimit);
    EXPECT_NE(connector.feed().first().id, first);
}

} // namespace
