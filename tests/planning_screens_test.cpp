// The manual supervisor's panel and the planned-project cards over the real
// hub: its terminals (no shells started), its supervisor and its planning
// records, driven through the widgets the user clicks and types into.
#include "Models/SessionStore.h"
#include "Models/Supervisor.h"
#include "Services/ClaudeRunner.h"
#include "Services/GoalEngine.h"
#include "Services/ProcFS.h"
#include "Views/ElidingLabel.h"
#include "Views/FlexibleWrap.h"
#include "Views/LayerBackdrop.h"
#include "Views/ProjectClarifyView.h"
#include "Views/ProjectPrepView.h"
#include "Views/RootView.h"
#include "Views/SupervisorView.h"

#include "support/HubHome.h"
#include "support/ManualScheduler.h"
#include "support/ProcessWatch.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace korvane;
using korvane::test::waitUntil;

namespace {

// ----- supervisor panel -----

TEST(SupervisorPanelText, IntervalsAndPercentages) {
    // Each row fixes one rule of the text: a fraction is cut, not rounded (59.9 gives "59s"), a
    // zero seconds part is left out (300 gives "5m"), and minutes do not turn into hours (3600
    // gives "60m"). Negative, NaN and infinite input all fall back to "0s".
    const struct {
        double seconds;
        const char *text;
    } intervals[] = {
        {5, "5s"},      {59, "59s"}, {59.9, "59s"},        {60, "1m"},
        {90, "1m 30s"}, {300, "5m"}, {3570, "59m 30s"},    {3600, "60m"},
        {0, "0s"},      {-1, "0s"},  {std::nan(""), "0s"}, {std::numeric_limits<double>::infinity(), "0s"},
    };
    for (const auto &row : intervals) {
        // The rows share one expectation, so the trace is what tells which input failed.
        SCOPED_TRACE(row.seconds);
        EXPECT_EQ(SupervisorView::humanInterval(row.seconds), QString::fromUtf8(row.text));
    }
    // Percentages are cut as well, so 99.9 reads "99%" and a run that is almost done does not look
    // finished. Negative and NaN input read "0%".
    const struct {
        double progress;
        const char *text;
    } percents[] = {{99.9, "99%"}, {100, "100%"}, {0, "0%"}, {42.5, "42%"}, {-3, "0%"}, {std::nan(""), "0%"}};
    for (const auto &row : percents) {
        SCOPED_TRACE(row.progress);
        EXPECT_EQ(SupervisorView::percentText(row.progress), QString::fromUtf8(row.text));
    }
}

// What the panel shows and offers, read from its widgets.
struct PanelFace {
    // The flags default to false so that an expected face, written with designated initializers,
    // names only what should be there; anything left out is expected to be absent.
    bool emptyState = false;
    bool editor = false;
    bool runningMark = false;
    bool editable = false; // goal, kind picker, stepper and attach rows alike
    bool status = false;
    bool start = false;
    // False as well when Start is hidden, whatever the button's own enabled flag says.
    bool startEnabled = false;
    bool stop = false;

    // Being defaulted, the comparison takes in a newly added flag without further work.
    bool operator==(const PanelFace &) const = default;
};

// GoogleTest prints a face through this when expectFace fails. Unlike the comparison it lists its
// flags by hand, so a new flag has to be added here too.
std::ostream &operator<<(std::ostream &out, const PanelFace &f) {
    return out << "{empty " << f.emptyState << ", editor " << f.editor << ", running " << f.runningMark << ", editable "
               << f.editable << ", status " << f.status << ", start " << f.start << "/" << f.startEnabled << ", stop "
               << f.stop << "}";
}

// Gives each test a hub with three terminals, a scheduler that no test here advances, and a
// visible light-themed panel. Tests act through the widgets or straight on the model, then wait
// for the panel to catch up, because its redraw can come later than the model's change.
class SupervisorPanel : public ::testing::Test {
protected:
    void SetUp() override {
        hub = home.launch();
        hub->setScheduler(scheduler);
        hub->newSession();
        hub->newSession();
        // Launching gives one terminal and the two calls above add the rest. A failure here ends
        // SetUp before the panel exists and skips the test body; TearDown still runs and copes
        // with an empty panel pointer.
        ASSERT_EQ(hub->sessions().size(), 3);
        hub->setSupervisorVisible(true);
        panel = std::make_unique<SupervisorView>(*hub, Theme(ColorScheme::light));
        panel->show();
    }

    // The panel was built over a reference to the hub, so it has to go first; the hub is shut down
    // before it is destroyed.
    void TearDown() override {
        panel.reset();
        hub->shutdownAll();
        hub.reset();
    }

    template <typename T = QWidget>
    T *find(const char *name) const {
        // The result is null when no child of type T has this name, and most callers use it
        // unchecked, so pass only names the panel has built.
        return panel->findChild<T *>(QString::fromLatin1(name));
    }
    QList<QAbstractButton *> attachRows() const {
        // Looked up on each call instead of being kept, so that sizes and indexes refer to the
        // rows that exist at that moment.
        return panel->findChildren<QAbstractButton *>(QStringLiteral("attachRow"));
    }
    QSpinBox *stepper() const { return find<QSpinBox>("secondsStepper"); }
    QString stepperText() const { return stepper()->text(); }

    PanelFace face() const {
        PanelFace f;
        f.emptyState = find("emptyState")->isVisible();
        f.editor = find("editor")->isVisible();
        f.runningMark = find("runningMark")->isVisible();
        // Without the editor, the editable and status flags keep their false default and the
        // widgets inside it are not looked at.
        if (f.editor) {
            // One disabled control is enough to make this false. With no attach rows, the other
            // four decide alone.
            bool editable = find("goalField")->isEnabled() && find("continuousKind")->isEnabled() &&
                            find("recurringKind")->isEnabled() && stepper()->isEnabled();
            for (QAbstractButton *row : attachRows()) {
                editable = editable && row->isEnabled();
            }
            f.editable = editable;
            f.status = find("statusSection")->isVisible();
        }
        f.start = find("start")->isVisible();
        // Tied to visibility so that a hidden button compares equal however its enabled flag was
        // left.
        f.startEnabled = f.start && find("start")->isEnabled();
        f.stop = find("stop")->isVisible();
        return f;
    }
    // Waits for the panel to redraw into `expected`.
    void expectFace(const PanelFace &expected) const {
        // The result is dropped on purpose: after a timeout the comparison below fails and prints
        // both faces, which says more than a bare false.
        waitUntil([&] { return face() == expected; });
        EXPECT_EQ(face(), expected);
    }

    void click(const char *name) const { QTest::mouseClick(find(name), Qt::LeftButton); }
    // The index must be in range, so wait with rowsDrawn first when the rows may not have been
    // drawn yet.
    void clickRow(int index) const { QTest::mouseClick(attachRows().at(index), Qt::LeftButton); }
    void typeGoal(const QString &text) const {
        auto *field = find<QPlainTextEdit>("goalField");
        // Selecting everything first makes the insertion replace the old goal, and the change
        // reaches the model through the editor's own signals as typing would.
        field->selectAll();
        field->insertPlainText(text);
    }
    bool rowsDrawn(int attached) const {
        // Waits for two things at once: one drawn row per terminal, and the model's count of
        // attached terminals. A missing supervisor counts as none attached. On a timeout the
        // result is false, which callers assert on.
        return waitUntil([&] {
            return attachRows().size() == hub->sessions().size() &&
                   int(hub->supervisor() ? hub->supervisor()->terminals().size() : 0) == attached;
        });
    }

    // Members are destroyed in reverse order, so the home directory and the scheduler outlive the
    // hub, and the hub outlives the panel.
    test::HubHome home;
    test::ManualScheduler scheduler;
    std::unique_ptr<SessionStore> hub;
    std::unique_ptr<SupervisorView> panel;
};

TEST_F(SupervisorPanel, GoesFromEmptyThroughSetUpAndRunningToEndedWithTheControlsOfEachState) {
    expectFace({.emptyState = true, .start = false, .stop = false});
    EXPECT_EQ(attachRows().size(), 0);

    click("newSupervisor");
    ASSERT_NE(hub->supervisor(), nullptr);
    Supervisor &sup = *hub->supervisor();
    EXPECT_EQ(sup.goal(), QString());
    EXPECT_EQ(sup.schedule(), SupervisorSchedule::continuous(15));
    EXPECT_TRUE(hub->supervisorVisible());
    // Start is visible but disabled here, because the goal is still empty and nothing is attached.
    expectFace({.editor = true, .editable = true, .start = true});
    EXPECT_EQ(stepperText(), QStringLiteral("15s"));
    ASSERT_TRUE(rowsDrawn(0));
    EXPECT_EQ(attachRows().size(), 3);

    typeGoal(QStringLiteral("Keep the tests green"));
    EXPECT_EQ(sup.goal(), QStringLiteral("Keep the tests green"));
    clickRow(1);
    ASSERT_TRUE(rowsDrawn(1));
    // Clicking the second row attached the second terminal, so rows follow the order of the hub's
    // sessions.
    EXPECT_EQ(sup.terminals().first().id, hub->sessions().at(1)->id());
    EXPECT_TRUE(hub->isAttached(hub->sessions().at(1)->id()));
    expectFace({.editor = true, .editable = true, .start = true, .startEnabled = true});
    // No pass yet: no percentage in the attach list.
    EXPECT_TRUE(panel->findChildren<QLabel *>(QStringLiteral("attachPercent")).isEmpty());

    click("start");
    EXPECT_TRUE(sup.isRunning());
    // The first pass is not finished when the click returns, so its count is waited for.
    ASSERT_TRUE(waitUntil([&] { return sup.passCount() >= 1; }));
    // While it runs, Stop takes the place of Start, the inputs are locked and the status section
    // appears.
    expectFace({.editor = true, .runningMark = true, .status = true, .stop = true});
    // The model's count is already 1 at this point; this second wait is for the label to be
    // redrawn from it.
    ASSERT_TRUE(waitUntil([&] { return find<QLabel>("passCount")->text() == QStringLiteral("pass 1"); }));
    EXPECT_EQ(find<QLabel>("statusSummary")->text(), sup.summary());
    // Only the attached terminal shows its progress, once a pass has run.
    ASSERT_TRUE(waitUntil([&] { return panel->findChildren<QLabel *>(QStringLiteral("attachPercent")).size() == 1; }));
    EXPECT_EQ(panel->findChildren<QWidget *>(QStringLiteral("statusRow")).size(), 1);
    // Disabled rows take no click.
    clickRow(0);
    // The expected outcome is that nothing happens, which cannot be waited for. A short fixed
    // pause gives a wrongly accepted click time to show.
    QTest::qWait(korvane::test::scaledDeadline(50));
    EXPECT_EQ(sup.terminals().size(), 1);

    click("stop");
    EXPECT_FALSE(sup.isRunning());
    // The inputs open again but the status section stays, so the result of the last run can still
    // be read.
    expectFace({.editor = true, .editable = true, .status = true, .start = true, .startEnabled = true});
    EXPECT_EQ(find<QLabel>("statusSummary")->text(), QStringLiteral("Pass 1 \u00B7 0% overall"));
}

TEST_F(SupervisorPanel, ALongTerminalTitleEndsInAnEllipsisInsideThePanel) {
    QString title = QStringLiteral("shop checkout");
    // Adds 28 characters at a time to the first 13, ending at 209, which is far wider than the
    // panel.
    while (title.size() < 200) {
        title += QStringLiteral(" and the rest of a long name");
    }
    hub->sessions().first()->setTitle(title);
    click("newSupervisor");
    ASSERT_TRUE(rowsDrawn(0));
    // Lets pending layout work finish, since the positions read below would otherwise be out of
    // date.
    QApplication::processEvents();
    QAbstractButton *row = attachRows().first();
    // The row's own coordinates start at its parent, so they are mapped to the panel before being
    // compared with its width.
    const QRect inPanel(row->mapTo(panel.get(), QPoint(0, 0)), row->size());
    EXPECT_LE(inPanel.right(), panel->width() - 16) << "the row runs under the panel's edge";
    auto *text = row->findChild<ElidingLabel *>();
    ASSERT_NE(text, nullptr);
    // The label keeps the whole title and shortens only what it displays.
    EXPECT_EQ(text->fullText(), title);
    EXPECT_TRUE(text->text().endsWith(QChar(0x2026)));
}

TEST_F(SupervisorPanel, StartNeedsAWrittenGoalAndAnAttachedTerminal) {
    click("newSupervisor");
    Supervisor &sup = *hub->supervisor();
    ASSERT_TRUE(rowsDrawn(0));
    // Rows build on each other: goal and attachment carry over from one to the next. The blank
    // goals made of spaces, tabs and line breaks are tried with a terminal attached, so only the
    // goal can be what keeps Start disabled.
    const struct {
        const char *goal;
        bool attach;
        bool enabled;
    } rows[] = {
        {"", true, false},     {"Ship it", false, false}, {"  \t ", true, false},
        {"\n\n", true, false}, {"\n \t\n", true, false},  {" x ", true, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.goal));
        typeGoal(QString::fromUtf8(row.goal));
        // The goal is stored exactly as typed, blanks included; they are disregarded only when
        // deciding whether Start is allowed.
        EXPECT_EQ(sup.goal(), QString::fromUtf8(row.goal));
        const bool attached = !sup.terminals().isEmpty();
        // A click toggles, so it is made only when the state differs from the one wanted. The
        // first row attaches, the second detaches, the third attaches again, and the last three
        // need no click.
        if (attached != row.attach) {
            clickRow(0);
            ASSERT_TRUE(rowsDrawn(row.attach ? 1 : 0));
        }
        ASSERT_TRUE(waitUntil([&] { return find("start")->isEnabled() == row.enabled; }));
        EXPECT_EQ(SupervisorView::canStart(sup), row.enabled);
        if (!row.enabled) {
            // The hub's own test is the same.
            hub->startSupervisor();
            EXPECT_FALSE(sup.isRunning());
        }
    }
    // Detaching the last terminal disables Start again.
    clickRow(0);
    ASSERT_TRUE(rowsDrawn(0));
    EXPECT_TRUE(waitUntil([&] { return !find("start")->isEnabled(); }));
}

TEST_F(SupervisorPanel, ClosingMidRunLeavesItRunningAndAPassCountChangeAloneRedraws) {
    Supervisor &sup = hub->createSupervisor(QStringLiteral("Watch"), SupervisorSchedule::continuous(15));
    hub->toggleAttach(*hub->sessions().at(2));
    hub->startSupervisor();
    ASSERT_TRUE(waitUntil([&] { return sup.passCount() >= 1; }));

    // Nothing else in the model changes here, so the new label text can only come from a redraw
    // caused by the count.
    sup.setPassCount(7);
    EXPECT_TRUE(waitUntil([&] { return find<QLabel>("passCount")->text() == QStringLiteral("pass 7"); }));

    click("close");
    // Closing only clears the hub's visibility flag; the run belongs to the hub and not to the
    // panel.
    EXPECT_FALSE(hub->supervisorVisible());
    EXPECT_TRUE(sup.isRunning());
    // Opened again, the panel shows the run as it is.
    panel = std::make_unique<SupervisorView>(*hub, Theme(ColorScheme::dark));
    panel->show();
    expectFace({.editor = true, .runningMark = true, .status = true, .stop = true});
    EXPECT_EQ(find<QLabel>("passCount")->text(), QStringLiteral("pass 7"));
}

TEST_F(SupervisorPanel, ProgressShowsCutToWholePercentsAndTurnsGreenWhenComplete) {
    Supervisor &sup = hub->createSupervisor(QStringLiteral("Watch"), SupervisorSchedule::continuous(15));
    hub->toggleAttach(*hub->sessions().at(0));
    // Percentages appear only after a first pass, so the count is set by hand and no run has to be
    // started.
    sup.setPassCount(1);
    // The terminal stays just short of complete while the overall figure is 100, which shows that
    // the two labels are filled from separate values.
    sup.updateTerminal(hub->sessions().at(0)->id(), [](SupervisedTerminal &entry) { entry.progress = 99.9; });
    sup.setOverallProgress(100);
    sup.setComplete(true);
    ASSERT_TRUE(waitUntil([&] {
        const auto labels = panel->findChildren<QLabel *>(QStringLiteral("attachPercent"));
        return labels.size() == 1 && labels.first()->text() == QStringLiteral("99%");
    }));
    EXPECT_EQ(panel->findChild<QLabel *>(QStringLiteral("statusRowPercent"))->text(), QStringLiteral("99%"));
    EXPECT_EQ(find<QLabel>("statusPercent")->text(), QStringLiteral("100%"));
    // The expected green is taken from the light scheme because that is the theme SetUp gave the
    // panel.
    EXPECT_EQ(find<QLabel>("statusPercent")->palette().color(QPalette::WindowText),
              Theme(ColorScheme::light).color(ThemeColor::green));
}

TEST_F(SupervisorPanel, AKindStartsFromItsDefaultAndTheStepperKeepsToItsBounds) {
    click("newSupervisor");
    Supervisor &sup = *hub->supervisor();
    ASSERT_TRUE(waitUntil([&] { return find("recurringKind")->isVisible(); }));
    click("recurringKind");
    EXPECT_EQ(sup.schedule(), SupervisorSchedule::recurring(300));
    EXPECT_TRUE(waitUntil([&] { return stepperText() == QStringLiteral("5m"); }));
    // One step is 30 seconds for a recurring schedule, hence 300 to 330, and 5 seconds for a
    // continuous one.
    stepper()->stepBy(1);
    EXPECT_EQ(sup.schedule(), SupervisorSchedule::recurring(330));
    click("continuousKind");
    // Going back to continuous gives that kind's default of 15 seconds; the 330 is not carried
    // over.
    EXPECT_EQ(sup.schedule(), SupervisorSchedule::continuous(15));
    EXPECT_TRUE(waitUntil([&] { return stepperText() == QStringLiteral("15s"); }));

    // From the model's value, by steps, within the bounds of its kind; a
    // value from outside the bounds is clamped by the next step.
    const struct {
        SupervisorSchedule from;
        int steps;
        SupervisorSchedule to;
        const char *shown;
    } rows[] = {
        {SupervisorSchedule::continuous(15), 1, SupervisorSchedule::continuous(20), "20s"},
        {SupervisorSchedule::continuous(5), -1, SupervisorSchedule::continuous(5), "5s"},
        {SupervisorSchedule::continuous(115), 2, SupervisorSchedule::continuous(120), "2m"},
        {SupervisorSchedule::continuous(3), 1, SupervisorSchedule::continuous(8), "8s"},
        {SupervisorSchedule::continuous(500), -1, SupervisorSchedule::continuous(120), "2m"},
        {SupervisorSchedule::recurring(30), -1, SupervisorSchedule::recurring(30), "30s"},
        {SupervisorSchedule::recurring(60), 1, SupervisorSchedule::recurring(90), "1m 30s"},
        {SupervisorSchedule::recurring(3570), 1, SupervisorSchedule::recurring(3600), "60m"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.shown);
        sup.setSchedule(row.from);
        // An out-of-range value is shown as it is until a step is made: 3 reads "3s" here and not
        // "5s".
        ASSERT_TRUE(waitUntil([&] { return stepperText() == SupervisorView::humanInterval(row.from.seconds); }));
        stepper()->stepBy(row.steps);
        EXPECT_EQ(sup.schedule(), row.to);
        EXPECT_TRUE(waitUntil([&] { return stepperText() == QString::fromUtf8(row.shown); }));
    }
}

TEST_F(SupervisorPanel, TheNextRunShowsOnlyForARunningRecurringSchedule) {
    Supervisor &sup = hub->createSupervisor(QStringLiteral("Watch"), SupervisorSchedule::recurring(300));
    hub->toggleAttach(*hub->sessions().at(0));
    // The pointer is used across several redraws, so the panel must show and hide this one label
    // and not build a new one.
    auto *next = find<QLabel>("nextRun");
    // Once the editor is visible the panel has drawn the new supervisor, so the hidden label below
    // is a result and not just a redraw still to come.
    EXPECT_TRUE(waitUntil([&] { return find("editor")->isVisible(); }));
    EXPECT_FALSE(next->isVisible());

    hub->startSupervisor();
    ASSERT_TRUE(sup.nextRunAt().isValid());
    EXPECT_TRUE(waitUntil([&] { return next->isVisible(); }));
    // Only the prefix is compared, because what follows depends on the time of the run.
    EXPECT_TRUE(next->text().startsWith(QStringLiteral("\u00B7 next "))) << next->text().toStdString();

    // The kind is changed between two runs, which is also the only time the panel's own controls
    // allow it.
    hub->stopSupervisor();
    sup.setSchedule(SupervisorSchedule::continuous(15));
    hub->startSupervisor();
    ASSERT_TRUE(sup.isRunning());
    ASSERT_TRUE(sup.nextRunAt().isValid());
    // The model keeps a next-run time for it, which the panel does not show.
    EXPECT_TRUE(waitUntil([&] { return !next->isVisible(); }));
}

} // namespace

// ----- answer chips and their wrap -----

TEST(AnswerChips, ToggleKeepsOneChoiceOrManyAndShowsEachTextOnce) {
    using Set = QSet<QString>;
    // With a single choice, a new option replaces whatever was chosen, and an option already
    // chosen clears the whole set: A out of {A, B} leaves nothing, not B. With several allowed,
    // only the clicked option is added or removed.
    const struct {
        Set from;
        const char *option;
        bool multi;
        Set to;
    } rows[] = {
        {{}, "A", false, {"A"}},         {{"A"}, "B", false, {"B"}},   {{"B"}, "B", false, {}},
        {{"A", "B"}, "C", false, {"C"}}, {{"A", "B"}, "A", false, {}}, {{"A"}, "B", true, {"A", "B"}},
        {{"A", "B"}, "A", true, {"B"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.option);
        EXPECT_EQ(FlowChips::toggled(row.from, QString::fromUtf8(row.option), row.multi), row.to);
    }
    // The first occurrence keeps its place and later repeats are dropped.
    EXPECT_EQ(FlowChips::distinctOptions({"Web", "iOS", "Web", "Both"}), (QStringList{"Web", "iOS", "Both"}));
}

TEST(AnswerChips, WrapPlacesItemsInLinesByPosition) {
    const QSizeF chip(40, 20);
    // With a gap of 6, a 40 by 20 chip takes up 46 by 26, and the gap after the last item counts
    // too. In the mixed-height row the second item starts at 10 + 6 = 16 and ends at 32, so the
    // height of 36 comes from the first item, 30 + 6. An empty list has no height, not even a gap.
    const struct {
        const char *name;
        QList<QSizeF> sizes;
        qreal width;
        QList<QPointF> origins;
        qreal height;
    } rows[] = {
        {"all on one line", {chip, chip, chip}, 200, {{0, 0}, {46, 0}, {92, 0}}, 26},
        // 46 + 46 = 92: the second item ends exactly at the edge, gap included.
        {"exactly at the edge stays", {chip, chip}, 92, {{0, 0}, {46, 0}}, 26},
        {"one past the edge wraps", {chip, chip}, 91, {{0, 0}, {0, 26}}, 52},
        // The new line lies lower by the wrapping item's own height.
        {"a new line advances by this item's height", {QSizeF(40, 30), QSizeF(40, 10)}, 60, {{0, 0}, {0, 16}}, 36},
        {"a repeated size is placed again, not reset",
         {chip, chip, chip, chip},
         100,
         {{0, 0}, {46, 0}, {0, 26}, {46, 26}},
         52},
        {"nothing", {}, 100, {}, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const WrapPlacement placed = WrapPlacement::place(row.sizes, row.width, 6);
        EXPECT_EQ(placed.origins, row.origins);
        // An exact comparison of floating-point values is fine here, as they are sums of small
        // whole numbers.
        EXPECT_EQ(placed.height, row.height);
    }
}

// ----- clarifying-questions card -----

ClarifyingQuestion question(const char *text, QStringList options, bool multi = false) {
    // Each call makes a new id, and answers are stored under that id, so tests read it from the
    // record they built and do not look questions up by text.
    return {QUuid::createUuid(), QString::fromUtf8(text), std::move(options), multi};
}

// Shows the card over a hub that holds a two-question record. The hub's record is the shared
// state: widgets write their answers into it and the card redraws from it, so tests compare the
// two. The tests on cancelling build on this fixture as well.
class ClarifyCard : public ::testing::Test {
protected:
    void SetUp() override {
        hub = home.launch();
        clarify.brief = QStringLiteral("A recipe site with a shopping list");
        // The first question repeats an option, so only two chips are expected from three entries.
        // The second has no options and can be answered only by typing.
        clarify.questions = {question("Which platform?", {"Web", "iOS", "Web"}), question("Anything to avoid?", {})};
        // The record has to be in place before the card is built over the hub.
        hub->setProjectClarify(clarify);
        card = std::make_unique<ProjectClarifyView>(*hub, Theme(ColorScheme::light));
        card->show();
        // The tests that type need keyboard focus, which a window that is not yet on screen cannot
        // be relied on to hold.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(card.get(), korvane::test::scaledDeadline(5000)));
    }

    void TearDown() override {
        // As with the supervisor panel, the view goes before the hub it refers to.
        card.reset();
        hub->shutdownAll();
        hub.reset();
    }

    QList<QAbstractButton *> chips() const { return card->findChildren<QAbstractButton *>(QStringLiteral("chip")); }
    // There is one field per question, in question order, including the question that offers
    // options.
    QList<QLineEdit *> fields() const { return card->findChildren<QLineEdit *>(QStringLiteral("freeText")); }
    QString primary() const { return card->findChild<QAbstractButton *>(QStringLiteral("primary"))->text(); }
    // Dereferences the hub's optional, so it may be called only while a record is set; tests that
    // clear the record check the optional itself.
    const ProjectClarify &record() const { return *hub->projectClarify(); }

    test::HubHome home;
    std::unique_ptr<SessionStore> hub;
    ProjectClarify clarify;
    std::unique_ptr<ProjectClarifyView> card;
};

TEST_F(ClarifyCard, ThePrimaryButtonSaysContinueOnlyOnceAQuestionIsAnswered) {
    const QUuid first = clarify.questions.at(0).id;
    const QUuid second = clarify.questions.at(1).id;
    const QUuid stranger = QUuid::createUuid();
    // An answer counts only if its id belongs to a question of the record. Typed spaces, tabs and
    // no-break spaces count as blank, but a line break does not.
    const struct {
        const char *name;
        QHash<QUuid, QSet<QString>> selections;
        QHash<QUuid, QString> freeText;
        bool answered;
    } rows[] = {
        {"nothing", {}, {}, false},
        {"an empty set stored", {{first, {}}}, {}, false},
        {"spaces and tabs", {}, {{second, QStringLiteral(" \t\u00A0")}}, false},
        {"a line break counts", {}, {{second, QStringLiteral("\n")}}, true},
        {"one visible character", {}, {{second, QStringLiteral("  x")}}, true},
        {"a picked option", {{first, {"iOS"}}}, {}, true},
        {"answers of no question", {{stranger, {"Web"}}}, {{stranger, QStringLiteral("yes")}}, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh copy for each row, so answers from one row do not leak into the next.
        ProjectClarify state = clarify;
        state.selections = row.selections;
        state.freeText = row.freeText;
        EXPECT_EQ(ProjectClarifyView::primaryTitle(state),
                  row.answered ? QStringLiteral("Continue") : QStringLiteral("Skip, use my best guess"));
    }
    EXPECT_EQ(ProjectClarifyView::primaryTitle(ProjectClarify()), QStringLiteral("Skip, use my best guess"));

    // Through the chips: a repeated option shows once; choosing and dropping
    // it leaves an empty set stored.
    ASSERT_EQ(chips().size(), 2);
    EXPECT_EQ(primary(), QStringLiteral("Skip, use my best guess"));
    QTest::mouseClick(chips().at(0), Qt::LeftButton);
    EXPECT_EQ(record().selections.value(first), QSet<QString>{"Web"});
    EXPECT_TRUE(chips().at(0)->isChecked());
    // Read without waiting: the card has followed the record by the time the click returns.
    EXPECT_EQ(primary(), QStringLiteral("Continue"));
    QTest::mouseClick(chips().at(0), Qt::LeftButton);
    // The key stays although its set is now empty, so having a key must not be taken for having an
    // answer.
    EXPECT_TRUE(record().selections.contains(first));
    EXPECT_TRUE(record().selections.value(first).isEmpty());
    EXPECT_FALSE(chips().at(0)->isChecked());
    EXPECT_EQ(primary(), QStringLiteral("Skip, use my best guess"));

    // The hint depends on whether the question has options: typing is an extra beside chips and
    // the only answer without them.
    EXPECT_EQ(fields().at(0)->placeholderText(), QStringLiteral("Anything else? (optional)"));
    EXPECT_EQ(fields().at(1)->placeholderText(), QStringLiteral("Your answer"));
}

TEST_F(ClarifyCard, TypingWhileTheHubRepublishesKeepsFocusAndCursor) {
    QLineEdit *field = fields().at(1);
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    QTest::keyClicks(field, QStringLiteral("abc"));
    EXPECT_EQ(record().freeText.value(clarify.questions.at(1).id), QStringLiteral("abc"));
    // The cursor is put after the "a" because a reset to either end of the text would then be
    // noticed.
    field->setCursorPosition(1);
    // Another answer changes the record meanwhile.
    ProjectClarify changed = record();
    changed.selections.insert(clarify.questions.at(0).id, {"iOS"});
    hub->setProjectClarify(changed);
    QTest::keyClicks(field, QStringLiteral("X"));
    // The same pointer means the field was updated in place; a rebuilt one would lose focus and
    // cursor.
    EXPECT_EQ(fields().at(1), field);
    EXPECT_TRUE(field->hasFocus());
    // X goes in at position 1, giving "aXbc" with the cursor at 2.
    EXPECT_EQ(field->text(), QStringLiteral("aXbc"));
    EXPECT_EQ(field->cursorPosition(), 2);
    EXPECT_EQ(record().freeText.value(clarify.questions.at(1).id), QStringLiteral("aXbc"));
    // The change made from outside is drawn too, so keeping the field does not mean skipping the
    // redraw.
    EXPECT_TRUE(chips().at(1)->isChecked());
}

TEST_F(ClarifyCard, AWriteAfterTheRecordIsClearedIsDropped) {
    // The widgets are fetched while the record exists and used after it is gone, as when input
    // arrives late. Such input must not bring a record back into being.
    QAbstractButton *chip = chips().at(0);
    QLineEdit *field = fields().at(1);
    hub->setProjectClarify(std::nullopt);
    QTest::mouseClick(chip, Qt::LeftButton);
    QTest::keyClicks(field, QStringLiteral("late"));
    EXPECT_FALSE(hub->projectClarify().has_value());
}

TEST_F(ClarifyCard, CtrlReturnContinuesWithTheAnswersSummary) {
    QSignalSpy requested(hub.get(), &SessionStore::projectPreparationRequested);
    QTest::mouseClick(chips().at(1), Qt::LeftButton);
    fields().at(1)->setFocus();
    QTest::keyClicks(fields().at(1), QStringLiteral("  peanuts "));
    // Copied before the key press, because continuing clears the record it is made from.
    const QString summary = record().answersSummary();
    // Typed answers are trimmed in the summary, so the blanks around "peanuts" are gone.
    EXPECT_EQ(summary, QStringLiteral("• Which platform? → iOS\n• Anything to avoid? → peanuts"));
    // Sent to the text field, so the shortcut has to work while the user is still typing an
    // answer.
    QTest::keyClick(fields().at(1), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(requested.size(), 1);
    EXPECT_EQ(requested.at(0).at(0).toString(), clarify.brief);
    EXPECT_EQ(requested.at(0).at(1).toString(), summary);
    EXPECT_FALSE(hub->projectClarify().has_value());
}

TEST_F(ClarifyCard, WhileTheQuestionsAreWrittenOnlyTheDescriptionShows) {
    ProjectClarify thinking;
    thinking.brief = clarify.brief;
    // This record has no questions yet, so there is nothing to answer and the footer with its
    // buttons is hidden.
    thinking.thinking = true;
    hub->setProjectClarify(thinking);
    EXPECT_TRUE(card->findChild<QWidget *>(QStringLiteral("thinkingRow"))->isVisible());
    EXPECT_FALSE(card->findChild<QWidget *>(QStringLiteral("footer"))->isVisible());
    EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("subtitle"))->text(),
              QStringLiteral("Figuring out what matters for this project\u2026"));
    QSignalSpy requested(hub.get(), &SessionStore::projectPreparationRequested);
    // The shortcut has to be ignored in this state too; otherwise the project would go on before
    // its questions exist.
    QTest::keyClick(card.get(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(requested.size(), 0);
    EXPECT_TRUE(hub->projectClarify().has_value());
}

// ----- cancelling a planned project -----

class PlannedProjectCancel : public ClarifyCard {
protected:
    // The autonomous brain's runner over a tool that records its process id
    // and then sleeps for 30 s.
    pid_t startSleepingCall() {
        const QString pidFile = home.home() + QStringLiteral("/brain.pid");
        const QString tool = home.home() + QStringLiteral("/sleepy-claude");
        // The shell writes its own process id and then runs sleep as a second process, so ending
        // only the shell would leave one for groupGone to find. Callers use the id as that of the
        // process group, which requires the runner to start the tool as a group leader.
        EXPECT_TRUE(test::writeExecutable(tool, "#!/bin/sh\necho $$ > '" + pidFile.toUtf8() + "'\nsleep 30\n"));
        // The runner has to be replaced before the question call below, so that the call starts
        // the script.
        hub->afkEngine().setClaude(std::make_shared<ClaudeRunner>(CLIProvider::defaultProvider(), tool));
        reply = hub->afkEngine().clarifyingQuestions(clarify.brief);
        pid_t pid = 0;
        EXPECT_TRUE(waitUntil([&] {
            QFile file(pidFile);
            // The shell creates the file before it writes to it, so a missing or empty file counts
            // as 0 and the wait goes on.
            pid = file.open(QIODevice::ReadOnly) ? pid_t(file.readAll().trimmed().toInt()) : 0;
            return pid > 0;
        }));
        // Still 0 if the tool did not start in time. Callers assert on it, since a fatal assertion
        // cannot be used in a function that returns a value.
        return pid;
    }
    // No process of the group is left running (the ended ones may wait for
    // whoever reaps them).
    static bool groupGone(pid_t group) {
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool numeric = false;
            const pid_t pid = pid_t(entry.toInt(&numeric));
            // Directories in /proc that are not named by a number do not stand for a process.
            if (!numeric) {
                continue;
            }
            const QList<QByteArray> fields =
                procfs::statFieldsAfterName(test::readFile(QStringLiteral("/proc/%1/stat").arg(pid)));
            // After the name come the state, the parent and the process group, hence index 2. An
            // entry too short to hold a group is passed over.
            if (fields.size() > 2 && fields.at(2).toInt() == group && !test::processGone(pid)) {
                return false;
            }
        }
        return true;
    }

    QFuture<std::optional<QList<ClarifyingQuestion>>> reply;
};

TEST_F(PlannedProjectCancel, CancelOnTheQuestionsStopsTheBrainAndShowsHome) {
    // Hidden first, so that finding it visible later is the effect of cancelling.
    hub->setHomeVisible(false);
    const pid_t group = startSleepingCall();
    ASSERT_GT(group, 0);
    // Read after the call has started, so an increase can only come from what follows.
    const quint64 generation = hub->autonomousRun().planningGeneration();
    QTest::mouseClick(card->findChild<QAbstractButton *>(QStringLiteral("cancel")), Qt::LeftButton);
    EXPECT_FALSE(hub->projectClarify().has_value());
    EXPECT_TRUE(hub->homeVisible());
    EXPECT_GT(hub->autonomousRun().planningGeneration(), generation);
    EXPECT_TRUE(waitUntil([&] { return groupGone(group); }));
    EXPECT_TRUE(waitUntil([&] { return reply.isFinished(); }));
    // The cancelled call still finishes, with no value in place of questions, so whoever waits on
    // it is not left hanging.
    EXPECT_FALSE(reply.result().has_value());
}

// ----- preparation card -----

ProjectPrep preparing(std::initializer_list<ProjectPrep::Stage::State> states) {
    ProjectPrep prep = ProjectPrep::initial(QStringLiteral("A recipe site"));
    int i = 0;
    for (const ProjectPrep::Stage::State state : states) {
        // Sets the leading stages in order and leaves the rest as they start out. There must be no
        // more states than the six stages of a new preparation, since the index is not checked.
        prep.stages[i++].state = state;
    }
    return prep;
}

TEST_F(PlannedProjectCancel, ThePrepCardShowsTheRunningStageAndCancelStopsTheBrain) {
    using State = ProjectPrep::Stage::State;
    // The fixture set up a clarification, which has to go before the preparation takes its place.
    hub->setProjectClarify(std::nullopt);
    hub->setHomeVisible(false);
    hub->setProjectPrep(ProjectPrep::initial(QStringLiteral("A recipe site")));
    // Being local, this card is destroyed before TearDown releases the hub.
    ProjectPrepView prepCard(*hub, Theme(ColorScheme::dark));
    prepCard.show();
    const auto title = [&] { return prepCard.findChild<QLabel *>(QStringLiteral("title"))->text(); };
    const auto count = [&](const char *name) {
        return prepCard.findChildren<QWidget *>(QString::fromLatin1(name)).size();
    };

    ProjectPrep withDetails = preparing({State::done, State::running});
    withDetails.stages[0].detail = QStringLiteral("3 workstreams");
    withDetails.stages[1].detail = QStringLiteral("not shown while running");
    ProjectPrep planned = preparing({State::done});
    planned.planSummary = QStringLiteral("Two terminals: the web app and its tests.");
    ProjectPrep allocated = planned;
    allocated.allocations = {{QStringLiteral("web"), QStringLiteral("claude"), QStringLiteral("UI work")}};
    ProjectPrep empty;
    // The title names the first running stage, so with the second and third both running it is the
    // second's; with none running it is the general one. A detail shows only for a finished stage,
    // which makes one out of the two in withDetails.
    const struct {
        const char *name;
        ProjectPrep prep;
        const char *title;
        int details;
        int planBoxes;
        int allocations;
        int stages;
    } rows[] = {
        {"six pending", ProjectPrep::initial(QStringLiteral("A recipe site")), "Preparing your project", 0, 0, 0, 6},
        {"one running", preparing({State::running}), "Analyzing requirements", 0, 0, 0, 6},
        {"two running", preparing({State::done, State::running, State::running}), "Creating plan document", 0, 0, 0, 6},
        {"detail only when done", withDetails, "Creating plan document", 1, 0, 0, 6},
        {"plan box with a summary", planned, "Preparing your project", 0, 1, 0, 6},
        {"and its allocations", allocated, "Preparing your project", 0, 1, 1, 6},
        {"no stages", empty, "Preparing your project", 0, 0, 0, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Each record replaces the one before, so counts have to fall as well as rise: the last
        // row expects no stages after six. They are read before any event loop runs, so old rows
        // must already have left the card and not just be marked for later deletion.
        hub->setProjectPrep(row.prep);
        EXPECT_EQ(title(), QString::fromUtf8(row.title));
        EXPECT_EQ(count("stageDetail"), row.details);
        EXPECT_EQ(count("planBox"), row.planBoxes);
        EXPECT_EQ(count("allocation"), row.allocations);
        EXPECT_EQ(count("stageRow"), row.stages);
    }

    const pid_t group = startSleepingCall();
    ASSERT_GT(group, 0);
    QTest::mouseClick(prepCard.findChild<QAbstractButton *>(QStringLiteral("cancel")), Qt::LeftButton);
    EXPECT_FALSE(hub->projectPrep().has_value());
    EXPECT_TRUE(hub->homeVisible());
    EXPECT_TRUE(waitUntil([&] { return groupGone(group); }));
}

TEST_F(PlannedProjectCancel, NeitherEscapeNorTheBackdropClosesTheCards) {
    hub->setHomeVisible(false);
    RootView root(*hub);
    root.resize(980, 660);
    // The root view gets a function that builds the card, not a finished card, so it can create
    // one when the screen is due.
    root.setScreen(RootScreen::projectClarify,
                   [this] { return new ProjectClarifyView(*hub, Theme(ColorScheme::light)); });
    root.setScreen(RootScreen::projectPrep, [this] { return new ProjectPrepView(*hub, Theme(ColorScheme::light)); });
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root, korvane::test::scaledDeadline(5000)));
    // The order matters: the clarification from SetUp is already showing, and the second round
    // swaps it for a preparation.
    for (const RootScreen screen : {RootScreen::projectClarify, RootScreen::projectPrep}) {
        const QString key = RootView::layerKey(screen);
        SCOPED_TRACE(key.toStdString());
        if (screen == RootScreen::projectPrep) {
            hub->setProjectClarify(std::nullopt);
            hub->setProjectPrep(ProjectPrep::initial(QStringLiteral("A recipe site")));
        }
        QWidget *shown = root.windowLayers()->layer(key);
        ASSERT_NE(shown, nullptr);
        LayerBackdrop *backdrop = root.windowLayers()->backdrop(key);
        ASSERT_NE(backdrop, nullptr);
        // Without a position the click would land in the middle of the backdrop; the corner keeps
        // it clear of a card placed there.
        QTest::mouseClick(backdrop, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QTest::keyClick(shown, Qt::Key_Escape);
        // False means the hub found nothing to dismiss, so these cards do not count as overlays
        // for it.
        EXPECT_FALSE(hub->dismissTopOverlay());
        // The same pointer shows that the card was neither closed nor closed and built anew.
        EXPECT_EQ(root.windowLayers()->layer(key), shown);
    }
    EXPECT_TRUE(hub->projectPrep().has_value());
}
