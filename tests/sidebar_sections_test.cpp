// The sidebar's sections around the terminal list (launcher tiles, shortcuts,
// bottom bar with the goal history), the window's top bar, and the goal
// history list with its relative dates.
#include "Models/GoalHistoryStore.h"
#include "Models/PromptEntry.h"
#include "Models/SessionStore.h"
#include "Models/ShortcutStore.h"
#include "Models/TerminalViewModel.h"
#include "Services/Preferences.h"
#include "Services/RelativeDate.h"
#include "Services/RemoteConnector.h"
#include "Services/VazazManager.h"
#include "Views/GoalHistoryView.h"
#include "Views/LineLimitedText.h"
#include "Views/NavButtons.h"
#include "Views/PlainSymbolButton.h"
#include "Views/SearchBarPill.h"
#include "Views/SidebarBottomBar.h"
#include "Views/SidebarConnectorButton.h"
#include "Views/SidebarHover.h"
#include "Views/SidebarLauncherGrid.h"
#include "Views/SidebarPill.h"
#include "Views/SidebarShortcuts.h"
#include "Views/SidebarStyle.h"
#include "Views/TopBar.h"
#include "support/HubHome.h"
#include "support/LaunchedHub.h"
#include "support/LocalDashboardBackend.h"
#include "support/SessionStoreTestAccess.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <atomic>
#include <memory>

using namespace korvane;
using korvane::test::waitUntil;

namespace {

// The views and the expected colors both come from this one theme, so a fill or tint can be
// compared for equality.
const Theme kSidebarTheme(ColorScheme::dark);

// A shown window holding one view over the hub, as the sidebar holds it.
template <typename View>
struct ShownSidebar {
    // Owns the view through Qt's parent link, so the raw pointer below is valid as long as this
    // struct lives. Views keep working on the hub, which is why tests that replace the hub end the
    // struct's scope first.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    View *view = nullptr;

    template <typename... Args>
    explicit ShownSidebar(Args &&...args) {
        // The caller's arguments come first and the window is added last as the parent, so any
        // view whose constructor ends in a parent parameter fits.
        view = new View(std::forward<Args>(args)..., window.get());
        auto *layout = new QVBoxLayout(window.get());
        layout->addWidget(view);
        window->resize(220, 600);
        window->show();
        // Visibility checks and mouse clicks need a window that is really on screen. This is an
        // EXPECT because the ASSERT macros return from the function, which a constructor does not
        // allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get(), korvane::test::scaledDeadline(5000)));
    }
};

// The fixed values are part of what the row tests expect: 3 iterations, 80 percent, one of two
// criteria met, finished on 14 March 2026 at noon. The id is new at each call, so two records with
// the same goal are still different records.
GoalRecord goalRecord(const QString &goal, GoalRecord::Outcome outcome = GoalRecord::Outcome::Completed) {
    GoalRecord result;
    result.id = QUuid::createUuid();
    result.goal = goal;
    result.outcome = outcome;
    result.iterations = 3;
    result.finalProgress = 80;
    result.summary = QStringLiteral("Tests pass.");
    result.criteria = {{QStringLiteral("builds"), true}, {QStringLiteral("tests"), false}};
    result.setFinishedAt(QDateTime(QDate(2026, 3, 14), QTime(12, 0)));
    return result;
}

// The texts of every label inside a widget.
// The texts of the labels and line-limited paragraphs, in the order made.
QStringList labelTexts(const QWidget *widget) {
    QStringList texts;
    for (const QWidget *child : widget->findChildren<QWidget *>()) {
        QString text;
        if (const auto *label = qobject_cast<const QLabel *>(child)) {
            text = label->text();
        } else if (const auto *paragraph = qobject_cast<const LineLimitedText *>(child)) {
            text = paragraph->text();
        }
        // Empty texts are left out, so a label that exists but shows nothing does not count as a
        // line of the row.
        if (!text.isEmpty()) {
            texts.append(text);
        }
    }
    return texts;
}

// A widget without an opacity effect counts as fully opaque, so a view may show an undimmed row
// either with an effect at 1.0 or with none.
double opacityOf(const QWidget *widget) {
    const auto *effect = qobject_cast<const QGraphicsOpacityEffect *>(widget->graphicsEffect());
    return effect != nullptr ? effect->opacity() : 1.0;
}

// The event is sent straight to the widget instead of moving the real pointer. sendEvent returns
// after the widget has handled it, so the next line can check the result without waiting, and a
// test decides in which order widgets hear of enter and leave.
void enter(QWidget *widget) {
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(widget, &event);
}

void leave(QWidget *widget) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

// ===== relative dates =====

class PinnedLocale {
public:
    // Members are initialized before the constructor body runs, so saved_ already holds the
    // previous default when setDefault replaces it.
    explicit PinnedLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~PinnedLocale() { QLocale::setDefault(saved_); }

private:
    // A default-constructed QLocale is a copy of the current default locale. Pins may be nested:
    // they are destroyed in reverse order, so each puts back what it found.
    QLocale saved_;
};

TEST(RelativeDate, TheLargestNonZeroUnitInTheLocalesWords) {
    const PinnedLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDateTime now(QDate(2026, 3, 15), QTime(12, 0));
    struct Case {
        QDateTime date;
        QString text;
    };
    // Distances are cut toward zero to the largest unit that fits at least once. 3 hours 59
    // minutes stay 3 hours, and 2 years 11 months stay 2 years. Five months and 20 days before 15
    // March 2026 is 25 September 2025, which is five whole calendar months and some days away,
    // hence 5 months. A distance of one takes the locale's own word where there is one, such as
    // yesterday or last week.
    const Case cases[] = {
        {now, "now"},
        {now.addSecs(-30), "30 seconds ago"},
        {now.addSecs(-3 * 3600), "3 hours ago"},
        {now.addSecs(-3 * 3600 - 59 * 60), "3 hours ago"},
        // A day and some hours is a day: the word for it.
        {now.addDays(-1).addSecs(-5 * 3600), "yesterday"},
        {now.addDays(-3), "3 days ago"},
        {now.addDays(-14), "2 weeks ago"},
        {now.addDays(-7), "last week"},
        {now.addMonths(-1), "last month"},
        {now.addMonths(-5).addDays(-20), "5 months ago"},
        {now.addYears(-2).addMonths(-11), "2 years ago"},
        {now.addDays(1), "tomorrow"},
        {now.addSecs(2 * 3600), "in 2 hours"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RelativeDate::describe(c.date, now), c.text) << c.date.toString(Qt::ISODate).toStdString();
    }
    // Pinned on top of the English locale, which is still in force until here. The German word
    // shows that describe looks up the default locale at the time of the call.
    const PinnedLocale german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(RelativeDate::describe(now.addDays(-1), now), "gestern");
}

TEST(RelativeDate, MonthsAreCalendarMonths) {
    // From the last day of a long month to the shorter month's last day is a
    // month; a day less is not.
    const QDateTime endOfJanuary(QDate(2026, 1, 31), QTime(9, 0));
    // The distance is negative when the first date lies before the second. One month after 31
    // January is cut back to 28 February, so these 28 days make a month. The 27 days of the next
    // check do not, and 27 / 7 is cut to 3 weeks.
    EXPECT_EQ(RelativeDate::distance(endOfJanuary, QDateTime(QDate(2026, 2, 28), QTime(9, 0))),
              (RelativeDate::Distance{-1, RelativeDate::Unit::months}));
    EXPECT_EQ(RelativeDate::distance(endOfJanuary, QDateTime(QDate(2026, 2, 27), QTime(9, 0))),
              (RelativeDate::Distance{-3, RelativeDate::Unit::weeks}));
    // One hour short of a full year, so the year does not count yet and 11 whole months are left
    // as the largest unit.
    EXPECT_EQ(
        RelativeDate::distance(QDateTime(QDate(2025, 3, 15), QTime(9, 0)), QDateTime(QDate(2026, 3, 15), QTime(8, 0))),
        (RelativeDate::Distance{-11, RelativeDate::Unit::months}));
}

// ===== goal history list =====

TEST(GoalHistoryView, WithoutRecordsOnlyTheEmptyTextWhateverTheRerunSettings) {
    for (const bool canRerun : {true, false}) {
        for (const bool withRerun : {true, false}) {
            // Left empty, the function stands for a host that offers no re-run at all. That
            // differs from canRerun being false, where re-running is offered but blocked for now.
            GoalHistoryView::RerunAction rerun;
            if (withRerun) {
                rerun = [](const GoalRecord &) {};
            }
            GoalHistoryView view(
                {}, [] {}, rerun, canRerun, kSidebarTheme);
            EXPECT_FALSE(view.clearButton()->isEnabled());
            // Accessors for parts that the view does not build return null, so a missing footer or
            // list is checked by its pointer and not by its visibility.
            ASSERT_NE(view.emptyText(), nullptr);
            EXPECT_EQ(view.emptyText()->text(), "No finished goals yet.");
            EXPECT_EQ(view.footer(), nullptr);
            EXPECT_EQ(view.list(), nullptr);
            EXPECT_TRUE(view.rows().isEmpty());
        }
    }
}

TEST(GoalHistoryView, TapsFooterAndDimmingFollowTheRerunSettings) {
    struct Case {
        bool withRerun;
        bool canRerun;
        double opacity;
        std::optional<QString> footer;
        bool tapReruns;
    };
    // The three effects depend on different settings. Opacity follows canRerun alone, so rows dim
    // even when there is no action. The footer needs an action, and canRerun then picks its text.
    // A tap reaches the action only when both are true.
    const Case cases[] = {
        {true, true, 1.0, "Tap a goal to load it for re-run.", true},
        {true, false, 0.6, "Stop the running goal to re-run a past one.", false},
        {false, true, 1.0, std::nullopt, false},
        {false, false, 0.6, std::nullopt, false},
    };
    const QList<GoalRecord> records{goalRecord("first"), goalRecord("second")};
    for (const Case &c : cases) {
        QList<GoalRecord> rerun;
        GoalHistoryView::RerunAction onRerun;
        if (c.withRerun) {
            onRerun = [&rerun](const GoalRecord &chosen) { rerun.append(chosen); };
        }
        int cleared = 0;
        GoalHistoryView view(
            records, [&cleared] { ++cleared; }, onRerun, c.canRerun, kSidebarTheme);
        // Showing the view lays out its rows, and the click below is placed by a row's actual
        // width.
        view.show();
        ASSERT_EQ(view.rows().size(), 2);
        EXPECT_DOUBLE_EQ(opacityOf(view.rows().at(0)), c.opacity);
        EXPECT_EQ(view.footer() != nullptr, c.footer.has_value());
        if (c.footer) {
            EXPECT_EQ(view.footer()->text(), *c.footer);
        }
        // Clicks four pixels in from the top right corner, so the row as a whole has to take the
        // tap. Using the second row also proves that the record handed over is the one belonging
        // to the tapped row and not simply the first.
        QTest::mouseClick(view.rows().at(1), Qt::LeftButton, {}, QPoint(view.rows().at(1)->width() - 4, 4));
        EXPECT_EQ(rerun, c.tapReruns ? QList<GoalRecord>{records.at(1)} : QList<GoalRecord>{});
        view.clearButton()->click();
        EXPECT_EQ(cleared, 1);
        EXPECT_EQ(view.rows().size(), 2) << "the rows stay until the host passes the emptied list";
    }
}

TEST(GoalHistoryView, OutcomesAndCriteria) {
    struct Outcome {
        GoalRecord::Outcome outcome;
        QString symbol;
        ThemeColor color;
        QString word;
    };
    const Outcome outcomes[] = {
        {GoalRecord::Outcome::Completed, "checkmark.seal.fill", ThemeColor::green, "Completed"},
        {GoalRecord::Outcome::Stalled, "exclamationmark.triangle.fill", ThemeColor::yellow, "Stalled"},
        {GoalRecord::Outcome::Stopped, "stop.circle.fill", ThemeColor::orange, "Stopped"},
    };
    for (const Outcome &o : outcomes) {
        const GoalHistoryView::OutcomeLook look = GoalHistoryView::outcomeLook(o.outcome);
        EXPECT_EQ(look.symbol, o.symbol);
        EXPECT_EQ(look.color, o.color);
        EXPECT_EQ(look.word, o.word);
    }
    using C = GoalRecord::CriterionSnapshot;
    // No criteria give an empty text rather than "0/3" style wording with zeros, which lets a row
    // leave the line out.
    EXPECT_EQ(GoalHistoryView::criteriaText({}), "");
    EXPECT_EQ(GoalHistoryView::criteriaText({C{"a", false}, C{"b", false}, C{"c", false}}), "0/3 criteria met");
    EXPECT_EQ(GoalHistoryView::criteriaText({C{"a", true}, C{"b", false}, C{"c", true}, C{"d", true}, C{"e", false}}),
              "3/5 criteria met");
}

TEST(GoalHistoryView, ARowTellsProgressIterationsAgeAndOnlyTheLinesItHas) {
    const PinnedLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    // Together the two records cover both extremes: one has every optional line, the other has
    // neither summary nor criteria. Their progress of 100 and 0 are the ends of the range, and 0
    // must still be written out as 0%.
    GoalRecord full = goalRecord("Ship the parser", GoalRecord::Outcome::Stalled);
    full.finalProgress = 100;
    GoalRecord bare = goalRecord("Tidy up", GoalRecord::Outcome::Stopped);
    bare.finalProgress = 0;
    bare.iterations = 12;
    bare.summary.clear();
    bare.criteria.clear();
    bare.setFinishedAt(QDateTime(QDate(2026, 3, 15), QTime(9, 0)));
    // Noon on 15 March is exactly one day after the first record's finish and three hours after
    // the second's, which gives "yesterday" and "3 hours ago" below. The view takes its time from
    // the function passed in, so the ages do not depend on the day the test runs.
    const QDateTime now(QDate(2026, 3, 15), QTime(12, 0));
    GoalHistoryView view(
        {full, bare}, [] {}, {}, true, kSidebarTheme, [now] { return now; });
    ASSERT_EQ(view.rows().size(), 2);
    EXPECT_EQ(labelTexts(view.rows().at(0)), (QStringList{"Ship the parser", "100%", "Stalled", "\u00B7 3 iter",
                                                          "\u00B7 yesterday", "Tests pass.", "1/2 criteria met"}));
    EXPECT_EQ(labelTexts(view.rows().at(1)),
              (QStringList{"Tidy up", "0%", "Stopped", "\u00B7 12 iter", "\u00B7 3 hours ago"}));
}

TEST(GoalHistoryView, ManyRecordsScrollWithinTheCap) {
    QList<GoalRecord> records;
    for (int i = 0; i < 30; ++i) {
        records.append(goalRecord(QStringLiteral("goal %1").arg(i)));
    }
    GoalHistoryView view(
        records, [] {}, [](const GoalRecord &) {}, true, kSidebarTheme);
    view.show();
    EXPECT_EQ(view.width(), GoalHistoryView::kWidth);
    ASSERT_NE(view.list(), nullptr);
    EXPECT_LE(view.list()->height(), GoalHistoryView::kMaxListHeight);
    // Guards the check above it: the content has to be taller than the cap, otherwise a list that
    // never limited its height would pass as well.
    EXPECT_GT(view.list()->widget()->sizeHint().height(), GoalHistoryView::kMaxListHeight);
    ASSERT_NE(view.footer(), nullptr);
    EXPECT_TRUE(view.footer()->isVisible());
}

// ===== launcher tiles =====

class LauncherGridTest : public test::LaunchedHub {
protected:
    // Each tile gets its own id, so tiles with equal texts still differ when lists are compared.
    static LauncherTile tile(const QString &label, const QString &command, const QString &tint = "blue") {
        return {QUuid::createUuid(), label, QStringLiteral("terminal"), command, tint};
    }
    // Starts the hub anew over the same home, so saved preferences are read again. The reset
    // matters: a plain assignment would build the new hub while the old one still existed. Views
    // on the old hub must be gone before this is called.
    void relaunch() {
        hub->shutdownAll();
        hub.reset();
        hub = home.launch();
    }
    void TearDown() override { hub->shutdownAll(); }
};

TEST_F(LauncherGridTest, TilesFillFourColumnsAndTheAddCellFollowsTheLast) {
    struct Case {
        int tiles;
        std::pair<int, int> addCell;
    };
    // The add cell takes the place after the last tile. Five tiles end at row 1, column 0, so it
    // sits at (1, 1). Eight tiles fill two rows of four, so it opens a third one at (2, 0). With
    // no tiles it is the first cell.
    for (const Case &c : {Case{0, {0, 0}}, Case{5, {1, 1}}, Case{8, {2, 0}}}) {
        QList<LauncherTile> tiles;
        for (int i = 0; i < c.tiles; ++i) {
            tiles.append(tile(QStringLiteral("T%1").arg(i), "ls"));
        }
        hub->setLauncherTiles(tiles);
        ShownSidebar<SidebarLauncherGrid> grid(*hub, kSidebarTheme);
        ASSERT_EQ(grid.view->tileButtons().size(), c.tiles);
        for (int i = 0; i < c.tiles; ++i) {
            // Cells are filled row by row: the tile with index 6 lands in row 6 / 4 = 1, column 6
            // % 4 = 2.
            EXPECT_EQ(grid.view->cellOf(grid.view->tileButtons().at(i)), std::pair(i / 4, i % 4));
        }
        EXPECT_EQ(grid.view->cellOf(grid.view->addCell()), c.addCell) << c.tiles << " tiles";
    }
    // The hub still holds the eight tiles of the last case, so the add cell is checked while it
    // stands alone in its row.
    ShownSidebar<SidebarLauncherGrid> grid(*hub, kSidebarTheme);
    EXPECT_TRUE(grid.view->addCell()->isVisible());
    grid.view->addCell()->click();
    EXPECT_TRUE(hub->launcherEditorVisible());
}

TEST_F(LauncherGridTest, TintsMatchOnlyTheSevenNamesExactly) {
    // The comparison is exact in case and spaces, and whatever does not match falls back to gray.
    // That includes "yellow", although the theme itself has such a color.
    const std::pair<QString, ThemeColor> cases[] = {
        {"orange", ThemeColor::orange}, {"green", ThemeColor::green}, {"blue", ThemeColor::blue},
        {"purple", ThemeColor::purple}, {"red", ThemeColor::red},     {"pink", ThemeColor::pink},
        {"teal", ThemeColor::teal},     {"Orange", ThemeColor::gray}, {" blue", ThemeColor::gray},
        {"teal ", ThemeColor::gray},    {"gray", ThemeColor::gray},   {"yellow", ThemeColor::gray},
        {"", ThemeColor::gray},
    };
    for (const auto &[name, color] : cases) {
        EXPECT_EQ(SidebarLauncherGrid::tintColor(name, kSidebarTheme), kSidebarTheme.color(color))
            << name.toStdString();
    }
}

TEST_F(LauncherGridTest, ATileWithoutAResumeFormOpensAtOnce) {
    hub->setLauncherTiles({tile("Shell", ""), tile("Gemini", "gemini")});
    ShownSidebar<SidebarLauncherGrid> grid(*hub, kSidebarTheme);
    EXPECT_EQ(grid.view->tileButtons().at(0)->toolTip(), "Open a terminal: shell");
    EXPECT_EQ(grid.view->tileButtons().at(1)->toolTip(), "Open a terminal: gemini");
    grid.view->tileButtons().at(0)->click();
    EXPECT_EQ(grid.view->resumeQuestion(), nullptr);
    EXPECT_EQ(hub->active()->title(), "Shell");
    // An empty tile command leaves the session with no launch command at all, not with one that is
    // an empty string.
    EXPECT_EQ(hub->active()->launchCommand(), std::nullopt);
}

TEST_F(LauncherGridTest, AClaudeTileAsksAndEachAnswerLaunchesWithItsFlag) {
    enum class Answer { resume, fresh, cancel };
    // Each answer runs against a hub launched anew, since the sessions opened by one answer would
    // otherwise change the active session and the count that the next answer is checked against.
    for (const Answer answer : {Answer::resume, Answer::fresh, Answer::cancel}) {
        hub->setLauncherTiles({tile("Claude", "claude")});
        // Held by pointer so that the loop can destroy the grid before relaunch() takes away the
        // hub it shows.
        auto grid = std::make_unique<ShownSidebar<SidebarLauncherGrid>>(*hub, kSidebarTheme);
        grid->view->tileButtons().at(0)->click();
        // The click returns while the question is still open, so the dialog does not block and can
        // be read and answered from here.
        QMessageBox *question = grid->view->resumeQuestion();
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(grid->view->resumeTile()->label, "Claude");
        EXPECT_EQ(question->text(), "Resume or start new?");
        EXPECT_EQ(question->informativeText(), "Open Claude: resume your previous session, or start fresh?");
        QStringList labels;
        for (QAbstractButton *button : question->buttons()) {
            labels.append(button->text());
        }
        ASSERT_TRUE(labels.contains("Resume last session"));
        ASSERT_TRUE(labels.contains("Start new session"));
        // Cancel is the starting choice. The loop replaces it when a label matches the wanted
        // answer, and for Answer::cancel nothing matches, so it stays.
        QAbstractButton *chosen = question->button(QMessageBox::Cancel);
        for (QAbstractButton *button : question->buttons()) {
            if ((answer == Answer::resume && button->text() == "Resume last session") ||
                (answer == Answer::fresh && button->text() == "Start new session")) {
                chosen = button;
            }
        }
        chosen->click();
        // The pending tile is dropped on any answer, Cancel included. A value left over would say
        // that a question is still waiting.
        EXPECT_FALSE(grid->view->resumeTile().has_value());
        const std::optional<QString> typed = hub->active()->launchCommand();
        switch (answer) {
        case Answer::resume:
            EXPECT_EQ(typed, "claude --resume");
            break;
        case Answer::fresh:
            ASSERT_TRUE(typed.has_value());
            // Just the start is compared because the session id after the flag is not known to the
            // test.
            EXPECT_TRUE(typed->startsWith("claude --session-id ")) << typed->toStdString();
            break;
        case Answer::cancel:
            // Nothing was opened, so the active session is still the one the hub started with, and
            // that one has no launch command.
            EXPECT_EQ(typed, std::nullopt);
            EXPECT_EQ(hub->sessions().size(), 1);
            break;
        }
        grid.reset();
        relaunch();
    }
}

TEST_F(LauncherGridTest, ADismissedQuestionLaunchesNothingAndAsksAgain) {
    hub->setLauncherTiles({tile("Codex", "codex")});
    ShownSidebar<SidebarLauncherGrid> grid(*hub, kSidebarTheme);
    grid.view->tileButtons().at(0)->click();
    ASSERT_NE(grid.view->resumeQuestion(), nullptr);
    // Closes the dialog without pressing any of its buttons, as the Escape key does. The grid
    // forgets the question a moment later, hence the wait.
    grid.view->resumeQuestion()->reject();
    EXPECT_TRUE(waitUntil([&] { return grid.view->resumeQuestion() == nullptr; }));
    EXPECT_FALSE(grid.view->resumeTile().has_value());
    EXPECT_EQ(hub->active()->launchCommand(), std::nullopt);
    EXPECT_EQ(hub->sessions().size(), 1);
    // A dismissal is not remembered as an answer, so the same tile asks again instead of launching
    // or staying silent.
    grid.view->tileButtons().at(0)->click();
    EXPECT_NE(grid.view->resumeQuestion(), nullptr);
    EXPECT_EQ(grid.view->resumeTile()->label, "Codex");
}

TEST_F(LauncherGridTest, RemoveTakesOnlyThatTileAndSurvivesARelaunch) {
    const QList<LauncherTile> tiles{tile("A", "a"), tile("B", "b"), tile("C", "c")};
    hub->setLauncherTiles(tiles);
    {
        // This scope ends the grid before relaunch() destroys the hub it refers to.
        ShownSidebar<SidebarLauncherGrid> grid(*hub, kSidebarTheme);
        // The test takes over the menu. Being declared after the grid, it is deleted before the
        // grid is.
        std::unique_ptr<QMenu> menu(grid.view->makeContextMenu(1));
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions().at(0)->text(), "Remove");
        menu->actions().at(0)->trigger();
        EXPECT_EQ(hub->launcherTiles(), (QList<LauncherTile>{tiles.at(0), tiles.at(2)}));
        // The hub's list has changed as soon as the action returns, while the grid rebuilds its
        // buttons later, so this check has to wait.
        EXPECT_TRUE(waitUntil([&] { return grid.view->tileButtons().size() == 2; }));
    }
    relaunch();
    EXPECT_EQ(hub->launcherTiles(), (QList<LauncherTile>{tiles.at(0), tiles.at(2)}));
}

// ===== shortcuts =====

class ShortcutsTest : public test::LaunchedHub {
protected:
    void TearDown() override { hub->shutdownAll(); }
    // Counts the runs recorded in the session's timeline, which shows that a shortcut ran without
    // reading any terminal output. Entries are matched by label, so the count is exact only while
    // no two shortcuts of the list share one.
    int shortcutRuns(const TerminalViewModel &session, const QString &label) const {
        return static_cast<int>(std::count_if(
            session.promptTimeline().begin(), session.promptTimeline().end(), [&label](const PromptEntry &entry) {
                return entry.kind == PromptEntry::Kind::shortcut && entry.text == label;
            }));
    }
    // The hover state lives outside the section that uses it. As a member of the fixture it
    // outlives the section, and tests can read which row holds the hover.
    SidebarHover hover;
};

TEST_F(ShortcutsTest, ATapRunsTheShortcutOnceOnTheActiveSession) {
    TerminalViewModel *first = hub->active();
    // A second session makes the target visible: a tap that went to the first session, or to both,
    // would show in its count.
    TerminalViewModel *second = hub->newSession();
    hub->select(second->id());
    ShownSidebar<SidebarShortcuts> section(*hub, hover, kSidebarTheme);
    const QList<QWidget *> rows = section.view->rows();
    ASSERT_EQ(rows.size(), second->shortcuts().size());
    const Shortcut shortcut = second->shortcuts().at(1);
    auto *pill = qobject_cast<SidebarPill *>(rows.at(1));
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->text(), shortcut.label);
    QTest::mouseClick(pill, Qt::LeftButton);
    EXPECT_EQ(shortcutRuns(*second, shortcut.label), 1);
    EXPECT_EQ(shortcutRuns(*first, shortcut.label), 0);
}

TEST_F(ShortcutsTest, HoverMovesFromRowToRow) {
    ShownSidebar<SidebarShortcuts> section(*hub, hover, kSidebarTheme);
    auto *one = qobject_cast<SidebarPill *>(section.view->rows().at(0));
    auto *two = qobject_cast<SidebarPill *>(section.view->rows().at(1));
    const SidebarStyle style(kSidebarTheme);
    EXPECT_EQ(one->fill(), QColor(Qt::transparent));
    enter(one);
    EXPECT_EQ(one->fill(), style.hoverFill);
    // The hover is kept as one id for all rows, made of the prefix "sc." and the shortcut's id in
    // upper case without braces.
    EXPECT_EQ(*hover.hoveredID(), "sc." + hub->active()->shortcuts().at(0).id.toString(QUuid::WithoutBraces).toUpper());
    // The pointer reaches the next row before the first one hears it left.
    enter(two);
    // The first row no longer holds the hover, so its late leave must change nothing. If any leave
    // cleared the shared id, the second row would lose its fill here.
    leave(one);
    EXPECT_EQ(one->fill(), QColor(Qt::transparent));
    EXPECT_EQ(two->fill(), style.hoverFill);
    leave(two);
    EXPECT_FALSE(hover.hoveredID().has_value());
}

TEST_F(ShortcutsTest, AddNeedsBothFieldsAndAlwaysEmptiesThem) {
    ShownSidebar<SidebarShortcuts> section(*hub, hover, kSidebarTheme);
    SidebarShortcuts &s = *section.view;
    s.editToggle()->click();
    ASSERT_TRUE(s.isEditing());
    EXPECT_TRUE(s.addForm()->isVisible());
    EXPECT_EQ(s.editToggle()->toolTip(), "Done editing");
    EXPECT_EQ(s.removeButtons().size(), hub->active()->shortcuts().size());

    // Spaces and tabs alone count as empty in either field. The enabled case comes last because
    // its texts stay in the fields and are needed by the Return checks that follow.
    const std::tuple<QString, QString, bool> fields[] = {
        {"", "ls", false}, {" \t ", "ls", false}, {"List", "   ", false}, {"List", "ls", true}};
    for (const auto &[label, command, enabled] : fields) {
        s.labelField()->setText(label);
        s.commandField()->setText(command);
        EXPECT_EQ(s.addButton()->isEnabled(), enabled) << label.toStdString() << "|" << command.toStdString();
    }

    const QList<Shortcut> before = hub->active()->shortcuts();
    // Return in the label field does nothing at all.
    QTest::keyClick(s.labelField(), Qt::Key_Return);
    EXPECT_EQ(s.labelField()->text(), "List");
    EXPECT_EQ(hub->active()->shortcuts(), before);
    // Return in the command field adds; a blank label makes it add nothing.
    s.labelField()->setText("   ");
    // Return does not ask whether the add button is enabled. The attempt adds nothing, yet it
    // empties both fields, so the valid command text is dropped along with the blank label.
    QTest::keyClick(s.commandField(), Qt::Key_Return);
    EXPECT_EQ(hub->active()->shortcuts(), before);
    EXPECT_TRUE(s.labelField()->text().isEmpty());
    EXPECT_TRUE(s.commandField()->text().isEmpty());

    s.labelField()->setText("  Deploy ");
    s.commandField()->setText(" make deploy  ");
    s.addButton()->click();
    // A new shortcut goes to the end of the list. Its texts are trimmed at both ends, while the
    // space inside "make deploy" is kept.
    const Shortcut added = hub->active()->shortcuts().last();
    EXPECT_EQ(added.label, "Deploy");
    EXPECT_EQ(added.command, "make deploy");
    EXPECT_EQ(added.icon, "terminal");
    EXPECT_TRUE(s.isEditing());
}

TEST_F(ShortcutsTest, TwentyShortcutsRefuseMore) {
    QList<Shortcut> twenty;
    // The loop follows the constant, so the list is exactly full even if the limit is changed.
    for (int i = 0; i < TerminalViewModel::kMaxShortcuts; ++i) {
        twenty.append({QUuid::createUuid(), QStringLiteral("S%1").arg(i), "terminal", "true"});
    }
    hub->active()->setShortcuts(twenty);
    ShownSidebar<SidebarShortcuts> section(*hub, hover, kSidebarTheme);
    section.view->setEditing(true);
    section.view->labelField()->setText("One more");
    section.view->commandField()->setText("ls");
    ASSERT_TRUE(section.view->addButton()->isEnabled()) << "the form stays usable at the limit";
    section.view->addButton()->click();
    // The session refuses the new entry, not the form. The list stays as it was and the fields are
    // emptied just as after a successful add.
    EXPECT_EQ(hub->active()->shortcuts(), twenty);
    EXPECT_TRUE(section.view->labelField()->text().isEmpty());
}

TEST_F(ShortcutsTest, TheResetLinkShowsWhileTheListDiffersFromThisRunsDefaults) {
    {
        // The section must end with this scope, because the hub it shows is replaced further down.
        ShownSidebar<SidebarShortcuts> section(*hub, hover, kSidebarTheme);
        section.view->setEditing(true);
        EXPECT_FALSE(section.view->resetLink()->isVisible()) << "a new installation has the defaults";
        section.view->removeButtons().at(0)->click();
        EXPECT_TRUE(section.view->resetLink()->isVisible());
        section.view->resetLink()->click();
        EXPECT_EQ(hub->active()->shortcuts(), Shortcut::defaults());
        EXPECT_FALSE(section.view->resetLink()->isVisible());
    }
    // A list saved by an earlier run: the same texts under that run's ids.
    QList<Shortcut> earlier = Shortcut::defaults();
    for (Shortcut &shortcut : earlier) {
        // Shortcuts are compared with their ids. The defaults keep theirs within one process, so
        // new ids make this list differ from them although every label, icon and command is the
        // same.
        shortcut.id = QUuid::createUuid();
    }
    // Saved before the restart, so that the session of the next hub starts from this list.
    ShortcutStore::save(earlier, hub->defaults());
    hub->shutdownAll();
    hub.reset();
    hub = home.launch();
    ShownSidebar<SidebarShortcuts> section(*hub, hover, kSidebarTheme);
    section.view->setEditing(true);
    EXPECT_TRUE(section.view->resetLink()->isVisible());
}

TEST_F(ShortcutsTest, AnAddInOneSessionSurvivesARemovalInAnother) {
    TerminalViewModel *first = hub->active();
    // Created before the shortcut is added, so this session's own list starts without it. Removing
    // from such an outdated list and saving the result would wipe out the addition.
    TerminalViewModel *second = hub->newSession();
    hub->select(first->id());
    ShownSidebar<SidebarShortcuts> section(*hub, hover, kSidebarTheme);
    section.view->setEditing(true);
    section.view->labelField()->setText("Deploy");
    section.view->commandField()->setText("make deploy");
    section.view->addButton()->click();

    hub->select(second->id());
    EXPECT_EQ(second->shortcuts().last().label, "Deploy") << "the other session took up the saved list";
    EXPECT_EQ(section.view->removeButtons().size(), second->shortcuts().size());
    // The removal works on the list taken up at selection, so saving it keeps Deploy. The other
    // session follows at once, as the next check shows without selecting it.
    section.view->removeButtons().at(0)->click();
    EXPECT_EQ(first->shortcuts(), second->shortcuts());

    const QList<Shortcut> stored = ShortcutStore::load(hub->defaults());
    EXPECT_EQ(stored, second->shortcuts());
    EXPECT_EQ(stored.last().label, "Deploy");
}

// ===== bottom bar =====

class BottomBarTest : public test::LaunchedHub {
protected:
    void TearDown() override { hub->shutdownAll(); }
    // Stores finished goals and launches again, so that sessions load them.
    void launchWithHistory(const QList<GoalRecord> &records) {
        // Goes through the records backwards, so the first one given is the last one added.
        for (auto it = records.rbegin(); it != records.rend(); ++it) {
            GoalHistoryStore::add(*it, hub->defaults());
        }
        hub->shutdownAll();
        hub.reset();
        hub = home.launch();
    }
};

TEST_F(BottomBarTest, TheHistoryButtonIsDimWithoutRecordsAndOpensTheActiveSessionsList) {
    {
        // Shown over a hub without any goals. The scope ends before launchWithHistory() replaces
        // that hub.
        ShownSidebar<SidebarBottomBar> bar(*hub, kSidebarTheme);
        EXPECT_FALSE(bar.view->historyButton()->isEnabled());
        EXPECT_EQ(bar.view->historyButton()->toolTip(), "Goal history");
    }
    launchWithHistory({goalRecord("Make it fast"), goalRecord("Fix the build", GoalRecord::Outcome::Stopped)});
    ShownSidebar<SidebarBottomBar> bar(*hub, kSidebarTheme);
    ASSERT_TRUE(bar.view->historyButton()->isEnabled());
    bar.view->historyButton()->click();
    ASSERT_TRUE(bar.view->isHistoryShown());
    ASSERT_NE(bar.view->historyView(), nullptr);
    EXPECT_EQ(bar.view->historyView()->rows().size(), 2);
    ASSERT_NE(bar.view->historyView()->footer(), nullptr);
    EXPECT_EQ(bar.view->historyView()->footer()->text(), "Tap a goal to load it for re-run.");

    // A goal running in the active session dims the rows.
    hub->active()->setGoalActive(true);
    // The view is asked for again after the change instead of being kept in a variable, so the
    // checks hold whether the bar updates the open list or builds a new one.
    ASSERT_NE(bar.view->historyView(), nullptr);
    EXPECT_EQ(bar.view->historyView()->footer()->text(), "Stop the running goal to re-run a past one.");
    EXPECT_DOUBLE_EQ(opacityOf(bar.view->historyView()->rows().at(0)), GoalHistoryView::kDimmedOpacity);
    hub->active()->setGoalActive(false);
}

TEST_F(BottomBarTest, ClearEmptiesEverySessionsListAndLeavesThePopoverOpen) {
    launchWithHistory({goalRecord("Make it fast")});
    TerminalViewModel *first = hub->active();
    // Both sessions carry the stored record in a history of their own, so clearing has to reach
    // the one that is not active as well.
    TerminalViewModel *second = hub->newSession();
    hub->select(first->id());
    ASSERT_EQ(first->goalHistory().size(), 1);
    ASSERT_EQ(second->goalHistory().size(), 1);

    ShownSidebar<SidebarBottomBar> bar(*hub, kSidebarTheme);
    bar.view->setHistoryShown(true);
    bar.view->historyView()->clearButton()->click();
    // The key is removed altogether rather than left with an empty list.
    EXPECT_FALSE(hub->defaults().contains(GoalHistoryStore::kPreferenceKey));
    EXPECT_TRUE(first->goalHistory().isEmpty());
    EXPECT_TRUE(second->goalHistory().isEmpty());
    EXPECT_TRUE(bar.view->isHistoryShown());
    ASSERT_NE(bar.view->historyView(), nullptr);
    ASSERT_NE(bar.view->historyView()->emptyText(), nullptr);
    // The button goes dim as soon as there are no records, even though the popover it opened is
    // still shown.
    EXPECT_FALSE(bar.view->historyButton()->isEnabled());
}

TEST_F(BottomBarTest, ReRunningARecordLoadsItsGoalWithoutStartingItAndClosesThePopover) {
    const GoalRecord past = goalRecord("Make it fast");
    launchWithHistory({past});
    ShownSidebar<SidebarBottomBar> bar(*hub, kSidebarTheme);
    bar.view->setHistoryShown(true);
    QWidget *row = bar.view->historyView()->rows().at(0);
    // Loading a past goal also closes the popover, so the row is not touched after this click.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_FALSE(bar.view->isHistoryShown());
    EXPECT_EQ(hub->active()->mode(), AppMode::goal);
    // The goal text is put in place and the mode switched, but the goal stays inactive: running it
    // takes a further step by the user.
    EXPECT_EQ(hub->active()->goal(), past.goal);
    EXPECT_FALSE(hub->active()->goalActive());
}

TEST_F(BottomBarTest, TheAppearanceMenuSetsTheChoiceAndTheButtonFollowsIt) {
    ShownSidebar<SidebarBottomBar> bar(*hub, kSidebarTheme);
    QToolButton *button = bar.view->appearanceButton();
    EXPECT_EQ(button->toolTip(), "Appearance: System");
    // System is the choice in force at the start and comes last here, so every trigger is a real
    // change. With System first, a menu entry that did nothing would pass.
    const std::tuple<QString, AppAppearance, QString> choices[] = {
        {"Dark", AppAppearance::dark, "moon"},
        {"Light", AppAppearance::light, "sun.max"},
        {"System", AppAppearance::system, "circle.lefthalf.filled"},
    };
    for (const auto &[title, appearance, symbol] : choices) {
        QAction *item = nullptr;
        for (QAction *action : button->menu()->actions()) {
            // The text alone does not make an entry a choice. It has to be checkable too, since
            // the chosen one is later told by its check mark.
            if (action->text() == title && action->isCheckable()) {
                item = action;
            }
        }
        ASSERT_NE(item, nullptr) << title.toStdString();
        item->trigger();
        EXPECT_EQ(hub->appearance(), appearance);
        EXPECT_EQ(button->toolTip(), "Appearance: " + title);
        EXPECT_TRUE(item->isChecked());
        EXPECT_EQ(SidebarBottomBar::appearanceSymbol(appearance), symbol);
    }
    // A change made elsewhere shows at once.
    hub->setAppearance(AppAppearance::dark);
    EXPECT_EQ(button->toolTip(), "Appearance: Dark");
}

TEST_F(BottomBarTest, ThePinStartsAndStopsWindowCoaching) {
    ShownSidebar<SidebarBottomBar> bar(*hub, kSidebarTheme);
    PlainSymbolButton *pin = bar.view->coachingButton();
    ASSERT_TRUE(pin->isVisible()) << "the coaching panel exists";
    EXPECT_EQ(pin->symbol(), "pin");
    EXPECT_TRUE(pin->toolTip().startsWith("Vazaz: coach any window with screenshots ("));
    // The same button starts and stops coaching. Its symbol is filled while coaching is active,
    // and it has changed by the time click() returns.
    pin->click();
    EXPECT_TRUE(hub->vazaz().active());
    EXPECT_EQ(pin->symbol(), "pin.fill");
    pin->click();
    EXPECT_FALSE(hub->vazaz().active());
    EXPECT_EQ(pin->symbol(), "pin");
}

// The connector button over a dashboard backend of the test's own: green
// symbol and dot only while the room is joined.
TEST(SidebarConnectorButton, ShowsTheLinkOnlyWhileJoined) {
    test::HubHome home;
    test::LocalDashboardBackend backend;
    // The backend's settings have to be in the preferences before the hub is launched, so that its
    // connector works against this local backend from the start.
    backend.configure(home.preferences());
    std::unique_ptr<SessionStore> hub = home.launch();
    {
        ShownSidebar<SidebarConnectorButton> button(*hub, kSidebarTheme);
        EXPECT_FALSE(button.view->isLinked());
        hub->remote().signIn(QStringLiteral("ada@example.com"), QStringLiteral("secret"));
        // Joining takes several steps in the background. Waiting for the connector first separates
        // a failed sign-in from a button that does not follow the state, which the next wait
        // checks.
        ASSERT_TRUE(waitUntil([&] { return hub->remote().state().kind == RemoteConnector::State::Kind::joined; }));
        EXPECT_TRUE(waitUntil([&] { return button.view->isLinked(); }));
        hub->remote().disconnect();
        // The hub passes the connector's changes on a moment later.
        EXPECT_TRUE(waitUntil([&] { return !button.view->isLinked(); }));
        // Opening the connector does not need a link: by now the button is back to unlinked and
        // the click still works.
        button.view->click();
        EXPECT_TRUE(hub->connectorVisible());
    }
    hub->shutdownAll();
}

// ===== top bar =====

class TopBarTest : public test::LaunchedHub {
protected:
    void TearDown() override { hub->shutdownAll(); }
};

TEST_F(TopBarTest, BackAndForwardAreEnabledOnlyByAnOpenSessionInTheirHistory) {
    ShownSidebar<TopBar> bar(*hub, kSidebarTheme);
    NavButtons *nav = bar.view->navButtons();
    EXPECT_FALSE(nav->backButton()->isEnabled());
    EXPECT_FALSE(nav->forwardButton()->isEnabled());
    EXPECT_EQ(nav->backButton()->toolTip(), "Back to the previous terminal");
    EXPECT_EQ(nav->forwardButton()->toolTip(), "Forward to the next terminal");

    TerminalViewModel *a = hub->active();
    TerminalViewModel *b = hub->newSession();
    hub->select(b->id());
    ASSERT_TRUE(nav->backButton()->isEnabled());
    // Closing a session does not enable a way back to it. The button counts the ids in the history
    // that still belong to an open session, and here there are none left.
    hub->closeSession(a->id());
    EXPECT_FALSE(nav->backButton()->isEnabled()) << "only the closed session's id is left";

    // Newest back ids of a closed session, an older open one: one press
    // reaches the open one.
    TerminalViewModel *c = hub->newSession();
    hub->select(c->id());
    TerminalViewModel *d = hub->newSession();
    hub->select(d->id());
    hub->closeSession(c->id());
    // The way back now leads past c, which is closed, to b. One press has to land on b; stopping
    // at c would make the button seem dead. Going forward from b then returns to d.
    hub->select(d->id());
    ASSERT_TRUE(nav->backButton()->isEnabled());
    nav->backButton()->click();
    EXPECT_EQ(hub->activeID(), b->id());
    EXPECT_TRUE(nav->forwardButton()->isEnabled());
    nav->forwardButton()->click();
    EXPECT_EQ(hub->activeID(), d->id());
}

TEST_F(TopBarTest, ThePillSetsSearchAndScansAtEveryPress) {
    // Atomic, so that the scan may count on another thread while the test waits on this one.
    std::atomic<int> scans = 0;
    // Stands in for the real scan: it counts the call and finds no sessions, so the result does
    // not depend on what the machine holds.
    SessionStoreTestAccess::setClaudeScan(*hub, [&scans](const QString &) {
        ++scans;
        return QList<ClaudeSession>();
    });
    ShownSidebar<TopBar> bar(*hub, kSidebarTheme);
    SearchBarPill *pill = bar.view->searchPill();
    ASSERT_TRUE(pill->isVisible()) << "the search palette exists";
    EXPECT_EQ(pill->text(), "Search everything\u2026");
    EXPECT_TRUE(pill->toolTip().startsWith("Search tabs, sessions, prompts, and Claude resumes ("));
    pill->click();
    EXPECT_TRUE(hub->searchVisible());
    // Waiting for the first scan before pressing again makes sure that the second count comes from
    // the second press.
    EXPECT_TRUE(waitUntil([&] { return scans == 1; }));
    pill->click();
    EXPECT_TRUE(hub->searchVisible()) << "set, never flipped";
    EXPECT_TRUE(waitUntil([&] { return scans == 2; }));
}

} // namespace
