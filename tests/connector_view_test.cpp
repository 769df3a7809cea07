// The web connector sheet over the hub's real connector, on the offscreen
// platform, against a dashboard backend of the test's own: the sign-in form,
// the card as the sign-in goes on, the status pill and the connect button,
// the task-control switch, the dashboard link and the activity feed.
#include "Models/SessionStore.h"
#include "Services/DashboardEndpoint.h"
#include "Services/Preferences.h"
#include "Views/BusyIndicator.h"
#include "Views/ColorOpacity.h"
#include "Views/ConnectorFeedList.h"
#include "Views/ConnectorView.h"
#include "Views/ElidingLabel.h"
#include "Views/PlainTextButton.h"
#include "Views/ReadableColour.h"
#include "Views/SheetButton.h"
#include "Views/SheetTextField.h"
#include "Views/StatusPill.h"
#include "Views/ToggleSwitch.h"

#include "support/HubHome.h"
#include "support/LocalDashboardBackend.h"
#include "support/QtPrinters.h"
#include "support/UrlCatcher.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

using namespace korvane;
using test::HubHome;
using test::LocalDashboardBackend;
using test::waitUntil;

namespace {

using ConnectorState = RemoteConnector::State;
using AuthState = RemoteConnector::AuthState;
using Card = ConnectorView::Card;

const Theme kConnectorLight(ColorScheme::light);
const QString kDashboard = QStringLiteral("https://dash.example.test");
// Man, woman, girl, boy joined by zero-width joiners: one character.
const QString kConnectorFamily = QString::fromUtf8(
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6");

// Searches every depth below the parent, and both the type and the object name must match. A miss
// is recorded with EXPECT_NE, because googletest's ASSERT macros return without a value and cannot
// be used in a function that returns a pointer.
template <typename T>
T *connectorChild(const QObject *parent, const char *name) {
    T *found = parent->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The ASSERT leaves only this helper when the widget is null; the calling test has the failure
// recorded but runs on.
void clickCenter(QWidget *widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

// Lets queued replies and refreshes of a few turns run, for checks that
// something did not happen.
void settle(int ms = 200) {
    QDeadlineTimer deadline(korvane::test::scaledDeadline(ms));
    // Runs for the whole span. Something that must not happen gives no condition to wait for, so
    // the time can only be waited out with the event loop turning.
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// A hub whose connector points at the test's backend, and the sheet over it
// on screen.
class ConnectorSheetTest : public ::testing::Test {
protected:
    // The sheet goes first because it was built on a reference to the hub. A test that never
    // launches a hub, such as the one that only checks the view's static functions, leaves the
    // pointer null.
    void TearDown() override {
        sheet.reset();
        if (hub) {
            hub->shutdownAll();
        }
    }

    // Everything the hub should start with is written to the preferences before home.launch().
    // With configured false the backend's settings are left out, and with an empty dashboard the
    // address key is not written at all, rather than written as an empty text.
    void launch(bool configured = true, const QString &dashboard = kDashboard) {
        if (configured) {
            backend.configure(home.preferences());
        }
        if (!dashboard.isEmpty()) {
            home.preferences().setString(QString::fromLatin1(DashboardEndpoint::kDashboardAddressKey), dashboard);
        }
        hub = home.launch();
    }

    // Needs launch() first, as it dereferences the hub. Tests that reopen the sheet reset the old
    // one beforehand; otherwise the new sheet would be built while the old one still exists, since
    // make_unique runs before the assignment.
    void open(const Theme &theme = kConnectorLight) {
        sheet = std::make_unique<ConnectorView>(*hub, theme);
        sheet->show();
        // Qt gives keyboard focus only to widgets in the active window, so the tests that read
        // focus() or hasFocus() depend on this line.
        QApplication::setActiveWindow(sheet.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get(), korvane::test::scaledDeadline(5000)));
    }

    // Refers into the current hub, so a reference kept across a relaunch would dangle; the tests
    // ask again each time.
    RemoteConnector &remote() const { return hub->remote(); }

    // This and the lookups below search the sheet on each call instead of keeping pointers, so
    // they stay right after a test has replaced the sheet.
    QLineEdit *email() const { return connectorChild<SheetTextField>(sheet.get(), "emailField")->lineEdit(); }
    QLineEdit *password() const { return connectorChild<SheetTextField>(sheet.get(), "passwordField")->lineEdit(); }
    SheetButton *submit() const { return connectorChild<SheetButton>(sheet.get(), "submit"); }
    PlainTextButton *modeSwitch() const { return connectorChild<PlainTextButton>(sheet.get(), "modeSwitch"); }
    StatusPill *pill() const { return connectorChild<StatusPill>(sheet.get(), "statusPill"); }
    SheetButton *connectButton() const { return connectorChild<SheetButton>(sheet.get(), "connect"); }
    ToggleSwitch *taskControl() const { return connectorChild<ToggleSwitch>(sheet.get(), "taskControl"); }
    ConnectorFeedList *feed() const { return connectorChild<ConnectorFeedList>(sheet.get(), "connectorFeed"); }
    // isVisibleTo() counts a widget as shown if nothing between it and the sheet is hidden, so a
    // widget inside a hidden card counts as not shown.
    bool shows(const char *name) const { return connectorChild<QWidget>(sheet.get(), name)->isVisibleTo(sheet.get()); }

    void fill(const QString &emailText, const QString &passwordText) {
        email()->setText(emailText);
        password()->setText(passwordText);
    }

    bool waitForCard(Card card) {
        return waitUntil([&] { return sheet->card() == card; });
    }

    // Signs in as the backend's user and waits until the room is joined.
    void join() {
        fill(QStringLiteral("ada@example.com"), QStringLiteral("secret"));
        clickCenter(submit());
        // Only the submit button was pressed: signing in also brings the channel up, with no press
        // on the connect button. The hub's state is awaited before the card, which shows that
        // state through the sheet.
        ASSERT_TRUE(waitUntil([&] { return remote().state().kind == ConnectorState::Kind::joined; }));
        ASSERT_TRUE(waitForCard(Card::signedIn));
    }

    // Members are destroyed in reverse order: sheet, hub, backend, home. So the sheet goes before
    // the hub it refers to, and the hub before the backend and home it was launched with. Keep
    // this order when adding members.
    HubHome home;
    LocalDashboardBackend backend;
    std::unique_ptr<SessionStore> hub;
    std::unique_ptr<ConnectorView> sheet;
};

TEST_F(ConnectorSheetTest, TheFormFollowsWhatIsTyped) {
    launch();
    open();
    // The password minimum is six characters as a reader sees them, not UTF-16 units: "ab😀cd" is
    // six units but five characters, so the button stays off. The joined family is eleven units
    // yet counts as one, so "abcd" plus the family makes five and "abcde" plus the family six. The
    // preview word is matched with its case, after trimming the e-mail but not the password.
    const struct {
        const char *name;
        QString email;
        QString password;
        bool signup;
        const char *title;
        const char *button;
        bool enabled;
        bool modeSwitchShown;
    } rows[] = {
        {"empty", "", "", false, "Sign in", "Sign in", false, true},
        {"at sign is enough", "a@", "secret", false, "Sign in", "Sign in", true, true},
        {"no at sign", "kelp.example", "secret", false, "Sign in", "Sign in", false, true},
        {"five characters", "a@", "12345", false, "Sign in", "Sign in", false, true},
        {"five characters, six units", "a@", QStringLiteral("ab😀cd"), false, "Sign in", "Sign in", false, true},
        {"five with a joined emoji", "a@", QStringLiteral("abcd") + kConnectorFamily, false, "Sign in", "Sign in",
         false, true},
        {"six with a joined emoji", "a@", QStringLiteral("abcde") + kConnectorFamily, false, "Sign in", "Sign in", true,
         true},
        {"preview word", "kelp", "kelp", false, "Sign in", "Enter kelp", true, false},
        {"preview word, e-mail padded", " kelp\t", "kelp", false, "Sign in", "Enter kelp", true, false},
        {"password padded", "kelp", " kelp ", false, "Sign in", "Sign in", false, true},
        {"other case in the e-mail", "Kelp", "kelp", false, "Sign in", "Sign in", false, true},
        {"other case in the password", "kelp", "KELP", false, "Sign in", "Sign in", false, true},
        {"sign-up, empty", "", "", true, "Create an account", "Create account", false, true},
        {"sign-up, valid", "a@b", "secret", true, "Create an account", "Create account", true, true},
        {"sign-up, preview word", "kelp", "kelp", true, "Create an account", "Enter kelp", true, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // All rows share one sheet, and this click meets the form as the previous row left it. The
        // row before a change of mode must therefore leave the mode switch shown, which a
        // preview-word row would not; "other case in the password" does.
        if (sheet->isSignup() != row.signup) {
            clickCenter(modeSwitch());
        }
        fill(row.email, row.password);
        // The e-mail is reported as typed: the padded " kelp\t" comes back with its space and tab,
        // although the preview check ignores them.
        EXPECT_EQ(sheet->loginEmail(), row.email);
        EXPECT_EQ(connectorChild<QLabel>(sheet.get(), "formTitle")->text(), QString::fromUtf8(row.title));
        EXPECT_EQ(submit()->look().title, QString::fromUtf8(row.button));
        EXPECT_EQ(submit()->isEnabled(), row.enabled);
        EXPECT_EQ(modeSwitch()->isVisibleTo(sheet.get()), row.modeSwitchShown);
    }
    // The mode switch names the other mode; "Try the kelp" stays.
    fill(QString(), QString());
    // The last row ended in sign-up mode with the preview word, which hides the switch. Emptying
    // the fields brought it back, so it now offers the way to sign-in and can be clicked.
    EXPECT_EQ(modeSwitch()->text(), QStringLiteral("Already have an account? Sign in"));
    clickCenter(modeSwitch());
    EXPECT_EQ(modeSwitch()->text(), QStringLiteral("New here? Create one"));
    EXPECT_TRUE(shows("tryPreview"));
    EXPECT_EQ(sheet->card(), Card::signInForm);
    EXPECT_TRUE(backend.http.requests().isEmpty());
}

TEST_F(ConnectorSheetTest, FocusThickensOnlyThatFieldsEdgeInTheBrandColour) {
    launch();
    open();
    auto *emailField = connectorChild<SheetTextField>(sheet.get(), "emailField");
    auto *passwordField = connectorChild<SheetTextField>(sheet.get(), "passwordField");
    EXPECT_FALSE(sheet->focus().has_value());
    passwordField->lineEdit()->setFocus();
    // The width is awaited, and it also tells that the focus has reached the field before the
    // colour and the other field are checked.
    ASSERT_TRUE(waitUntil([&] { return passwordField->borderWidth() == SheetTextField::kFocusedBorder; }));
    EXPECT_EQ(sheet->focus(), ConnectorView::Field::password);
    // Compared as 8-bit values, because QColor's own comparison looks at 16-bit channels, where a
    // colour with a fractional opacity may differ by rounding alone.
    EXPECT_EQ(passwordField->borderColor().rgba(), withOpacity(kConnectorLight.color(ThemeColor::brand), 0.85).rgba());
    EXPECT_EQ(emailField->borderWidth(), SheetTextField::kBorder);
}

TEST_F(ConnectorSheetTest, SignUpShowsTheRequestThenTheEnvelopeAndLeadsBackToTheForm) {
    launch();
    open();
    clickCenter(modeSwitch());
    fill(QStringLiteral(" ada@example.com "), QStringLiteral("secret 1"));
    // Held before the click so that no reply can move the card on while the sending row is being
    // checked.
    backend.http.setHoldingReplies(true);
    clickCenter(submit());
    // The row replaces the form at once, before any reply.
    EXPECT_EQ(sheet->card(), Card::sendingLink);
    EXPECT_TRUE(shows("sendingLink"));
    EXPECT_FALSE(shows("signInForm"));
    EXPECT_TRUE(sheet->findChild<BusyIndicator *>()->isSpinning());
    // The request goes out through the event loop, so it is awaited here; the card above had
    // already changed inside the click.
    ASSERT_TRUE(waitUntil([&] { return backend.http.heldReplyCount() == 1; }));
    const test::HttpRequest request = backend.http.requests().first();
    EXPECT_EQ(request.target, QByteArray(LocalDashboardBackend::kSignUpPath));
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // The e-mail is trimmed for the request, while the password goes out as typed, with its inner
    // space.
    EXPECT_EQ(body["email"].toString(), QStringLiteral("ada@example.com"));
    EXPECT_EQ(body["password"].toString(), QStringLiteral("secret 1"));

    backend.http.releaseHeldReplies();
    ASSERT_TRUE(waitForCard(Card::linkSent));
    EXPECT_EQ(connectorChild<QWidget>(sheet.get(), "linkSent")->findChild<QLabel *>("noticeText")->text(),
              QStringLiteral("Check ada@example.com for a login link, then tap it."));
    EXPECT_FALSE(shows("permissionRow"));
    EXPECT_FALSE(shows("feedSection"));
    EXPECT_EQ(pill()->text(), QStringLiteral("Not signed in"));

    clickCenter(connectorChild<PlainTextButton>(sheet.get(), "backToSignIn"));
    ASSERT_TRUE(waitForCard(Card::signInForm));
    // Going back clears the sign-in state to its default, so the envelope does not return, yet the
    // form keeps the e-mail with its padding and stays in sign-up mode.
    EXPECT_EQ(remote().auth(), AuthState());
    EXPECT_EQ(email()->text(), QStringLiteral(" ada@example.com "));
    EXPECT_TRUE(sheet->isSignup());
}

TEST_F(ConnectorSheetTest, AFailedRequestBringsTheFormBackAsItWas) {
    launch();
    // The two replies carry their text under different keys, error_description for sign-in and msg
    // for sign-up, and both must reach the pill. They are set before the sheet opens, so each
    // row's first request already fails.
    backend.signInReply = LocalDashboardBackend::json(400, {{"error_description", "Invalid login credentials"}});
    backend.signUpReply = LocalDashboardBackend::json(422, {{"msg", "User already registered"}});
    open();
    const struct {
        bool signup;
        const char *message;
    } rows[] = {{false, "Invalid login credentials"}, {true, "User already registered"}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.message);
        if (sheet->isSignup() != row.signup) {
            clickCenter(modeSwitch());
        }
        fill(QStringLiteral("ada@example.com"), QStringLiteral("wrong-password"));
        clickCenter(submit());
        // Checked without waiting: the sending card must be up when the click returns, or the wait
        // for the form below could succeed on the form that had not yet left.
        EXPECT_EQ(sheet->card(), Card::sendingLink);
        ASSERT_TRUE(waitForCard(Card::signInForm));
        EXPECT_EQ(email()->text(), QStringLiteral("ada@example.com"));
        EXPECT_EQ(password()->text(), QStringLiteral("wrong-password"));
        EXPECT_EQ(sheet->isSignup(), row.signup);
        // The failure shows in the pill, not in the form.
        ASSERT_TRUE(waitUntil([&] { return pill()->text() == QStringLiteral("Error: ") + row.message; }));
        EXPECT_EQ(pill()->dotColor(), kConnectorLight.color(ThemeColor::danger));
    }
}

TEST_F(ConnectorSheetTest, TryingThePreviewInSignUpModeSendsNothingAndStaysViewOnly) {
    launch();
    open();
    // Sign-up mode is the harder case: had the preview word gone down the ordinary path, it would
    // have created an account request. The counts of zero connections further down rule that out.
    clickCenter(modeSwitch());
    clickCenter(connectorChild<PlainTextButton>(sheet.get(), "tryPreview"));
    EXPECT_EQ(email()->text(), QStringLiteral("kelp"));
    EXPECT_EQ(password()->text(), QStringLiteral("kelp"));
    EXPECT_EQ(connectorChild<QLabel>(sheet.get(), "formTitle")->text(), QStringLiteral("Create an account"));
    EXPECT_EQ(submit()->look().title, QStringLiteral("Enter kelp"));
    clickCenter(submit());
    ASSERT_TRUE(waitForCard(Card::signedIn));
    EXPECT_EQ(connectorChild<ElidingLabel>(sheet.get(), "account")->fullText(), QStringLiteral("kelp"));
    EXPECT_EQ(pill()->text(), QStringLiteral("Kelp preview is web-only. No data of this computer is shared"));
    EXPECT_EQ(pill()->dotColor(), withOpacity(kConnectorLight.color(ThemeColor::ink), 0.4));
    EXPECT_FALSE(taskControl()->isChecked());
    EXPECT_FALSE(taskControl()->isEnabled());
    EXPECT_EQ(connectorChild<QLabel>(sheet.get(), "permissionTitle")->text(),
              QStringLiteral("Kelp preview is view-only"));
    EXPECT_EQ(connectorChild<QLabel>(sheet.get(), "permissionDetail")->text(),
              QStringLiteral("Sign in with your own account to start or steer tasks."));
    EXPECT_EQ(connectButton()->look().title, QStringLiteral("Connect"));
    EXPECT_EQ(connectButton()->look().symbol, QStringLiteral("bolt.horizontal.fill"));

    // The button still reads Connect in the preview but must do nothing. An attempt would show
    // only after some turns of the event loop, so the test settles before reading the state and
    // the connection counts.
    clickCenter(connectButton());
    settle();
    EXPECT_EQ(remote().state(), ConnectorState());
    EXPECT_EQ(backend.http.connectionCount(), 0);
    EXPECT_EQ(backend.realtime.connectionCount(), 0);

    // Signing out brings the form back as it was left.
    clickCenter(connectorChild<PlainTextButton>(sheet.get(), "signOut"));
    ASSERT_TRUE(waitForCard(Card::signInForm));
    // The preview word is still in both fields after signing out, which is why the button offers
    // to enter it again.
    EXPECT_EQ(submit()->look().title, QStringLiteral("Enter kelp"));
}

// Works on the view's static functions alone, so no hub or sheet is made. The channel's state is
// looked at first and the sign-in matters only while disconnected: "connecting, signed out" still
// reads Connecting…, and a failure shows its message whether signed in or not. The dot and the
// button take no sign-in at all.
TEST_F(ConnectorSheetTest, PillAndConnectButtonFollowTheChannelAndTheSignIn) {
    const Theme theme(ColorScheme::dark);
    const QColor ink40 = withOpacity(theme.color(ThemeColor::ink), 0.4);
    const QColor warning = theme.color(ThemeColor::warning);
    const QColor success = theme.color(ThemeColor::success);
    const QColor danger = theme.color(ThemeColor::danger);
    const QColor brand = theme.color(ThemeColor::brand);
    const AuthState signedOut;
    const AuthState sending{AuthState::Kind::sendingLink, {}};
    const AuthState linkSent = AuthState::linkSent(QStringLiteral("ada@example.com"));
    const AuthState signedIn = AuthState::signedIn(QStringLiteral("ada@example.com"));
    const ConnectorState disconnected;
    const ConnectorState connecting{ConnectorState::Kind::connecting, {}};
    const ConnectorState joined{ConnectorState::Kind::joined, {}};
    const ConnectorState failed = ConnectorState::failed(QStringLiteral("Sign in first"));
    // The button offers Disconnect in both connecting and joined, so a join under way can be given
    // up. Only joined changes its symbol and fill; connecting keeps the bolt and the brand colour.
    const struct {
        const char *name;
        ConnectorState state;
        AuthState auth;
        bool preview;
        const char *text;
        QColor dot;
        const char *button;
        const char *symbol;
        QColor fill;
    } rows[] = {
        {"signed out", disconnected, signedOut, false, "Not signed in", ink40, "Connect", "bolt.horizontal.fill",
         brand},
        {"sending", disconnected, sending, false, "Not signed in", ink40, "Connect", "bolt.horizontal.fill", brand},
        {"link sent", disconnected, linkSent, false, "Not signed in", ink40, "Connect", "bolt.horizontal.fill", brand},
        {"signed in", disconnected, signedIn, false, "Signed in, not connected", ink40, "Connect",
         "bolt.horizontal.fill", brand},
        {"preview", disconnected, AuthState::signedIn(QStringLiteral("kelp")), true,
         "Kelp preview is web-only. No data of this computer is shared", ink40, "Connect", "bolt.horizontal.fill",
         brand},
        {"connecting", connecting, signedIn, false, "Connecting…", warning, "Disconnect", "bolt.horizontal.fill",
         brand},
        {"connecting, signed out", connecting, signedOut, false, "Connecting…", warning, "Disconnect",
         "bolt.horizontal.fill", brand},
        {"joined", joined, signedIn, false, "Browser control room connected", success, "Disconnect", "pause.fill",
         danger},
        {"failed, signed in", failed, signedIn, false, "Error: Sign in first", danger, "Connect",
         "bolt.horizontal.fill", brand},
        {"failed, signed out", failed, signedOut, false, "Error: Sign in first", danger, "Connect",
         "bolt.horizontal.fill", brand},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ConnectorView::statusText(row.state, row.auth, row.preview), QString::fromUtf8(row.text));
        EXPECT_EQ(ConnectorView::statusColor(row.state, theme), row.dot);
        const ConnectorView::ConnectAction expected{QString::fromUtf8(row.button), QString::fromUtf8(row.symbol),
                                                    row.fill};
        EXPECT_EQ(ConnectorView::connectAction(row.state, theme), expected);
    }
}

TEST_F(ConnectorSheetTest, TheLiveChannelShowsInThePillAndTheButtonActsOnIt) {
    launch();
    open();
    EXPECT_EQ(pill()->text(), QStringLiteral("Not signed in"));
    join();
    // Both texts are tested in one condition, so a moment when only the pill or only the button
    // has changed does not pass. The pill's text is decoded as UTF-8 because "Connecting…" has a
    // character outside Latin-1.
    const auto shown = [&](const char *text, const char *button) {
        return waitUntil([&] {
            return pill()->text() == QString::fromUtf8(text) && connectButton()->look().title == QLatin1String(button);
        });
    };
    EXPECT_TRUE(shown("Browser control room connected", "Disconnect"));
    EXPECT_EQ(pill()->dotColor(), kConnectorLight.color(ThemeColor::success));
    EXPECT_EQ(connectButton()->look().fill, kConnectorLight.color(ThemeColor::danger));
    EXPECT_TRUE(shows("permissionRow"));
    EXPECT_TRUE(shows("feedSection"));

    // Disconnecting leaves the channel in its default state but keeps the sign-in, so the pill
    // says "Signed in, not connected" and the same button can connect again.
    clickCenter(connectButton());
    EXPECT_TRUE(shown("Signed in, not connected", "Connect"));
    EXPECT_EQ(remote().state(), ConnectorState());

    // A room that never answers the join stays connecting; the button then
    // disconnects.
    backend.realtime.setJoinAnswer(test::LocalRealtimeServer::JoinAnswer::none);
    clickCenter(connectButton());
    EXPECT_TRUE(shown("Connecting…", "Disconnect"));
    EXPECT_EQ(pill()->dotColor(), kConnectorLight.color(ThemeColor::warning));
    EXPECT_EQ(connectButton()->look().symbol, QStringLiteral("bolt.horizontal.fill"));
    // Gives up a join that is still unanswered, so the way back to disconnected does not depend on
    // any reply from the room.
    clickCenter(connectButton());
    EXPECT_TRUE(shown("Signed in, not connected", "Connect"));
}

TEST_F(ConnectorSheetTest, WithoutABackendTheCardSaysSoInPlaceOfTheForm) {
    // Only the backend's settings are left out; the dashboard address is still written, so the
    // notice comes from the missing backend alone.
    launch(false);
    open();
    EXPECT_EQ(sheet->card(), Card::notConfigured);
    EXPECT_TRUE(shows("notConfigured"));
    EXPECT_FALSE(shows("signInForm"));
    EXPECT_EQ(connectorChild<QWidget>(sheet.get(), "notConfigured")->findChild<QLabel *>("noticeText")->text(),
              QStringLiteral("The web dashboard is not set up. Set korvane.remote.backendAddress and "
                             "korvane.remote.clientKey in the preferences."));
    // The pill shows this error although no button was pressed, so the hub reports the missing
    // setup by itself.
    EXPECT_EQ(pill()->text(), QStringLiteral("Error: Not configured"));
    EXPECT_EQ(pill()->dotColor(), kConnectorLight.color(ThemeColor::danger));
}

TEST_F(ConnectorSheetTest, ReturnInEitherFieldSendsNothing) {
    launch();
    open();
    fill(QStringLiteral("ada@example.com"), QStringLiteral("secret"));
    // Without an enabled button the test would prove nothing, as a form that cannot be sent would
    // also send nothing on Return.
    ASSERT_TRUE(submit()->isEnabled());
    // Both keys are tried, since Qt reports the main Return key and the keypad's Enter as
    // different codes.
    for (QLineEdit *field : {email(), password()}) {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Enter);
    }
    settle();
    EXPECT_EQ(backend.http.connectionCount(), 0);
    EXPECT_EQ(remote().auth(), AuthState());
    EXPECT_EQ(sheet->card(), Card::signInForm);
}

TEST_F(ConnectorSheetTest, OpenDashboardHandsTheDashboardPageToTheBrowser) {
    launch();
    test::UrlCatcher browser;
    open();
    // The preview reaches the signed-in card, where the dashboard button is, without a channel or
    // a reply from the backend.
    fill(QStringLiteral("kelp"), QStringLiteral("kelp"));
    clickCenter(submit());
    ASSERT_TRUE(waitForCard(Card::signedIn));
    auto *link = connectorChild<SheetButton>(sheet.get(), "openDashboard");
    EXPECT_EQ(link->look().title, QStringLiteral("Open dashboard"));
    EXPECT_EQ(link->look().symbol, QStringLiteral("arrow.up.right"));
    clickCenter(link);
    // The stored address is only the base; the page is that address with "/dashboard" added. The
    // whole list is compared, so a second opening would fail too.
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(kDashboard + QStringLiteral("/dashboard"))});
}

TEST_F(ConnectorSheetTest, WithoutADashboardAddressTheLinkIsDisabled) {
    // The empty address keeps the key out of the preferences, while the backend is set up as
    // usual, so the link alone is affected.
    launch(true, QString());
    test::UrlCatcher browser;
    open();
    fill(QStringLiteral("kelp"), QStringLiteral("kelp"));
    clickCenter(submit());
    ASSERT_TRUE(waitForCard(Card::signedIn));
    auto *link = connectorChild<SheetButton>(sheet.get(), "openDashboard");
    EXPECT_FALSE(link->isEnabled());
    // The click on the disabled button must hand nothing to the browser, which is checked apart
    // from how the button looks.
    clickCenter(link);
    EXPECT_TRUE(browser.opened.isEmpty());
}

TEST_F(ConnectorSheetTest, TheSwitchSetsTaskControlWhichANewLaunchReadsBack) {
    launch();
    open();
    join();
    EXPECT_FALSE(taskControl()->isChecked());
    EXPECT_TRUE(taskControl()->isEnabled());
    EXPECT_EQ(connectorChild<QLabel>(sheet.get(), "permissionTitle")->text(),
              QStringLiteral("Allow task control from the web"));
    clickCenter(taskControl());
    EXPECT_TRUE(remote().allowTaskControl());
    EXPECT_TRUE(taskControl()->isChecked());

    // Same order as in TearDown(), then the old hub is destroyed before the new one starts. The
    // home stays, so what the second hub reads must have been saved by the first.
    sheet.reset();
    hub->shutdownAll();
    hub.reset();
    hub = home.launch();
    EXPECT_TRUE(hub->remote().allowTaskControl());
}

TEST_F(ConnectorSheetTest, TheFeedFollowsNewLinesButNotOnOpeningNorAtItsLimit) {
    launch();
    open();
    join();
    // Sends lines from up to but not including to, then waits for the last one to reach the hub's
    // feed, where received text starts with "in: ". The view may lag behind that, so the callers
    // wait for the view themselves.
    const auto send = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            backend.realtime.sendBroadcast({{"type", "note"}, {"message", QStringLiteral("line %1").arg(i)}});
        }
        const QString last = QStringLiteral("in: line %1").arg(to - 1);
        ASSERT_TRUE(waitUntil([&] { return !remote().feed().isEmpty() && remote().feed().last().text == last; }));
    };
    send(0, 30);
    QScrollBar *bar = feed()->verticalScrollBar();
    // The maximum must be above zero, because on a list too short to scroll the value and the
    // maximum are both zero and would match before anything had moved.
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));
    // Only the lines in view are drawn.
    const auto inView = feed()->rowsInView();
    ASSERT_TRUE(inView.has_value());
    // The pair holds the first and last row in view. Following the feed puts its newest entry
    // last, and a first row above zero shows that earlier lines have scrolled out.
    EXPECT_EQ(inView->second, feed()->entries().size() - 1);
    EXPECT_GT(inView->first, 0);

    // A new sheet over the same feed starts at the top.
    sheet.reset();
    open();
    settle();
    // The old scroll bar was destroyed with the old sheet, so it has to be fetched again. The
    // lambdas here capture bar by reference and see the new one.
    bar = feed()->verticalScrollBar();
    EXPECT_EQ(bar->value(), 0);
    send(30, 31);
    // The bar was at the top, so one new line is enough to bring the view to the end, even after
    // it opened at the start.
    EXPECT_TRUE(waitUntil([&] { return bar->value() == bar->maximum(); }));

    // At the limit a new line takes the oldest's place: nothing moves.
    send(31, RemoteConnector::kFeedLimit + 10);
    ASSERT_TRUE(waitUntil([&] { return feed()->entries().size() == RemoteConnector::kFeedLimit; }));
    EXPECT_TRUE(waitUntil([&] { return bar->value() == bar->maximum(); }));
    // Moved to the top so that any following would show. The feed is full, so one more line leaves
    // the entry count unchanged and the view must stay at zero.
    bar->setValue(0);
    send(RemoteConnector::kFeedLimit + 10, RemoteConnector::kFeedLimit + 11);
    // The last line sent has the number kFeedLimit + 10, so the literal 210 holds for a limit of
    // 200 and must change along with it.
    ASSERT_TRUE(waitUntil([&] { return feed()->entries().last().text.endsWith(QLatin1String("line 210")); }));
    settle();
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(ConnectorSheetTest, AFeedLineTooLongKeepsItsBeginningAndEnd) {
    launch();
    open();
    join();
    const QString tail = QStringLiteral("the very end");
    backend.realtime.sendBroadcast(
        {{"type", "note"}, {"message", QStringLiteral("start ") + QString(400, QLatin1Char('x')) + tail}});
    // The sizes are compared as well as the text, so the view has caught up with the hub before
    // its last row is read.
    ASSERT_TRUE(waitUntil([&] {
        return feed()->entries().size() == remote().feed().size() && remote().feed().last().text.endsWith(tail);
    }));
    const QString shown = feed()->shownText(int(feed()->entries().size()) - 1);
    // The line is over 400 characters, so it is shortened in the middle: the "in: " prefix and the
    // start stay, then an ellipsis, then the tail.
    EXPECT_TRUE(shown.startsWith(QStringLiteral("in: start"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(tail)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
}

TEST_F(ConnectorSheetTest, ASignInRestoredAtLaunchShowsThePlaceholderUntilTheFirstLine) {
    backend.configure(home.preferences());
    // The saved session is stored as compact JSON before the hub is launched, so restoreSession()
    // finds it there and no form has to be filled in.
    const QJsonObject saved{{"uid", "user-42"}, {"refresh", "refresh-1"}, {"email", "ada@example.com"}};
    ASSERT_EQ(home.secrets().storeNow(QString::fromLatin1(RemoteConnector::kSessionAccount),
                                      QJsonDocument(saved).toJson(QJsonDocument::Compact)),
              SecretStatus::Done);
    hub = home.launch();
    // Restoring sends a refresh whose reply writes the first feed line. Holding it keeps the feed
    // empty, so the placeholder can be checked; the signed-in card has to appear from the saved
    // data alone.
    backend.http.setHoldingReplies(true);
    remote().restoreSession();
    open();
    ASSERT_TRUE(waitForCard(Card::signedIn));
    EXPECT_EQ(pill()->text(), QStringLiteral("Signed in, not connected"));
    EXPECT_TRUE(shows("permissionRow"));
    EXPECT_TRUE(shows("feedSection"));
    EXPECT_TRUE(feed()->showsPlaceholder());
    // With no entries there is no row range to report, so the result is empty rather than a pair
    // of zeros.
    EXPECT_FALSE(feed()->rowsInView().has_value());

    backend.http.releaseHeldReplies();
    backend.http.setHoldingReplies(false);
    ASSERT_TRUE(waitUntil([&] { return !feed()->showsPlaceholder(); }));
    EXPECT_EQ(feed()->shownText(0), QStringLiteral("session refreshed"));
}

TEST_F(ConnectorSheetTest, ANewSchemeRedrawsTheSheetWithTheFormKept) {
    launch();
    open();
    clickCenter(modeSwitch());
    fill(QStringLiteral("ada@example.com"), QStringLiteral("secret"));
    password()->setFocus();
    // Focus must be on the field before the scheme changes, or its presence afterwards would not
    // show that it was kept.
    ASSERT_TRUE(waitUntil([&] { return sheet->focus() == ConnectorView::Field::password; }));
    sheet->setTheme(Theme(ColorScheme::dark));
    EXPECT_EQ(email()->text(), QStringLiteral("ada@example.com"));
    EXPECT_EQ(password()->text(), QStringLiteral("secret"));
    EXPECT_TRUE(sheet->isSignup());
    EXPECT_EQ(submit()->look().title, QStringLiteral("Create account"));
    // The dark scheme's brand, as deep as the white title needs.
    EXPECT_EQ(submit()->look().fill, nearestReadable(Theme(ColorScheme::dark).color(ThemeColor::brand), Qt::white));
    EXPECT_TRUE(waitUntil([&] { return password()->hasFocus(); }));
}

} // namespace
