// The home page's sub-pages over a hub in a home of the test's own: their
// header row, the recent runs (past goals and recent sessions) and the import
// of agent sessions found on disk.
#include "Models/SessionHistoryStore.h"
#include "Models/SessionStore.h"
#include "Models/TerminalViewModel.h"
#include "Services/RelativeDate.h"
#include "Views/FlowHeader.h"
#include "Views/HomeFlowRow.h"
#include "Views/RecentBrainFlow.h"
#include "Views/SymbolLabel.h"
#include "Views/SymbolTile.h"
#include "Views/Theme.h"
#include "support/LaunchedHub.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace korvane;
using korvane::test::waitUntil;

namespace {

const QColor kAccent = QColor::fromRgbF(0.93f, 0.43f, 0.35f);

// A shown window in one colour scheme holding one view, as the home page's
// card holds its sub-page.
template <typename View>
struct Shown {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    View *view = nullptr;

    template <typename... Args>
    explicit Shown(ColorScheme scheme, Args &&...args) {
        window->setPalette(Theme(scheme).palette());
        view = new View(std::forward<Args>(args)..., window.get());
        auto *layout = new QVBoxLayout(window.get());
        layout->addWidget(view);
        window->resize(640, 520);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
};

// The rows a list of a sub-page shows, top to bottom.
QList<HomeFlowRow *> rowsIn(QWidget *page, const char *listName) {
    QList<HomeFlowRow *> rows;
    auto *list = page->findChild<QWidget *>(QString::fromLatin1(listName));
    if (list == nullptr || list->layout() == nullptr) {
        return rows;
    }
    for (int i = 0; i < list->layout()->count(); ++i) {
        if (auto *row = qobject_cast<HomeFlowRow *>(list->layout()->itemAt(i)->widget())) {
            rows.append(row);
        }
    }
    return rows;
}

void click(QAbstractButton *button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// ----- header row -----

TEST(FlowHeaderTest, BackRunsTheActionAndALongSubtitleWrapsWithinThePage) {
    int backs = 0;
    const QString subtitle = QStringLiteral("Past supervised runs and goals. Reopen one to keep going, or pick up "
                                            "where an agent left off in a folder of yours.");
    Shown<FlowHeader> shown(ColorScheme::light, QStringLiteral("clock.arrow.circlepath"),
                            QStringLiteral("Recent brain sessions"), subtitle, kAccent, [&backs] { ++backs; });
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
    const QRect inWindow(sub->mapTo(shown.window.get(), QPoint()), sub->size());
    EXPECT_LE(inWindow.right(), shown.window->width()) << "the subtitle stays inside the page";
    EXPECT_GT(sub->height(), 2 * sub->fontMetrics().height() - 2) << "it takes more lines instead";
}

TEST(FlowHeaderTest, TextsFollowTheSchemeOfThePageTheyAreOn) {
    Shown<FlowHeader> shown(ColorScheme::light, QStringLiteral("square.and.arrow.down.on.square"),
                            QStringLiteral("Import an AI session"), QStringLiteral("Sessions."), kAccent,
                            std::function<void()>());
    for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        const Theme theme(scheme);
        shown.window->setPalette(theme.palette());
        EXPECT_EQ(shown.view->titleLabel()->palette().color(QPalette::WindowText), theme.color(ThemeColor::label));
        EXPECT_EQ(shown.view->subtitleLabel()->palette().color(QPalette::WindowText),
                  theme.color(ThemeColor::secondaryLabel));
    }
    QTest::mouseClick(shown.view->backButton(), Qt::LeftButton); // no action given: nothing happens
}

// ----- recent runs -----

class RecentFlowTest : public test::LaunchedHub {
protected:
    // The hub as launched over this recent-sessions history.
    void relaunchWithHistory(const QList<SessionRecord> &records) {
        hub.reset();
        SessionHistoryStore::save(records, home.preferences());
        hub = home.launch();
        ASSERT_EQ(hub->sessionHistory().size(), records.size());
    }

    static QList<GoalRecord> goals(int count, GoalRecord::Outcome outcome = GoalRecord::Outcome::Completed) {
        QList<GoalRecord> list;
        for (int i = 0; i < count; ++i) {
            GoalRecord goal;
            goal.id = QUuid::createUuid();
            goal.goal = QStringLiteral("goal %1").arg(i);
            goal.outcome = outcome;
            goal.finishedAt = QDateTime::currentDateTime().addDays(-i - 1);
            list.append(goal);
        }
        return list;
    }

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

    std::unique_ptr<Shown<RecentBrainFlow>> show(const QList<GoalRecord> &goalList,
                                                 ColorScheme scheme = ColorScheme::light) {
        return std::make_unique<Shown<RecentBrainFlow>>(scheme, *hub, kAccent, goalList, [this] { ++backs; });
    }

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
    EXPECT_EQ(rows[3]->when(), RelativeDate::describe(fifteen[3].finishedAt)) << "when the goal finished";
    EXPECT_EQ(rows[14]->when(), RelativeDate::describe(hub->sessionHistory()[2].lastActive));
    EXPECT_EQ(rows[14]->symbolLabel()->symbol(), "terminal");
    EXPECT_EQ(rows[0]->symbolLabel()->symbol(), "target");

    // The sessions follow the hub while the page is open; the goals it was
    // given stay.
    hub->removeSessionRecord(hub->sessionHistory().first().id);
    ASSERT_TRUE(waitUntil([&] { return rowsIn(shown->view, "recentRows").at(12)->title() == "session 1"; }));
    EXPECT_EQ(rowsIn(shown->view, "recentRows").size(), 20) << "the ninth session moves up";
    hub->clearSessionHistory();
    ASSERT_TRUE(waitUntil([&] { return rowsIn(shown->view, "recentRows").size() == 12; }));

    click(shown->view->header()->backButton());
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
        relaunchWithHistory(sessionRecords(c.sessions));
        auto shown = show(goals(c.goals));
        const bool empty = c.goals == 0 && c.sessions == 0;
        auto *state = shown->view->findChild<QWidget *>("recentEmpty");
        ASSERT_NE(state, nullptr);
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
        list.append(goals(1, c.outcome).first());
    }
    relaunchWithHistory({sessionRecord(0)});
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        const QColor green = Theme(scheme).color(ThemeColor::success);
        const auto check = [&](RecentBrainFlow *page) {
            const QList<HomeFlowRow *> rows = rowsIn(page, "recentRows");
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
        const QList<HomeFlowRow *> after = rowsIn(shown->view, "recentRows");
        ASSERT_FALSE(after.isEmpty());
        EXPECT_EQ(after.first()->symbolLabel()->tint(), Theme(other).color(ThemeColor::success));
    }
    EXPECT_NE(Theme(ColorScheme::light).color(ThemeColor::success),
              Theme(ColorScheme::dark).color(ThemeColor::success));
}

TEST_F(RecentFlowTest, ASessionWithoutACommandShowsItsFolderInstead) {
    struct Case {
        const char *name;
        std::optional<QString> command;
        QString detail;
    };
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
    const qsizetype before = hub->sessions().size();
    // The home page goes, and the sub-page with it, as soon as it is hidden.
    QObject::connect(hub.get(), &SessionStore::homeVisibleChanged, hub.get(), [&shown] { shown.reset(); });
    click(rowsIn(shown->view, "recentRows").at(1));
    ASSERT_TRUE(waitUntil([&] { return !hub->homeVisible(); }));
    EXPECT_EQ(hub->sessions().size(), before + 1);
    EXPECT_EQ(hub->active()->mode(), AppMode::goal);
    EXPECT_EQ(hub->active()->goal(), list[1].goal);
}

TEST_F(RecentFlowTest, ASessionRowRelaunchesItInANewTerminalAndLeavesHome) {
    SessionRecord record = sessionRecord(0, QString());
    record.title = QStringLiteral("shop server");
    QDir().mkpath(record.workingDir);
    relaunchWithHistory({record});
    auto shown = show(goals(2));
    ASSERT_TRUE(hub->homeVisible());
    const qsizetype before = hub->sessions().size();
    QList<HomeFlowRow *> rows = rowsIn(shown->view, "recentRows");
    ASSERT_EQ(rows.size(), 3);
    QObject::connect(hub.get(), &SessionStore::homeVisibleChanged, hub.get(), [&shown] { shown.reset(); });
    click(rows.last());
    ASSERT_TRUE(waitUntil([&] { return !hub->homeVisible(); }));
    EXPECT_EQ(hub->sessions().size(), before + 1);
    EXPECT_EQ(hub->active()->title(), "shop server");
    EXPECT_EQ(hub->active()->workingDir(), record.workingDir);
}

} // namespace
