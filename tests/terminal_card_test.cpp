// A session's card on the offscreen platform, with a real bash under the
// pty: notebook mode, restart after exit, the header and its drag payload.
#include "Models/AFKMode.h"
#include "Models/AgentProbe.h"
#include "Models/PromptTimeline.h"
#include "Models/SessionStore.h"
#include "Models/SplitState.h"
#include "Services/ActionScheduler.h"
#include "Services/ClaudeRunner.h"
#include "Services/ShellQuote.h"
#include "Services/Text.h"
#include "Views/AFKSelectionBorder.h"
#include "Views/ApplicationStyle.h"
#include "Views/BreathingBadge.h"
#include "Views/BulletSummary.h"
#include "Views/CapsuleBadge.h"
#include "Views/CardColors.h"
#include "Views/CardHeader.h"
#include "Views/CardToast.h"
#include "Views/CircleSymbolButton.h"
#include "Views/ClaudeUnitRow.h"
#include "Views/ContextBar.h"
#include "Views/FlowingChips.h"
#include "Views/IBeamTerminalView.h"
#include "Views/NotebookCellView.h"
#include "Views/NotebookToggle.h"
#include "Views/NotebookView.h"
#include "Views/PaneDrop.h"
#include "Views/PlainSymbolButton.h"
#include "Views/PromptTimelineView.h"
#include "Views/SessionDragHandle.h"
#include "Views/SessionDragPayload.h"
#include "Views/SessionStoreStageHub.h"
#include "Views/ShellExitedBar.h"
#include "Views/SupervisionBorder.h"
#include "Views/SymbolLabel.h"
#include "Views/TerminalActivityHUD.h"
#include "Views/TerminalArea.h"
#include "Views/TerminalCard.h"
#include "Views/TerminalCardHost.h"
#include "Views/TerminalEmulatorView.h"
#include "Views/Theme.h"
#include "Views/UIFont.h"
#include "Views/WebPaneView.h"
#include "support/BashSession.h"
#include "support/FakeAgentScenario.h"
#include "support/FakeAgentTools.h"
#include "support/HubHome.h"
#include "support/LaunchedHub.h"
#include "support/PaintLog.h"
#include "support/PretendBuiltScreens.h"
#include "support/QtPrinters.h"
#include "support/SessionTestAccess.h"
#include "support/TestData.h"
#include "support/TypedKeys.h"
#include "support/WaitUntil.h"
#include "support/WebPaneModelTestAccess.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>
#include <QVariantAnimation>

#include <signal.h>

using namespace korvane;
using korvane::test::waitUntil;

namespace {

// Cards of the hub's sessions, as the application makes them.
TerminalCardHost::ContentFactory cardsOf(SessionStore &store) {
    // The factory keeps a reference to the store, not a copy, so the store has to outlive every
    // host that holds this factory. Each card is handed to the parent widget it is given, which
    // then deletes it, and it is tied to the hub before the host sees it. The cards start in the
    // light scheme whatever the application uses.
    return [&store](TerminalViewModel &session, QWidget *parent) {
        auto *card = new TerminalCard(session, ColorScheme::light, parent);
        card->setHub(&store);
        return static_cast<QWidget *>(card);
    };
}

// A card over one session with a real bash. Tests call showCard() when they are ready, so they can
// prepare the session first, for example set its title or install a scheduler, and check that the
// card picks that state up as it is built.
class TerminalCardTest : public ::testing::Test {
protected:
    // The size is set before the card is shown, so the terminal is laid out at its final size from
    // the start and the pty size recorded by a test is stable. The ASSERT sits in a helper: when
    // it fails it leaves only showCard(), and the calling test runs on with a session that has no
    // prompt.
    void showCard() {
        card = std::make_unique<TerminalCard>(*session, ColorScheme::dark);
        card->resize(820, 520);
        card->show();
        ASSERT_TRUE(session.waitForPrompt()) << session->bridge().visibleText(10).toStdString();
    }

    TerminalArea &area() const { return *card->terminalArea(); }
    IBeamTerminalView *view() const { return area().emulator()->view(); }
    // Width holds the columns and height the rows, so a 100 by 30 terminal reads as QSize(100,
    // 30).
    QSize ptySize() const { return {view()->terminal().cols(), view()->terminal().rows()}; }
    // Signal 0 delivers nothing and only asks whether the process exists. The check on pid comes
    // first because kill() reads 0 and negative numbers as process groups, which would make a
    // missing shell look alive.
    static bool alive(pid_t pid) { return pid > 0 && ::kill(pid, 0) == 0; }

    // Declared before the card because members are destroyed in reverse order: the card, which was
    // built on a reference to this session, has to go first.
    test::BashSession session;
    std::unique_ptr<TerminalCard> card;
};

// Records the view pointer, the shell's pid and the pty size at the start, goes into notebook mode
// and back with the same toggle, and compares all three. Together they show that the mode switch
// only hides the terminal and neither rebuilds the view nor restarts the shell.
TEST_F(TerminalCardTest, NotebookAndBackKeepTheShellItsPtySizeAndTheMountedView) {
    showCard();
    IBeamTerminalView *terminal = view();
    const pid_t shell = session.shellPID();
    const QSize size = ptySize();
    // A floor under the recorded size: comparing two sizes later would prove little if the
    // terminal had not been laid out yet and both were tiny.
    ASSERT_GT(size.width(), 20);
    ASSERT_GT(size.height(), 5);
    // Qt gives a widget the keyboard focus only inside the active window, so the window is
    // activated before the card is asked to take it. Activation arrives through the event loop,
    // hence the wait below.
    card->activateWindow();
    card->setFocus();
    ASSERT_TRUE(waitUntil([&] { return terminal->hasFocus(); })) << "the card hands the keyboard to its terminal";

    QTest::mouseClick(area().notebookToggle(), Qt::LeftButton);
    ASSERT_TRUE(area().notebookMode());
    ASSERT_NE(area().notebook(), nullptr);
    EXPECT_TRUE(area().notebook()->isVisible());
    EXPECT_TRUE(card->isAncestorOf(terminal)) << "the terminal stays mounted in the card";
    EXPECT_FALSE(terminal->isVisible());
    EXPECT_FALSE(terminal->hasFocus()) << "the hidden terminal gives up the keyboard";
    EXPECT_EQ(QApplication::focusWidget(), area().notebook()->inputField());
    // A resize may still be queued after the toggle. Running the pending events first gives it the
    // chance to reach the pty before the size is compared; without this the check could pass too
    // early.
    QCoreApplication::processEvents();
    EXPECT_EQ(ptySize(), size) << "the pty is not resized while the terminal is hidden";

    // The shell keeps running under the notebook and still takes input.
    area().notebook()->inputField()->setText("echo under-the-notebook");
    area().notebook()->submit();
    // Captured text keeps the carriage return at the end of each line, so asking for the marker
    // plus "\r" demands that the line is complete. A marker that is still being echoed character
    // by character does not match.
    ASSERT_TRUE(waitUntil([&] { return session->bridge().capturedText(20).contains("under-the-notebook\r"); }));

    QTest::mouseClick(area().notebookToggle(), Qt::LeftButton);
    EXPECT_FALSE(area().notebookMode());
    // The notebook is there only while the mode is on, so a pointer taken earlier is no longer
    // usable here. That is why the test asks the area for it each time.
    EXPECT_EQ(area().notebook(), nullptr);
    EXPECT_EQ(view(), terminal) << "the same terminal view comes back";
    EXPECT_TRUE(terminal->isVisible());
    QCoreApplication::processEvents();
    EXPECT_EQ(ptySize(), size);
    EXPECT_EQ(session.shellPID(), shell);
    EXPECT_TRUE(alive(shell));
    EXPECT_TRUE(terminal->hasFocus()) << "the keyboard goes back to the terminal";
}

// The card starts dark and is switched to light while the terminal is hidden behind the notebook.
// The hidden view has to be recoloured as well, or it would come back in the old colours when the
// notebook closes.
TEST_F(TerminalCardTest, ColourSchemeSwitchRecoloursTheTerminalAndKeepsTheNotebookWorking) {
    showCard();
    QTest::mouseClick(area().notebookToggle(), Qt::LeftButton);
    card->setColorScheme(ColorScheme::light);
    // Compared through rgb() because QColor's own comparison also looks at how the colour was
    // specified and at its 16-bit components, so two colours that paint the same may count as
    // different.
    EXPECT_EQ(view()->backgroundColor().rgb(), CardColors::surface(ColorScheme::light).rgb());
    EXPECT_EQ(view()->foregroundColor().rgb(), CardColors::primaryText(ColorScheme::light).rgb());
    EXPECT_EQ(view()->installedScheme, ColorScheme::light);
    EXPECT_EQ(area().palette().color(QPalette::Window), CardColors::surface(ColorScheme::light));
    ASSERT_NE(area().notebook(), nullptr) << "still in notebook mode";
    EXPECT_EQ(area().notebook()->palette().color(QPalette::Window), CardColors::surface(ColorScheme::light));
    // Focus set on the card is passed on by mode: to the terminal view normally, to the notebook's
    // input field here. Code that wants to give a session the keyboard can therefore address the
    // card and need not know the mode.
    card->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), area().notebook()->inputField())
        << "in notebook mode the card's keyboard goes to the input bar";
}

// A change of the window's appearance (or of the desktop's scheme behind
// "system") reaches the cards already on the stage through the application's
// restyle.
TEST_F(TerminalCardTest, CardsFollowAChangeOfTheApplicationsScheme) {
    // The card was made dark, so the first restyle has to change it and the second has to change
    // it back. Checking both directions rules out a card that merely ignores the call and happens
    // to match.
    showCard();
    applyApplicationStyle(Theme(ColorScheme::light));
    EXPECT_EQ(card->colorScheme(), ColorScheme::light);
    EXPECT_EQ(view()->installedScheme, ColorScheme::light);
    EXPECT_EQ(view()->backgroundColor().rgb(), CardColors::surface(ColorScheme::light).rgb());
    applyApplicationStyle(Theme(ColorScheme::dark));
    EXPECT_EQ(card->colorScheme(), ColorScheme::dark);
    EXPECT_EQ(view()->installedScheme, ColorScheme::dark);
    EXPECT_EQ(view()->backgroundColor().rgb(), CardColors::surface(ColorScheme::dark).rgb());
}

// Ends the shell by typing exit, restarts it from the bar and then uses the new shell. The view
// pointer from before the exit must still be the mounted one, so the restart replaces the process
// under the terminal and not the widget.
TEST_F(TerminalCardTest, RestartAfterExitStartsANewShellInTheSameView) {
    showCard();
    IBeamTerminalView *terminal = view();
    const pid_t first = session.shellPID();
    ShellExitedBar *bar = area().shellExitedBar();
    EXPECT_FALSE(bar->isVisible());

    test::typed(session->bridge()).send("exit");
    ASSERT_TRUE(waitUntil([&] { return session->shellExited(); }));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(area().header()->statusText(), "Shell exited");

    QTest::mouseClick(bar->restartButton(), Qt::LeftButton);
    // The exited flag and the bar change within the click itself, so they are checked without
    // waiting. The new process is waited for separately below.
    EXPECT_FALSE(session->shellExited());
    EXPECT_FALSE(bar->isVisible());
    // Both conditions are needed: for a moment there may be no pid to report, and the old one
    // could still be reported. Only a positive pid that differs from the first proves a second
    // shell.
    ASSERT_TRUE(waitUntil([&] { return session.shellPID() > 0 && session.shellPID() != first; }));
    EXPECT_EQ(view(), terminal);
    EXPECT_TRUE(card->isAncestorOf(terminal));
    test::typed(session->bridge()).send("echo second-shell");
    EXPECT_TRUE(waitUntil([&] { return session->bridge().capturedText(20).contains("second-shell\r"); }));
}

// Walks one header through the states of a session in order: no agent, agent at rest, agent
// thinking, model label gone, shell exited. Each step builds on the one before, so the final red
// dot is checked with the thinking state still set.
TEST_F(TerminalCardTest, HeaderShowsTitleStateDotModelAndStatusFromTheSession) {
    // Set before the card exists, so the first title check covers what the header reads when it is
    // built. The later rename covers the update of a header already shown.
    session->setTitle("Build box");
    showCard();
    CardHeader &header = *area().header();
    const Theme theme(ColorScheme::dark);
    EXPECT_EQ(header.titleText(), "Build box");
    EXPECT_EQ(header.modelText(), std::nullopt) << "no model named: no badge";
    // An empty DotState has every flag off, which is the dimmed colour at the bottom of the order
    // in CardHeaderDot below.
    EXPECT_EQ(header.shownDotColor(), CardHeader::dotColor({}, ColorScheme::dark));
    EXPECT_EQ(area().contextBar(), nullptr);

    session->setTitle("Renamed");
    EXPECT_EQ(header.titleText(), "Renamed") << "the stored title, as the user named it";

    // An agent at its interface, reporting its context use.
    TerminalViewModelTestAccess::applyProbe(*session, {false, true, std::nullopt, std::nullopt, {}});
    WorkerActivity waiting;
    waiting.headline = "Running the test suite";
    waiting.contextPercent = 72;
    TerminalViewModelTestAccess::freezeActivity(*session, waiting);
    TerminalViewModelTestAccess::setRunningModelLabel(*session, QString("opus 4.1"));
    EXPECT_EQ(header.modelText(), "opus 4.1");
    // The agent is at its interface but isThinking is false, which gives orange. The next activity
    // sets isThinking and moves the same dot to green.
    EXPECT_EQ(header.shownDotColor(), theme.color(ThemeColor::orange));
    EXPECT_EQ(header.statusText(), session->sessionSummary());
    EXPECT_EQ(header.statusText(), "Running the test suite");
    ASSERT_NE(area().contextBar(), nullptr);
    EXPECT_EQ(area().contextBar()->percentText(), "72%");

    WorkerActivity thinking = waiting;
    thinking.isThinking = true;
    // Zero is a reading and differs from having no reading at all. The bar must therefore depend
    // on whether a value is present and not on whether it is greater than zero.
    thinking.contextPercent = 0;
    TerminalViewModelTestAccess::freezeActivity(*session, thinking);
    EXPECT_EQ(header.shownDotColor(), theme.color(ThemeColor::green));
    ASSERT_NE(area().contextBar(), nullptr) << "a reading of 0 still shows the bar";
    EXPECT_EQ(area().contextBar()->percentText(), "0%");

    TerminalViewModelTestAccess::setRunningModelLabel(*session, std::nullopt);
    EXPECT_EQ(header.modelText(), std::nullopt);

    test::typed(session->bridge()).send("exit");
    ASSERT_TRUE(waitUntil([&] { return session->shellExited(); }));
    EXPECT_EQ(header.shownDotColor(), theme.color(ThemeColor::red)) << "an exited shell outranks the agent";
    EXPECT_EQ(header.statusText(), "Shell exited");
}

// Follows one agent from start to end in notebook mode: it appears folded, the Open pill unfolds
// it, its row folds it again, and its end folds it without a click. The notebook is present
// exactly in the folded steps, and the terminal takes its place in the unfolded ones.
TEST_F(TerminalCardTest, AgentUnitOpensFromTheNotebookAndFoldsWhenTheAgentEnds) {
    // A stand-in for the agent: a script named claude that waits for a line.
    test::FakeAgentFolder tools;
    // The script blocks on its read, so the agent process lives until the test types a line. That
    // gives the test control over the moment the agent ends.
    const QString claude = tools.writeScript("bin/claude", "read line\n");
    showCard();
    test::typed(session->bridge()).send(claude);

    // The notebook is opened without waiting for the agent to be detected first. Either way round,
    // the unit has to show as live and folded once the process is found.
    QTest::mouseClick(area().notebookToggle(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return session->isClaudeProcessRunning(); }));
    EXPECT_TRUE(area().layers().claudeLive);
    EXPECT_TRUE(area().unitCollapsed()) << "a unit that becomes live shows folded first";
    ASSERT_NE(area().notebook(), nullptr);
    // The cell and the process detection come by different routes, one from the shell's output and
    // the other from looking at processes. One being ready says nothing about the other, so each
    // has its own wait.
    ASSERT_TRUE(waitUntil([&] {
        const QList<NotebookCell> &cells = area().notebook()->cells();
        return !cells.isEmpty() && cells.last().command == claude;
    }));
    NotebookCellView *cell = area().notebook()->cellView(area().notebook()->cells().last().id);
    auto *open = cell->findChild<CapsuleBadge *>("agentPill");
    // isHidden() asks only about the pill's own flag. isVisible() would also be false when any
    // parent is not shown, which is not what is tested here.
    ASSERT_FALSE(open->isHidden());
    EXPECT_EQ(open->text(), "Open");

    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_FALSE(area().unitCollapsed());
    EXPECT_EQ(area().notebook(), nullptr);
    EXPECT_TRUE(view()->isVisible());
    auto *row = card->findChild<ClaudeUnitRow *>();
    ASSERT_NE(row, nullptr);
    // The same 66 as the top margin of the unfolded layers in TerminalAreaLayers below. The two
    // numbers have to change together.
    EXPECT_EQ(area().emulator()->geometry().top(), 66) << "room for the unit's row above the terminal";

    // Folding takes the row away, as the search below shows, so the row pointer must not be used
    // after this click.
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_TRUE(area().unitCollapsed());
    EXPECT_NE(area().notebook(), nullptr) << "folding brings the notebook back";
    EXPECT_EQ(card->findChild<ClaudeUnitRow *>(), nullptr);

    // Unfolded again, the agent ends: the unit folds by itself.
    area().setUnitCollapsed(false);
    // The agent's script holds the terminal at this point, so the line goes to its read and not to
    // the shell. The read returns, the script ends, and the session notices that the process is
    // gone.
    test::typed(session->bridge()).send("done");
    ASSERT_TRUE(waitUntil([&] { return !session->isClaudeProcessRunning(); }));
    EXPECT_TRUE(area().unitCollapsed());
    EXPECT_FALSE(area().layers().claudeLive);
    EXPECT_NE(area().notebook(), nullptr);
    EXPECT_FALSE(view()->isVisible());
}

// The pill's text depends on the state of the session: with an agent running it reads Open, and
// with none running and a remembered conversation it reads Resume. The script here exits at once,
// which brings about the second case.
TEST_F(TerminalCardTest, ResumePillOfAnAgentCellResumesTheLastConversation) {
    test::FakeAgentFolder tools;
    const QString claude = tools.writeScript("bin/claude", "exit 0\n");
    const QString conversation = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Done before the card is shown, so the conversation is already known when the cell and its
    // pill are made.
    TerminalViewModelTestAccess::rememberConversation(*session, conversation, tools.path());
    showCard();
    test::typed(session->bridge()).send(claude);
    // Waiting for the cell to stop running matters: while it still runs, the agent could count as
    // live and the pill would not offer to resume.
    ASSERT_TRUE(waitUntil([&] {
        const QList<NotebookCell> cells = session->bridge().notebookCells();
        return !cells.isEmpty() && cells.last().command == claude && !cells.last().running;
    }));

    QTest::mouseClick(area().notebookToggle(), Qt::LeftButton);
    // This reference stays good only as long as notebook mode is on. Nothing after this point
    // toggles the mode, and the resumed command is expected to appear in this same notebook.
    NotebookView &notebook = *area().notebook();
    NotebookCellView *cell = notebook.cellView(notebook.cells().last().id);
    auto *pill = cell->findChild<CapsuleBadge *>("agentPill");
    ASSERT_FALSE(pill->isHidden());
    EXPECT_EQ(pill->text(), "Resume") << "no agent runs now, and a conversation is known";

    QTest::mouseClick(pill, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] {
        const QList<NotebookCell> &cells = notebook.cells();
        return cells.last().command == "claude --resume " + conversation;
    })) << "the resume command runs in the same shell and shows as a cell";
}

// Delayed work held until the test lets it run.
class HeldScheduler final : public ActionScheduler {
public:
    // The delay is dropped on purpose: an action waits until runAll() however short its delay was,
    // so no timing on the machine can make it run early.
    void runAfter(double, std::function<void()> action) override { actions.push_back(std::move(action)); }
    void runAll() {
        // The list is taken out before the loop. An action that schedules another one then appends
        // to a fresh vector instead of the one being walked, which could reallocate under the
        // loop. Such new actions wait for the next runAll().
        for (auto &action : std::exchange(actions, {})) {
            action();
        }
    }
    std::vector<std::function<void()>> actions;
};

TEST_F(TerminalCardTest, FolderTrustQuestionShowsTheToastUntilTheNoticeEnds) {
    HeldScheduler scheduler;
    // Installed before the question is printed, so the step that clears the notice lands in the
    // held list. Otherwise the toast could leave while its text and position are still being
    // checked.
    session->setScheduler(scheduler);
    showCard();
    CardToast &toast = *card->toast();
    EXPECT_FALSE(toast.isPresent());

    // The question is printed by the shell itself and no agent runs. The session recognises it
    // from the text on the screen, so the wording and the marker before the first choice have to
    // stay as they are.
    test::typed(session->bridge())
        .send("printf '%s\\n' 'Do you trust the files in this folder?' '\u276F 1. Yes, proceed' '  2. No, exit'");
    ASSERT_TRUE(waitUntil([&] { return toast.isPresent(); }));
    EXPECT_EQ(toast.notice(), "Claude needs your folder-trust decision in the terminal");
    // The toast widget's own top edge rests 10 above kTopInset, so with an inset of 14 it ends at
    // y = 4. The position is waited for because the toast is still moving when it first counts as
    // present.
    ASSERT_TRUE(waitUntil([&] { return toast.geometry().top() + 10 == CardToast::kTopInset; }))
        << "it slides down to 14 from the card's top edge";
    EXPECT_EQ(toast.geometry().center().x(), card->rect().center().x());

    // Runs everything held so far, including the action that clears the notice. The toast's
    // leaving is then waited for, since it need not be gone the moment the notice is.
    scheduler.runAll();
    EXPECT_TRUE(waitUntil([&] { return !toast.isPresent(); })) << "it leaves when the session clears the notice";
}

TEST(TerminalCardHub, SelectionBorderShowsWhileTheIntakeIsOpenAndLetsClicksThrough) {
    test::PretendBuiltScreens screens;
    test::HubHome home;
    const std::unique_ptr<SessionStore> store = home.launch();
    TerminalCard card(*store->active(), ColorScheme::light);
    card.resize(700, 420);
    card.setHub(store.get());
    card.show();
    QSignalSpy closes(&card, &TerminalCard::closeRequested);
    // The border is made on demand: a card whose hub has not opened the intake has none. Callers
    // have to check the pointer.
    EXPECT_EQ(card.selectionBorder(), nullptr);

    store->setAfkIntakeVisible(true);
    AFKSelectionBorder *border = card.selectionBorder();
    ASSERT_NE(border, nullptr);
    EXPECT_TRUE(border->isVisible());
    EXPECT_EQ(border->geometry(), card.rect());
    EXPECT_TRUE(border->isMarching());
    // The march lowers the phase, so the wait below looks for a smaller value than this one.
    const qreal start = border->phase();
    EXPECT_TRUE(waitUntil([&] { return border->phase() < start; })) << "the dashes march";

    // The close button under the border still takes its click.
    QWidget *close = card.findChild<QWidget *>("closeButton");
    ASSERT_NE(close, nullptr);
    // The click is sent to the card's window, so the button's centre has to be given in the card's
    // coordinates.
    const QPoint at = close->mapTo(&card, close->rect().center());
    // childAt() passes over widgets that are transparent to the mouse. Getting the button and not
    // the border, which covers the whole card, shows that real clicks fall through.
    EXPECT_EQ(card.childAt(at), close);
    // Through the window, which hands the click to the widget under it.
    QTest::mouseClick(card.windowHandle(), Qt::LeftButton, {}, at);
    EXPECT_EQ(closes.count(), 1);

    store->setAfkIntakeVisible(false);
    // After the fade the border is hidden but not deleted, so the pointer taken above is still
    // good for the check that the march has stopped.
    EXPECT_TRUE(waitUntil([&] { return border->isHidden(); })) << "it fades out and goes";
    EXPECT_FALSE(border->isMarching());
    store->shutdownAll();
}

// Two sessions are opened and the card belongs to the second one. If the click closed the active
// or the first session instead, the remaining one would not be first and the comparison below
// would fail.
TEST(TerminalCardHub, CloseButtonClosesTheSessionThroughTheHub) {
    test::HubHome home;
    const std::unique_ptr<SessionStore> store = home.launch();
    TerminalViewModel *first = store->active();
    TerminalViewModel *second = store->newSession();
    ASSERT_EQ(store->sessions().size(), 2);
    auto card = std::make_unique<TerminalCard>(*second, ColorScheme::dark);
    card->setHub(store.get());
    card->resize(600, 400);
    card->show();

    QTest::mouseClick(card->findChild<QAbstractButton *>("closeButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return store->sessions().size() == 1; }));
    EXPECT_EQ(store->sessions().first(), first) << "in the single layout the click closes the session";
    // The card goes before the hub is shut down, because it was given a pointer to the hub and
    // must not react to sessions ending.
    card.reset();
    store->shutdownAll();
}

// In a split the stage lays its drag handle and remove button over the card's
// top corners, where the header has its grip and close button.
TEST(TerminalCardHub, SplitControlsLeaveTheHeadersCloseButtonAndTitleClear) {
    // Compares the header's positions in three steps: single layout, split, and single again. In
    // the split the title and close button must clear the stage's two controls, and back in the
    // single layout the title must return to exactly the rectangle it had at first.
    test::HubHome home;
    const std::unique_ptr<SessionStore> store = home.launch();
    SessionStoreStageHub stageHub(*store);
    TerminalCardHost host(*store->active(), stageHub, cardsOf(*store));
    host.resize(640, 400);
    host.show();
    auto *card = qobject_cast<TerminalCard *>(host.content());
    ASSERT_NE(card, nullptr);
    CardHeader *header = card->terminalArea()->header();
    QWidget *grip = header->findChild<QWidget *>("grip");
    QWidget *title = header->findChild<QWidget *>("title");
    auto *close = header->findChild<QAbstractButton *>("closeButton");
    ASSERT_TRUE(grip && title && close);
    // Gives a header widget's rectangle in the host's coordinates, the same ones the handle and
    // the remove button use. The layout is activated first because Qt applies a changed layout
    // later, through the event loop; without that the rectangles could still be those of the
    // previous split state.
    const auto inHost = [&](QWidget *widget) {
        header->layout()->activate();
        return QRect(widget->mapTo(&host, QPoint(0, 0)), widget->size());
    };
    const QRect singleTitle = inHost(title);
    EXPECT_TRUE(grip->isVisible());

    stageHub.chooseSplitLayout(SplitLayout::halfHorizontal);
    ASSERT_TRUE(host.inSplit());
    const QRect handle = host.dragHandle()->geometry();
    const QRect remove = host.removeButton()->geometry();
    // The cast is there because a braced list in a range-for needs one element type, and close is
    // a QAbstractButton pointer while title is a QWidget pointer.
    for (QWidget *shown : {title, static_cast<QWidget *>(close)}) {
        EXPECT_FALSE(inHost(shown).intersects(handle)) << shown->objectName().toStdString();
        EXPECT_FALSE(inHost(shown).intersects(remove)) << shown->objectName().toStdString();
    }
    EXPECT_FALSE(grip->isVisible()) << "the handle over it does the grip's work";
    const QPoint closeCentre = inHost(close).center();
    EXPECT_EQ(host.childAt(closeCentre), close);
    QSignalSpy closes(card, &TerminalCard::closeRequested);
    // Sent to the window and not to the button, so Qt itself decides which widget is hit. A click
    // sent straight to the button would succeed even if a stage control lay on top of it.
    QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, closeCentre);
    EXPECT_EQ(closes.count(), 1);

    stageHub.chooseSplitLayout(SplitLayout::single);
    EXPECT_TRUE(grip->isVisible());
    EXPECT_EQ(inHost(title), singleTitle);
    store->shutdownAll();
}

// Over the terminal, the card's menu starts with Copy and Paste.
TEST(TerminalCardHub, RightClickOnTheTerminalOffersCopyAndPaste) {
    // The two actions are checked by their effect: Copy by what lands on the clipboard, Paste by
    // the bytes the terminal writes.
    test::HubHome home;
    const std::unique_ptr<SessionStore> store = home.launch();
    SessionStoreStageHub stageHub(*store);
    TerminalCardHost host(*store->active(), stageHub, cardsOf(*store));
    host.resize(640, 400);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, korvane::test::scaledDeadline(5000)));
    IBeamTerminalView *terminal = IBeamTerminalView::shownIn(host, store->active()->bridge());
    ASSERT_NE(terminal, nullptr);
    QByteArray written;
    // Collects what the terminal writes towards its program. This is how the test sees a paste
    // without depending on how the shell echoes it.
    terminal->terminal().setWriteTap([&](QByteArrayView bytes) { written += bytes.toByteArray(); });
    terminal->terminal().displayText("copy me");
    // Without a selection there would be nothing to copy. Selecting first is what lets the test
    // expect an enabled Copy entry.
    terminal->selectAll();

    const QPoint at = terminal->mapTo(&host, terminal->rect().center());
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, host.mapToGlobal(at));
    // The event goes to the innermost widget at that point, as a real right click would. If that
    // widget ignores it, Qt passes it on to its parents, so the menu may be put together by a
    // widget further up.
    QApplication::sendEvent(host.childAt(at), &event);
    QMenu *menu = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return menu != nullptr;
    }));
    const QList<QAction *> actions = menu->actions();
    // Stops the test before the indexing below if the menu is too short, since reading past the
    // end of the list would crash instead of failing.
    ASSERT_GE(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), "Copy");
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_EQ(actions[1]->text(), "Paste");
    EXPECT_TRUE(actions[2]->isSeparator());
    actions[0]->trigger();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("copy me"));
    // The clipboard is overwritten only after Copy has been checked, and with different text, so
    // the pasted bytes cannot be a leftover of the copy.
    QGuiApplication::clipboard()->setText("from the menu");
    actions[1]->trigger();
    EXPECT_TRUE(written.contains("from the menu"));
    menu->close();
    store->shutdownAll();
}

// The flags stand in the order shellExited, thinking, agentOnScreen, toolError, and a flag left
// out is false. Read from the top, the rows give the ranking: exited red, tool error yellow,
// thinking green, agent on screen orange, otherwise dim. The row with thinking, agent and error
// all set gives yellow, so the error beats thinking but loses to an exited shell.
TEST(CardHeaderDot, StrongestStateWins) {
    const Theme theme(ColorScheme::light);
    QColor dim = theme.color(ThemeColor::secondaryLabel);
    // Halves whatever alpha the theme's colour already has and does not set a fixed one: an alpha
    // of 0.6 would become 0.3.
    dim.setAlphaF(dim.alphaF() * 0.5f);
    const struct {
        CardHeader::DotState state;
        QColor color;
    } cases[] = {
        {{true, true, true}, theme.color(ThemeColor::red)}, // an exited shell outranks a stale thinking parse
        {{true, false, true, true}, theme.color(ThemeColor::red)},
        // A tool retrying after an error keeps its working marker.
        {{false, true, true, true}, theme.color(ThemeColor::yellow)},
        {{false, true, true}, theme.color(ThemeColor::green)},
        {{false, false, true}, theme.color(ThemeColor::orange)},
        {{false, false, false}, dim},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CardHeader::dotColor(c.state, ColorScheme::light), c.color)
            << c.state.shellExited << c.state.thinking << c.state.agentOnScreen << c.state.toolError;
    }
}

// A stage of two side-by-side panes that takes session drops the way the
// real stage does.
class TwoPaneStage : public QWidget {
public:
    // The stage is 800 wide, so with two panes side by side the border lies at x = 400. The drops
    // below at x = 600 and x = 100 are then clearly in the right and the left pane.
    TwoPaneStage(SplitState split, QList<StageSession> sessions) : split(std::move(split)), sessions(sessions) {
        setAcceptDrops(true);
        resize(800, 400);
    }

    SplitState split;
    QList<StageSession> sessions;
    QList<QUuid> assignedSelected;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override { event->setAccepted(event->mimeData()->hasText()); }
    void dropEvent(QDropEvent *event) override {
        // Built afresh for each drop from the current split, so a test can change the layout
        // between two drops and the next one follows it.
        const TerminalStageLayout layout(split, sessions);
        const bool accepted = StageDrop::perform({event->mimeData()->text()}, event->position(), QSizeF(size()), layout,
                                                 [this](const QUuid &id, int pane) {
                                                     QList<QUuid> &panes = split.paneSessionIDs;
                                                     // A session can show in one pane only. If it is
                                                     // already in a pane, the two panes trade: with {A,
                                                     // B} and A dropped on pane 1, indexOf gives 0 and
                                                     // the swap leaves {B, A}. Overwriting pane 1 would
                                                     // have shown A twice and lost B.
                                                     const qsizetype shownIn = panes.indexOf(id);
                                                     if (shownIn >= 0) {
                                                         panes.swapItemsAt(shownIn, pane);
                                                     } else {
                                                         // A session that is not in any pane takes the target
                                                         // pane, and the one shown there leaves the split.
                                                         panes[pane] = id;
                                                     }
                                                     assignedSelected.append(id);
                                                 });
        event->setAccepted(accepted);
    }
};

// Straight to the widget: the application routes a drop only to the target
// of a drag in progress, and a test has none.
void deliver(QObject &target, QDropEvent &drop) {
    // The target is taken as a QObject because event() is public there but protected in QWidget.
    // The call is virtual, so it still reaches the widget's own handling and from there
    // dropEvent().
    target.event(&drop);
}

TEST_F(TerminalCardTest, HeaderDragCarriesTheSessionIntoAnotherPane) {
    // dragData() hands over a plain pointer that the caller owns. The drop events only borrow the
    // data, so it is kept here until the end of the test.
    const std::unique_ptr<QMimeData> data(CardHeader::dragData(session->id()));
    // The payload is the bare id as text in upper case and without braces. The next line reads it
    // back through the parser the stage's side uses, so both ends of the format are held together.
    EXPECT_EQ(data->text(), session->id().toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(SessionDragPayload::sessionID({data->text()}), session->id());

    const QUuid other = QUuid::createUuid();
    SplitState split;
    split.layout = SplitLayout::halfHorizontal;
    split.paneSessionIDs = {session->id(), other};
    TwoPaneStage stage(split, {{session->id(), AppMode::infinity}, {other, AppMode::infinity}});
    stage.show();

    // Dropped on the right-hand pane: the two sessions trade panes.
    QDropEvent drop(QPointF(600, 200), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    deliver(stage, drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(stage.split.paneSessionIDs, (QList<QUuid>{other, session->id()}));
    EXPECT_EQ(stage.assignedSelected, QList<QUuid>{session->id()});

    // In the single layout the stage refuses the same drop.
    stage.split.layout = SplitLayout::single;
    QDropEvent refused(QPointF(100, 200), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    deliver(stage, refused);
    EXPECT_FALSE(refused.isAccepted());
    // Still the order left by the first drop: a refused drop must leave the panes as they were,
    // not merely report that it was refused.
    EXPECT_EQ(stage.split.paneSessionIDs, (QList<QUuid>{other, session->id()}));
}

// Shows which of the three inputs count when. With the notebook off, the agent and the folding
// have no effect, so the first two rows give the same layers. With the notebook on but no agent,
// folding is ignored. Only with both on does it matter: folded keeps the notebook, and unfolded
// brings the terminal back with the wider margins.
TEST(TerminalAreaLayers, TerminalNotebookAndAgentUnitByState) {
    // QMargins takes left, top, right and bottom in that order, so the unfolded 66 is the room at
    // the top.
    const QMargins plain{10, 8, 10, 0};
    const QMargins unfolded{18, 66, 18, 18};
    const struct {
        bool notebook;
        bool agent;
        bool collapsed;
        TerminalArea::Layers layers;
    } cases[] = {
        {false, false, true, {true, plain, false, false, false}},
        {false, true, false, {true, plain, false, false, false}},
        {true, false, false, {false, plain, true, false, false}},
        {true, true, true, {false, plain, true, false, true}},
        {true, true, false, {true, unfolded, false, true, true}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TerminalArea::Layers::of(c.notebook, c.agent, c.collapsed), c.layers)
            << c.notebook << c.agent << c.collapsed;
    }
}

} // namespace

// --- the web pane ---

namespace {

// --- the card's leaves: activity strip, prompt timeline, bullet summary and
// supervision frame ---

TEST(ActivityStrip, TokenCountsReadTheSameInEveryLocale) {
    // A default-made QLocale is a copy of the current default. It is put back at the end, because
    // the default is shared by the whole process and would change the numbers other tests see. The
    // checks in between are EXPECTs, which do not leave the test early.
    const QLocale before;
    // German writes a decimal comma, so a formatter that followed the default locale would give
    // "1,0k" here.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The unit is chosen from the raw count and the rounding comes after. So 999949 gives 999.9k,
    // and 999950 rounds up to 1000.0k but does not become 1.0M; that starts at 1000000. Counts
    // below zero read as 0, and 2500000000 is there because it does not fit in 32 bits.
    const struct {
        qint64 tokens;
        const char *text;
    } rows[] = {
        {0, "0"},          {999, "999"},          {1000, "1.0k"},
        {1049, "1.0k"},    {999949, "999.9k"},    {999950, "1000.0k"},
        {1000000, "1.0M"}, {123456789, "123.5M"}, {2500000000, "2500.0M"},
        {-5, "0"},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(TerminalActivityHUD::fmtTokens(row.tokens), row.text) << row.tokens;
    }
    QLocale::setDefault(before);
}

TEST(ActivityStrip, SubtitleFirstMatchWins) {
    // Makes count agents of which the first active ones are working, so agents(3, 1) gives one
    // working and two idle.
    const auto agents = [](int count, int active) {
        QList<WorkflowAgent> list;
        for (int i = 0; i < count; ++i) {
            list.append({QStringLiteral("agent %1").arg(i), i < active});
        }
        return list;
    };
    const auto activity = [](bool workflow, QList<WorkflowAgent> agents, std::optional<qint64> elapsed, bool thinking) {
        WorkerActivity result;
        result.isWorkflow = workflow;
        result.agents = std::move(agents);
        result.elapsedSeconds = elapsed;
        result.isThinking = thinking;
        // Every row carries the same token count, and none of the expected subtitles mentions it:
        // the tokens have no part in the choice.
        result.tokenEstimate = 5;
        return result;
    };
    // The order of choice is workflow, then elapsed time, then thinking, then idle. The first row
    // has all three set and still reads as a workflow. In a workflow the working part is left out
    // when no agent is active, and one agent is written in the singular.
    const struct {
        const char *name;
        WorkerActivity activity;
        QString subtitle;
    } rows[] = {
        {"workflow over elapsed time", activity(true, agents(3, 1), 42, true),
         QStringLiteral("3 agents \u00B7 1 working")},
        {"one agent, none working", activity(true, agents(1, 0), {}, false), "1 agent"},
        {"two agents, both working", activity(true, agents(2, 2), {}, true),
         QStringLiteral("2 agents \u00B7 2 working")},
        {"no agents", activity(true, {}, {}, false), "0 agents"},
        {"elapsed time over thinking", activity(false, {}, 42, true), QStringLiteral("running \u00B7 42s")},
        {"thinking", activity(false, {}, {}, true), QStringLiteral("working\u2026")},
        {"idle", activity(false, {}, {}, false), "between steps"},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(TerminalActivityHUD::subtitle(row.activity), row.subtitle) << row.name;
    }
}

// The same strip is used first without and then with tokens, so the badge has to appear through
// setActivity() and not only when the strip is built.
TEST(ActivityStrip, BadgeOnlyWithTokensAndItOpensTheConsole) {
    int opened = 0;
    WorkerActivity activity;
    activity.headline = "Reading the cart";
    activity.actions = {{"Read", "", ActionKind::Read}, {"Bash", "npm test", ActionKind::Shell}};
    TerminalActivityHUD strip(activity, ColorScheme::dark, [&] { ++opened; });
    strip.resize(520, strip.heightForWidth(520));
    strip.show();
    EXPECT_TRUE(strip.badgeRect().isEmpty()) << "no tokens, no badge";
    EXPECT_FALSE(strip.isSpinning()) << "not thinking: the icon rests";

    activity.tokenEstimate = 2400;
    strip.setActivity(activity);
    const QRect badge = strip.badgeRect();
    ASSERT_FALSE(badge.isEmpty());
    EXPECT_TRUE(strip.plateRect().contains(badge));
    // A point near the plate's top left corner: inside the plate but away from the badge. It shows
    // that the click area is the badge and not the plate.
    QTest::mouseClick(&strip, Qt::LeftButton, {}, strip.plateRect().topLeft() + QPoint(30, 12));
    EXPECT_EQ(opened, 0) << "only the badge opens the console";
    QTest::mouseClick(&strip, Qt::LeftButton, {}, badge.center());
    EXPECT_EQ(opened, 1);
    EXPECT_LT(strip.chipRect(0).right(), strip.chipRect(1).left()) << "the steps in order";
}

// Whether the icon may turn is settled when the strip is shown: it has to be thinking at that
// moment. After that setActivity() can stop and restart it, but a strip shown while resting stays
// still even if a thought comes later. Hiding the strip stops the icon, and the next showing
// decides anew.
TEST(ActivityStrip, IconTurnsOnlyForAnAgentThinkingWhenTheStripCameOnScreen) {
    WorkerActivity thinking;
    thinking.isThinking = true;
    TerminalActivityHUD strip(thinking, ColorScheme::light, {});
    strip.resize(400, strip.heightForWidth(400));
    EXPECT_FALSE(strip.isSpinning()) << "nothing runs off screen";
    strip.show();
    EXPECT_TRUE(strip.isSpinning());
    EXPECT_TRUE(waitUntil([&] { return strip.iconAngle() > 0; }));

    WorkerActivity resting = thinking;
    resting.isThinking = false;
    strip.setActivity(resting);
    EXPECT_FALSE(strip.isSpinning());
    // Stopping also returns the icon to its upright position, so it does not rest at whatever
    // angle the last frame had.
    EXPECT_EQ(strip.iconAngle(), 0);
    strip.setActivity(thinking);
    EXPECT_TRUE(strip.isSpinning()) << "it was set turning as it came on screen";

    strip.hide();
    EXPECT_FALSE(strip.isSpinning());
    // The resting state has to be set while the strip is hidden. Had it been set after show(), the
    // showing would have found it thinking and this would repeat the case above.
    strip.setActivity(resting);
    strip.show();
    strip.setActivity(thinking);
    EXPECT_FALSE(strip.isSpinning()) << "shown again while resting, a later thought does not set it turning";
}

TEST(ActivityStrip, WorkflowGridPulsesTheActiveAgentWhileOnScreen) {
    WorkerActivity workflow;
    workflow.isWorkflow = true;
    workflow.agents = {{"Audit payments", false}, {"Map callers", false}, {"Draft plan", true}};
    TerminalActivityHUD strip(workflow, ColorScheme::dark, {});
    strip.resize(300, strip.heightForWidth(300));
    FlowingChips *grid = strip.agentChips();
    ASSERT_NE(grid, nullptr);
    EXPECT_FALSE(grid->isPulsing());
    strip.show();
    EXPECT_TRUE(strip.plateRect().contains(grid->geometry()));
    EXPECT_EQ(FlowingChips::columnsFor(grid->width()), 2);
    // The grid has two columns, so the third chip starts a new row under the first.
    // QRect::bottom() is the last row of pixels inside the rectangle, hence the extra 1 before the
    // spacing.
    EXPECT_EQ(grid->chipRect(2).top(), grid->chipRect(0).bottom() + 1 + FlowingChips::kSpacing) << "wraps";
    ASSERT_TRUE(grid->isPulsing());
    // The opacity is polled because the fade is driven by an animation. The idle agent is checked
    // right after it, while the active dot is known to be moving.
    EXPECT_TRUE(waitUntil([&] { return grid->dotOpacity(2) < 0.9; })) << "the active dot fades";
    EXPECT_EQ(grid->dotOpacity(0), 1) << "an idle agent's dot is still";

    // The same grid must take the change in place: the pointer from above is used again, so
    // setActivity() may not replace the chips while the activity stays a workflow.
    workflow.agents[2].active = false;
    strip.setActivity(workflow);
    EXPECT_FALSE(grid->isPulsing()) << "nothing left to pulse";
    strip.hide();
    EXPECT_FALSE(grid->isPulsing());
    workflow.isWorkflow = false;
    strip.setActivity(workflow);
    // Leaving the workflow takes the grid away. The old grid pointer is not used from here on.
    EXPECT_EQ(strip.agentChips(), nullptr);
}

// The rows fix how text becomes bullets. Ten lines are cut to the first six. A single line of
// several sentences is split, and each part loses its closing mark. A lone sentence is kept whole
// with its full stop. Blank text gives no bullets and shows the placeholder instead.
TEST(BulletSummaryView, BulletsBesideTheirFirstLinesOrThePlaceholder) {
    const BulletSummary::Style style{UIFont::system(12), Qt::black, Qt::gray, Qt::darkGray};
    const struct {
        const char *name;
        QString text;
        QStringList bullets;
    } rows[] = {
        {"ten lines", "a\nb\nc\nd\ne\nf\ng\nh\ni\nj", {"a", "b", "c", "d", "e", "f"}},
        {"sentences", "Built it. Tests pass! Ship it?", {"Built it", "Tests pass", "Ship it"}},
        {"one sentence", "Built the cart page.", {"Built the cart page."}},
        {"blank", " \n\n  ", {}},
        {"empty", "", {}},
    };
    for (const auto &row : rows) {
        BulletSummary summary(row.text, style, "No summary yet.");
        QStringList shown;
        for (QLabel *label : summary.bulletLabels()) {
            shown.append(label->text());
            EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse) << row.name;
        }
        EXPECT_EQ(shown, row.bullets) << row.name;
        if (row.bullets.isEmpty()) {
            ASSERT_NE(summary.placeholderLabel(), nullptr) << row.name;
            EXPECT_EQ(summary.placeholderLabel()->text(), "No summary yet.");
            EXPECT_EQ(summary.placeholderLabel()->palette().color(QPalette::WindowText), QColor(Qt::darkGray));
        } else {
            EXPECT_EQ(summary.placeholderLabel(), nullptr) << row.name;
        }
    }

    // A long bullet wraps; its dot stays beside the first line.
    BulletSummary summary(QString("word ").repeated(60) + "\nshort", style, "No summary yet.");
    summary.resize(220, 600);
    summary.show();
    summary.layout()->activate();
    QLabel *longOne = summary.bulletLabels().first();
    // Makes sure the text really wraps over more than three lines. With a one-line bullet the dot
    // would be beside the first line wherever it was aligned.
    ASSERT_GT(longOne->height(), 3 * QFontMetrics(style.font).height()) << "it wraps";
    QWidget *dot = nullptr;
    // The dots are the direct children that are not labels. The search takes the first one, and
    // children are listed in the order they were added, so it belongs to the first bullet.
    for (QWidget *child : summary.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!dot && qobject_cast<QLabel *>(child) == nullptr) {
            dot = child;
        }
    }
    ASSERT_NE(dot, nullptr) << "the first bullet's dot";
    EXPECT_EQ(dot->y(), longOne->y());
    // Equal tops alone would also hold for a dot stretched over the whole bullet, so its height is
    // limited to one line of text.
    EXPECT_LE(dot->height(), QFontMetrics(style.font).height());
}

// Cards over a hub launched in a home of the test's own.
class CardLeaves : public test::LaunchedHub {
protected:
    // Both widgets are dropped by hand because shutdownAll() runs here, before any member is
    // destroyed. Without the resets, cards would still be watching sessions while these are shut
    // down. A test may use either pointer, and resetting an empty one does nothing.
    void TearDown() override {
        host.reset();
        card.reset();
        hub->shutdownAll();
    }

    TerminalViewModel &session() const { return *hub->active(); }

    void showCard() {
        card = std::make_unique<TerminalCard>(session(), ColorScheme::dark);
        card->setHub(hub.get());
        card->resize(820, 560);
        card->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(card.get(), korvane::test::scaledDeadline(5000)));
        // Waits for the shell process and not for its prompt. Tests that need the shell to have
        // worked off its input call roundTrip().
        ASSERT_TRUE(waitUntil([&] { return session().bridge().shellProcessID() > 0; }));
    }

    // Feeds the session a probe result that says an agent runs, without starting any process. It
    // is enough to bring up what depends on an agent having been seen.
    void agentHasRun() {
        AgentProbeResult probe;
        probe.agentRunning = true;
        TerminalViewModelTestAccess::applyProbe(session(), probe);
    }

    // Types a line and waits for the shell to have run it.
    void roundTrip() {
        // The counter makes every marker new, so the output of an earlier round trip in the same
        // session cannot satisfy the wait. Because the shell takes its input in order, seeing the
        // marker also means that whatever was sent before it has been dealt with.
        const QString marker = "round-trip-" + QString::number(++trips);
        test::typed(session().bridge()).send("echo " + marker);
        ASSERT_TRUE(waitUntil([&] { return session().bridge().capturedText(40).contains(marker + "\r"); }));
    }

    std::unique_ptr<TerminalCard> card;
    std::unique_ptr<TerminalCardHost> host;
    int trips = 0;
};

// Goes through the timeline's states on one card: absent, folded and empty, open and empty, open
// with rows, and folded with a count and preview. All changes after the first come through the
// session or the header, so the same timeline object has to follow them.
TEST_F(CardLeaves, TimelineShowsOnceAnAgentRanAndListsNewestFirst) {
    showCard();
    TerminalArea &area = *card->terminalArea();
    EXPECT_EQ(area.promptTimeline(), nullptr) << "no agent has run here";
    agentHasRun();
    PromptTimelineView *timeline = area.promptTimeline();
    ASSERT_NE(timeline, nullptr);
    EXPECT_TRUE(timeline->isVisible());
    // The emulator's lower edge is mapped into the area's coordinates, since the two positions can
    // be compared only in the same system.
    EXPECT_GE(timeline->y(), area.emulator()->mapTo(&area, QPoint(0, area.emulator()->height())).y())
        << "below the terminal";

    // Empty: title and chevron only; opened, the empty line and no list.
    EXPECT_EQ(timeline->countText(), "");
    EXPECT_EQ(timeline->previewText(), "");
    EXPECT_EQ(timeline->chevronSymbol(), "chevron.up");
    EXPECT_EQ(timeline->header()->toolTip(), "Show all prompts from this session");
    QTest::mouseClick(timeline->header(), Qt::LeftButton);
    EXPECT_TRUE(session().timelineExpanded());
    ASSERT_NE(timeline->emptyState(), nullptr);
    EXPECT_EQ(timeline->emptyState()->text(), "No prompts yet. Run a command or start a goal.");
    EXPECT_EQ(timeline->list(), nullptr);
    EXPECT_EQ(timeline->chevronSymbol(), "chevron.down");
    EXPECT_EQ(timeline->header()->toolTip(), "Collapse the prompt timeline");

    const QTemporaryDir dir;
    const QString command = "touch " + dir.filePath("ran");
    // Recorded in the order command, shortcut, goal; the expected rows below are the reverse of
    // that.
    session().recordPrompt(command, PromptEntry::Kind::command);
    session().recordPrompt("Run tests", PromptEntry::Kind::shortcut);
    session().recordPrompt("Make checkout pass", PromptEntry::Kind::goal);
    EXPECT_EQ(timeline->emptyState(), nullptr);
    ASSERT_NE(timeline->list(), nullptr);
    const QList<PromptTimelineView::Row *> rows = timeline->rows();
    ASSERT_EQ(rows.size(), 3);
    const struct {
        QString text;
        QString badge;
        QString label;
        QString trailing;
        QString tooltip;
        bool divider;
    } expected[] = {
        {"Make checkout pass", "target", "goal", "arrow.up.forward.square", "Load this goal into Goal mode", true},
        {"Run tests", "bolt.fill", "shortcut", "arrow.uturn.left", "Load this prompt into the input to run again",
         true},
        {command, "chevron.right", "command", "arrow.uturn.left", "Load this prompt into the input to run again",
         false},
    };
    for (int i = 0; i < 3; ++i) {
        const PromptTimelineView::Row &row = *rows[i];
        EXPECT_EQ(row.entry().text, expected[i].text);
        EXPECT_EQ(row.findChild<QLabel *>("promptText")->text(), expected[i].text);
        EXPECT_EQ(row.findChild<BreathingBadge *>("kindBadge")->look().symbol, expected[i].badge);
        EXPECT_EQ(row.findChild<QLabel *>("kindLabel")->text(), expected[i].label);
        EXPECT_EQ(row.findChild<SymbolLabel *>("trailingSymbol")->symbol(), expected[i].trailing);
        EXPECT_EQ(row.toolTip(), expected[i].tooltip);
        // The last row has no divider, so the oldest entry, which stands at the bottom, is the one
        // without it.
        EXPECT_EQ(row.hasDivider(), expected[i].divider) << "dividers only between rows";
        EXPECT_EQ(row.timeText(), PromptTimeline::timeLabel(row.entry().at, QTimeZone::systemTimeZone()));
    }
    EXPECT_EQ(timeline->countText(), "3");
    EXPECT_EQ(timeline->previewText(), "") << "no preview while open";

    QTest::mouseClick(timeline->header(), Qt::LeftButton);
    EXPECT_FALSE(session().timelineExpanded());
    // Folding drops the rows, so the row pointers collected above are no longer to be used.
    EXPECT_TRUE(timeline->rows().isEmpty());
    EXPECT_EQ(timeline->previewText(), "Make checkout pass") << "the newest prompt";
}

TEST_F(CardLeaves, TimelineRowsGiveThePromptBackAndRunNothing) {
    showCard();
    agentHasRun();
    const QTemporaryDir dir;
    // The command leaves a file behind if it ever runs. The test looks for that file at the end to
    // show that loading a row is not the same as running it.
    const QString command = "touch " + dir.filePath("ran");
    session().recordPrompt(command, PromptEntry::Kind::command);
    session().recordPrompt("Make checkout pass", PromptEntry::Kind::goal);
    session().setTimelineExpanded(true);
    PromptTimelineView &timeline = *card->terminalArea()->promptTimeline();
    // A copy to compare with after each click: giving a prompt back must not record it a second
    // time.
    const QList<PromptEntry> before = session().promptTimeline();

    // A goal row while a goal runs changes nothing.
    session().setGoal("The goal now running");
    session().setGoalActive(true);
    QTest::mouseClick(timeline.rows()[0], Qt::LeftButton);
    EXPECT_EQ(session().goal(), "The goal now running");
    EXPECT_EQ(session().mode(), AppMode::infinity);
    // The goal is cleared again as well as stopped. Otherwise the goal check further down could
    // not tell a freshly loaded goal from one left over.
    session().setGoalActive(false);
    session().setGoal("");

    QTest::mouseClick(timeline.rows()[1], Qt::LeftButton);
    EXPECT_EQ(session().commandInput(), command) << "back in the command bar";
    EXPECT_EQ(session().promptTimeline(), before);

    QTest::mouseClick(timeline.rows()[0], Qt::LeftButton);
    EXPECT_EQ(session().mode(), AppMode::goal);
    EXPECT_EQ(session().goal(), "Make checkout pass");
    EXPECT_EQ(session().promptTimeline(), before);
    // Without this the file check could come too early. A command wrongly sent by the click would
    // be ahead of the marker in the shell's input, so once the marker is printed the file would
    // exist.
    roundTrip();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("ran"))) << "nothing was run";
    EXPECT_FALSE(session().goalActive()) << "loaded, not started";
}

// The frame needs two things at once: a run in progress and the supervising flag of this very
// session. The first part tries each one alone, and the flag on another session, before it sets
// both. The middle part works the card through the frame with mouse events sent to the window.
TEST_F(CardLeaves, SupervisionBorderOnlyWhileRunningAndSupervisingAndInputPassesThrough) {
    SessionStoreStageHub stageHub(*hub);
    host = std::make_unique<TerminalCardHost>(session(), stageHub, cardsOf(*hub));
    host->resize(700, 440);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get(), korvane::test::scaledDeadline(5000)));
    auto *card = qobject_cast<TerminalCard *>(host->content());
    ASSERT_NE(card, nullptr);
    AFKMode &afk = hub->afk();
    const QUuid id = session().id();
    const auto states = [&](bool supervising) {
        AFKMode::TerminalAFKState state;
        state.supervising = supervising;
        return QHash<QUuid, AFKMode::TerminalAFKState>{{id, state}};
    };
    // The border may not have been made yet, so the pointer is tested first. isWanted() tells the
    // decision and not what is on the screen: it drops at once while the fade still shows the
    // frame.
    const auto framed = [&] { return card->supervisionBorder() && card->supervisionBorder()->isWanted(); };

    afk.setTerminalStates(states(true));
    EXPECT_FALSE(framed()) << "supervising, but no run";
    afk.setRunning(true);
    afk.setTerminalStates(states(false));
    EXPECT_FALSE(framed()) << "running, but not supervising this terminal";
    // Takes the supervising state and files it under a fresh id, so the flag is set but belongs to
    // no session of this hub.
    afk.setTerminalStates({{QUuid::createUuid(), states(true).value(id)}});
    EXPECT_FALSE(framed()) << "another terminal is supervised";
    afk.setTerminalStates(states(true));
    ASSERT_TRUE(framed());
    SupervisionBorder *border = card->supervisionBorder();
    EXPECT_TRUE(border->isVisible());
    EXPECT_EQ(border->geometry(), card->rect());
    EXPECT_TRUE(border->isBreathing());
    EXPECT_TRUE(waitUntil([&] { return border->pulse() > 0.5; })) << "it breathes";

    // Clicks, drags and right-clicks under the frame reach the card.
    NotebookToggle *toggle = card->terminalArea()->notebookToggle();
    const QPoint toggleAt = toggle->mapTo(host.get(), toggle->rect().center());
    EXPECT_EQ(host->childAt(toggleAt), toggle);
    QTest::mouseClick(host->windowHandle(), Qt::LeftButton, {}, toggleAt);
    EXPECT_TRUE(card->terminalArea()->notebookMode());
    // The same point serves for both clicks, so the toggle has to stay where it is when the mode
    // changes.
    QTest::mouseClick(host->windowHandle(), Qt::LeftButton, {}, toggleAt);
    EXPECT_FALSE(card->terminalArea()->notebookMode());

    IBeamTerminalView *terminal = IBeamTerminalView::shownIn(*host, session().bridge());
    ASSERT_NE(terminal, nullptr);
    terminal->terminal().displayText("drag across these words");
    const QPoint from = terminal->mapTo(host.get(), QPoint(2, 4));
    const QPoint to = terminal->mapTo(host.get(), QPoint(terminal->width() - 4, 4));
    EXPECT_EQ(host->childAt(from), terminal);
    // Press, move and release all go through the window. The frame must let the whole sequence
    // pass, since a drag that lost any part of it would select nothing.
    QTest::mousePress(host->windowHandle(), Qt::LeftButton, {}, from);
    QTest::mouseMove(host->windowHandle(), to);
    QTest::mouseRelease(host->windowHandle(), Qt::LeftButton, {}, to);
    EXPECT_TRUE(terminal->hasSelection()) << "the drag selected text in the terminal";

    QTest::mouseClick(host->windowHandle(), Qt::RightButton, {},
                      terminal->mapTo(host.get(), terminal->rect().center()));
    QMenu *menu = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return menu != nullptr;
    })) << "the terminal's menu opens";
    menu->close();

    afk.setRunning(false);
    EXPECT_FALSE(framed()) << "a stale supervising flag after the run shows nothing";
    EXPECT_TRUE(waitUntil([&] { return border->isHidden(); })) << "it fades out and goes";
    EXPECT_FALSE(border->isBreathing());
    // Only the run is started again; the supervising flag has been left set since before the stop,
    // so this alone brings the frame back. The border is reused, and its pulse has to start from 0
    // and not from where it was when it faded.
    afk.setRunning(true);
    EXPECT_TRUE(framed());
    EXPECT_EQ(border->pulse(), 0) << "each showing starts calm";
}

TEST_F(CardLeaves, ActivityStripShowsOverTheTerminalWhileTheAgentWorks) {
    showCard();
    TerminalArea &area = *card->terminalArea();
    WorkerActivity headlineOnly;
    headlineOnly.headline = "Looking around";
    TerminalViewModelTestAccess::freezeActivity(session(), headlineOnly);
    // The strip is made when it is first needed, so before any work it may be missing or just
    // hidden. Both count as not shown.
    EXPECT_TRUE(area.activityStrip() == nullptr || area.activityStrip()->isHidden()) << "a headline is no work";

    WorkerActivity working = headlineOnly;
    // One token is the smallest amount that counts as work; the headline stays the same, so the
    // tokens alone make the strip appear.
    working.tokenEstimate = 1;
    TerminalViewModelTestAccess::freezeActivity(session(), working);
    TerminalActivityHUD *strip = area.activityStrip();
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(strip->isVisible());
    const QRect terminal = area.emulator()->geometry();
    // plateRect() is given inside the strip. Moving it by the strip's position puts it in the same
    // coordinates as the terminal's geometry, where the insets of 12 and 10 are measured.
    const QRect plate = strip->plateRect().translated(strip->pos());
    EXPECT_EQ(plate.left(), terminal.left() + 12);
    EXPECT_EQ(plate.right(), terminal.right() - 12);
    EXPECT_EQ(plate.top(), terminal.top() + 10);

    QSignalSpy console(hub.get(), &SessionStore::brainConsoleVisibleChanged);
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->badgeRect().center());
    EXPECT_TRUE(hub->brainConsoleVisible()) << "the token badge opens the console";

    QTest::mouseClick(area.notebookToggle(), Qt::LeftButton);
    EXPECT_TRUE(strip->isHidden()) << "it goes with the terminal it lies over";
    QTest::mouseClick(area.notebookToggle(), Qt::LeftButton);
    EXPECT_TRUE(strip->isVisible());
    TerminalViewModelTestAccess::freezeActivity(session(), WorkerActivity::empty());
    EXPECT_TRUE(strip->isHidden());
}

// What an agent does is read from the screen only while an agent process
// runs: a plain program printing an agent's screens, or an input box an
// agent left behind when it exited, shows no work, raises no event, is no
// working agent to the chat bot and holds no command; the command bar's
// line is held while an agent runs, asking or working.
TEST_F(CardLeaves, AgentWorkIsReadOnlyWhileAnAgentProcessRuns) {
    struct Row {
        const char *name;
        const char *program;
        const char *screen;
        // The program keeps running after drawing its screen.
        bool stays;
        bool works;
        std::vector<SessionEvent> events;
        // What the command bar does with a line: reach the shell, or be held.
        bool reachesShell;
    };
    // The questions come first: a working screen above them in the
    // scrollback would count as work.
    const std::vector<Row> rows{
        {"a program prints a permission question", "printer", "permission_question.txt", false, false, {}, true},
        {"an agent asks for permission",
         "claude",
         "permission_question.txt",
         true,
         false,
         {SessionEvent::waitingForInput},
         false},
        {"a program prints the thinking line", "printer", "thinking.txt", false, false, {}, true},
        {"a program prints a working agent with its box", "printer", "working_agent.txt", false, false, {}, true},
        {"an agent drew its box and exited", "claude", "working_agent.txt", false, false, {}, true},
        {"an agent works", "claude", "working_agent.txt", true, true, {}, false},
    };
    showCard();
    TerminalArea &area = *card->terminalArea();
    int line = 0;
    // The session may outlive the test's frame.
    const auto events = std::make_shared<std::vector<SessionEvent>>();
    session().onSessionEvent = [events](SessionEvent event) { events->push_back(event); };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The list is shared by all rows, because one session runs through them all. Clearing it
        // keeps the events of one row out of the next row's comparison.
        events->clear();
        test::FakeAgentFolder folder;
        test::FakeAgentScenario program(folder, QString::fromLatin1(row.program));
        program.screen(QString::fromLatin1(row.screen));
        if (row.stays) {
            program.stall(600);
        }
        test::typed(session().bridge()).send(*shellQuote(program.write()));
        // The last line of the drawn screen stands for the whole: the program prints from top to
        // bottom, so once this line is visible the rest is there too.
        const QString drawn = test::readTestData(QStringLiteral("screens/") + row.screen).trimmed().split(u'\n').last();
        ASSERT_TRUE(waitUntil([&] {
            // Waits for the screen and for the right owner of the terminal. A program that stays
            // must have taken the foreground from the shell, and one that exits must have given it
            // back; otherwise the probe below could look too early or too late.
            return session().bridge().visibleText(40).contains(drawn.trimmed()) &&
                   session().bridge().shellInForeground() != row.stays;
        }));
        // A probe already under way may have looked at the processes before this row's program was
        // in place. It is left to finish first, so the one started next reports the present state.
        ASSERT_TRUE(waitUntil([&] { return !TerminalViewModelTestAccess::probeInFlight(session()); }));
        session().probeClaudeNow();
        ASSERT_TRUE(waitUntil([&] {
            return !TerminalViewModelTestAccess::probeInFlight(session()) &&
                   session().isAgentProcessRunning() == row.stays;
        }));
        // The ticks are given by hand after the probe has settled, so the screen is read with the
        // agent's state already known and the test does not have to wait for a timer.
        for (int tick = 0; tick < 3; ++tick) {
            TerminalViewModelTestAccess::tick(session());
        }
        QCoreApplication::processEvents();

        const bool overlay = area.activityStrip() != nullptr && area.activityStrip()->isVisible();
        EXPECT_EQ(overlay, row.works);
        // An agent's question box may read as its input box.
        if (!row.stays || row.works) {
            EXPECT_EQ(session().isClaudeRunning(), row.works);
        }
        const QString subtitle = area.header()->statusText();
        if (row.works) {
            EXPECT_EQ(subtitle, text::trimmedWhitespace(session().liveActivity().headline));
            EXPECT_FALSE(subtitle.isEmpty());
        } else {
            // None of the words an agent's screen uses for its work may reach the header. A plain
            // program can print them, and so can the screen left by an agent that has exited.
            for (const char *word : {"Pondering", "Percolating", "Working", "Editing", "Running"}) {
                EXPECT_FALSE(subtitle.contains(QLatin1String(word))) << subtitle.toStdString();
            }
        }
        EXPECT_EQ(*events, row.events);
        const QString monitor = hub->smartMonitor(session());
        // The monitor's text starts with this sign when no agent is working, so its absence has to
        // match the rows that work.
        EXPECT_EQ(!monitor.startsWith(QStringLiteral("\U0001F4C4 ")), row.works) << monitor.toStdString();

        const QString marker = QStringLiteral("bar-") + QString::number(++line);
        session().setCommandInput(QStringLiteral("echo ") + marker);
        session().submitCommand();
        // A line that was sent leaves the command bar empty, while a held line stays in it. The
        // empty or filled bar therefore tells which of the two happened.
        EXPECT_EQ(session().commandInput().isEmpty(), row.reachesShell);
        if (row.reachesShell) {
            EXPECT_TRUE(waitUntil([&] { return session().bridge().capturedText(40).contains(marker + "\r"); }));
        }
        // A held line is still in the bar at this point and is removed, so that it is not sent
        // later when the agent has ended.
        session().setCommandInput(QString());
        if (row.stays) {
            // Byte 3 is what Ctrl+C sends. It ends the stalled program, and the shell has to be
            // back in front before the next row types its command.
            session().bridge().terminal().sendText("\x03");
            ASSERT_TRUE(waitUntil([&] { return session().bridge().shellInForeground(); }));
        }
        // Several rows draw the same screen. Clearing it, and waiting until its last line is gone,
        // keeps the next row's wait from being met by the old picture.
        test::typed(session().bridge()).send("printf '\\033[H\\033[2J'");
        ASSERT_TRUE(waitUntil([&] { return !session().bridge().visibleText(40).contains(drawn.trimmed()); }));
    }
}

TEST_F(CardLeaves, StripRepaintsForActivityTicksAndAnimationFramesOnly) {
    // The agent thinks in silence, then prints screen after screen with a
    // rising token count; the session reads its screen on every activity
    // tick.
    test::FakeAgentFolder tools;
    // The script has three phases. It hides the cursor and shows a thinking line, then waits for
    // input so the test can measure a quiet stretch. The next line typed starts 90 screens, about
    // 0.03 seconds apart, with counts from 1000 to 1089. After run-finished it waits again, so the
    // agent process is still alive during the last checks.
    const QString claude = tools.writeScript("bin/claude", R"(printf '\033[?25l\033[H\033[2J'
printf '\342\217\272 Read(src/app.ts)\n\n\342\234\273 Percolating\342\200\246 (3s \302\267 esc to interrupt)\n'
read go
i=0
while [ $i -lt 90 ]; do
  printf '\033[H\033[2J\342\217\272 Read(src/app.ts)\n\n  %d tokens so far\n' $((1000 + i))
  i=$((i + 1))
  sleep 0.03
done
printf 'run-finished\n'
read done
)");
    showCard();
    TerminalArea &area = *card->terminalArea();
    test::typed(session().bridge()).send(claude);
    ASSERT_TRUE(waitUntil([&] {
        return area.activityStrip() && area.activityStrip()->isVisible() && session().liveActivity().isThinking;
    }));
    TerminalActivityHUD &strip = *area.activityStrip();
    ASSERT_TRUE(strip.isSpinning());
    IBeamTerminalView *terminal = card->terminalArea()->emulator()->view();
    terminal->clearFocus();
    QCoreApplication::processEvents();

    int frames = 0;
    for (QVariantAnimation *animation : strip.findChildren<QVariantAnimation *>()) {
        // Counts the animation's steps, which are the paints the strip is allowed. The strip is
        // the context object, so the connections end with it.
        QObject::connect(animation, &QVariantAnimation::valueChanged, &strip, [&] { ++frames; });
    }
    // Once the agent process is found the card makes room for the prompt
    // timeline below the terminal; the measuring starts after that.
    ASSERT_TRUE(waitUntil([&] { return session().hasHostedAgent() && area.promptTimeline(); }));
    ASSERT_TRUE(waitUntil([&] { return frames >= 5; }));
    // The card may still be settling its layout on a slow machine (the
    // timeline fills in after it appears); a window in which the strip or
    // the terminal moved is measured again.
    QSignalSpy ticks(&session(), &TerminalViewModel::liveActivityChanged);
    std::unique_ptr<test::PaintLog> stripPaints;
    std::unique_ptr<test::PaintLog> terminalPaints;
    // Measures at most five times and stops at the first window without a move. If every attempt
    // saw one, the logs of the last are still there and the assertion after the loop reports it.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // A card that settles its layout gives its terminal the keyboard
        // back, and a focused cursor blinks outside the strip.
        terminal->clearFocus();
        QCoreApplication::processEvents();
        // The counters start from zero together with new paint logs, so that paints, frames and
        // ticks all refer to the same window.
        frames = 0;
        ticks.clear();
        stripPaints = std::make_unique<test::PaintLog>(&strip);
        terminalPaints = std::make_unique<test::PaintLog>(terminal);
        ASSERT_TRUE(waitUntil([&] { return frames >= 20; }));
        if (stripPaints->geometryChanges == 0 && terminalPaints->geometryChanges == 0) {
            break;
        }
    }
    ASSERT_EQ(stripPaints->geometryChanges + terminalPaints->geometryChanges, 0) << "the card never settled";
    // What the terminal redraws while only the icon turns lies under the
    // strip.
    const QRect stripInTerminal(terminal->mapFrom(strip.parentWidget(), strip.pos()), strip.size());
    // Subtracting the strip's rectangle leaves nothing exactly when the redrawn region lies wholly
    // under the strip. Anything left over would mean that the turning icon makes the terminal
    // repaint more than it has to.
    for (const QRegion &region : terminalPaints->regions) {
        EXPECT_TRUE(region.subtracted(stripInTerminal).isEmpty());
    }
    for (const QRegion &region : stripPaints->regions) {
        EXPECT_TRUE(strip.iconRect().contains(region.boundingRect())) << "a frame redraws the icon alone";
    }
    // The frame drawn just before the window opened can still be painting
    // when it does.
    EXPECT_LE(stripPaints->regions.size(), frames + ticks.count() + 1);

    // A busy agent: the terminal redraws on every screen it prints, the
    // strip only when a tick brings a new reading.
    test::typed(session().bridge()).send("go");
    // New logs and counters for the busy phase. Nothing has run in the event loop since the line
    // was sent, so no paint caused by the new screens is missed.
    stripPaints = std::make_unique<test::PaintLog>(&strip);
    terminalPaints = std::make_unique<test::PaintLog>(terminal);
    ticks.clear();
    frames = 0;
    // The 90 pauses alone take 2.7 seconds, and a loaded machine needs longer, hence the longer
    // limit.
    ASSERT_TRUE(waitUntil([&] { return session().bridge().capturedText(10).contains("run-finished"); }, 20000));
    EXPECT_FALSE(strip.isSpinning());
    // The terminal may draw several printed screens in one paint, so far fewer than 90 are asked
    // for. The number only has to show that it was busy while the strip was not.
    EXPECT_GE(terminalPaints->regions.size(), 20) << "the agent kept the terminal busy";
    EXPECT_GE(ticks.count(), 1);
    // The tick that stops the icon may ask for one last frame.
    EXPECT_LE(stripPaints->regions.size(), ticks.count() + frames + 1);
}

// One state of the pane and what each control should then show. The rows of the table fill the
// fields by position, and trailing fields left out keep the defaults here, which describe a pane
// with no page. A field added in the middle shifts the values of every row, so new ones are best
// put at the end.
struct WebPaneRow {
    const char *name;
    std::function<void(WebPaneModel &)> state;
    bool brain = true;
    // Address bar.
    bool back = false, forward = false, reload = false, renderCheck = false;
    QString reloadSymbol = QStringLiteral("arrow.clockwise");
    bool spinnerInField = false;
    // Page area.
    bool emptyState = true, errorState = false;
    // Prompt bar.
    bool promptEnabled = false, bindFolder = false, working = false, undo = false, improve = true;
    bool improveEnabled = false;
    QString placeholder = QStringLiteral("Open a LOCAL site to edit it with a prompt…");
    bool statusRow = false;
};

} // namespace

// Each row sets up a model, and the view over it must follow. Read across the rows: the prompt
// field needs a bound folder and no edit in progress, and the improve button also needs a prompt
// and an installed CLI. With the same prompt, the local server row enables the button and the no
// brain row does not.
TEST(WebPaneView, ControlsFollowThePanesState) {
    using Access = WebPaneModelTestAccess;
    const QString example = QStringLiteral("Describe an improvement, e.g. \"make the header sticky and blue\"");
    const QUrl page = QUrl::fromLocalFile(QStringLiteral("/tmp/site/index.html"));
    const QUrl server(QStringLiteral("http://localhost:5173/"));
    const WebPaneRow rows[] = {
        {"no page", [](WebPaneModel &) {}},
        {"first load running", [](WebPaneModel &m) { Access::setLoading(m, true); }, true, false, false, true, false,
         QStringLiteral("xmark"), true},
        {"error without a page", [](WebPaneModel &m) { Access::setError(m, QStringLiteral("Host not found.")); }, true,
         false, false, false, false, QStringLiteral("arrow.clockwise"), false, true, true},
        {"error over a page",
         [&](WebPaneModel &m) {
             Access::setLoaded(m, page);
             Access::setFolder(m, QStringLiteral("/tmp/site"));
             // An error over a loaded page leaves the page on view: neither the empty state nor
             // the error state shows, and editing stays possible. Without a page the same error
             // does bring up the error state.
             Access::setError(m, QStringLiteral("Host not found."));
             Access::setHistory(m, true, false);
         },
         true, true, false, true, true, QStringLiteral("arrow.clockwise"), false, false, false, true, false, false,
         false, true, false, example},
        {"reloading a page",
         [&](WebPaneModel &m) {
             Access::setLoaded(m, page);
             Access::setFolder(m, QStringLiteral("/tmp/site"));
             // While a page reloads, the reload button stays enabled with the xmark symbol and the
             // render check is off until the loading ends. The prompt is not affected.
             Access::setLoading(m, true);
             Access::setHistory(m, false, true);
         },
         true, false, true, true, false, QStringLiteral("xmark"), true, false, false, true, false, false, false, true,
         false, example},
        {"local server without a folder", [&](WebPaneModel &m) { Access::setLoaded(m, server); }, true, false, false,
         true, true, QStringLiteral("arrow.clockwise"), false, false, false, false, true, false, false, true, false,
         QStringLiteral("Bind the dev server's source folder to edit it…")},
        {"local server with a folder",
         [&](WebPaneModel &m) {
             Access::setLoaded(m, server);
             Access::setFolder(m, QStringLiteral("/tmp/site"));
             m.setPrompt(QStringLiteral("make it blue"));
         },
         true, false, false, true, true, QStringLiteral("arrow.clockwise"), false, false, false, true, false, false,
         false, true, true, example},
        {"remote site", [](WebPaneModel &m) { Access::setLoaded(m, QUrl(QStringLiteral("https://example.com/"))); },
         true, false, false, true, true, QStringLiteral("arrow.clockwise"), false, false, false, false, false, false,
         false, true, false},
        {"no brain, folder bound",
         [&](WebPaneModel &m) {
             Access::setLoaded(m, page);
             Access::setFolder(m, QStringLiteral("/tmp/site"));
             m.setPrompt(QStringLiteral("make it blue"));
         },
         false, false, false, true, true, QStringLiteral("arrow.clockwise"), false, false, false, true, false, false,
         false, true, false, QStringLiteral("No AI CLI installed. Set one up first")},
        {"working",
         [&](WebPaneModel &m) {
             Access::setLoaded(m, page);
             Access::setFolder(m, QStringLiteral("/tmp/site"));
             // An undo is already available here, yet the row expects no undo button: it is held
             // back while an edit runs and shows in the next row, once the work is over.
             Access::setUndoState(m, QStringLiteral("/tmp/site"));
             m.setWorking(true);
             Access::setStatus(m, QStringLiteral("Brain is editing the site…"));
         },
         true, false, false, true, true, QStringLiteral("arrow.clockwise"), false, false, false, false, false, true,
         false, false, false, example, true},
        {"can undo",
         [&](WebPaneModel &m) {
             Access::setLoaded(m, page);
             Access::setFolder(m, QStringLiteral("/tmp/site"));
             Access::setUndoState(m, QStringLiteral("/tmp/site"));
             Access::setStatus(m, QStringLiteral("Done. Reloading preview"));
         },
         true, false, false, true, true, QStringLiteral("arrow.clockwise"), false, false, false, true, false, false,
         true, true, false, example, true},
    };
    test::FakeAgentFolder tools;
    // A runner pointed at this file counts as an installed CLI. For the rows without one the
    // runner gets a path in the same folder where nothing was written.
    const QString tool = tools.writeTool("bin/claude", "claude", "exit 0\n");
    for (const WebPaneRow &row : rows) {
        SCOPED_TRACE(row.name);
        WebPaneModel model;
        model.engine().setClaude(
            std::make_shared<ClaudeRunner>(CLIProvider::defaultProvider(), row.brain ? tool : tools.path("none")));
        // The view is built first and the state applied afterwards, so every control has to react
        // to the model's changes. Built the other way round, the test would pass with a view that
        // reads the model only once.
        WebPaneView view(model, ColorScheme::dark);
        row.state(model);
        EXPECT_EQ(view.backButton()->isEnabled(), row.back);
        EXPECT_EQ(view.forwardButton()->isEnabled(), row.forward);
        EXPECT_EQ(view.reloadButton()->isEnabled(), row.reload);
        EXPECT_EQ(view.reloadButton()->symbol(), row.reloadSymbol);
        // The view is never shown in this test, so isVisible() would be false for every control.
        // isHidden() reports the flag that the view itself has set.
        EXPECT_EQ(!view.loadingIndicator()->isHidden(), row.spinnerInField);
        EXPECT_EQ(view.renderCheckButton()->isEnabled(), row.renderCheck);
        EXPECT_EQ(!view.emptyState()->isHidden(), row.emptyState);
        EXPECT_EQ(!view.errorState()->isHidden(), row.errorState);
        if (row.errorState) {
            EXPECT_EQ(view.errorMessage()->text(), "Host not found.");
        }
        EXPECT_EQ(view.promptField()->isEnabled(), row.promptEnabled);
        EXPECT_EQ(view.promptField()->placeholderText(), row.placeholder);
        EXPECT_EQ(!view.bindFolderButton()->isHidden(), row.bindFolder);
        EXPECT_EQ(!view.workingIndicator()->isHidden(), row.working);
        EXPECT_EQ(!view.undoButton()->isHidden(), row.undo);
        EXPECT_EQ(!view.improveButton()->isHidden(), row.improve);
        EXPECT_EQ(view.improveButton()->isEnabled(), row.improveEnabled);
        EXPECT_EQ(!view.statusRow()->isHidden(), row.statusRow);
        // The row of status text and its spinner are separate: after a finished edit the text is
        // still there but the spinner is gone, so the spinner follows the working flag.
        EXPECT_EQ(!view.statusIndicator()->isHidden(), row.working);
    }
}

// Checks that the address travels both ways, from the field to the model by typing and from the
// model to the field by setUrlString(), and that Return acts on the current text. The second half
// covers the folder button from cancel to a bound folder.
TEST(WebPaneView, AddressFieldGoButtonAndBindFolder) {
    WebPaneModel model;
    WebPaneView view(model, ColorScheme::light);
    EXPECT_FALSE(view.goButton()->isEnabled());
    QTest::keyClicks(view.addressField(), "   ");
    EXPECT_EQ(model.urlString(), "   ");
    EXPECT_FALSE(view.goButton()->isEnabled()) << "spaces only";
    // Return is accepted in the field even while the Go button is disabled, so the blank address
    // has to be caught further in and must not leave an error.
    QTest::keyClick(view.addressField(), Qt::Key_Return);
    EXPECT_EQ(model.lastError(), std::nullopt) << "Return called go, which ignores a blank address";
    QTest::keyClicks(view.addressField(), "\tx");
    EXPECT_TRUE(view.goButton()->isEnabled());
    model.setUrlString(QStringLiteral("javascript:alert(1)"));
    EXPECT_EQ(view.addressField()->text(), "javascript:alert(1)");
    QTest::keyClick(view.addressField(), Qt::Key_Return);
    EXPECT_TRUE(model.lastError().has_value()) << "Return calls go with the field's text";

    QTemporaryDir folder;
    // A loopback server is a local site whose source folder is not known yet, which is the state
    // in which the bind button is offered.
    WebPaneModelTestAccess::setLoaded(model, QUrl(QStringLiteral("http://127.0.0.1:8000/")));
    EXPECT_FALSE(view.bindFolderButton()->isHidden());
    int asked = 0;
    // Stands in for the folder dialog; an empty optional is what a cancelled dialog returns. The
    // counter shows that the button did ask, so the unchanged folder comes from the cancel and not
    // from a dead button.
    view.setFolderChooser([&](QWidget *) -> std::optional<QString> {
        ++asked;
        return std::nullopt;
    });
    view.bindFolderButton()->click();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(model.projectDir(), std::nullopt) << "Cancel does nothing";
    view.setFolderChooser([&](QWidget *) -> std::optional<QString> { return folder.path(); });
    view.bindFolderButton()->click();
    EXPECT_EQ(model.projectDir(), folder.path());
    // Binding the folder settles what was missing, so the button goes and the prompt field opens
    // in the same step, without the page being loaded again.
    EXPECT_TRUE(view.bindFolderButton()->isHidden());
    EXPECT_TRUE(view.promptField()->isEnabled());
}
