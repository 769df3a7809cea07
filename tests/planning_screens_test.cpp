// The manual supervisor's panel and the planned-project cards over the real
// hub: its terminals (no shells started), its supervisor and its planning
// records, driven through the widgets the user clicks and types into.
#include "Models/SessionStore.h"
#include "Models/Supervisor.h"
#include "Views/SupervisorView.h"

#include "support/HubHome.h"
#include "support/ManualScheduler.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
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
    const struct {
        double seconds;
        const char *text;
    } intervals[] = {
        {5, "5s"},      {59, "59s"}, {59.9, "59s"},        {60, "1m"},
        {90, "1m 30s"}, {300, "5m"}, {3570, "59m 30s"},    {3600, "60m"},
        {0, "0s"},      {-1, "0s"},  {std::nan(""), "0s"}, {std::numeric_limits<double>::infinity(), "0s"},
    };
    for (const auto &row : intervals) {
        SCOPED_TRACE(row.seconds);
        EXPECT_EQ(SupervisorView::humanInterval(row.seconds), QString::fromUtf8(row.text));
    }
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
    bool emptyState = false;
    bool editor = false;
    bool runningMark = false;
    bool editable = false; // goal, kind picker, stepper and attach rows alike
    bool status = false;
    bool start = false;
    bool startEnabled = false;
    bool stop = false;

    bool operator==(const PanelFace &) const = default;
};

std::ostream &operator<<(std::ostream &out, const PanelFace &f) {
    return out << "{empty " << f.emptyState << ", editor " << f.editor << ", running " << f.runningMark << ", editable "
               << f.editable << ", status " << f.status << ", start " << f.start << "/" << f.startEnabled << ", stop "
               << f.stop << "}";
}

class SupervisorPanel : public ::testing::Test {
protected:
    void SetUp() override {
        hub = home.launch();
        hub->setScheduler(scheduler);
        hub->newSession();
        hub->newSession();
        ASSERT_EQ(hub->sessions().size(), 3);
        hub->setSupervisorVisible(true);
        panel = std::make_unique<SupervisorView>(*hub, Theme(ColorScheme::light));
        panel->show();
    }

    void TearDown() override {
        panel.reset();
        hub->shutdownAll();
        hub.reset();
    }

    template <typename T = QWidget>
    T *find(const char *name) const {
        return panel->findChild<T *>(QString::fromLatin1(name));
    }
    QList<QAbstractButton *> attachRows() const {
        return panel->findChildren<QAbstractButton *>(QStringLiteral("attachRow"));
    }
    QSpinBox *stepper() const { return find<QSpinBox>("secondsStepper"); }
    QString stepperText() const { return stepper()->text(); }

    PanelFace face() const {
        PanelFace f;
        f.emptyState = find("emptyState")->isVisible();
        f.editor = find("editor")->isVisible();
        f.runningMark = find("runningMark")->isVisible();
        if (f.editor) {
            bool editable = find("goalField")->isEnabled() && find("continuousKind")->isEnabled() &&
                            find("recurringKind")->isEnabled() && stepper()->isEnabled();
            for (QAbstractButton *row : attachRows()) {
                editable = editable && row->isEnabled();
            }
            f.editable = editable;
            f.status = find("statusSection")->isVisible();
        }
        f.start = find("start")->isVisible();
        f.startEnabled = f.start && find("start")->isEnabled();
        f.stop = find("stop")->isVisible();
        return f;
    }
    // Waits for the panel to redraw into `expected`.
    void expectFace(const PanelFace &expected) const {
        waitUntil([&] { return face() == expected; }, 3000);
        EXPECT_EQ(face(), expected);
    }

    void click(const char *name) const { QTest::mouseClick(find(name), Qt::LeftButton); }
    void clickRow(int index) const { QTest::mouseClick(attachRows().at(index), Qt::LeftButton); }
    void typeGoal(const QString &text) const {
        auto *field = find<QPlainTextEdit>("goalField");
        field->selectAll();
        field->insertPlainText(text);
    }
    bool rowsDrawn(int attached) const {
        return waitUntil([&] {
            return attachRows().size() == hub->sessions().size() &&
                   int(hub->supervisor() ? hub->supervisor()->terminals().size() : 0) == attached;
        });
    }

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
    expectFace({.editor = true, .editable = true, .start = true});
    EXPECT_EQ(stepperText(), QStringLiteral("15s"));
    ASSERT_TRUE(rowsDrawn(0));
    EXPECT_EQ(attachRows().size(), 3);

    typeGoal(QStringLiteral("Keep the tests green"));
    EXPECT_EQ(sup.goal(), QStringLiteral("Keep the tests green"));
    clickRow(1);
    ASSERT_TRUE(rowsDrawn(1));
    EXPECT_EQ(sup.terminals().first().id, hub->sessions().at(1)->id());
    EXPECT_TRUE(hub->isAttached(hub->sessions().at(1)->id()));
    expectFace({.editor = true, .editable = true, .start = true, .startEnabled = true});
    // No pass yet: no percentage in the attach list.
    EXPECT_TRUE(panel->findChildren<QLabel *>(QStringLiteral("attachPercent")).isEmpty());

    click("start");
    EXPECT_TRUE(sup.isRunning());
    ASSERT_TRUE(waitUntil([&] { return sup.passCount() == 1; }));
    expectFace({.editor = true, .runningMark = true, .status = true, .stop = true});
    ASSERT_TRUE(waitUntil([&] { return find<QLabel>("passCount")->text() == QStringLiteral("pass 1"); }));
    EXPECT_EQ(find<QLabel>("statusSummary")->text(), sup.summary());
    // Only the attached terminal shows its progress, once a pass has run.
    ASSERT_TRUE(waitUntil([&] { return panel->findChildren<QLabel *>(QStringLiteral("attachPercent")).size() == 1; }));
    EXPECT_EQ(panel->findChildren<QWidget *>(QStringLiteral("statusRow")).size(), 1);
    // Disabled rows take no click.
    clickRow(0);
    QTest::qWait(50);
    EXPECT_EQ(sup.terminals().size(), 1);

    click("stop");
    EXPECT_FALSE(sup.isRunning());
    expectFace({.editor = true, .editable = true, .status = true, .start = true, .startEnabled = true});
    EXPECT_EQ(find<QLabel>("statusSummary")->text(), QStringLiteral("Pass 1 \u00B7 0% overall"));
}

TEST_F(SupervisorPanel, StartNeedsAWrittenGoalAndAnAttachedTerminal) {
    click("newSupervisor");
    Supervisor &sup = *hub->supervisor();
    ASSERT_TRUE(rowsDrawn(0));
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
        EXPECT_EQ(sup.goal(), QString::fromUtf8(row.goal));
        const bool attached = !sup.terminals().isEmpty();
        if (attached != row.attach) {
            clickRow(0);
            ASSERT_TRUE(rowsDrawn(row.attach ? 1 : 0));
        }
        ASSERT_TRUE(waitUntil([&] { return find("start")->isEnabled() == row.enabled; }, 3000));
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
    EXPECT_TRUE(waitUntil([&] { return !find("start")->isEnabled(); }, 3000));
}

TEST_F(SupervisorPanel, ClosingMidRunLeavesItRunningAndAPassCountChangeAloneRedraws) {
    Supervisor &sup = hub->createSupervisor(QStringLiteral("Watch"), SupervisorSchedule::continuous(15));
    hub->toggleAttach(*hub->sessions().at(2));
    hub->startSupervisor();
    ASSERT_TRUE(waitUntil([&] { return sup.passCount() == 1; }));

    sup.setPassCount(7);
    EXPECT_TRUE(waitUntil([&] { return find<QLabel>("passCount")->text() == QStringLiteral("pass 7"); }, 3000));

    click("close");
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
    sup.setPassCount(1);
    sup.updateTerminal(hub->sessions().at(0)->id(), [](SupervisedTerminal &entry) { entry.progress = 99.9; });
    sup.setOverallProgress(100);
    sup.setComplete(true);
    ASSERT_TRUE(waitUntil([&] {
        const auto labels = panel->findChildren<QLabel *>(QStringLiteral("attachPercent"));
        return labels.size() == 1 && labels.first()->text() == QStringLiteral("99%");
    }));
    EXPECT_EQ(panel->findChild<QLabel *>(QStringLiteral("statusRowPercent"))->text(), QStringLiteral("99%"));
    EXPECT_EQ(find<QLabel>("statusPercent")->text(), QStringLiteral("100%"));
    EXPECT_EQ(find<QLabel>("statusPercent")->palette().color(QPalette::WindowText),
              Theme(ColorScheme::light).color(ThemeColor::green));
}

TEST_F(SupervisorPanel, AKindStartsFromItsDefaultAndTheStepperKeepsToItsBounds) {
    click("newSupervisor");
    Supervisor &sup = *hub->supervisor();
    ASSERT_TRUE(waitUntil([&] { return find("recurringKind")->isVisible(); }));
    click("recurringKind");
    EXPECT_EQ(sup.schedule(), SupervisorSchedule::recurring(300));
    EXPECT_TRUE(waitUntil([&] { return stepperText() == QStringLiteral("5m"); }, 3000));
    stepper()->stepBy(1);
    EXPECT_EQ(sup.schedule(), SupervisorSchedule::recurring(330));
    click("continuousKind");
    EXPECT_EQ(sup.schedule(), SupervisorSchedule::continuous(15));
    EXPECT_TRUE(waitUntil([&] { return stepperText() == QStringLiteral("15s"); }, 3000));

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
        ASSERT_TRUE(waitUntil([&] { return stepperText() == SupervisorView::humanInterval(row.from.seconds); }, 3000));
        stepper()->stepBy(row.steps);
        EXPECT_EQ(sup.schedule(), row.to);
        EXPECT_TRUE(waitUntil([&] { return stepperText() == QString::fromUtf8(row.shown); }, 3000));
    }
}

TEST_F(SupervisorPanel, TheNextRunShowsOnlyForARunningRecurringSchedule) {
    Supervisor &sup = hub->createSupervisor(QStringLiteral("Watch"), SupervisorSchedule::recurring(300));
    hub->toggleAttach(*hub->sessions().at(0));
    auto *next = find<QLabel>("nextRun");
    EXPECT_TRUE(waitUntil([&] { return find("editor")->isVisible(); }, 3000));
    EXPECT_FALSE(next->isVisible());

    hub->startSupervisor();
    ASSERT_TRUE(sup.nextRunAt().isValid());
    EXPECT_TRUE(waitUntil([&] { return next->isVisible(); }, 3000));
    EXPECT_TRUE(next->text().startsWith(QStringLiteral("\u00B7 next "))) << next->text().toStdString();

    hub->stopSupervisor();
    sup.setSchedule(SupervisorSchedule::continuous(15));
    hub->startSupervisor();
    ASSERT_TRUE(sup.isRunning());
    ASSERT_TRUE(sup.nextRunAt().isValid());
    // The model keeps a next-run time for it, which the panel does not show.
    EXPECT_TRUE(waitUntil([&] { return !next->isVisible(); }, 3000));
}

} // namespace
