// The screens that start and show autonomous mode: the intake form in both
// its forms over a real hub (terminals on screen, none of them running a
// shell), the sidebar's SUPERVISOR card with its brain picker, and the
// heartbeat line. Real widgets on the offscreen platform; the hub's delayed
// work runs on a manual scheduler, so a started run stays at its start.
#include "Models/AFKMode.h"
#include "Models/SessionStore.h"
#include "Models/TerminalViewModel.h"
#include "Services/CLIProvider.h"
#include "Views/AFKBrainInfoCard.h"
#include "Views/AFKBrainPicker.h"
#include "Views/AFKControl.h"
#include "Views/AFKIntakeView.h"
#include "Views/AnchoredPopover.h"
#include "Views/CoalescedRefresh.h"
#include "Views/ElidingLabel.h"
#include "Views/VitalsLine.h"

#include "support/AutonomousRunTestAccess.h"
#include "support/HubHome.h"
#include "support/ManualScheduler.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimeZone>

#include <memory>

using namespace korvane;
using korvane::test::settleDetections;
using korvane::test::waitUntil;
using Mode = AFKIntakeView::Mode;
using Launch = AFKIntakeView::Launch;
using Operation = AFKIntakeView::Launch::Operation;

namespace {

const Theme kIntakeLight(ColorScheme::light);

QStringList tabTitles(const AFKIntakeView &view) {
    QStringList titles;
    for (QAbstractButton *tab : view.tabs()) {
        titles.append(tab->text());
    }
    return titles;
}

QString buttonText(const AFKIntakeView &view) {
    return view.startButton()->text();
}

// A first launch with the fake agent tools installed; `terminals` sessions
// on screen, split when more than one. No card is shown, so no shell starts.
class IntakeOverHub : public ::testing::Test {
protected:
    // The hub's delayed work goes to the manual scheduler, so none of it comes due by the passing
    // of real time. The scheduler is declared before the hub and so outlives it.
    void SetUp() override {
        hub = home.launch();
        hub->setScheduler(scheduler);
    }

    // The order matters: first the run and any planned project are ended, then the background
    // start task gets up to 30 seconds to finish, and only then does the hub shut down. Shutting
    // down earlier could pull the hub away from under a task that still uses it.
    void TearDown() override {
        hub->stopAFK(std::nullopt);
        if (hub->projectClarify() || hub->projectPrep()) {
            hub->cancelPlannedProject();
        }
        EXPECT_TRUE(waitUntil([&] { return AutonomousRunTestAccess::startTask(*hub).isFinished(); }, 30000));
        hub->shutdownAll();
    }

    void onScreen(int terminals) {
        hub->setSplitForExactCount(terminals);
        ASSERT_EQ(hub->onScreenSessions().size(), terminals);
    }

    std::unique_ptr<AFKIntakeView> popover() { return std::make_unique<AFKIntakeView>(*hub, kIntakeLight); }
    // This form gets a callback for closing, which the test counts. The popover gets none, and its
    // closing is read from the hub's intake flag instead.
    std::unique_ptr<AFKIntakeView> fullWindow() {
        return std::make_unique<AFKIntakeView>(*hub, kIntakeLight, true, [this] { ++closes; });
    }

    // Waits until the coalesced refresh of a hub change has reached the form:
    // a fixed pause may end before it on a busy machine.
    static bool settle(const AFKIntakeView &view) {
        // At least one refresh object has to exist, because none_of is true for an empty list and
        // a form without any would pass as settled at once.
        return waitUntil([&] {
            const QList<CoalescedRefresh *> refreshes = view.findChildren<CoalescedRefresh *>();
            return !refreshes.isEmpty() && std::none_of(refreshes.begin(), refreshes.end(),
                                                        [](const CoalescedRefresh *r) { return r->isPending(); });
        });
    }

    test::HubHome home;
    test::ManualScheduler scheduler;
    std::unique_ptr<SessionStore> hub;
    int closes = 0;
};

} // namespace

TEST_F(IntakeOverHub, WhatCanStartByModeAndInput) {
    struct Row {
        const char *why;
        int terminals;
        Mode mode;
        // Typed into the instruction (simple), the project description
        // (project) or under position `position` (complex).
        QString text;
        // Positions count from 1, as the editors do. The rows that type into the instruction or
        // the project description leave it at 0.
        int position = 0;
        double budget = 1800;
        bool canStart;
    };
    // Text made of spaces, tabs or line breaks counts as none, and a budget of 0 seconds blocks
    // the start in each mode whatever is typed. The last row asks for the complex mode with one
    // terminal on screen; the form then acts as the simple one, so its text goes into the
    // instruction.
    const QList<Row> rows{
        {"spaces", 1, Mode::simple, "   ", 0, 1800, false},
        {"line breaks only", 1, Mode::simple, "\n\n", 0, 1800, false},
        {"an instruction", 1, Mode::simple, "Fix the build", 0, 1800, true},
        {"no budget", 1, Mode::simple, "Fix the build", 0, 0, false},
        {"a project of line breaks only", 1, Mode::project, "\n\n\n", 0, 1800, false},
        {"a project of spaces and tabs", 1, Mode::project, " \t ", 0, 1800, false},
        {"a project", 1, Mode::project, "  a tip calculator ", 0, 1800, true},
        {"a project without budget", 1, Mode::project, "a tip calculator", 0, 0, false},
        {"a task for terminal 2 of 3", 3, Mode::complex, "Write the docs", 2, 1800, true},
        {"a blank task", 3, Mode::complex, " \t\n", 1, 1800, false},
        {"a per-terminal task without budget", 3, Mode::complex, "Write the docs", 3, 0, false},
        {"per terminal with one terminal acts as simple", 1, Mode::complex, "Fix the build", 0, 1800, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        onScreen(row.terminals);
        // The budget is set before the form is made, since a new form takes its budget from the
        // hub.
        hub->afk().setDuration(row.budget);
        auto view = popover();
        view->setMode(row.mode);
        // The editor is picked by the effective mode, not the requested one. With one terminal the
        // complex mode has no editor per position to type into.
        if (view->effectiveMode() == Mode::complex) {
            ASSERT_NE(view->taskEditor(row.position), nullptr);
            view->taskEditor(row.position)->setPlainText(row.text);
        } else if (view->effectiveMode() == Mode::project) {
            view->projectEditor()->setPlainText(row.text);
        } else {
            view->instructionEditor()->setPlainText(row.text);
        }
        EXPECT_EQ(view->canStart(), row.canStart);
        EXPECT_EQ(view->startButton()->isEnabled(), row.canStart);
        // The disabled button has one text for both reasons, so a missing budget shows the same
        // hint as a missing instruction.
        EXPECT_EQ(view->startButton()->toolTip(),
                  row.canStart ? "Begin the hands-off run" : "Enter an instruction first");
        EXPECT_EQ(buttonText(*view), row.mode == Mode::project ? "Kick off" : "Start Supervising");
        // The Complex tab exists only from two terminals up, and the title changes at the same
        // count.
        EXPECT_EQ(tabTitles(*view), row.terminals >= 2 ? QStringList({"Simple", "Complex", "Project"})
                                                       : QStringList({"Simple", "Project"}));
        EXPECT_EQ(view->scopeTitle()->text(), row.terminals >= 2
                                                  ? QStringLiteral("Orchestrating %1 terminals").arg(row.terminals)
                                                  : QStringLiteral("Driving this terminal"));
    }
}

TEST_F(IntakeOverHub, TextKeptForAPositionThatLeftTheScreenStartsNothing) {
    onScreen(3);
    auto view = popover();
    view->setMode(Mode::complex);
    view->taskEditor(3)->setPlainText("Write the docs");
    EXPECT_TRUE(view->canStart());

    onScreen(2);
    // The form follows a change of the screen through a coalesced refresh, so it may still show
    // three editors right after the split changes.
    ASSERT_TRUE(settle(*view));
    EXPECT_EQ(view->perTerminal().value(3), "Write the docs") << "the text is kept for its position";
    EXPECT_EQ(view->taskEditor(3), nullptr);
    // Work counts only for positions on screen. The text kept for position 3 would come back with
    // a third terminal but cannot start a run without it.
    EXPECT_FALSE(view->complexHasWork());
    EXPECT_FALSE(view->canStart());
    EXPECT_FALSE(view->startButton()->isEnabled());

    // Typed for a position on screen, only that position goes to the run.
    view->taskEditor(1)->setPlainText("  Run the tests");
    // launch() gives what the button would hand over, without starting anything. The text goes
    // along untrimmed, and position 3 is left out although perTerminal() still holds it.
    const Launch launch = view->launch();
    EXPECT_EQ(launch.instruction, "  Run the tests");
    EXPECT_EQ(launch.perTerminal, (QMap<int, QString>{{1, "  Run the tests"}}));
}

TEST_F(IntakeOverHub, WhatEachStartHandsTheHub) {
    struct Row {
        const char *why;
        int terminals;
        Mode mode;
        bool autoProvision = true;
        QMap<int, QString> typed; // position 0: the instruction or the description
        Launch expected;
    };
    // Builds the expected value for a row. The duration is fixed at 7200 because the loop gives
    // the hub that budget before it makes the form.
    const auto launch = [](Operation operation, std::optional<QString> instruction,
                           std::optional<QMap<int, QString>> perTerminal, bool kickoff, QString brief) {
        Launch result;
        result.operation = operation;
        result.duration = 7200;
        result.instruction = std::move(instruction);
        result.perTerminal = std::move(perTerminal);
        result.projectKickoff = kickoff;
        result.projectSpec = std::move(brief);
        return result;
    };
    // In the complex row position 1 is blank, so the run's instruction is the text of position 2,
    // the first with something in it; the map still carries all three entries. A project goes to
    // beginPlannedProject with its text as the brief, or, with provisioning off, to startAFK with
    // the same text as instruction and the kickoff flag set. No text is trimmed on the way.
    const QList<Row> rows{
        {"one instruction, untrimmed",
         1,
         Mode::simple,
         true,
         {{0, "  Fix the build\n"}},
         launch(Operation::startAFK, "  Fix the build\n", std::nullopt, false, {})},
        {"per terminal: the first task with text is the run's instruction, the blank one goes along",
         3,
         Mode::complex,
         true,
         {{1, " \t"}, {2, "  Write the docs"}, {3, "Run the tests"}},
         launch(Operation::startAFK, "  Write the docs",
                QMap<int, QString>{{1, " \t"}, {2, "  Write the docs"}, {3, "Run the tests"}}, false, {})},
        {"a project the brain prepares",
         1,
         Mode::project,
         true,
         {{0, " A shop for shoes\n"}},
         launch(Operation::beginPlannedProject, std::nullopt, std::nullopt, false, " A shop for shoes\n")},
        {"a project in the terminals on screen",
         1,
         Mode::project,
         false,
         {{0, " A shop for shoes\n"}},
         launch(Operation::startAFK, " A shop for shoes\n", std::nullopt, true, {})},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        onScreen(row.terminals);
        // An earlier instruction is planted so that the planned project can be seen to leave it
        // alone: that row expects no instruction, and value_or falls back to this text. In the
        // other rows the typed text must replace it.
        hub->afk().setInstruction("The last run's instruction");
        hub->afk().setDuration(7200);
        hub->setAfkIntakeVisible(true);
        auto view = popover();
        view->setMode(row.mode);
        for (auto it = row.typed.cbegin(); it != row.typed.cend(); ++it) {
            if (row.mode == Mode::complex) {
                view->taskEditor(it.key())->setPlainText(it.value());
            } else if (row.mode == Mode::project) {
                view->projectEditor()->setPlainText(it.value());
            } else {
                view->instructionEditor()->setPlainText(it.value());
            }
        }
        // The box is ticked in a new form, so one click turns provisioning off.
        if (!row.autoProvision) {
            view->autoProvisionBox()->click();
        }
        // Checked before the click, so that a wrong launch is told apart from a hub that handles a
        // right one wrongly.
        ASSERT_EQ(view->launch(), row.expected);

        QTest::mouseClick(view->startButton(), Qt::LeftButton);
        EXPECT_EQ(hub->afk().duration(), 7200);
        EXPECT_EQ(hub->afk().instruction(), row.expected.instruction.value_or("The last run's instruction"));
        if (row.expected.operation == Operation::startAFK) {
            EXPECT_TRUE(hub->afk().isRunning());
            EXPECT_EQ(hub->afk().attachedSessionIDs().size(), row.terminals);
            EXPECT_FALSE(hub->projectClarify().has_value());
        } else {
            EXPECT_FALSE(hub->afk().isRunning());
            ASSERT_TRUE(hub->projectClarify().has_value());
            EXPECT_EQ(hub->projectClarify()->brief, row.expected.projectSpec);
        }
        EXPECT_FALSE(hub->afkIntakeVisible()) << "the popover closes once the hub takes the start";
        // All rows share one hub. A run or a project left in its questions would carry over into
        // the next row, and the hub ignores a new project while another is in its questions.
        hub->stopAFK(std::nullopt);
        if (hub->projectClarify()) {
            hub->cancelPlannedProject();
        }
    }
}

TEST_F(IntakeOverHub, TheFullWindowFormClosesOnlyWhenTheHubTookTheStart) {
    auto page = fullWindow();
    EXPECT_EQ(page->width(), AFKIntakeView::kFullWindowWidth);
    EXPECT_EQ(page->titleLabel()->text(), "New Project");
    EXPECT_EQ(page->mode(), Mode::project);
    // The full window is for projects alone: there are no tabs to leave the project mode and no
    // title that counts terminals.
    EXPECT_TRUE(page->tabs().isEmpty());
    EXPECT_EQ(page->scopeTitle(), nullptr);
    EXPECT_EQ(buttonText(*page), "Kick off");
    // Only the start of the text is compared, because the time after it depends on the real clock.
    // This form puts a dot before the words, which the popover does not.
    EXPECT_TRUE(page->backAtText()->text().startsWith(QStringLiteral("\u00B7 back around ")));

    page->projectEditor()->setPlainText("A shop for shoes");
    QTest::mouseClick(page->startButton(), Qt::LeftButton);
    ASSERT_TRUE(hub->projectClarify().has_value());
    EXPECT_EQ(closes, 1);

    // A second project while the first is in its questions: the hub ignores
    // it, and the page stays as typed.
    auto second = fullWindow();
    second->projectEditor()->setPlainText("A blog");
    QTest::mouseClick(second->startButton(), Qt::LeftButton);
    // The count stays at 1 because the callback runs only after a start the hub accepted. Closing
    // on each click would throw away the typed text.
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(second->projectSpec(), "A blog");

    QTest::mouseClick(second->closeButton(), Qt::LeftButton);
    EXPECT_EQ(closes, 2) << "the back chevron";
}

TEST_F(IntakeOverHub, ReopeningOffersTheLastInstructionAndBudgetOnly) {
    onScreen(2);
    hub->afk().setInstruction("Ship the release");
    hub->afk().setDuration(7200);
    {
        // The block destroys this form before the next one is made. Its mode, tasks, project text
        // and provisioning choice live in the form and go with it; the instruction and the budget
        // come from the hub.
        auto first = popover();
        first->setMode(Mode::complex);
        first->taskEditor(1)->setPlainText("Write the docs");
        first->setMode(Mode::project);
        first->projectEditor()->setPlainText("A shop");
        first->autoProvisionBox()->click();
        EXPECT_FALSE(first->autoProvision());
    }
    auto again = popover();
    EXPECT_EQ(again->mode(), Mode::simple);
    EXPECT_EQ(again->instructionEditor()->toPlainText(), "Ship the release");
    EXPECT_EQ(again->budgetMenu()->currentText(), "2 hours");
    // Each entry carries its length in seconds as data, so the budget is not read back from the
    // displayed name.
    EXPECT_EQ(again->budgetMenu()->currentData().toDouble(), 7200);
    EXPECT_TRUE(again->perTerminal().isEmpty());
    EXPECT_TRUE(again->projectSpec().isEmpty());
    EXPECT_TRUE(again->autoProvision());
    QStringList entries;
    for (int i = 0; i < again->budgetMenu()->count(); ++i) {
        entries.append(again->budgetMenu()->itemText(i));
    }
    EXPECT_EQ(entries, QStringList({"15 minutes", "30 minutes", "1 hour", "2 hours"}));
}

TEST_F(IntakeOverHub, PerTerminalTasksAreKeptByPosition) {
    onScreen(2);
    auto view = popover();
    view->setMode(Mode::complex);
    view->taskEditor(2)->setPlainText("Write the docs");
    // The map holds just the positions that were typed into. Position 1 has an editor here but no
    // entry.
    EXPECT_EQ(view->perTerminal(), (QMap<int, QString>{{2, "Write the docs"}}));
    view->taskEditor(2)->clear();
    EXPECT_EQ(view->perTerminal(), (QMap<int, QString>{{2, ""}})) << "erasing keeps the entry";

    view->taskEditor(1)->setPlainText("Run the tests");
    view->taskEditor(2)->setPlainText("Write the docs");
    const QList<TerminalViewModel *> before = hub->onScreenSessions();
    // Puts the second terminal into the first pane. Panes count from 0, task positions from 1. The
    // check after it makes sure that the order really changed, as the texts would stay put without
    // a move as well.
    hub->assignSessionToPane(before.at(1)->id(), 0);
    ASSERT_EQ(hub->onScreenSessions().first(), before.at(1));
    ASSERT_TRUE(settle(*view));
    // A task belongs to the place on screen, not to the terminal: after the move "Run the tests"
    // is meant for the terminal that was second before.
    EXPECT_EQ(view->taskEditor(1)->toPlainText(), "Run the tests") << "each position shows its own text";
    EXPECT_EQ(view->taskEditor(2)->toPlainText(), "Write the docs");
    EXPECT_EQ(view->taskEditor(2)->placeholderText(), "What should terminal 2 do?");
}

TEST_F(IntakeOverHub, DefaultAndExamplesReplaceTheInstruction) {
    for (const int terminals : {1, 3}) {
        SCOPED_TRACE(terminals);
        onScreen(terminals);
        auto view = popover();
        const QStringList examples = terminals >= 2 ? AFKIntakeView::multiExamples() : AFKIntakeView::singleExamples();
        ASSERT_EQ(view->exampleChips().size(), examples.size());
        EXPECT_EQ(view->routingHint() != nullptr, terminals >= 2);

        // This text is neither the default nor an example, so each click has something to replace.
        // The click replaces the whole text and does not add to it.
        view->instructionEditor()->setPlainText("Something else entirely");
        QTest::mouseClick(view->useDefaultButton(), Qt::LeftButton);
        EXPECT_EQ(view->instruction(), QString::fromUtf8(AFKIntakeView::kDefaultInstruction));
        QTest::mouseClick(view->exampleChips().last(), Qt::LeftButton);
        EXPECT_EQ(view->instruction(), examples.last());
        EXPECT_EQ(view->instructionEditor()->toPlainText(), examples.last());
    }
}

TEST_F(IntakeOverHub, ProjectTextsFollowTheProvisioningChoice) {
    for (const int terminals : {1, 3}) {
        SCOPED_TRACE(terminals);
        onScreen(terminals);
        auto view = popover();
        view->setMode(Mode::project);
        // The text says "Starts with 1" with three terminals on screen too. Only with provisioning
        // off does the number on screen appear in it.
        EXPECT_EQ(view->provisionDetail()->text(),
                  "Starts with 1. The brain spawns more terminals as the plan parallelizes (up to 4).");
        EXPECT_EQ(view->stepThree()->text(), "Spawns parallel terminals when workstreams split");
        view->autoProvisionBox()->click();
        EXPECT_EQ(view->provisionDetail()->text(), terminals == 1 ? "Uses the 1 terminal already on screen."
                                                                  : "Uses the 3 terminals already on screen.");
        EXPECT_EQ(view->stepThree()->text(), "Works within the current terminals");
    }
}

TEST(IntakeTexts, DurationNames) {
    // Below 3600 seconds the name counts whole minutes, from there on whole hours, both rounded
    // down: 59 gives 0 minutes, 3599 gives 59, and 9000 seconds, two and a half hours, give "2
    // hours".
    const QList<std::pair<double, QString>> rows{
        {0, "0 minutes"}, {59, "0 minutes"}, {60, "1 minutes"}, {3599, "59 minutes"}, {3600, "1 hour"},
        {5400, "1 hour"}, {7200, "2 hours"}, {9000, "2 hours"}, {10800, "3 hours"},
    };
    for (const auto &[seconds, name] : rows) {
        EXPECT_EQ(AFKIntakeView::durationName(seconds), name) << seconds;
    }
}

TEST_F(IntakeOverHub, BackAroundIsTheClockTimeAtTheEndOfTheBudget) {
    const QTimeZone newYork("America/New_York");
    ASSERT_TRUE(newYork.isValid());
    const QDateTime quarterToNoon(QDate(2026, 7, 1), QTime(11, 45), newYork);
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    // The start is passed in UTC, as 15:45, and the label has to turn it into the given zone:
    // 11:45 plus 1800 seconds is 12:15 PM. The next line passes the same instant in New York time.
    EXPECT_EQ(AFKIntakeView::backAtLabel(quarterToNoon.toUTC(), 1800, us, newYork), "12:15 PM");
    EXPECT_EQ(AFKIntakeView::backAtLabel(quarterToNoon, 900, us, newYork), "12:00 PM");

    // The form reads the hub's clock, in its own locale.
    hub->setClock([&] { return quarterToNoon; });
    auto view = popover();
    view->setLocale(us);
    // Emits the signal of a user choosing the first entry, "15 minutes", so the form takes the 900
    // seconds from that entry.
    view->budgetMenu()->activated(0);
    EXPECT_EQ(view->duration(), 900);
    // The form shows the time in the system's zone, which differs between machines, so the
    // expected text is computed with that zone and not written out.
    EXPECT_EQ(view->backAtText()->text(),
              "back around " + AFKIntakeView::backAtLabel(quarterToNoon, 900, us, QTimeZone::systemTimeZone()));
}

// --- the sidebar's SUPERVISOR card ---

namespace {

// Gives one entry for each known provider, in the order of CLIProvider::all(), whatever the order
// of the ids passed in. An entry without a path means not installed. The paths are made up and
// only need to be present.
QList<CLIDetection> detectionsWith(const QStringList &installed) {
    QList<CLIDetection> detections;
    for (const CLIProvider &provider : CLIProvider::all()) {
        CLIDetection detection{provider, std::nullopt};
        if (installed.contains(provider.id)) {
            detection.path = QStringLiteral("/opt/tools/") + provider.binary;
        }
        detections.append(detection);
    }
    return detections;
}

class SupervisorCard : public IntakeOverHub {
protected:
    void SetUp() override {
        IntakeOverHub::SetUp();
        // Lets the hub's own detection finish first, so that a late result cannot overwrite the
        // detections a test sets.
        settleDetections(*hub);
        card = std::make_unique<AFKControl>(*hub, kIntakeLight);
        card->resize(196, card->sizeHint().height());
        card->show();
    }
    void TearDown() override {
        // The card refers to the hub, so it goes before the base class shuts the hub down.
        card.reset();
        IntakeOverHub::TearDown();
    }

    std::unique_ptr<AFKControl> card;
};

} // namespace

TEST_F(SupervisorCard, ThePickerListsTheInstalledToolsAndOffersSetupForTheRest) {
    struct Row {
        const char *why;
        QStringList installed;
        QStringList rows;
        bool checked; // the selected tool (claude) has its row
        bool setup;
    };
    const QList<Row> rows{
        {"no tool", {}, {}, false, true},
        {"some", {"claude", "gemini"}, {"claude", "gemini"}, true, true},
        {"another than the selected", {"codex"}, {"codex"}, false, true},
        {"all", {"claude", "codex", "gemini"}, {"claude", "codex", "gemini"}, true, false},
    };
    // The expected check marks and usage lines hold only while this tool is selected. With just
    // codex installed no row is checked, since the selected tool has no row.
    ASSERT_EQ(hub->provider().id, "claude");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        AutonomousRunTestAccess::setDetections(*hub, detectionsWith(row.installed));
        QTest::mouseClick(card->brainButton(), Qt::LeftButton);
        AFKBrainPicker *picker = card->brainPicker();
        ASSERT_NE(picker, nullptr);
        QStringList ids;
        QStringList checked;
        for (const AFKBrainPicker::Row &pickerRow : picker->rows()) {
            ids.append(pickerRow.providerID);
            if (pickerRow.selected) {
                checked.append(pickerRow.providerID);
            }
        }
        EXPECT_EQ(ids, row.rows);
        EXPECT_EQ(checked, row.checked ? QStringList({"claude"}) : QStringList());
        // The divider exists to set off the setup button, so the two come and go together; with
        // all three tools installed neither is there.
        EXPECT_EQ(picker->divider() != nullptr, row.setup);
        ASSERT_EQ(picker->setupButton() != nullptr, row.setup);
        if (row.setup) {
            EXPECT_EQ(picker->setupButton()->text(), QStringLiteral("Set up another CLI\u2026"));
        }
        // Closes the picker again, so that the next row opens a new one from its own detections.
        QTest::mouseClick(card->brainButton(), Qt::LeftButton);
        EXPECT_FALSE(card->showBrainPicker()) << "the brain button toggles the picker";

        QTest::mouseClick(card->infoButton(), Qt::LeftButton);
        ASSERT_NE(card->brainInfoCard(), nullptr);
        const QLabel *usage = card->brainInfoCard()->usageLine();
        // The usage line names the tool in use, so it is there only when the selected tool is
        // installed, the same condition as for the check mark.
        ASSERT_EQ(usage != nullptr, row.checked);
        if (usage != nullptr) {
            const CLIProvider &claude = CLIProvider::byID(u"claude");
            EXPECT_EQ(usage->text(), QStringLiteral("Now using ") + claude.name + QStringLiteral(" \u00B7 ") +
                                         claude.modelLabel + ".");
        }
        QTest::mouseClick(card->infoButton(), Qt::LeftButton);
        EXPECT_FALSE(card->showBrainInfo());
    }
}

TEST_F(SupervisorCard, ARowChoosesTheToolAndSetupOpensTheAgentPicker) {
    QTest::mouseClick(card->brainButton(), Qt::LeftButton);
    ASSERT_NE(card->brainPicker(), nullptr);
    QAbstractButton *codex = nullptr;
    for (const AFKBrainPicker::Row &row : card->brainPicker()->rows()) {
        if (row.providerID == "codex") {
            codex = row.button;
        }
    }
    ASSERT_NE(codex, nullptr) << "the fake tools are installed";
    QTest::mouseClick(codex, Qt::LeftButton);
    EXPECT_EQ(hub->provider().id, "codex");
    // The choice is also written to the preferences, not only held by the hub.
    EXPECT_EQ(home.preferences().stringValue(SessionStore::kProvider), "codex");
    EXPECT_FALSE(card->showBrainPicker());
    // The subtitle may follow the hub's change a little later, so the test waits for it instead of
    // reading it once.
    EXPECT_TRUE(
        waitUntil([&] { return card->brainSubtitleLabel()->fullText() == CLIProvider::byID(u"codex").modelLabel; }));

    // Leaves one tool installed, because the picker has no setup button when all of them are.
    AutonomousRunTestAccess::setDetections(*hub, detectionsWith({"codex"}));
    QTest::mouseClick(card->brainButton(), Qt::LeftButton);
    ASSERT_NE(card->brainPicker(), nullptr);
    QTest::mouseClick(card->brainPicker()->setupButton(), Qt::LeftButton);
    EXPECT_FALSE(card->showBrainPicker());
    EXPECT_TRUE(hub->cliPickerVisible());
}

TEST(SupervisorCardWithoutTools, TheBrainButtonAsksForSetupAndKeepsTheModelLabel) {
    test::HubHome home;
    // The tools are removed before the launch, so the hub finds none. The fixture launches in its
    // SetUp, too early for this, which is why the test builds its own home and hub.
    for (const char *tool : {"claude", "codex", "gemini"}) {
        ASSERT_TRUE(QFile::remove(home.toolPath(tool)));
    }
    std::unique_ptr<SessionStore> hub = home.launch();
    {
        // The inner block ends the card's life before the hub shuts down.
        AFKControl card(*hub, kIntakeLight);
        ASSERT_FALSE(hub->active()->brainAvailable());
        EXPECT_EQ(card.brainTitleLabel()->fullText(), "Set up CLI");
        const QString model = CLIProvider::byID(u"claude").modelLabel;
        EXPECT_EQ(card.brainSubtitleLabel()->fullText(), model);
        // isHidden() tells whether the label itself was hidden. isVisible() would be false in any
        // case, since this card is not shown.
        EXPECT_EQ(card.brainSubtitleLabel()->isHidden(), model.isEmpty());
    }
    hub->shutdownAll();
}

TEST_F(SupervisorCard, IdleAndRunningFollowTheRun) {
    ASSERT_TRUE(hub->active()->brainAvailable());
    EXPECT_EQ(card->brainTitleLabel()->fullText(), hub->active()->brainProviderName());
    EXPECT_FALSE(card->startButton()->isHidden());
    EXPECT_TRUE(card->runningPill()->isHidden());
    EXPECT_EQ(card->startButton()->toolTip(), "Put the brain in charge of your terminals");

    // Sets only the flag in the AFK model; no run is started behind it. The card must follow each
    // change at once, as nothing waits between the change and the checks.
    hub->afk().setRunning(true);
    EXPECT_TRUE(card->startButton()->isHidden());
    EXPECT_FALSE(card->runningPill()->isHidden());
    EXPECT_EQ(card->runningLabel()->fullText(), QStringLiteral("Supervising \u00B7 pass 0"));
    EXPECT_TRUE(card->vitals()->isActive());
    hub->afk().setPassCount(12);
    EXPECT_EQ(card->runningLabel()->fullText(), QStringLiteral("Supervising \u00B7 pass 12"));

    QTest::mouseClick(card->runningPill(), Qt::LeftButton);
    EXPECT_TRUE(hub->supervisorSheetExpanded());
    QTest::mouseClick(card->runningPill(), Qt::LeftButton);
    EXPECT_TRUE(hub->supervisorSheetExpanded()) << "a second click leaves it expanded";

    // While a run is on, the intake's flag opens nothing here.
    hub->setAfkIntakeVisible(true);
    EXPECT_EQ(card->intake(), nullptr);
    // The flag is cleared before the run ends, so that the last check sees the return to idle
    // without an intake request left over.
    hub->setAfkIntakeVisible(false);
    hub->afk().setRunning(false);
    EXPECT_FALSE(card->startButton()->isHidden());
}

TEST_F(SupervisorCard, TheStartButtonOpensTheIntakeAndItsFlagClosesIt) {
    // The button and the intake meet in the hub's flag: the click sets it, and the card makes or
    // drops the form as it changes. The close button, Escape and a popover that closes by itself
    // therefore all have to end with the flag cleared.
    QTest::mouseClick(card->startButton(), Qt::LeftButton);
    EXPECT_TRUE(hub->afkIntakeVisible());
    ASSERT_NE(card->intake(), nullptr);
    EXPECT_EQ(card->intake()->width(), AFKIntakeView::kPopoverWidth);
    EXPECT_EQ(card->intake()->titleLabel()->text(), "Supervise Terminals");

    QTest::mouseClick(card->intake()->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(hub->afkIntakeVisible());
    EXPECT_EQ(card->intake(), nullptr);

    // Escape in the window, through the hub.
    hub->setAfkIntakeVisible(true);
    ASSERT_NE(card->intake(), nullptr);
    EXPECT_TRUE(hub->dismissTopOverlay());
    EXPECT_EQ(card->intake(), nullptr);

    // Closed by itself (a click elsewhere), the popover clears the flag.
    hub->setAfkIntakeVisible(true);
    card->intakePopover()->close();
    EXPECT_FALSE(hub->afkIntakeVisible());
}

// --- the heartbeat line ---

TEST(VitalsLineBeat, FramesOfTheBeat) {
    const QSizeF frame(24, 11);
    const double mid = 5.5;
    // The tip rises 0.46 of the height above the middle: 5.5 - 5.06 = 0.44.
    const double tip = 5.5 - 0.46 * 11;
    struct Row {
        const char *why;
        double centre; // the spike's x
        QList<QPointF> trace;
        bool dot;
    };
    // Around its centre c the trace has points at c-14, c-8, c-4, c, c+4, c+8 and c+14, and those
    // outside the frame are dropped. It starts at 0 on the middle line and ends with the last x
    // reached, back on the middle line, and the right edge. With c at 20 the point at 24 is
    // dropped, so the end repeats 20. With c at 24 the tip itself lies on the edge and is dropped,
    // and the dot with it.
    const QList<Row> rows{
        {"phase 0: flat, no dot", -30, {{0, mid}, {0, mid}, {24, mid}}, false},
        {"cut at the left edge",
         2,
         {{0, mid}, {2, tip}, {6, mid + 0.18 * 11}, {10, mid}, {16, mid}, {16, mid}, {24, mid}},
         true},
        {"cut at the right edge",
         20,
         {{0, mid}, {6, mid}, {12, mid - 2}, {16, mid + 0.42 * 11}, {20, tip}, {20, mid}, {24, mid}},
         true},
        {"the spike at the right edge: no dot",
         24,
         {{0, mid}, {10, mid}, {16, mid - 2}, {20, mid + 0.42 * 11}, {20, mid}, {24, mid}},
         false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        // Turns a centre back into its phase: over one period the spike travels 84, the width of
        // 24 plus 30 on each side. A centre of 2 gives 32 / 84, about 0.381.
        const VitalsLine::Beat beat = VitalsLine::beat(frame, (row.centre + 30) / 84);
        ASSERT_EQ(beat.trace.size(), row.trace.size());
        for (qsizetype i = 0; i < beat.trace.size(); ++i) {
            EXPECT_NEAR(beat.trace.at(i).x(), row.trace.at(i).x(), 1e-9) << i;
            EXPECT_NEAR(beat.trace.at(i).y(), row.trace.at(i).y(), 1e-9) << i;
        }
        ASSERT_EQ(beat.dot.has_value(), row.dot);
        if (row.dot) {
            EXPECT_NEAR(beat.dot->center().x(), row.centre, 1e-9);
            EXPECT_NEAR(beat.dot->center().y(), tip, 1e-9);
            EXPECT_EQ(beat.dot->size(), QSizeF(4, 4));
        }
    }
}

TEST(VitalsLineBeat, TheSidebarsFrameHasItsBaselineTipAndDips) {
    // The spike in the middle of the 24 × 11 frame.
    const VitalsLine::Beat beat = VitalsLine::beat(QSizeF(24, 11), 0.5);
    QList<double> ys;
    for (const QPointF &point : beat.trace) {
        ys.append(point.y());
    }
    // The size is checked first because the lines below read by index. At phase 0.5 the centre is
    // 0.5 * 84 - 30 = 12: points at 4, 8, 12, 16 and 20 are inside the frame, and the start and
    // the two closing points make eight.
    ASSERT_EQ(ys.size(), 8);
    EXPECT_DOUBLE_EQ(ys.first(), 5.5);
    EXPECT_DOUBLE_EQ(ys.last(), 5.5);
    // The dips are fractions of the height below the middle: 5.5 + 0.42 * 11 = 10.12 before the
    // spike and 5.5 + 0.18 * 11 = 7.48 after it.
    EXPECT_NEAR(ys.at(2), 10.12, 1e-9) << "the dip before the spike";
    EXPECT_NEAR(ys.at(3), 0.44, 1e-9) << "the tip";
    EXPECT_NEAR(ys.at(4), 7.48, 1e-9) << "the dip after it";
}

TEST(VitalsLineBeat, ANarrowFrameDrawsNothingAndThePhaseFollowsTheClock) {
    EXPECT_EQ(VitalsLine::beat(QSizeF(0, 11), 0.5), VitalsLine::Beat());
    for (const bool active : {true, false}) {
        VitalsLine line(active, Qt::black);
        QImage canvas(24, 11, QImage::Format_ARGB32_Premultiplied);
        // Both pictures start fully transparent, so a single painted pixel makes them differ.
        canvas.fill(Qt::transparent);
        {
            // The painter has to be finished with the picture before it is compared, so it lives
            // in a block of its own.
            QPainter painter(&canvas);
            line.draw(painter, QSizeF(0, 11), 0.5);
        }
        QImage blank(24, 11, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        EXPECT_EQ(canvas, blank) << active;
    }

    // Whole periods from the Unix epoch to the 2001 one: the same phase.
    const double reference2001 = 978307200;
    // A period of 2.4 s has no exact binary form: a few nanoseconds off.
    EXPECT_NEAR(VitalsLine::phaseAt(reference2001), 0, 1e-6);
    // Half a period of 2.4 seconds gives 0.5. In the next line a thousand whole periods drop out
    // and 0.6 / 2.4 leaves 0.25.
    EXPECT_NEAR(VitalsLine::phaseAt(reference2001 + 1.2), 0.5, 1e-6);
    EXPECT_NEAR(VitalsLine::phaseAt(reference2001 + 2.4 * 1000 + 0.6), 0.25, 1e-6);
}

TEST(VitalsLineBeat, OnlyTheActiveLineOnScreenTicks) {
    QWidget host;
    // The line ticks only while it is both active and visible. The steps below change one of the
    // two at a time, so each check shows which condition stopped or started it.
    auto *line = new VitalsLine(false, Qt::white, &host);
    EXPECT_FALSE(line->isAnimating()) << "not yet shown";
    host.show();
    EXPECT_FALSE(line->isAnimating()) << "inactive";
    line->setActive(true);
    EXPECT_TRUE(line->isAnimating());
    host.hide();
    EXPECT_FALSE(line->isAnimating()) << "hidden with its window";
    host.show();
    EXPECT_TRUE(line->isAnimating());
    line->hide();
    EXPECT_FALSE(line->isAnimating()) << "hidden itself";
    // Shown again first, so that only the change to inactive can be what stops it.
    line->show();
    line->setActive(false);
    EXPECT_FALSE(line->isAnimating());
}
