// The session hub at launch, and its sessions, active session and
// back/forward history.
#include "Models/SessionStore.h"
#include "Models/TerminalBridge.h"
#include "Models/WebPaneModel.h"
#include "Services/DeviceManager.h"
#include "Services/JsonSupport.h"
#include "Services/TelegramSettingsStore.h"
#include "Services/VazazManager.h"
#include "support/HubHome.h"
#include "support/LocalHttpServer.h"
#include "support/PretendBuiltScreens.h"
#include "support/QtPrinters.h"
#include "support/SessionStoreTestAccess.h"
#include "support/TypedKeys.h"
#include "support/WaitUntil.h"
#include "terminal/ProcessTerminal.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPointer>
#include <QTimer>

#include <map>

using namespace korvane;
using korvane::test::HubHome;
using korvane::test::waitUntil;

namespace {

// A home and a hub launched in it.
class HubTest : public ::testing::Test {
protected:
    // Runs before every TEST_F body, so those tests begin with one open session, "Terminal 1", and
    // an event loop that has not turned yet. Tests that must write preferences or replace a tool
    // before launch use a plain TEST and launch a home of their own.
    void SetUp() override { hub = home.launch(); }

    // Opens sessions until there are `count`, the last one active.
    void openUntil(int count) {
        // Counts the sessions already open, so openUntil(3) just after launch opens two and leaves
        // the first two ids in the back history. With `count` or more already open it does
        // nothing, and the active session stays whichever it was.
        while (hub->sessions().size() < count) {
            hub->newSession();
        }
    }

    // An index is a position in the list as it is now: after a close or a move the same index can
    // name another session. Keep the id itself when a test has to follow one session.
    QUuid idOf(int index) const { return hub->sessions().at(index)->id(); }

    QStringList titles() const {
        QStringList titles;
        for (const TerminalViewModel *session : hub->sessions()) {
            titles.append(session->title());
        }
        return titles;
    }

    // A letter per session of the list, in list order: A, B, C, ...
    std::map<QUuid, QChar> letters() const {
        // A snapshot keyed by id. Taken before a move, it lets the new order be read in the old
        // letters.
        std::map<QUuid, QChar> letters;
        for (qsizetype i = 0; i < hub->sessions().size(); ++i) {
            letters[idOf(int(i))] = QChar(char16_t(u'A' + i));
        }
        return letters;
    }

    // Ids missing from `names` come out as "?", so an unexpected session shows in the failure text
    // instead of being dropped.
    static QString spelled(const QList<QUuid> &ids, const std::map<QUuid, QChar> &names) {
        QString text;
        for (const QUuid &id : ids) {
            const auto found = names.find(id);
            text.append(found == names.end() ? QChar(u'?') : found->second);
        }
        return text;
    }

    // Declared before the hub so that it is destroyed after it: members go in reverse order, and
    // the hub must not outlive the home it was launched in.
    HubHome home;
    std::unique_ptr<SessionStore> hub;
};

} // namespace

// ===== launch =====

TEST_F(HubTest, FirstLaunchWithEmptyPreferences) {
    // The services in the order they are made, then the first session; the
    // remote control makes the connector where the hub makes it, and the
    // presence timer once the hub is wired; the autonomous run comes with
    // what it shows and the self-test's page.
    const auto classesOf = [](const QObject &parent) {
        // children() lists direct children in the order they were added, so the class names record
        // the order of construction. Grandchildren do not appear, which is why the remote control
        // and the autonomous run are asked separately below.
        QStringList made;
        for (const QObject *child : parent.children()) {
            made.append(QString::fromLatin1(child->metaObject()->className()));
        }
        return made;
    };
    const QStringList made = classesOf(*hub);
    const QStringList expected{"korvane::VazazManager", "korvane::RemoteControl", "korvane::DeviceManager",
                               "korvane::AutonomousRun", "korvane::TerminalViewModel"};
    // Only the beginning of the list is fixed: the hub may own more children after these five. The
    // size is asserted first so that a short list stops the test here.
    ASSERT_GE(made.size(), expected.size());
    EXPECT_EQ(made.mid(0, expected.size()), expected);
    EXPECT_EQ(classesOf(hub->remoteControl()), QStringList({"korvane::RemoteConnector", "QTimer"}));
    EXPECT_EQ(classesOf(hub->autonomousRun()), QStringList({"korvane::AFKMode", "korvane::WebPaneModel"}));

    EXPECT_TRUE(hub->isReady());
    EXPECT_FALSE(hub->isShuttingDown());
    ASSERT_EQ(hub->sessions().size(), 1);
    TerminalViewModel *first = hub->sessions().first();
    EXPECT_EQ(first->title(), "Terminal 1");
    EXPECT_EQ(hub->activeID(), first->id());
    EXPECT_EQ(hub->active(), first);
    EXPECT_TRUE(hub->navBack().isEmpty());
    EXPECT_TRUE(hub->navForward().isEmpty());
    EXPECT_EQ(hub->split(), SplitState());
    EXPECT_EQ(hub->appearance(), AppAppearance::system);
    EXPECT_EQ(hub->provider().id, CLIProvider::defaultProvider().id);
    EXPECT_TRUE(hub->alertsEnabled());
    EXPECT_TRUE(hub->homeVisible());
    EXPECT_TRUE(hub->onboardingVisible());
    EXPECT_FALSE(hub->anyOverlayVisible());
    EXPECT_FALSE(hub->telegramConfig().isValid());
    EXPECT_FALSE(hub->afk().isRunning());

    // The quick detection found the fakes, and the first session and the
    // coaching controller were pointed at the chosen one.
    ASSERT_EQ(hub->detections().size(), CLIProvider::all().size());
    EXPECT_EQ(hub->detections().first().path, home.toolPath("claude"));
    EXPECT_EQ(first->workerExecutablePath(), home.toolPath("claude"));
    EXPECT_EQ(hub->vazaz().engine().claude()->binaryPath(), home.toolPath("claude"));
    EXPECT_TRUE(SessionStoreTestAccess::isSubscribed(*hub, first->id()));

    // No spare until the main queue has run once; then one, shell not started.
    EXPECT_EQ(hub->spare(), nullptr);
    // The spare is made by work queued during launch, so it takes one turn of the event loop to
    // appear. Any processEvents() placed above the null check would break that check.
    QCoreApplication::processEvents();
    TerminalViewModel *spare = hub->spare();
    ASSERT_NE(spare, nullptr);
    // The spare stays out of the session list, so it must not show up in counts, titles or cycling
    // until newSession() takes it.
    EXPECT_FALSE(hub->sessions().contains(spare));
    EXPECT_FALSE(spare->bridge().didStartProcess);
    EXPECT_FALSE(spare->bridge().isRunning());
    EXPECT_EQ(spare->workerExecutablePath(), home.toolPath("claude"));
    QCoreApplication::processEvents();
    // Another turn must keep the same object: preparing a spare while one is waiting may not
    // replace it.
    EXPECT_EQ(hub->spare(), spare);

    // Launching saved nothing: no preferences file, no secret.
    EXPECT_FALSE(QFile::exists(home.preferencesPath()));
    // NotFound is checked as a status of its own, so a store that failed to answer would not pass
    // for one that holds no token.
    EXPECT_EQ(home.secrets().readNow(QString::fromLatin1(TelegramSettingsStore::kTokenAccount)).status,
              SecretStatus::NotFound);
    // Repeated after the event loop has run, because making the spare must not count as a visit.
    EXPECT_TRUE(hub->navBack().isEmpty());
}

TEST(HubPresence, FirstTickAfterFiveSecondsDoesNothingWhileNotConnected) {
    // The dashboard backend is a local server, so any attempt would show.
    test::LocalHttpServer backend;
    // Made after the backend and therefore destroyed before it, as is the hub, so the server is
    // there for as long as the hub could try to reach it.
    HubHome home;
    // Stored before launch, so the hub has the local address from its start and an early
    // connection attempt would reach this server too.
    home.preferences().setString(QString::fromLatin1(DashboardEndpoint::kBackendAddressKey), backend.baseAddress());
    std::unique_ptr<SessionStore> hub = home.launch();

    QTimer *presence = SessionStoreTestAccess::presenceTimer(*hub);
    ASSERT_NE(presence, nullptr);
    EXPECT_EQ(presence->interval(), 5000);
    EXPECT_TRUE(presence->isActive());
    int ticks = 0;
    // Qt calls slots in the order they were connected, so by the time this counter goes up, direct
    // handlers connected to the timer during launch have already run.
    QObject::connect(presence, &QTimer::timeout, [&] { ++ticks; });
    // The limit of 15000 ms is three intervals of 5000 ms, which leaves a slow machine room for a
    // late first tick.
    ASSERT_TRUE(waitUntil([&] { return ticks > 0; }, 15000));
    // Gives work queued by the tick a turn before the zero counts are checked; without it an
    // attempt put off to the next turn would be missed.
    QCoreApplication::processEvents();
    EXPECT_EQ(backend.connectionCount(), 0);
    EXPECT_EQ(hub->remote().messageCount(), 0);
    EXPECT_TRUE(hub->remote().feed().isEmpty());
    EXPECT_EQ(hub->remote().state().kind, RemoteConnector::State::Kind::disconnected);
}

TEST(HubLaunch, SavedSettingsAreReadBackAndBadOnesFallBack) {
    // An empty optional leaves its key unwritten, which is different from writing a default.
    // Provider and alerts are raw JSON values so that a row can store the wrong type, such as the
    // number 3 for a provider.
    struct Row {
        const char *name;
        std::optional<QString> appearance;
        std::optional<QJsonValue> provider;
        std::optional<QJsonValue> alerts;
        std::optional<bool> onboarded;
        AppAppearance expectedAppearance;
        QString expectedProvider;
        bool expectedAlerts;
        bool expectedOnboarding;
    };
    // "Dark" falls back to system although "dark" is accepted, so names are matched by case. A bad
    // value affects its own setting only, and a missing onboarded flag counts as not onboarded,
    // which shows the onboarding.
    const QList<Row> rows = {
        {"all stored", QString("dark"), QJsonValue("codex"), QJsonValue(false), true, AppAppearance::dark, "codex",
         false, false},
        {"light, gemini", QString("light"), QJsonValue("gemini"), QJsonValue(true), false, AppAppearance::light,
         "gemini", true, true},
        {"unknown names", QString("Dark"), QJsonValue("cursor"), std::nullopt, std::nullopt, AppAppearance::system,
         "claude", true, true},
        {"wrong types", std::nullopt, QJsonValue(3), QJsonValue("no"), std::nullopt, AppAppearance::system, "claude",
         true, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new home for each row keeps one row's stored settings from reaching the next.
        HubHome home;
        Preferences &preferences = home.preferences();
        if (row.appearance) {
            preferences.setString(SessionStore::kAppearance, *row.appearance);
        }
        if (row.provider) {
            preferences.setJson(SessionStore::kProvider, *row.provider);
        }
        if (row.alerts) {
            preferences.setJson(SessionStore::kAlertsEnabled, *row.alerts);
        }
        if (row.onboarded) {
            preferences.setBool(SessionStore::kHasOnboarded, *row.onboarded);
        }
        // Everything must be stored by now, since the checks below look at what the launch itself
        // made of the preferences.
        std::unique_ptr<SessionStore> hub = home.launch();
        EXPECT_EQ(hub->appearance(), row.expectedAppearance);
        EXPECT_EQ(hub->provider().id, row.expectedProvider);
        EXPECT_EQ(hub->alertsEnabled(), row.expectedAlerts);
        EXPECT_EQ(hub->onboardingVisible(), row.expectedOnboarding);
        EXPECT_TRUE(hub->homeVisible());
        // The first session works with the chosen tool's detected path.
        EXPECT_EQ(hub->sessions().first()->workerExecutablePath(), home.toolPath(row.expectedProvider));
        EXPECT_EQ(hub->sessions().first()->workerProvider().id, row.expectedProvider);
    }
}

TEST(HubDetection, TheThoroughDetectionReplacesTheQuickOne) {
    // A codex that identifies itself once only: the quick detection at
    // launch finds it, the thorough one that follows does not.
    HubHome home;
    // The script leaves a marker file in the home on its first run and then answers as codex.
    // Later runs find the marker and exit with 1, so exactly one probe succeeds. Anything that ran
    // codex before the launch would use that probe up.
    home.rewriteTool("codex", "probes=\"$HOME/codex-probes\"\n"
                              "if [ -e \"$probes\" ]; then exit 1; fi\n"
                              ": > \"$probes\"\n" +
                                  test::identityAnswers("codex"));
    std::unique_ptr<SessionStore> hub = home.launch();
    // Fixes the position the rest of the test relies on: index 1 is codex, with claude before it
    // and gemini after it.
    ASSERT_EQ(hub->detections().at(1).provider.id, "codex");
    EXPECT_EQ(hub->detections().at(1).path, home.toolPath("codex"));

    // Connected after launch, so the quick detection is not counted and the single change expected
    // below belongs to the thorough one.
    int detectionChanges = 0;
    QObject::connect(hub.get(), &SessionStore::detectionsChanged, [&] { ++detectionChanges; });
    ASSERT_TRUE(waitUntil([&] { return !hub->detections().at(1).path; }, 20000));
    // The results are announced once as a whole, not once per tool.
    EXPECT_EQ(detectionChanges, 1);
    EXPECT_EQ(hub->detections().at(0).path, home.toolPath("claude"));
    EXPECT_EQ(hub->detections().at(2).path, home.toolPath("gemini"));
}

TEST_F(HubTest, ObservingForwardsEverySessionNoticeOnce) {
    TerminalViewModel *first = hub->sessions().first();
    int changes = 0;
    QObject::connect(hub.get(), &SessionStore::changed, [&] { ++changes; });
    first->setGoal(QStringLiteral("ship it"));
    EXPECT_EQ(changes, 1);
    // Flipping the current value makes this a real change whatever the default is.
    first->setIncrementalMode(!first->incrementalMode());
    EXPECT_EQ(changes, 2);

    // A second observe replaces the subscription instead of adding one.
    SessionStoreTestAccess::observe(*hub, first);
    // One subscription per session is the rule. If observe() added a second one, the next
    // setGoal() would be forwarded twice and `changes` would go from 2 to 4 instead of 3.
    EXPECT_EQ(SessionStoreTestAccess::subscriptionCount(*hub), 1);
    first->setGoal(QStringLiteral("ship it twice"));
    EXPECT_EQ(changes, 3);
}

TEST_F(HubTest, AutonomousModeAndConnectorChangesReachTheViewsOnALaterTurn) {
    int changes = 0;
    QObject::connect(hub.get(), &SessionStore::changed, [&] { ++changes; });
    hub->afk().setInstruction(QStringLiteral("finish the parser"));
    // Still zero straight after the call: the notice is queued, not sent from inside
    // setInstruction(). Session notices differ, as the test above sees them before the setter
    // returns.
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(waitUntil([&] { return changes == 1; }));
}

// ===== sessions =====

TEST(HubTitles, FirstFreeNumberAfterThePrefix) {
    struct Row {
        QStringList existing;
        QString expected;
    };
    // A title takes a number only if the text after "Terminal " reads wholly as one. "+2" blocks 2
    // and "01" blocks 1, while "1a", an empty rest and a number too large to hold block nothing.
    // With 1 and 3 taken, the search from 1 stops at 2. Prefix case and leading spaces count as
    // well.
    const QList<Row> rows = {
        {{}, "Terminal 1"},
        {{"Terminal 1", "Terminal 3"}, "Terminal 2"},
        {{"Terminal 2"}, "Terminal 1"},
        {{"Terminal 1a"}, "Terminal 1"},
        {{"Terminal 1", "Terminal +2"}, "Terminal 3"},
        {{"Terminal ", "Terminal", "terminal 1", " Terminal 1"}, "Terminal 1"},
        {{"Terminal 1", "Terminal 2", "My shell"}, "Terminal 3"},
        {{"Terminal 1", "Terminal 99999999999999999999"}, "Terminal 2"},
        {{"Terminal 01", "Terminal -1"}, "Terminal 2"},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(SessionStore::nextTitle(row.existing), row.expected) << row.existing.join(" | ").toStdString();
    }
}

TEST_F(HubTest, NewSessionTakesTheSpareAndPreparesAnother) {
    korvane::test::PretendBuiltScreens screens;
    // The spare comes on a later turn of the event loop, so without this wait newSession() could
    // make a fresh session and the identity check below would fail.
    ASSERT_TRUE(waitUntil([&] { return hub->spare() != nullptr; }));
    TerminalViewModel *spare = hub->spare();
    const QUuid firstID = idOf(0);
    // Turned on so that its being off afterwards shows that opening a session closes the switcher.
    hub->setSwitcherVisible(true);

    TerminalViewModel *opened = hub->newSession();
    // Compares pointers: the prepared object itself joins the list, it is not copied or rebuilt.
    EXPECT_EQ(opened, spare);
    // Taking the spare leaves none until the event loop runs again, so a second newSession() in
    // the same turn has to manage without one.
    EXPECT_EQ(hub->spare(), nullptr);
    EXPECT_EQ(opened->title(), "Terminal 2");
    EXPECT_EQ(hub->sessions().last(), opened);
    EXPECT_EQ(hub->activeID(), opened->id());
    EXPECT_EQ(hub->navBack(), QList<QUuid>{firstID});
    EXPECT_FALSE(hub->switcherVisible());
    EXPECT_EQ(opened->workerExecutablePath(), home.toolPath("claude"));
    EXPECT_TRUE(SessionStoreTestAccess::isSubscribed(*hub, opened->id()));

    ASSERT_TRUE(waitUntil([&] { return hub->spare() != nullptr; }));
    EXPECT_NE(hub->spare(), opened);

    // Without a spare a fresh session is made.
    TerminalViewModel *another = hub->newSession();
    // The call above used up the spare and no event has been processed since, so this one takes
    // the path without a spare. Waiting between the two calls would lose that case.
    TerminalViewModel *third = hub->newSession();
    EXPECT_NE(another, third);
    EXPECT_EQ(titles(), QStringList({"Terminal 1", "Terminal 2", "Terminal 3", "Terminal 4"}));
}

// A shell a write starts before its terminal is shown starts at the size of
// the terminal shown now, which is the size its own view will have.
TEST_F(HubTest, ANewSessionsTerminalTakesTheSizeOfTheOneShown) {
    TerminalViewModel *shown = hub->active();
    TerminalViewModel *before = hub->newSession();
    // The active session has no running shell yet, so its size is not passed on and the new
    // terminal keeps 80 columns.
    EXPECT_EQ(before->bridge().terminal().cols(), 80) << "no shell runs to take the size from";
    // newSession() made the new session active. The first one has to be active again, because the
    // size is taken from the active session's terminal.
    hub->select(shown->id());
    // Rows come first: 40 rows by 132 columns. Neither is likely to be mistaken for a default, so
    // a match below shows the size was carried over.
    shown->bridge().terminal().resize(40, 132);
    // The size counts only while a shell runs in the terminal shown, so the shell is started
    // before the next session is opened.
    shown->bridge().startShellIfNeeded();

    TerminalViewModel *opened = hub->newSession();
    EXPECT_EQ(opened->bridge().terminal().rows(), 40);
    EXPECT_EQ(opened->bridge().terminal().cols(), 132);
    EXPECT_EQ(opened->bridge().shellProcessID(), 0) << "sized, not started";
    // The first write is what starts this shell. The size had to be right before this point, since
    // no view has been shown to correct it.
    test::typed(opened->bridge()).send(QStringLiteral("true"));
    EXPECT_GT(opened->bridge().shellProcessID(), 0) << "the write started it";
    // Two shells are running by now, the shown session's and the one the write started, so they
    // are ended before the fixture is torn down.
    hub->shutdownAll();
}

TEST_F(HubTest, ClosedNumberIsReusedAndRenamedSessionsDoNotCount) {
    openUntil(3);
    hub->sessions().at(2)->setTitle(QStringLiteral("build server"));
    // Leaves "Terminal 2" and "build server". The lowest free number is then 1, and after that 3,
    // because the renamed session gave its number up.
    hub->closeSession(idOf(0));
    EXPECT_EQ(hub->newSession()->title(), "Terminal 1");
    EXPECT_EQ(hub->newSession()->title(), "Terminal 3");
}

TEST(HubClose, SuccessorOfAClosedSession) {
    struct Row {
        const char *name;
        int active; // index in A, B, C
        int closed; // index in A, B, C; -1: an id no session has
        QString left;
        QChar nowActive;
        bool closedInBack; // the closed id was recorded in the back history
    };
    // When the active session closes, the one before it takes over, or the new first one if there
    // was none before: closing C gives B, B gives A, and A gives B. Closing another session or an
    // unknown id leaves the active one alone.
    const QList<Row> rows = {
        {"active last closed", 2, 2, "AB", u'B', true},  {"other closed", 1, 0, "BC", u'B', false},
        {"active first closed", 0, 0, "BC", u'B', true}, {"active middle closed", 1, 1, "AC", u'A', true},
        {"unknown id", 1, -1, "ABC", u'B', false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        HubHome home;
        std::unique_ptr<SessionStore> hub = home.launch();
        hub->newSession();
        hub->newSession();
        // A copy of the list from before the close, so that letters keep their meaning. `letter`
        // reads ids through these pointers, which works after closeSession() only because deletion
        // is put off; do not call it after the wait at the end of the loop.
        QList<TerminalViewModel *> abc = hub->sessions();
        const auto letter = [&](const QUuid &id) {
            for (int i = 0; i < abc.size(); ++i) {
                if (abc[i]->id() == id) {
                    return QChar(char16_t(u'A' + i));
                }
            }
            return QChar(u'?');
        };
        hub->select(abc[row.active]->id());
        // Taken after the selection, which may itself add an entry. With B selected while C was
        // active it holds A, B, C.
        const QList<QUuid> backBefore = hub->navBack();
        const QUuid closedID = row.closed >= 0 ? abc[row.closed]->id() : QUuid::createUuid();
        // A QPointer turns null when its object is deleted, which lets the test watch for the
        // deletion. For the unknown id it is null from the start and the last block is skipped.
        QPointer<TerminalViewModel> closed = row.closed >= 0 ? abc[row.closed] : nullptr;

        hub->closeSession(closedID);
        QString left;
        for (const TerminalViewModel *session : hub->sessions()) {
            left.append(letter(session->id()));
        }
        EXPECT_EQ(left, row.left);
        EXPECT_EQ(letter(hub->activeID()), row.nowActive);
        EXPECT_EQ(hub->active()->id(), hub->activeID());
        // Moving off a closed active session is recorded like any other move, so the dead id ends
        // the back history. The emptiness check comes first because last() needs a non-empty list.
        EXPECT_EQ(!hub->navBack().isEmpty() && hub->navBack().last() == closedID, row.closedInBack);
        if (!row.closedInBack) {
            // Closing another session leaves the history untouched, even where it holds the closed
            // id: A stays in it after A is closed, and goBack() skips it later.
            EXPECT_EQ(hub->navBack(), backBefore);
        }
        if (closed) {
            // Unsubscribing and stopping take effect at once, while the object still exists. Only
            // the deletion waits for the event loop.
            EXPECT_FALSE(SessionStoreTestAccess::isSubscribed(*hub, closedID));
            EXPECT_FALSE(closed->bridge().isRunning());
            // Deleted once the views had their turn.
            EXPECT_TRUE(waitUntil([&] { return closed.isNull(); }));
        }
    }
}

TEST_F(HubTest, ClosingTheLastSessionLeavesThePlaceholder) {
    ASSERT_TRUE(waitUntil([&] { return hub->spare() != nullptr; }));
    QPointer<TerminalViewModel> spare = hub->spare();
    const QUuid onlyID = idOf(0);

    // An unknown id must not trigger the handling of the last session, even with just one open.
    hub->closeSession(QUuid::createUuid());
    EXPECT_EQ(hub->sessions().size(), 1);

    hub->closeSession(onlyID);
    EXPECT_TRUE(hub->sessions().isEmpty());
    // The active id keeps naming the closed session, so from here on it matches nothing in the
    // list, and active() has to supply the placeholder.
    EXPECT_EQ(hub->activeID(), onlyID);
    // The spare goes together with the last session. The hub lets go of it at once, and the object
    // is deleted on a later turn.
    EXPECT_EQ(hub->spare(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return spare.isNull(); }));
    EXPECT_FALSE(SessionStoreTestAccess::isSubscribed(*hub, onlyID));

    TerminalViewModel *placeholder = hub->active();
    ASSERT_NE(placeholder, nullptr);
    EXPECT_NE(placeholder->id(), onlyID);
    // A second call returns the same placeholder, so views that ask repeatedly do not each get a
    // new object.
    EXPECT_EQ(hub->active(), placeholder);
    EXPECT_FALSE(SessionStoreTestAccess::isSubscribed(*hub, placeholder->id()));
    // The hub opens nothing by itself and prepares no spare for an empty list.
    QCoreApplication::processEvents();
    // Called directly as well, to show that the empty list itself prevents a spare and not merely
    // that nobody asked for one.
    hub->prewarmSpare();
    EXPECT_EQ(hub->spare(), nullptr);
    EXPECT_TRUE(hub->sessions().isEmpty());

    TerminalViewModel *reopened = hub->newSession();
    // Numbering looks at the open list only. That list is empty, so it starts again at 1 whatever
    // the placeholder is called.
    EXPECT_EQ(reopened->title(), "Terminal 1");
    EXPECT_NE(reopened, placeholder);
    EXPECT_EQ(hub->active(), reopened);
    EXPECT_TRUE(waitUntil([&] { return hub->spare() != nullptr; }));
}

// ===== navigation =====

TEST(HubNavigation, BackAndForward) {
    // Each row starts with A, B, C opened in that order (C active, back
    // holding A then B) and runs its steps: "<" back, ">" forward, a letter
    // selects that session, "xB" closes B.
    struct Row {
        const char *name;
        QStringList steps;
        QChar active;
        QString back;
        QString forward;
    };
    // Both histories read from the oldest entry to the next one to use. Two steps back from C
    // leave "CB" ahead, so forward reaches B first. Closed ids stay recorded until a step meets
    // them: after "xB" and "xA", going back drops both, finds nothing, and C stays active with no
    // forward entry.
    const QList<Row> rows = {
        {"opened", {}, u'C', "AB", ""},
        {"back", {"<"}, u'B', "A", "C"},
        {"back twice", {"<", "<"}, u'A', "", "CB"},
        {"back twice, forward", {"<", "<", ">"}, u'B', "A", "C"},
        {"select empties forward", {"<", "<", "C"}, u'C', "A", ""},
        {"back at the start", {"<", "<", "<"}, u'A', "", "CB"},
        {"forward at the end", {">"}, u'C', "AB", ""},
        {"closed id skipped", {"xB", "<"}, u'A', "", "C"},
        {"closed ids skipped to the end", {"xB", "xA", "<"}, u'C', "", ""},
        {"closed forward id skipped", {"<", "<", "xB", ">"}, u'C', "A", ""},
        // Back lands on the id already active (B stood between two visits
        // of A): nothing moves, and the next selection is still recorded.
        {"back onto the active id", {"A", "B", "A", "xB", "<", "C"}, u'C', "ABCA", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        HubHome home;
        std::unique_ptr<SessionStore> hub = home.launch();
        hub->newSession();
        hub->newSession();
        // Filled before any step runs, so closed sessions can still be spelled and selected by
        // letter.
        std::map<QUuid, QChar> names;
        std::map<QChar, QUuid> ids;
        for (int i = 0; i < 3; ++i) {
            names[hub->sessions()[i]->id()] = QChar(char16_t(u'A' + i));
            ids[QChar(char16_t(u'A' + i))] = hub->sessions()[i]->id();
        }
        for (const QString &step : row.steps) {
            if (step == "<") {
                hub->goBack();
            } else if (step == ">") {
                // Tested before the letters, as are "<" and the "x" prefix; session letters are
                // capitals, so no step can be read two ways.
                hub->goForward();
            } else if (step.startsWith(u'x')) {
                hub->closeSession(ids[step.at(1)]);
            } else {
                hub->select(ids[step.at(0)]);
            }
        }
        const auto spelled = [&](const QList<QUuid> &list) {
            QString text;
            for (const QUuid &id : list) {
                text.append(names[id]);
            }
            return text;
        };
        EXPECT_EQ(names[hub->activeID()], row.active);
        EXPECT_EQ(spelled(hub->navBack()), row.back);
        EXPECT_EQ(spelled(hub->navForward()), row.forward);
    }
}

TEST_F(HubTest, BackHistoryKeepsTheNewestHundred) {
    openUntil(2);
    // Starts with the entry that opening the second session made, so the expected list covers the
    // whole history and not only the moves below.
    QList<QUuid> recorded = hub->navBack();
    for (int move = 0; move < 150; ++move) {
        const QUuid previous = hub->activeID();
        // The second session is active at first and move 0 selects the first, so each of the 150
        // moves changes the active session. With the starting entry that makes 151 recorded ids,
        // well past the limit.
        hub->select(idOf(move % 2));
        if (hub->activeID() != previous) {
            recorded.append(previous);
        }
    }
    ASSERT_GT(recorded.size(), SessionStore::kNavHistoryLimit);
    EXPECT_EQ(hub->navBack().size(), SessionStore::kNavHistoryLimit);
    // The oldest entries are dropped and the order is kept. With a limit of 100 the history equals
    // the recorded ids from position 51 on.
    EXPECT_EQ(hub->navBack(), recorded.mid(recorded.size() - SessionStore::kNavHistoryLimit));
}

TEST_F(HubTest, ActiveIDWrittenByAViewIsRecordedLikeASelection) {
    openUntil(2);
    int activeChanges = 0;
    QObject::connect(hub.get(), &SessionStore::activeIDChanged, [&] { ++activeChanges; });
    hub->setActiveID(idOf(0));
    EXPECT_EQ(activeChanges, 1);
    // The first entry came from opening the second session, the second from this write, which left
    // that session.
    EXPECT_EQ(hub->navBack(), QList<QUuid>({idOf(0), idOf(1)}));
    // Writing the value it already has gives no signal and no entry, so a view that writes back
    // what it was told cannot fill the history.
    hub->setActiveID(idOf(0));
    EXPECT_EQ(activeChanges, 1);
    EXPECT_EQ(hub->navBack().size(), 2);
}

TEST_F(HubTest, SelectingAnUnknownIDLeavesTheSwitcherOpen) {
    korvane::test::PretendBuiltScreens screens;
    hub->setSwitcherVisible(true);
    hub->select(QUuid::createUuid());
    EXPECT_TRUE(hub->switcherVisible());
    EXPECT_EQ(hub->activeID(), idOf(0));
    openUntil(2);
    // Turned on again because openUntil() opened a session, which closes the switcher. Without
    // this the check below would pass whatever select() did.
    hub->setSwitcherVisible(true);
    hub->select(idOf(0));
    EXPECT_FALSE(hub->switcherVisible());
    EXPECT_EQ(hub->activeID(), idOf(0));
}

TEST(HubCycling, IndexArithmetic) {
    struct Row {
        int index;
        int count;
        bool forward;
        std::optional<int> expected;
    };
    // Both ends wrap: one back from 0 of 3 is 2, which a plain remainder would miss, since -1 % 3
    // is -1 in C++. There is no result with fewer than two sessions or with an index outside the
    // list, such as the -1 that indexOf() gives for an id it cannot find.
    const QList<Row> rows = {
        {0, 3, true, 1},
        {2, 3, true, 0},
        {0, 3, false, 2},
        {1, 3, false, 0},
        {0, 1, true, std::nullopt},
        {0, 0, true, std::nullopt},
        {-1, 3, true, std::nullopt},
        {3, 3, false, std::nullopt},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(SessionStore::cycledIndex(row.index, row.count, row.forward), row.expected)
            << row.index << " of " << row.count << (row.forward ? " forward" : " backward");
    }
}

TEST_F(HubTest, CyclingWrapsAndNeedsTwoSessions) {
    // With one session there is nowhere to go: nothing is selected and no visit is recorded.
    hub->cycle(true);
    EXPECT_EQ(hub->activeID(), idOf(0));
    EXPECT_TRUE(hub->navBack().isEmpty());
    openUntil(3);
    // The last of three is active after openUntil(), so one step forward wraps to the first, and
    // the step back below wraps to the last again.
    hub->cycle(true);
    EXPECT_EQ(hub->activeID(), idOf(0));
    hub->cycle(false);
    EXPECT_EQ(hub->activeID(), idOf(2));
}

TEST(HubReorder, MoveBeforeTarget) {
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
    const QUuid stranger = QUuid::createUuid();
    const QList<QUuid> abc{a, b, c};
    // The moved id is taken out first and then put in front of the target: a leaves b, c and goes
    // before c, giving b, a, c.
    EXPECT_EQ(SessionStore::reordered(abc, a, c), QList<QUuid>({b, a, c}));
    EXPECT_EQ(SessionStore::reordered(abc, c, a), QList<QUuid>({c, a, b}));
    // a already stands before b, so the order stays the same, yet a list is returned. No result is
    // kept for moving an id onto itself or for an id that is not in the list.
    EXPECT_EQ(SessionStore::reordered(abc, a, b), QList<QUuid>({a, b, c}));
    EXPECT_EQ(SessionStore::reordered(abc, b, b), std::nullopt);
    EXPECT_EQ(SessionStore::reordered(abc, stranger, b), std::nullopt);
    EXPECT_EQ(SessionStore::reordered(abc, a, stranger), std::nullopt);
}

TEST_F(HubTest, MovesReorderTheListOnlyAndIgnoreUnknownIDs) {
    openUntil(3);
    // Taken before the first move, so A, B and C go on naming the same sessions while their
    // positions change.
    const std::map<QUuid, QChar> names = letters();
    const QUuid active = hub->activeID();
    const QList<QUuid> back = hub->navBack();
    int listChanges = 0;
    QObject::connect(hub.get(), &SessionStore::sessionsChanged, [&] { ++listChanges; });
    const auto order = [&] {
        QList<QUuid> ids;
        for (const TerminalViewModel *session : hub->sessions()) {
            ids.append(session->id());
        }
        return spelled(ids, names);
    };

    hub->moveSession(idOf(0), idOf(2));
    EXPECT_EQ(order(), "BAC");
    EXPECT_EQ(listChanges, 1);
    // These three calls have nothing to move. They must leave the order alone and also send no
    // sessionsChanged, which the count below checks.
    hub->moveSession(idOf(1), idOf(1));
    hub->moveSession(QUuid::createUuid(), idOf(1));
    hub->moveSessionToEnd(QUuid::createUuid());
    EXPECT_EQ(order(), "BAC");
    EXPECT_EQ(listChanges, 1);
    // Position 0 now holds B, because of the first move, so sending it to the end turns BAC into
    // ACB.
    hub->moveSessionToEnd(idOf(0));
    EXPECT_EQ(order(), "ACB");
    EXPECT_EQ(hub->activeID(), active);
    EXPECT_EQ(hub->navBack(), back);
    // Titles travel with their sessions and are not renumbered by position: A, C, B still read 1,
    // 3, 2.
    EXPECT_EQ(titles(), QStringList({"Terminal 1", "Terminal 3", "Terminal 2"}));
}

// ===== past goals =====

TEST_F(HubTest, APastGoalReopensInANewGoalTerminalWaitingToBeStarted) {
    // Set explicitly so that finding Home hidden afterwards is the work of reopenGoalFromHome()
    // and does not depend on how the launch left it.
    hub->setHomeVisible(true);
    const qsizetype open = hub->sessions().size();
    // The values are matched to the record's fields by position, so a change in the order of those
    // fields has to be followed here.
    const GoalRecord past{QUuid::createUuid(),
                          "make the checkout work",
                          GoalRecord::Outcome::Stalled,
                          4,
                          60,
                          "3/5 tests passing",
                          {},
                          json::referenceSeconds(QDateTime::currentDateTimeUtc())};
    hub->reopenGoalFromHome(past);
    EXPECT_FALSE(hub->homeVisible());
    ASSERT_EQ(hub->sessions().size(), open + 1);
    TerminalViewModel *reopened = hub->sessions().last();
    EXPECT_EQ(hub->activeID(), reopened->id());
    EXPECT_EQ(reopened->mode(), AppMode::goal);
    EXPECT_EQ(reopened->goal(), "make the checkout work");
    // The goal text is filled in but not running: reopening a past goal must not start any work
    // until the user starts it.
    EXPECT_FALSE(reopened->goalActive());
}
