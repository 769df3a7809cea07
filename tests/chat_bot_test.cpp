// The chat bot at work: the link between the hub and a Bot API of the
// test's own, and the hub's answers over real shells and real X windows.
#include "Models/HarnessReceiver.h"
#include "Models/SessionStore.h"
#include "Models/TelegramLink.h"
#include "Models/TerminalBridge.h"
#include "Services/HarnessNotifications.h"
#include "Services/NotificationBus.h"
#include "Services/ProcFS.h"
#include "Services/RuntimeDirectory.h"
#include "Services/ShellQuote.h"
#include "Services/TelegramBridge.h"
#include "support/FakeAgentScenario.h"
#include "support/FakeBotApi.h"
#include "support/HubHome.h"
#include "support/PrivateXvfb.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironment.h"
#include "support/StartedShell.h"
#include "support/TypedKeys.h"
#include "support/WaitUntil.h"
#include "support/XcbTestWindows.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace korvane;
using namespace std::chrono_literals;
using test::FakeBotApi;
using test::waitUntil;

namespace {

// The tests share this token and one chat ID. The invalid-configuration test keeps the token and
// sets only the chat to 0, so its refusal can come from nothing but the chat.
const QString kToken = QStringLiteral("7301948265:AAH-test_token_value");
constexpr qint64 kChat = 424242;
// Base of the link's pauses, kept tiny so that back-off can be measured in real time: the seven
// pauses between eight failures add up to 1+2+4+8+16+30+30 = 91 units, or 1820 ms.
constexpr std::chrono::milliseconds kUnit = 20ms;

// A file that can't be opened reads as an empty string, the same as an empty file. Waits can
// therefore poll for the expected content from before the shell has created the file, and also
// ride out the moment when a redirect has created it but nothing is written yet.
QString readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A hub whose chat-bot settings point at the fake Bot API, with short waits.
class ChatBot : public ::testing::Test {
protected:
    void SetUp() override {
        // The address is looked up when connecting, not fixed at launch: the https test below
        // replaces it after this set-up and still sees its own value used. It has to be in place
        // before any test calls connectTelegram.
        home.preferences().setString(QString::fromLatin1(TelegramBridge::kApiBaseKey), api.baseAddress());
        hub = home.launch();
        hub->setTelegramConfig({kToken, kChat, false});
        // The 600 ms is the delay between the reply to "new" and the typing of its command. The
        // test of "new" has the same number written into its checks, so the two must change
        // together.
        hub->setTelegramLinkTiming({kUnit, kUnit, 600ms, 5});
        // Every status the link has shown, in order: a status lasts only
        // until the next poll, so a wait that samples the current one can
        // miss it on a busy machine; one shown stays in this list.
        QObject::connect(hub.get(), &SessionStore::telegramLastEventChanged, &watching,
                         [this] { events.append(hub->telegramLastEvent()); });
    }

    void TearDown() override {
        // The hub must be gone before the members are destroyed. Members die in reverse order of
        // declaration, so `events` would go first, and a status change during the hub's shutdown
        // would then append to a dead list.
        hub->shutdownAll();
        hub.reset();
    }

    // Connects and waits for the greeting.
    void connectAndListen() {
        hub->connectTelegram();
        // A fatal assertion in a helper returns only from the helper, so after a timeout here the
        // calling test still carries on. By the time the status is reached the greeting has been
        // sent, which is why later tests count it as the first text to the chat.
        ASSERT_TRUE(waitUntil([&] { return hub->telegramLastEvent() == TelegramLink::kListening; }));
    }

    // Sends a message from the allowed chat; the reply that came back.
    QString ask(const QString &message) {
        // The count is taken before the message is queued, so a quick reply can't be mistaken for
        // an old one. This works only with one question outstanding at a time: a late second text
        // from an earlier command would be returned as the answer to this one.
        const qsizetype before = api.textsTo(kChat).size();
        api.queue(kChat, message);
        EXPECT_TRUE(waitUntil([&] { return api.textsTo(kChat).size() > before; })) << message.toStdString();
        // On a timeout the index is past the end and value() gives an empty string instead of
        // asserting, so the caller's comparison fails in the ordinary way. For a photo, the text
        // returned is its caption.
        return api.textsTo(kChat).value(before);
    }

    // Gives the session a terminal view, which starts its shell.
    // The session's shell, started with no view, at its prompt.
    void startShell(TerminalViewModel *session) {
        ASSERT_TRUE(test::startShell(*session, session->bridge().shellPath));
    }

    // Takes the number a chat user would send. It is a position and not an identity: once terminal
    // 2 of three is closed, session(2) is the one named "Terminal 3". An index out of range trips
    // the assertion in at().
    TerminalViewModel *session(int oneBased) const { return hub->sessions().at(oneBased - 1); }

    FakeBotApi api;
    test::HubHome home;
    std::unique_ptr<SessionStore> hub;
    QTemporaryDir dir;
    QObject watching;
    // Entry 0 is the "Connecting…" status, because the connection is made in SetUp before any test
    // connects. The drain test depends on this when it matches entry n with failure n.
    QStringList events;
};

// ===== the link =====

TEST(ChatBotLinkTiming, FailedRequestsWaitLongerUpToThirtyUnits) {
    // The pause doubles with each failure, 2^(n-1) units, and is capped at 30: the fifth gives 16,
    // the sixth would give 32 and is cut to 30. The case of 40 makes sure a long outage stays at
    // the cap, where plain doubling would have outgrown a 32-bit integer.
    const std::vector<std::pair<int, int>> cases{{1, 1}, {2, 2}, {3, 4}, {4, 8}, {5, 16}, {6, 30}, {7, 30}, {40, 30}};
    for (const auto &[failures, units] : cases) {
        EXPECT_EQ(TelegramLink::pauseAfterFailures(failures, 1000ms), std::chrono::milliseconds(units * 1000))
            << failures;
    }
}

TEST_F(ChatBot, ABotApiAddressThatWouldCarryTheTokenInTheClearIsNotUsed) {
    // Changed after the hub was launched, so this also shows that the address is checked at
    // connect time. The refusal comes at once, with no event loop run in between.
    home.preferences().setString(QString::fromLatin1(TelegramBridge::kApiBaseKey), "http://bots.example.com");
    hub->connectTelegram();
    EXPECT_FALSE(hub->telegramConnected());
    EXPECT_EQ(hub->telegramLastEvent(), "Invalid config: the Bot API address must use https.");
}

TEST_F(ChatBot, TheHarnessNoticeConnectsGreetsOnceAndSkipsWhatWasSentBefore) {
    // Both messages are waiting before the link exists, so they form the backlog. "new" is the
    // telling one: had it been run, there would be a second session at the end.
    api.queue(kChat, QStringLiteral("new"));
    api.queue(kChat, QStringLiteral("list"));
    new HarnessReceiver(*hub);
    NotificationBus::shared().post(QString(harness::korvaneConnectTelegram));
    EXPECT_TRUE(hub->telegramConnected());
    // Read straight after the post with no wait between, so the notice has to be handled within
    // post() itself. Delivery through the event loop would fail here.
    EXPECT_EQ(hub->telegramLastEvent(), QStringLiteral("Connecting\u2026"));
    ASSERT_TRUE(waitUntil([&] { return hub->telegramLastEvent() == TelegramLink::kListening; }));

    ASSERT_EQ(api.sent().size(), 1);
    const QStringList greeting = api.sent().first().text.split(u'\n');
    EXPECT_EQ(greeting, QStringList({
                            "\U0001F5A5 Korvane bridge connected.",
                            "",
                            "Flow:",
                            "1. list \u2014 show terminals",
                            "2. select N (or just send N) \u2014 pick one",
                            "3. monitor \u2014 see its latest output",
                            "4. > <cmd> \u2014 send a command to it",
                            "",
                            "Also:",
                            "\u2022 screenshot \u2014 photo of the app it's working on",
                            "  (screenshot <app> for a specific one \u00B7 screenshot list)",
                            "\u2022 N> <cmd> \u2014 run in terminal N directly",
                            "\u2022 read N / monitor N \u2014 read a specific terminal",
                            "\u2022 new [cmd] \u2014 open a terminal (optionally run a command)",
                            "\u2022 status \u2014 terminals + supervisor overview",
                            "",
                            "monitor gives a short summary when Claude is running, else the last output.",
                        }));
    EXPECT_EQ(api.sent().first().chatID, kChat);

    // A second connect while connected starts nothing.
    hub->connectTelegram();
    // This round trip does double duty: it shows that the first connection still works, and it
    // gives a second greeting or a late backlog answer time to arrive before the counts below are
    // taken.
    EXPECT_EQ(ask(QStringLiteral("status")), QStringLiteral("\U0001F5A5 1 terminal(s)"));
    EXPECT_EQ(api.textsTo(kChat).size(), 2) << "no second greeting, and the backlog never ran";
    EXPECT_EQ(hub->sessions().size(), 1);
    const QList<QByteArray> requests = api.updateRequests();
    // A drain is recognised by its request having no query string, while ordinary polls carry one.
    // Exactly one such request means the second connect did not drain again.
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const QByteArray &t) { return !t.contains('?'); }), 1)
        << "one drain";
    EXPECT_EQ(ask(QStringLiteral("help")), api.sent().first().text);
}

TEST_F(ChatBot, NothingIsPolledBeforeADrainSucceeded) {
    api.queue(kChat, QStringLiteral("new"));
    api.setRefusing(true);
    hub->connectTelegram();
    // The wait looks through the recorded history and not at the current status, which may already
    // have moved on to the third failure by the time it is sampled.
    ASSERT_TRUE(waitUntil([&] { return events.contains(TelegramLink::reconnectingStatus(2)); }))
        << events.join(u'|').toStdString();
    api.setRefusing(false);
    ASSERT_TRUE(waitUntil([&] { return events.contains(TelegramLink::kListening); }))
        << events.join(u'|').toStdString();

    // Until the drain got through, the link did nothing but count failures.
    const qsizetype listening = events.indexOf(TelegramLink::kListening);
    // Index 0 is "Connecting…" and at least two failures were awaited, so "listening" can't come
    // before index 3. The loop then requires every entry between to be the next failure count,
    // with no gap and no other status.
    ASSERT_GE(listening, 3) << events.join(u'|').toStdString();
    for (qsizetype failure = 1; failure < listening; ++failure) {
        EXPECT_EQ(events.at(failure), TelegramLink::reconnectingStatus(int(failure)))
            << events.join(u'|').toStdString();
    }
    const QList<QByteArray> requests = api.updateRequests();
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_FALSE(requests.first().contains('?')) << "the first request that got through was a drain";

    EXPECT_EQ(ask(QStringLiteral("list")), QStringLiteral("Terminals:\n1. Terminal 1\n\nSend a number to select one, "
                                                          "then: monitor"));
    EXPECT_EQ(api.textsTo(kChat).size(), 2) << "the greeting and the answer only";
    EXPECT_EQ(hub->sessions().size(), 1) << "the message sent before the drain never ran";
    EXPECT_EQ(hub->telegramLastEvent(), QStringLiteral("cmd: listTerminals"));
}

TEST_F(ChatBot, AnInvalidConfigurationStartsNothing) {
    hub->setTelegramConfig({kToken, 0, false});
    hub->connectTelegram();
    EXPECT_FALSE(hub->telegramConnected());
    EXPECT_EQ(hub->telegramLastEvent(), QStringLiteral("Invalid config: need a bot token and your chat ID."));
    QElapsedTimer waited;
    waited.start();
    // A condition that never holds turns waitUntil into a fixed pause, here ten kUnits long.
    // Something that must not happen can't be waited for, so the test gives it ample time and then
    // looks for traces.
    waitUntil([] { return false; }, 200);
    EXPECT_TRUE(api.updateRequests().isEmpty());
    EXPECT_TRUE(api.sent().isEmpty());
}

TEST_F(ChatBot, OtherChatsAreRefusedOnceAndOnlyTheFirstFifty) {
    connectAndListen();
    constexpr qint64 kStranger = 1000;
    // Two messages from the same stranger: the single refusal expected below shows that a chat is
    // told once and not per message, and the unchanged session count shows that its "new" was not
    // carried out.
    api.queue(kStranger, QStringLiteral("list"));
    api.queue(kStranger, QStringLiteral("new"));
    // Runs from 1 because kStranger itself is the first refused chat. With a limit of 50 this adds
    // chats 1001 to 1049, and the message queued after the loop, from 1050, is the first one over
    // the limit.
    for (qint64 other = 1; other < TelegramLink::kMaxRefusedChats; ++other) {
        api.queue(kStranger + other, QStringLiteral("status"));
    }
    api.queue(kStranger + TelegramLink::kMaxRefusedChats, QStringLiteral("status"));
    // Queued last, so its answer marks the point where the strangers' messages ahead of it have
    // been dealt with. Without it, the empty list for the 51st chat could merely mean that its
    // turn hadn't come.
    EXPECT_EQ(ask(QStringLiteral("status")), QStringLiteral("\U0001F5A5 1 terminal(s)"));

    EXPECT_EQ(api.textsTo(kStranger), QStringList({TelegramLink::kNotAuthorized}));
    for (qint64 other = 1; other < TelegramLink::kMaxRefusedChats; ++other) {
        EXPECT_EQ(api.textsTo(kStranger + other), QStringList({TelegramLink::kNotAuthorized})) << other;
    }
    EXPECT_TRUE(api.textsTo(kStranger + TelegramLink::kMaxRefusedChats).isEmpty()) << "the 51st chat hears nothing";
    EXPECT_EQ(hub->sessions().size(), 1);
}

TEST_F(ChatBot, FailedPollsBackOffAndCountUntilOneSucceeds) {
    connectAndListen();
    QList<std::pair<qint64, QString>> statuses;
    QElapsedTimer clock;
    clock.start();
    QObject watching;
    QObject::connect(hub.get(), &SessionStore::telegramLastEventChanged, &watching, [&] {
        // Each status is stored with its time of arrival, so the pauses are worked out afterwards
        // from the record and don't depend on how often waitUntil samples. Recording starts after
        // the link is listening, which makes entry 0 the first failure.
        statuses.append({clock.elapsed(), hub->telegramLastEvent()});
    });
    api.setRefusing(true);
    // Eight refused polls and their pauses take about two seconds; on a
    // machine busy with other test programs several times that.
    constexpr int kDeadlineMs = 40000;
    const auto shown = [&](const QString &status) {
        return std::any_of(statuses.begin(), statuses.end(), [&](const auto &seen) { return seen.second == status; });
    };
    ASSERT_TRUE(waitUntil([&] { return shown(TelegramLink::reconnectingStatus(8)); }, kDeadlineMs));
    api.setRefusing(false);
    ASSERT_TRUE(waitUntil([&] { return shown(TelegramLink::kListening); }, kDeadlineMs));

    ASSERT_GE(statuses.size(), 9);
    // Seven entries for eight failures, since these are the gaps between them.
    const std::vector<int> units{1, 2, 4, 8, 16, 30, 30};
    for (int failure = 1; failure <= 8; ++failure) {
        EXPECT_EQ(statuses.at(failure - 1).second, TelegramLink::reconnectingStatus(failure));
    }
    for (std::size_t i = 0; i < units.size(); ++i) {
        const qint64 waited = statuses.at(qsizetype(i) + 1).first - statuses.at(qsizetype(i)).first;
        // A gap holds the pause plus the time of the next request, so only a lower bound can be
        // checked. For i = 4 that is the time from the fifth to the sixth failure: at least 16 ×
        // 20 = 320 ms.
        EXPECT_GE(waited, units[i] * kUnit.count()) << "after failure " << i + 1;
    }
    EXPECT_EQ(ask(QStringLiteral("status")), QStringLiteral("\U0001F5A5 1 terminal(s)"));
}

TEST_F(ChatBot, DisconnectStopsTheLinkAndSendsNothing) {
    connectAndListen();
    const qsizetype sent = api.sent().size();
    hub->disconnectTelegram();
    EXPECT_FALSE(hub->telegramConnected());
    EXPECT_EQ(hub->telegramLastEvent(), QStringLiteral("Disconnected"));
    // A poll already on its way may still arrive; none follows it.
    waitUntil([] { return false; }, 100);
    const qsizetype polls = api.updateRequests().size();
    api.queue(kChat, QStringLiteral("status"));
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(api.sent().size(), sent);
    EXPECT_EQ(api.updateRequests().size(), polls);
}

// ===== replies over real shells =====

TEST_F(ChatBot, ListsAndSelectsTerminals) {
    connectAndListen();
    hub->newSession();
    hub->newSession();
    EXPECT_EQ(ask(QStringLiteral("list")), QStringLiteral("Terminals:\n1. Terminal 1\n2. Terminal 2\n3. Terminal 3\n\n"
                                                          "Send a number to select one, then: monitor"));
    EXPECT_EQ(
        ask(QStringLiteral("2")),
        QStringLiteral("\u2705 Selected 2. Terminal 2\nNow: monitor (see output) \u00B7 > <cmd> (send a command)"));
    // A number that doesn't exist must leave the earlier choice alone: the next listing still
    // marks terminal 2 as selected.
    EXPECT_EQ(ask(QStringLiteral("select 9")), QStringLiteral("No terminal 9. Send list to see them."));
    EXPECT_EQ(hub->telegramLastEvent(), QStringLiteral("cmd: selectTerminal(9)"));
    EXPECT_EQ(ask(QStringLiteral("sessions")),
              QStringLiteral("Terminals:\n1. Terminal 1\n2. Terminal 2 \u25C0\uFE0E selected\n3. Terminal 3\n\n"
                             "Send a number to select one, then: monitor"));
    EXPECT_EQ(ask(QStringLiteral("read 4")), QStringLiteral("No terminal 4."));
    EXPECT_EQ(ask(QStringLiteral("hello")),
              QStringLiteral("\U0001F914 Unrecognized: \"hello\". Send help for commands."));

    // Closes the selected terminal. The next listing shows that the mark goes with it, and that
    // numbers close up while names stay: "Terminal 3" is now reached as 2.
    hub->closeSession(session(2)->id());
    EXPECT_EQ(ask(QStringLiteral("list")), QStringLiteral("Terminals:\n1. Terminal 1\n2. Terminal 3\n\n"
                                                          "Send a number to select one, then: monitor"));
    EXPECT_EQ(ask(QStringLiteral("status")), QStringLiteral("\U0001F5A5 2 terminal(s)"));
}

TEST_F(ChatBot, StatusShowsTheSupervisorOnlyWhileItRuns) {
    connectAndListen();
    hub->createSupervisor(QStringLiteral("Ship the shop"), SupervisorSchedule::continuous(15));
    hub->toggleAttach(*session(1));
    // A supervisor that exists and has a terminal attached is still left out of the status; it
    // must have been started.
    EXPECT_EQ(ask(QStringLiteral("status")), QStringLiteral("\U0001F5A5 1 terminal(s)"));

    // A terminal with nothing on screen: the first pass asks no model.
    hub->startSupervisor();
    ASSERT_TRUE(waitUntil([&] { return hub->supervisor()->passCount() >= 1; }));
    EXPECT_EQ(ask(QStringLiteral("status")),
              QStringLiteral("\U0001F5A5 1 terminal(s)\n\U0001F441 supervisor: 0% \u00B7 Pass 1 \u00B7 0% overall"));

    hub->stopSupervisor();
    EXPECT_EQ(ask(QStringLiteral("status")), QStringLiteral("\U0001F5A5 1 terminal(s)"));
}

TEST_F(ChatBot, CommandsAreTypedIntoTheChosenShell) {
    connectAndListen();
    startShell(session(1));
    startShell(hub->newSession());
    startShell(hub->newSession());
    const QString m = dir.filePath("m");
    // Only the first ">" separates the number from the command. The second belongs to the command
    // and reaches the shell as a redirect, which the file's content confirms.
    EXPECT_EQ(ask("2 > printf ok > " + m), "\u25B6\uFE0F ran in Terminal 2: printf ok > " + m);
    ASSERT_TRUE(waitUntil([&] { return readFile(m) == "ok"; }));
    EXPECT_EQ(session(2)->launchCommand(), "printf ok > " + m);

    // Control characters never reach the line editor: a Ctrl-U would have
    // erased what came before it.
    const QString u = dir.filePath("u");
    // If the Ctrl-U got through, the shell would erase "printf ok" and run only the redirect,
    // leaving an empty file. Reading "ok" from it proves that the character was dropped and the
    // rest of the line kept.
    ask(QStringLiteral("2 > printf ok\u0015 > ") + u);
    EXPECT_TRUE(waitUntil([&] { return readFile(u) == "ok"; }));

    // Without a number: the selected terminal, and once it is closed, the
    // active one.
    ask(QStringLiteral("3"));
    const QString a = dir.filePath("a");
    EXPECT_EQ(ask("> printf 3 > " + a), "\u25B6\uFE0F ran in Terminal 3: printf 3 > " + a);
    ASSERT_TRUE(waitUntil([&] { return readFile(a) == "3"; }));
    hub->closeSession(session(3)->id());
    // The selected terminal has just been closed, so the active one is set explicitly. The next
    // command then has exactly one place to fall back to.
    hub->select(session(1)->id());
    const QString b = dir.filePath("b");
    EXPECT_EQ(ask("> printf 1 > " + b), "\u25B6\uFE0F ran in Terminal 1: printf 1 > " + b);
    ASSERT_TRUE(waitUntil([&] { return readFile(b) == "1"; }));
    EXPECT_EQ(ask("7 > ls"), QStringLiteral("No terminal 7."));
}

TEST_F(ChatBot, ShellsThatCannotTakeACommandRefuseIt) {
    connectAndListen();
    startShell(session(1));
    startShell(hub->newSession());
    startShell(hub->newSession());
    session(1)->runLauncherCommand(QStringLiteral("exit"), false);
    ASSERT_TRUE(waitUntil([&] { return session(1)->shellExited(); }));
    session(2)->setWorkerBusy(true);
    session(3)->runLauncherCommand(QStringLiteral("sleep 30"), false);
    const pid_t shell = session(3)->bridge().shellProcessID();
    // Until the sleep has taken over the terminal, the shell is still at its prompt and would
    // accept the command, so asking earlier would make the refusal a matter of luck.
    ASSERT_TRUE(waitUntil([&] { return procfs::holdsTerminalForeground(shell) == false; }));

    const QString x = dir.filePath("x");
    EXPECT_EQ(
        ask("1 > printf x > " + x),
        "\u26A0\uFE0F Terminal 1's shell has exited, so can't run there. Open a new terminal with: new printf x > " +
            x);
    EXPECT_EQ(ask("2 > printf x > " + x),
              QStringLiteral("\u23F8 Terminal 2 is busy (a goal worker is running). Command not sent."));
    // A program in the foreground gets the same wording as the busy flag set on terminal 2,
    // although no worker runs here.
    EXPECT_EQ(ask("3 > printf x > " + x),
              QStringLiteral("\u23F8 Terminal 3 is busy (a goal worker is running). Command not sent."));
    waitUntil([] { return false; }, 300);
    // All three refused commands would write this same file, so one check after the pause covers
    // them all.
    EXPECT_FALSE(QFile::exists(x));
    EXPECT_FALSE(session(2)->launchCommand().has_value());

    // A shell that exited is refused for that first, busy or not.
    session(1)->setWorkerBusy(true);
    EXPECT_TRUE(ask("1 > ls").startsWith(QStringLiteral("\u26A0\uFE0F Terminal 1's shell has exited")));
}

// No terminal needs to be on screen: what the chat sends starts the shell it
// is typed into.
TEST_F(ChatBot, NewRunsItsCommandInItsOwnShellWithNoViewAfterAMoment) {
    connectAndListen();
    const QString n = dir.filePath("n");
    QElapsedTimer sinceOpened;
    // Started before the message is queued, so the time measured includes the whole delay. The
    // check for at least 600 ms can then fail only if the command really ran early.
    sinceOpened.start();
    qsizetype texts = api.textsTo(kChat).size();
    EXPECT_EQ(ask("new printf x > " + n), QStringLiteral("\U0001F195 opened Terminal 2"));
    ASSERT_EQ(hub->sessions().size(), 2);
    EXPECT_EQ(hub->active(), session(2));
    // The line waits 600 ms from the reply; a reply that came back sooner
    // finds nothing typed yet (on a busy machine it can come back later).
    if (sinceOpened.elapsed() < 600) {
        EXPECT_TRUE(session(2)->promptTimeline().isEmpty()) << "nothing typed yet";
    }
    // Two texts are due, in this order: "opened" at once and "ran in" after the delay. ask()
    // returned only the first, so the second is read by its index.
    ASSERT_TRUE(waitUntil([&] { return api.textsTo(kChat).size() >= texts + 2; }));
    EXPECT_EQ(api.textsTo(kChat).at(texts + 1), "\u25B6\uFE0F ran in Terminal 2: printf x > " + n);
    ASSERT_TRUE(waitUntil([&] { return readFile(n) == "x"; }));
    EXPECT_GE(sinceOpened.elapsed(), 600);
    EXPECT_EQ(session(2)->launchCommand(), "printf x > " + n);

    texts = api.textsTo(kChat).size();
    EXPECT_EQ(ask(QStringLiteral("new")), QStringLiteral("\U0001F195 opened Terminal 3"));
    // Longer than the 600 ms delay, so a line typed by mistake after a bare "new" would have shown
    // up by now.
    waitUntil([] { return false; }, 800);
    EXPECT_TRUE(session(3)->promptTimeline().isEmpty());
    EXPECT_EQ(session(3)->bridge().shellProcessID(), 0) << "nothing was sent, so no shell started";
    EXPECT_EQ(api.textsTo(kChat).size(), texts + 1) << "no word of a command";
}

TEST_F(ChatBot, ACommandForATerminalNeverShownRunsInItsShell) {
    connectAndListen();
    hub->newSession();
    // A process ID of 0 means that no shell has been started, which is the condition this test is
    // about.
    ASSERT_EQ(session(2)->bridge().shellProcessID(), 0);
    const QString m = dir.filePath("m");
    EXPECT_EQ(ask("2 > printf ok > " + m), "\u25B6\uFE0F ran in Terminal 2: printf ok > " + m);
    ASSERT_TRUE(waitUntil([&] { return readFile(m) == "ok"; }));
    EXPECT_EQ(session(2)->launchCommand(), "printf ok > " + m);
}

TEST_F(ChatBot, WithNoTerminalOpenNothingIsTyped) {
    connectAndListen();
    hub->closeSession(session(1)->id());
    ASSERT_TRUE(hub->sessions().isEmpty());
    EXPECT_EQ(ask(QStringLiteral("monitor")), QStringLiteral("No terminals."));
    EXPECT_EQ(ask(QStringLiteral("> ls")), QStringLiteral("No terminals."));
    EXPECT_EQ(ask(QStringLiteral("list")), QStringLiteral("No terminals."));
    EXPECT_EQ(ask(QStringLiteral("read 1")), QStringLiteral("No terminal 1."));
    // active() still returns a session when the list is empty. A command without a number falls
    // back to the active terminal, so the empty list has to be noticed first, or "> ls" would be
    // typed into a terminal that no longer appears anywhere.
    EXPECT_TRUE(hub->active()->promptTimeline().isEmpty());
}

TEST_F(ChatBot, MonitorSummarisesAnAgentAtWorkElseShowsTheLastOutput) {
    connectAndListen();
    EXPECT_EQ(ask(QStringLiteral("monitor")),
              QStringLiteral("\U0001F4C4 Terminal 1 (last output):\n(no output captured yet)"));

    startShell(session(1));
    // The word comes in through %s so that the echoed command line never contains "plain out".
    // Only the program's output can satisfy the pattern below.
    session(1)->runLauncherCommand(QStringLiteral("printf 'plain %s\\n' out"), false);
    // The shell's next prompt follows the line, so the line is whole.
    static const QRegularExpression wholeLine(QStringLiteral("\nplain out\n\\S"));
    ASSERT_TRUE(waitUntil([&] { return session(1)->bridge().visibleText(60).contains(wholeLine); }));
    const QString plain = ask(QStringLiteral("read 1"));
    EXPECT_TRUE(plain.startsWith(QStringLiteral("\U0001F4C4 Terminal 1 (last output):\n"))) << plain.toStdString();
    EXPECT_TRUE(plain.contains(QStringLiteral("\nplain out\n"))) << plain.toStdString();

    // An agent's thinking line printed by a program that is no agent: the
    // last output still.
    const QString thinking = QStringLiteral("\u273B Brewing\u2026 (12s \u00B7 esc to interrupt)\n");
    // The symbols are spelled as octal bytes that printf decodes: \342\234\273 is the UTF-8 form
    // of U+273B. The typed line therefore doesn't contain the symbol itself, and the wait that
    // follows can match only what was printed.
    session(1)->runLauncherCommand(
        QStringLiteral("printf '\\342\\234\\273 Brewing\\342\\200\\246 (12s \\302\\267 esc to interrupt)\\n'"), false);
    ASSERT_TRUE(waitUntil([&] { return session(1)->bridge().visibleText(60).contains(u"\u273B Brewing"); }));
    EXPECT_TRUE(ask(QStringLiteral("monitor")).startsWith(QStringLiteral("\U0001F4C4 Terminal 1 (last output):\n")));

    // The same line drawn by an agent, and no summary made yet.
    test::FakeAgentFolder tools;
    test::FakeAgentScenario working(tools);
    // The agent stays alive after drawing its line. If it exited, the shell would take the
    // foreground back and monitor would have no agent to report.
    working.show(thinking).stall(600);
    test::typed(session(1)->bridge()).send(*shellQuote(working.write()));
    ASSERT_TRUE(waitUntil([&] { return !session(1)->bridge().shellInForeground(); }));
    ASSERT_TRUE(waitUntil([&] {
        // The probe is repeated in every round, because one made before the process is fully up
        // would find nothing and its answer would stand.
        session(1)->probeClaudeNow();
        return session(1)->isAgentProcessRunning();
    }));
    const QString agent = ask(QStringLiteral("monitor"));
    EXPECT_TRUE(agent.startsWith(QStringLiteral("\U0001F916 Terminal 1: "))) << agent.toStdString();
    EXPECT_TRUE(agent.endsWith(QStringLiteral("\n(brewing a fuller summary\u2026)"))) << agent.toStdString();
    EXPECT_EQ(hub->telegramLastEvent(), QStringLiteral("monitor: Terminal 1 (cached)"));
}

// ===== screenshots =====

// An X server of the test's own with windows that claim another process.
class ChatBotScreenshots : public ChatBot {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb.started());
        // Both variables are set before the base set-up launches the hub and before the test
        // windows connect, so the two meet on the private display and the photos land in the
        // temporary folder.
        env.set("DISPLAY", xvfb.display().toLatin1());
        env.set("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        ChatBot::SetUp();
        windows = std::make_unique<test::XcbTestWindows>();
        ASSERT_TRUE(windows->connected());
    }

    quint32 open(const QString &owner, const QString &title, QSize size, QPoint position = {0, 0}) {
        // The parent's process ID belongs to a real process that is not this one, where the hub
        // itself lives.
        return windows->open({owner, title, size, position, qint32(::getppid())});
    }

    QString shotPath(quint32 window) const {
        // Repeats the hub's own naming, runtime folder plus window ID. The link test needs to know
        // the path in advance, and the photo test checks that the two agree.
        return runtimeDirectory().value_or(QString()) + "/korvane_shot_" + QString::number(window) + ".png";
    }

    // Declared first so that it is destroyed last: the windows' connection closes while the server
    // still runs. The width of 1280 also matters to the test that pushes a window off the right
    // edge.
    test::PrivateXvfb xvfb{QSize(1280, 800)};
    test::ScopedEnvironment env;
    QTemporaryDir runtime;
    std::unique_ptr<test::XcbTestWindows> windows;
};

TEST(ChatBotScreenshotTargets, QueriesAndPreferredOwners) {
    const auto window = [](quint32 id, const QString &owner, const QString &title, int width, int height) {
        return CapturableWindow{id, owner, title, 1, QRectF(0, 0, width, height)};
    };
    const QList<CapturableWindow> windows{
        window(1, "Firefox", "Docs", 1200, 800),     window(2, "Simulator", "iPhone 15", 400, 800),
        window(3, "Google-chrome", "App", 900, 700), window(4, "Code", "main.cpp", 1200, 800),
        window(5, "Emulator", "Pixel", 300, 600),
    };
    struct Case {
        const char *query;
        std::optional<quint32> target;
    };
    // Queries are trimmed, ignore case and look in both owner and title. "o" matches several
    // windows, of which 1 and 4 are the largest at 1200 × 800 each, so the earlier wins. A blank
    // query finds nothing, although an empty string is contained in every name.
    const std::vector<Case> queries{
        {"FIREFOX", 1}, {"  docs\t", 1}, {"main.cpp", 4}, {"iphone", 2}, {"o", 1} /* equal areas: the earlier */,
        {"   ", {}},    {"", {}},        {"safari", {}},
    };
    for (const Case &c : queries) {
        const std::optional<CapturableWindow> found = RemoteControl::screenshotTarget(c.query, windows);
        EXPECT_EQ(found ? std::optional<quint32>(found->id) : std::nullopt, c.target) << c.query;
    }
    EXPECT_EQ(RemoteControl::bestScreenshotTarget(windows)->id, 2u) << "the simulator over larger windows";
    // The list is now chrome, firefox, simulator. The simulator still wins from last place and
    // with a smaller area than chrome (320,000 against 630,000), so preferred owners are ranked
    // among themselves and neither order nor size decides.
    EXPECT_EQ(RemoteControl::bestScreenshotTarget(windows.mid(2, 1) + windows.mid(0, 2))->id, 2u);
    EXPECT_EQ(RemoteControl::bestScreenshotTarget({windows[0], windows[3]})->id, 1u) << "no preferred owner: largest";
    EXPECT_EQ(RemoteControl::bestScreenshotTarget({windows[3], windows[0]})->id, 4u) << "equal: the earlier";
    // Chrome has 630,000 pixels against Firefox's 960,000, so size alone would give the other
    // answer.
    EXPECT_EQ(RemoteControl::bestScreenshotTarget({windows[0], windows[2]})->id, 3u) << "chrome over firefox";
    EXPECT_FALSE(RemoteControl::bestScreenshotTarget({}).has_value());
}

TEST_F(ChatBotScreenshots, ListsTheTwelveLargestWindows) {
    for (int i = 1; i <= 14; ++i) {
        // Widths run from 140 to 400 at one height, so a higher number always means a larger area
        // and the expected order is simply 14 down to 3. Windows 1 and 2 fall off the end of the
        // twelve.
        open(QStringLiteral("Tool%1").arg(i), QStringLiteral("window %1").arg(i), QSize(120 + 20 * i, 100));
    }
    // At 119 × 500 its area is 59,500, more than the 40,000 of Tool14, so it would head the list
    // if area alone counted. It is left out for being too narrow.
    open(QStringLiteral("Tiny"), QStringLiteral("too small"), QSize(119, 500));
    connectAndListen();
    QStringList expected{QStringLiteral("\U0001F4F8 Capturable windows:")};
    for (int i = 14; i > 2; --i) {
        expected.append(QStringLiteral("\u2022 Tool%1: window %1").arg(i));
    }
    EXPECT_EQ(ask(QStringLiteral("screenshot LIST")),
              expected.join(u'\n') + QStringLiteral("\n\nSend: screenshot <name>"));
    EXPECT_EQ(ask(QStringLiteral("screenshot nothing-like-it")),
              QStringLiteral("\U0001F4F8 No window matching \"nothing-like-it\". Try: screenshot list"));
}

TEST_F(ChatBotScreenshots, APhotoIsMadeInThePrivateFolderAndGoneOnceSent) {
    const quint32 editor = open(QStringLiteral("Editor"), QStringLiteral("notes.txt"), QSize(300, 200), {10, 10});
    open(QStringLiteral("Viewer"), QStringLiteral("picture"), QSize(200, 150), {400, 10});

    // The capture itself: a new PNG only the user may read.
    const TelegramReply reply = hub->captureScreenshotReply(QStringLiteral("notes"));
    const TelegramPhoto *photo = std::get_if<TelegramPhoto>(&reply);
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->path, shotPath(editor));
    EXPECT_EQ(photo->caption, QStringLiteral("\U0001F4F8 Editor: notes.txt"));
    struct stat info {};
    // lstat and not stat: a symbolic link at this path must show up as a link, not as the regular
    // file it points to.
    ASSERT_EQ(::lstat(photo->path.toLocal8Bit().constData(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(QImage(photo->path).size(), QSize(300, 200));
    // Cleared away so that the check at the end is about the file made for the chat and not this
    // one.
    QFile::remove(photo->path);

    // Through the chat: the photo arrives and the file is gone.
    connectAndListen();
    EXPECT_EQ(ask(QStringLiteral("screenshot notes")), QStringLiteral("\U0001F4F8 Editor: notes.txt"));
    const FakeBotApi::Sent sent = api.sent().last();
    EXPECT_EQ(sent.method, "sendPhoto");
    EXPECT_EQ(QImage::fromData(sent.photo).size(), QSize(300, 200));
    // The centre of the window. Red and blue differ in this colour, so an image with its channels
    // swapped would be caught as well as a blank one.
    EXPECT_EQ(QImage::fromData(sent.photo).pixelColor(150, 100), QColor(0x33, 0x66, 0xCC));
    // Waited for, since the fake API records the photo while the request is still being answered,
    // and the file may be removed only after that.
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(shotPath(editor)); }));
}

TEST_F(ChatBotScreenshots, APlantedLinkIsNotFollowed) {
    const quint32 window = open(QStringLiteral("Editor"), QStringLiteral("notes.txt"), QSize(300, 200));
    const QString victim = dir.filePath("victim");
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }
    // The link sits exactly where the photo of this window will be written. Opening that path in
    // the usual way would follow it and overwrite the victim's content.
    ASSERT_TRUE(QFile::link(victim, shotPath(window)));

    const TelegramReply reply = hub->captureScreenshotReply(std::nullopt);
    ASSERT_TRUE(std::holds_alternative<TelegramPhoto>(reply));
    EXPECT_EQ(readFile(victim), QStringLiteral("keep"));
    EXPECT_FALSE(QFileInfo(shotPath(window)).isSymLink());
}

TEST_F(ChatBotScreenshots, AFailedUploadIsReportedAndTheFileStillGoes) {
    const quint32 window = open(QStringLiteral("Editor"), QStringLiteral("notes.txt"), QSize(300, 200));
    api.setPhotoStatus(500);
    connectAndListen();
    api.queue(kChat, QStringLiteral("screenshot"));
    // Counts the greeting, the photo attempt and the report of its failure. The attempt is
    // recorded even though it is answered with status 500, so ask() would have returned the
    // caption as if all were well.
    ASSERT_TRUE(waitUntil([&] { return api.sent().size() >= 3; }));
    EXPECT_EQ(api.sent().at(1).method, "sendPhoto");
    EXPECT_EQ(api.sent().at(2).text, QStringLiteral("\U0001F4F8 Couldn't send the screenshot of Editor: notes.txt."));
    EXPECT_EQ(hub->telegramLastEvent(), QStringLiteral("screenshot not sent: Editor: notes.txt"));
    // Checked without a wait: the file has to be gone by the time the failure is reported.
    EXPECT_FALSE(QFile::exists(shotPath(window)));
}

TEST_F(ChatBotScreenshots, WindowsThatCannotBeCapturedOrListedSaySo) {
    EXPECT_EQ(hub->captureScreenshotReply(std::nullopt),
              TelegramReply(QStringLiteral("\U0001F4F8 No app window found to screenshot. Open the simulator / app "
                                           "Claude is working on and try again.")));
    // Nearly all off the screen: too little of the window's image is there
    // to read.
    open(QStringLiteral("Simulator"), QStringLiteral("Phone"), QSize(300, 400), {1260, 100});
    // The screen is 1280 wide and the window starts at 1260, so 20 of its 300 columns are visible.
    // It is still chosen as the target, and the failure names it instead of claiming that there is
    // no window.
    EXPECT_EQ(hub->captureScreenshotReply(std::nullopt),
              TelegramReply(QStringLiteral(
                  "\U0001F4F8 Couldn't capture Simulator: Phone. It may be minimized or on another workspace.")));

    // Removed while the hub is running, so the display must be looked up again for each request
    // and not remembered from the captures above.
    env.unset("DISPLAY");
    EXPECT_EQ(hub->captureScreenshotReply(QStringLiteral("list")),
              TelegramReply(QStringLiteral("\U0001F4F8 Can't screenshot: window capture works only on X11.")));
}

} // namespace
