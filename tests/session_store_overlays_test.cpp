// The hub's overlay flags and Escape, the chat-bot alerts of session events,
// and the settings the hub keeps across launches.
#include "Models/SessionStore.h"
#include "Services/TelegramSettingsStore.h"
#include "support/HubHome.h"
#include "support/PretendBuiltScreens.h"
#include "support/QtPrinters.h"
#include "support/SessionStoreTestAccess.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

using namespace korvane;
using korvane::test::HubHome;
using korvane::test::RecordingTelegramBridge;
using korvane::test::waitUntil;

namespace {

// One flag that counts as an overlay, reached through the hub.
struct Overlay {
    // Used in failure messages and as the key by which the tests compare sets of open overlays, so
    // it has to be unique in the table.
    const char *name;
    // Holds either a lambda or a pointer to a SessionStore member function. std::function calls
    // both with the hub as the first argument.
    std::function<bool(SessionStore &)> isOpen;
    std::function<void(SessionStore &, bool)> set;
};

// Every overlay, topmost first: the order in which Escape closes them.
const QList<Overlay> &overlaysTopmostFirst() {
    // Built once, on the first call, and shared by the tests. The order is itself the expectation:
    // an overlay added to the hub needs an entry at the place where Escape reaches it. The peek
    // card and the run summary need lambdas because their flags sit on hub.afk() and not on the
    // hub.
    static const QList<Overlay> overlays = {
        {"peek card", [](SessionStore &h) { return h.afk().peekVisible(); },
         [](SessionStore &h, bool on) { h.afk().setPeekVisible(on); }},
        {"autonomous intake", &SessionStore::afkIntakeVisible, &SessionStore::setAfkIntakeVisible},
        {"search", &SessionStore::searchVisible, &SessionStore::setSearchVisible},
        {"recent sessions", &SessionStore::sessionHistoryVisible, &SessionStore::setSessionHistoryVisible},
        {"connector", &SessionStore::connectorVisible, &SessionStore::setConnectorVisible},
        {"launcher editor", &SessionStore::launcherEditorVisible, &SessionStore::setLauncherEditorVisible},
        {"supervisor", &SessionStore::supervisorVisible, &SessionStore::setSupervisorVisible},
        {"brain console", &SessionStore::brainConsoleVisible, &SessionStore::setBrainConsoleVisible},
        {"quick switcher", &SessionStore::switcherVisible, &SessionStore::setSwitcherVisible},
        {"run summary", [](SessionStore &h) { return h.afk().summaryVisible(); },
         [](SessionStore &h, bool on) { h.afk().setSummaryVisible(on); }},
    };
    return overlays;
}

QStringList openOverlays(SessionStore &hub) {
    QStringList open;
    // Walks the table, so the names come out topmost first, whatever order the overlays were
    // opened in.
    for (const Overlay &overlay : overlaysTopmostFirst()) {
        if (overlay.isOpen(hub)) {
            open.append(QString::fromLatin1(overlay.name));
        }
    }
    return open;
}

// Presses Escape while it closes something; the names in closing order.
QStringList escapeUntilNothingCloses(SessionStore &hub) {
    QStringList closed;
    // The table has ten overlays, so 20 presses are more than enough. The limit ends the loop if
    // dismissTopOverlay keeps returning true.
    for (int press = 0; press < 20; ++press) {
        // Taken before the press, because dismissTopOverlay tells whether something closed but not
        // what; the name comes from comparing the two lists.
        const QStringList before = openOverlays(hub);
        if (!hub.dismissTopOverlay()) {
            EXPECT_EQ(openOverlays(hub), before) << "Escape that closed nothing changed something";
            break;
        }
        const QStringList after = openOverlays(hub);
        EXPECT_EQ(after.size(), before.size() - 1) << "one overlay per Escape";
        // Should one press close two overlays, both names are added here, and the size check above
        // has already reported it.
        for (const QString &name : before) {
            if (!after.contains(name)) {
                closed.append(name);
            }
        }
    }
    return closed;
}

class HubOverlays : public ::testing::Test {
protected:
    // The flags' rules are tested here ahead of the screens they show.
    korvane::test::PretendBuiltScreens builtScreens;
    // Members are built in the order they are declared, so the pretended screens are in place
    // before the hub is launched and outlast it when the fixture is torn down.
    HubHome home;
    std::unique_ptr<SessionStore> hub = home.launch();
};

} // namespace

TEST_F(HubOverlays, EscapeClosesTheTopOverlayInTheFixedOrder) {
    struct Row {
        const char *name;
        QStringList open;
        QStringList closingOrder;
    };
    // The table order serves as both the set to open and the closing order expected in the "all
    // open" row.
    QStringList everything;
    for (const Overlay &overlay : overlaysTopmostFirst()) {
        everything.append(QString::fromLatin1(overlay.name));
    }
    // The order within `open` has no effect, since it is only searched. `closingOrder` has to
    // match exactly. The mixed rows list what to open in the reverse of the closing order, to show
    // that it is the rank that decides.
    const QList<Row> rows = {
        {"all open", everything, everything},
        {"search and switcher", {"quick switcher", "search"}, {"search", "quick switcher"}},
        {"peek, intake and summary",
         {"run summary", "autonomous intake", "peek card"},
         {"peek card", "autonomous intake", "run summary"}},
        {"nothing open", {}, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Sets all the flags, including those that should be off, so a row does not depend on how
        // the previous one ended.
        for (const Overlay &overlay : overlaysTopmostFirst()) {
            overlay.set(*hub, row.open.contains(QString::fromLatin1(overlay.name)));
        }
        EXPECT_EQ(hub->anyOverlayVisible(), !row.open.isEmpty());
        EXPECT_EQ(escapeUntilNothingCloses(*hub), row.closingOrder);
        EXPECT_FALSE(hub->anyOverlayVisible());
        // One more Escape with nothing open has to report false, so that a caller can tell the key
        // was not used.
        EXPECT_FALSE(hub->dismissTopOverlay());
    }
}

TEST_F(HubOverlays, EachOverlayAloneCountsAndOtherScreensDoNot) {
    for (const Overlay &overlay : overlaysTopmostFirst()) {
        // Opened and closed one at a time, so an overlay missing from anyOverlayVisible cannot
        // hide behind another that is open.
        overlay.set(*hub, true);
        EXPECT_TRUE(hub->anyOverlayVisible()) << overlay.name;
        overlay.set(*hub, false);
        EXPECT_FALSE(hub->anyOverlayVisible()) << overlay.name;
    }

    // Full-window screens and the docked sheet close through their own
    // controls; Escape leaves them alone.
    hub->setHomeVisible(true);
    hub->setOnboardingVisible(true);
    hub->setCoachmarksVisible(true);
    hub->setSupervisorSheetExpanded(true);
    // All four screens are on at once here, and still neither the query nor Escape counts them.
    EXPECT_FALSE(hub->anyOverlayVisible());
    EXPECT_FALSE(hub->dismissTopOverlay());
    EXPECT_TRUE(hub->homeVisible());
    EXPECT_TRUE(hub->onboardingVisible());
    EXPECT_TRUE(hub->coachmarksVisible());
    EXPECT_TRUE(hub->supervisorSheetExpanded());
}

TEST_F(HubOverlays, OverlayFlagsAnnounceOnlyRealChanges) {
    int searchChanges = 0;
    int changes = 0;
    QObject::connect(hub.get(), &SessionStore::searchVisibleChanged, [&] { ++searchChanges; });
    QObject::connect(hub.get(), &SessionStore::changed, [&] { ++changes; });
    hub->setSearchVisible(true);
    // The same value again, which must raise neither signal: both counts stay at 1.
    hub->setSearchVisible(true);
    EXPECT_EQ(searchChanges, 1);
    EXPECT_EQ(changes, 1);
    // Closing through Escape announces the change just as the setter does, taking the count from 1
    // to 2.
    hub->dismissTopOverlay();
    EXPECT_EQ(searchChanges, 2);
}

TEST_F(HubOverlays, RunSummaryTogglesOnlyDuringARun) {
    // Outside a run the toggle only hides, and leaves the sheet alone.
    hub->afk().setSummaryVisible(true);
    // Expanded so that a toggle that wrongly collapsed the sheet would be seen. The first toggle
    // hides a summary that was showing; the second starts from hidden and has to leave it hidden.
    hub->setSupervisorSheetExpanded(true);
    hub->toggleRunSummary();
    EXPECT_FALSE(hub->afk().summaryVisible());
    hub->toggleRunSummary();
    EXPECT_FALSE(hub->afk().summaryVisible());
    EXPECT_TRUE(hub->supervisorSheetExpanded());

    // During a run, showing the summaries collapses the sheet; hiding them
    // does not touch it.
    hub->afk().setRunning(true);
    // From hidden to shown, the one direction that collapses the sheet.
    hub->toggleRunSummary();
    EXPECT_TRUE(hub->afk().summaryVisible());
    EXPECT_FALSE(hub->supervisorSheetExpanded());
    // Expanded again, since the toggle before collapsed it; otherwise the last check could not
    // tell whether hiding leaves the sheet alone.
    hub->setSupervisorSheetExpanded(true);
    hub->toggleRunSummary();
    EXPECT_FALSE(hub->afk().summaryVisible());
    EXPECT_TRUE(hub->supervisorSheetExpanded());
}

// ===== alerts =====

TEST_F(HubOverlays, EverySessionTheHubListsReportsItsEvents) {
    TerminalViewModel *first = hub->sessions().first();
    EXPECT_TRUE(first->onSessionEvent);
    // The spare terminal is not there right after launch, so it is waited for.
    ASSERT_TRUE(waitUntil([&] { return hub->spare() != nullptr; }));
    TerminalViewModel *spare = hub->spare();
    // A spare is not yet among the listed sessions and has no callback. newSession then hands out
    // that same object, and the callback has to be set at that point.
    EXPECT_FALSE(spare->onSessionEvent);
    EXPECT_EQ(hub->newSession(), spare);
    EXPECT_TRUE(spare->onSessionEvent);

    // A callback that outlives the hub does nothing.
    const std::function<void(SessionEvent)> callback = first->onSessionEvent;
    hub.reset();
    callback(SessionEvent::finished);
}

TEST(HubAlerts, SentOnlyWhileOnAndConnectedAndNotForTerminalsOfARun) {
    struct Row {
        const char *name;
        bool alertsOn;
        bool connected;
        // Kept apart from `connected`, so that a row can have the flag without a bridge, or a
        // bridge without the flag.
        bool bridge;
        bool afkRunning;
        // Read as two bits: 1 attaches this session and 2 the other one, so 3 attaches both.
        int attached; // 0: none; 1: this session; 2: another one; 3: both
        bool sent;
    };
    // The first row meets all the conditions, and the next three each take one away. The rest vary
    // the run: with 1 attached and a run going, the alert is held back, while the same attachment
    // without a run lets it through.
    const QList<Row> rows = {
        {"on and connected", true, true, true, false, 0, true},
        {"alerts off", false, true, true, false, 0, false},
        {"bot not connected", true, false, true, false, 0, false},
        {"no bridge", true, true, false, false, 0, false},
        {"run over this terminal", true, true, true, true, 1, false},
        {"run over another terminal", true, true, true, true, 2, true},
        {"run over both terminals", true, true, true, true, 3, false},
        {"attached but no run", true, true, true, false, 1, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new home for each row, so that saved settings such as alerts being off do not carry
        // over to the next.
        HubHome home;
        std::unique_ptr<SessionStore> hub = home.launch();
        TerminalViewModel *other = hub->sessions().first();
        TerminalViewModel *session = hub->newSession();
        // Made even for the row that does not attach it, so that its list of sent messages can be
        // checked in the same way.
        auto bridge = std::make_shared<RecordingTelegramBridge>();
        if (row.bridge) {
            SessionStoreTestAccess::attachChatBot(*hub, bridge);
        }
        SessionStoreTestAccess::setChatBotConnected(*hub, row.connected);
        hub->setAlertsEnabled(row.alertsOn);
        QSet<QUuid> attached;
        if (row.attached & 1) {
            attached.insert(session->id());
        }
        if (row.attached & 2) {
            attached.insert(other->id());
        }
        hub->afk().setAttachedSessionIDs(attached);
        hub->afk().setRunning(row.afkRunning);
        // Read after the setup and just before the event, so a difference later can come only from
        // the event.
        const QString lastEvent = hub->telegramLastEvent();

        ASSERT_TRUE(session->onSessionEvent);
        session->onSessionEvent(SessionEvent::finished);
        EXPECT_EQ(bridge->sent.size(), row.sent ? 1 : 0);
        // An alert that is held back must not show up as the last event either.
        if (!row.sent) {
            EXPECT_EQ(hub->telegramLastEvent(), lastEvent);
        }
    }
}

TEST_F(HubOverlays, AlertTextsPerEvent) {
    // The message is the text sent to the chat, while `lastEvent` is the short line the hub shows
    // about itself, ending in the name of the event.
    struct Row {
        SessionEvent event;
        QString message;
        QString lastEvent;
    };
    const QList<Row> rows = {
        {SessionEvent::finished, QStringLiteral("\U0001F514 Terminal 2 \u2705 finished, Claude went idle"),
         "alert: Terminal 2 finished"},
        {SessionEvent::waitingForInput,
         QStringLiteral("\U0001F514 Terminal 2 \u2328\uFE0F needs your input. Claude is waiting on a prompt"),
         "alert: Terminal 2 waitingForInput"},
        {SessionEvent::errored, QStringLiteral("\U0001F514 Terminal 2 \u26A0\uFE0F hit an error"),
         "alert: Terminal 2 errored"},
    };
    TerminalViewModel *session = hub->newSession();
    ASSERT_EQ(session->title(), "Terminal 2");
    auto bridge = std::make_shared<RecordingTelegramBridge>();
    SessionStoreTestAccess::attachChatBot(*hub, bridge);
    // Changes a copy of the current settings, so the chat id is the one field that differs when
    // they are set again. That id has to come back as the recipient of each message.
    TelegramConfig config = hub->telegramConfig();
    config.allowedChatID = 4242;
    hub->setTelegramConfig(config);
    for (const Row &row : rows) {
        session->onSessionEvent(row.event);
        // Stops the test here if nothing was sent, since last() must not be called on an empty
        // list.
        ASSERT_FALSE(bridge->sent.isEmpty());
        EXPECT_EQ(bridge->sent.last().first, row.message);
        EXPECT_EQ(bridge->sent.last().second, 4242);
        EXPECT_EQ(hub->telegramLastEvent(), row.lastEvent);
    }
    // Three events give three messages, so no event was sent twice.
    EXPECT_EQ(bridge->sent.size(), rows.size());

    // Disconnecting drops the bridge: later alerts go nowhere.
    hub->disconnectTelegram();
    EXPECT_FALSE(hub->telegramConnected());
    EXPECT_EQ(hub->telegramLastEvent(), "Disconnected");
    session->onSessionEvent(SessionEvent::errored);
    EXPECT_EQ(bridge->sent.size(), rows.size());
    EXPECT_EQ(hub->telegramLastEvent(), "Disconnected");
}

// ===== settings =====

TEST(HubSettings, EachChangeIsSavedAndTheNextLaunchReadsIt) {
    HubHome home;
    const QString token = QStringLiteral("123456:secret-token");
    {
        // The inner block destroys this hub before the file is read and before the next launch, so
        // what comes back was saved and not merely held in memory.
        std::unique_ptr<SessionStore> hub = home.launch();
        int appearanceChanges = 0;
        QObject::connect(hub.get(), &SessionStore::appearanceChanged, [&] { ++appearanceChanges; });
        hub->setAppearance(AppAppearance::dark);
        // Setting the same value again must not raise the signal, so the count stays at 1.
        hub->setAppearance(AppAppearance::dark);
        EXPECT_EQ(appearanceChanges, 1);
        EXPECT_EQ(home.preferences().stringValue(SessionStore::kAppearance), "dark");

        hub->setAlertsEnabled(false);
        EXPECT_EQ(home.preferences().boolValue(SessionStore::kAlertsEnabled), false);

        hub->setTelegramConfig({token, 777, true});
        // The token reaches the secret store some time after the setter returns, hence the wait.
        EXPECT_TRUE(waitUntil(
            [&] { return home.secrets().readNow(TelegramSettingsStore::kTokenAccount).secret == token.toUtf8(); }));
        // A missing entry becomes a null JSON value, so the comparison below fails with a message
        // instead of reading an empty optional.
        const QJsonValue stored = home.preferences().jsonValue(SessionStore::kTelegram).value_or(QJsonValue());
        // Compares the whole object, so an extra key, such as one for the token, would fail.
        EXPECT_EQ(stored, QJsonValue(QJsonObject{{"allowedChatID", 777}, {"enabled", true}}));
    }
    // The token never went to the preferences file.
    QFile file(home.preferencesPath());
    // Searches the raw bytes of the file, which would find the token under any key.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(token.toUtf8()));

    std::unique_ptr<SessionStore> hub = home.launch();
    // Appearance and alerts are read right after the launch, without a wait, unlike the chat-bot
    // settings below.
    EXPECT_EQ(hub->appearance(), AppAppearance::dark);
    EXPECT_FALSE(hub->alertsEnabled());
    // The chat-bot settings come back from the secret store on a later turn,
    // and the link stays down.
    EXPECT_TRUE(waitUntil([&] { return hub->telegramConfig() == TelegramConfig{token, 777, true}; }));
    EXPECT_FALSE(hub->telegramConnected());
}
