// The home page's sub-pages over a hub in a home of the test's own: their
// header row, the recent runs (past goals and recent sessions) and the import
// of agent sessions found on disk.
#include "Models/SessionHistoryStore.h"
#include "Models/SessionStore.h"
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Services/BackgroundWork.h"
#include "Services/ClaudeSessionScanner.h"
#include "Services/RelativeDate.h"
#include "Services/ShellQuote.h"
#include "Views/FlowHeader.h"
#include "Views/HomeFlowRow.h"
#include "Views/ImportSessionFlow.h"
#include "Views/RecentBrainFlow.h"
#include "Views/SymbolLabel.h"
#include "Views/SymbolTile.h"
#include "Views/Theme.h"
#include "support/FakeAgentTools.h"
#include "support/LaunchedHub.h"
#include "support/SessionStoreTestAccess.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QSemaphore>
#include <QTest>
#include <QVBoxLayout>

#include <atomic>
#include <memory>

using namespace korvane;
using korvane::test::waitUntil;

namespace {

// The goal tint test tells completed goals from the rest by colour, so this accent has to differ
// from the success green of both schemes.
const QColor kAccent = QColor::fromRgbF(0.93f, 0.43f, 0.35f);

// A shown window in one colour scheme holding one view, as the home page's
// card holds its sub-page.
template <typename View>
struct ShownFlow {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // Owned by `window` through Qt's parent link, so it dies with the window and must not be
    // deleted separately.
    View *view = nullptr;

    // The window is appended after the forwarded arguments, so a View must take its parent widget
    // as its last constructor parameter.
    template <typename... Args>
    explicit ShownFlow(ColorScheme scheme, Args &&...args) {
        // The palette is set before the view exists, so the view is built under the requested
        // scheme instead of switching to it afterwards.
        window->setPalette(Theme(scheme).palette());
        view = new View(std::forward<Args>(args)..., window.get());
        auto *layout = new QVBoxLayout(window.get());
        layout->addWidget(view);
        window->resize(640, 520);
        window->show();
        // Fatal assertions contain a return and cannot be used in a constructor, so a window that
        // never appears is recorded as a failure and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get(), korvane::test::scaledDeadline(5000)));
    }
};

// The rows a list of a sub-page shows, top to bottom.
QList<HomeFlowRow *> rowsIn(QWidget *page, const char *listName) {
    QList<HomeFlowRow *> rows;
    auto *list = page->findChild<QWidget *>(QString::fromLatin1(listName));
    // A missing list and an empty one both give no rows. A test that expects emptiness therefore
    // can't tell a renamed list from a list without rows.
    if (list == nullptr || list->layout() == nullptr) {
        return rows;
    }
    for (int i = 0; i < list->layout()->count(); ++i) {
        // Layout items such as spacers have no widget, and the cast of a null pointer gives null,
        // so both they and widgets of other kinds are passed over. Hidden rows still count.
        if (auto *row = qobject_cast<HomeFlowRow *>(list->layout()->itemAt(i)->widget())) {
            rows.append(row);
        }
    }
    return rows;
}

// The events are delivered before this returns, so the button's action may already have run, and
// may even have removed the button's page, when the caller continues.
void clickButton(QAbstractButton *button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// ----- header row -----

TEST(FlowHeaderTest, BackRunsTheActionAndALongSubtitleWrapsWithinThePage) {
    // Declared before the window so that the reference held by the back action stays valid for as
    // long as the header exists.
    int backs = 0;
    const QString subtitle = QStringLiteral("Past supervised runs and goals. Reopen one to keep going, or pick up "
                                            "where an agent left off in a folder of yours.");
    ShownFlow<FlowHeader> shown(ColorScheme::light, QStringLiteral("clock.arrow.circlepath"),
                                QStringLiteral("Recent brain sessions"), subtitle, kAccent, [&backs] { ++backs; });
    // Half of the 640 pixels the window opened with, which is too narrow for the subtitle on one
    // line.
    shown.window->resize(320, 400);
    ASSERT_TRUE(waitUntil([&] { return shown.view->width() <= 320; }));

    QAbstractButton *back = shown.view->backButton();
    EXPECT_EQ(back->toolTip(), "Back");
    EXPECT_EQ(back->size(), QSize(28, 28));
    QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
    EXPECT_EQ(backs, 1);

    EXPECT_EQ(shown.view->iconBox()->symbol(), "clock.arrow.circlepath");
    EXPECT_EQ(shown.view->iconBox()->tint(), kAccent);
    EXPECT_EQ(shown.view->iconBox()->size(), QSize(36, 36));
    EXPECT_EQ(shown.view->titleLabel()->text(), "Recent brain sessions");
    QLabel *sub = shown.view->subtitleLabel();
    EXPECT_EQ(sub->text(), subtitle);
    // The label's own geometry is relative to its parent, so its origin is mapped to the window
    // before the edges are compared.
    const QRect inWindow(sub->mapTo(shown.window.get(), QPoint()), sub->size());
    EXPECT_LE(inWindow.right(), shown.window->width()) << "the subtitle stays inside the page";
    // The bound is two lines less two pixels of slack: with a font height of 16 the label must be
    // taller than 30, which one line of 16 can't reach.
    EXPECT_GT(sub->height(), 2 * sub->fontMetrics().height() - 2) << "it takes more lines instead";
}

TEST(FlowHeaderTest, TextsFollowTheSchemeOfThePageTheyAreOn) {
    ShownFlow<FlowHeader> shown(ColorScheme::light, QStringLiteral("square.and.arrow.down.on.square"),
                                QStringLiteral("Import an AI session"), QStringLiteral("Sessions."), kAccent,
                                std::function<void()>());
    // The page starts out light, so dark comes first: each round is then a real change, once to
    // dark and once back.
    for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        const Theme theme(scheme);
        // Only the window's palette changes. The labels have to follow through the widget tree,
        // and they are checked at once, without waiting.
        shown.window->setPalette(theme.palette());
        EXPECT_EQ(shown.view->titleLabel()->palette().color(QPalette::WindowText), theme.color(ThemeColor::label));
        EXPECT_EQ(shown.view->subtitleLabel()->palette().color(QPalette::WindowText),
                  theme.color(ThemeColor::secondaryLabel));
    }
    // Calling an empty std::function throws std::bad_function_call, so the header has to check for
    // one before it runs the action.
    QTest::mouseClick(shown.view->backButton(), Qt::LeftButton); // no action given: nothing happens
}

// ----- recent runs -----

class RecentFlowTest : public test::LaunchedHub {
protected:
    // The hub as launched over this recent-sessions history.
    void relaunchWithHistory(const QList<SessionRecord> &records) {
        // The order matters: the old hub goes, the records are saved, and only then does a new hub
        // start and read them. Pages hold a reference to the hub, so any page a test has shown
        // must be gone before this is called.
        hub.reset();
        SessionHistoryStore::save(records, home.preferences());
        hub = home.launch();
        // A failure here leaves only this helper, not the calling test. It catches records lost
        // between saving and launching.
        ASSERT_EQ(hub->sessionHistory().size(), records.size());
    }

    static QList<GoalRecord> goals(int count, GoalRecord::Outcome outcome = GoalRecord::Outcome::Completed) {
        QList<GoalRecord> list;
        for (int i = 0; i < count; ++i) {
            GoalRecord goal;
            goal.id = QUuid::createUuid();
            goal.goal = QStringLiteral("goal %1").arg(i);
            goal.outcome = outcome;
            // Goal i finished i + 1 days ago, so goal 0 is one day old, goal 14 is fifteen days
            // old, and the list runs from newest to oldest.
            goal.setFinishedAt(QDateTime::currentDateTime().addDays(-i - 1));
            list.append(goal);
        }
        return list;
    }

    // Record i was last active i + 1 hours ago, so lower numbers are newer. The folder is only
    // named here, not created. A command of std::nullopt and an empty string are different inputs,
    // and both are tested.
    SessionRecord sessionRecord(int i, std::optional<QString> command = QStringLiteral("claude")) const {
        return SessionRecord{QUuid::createUuid(), QStringLiteral("session %1").arg(i),
                             home.home() + QStringLiteral("/work/app%1").arg(i), command,
                             QDateTime::currentDateTimeUtc().addSecs(-3600 * (i + 1))};
    }

    QList<SessionRecord> sessionRecords(int count) const {
        QList<SessionRecord> list;
        for (int i = 0; i < count; ++i) {
            list.append(sessionRecord(i));
        }
        return list;
    }

    // The page comes in a unique_ptr so that a test can destroy it midway, as the home page does.
    // Every page made here counts into the same `backs`.
    std::unique_ptr<ShownFlow<RecentBrainFlow>> show(const QList<GoalRecord> &goalList,
                                                     ColorScheme scheme = ColorScheme::light) {
        return std::make_unique<ShownFlow<RecentBrainFlow>>(scheme, *hub, kAccent, goalList, [this] { ++backs; });
    }

    // The object name tells goal rows from session rows, so a single comparison of lists such as
    // "goalRow: goal 0" checks kind, title and order together.
    static QStringList titles(const QList<HomeFlowRow *> &rows) {
        QStringList list;
        for (const HomeFlowRow *row : rows) {
            list.append(row->objectName() + ": " + row->title());
        }
        return list;
    }

    int backs = 0;
};

TEST_F(RecentFlowTest, ShowsTheTwelveLatestGoalsThenTheEightLatestSessionsAsTheHubHasThem) {
    // Ten sessions and fifteen goals both exceed what the page lists, so both limits are put to
    // the test.
    relaunchWithHistory(sessionRecords(10));
    const QList<GoalRecord> fifteen = goals(15);
    auto shown = show(fifteen);
    QStringList expected;
    for (int i = 0; i < 12; ++i) {
        expected.append(QStringLiteral("goalRow: goal %1").arg(i));
    }
    for (int i = 0; i < 8; ++i) {
        expected.append(QStringLiteral("sessionRow: session %1").arg(i));
    }
    const QList<HomeFlowRow *> rows = rowsIn(shown->view, "recentRows");
    EXPECT_EQ(titles(rows), expected);
    EXPECT_FALSE(shown->view->findChild<QWidget *>("recentEmpty")->isVisible());
    ASSERT_EQ(rows.size(), 20);
    EXPECT_EQ(rows[3]->when(), RelativeDate::describe(fifteen[3].finishedAt())) << "when the goal finished";
    // Twelve goal rows come first, so row 14 is the session at index 14 - 12 = 2.
    EXPECT_EQ(rows[14]->when(), RelativeDate::describe(hub->sessionHistory()[2].lastActive));
    EXPECT_EQ(rows[14]->symbolLabel()->symbol(), "terminal");
    EXPECT_EQ(rows[0]->symbolLabel()->symbol(), "target");

    // The sessions follow the hub while the page is open; the goals it was
    // given stay.
    hub->removeSessionRecord(hub->sessionHistory().first().id);
    // Row 12 is the first session row. Ten records less one leave nine, of which sessions 1 to 8
    // are shown, so the total stays 12 + 8 = 20. The rows are looked up again at each poll because
    // an update may replace the earlier widgets.
    ASSERT_TRUE(waitUntil([&] { return rowsIn(shown->view, "recentRows").at(12)->title() == "session 1"; }));
    EXPECT_EQ(rowsIn(shown->view, "recentRows").size(), 20) << "the ninth session moves up";
    hub->clearSessionHistory();
    ASSERT_TRUE(waitUntil([&] { return rowsIn(shown->view, "recentRows").size() == 12; }));

    clickButton(shown->view->header()->backButton());
    EXPECT_EQ(backs, 1);
}

TEST_F(RecentFlowTest, TheEmptyStateShowsOnlyWithNeitherGoalsNorSessions) {
    struct Case {
        const char *name;
        int goals;
        int sessions;
        int goalRows;
        int sessionRows;
    };
    for (const Case &c :
         {Case{"nothing", 0, 0, 0, 0}, Case{"goals only", 3, 0, 3, 0}, Case{"sessions only", 0, 2, 0, 2}}) {
        SCOPED_TRACE(c.name);
        // Each round launches a new hub. The page of the round before is a local of the loop body,
        // so it is already destroyed by then.
        relaunchWithHistory(sessionRecords(c.sessions));
        auto shown = show(goals(c.goals));
        const bool empty = c.goals == 0 && c.sessions == 0;
        auto *state = shown->view->findChild<QWidget *>("recentEmpty");
        ASSERT_NE(state, nullptr);
        // isVisible() is true only if all ancestors are shown too, which is why the page has to
        // sit in a window that is really on screen.
        EXPECT_EQ(state->isVisible(), empty);
        if (empty) {
            QStringList texts;
            for (const QLabel *label : state->findChildren<QLabel *>()) {
                texts.append(label->text());
            }
            EXPECT_TRUE(texts.contains("No brain sessions yet.")) << texts.join('|').toStdString();
            EXPECT_TRUE(texts.contains("Create a project or import a session to get started."));
        }
        const QList<HomeFlowRow *> rows = rowsIn(shown->view, "recentRows");
        // This searches the whole page, while `rows` holds only what the list's layout contains.
        // With both counts right, no row is left over outside the list.
        EXPECT_EQ(shown->view->findChildren<HomeFlowRow *>("goalRow").size(), c.goalRows);
        EXPECT_EQ(shown->view->findChildren<HomeFlowRow *>("sessionRow").size(), c.sessionRows);
        EXPECT_EQ(rows.size(), c.goalRows + c.sessionRows);
        for (const HomeFlowRow *row : rows) {
            EXPECT_TRUE(row->isVisible());
        }
    }
}

TEST_F(RecentFlowTest, AGoalShowsItsOutcomeInGreenOnlyWhenCompletedInEitherScheme) {
    struct Case {
        GoalRecord::Outcome outcome;
        const char *word;
        bool green;
    };
    const QList<Case> cases{{GoalRecord::Outcome::Completed, "completed", true},
                            {GoalRecord::Outcome::Stalled, "stalled", false},
                            {GoalRecord::Outcome::Stopped, "stopped", false}};
    QList<GoalRecord> list;
    for (const Case &c : cases) {
        // Each call makes a list of one, so all three goals are titled "goal 0" and the rows can
        // only be told apart by position.
        list.append(goals(1, c.outcome).first());
    }
    relaunchWithHistory({sessionRecord(0)});
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        const QColor green = Theme(scheme).color(ThemeColor::success);
        const auto check = [&](RecentBrainFlow *page) {
            const QList<HomeFlowRow *> rows = rowsIn(page, "recentRows");
            // Three goals and the one session of the relaunch make four rows. The assertion leaves
            // only the lambda, but it keeps the indexing below within range.
            ASSERT_EQ(rows.size(), cases.size() + 1);
            for (int i = 0; i < cases.size(); ++i) {
                SCOPED_TRACE(cases[i].word);
                EXPECT_EQ(rows[i]->detail(), cases[i].word);
                EXPECT_EQ(rows[i]->symbolLabel()->tint(), cases[i].green ? green : kAccent);
            }
            EXPECT_EQ(rows.last()->symbolLabel()->tint(), kAccent) << "a session's symbol";
        };
        auto shown = show(list, scheme);
        check(shown->view);
        // A page whose window changes scheme redraws its green.
        const ColorScheme other = scheme == ColorScheme::dark ? ColorScheme::light : ColorScheme::dark;
        shown->window->setPalette(Theme(other).palette());
        // Fetched again after the change, since redrawing may have replaced the rows seen before.
        // The first one is the completed goal, whose tint depends on the scheme.
        const QList<HomeFlowRow *> after = rowsIn(shown->view, "recentRows");
        ASSERT_FALSE(after.isEmpty());
        EXPECT_EQ(after.first()->symbolLabel()->tint(), Theme(other).color(ThemeColor::success));
    }
    // Were the two greens equal, the check after the palette change would pass even on a page that
    // never redrew.
    EXPECT_NE(Theme(ColorScheme::light).color(ThemeColor::success),
              Theme(ColorScheme::dark).color(ThemeColor::success));
}

TEST_F(RecentFlowTest, ASessionWithoutACommandShowsItsFolderInstead) {
    struct Case {
        const char *name;
        std::optional<QString> command;
        QString detail;
    };
    // The expected folder has the home path cut off: <home>/work/app0 is shown as "work/app0". The
    // second case holds a command that is empty, which must count as having none.
    const QList<Case> cases{{"no command", std::nullopt, "work/app0"},
                            {"empty command", QString(), "work/app0"},
                            {"a command", QStringLiteral("codex --full-auto"), "codex --full-auto"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        relaunchWithHistory({sessionRecord(0, c.command)});
        auto shown = show({});
        const QList<HomeFlowRow *> rows = rowsIn(shown->view, "recentRows");
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows.first()->detail(), c.detail);
    }
}

TEST_F(RecentFlowTest, AGoalRowReopensTheGoalInANewTerminalAndLeavesHome) {
    const QList<GoalRecord> list = goals(3, GoalRecord::Outcome::Stalled);
    auto shown = show(list);
    ASSERT_TRUE(hub->homeVisible());
    // The hub may already have terminals after its launch, so the test counts from here instead of
    // expecting a fixed number.
    const qsizetype before = hub->sessions().size();
    // The home page goes, and the sub-page with it, as soon as it is hidden.
    QObject::connect(hub.get(), &SessionStore::homeVisibleChanged, hub.get(), [&shown] { shown.reset(); });
    clickButton(rowsIn(shown->view, "recentRows").at(1));
    // Hiding home destroys the page and its rows through the handler above, so from here on only
    // the hub is examined, never `shown` or a row taken from it.
    ASSERT_TRUE(waitUntil([&] { return !hub->homeVisible(); }));
    EXPECT_EQ(hub->sessions().size(), before + 1);
    EXPECT_EQ(hub->active()->mode(), AppMode::goal);
    EXPECT_EQ(hub->active()->goal(), list[1].goal);
}

TEST_F(RecentFlowTest, ASessionRowRelaunchesItInANewTerminalAndLeavesHome) {
    SessionRecord record = sessionRecord(0, QString());
    record.title = QStringLiteral("shop server");
    // sessionRecord() only names the folder. It is created here because the new terminal is
    // expected to work in it.
    QDir().mkpath(record.workingDir);
    relaunchWithHistory({record});
    auto shown = show(goals(2));
    ASSERT_TRUE(hub->homeVisible());
    const qsizetype before = hub->sessions().size();
    QList<HomeFlowRow *> rows = rowsIn(shown->view, "recentRows");
    // Two goals and one session: the session is the last row, which is the one clicked below.
    ASSERT_EQ(rows.size(), 3);
    QObject::connect(hub.get(), &SessionStore::homeVisibleChanged, hub.get(), [&shown] { shown.reset(); });
    clickButton(rows.last());
    ASSERT_TRUE(waitUntil([&] { return !hub->homeVisible(); }));
    EXPECT_EQ(hub->sessions().size(), before + 1);
    EXPECT_EQ(hub->active()->title(), "shop server");
    EXPECT_EQ(hub->active()->workingDir(), record.workingDir);
}

// ----- import of agent sessions -----

const QString kNoSessions = QStringLiteral("No Claude sessions found under ~/.claude/projects.");

// Tests that need to look at a page in mid-scan call holdScans() before show(), wait for
// `entered`, and then release `gate` once for each scan. Tests that leave out holdScans() let the
// scan run freely.
class ImportFlowTest : public test::LaunchedHub {
protected:
    void TearDown() override {
        gate->release(1000); // a scan still held must not outlive the test
        // This must follow the release, or it would wait forever for a scan blocked on the gate.
        // The hub is dropped only once no background work is left.
        BackgroundWork::waitForDone();
        hub.reset();
    }

    // Parent folders are created as needed, and asking for a folder that already exists is fine,
    // so tests may call this repeatedly with the same name.
    QString makeDir(const QString &name) const {
        const QString path = home.home() + '/' + name;
        QDir().mkpath(path);
        return path;
    }

    // A transcript, last written at `modified`, of a conversation in `cwd`
    // that opened with `prompt`.
    void plantTranscript(const QString &id, const QString &cwd, const QString &prompt,
                         const QDateTime &modified) const {
        // The folder comes from the scanner's own mapping of `cwd`, so the transcript lands where
        // a scan will look for it.
        const QString folder = ClaudeSessionScanner::projectFolder(ClaudeSessionScanner::transcriptRoot(), cwd);
        QDir().mkpath(folder);
        QFile file(folder + '/' + id + ".jsonl");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QJsonObject record{
            {"type", "user"}, {"cwd", cwd}, {"message", QJsonObject{{"role", "user"}, {"content", prompt}}}};
        file.write(QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n');
        // Closing writes out the buffered text first. Were the time set before that, the late
        // write would replace it with the current time.
        file.close();
        // setFileTime() needs an open file. WriteOnly alone would empty the transcript again,
        // while ReadWrite keeps its contents.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }

    // The number is padded to twelve digits, so 7 ends the id with 000000000007 and every id has
    // the shape of a UUID.
    static QString sessionID(int n) { return QStringLiteral("6b1f3c2e-0000-4000-8000-%1").arg(n, 12, 10, QChar('0')); }

    // The hub's own scan of the folder, held until the test lets it go and
    // counted.
    void holdScans() {
        SessionStoreTestAccess::setClaudeScan(*hub,
                                              [gate = gate, entered = entered, scans = scans](const QString &root) {
                                                  // The count goes up before `entered` is released, so
                                                  // a test that has acquired `entered` already sees
                                                  // this scan counted.
                                                  ++*scans;
                                                  entered->release();
                                                  // Blocks the thread that scans, not the test. One
                                                  // release lets exactly one scan through.
                                                  gate->acquire();
                                                  return ClaudeSessionScanner::scan(root);
                                              });
    }

    std::unique_ptr<ShownFlow<ImportSessionFlow>> show() {
        return std::make_unique<ShownFlow<ImportSessionFlow>>(ColorScheme::dark, *hub, kAccent, [] {});
    }

    // All four conditions must hold: the message is visible, it has the expected words, no rows
    // are listed and the spinner is gone. The widgets are used without a null check, so their
    // object names must match the page's.
    static bool showsNoSessions(ImportSessionFlow *page) {
        auto *empty = page->findChild<QWidget *>("importEmpty");
        auto *text = page->findChild<QLabel *>("importEmptyText");
        return empty->isVisible() && text->text() == kNoSessions && rowsIn(page, "importRows").isEmpty() &&
               !page->findChild<QWidget *>("importBusy")->isVisible();
    }

    // Shared pointers, copied into the scan function, so a scan that is still running keeps the
    // semaphores and the counter alive by itself.
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> entered = std::make_shared<QSemaphore>();
    std::shared_ptr<std::atomic<int>> scans = std::make_shared<std::atomic<int>>(0);
};

TEST_F(ImportFlowTest, SpinsUntilTheScanReturnsThenListsThirtyOfTheSessionsTheQueryTypedMeanwhileMatches) {
    const QString shop = makeDir("code/shop");
    const QDateTime now = QDateTime::currentDateTime();
    // Ages run from 600 seconds for step 0 to 3240 seconds for step 44, so the step number is also
    // the expected position from newest to oldest.
    for (int i = 0; i < 45; ++i) {
        plantTranscript(sessionID(i), shop, QStringLiteral("fix the checkout, step %1").arg(i),
                        now.addSecs(-60 * (i + 10)));
    }
    for (int i = 45; i < 50; ++i) { // newer, and not about the checkout
        // These are 1 to 5 seconds old and thus newer than every checkout session. A page that
        // took the newest thirty before filtering would list only 25 matches.
        plantTranscript(sessionID(i), shop, QStringLiteral("write the docs"), now.addSecs(-(i - 44)));
    }
    holdScans();
    auto shown = show();
    ImportSessionFlow *page = shown->view;
    ASSERT_TRUE(entered->tryAcquire(1, korvane::test::scaledDeadline(10000))) << "the scan starts with the page";
    EXPECT_TRUE(page->isLoading());
    EXPECT_TRUE(page->findChild<QWidget *>("importBusy")->isVisible());
    EXPECT_FALSE(page->findChild<QWidget *>("importEmpty")->isVisible()) << "no verdict before the scan ends";

    // The prompts have the word in lower case, so this also checks that matching ignores case. It
    // is typed before any result exists and must be applied when the results arrive.
    QTest::keyClicks(page->searchField(), "CHECKOUT");
    // That nothing happens can't be polled for, so the page gets a short time in which it could
    // wrongly stop spinning or list rows.
    QTest::qWait(korvane::test::scaledDeadline(50));
    EXPECT_TRUE(page->findChild<QWidget *>("importBusy")->isVisible()) << "still scanning";
    EXPECT_TRUE(rowsIn(page, "importRows").isEmpty());
    EXPECT_EQ(page->query(), "CHECKOUT");

    gate->release();
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    EXPECT_FALSE(page->findChild<QWidget *>("importBusy")->isVisible());
    // The page keeps every session it found. The query and the limit of thirty only affect the
    // rows.
    EXPECT_EQ(page->sessions().size(), 50);
    const QList<HomeFlowRow *> rows = rowsIn(page, "importRows");
    ASSERT_EQ(rows.size(), 30) << "45 match, 30 are listed";
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]->title(), QStringLiteral("fix the checkout, step %1").arg(i)) << "newest first";
    }
    // The transcript holds a single user message, hence one turn, and the folder is shown relative
    // to home.
    EXPECT_EQ(rows.first()->detail(), "code/shop \u00B7 1 turns");
    EXPECT_EQ(rows.first()->symbolLabel()->symbol(), "bubble.left.and.text.bubble.right");
    EXPECT_EQ(rows.first()->symbolLabel()->tint(), kAccent);

    page->searchField()->clear();
    EXPECT_EQ(rowsIn(page, "importRows").first()->title(), "write the docs") << "an empty query keeps every session";
    // Showing the page again must not start a second scan. If it did, the scan would raise the
    // counter before stopping at the gate, so the check below would notice it.
    shown->view->hide();
    shown->view->show();
    QTest::qWait(korvane::test::scaledDeadline(50));
    EXPECT_EQ(scans->load(), 1) << "one scan per page";
}

TEST_F(ImportFlowTest, NoSessionsOnDiskAndAQueryMatchingNothingSayTheSame) {
    struct Case {
        const char *name;
        bool transcripts;
        const char *query;
    };
    // The order matters: a planted transcript stays in the home for the rest of the test, so the
    // case with nothing on disk has to run first.
    for (const Case &c : {Case{"nothing on disk", false, ""}, Case{"no match", true, "zebra"}}) {
        SCOPED_TRACE(c.name);
        if (c.transcripts) {
            plantTranscript(sessionID(1), makeDir("code/shop"), "fix the checkout", QDateTime::currentDateTime());
        }
        auto shown = show();
        ImportSessionFlow *page = shown->view;
        // The scan isn't held here, so it may end before or after the typing. The page must end up
        // the same either way.
        QTest::keyClicks(page->searchField(), QString::fromLatin1(c.query));
        ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
        EXPECT_TRUE(showsNoSessions(page));
        // The message is the same in both cases, so this is what shows that the second one did
        // find a session and merely filtered it out.
        EXPECT_EQ(page->sessions().size(), c.transcripts ? 1 : 0);
    }
}

TEST_F(ImportFlowTest, ARowResumesTheSessionInItsFolderAndLeavesHome) {
    // The fake writes where it runs and what it was asked.
    const QString record = home.home() + "/claude-call";
    // printf repeats its format for each argument, so the record gets the working folder on the
    // first line and then every argument on a line of its own.
    home.rewriteTool("claude", test::identityAnswers("claude") + "printf '%s\\n' \"$PWD\" \"$@\" > " +
                                   shellQuote(record)->toUtf8() + "\n");
    // The apostrophe and the space would break a resume command that put the folder in without
    // quoting it.
    const QString shop = makeDir("code/it's shop");
    plantTranscript(sessionID(7), shop, "fix the checkout", QDateTime::currentDateTime().addSecs(-30));
    auto shown = show();
    ImportSessionFlow *page = shown->view;
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    const QList<HomeFlowRow *> rows = rowsIn(page, "importRows");
    ASSERT_EQ(rows.size(), 1);
    const qsizetype before = hub->sessions().size();
    QObject::connect(hub.get(), &SessionStore::homeVisibleChanged, hub.get(), [&shown] { shown.reset(); });
    clickButton(rows.first());
    ASSERT_TRUE(waitUntil([&] { return !hub->homeVisible(); }));
    EXPECT_FALSE(shown) << "the home page took its sub-page along";
    ASSERT_EQ(hub->sessions().size(), before + 1);
    TerminalViewModel *resumed = hub->active();
    EXPECT_EQ(resumed->title(), "Claude (resumed)");

    // No view: typing the resume starts the shell it is typed into.
    QFile call(record);
    // The shell creates the redirected file before printf writes to it, so existence alone isn't
    // enough. The longer limit leaves time for a shell to start.
    ASSERT_TRUE(waitUntil([&] { return call.exists() && call.size() > 0; }, 20000));
    ASSERT_TRUE(call.open(QIODevice::ReadOnly));
    // Three lines are expected: the folder, "--resume" and the id. The exact match also rules out
    // further arguments.
    EXPECT_EQ(QString::fromUtf8(call.readAll()), shop + "\n--resume\n" + sessionID(7) + "\n");
}

TEST_F(ImportFlowTest, APageGoneBeforeItsScanEndsDropsTheResult) {
    for (int i = 0; i < 3; ++i) {
        plantTranscript(sessionID(i), makeDir("code/shop"), "fix the checkout", QDateTime::currentDateTime());
    }
    holdScans();
    {
        // The inner scope destroys the page while its scan is known to be running, since `entered`
        // has been acquired and the gate is still closed.
        auto shown = show();
        ASSERT_TRUE(entered->tryAcquire(1, korvane::test::scaledDeadline(10000)));
    } // the page goes while its scan is held
    gate->release();
    // First the scan has to finish, then the events it posted are processed. Only after that could
    // a result that was wrongly delivered show up.
    BackgroundWork::waitForDone();
    QCoreApplication::processEvents();
    // processEvents() leaves deferred deletions alone, so they are sent explicitly to have objects
    // released with deleteLater() really gone before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(hub->claudeSessions().isEmpty()) << "the page's scan is its own";

    // A page opened afterwards scans again and shows what it found.
    auto again = show();
    // The first scan's signal was used up above, so this can only succeed for a second scan. That
    // scan needs a release of its own too, as the first one took the earlier permit.
    ASSERT_TRUE(entered->tryAcquire(1, korvane::test::scaledDeadline(10000)));
    gate->release();
    ASSERT_TRUE(waitUntil([&] { return !again->view->isLoading(); }));
    EXPECT_EQ(rowsIn(again->view, "importRows").size(), 3);
    EXPECT_EQ(scans->load(), 2);
}

} // namespace
