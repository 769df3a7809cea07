// A session's card on the offscreen platform, with a real bash under the
// pty: notebook mode, restart after exit, the header and its drag payload.
#include "Models/SessionStore.h"
#include "Models/SplitState.h"
#include "Services/ActionScheduler.h"
#include "Services/ClaudeRunner.h"
#include "Views/AFKSelectionBorder.h"
#include "Views/CapsuleBadge.h"
#include "Views/CardColors.h"
#include "Views/CardHeader.h"
#include "Views/CardToast.h"
#include "Views/CircleSymbolButton.h"
#include "Views/ClaudeUnitRow.h"
#include "Views/ContextBar.h"
#include "Views/IBeamTerminalView.h"
#include "Views/NotebookCellView.h"
#include "Views/NotebookToggle.h"
#include "Views/NotebookView.h"
#include "Views/PaneDrop.h"
#include "Views/PlainSymbolButton.h"
#include "Views/SessionDragHandle.h"
#include "Views/SessionDragPayload.h"
#include "Views/SessionStoreStageHub.h"
#include "Views/ShellExitedBar.h"
#include "Views/TerminalArea.h"
#include "Views/TerminalCard.h"
#include "Views/TerminalCardHost.h"
#include "Views/TerminalEmulatorView.h"
#include "Views/Theme.h"
#include "Views/WebPaneView.h"
#include "support/BashSession.h"
#include "support/FakeAgentTools.h"
#include "support/HubHome.h"
#include "support/PretendBuiltScreens.h"
#include "support/QtPrinters.h"
#include "support/SessionTestAccess.h"
#include "support/WaitUntil.h"
#include "support/WebPaneModelTestAccess.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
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
#include <QToolButton>

#include <signal.h>

using namespace korvane;
using korvane::test::waitUntil;

namespace {

// Cards of the hub's sessions, as the application makes them.
TerminalCardHost::ContentFactory cardsOf(SessionStore &store) {
    return [&store](TerminalViewModel &session, QWidget *parent) {
        auto *card = new TerminalCard(session, ColorScheme::light, parent);
        card->setHub(&store);
        return static_cast<QWidget *>(card);
    };
}

class TerminalCardTest : public ::testing::Test {
protected:
    void showCard() {
        card = std::make_unique<TerminalCard>(*session, ColorScheme::dark);
        card->resize(820, 520);
        card->show();
        ASSERT_TRUE(session.waitForPrompt()) << session->bridge().visibleText(10).toStdString();
    }

    TerminalArea &area() const { return *card->terminalArea(); }
    IBeamTerminalView *view() const { return session->bridge().term(); }
    QSize ptySize() const { return {view()->terminal().cols(), view()->terminal().rows()}; }
    static bool alive(pid_t pid) { return pid > 0 && ::kill(pid, 0) == 0; }

    test::BashSession session;
    std::unique_ptr<TerminalCard> card;
};

TEST_F(TerminalCardTest, NotebookAndBackKeepTheShellItsPtySizeAndTheMountedView) {
    showCard();
    IBeamTerminalView *terminal = view();
    const pid_t shell = session.shellPID();
    const QSize size = ptySize();
    ASSERT_GT(size.width(), 20);
    ASSERT_GT(size.height(), 5);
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
    QCoreApplication::processEvents();
    EXPECT_EQ(ptySize(), size) << "the pty is not resized while the terminal is hidden";

    // The shell keeps running under the notebook and still takes input.
    area().notebook()->inputField()->setText("echo under-the-notebook");
    area().notebook()->submit();
    ASSERT_TRUE(waitUntil([&] { return session->bridge().capturedText(20).contains("under-the-notebook\r"); }));

    QTest::mouseClick(area().notebookToggle(), Qt::LeftButton);
    EXPECT_FALSE(area().notebookMode());
    EXPECT_EQ(area().notebook(), nullptr);
    EXPECT_EQ(view(), terminal) << "the same terminal view comes back";
    EXPECT_TRUE(terminal->isVisible());
    QCoreApplication::processEvents();
    EXPECT_EQ(ptySize(), size);
    EXPECT_EQ(session.shellPID(), shell);
    EXPECT_TRUE(alive(shell));
    EXPECT_TRUE(terminal->hasFocus()) << "the keyboard goes back to the terminal";
}

TEST_F(TerminalCardTest, ColourSchemeSwitchRecoloursTheTerminalAndKeepsTheNotebookWorking) {
    showCard();
    QTest::mouseClick(area().notebookToggle(), Qt::LeftButton);
    card->setColorScheme(ColorScheme::light);
    EXPECT_EQ(view()->backgroundColor().rgb(), CardColors::surface(ColorScheme::light).rgb());
    EXPECT_EQ(view()->foregroundColor().rgb(), CardColors::primaryText(ColorScheme::light).rgb());
    EXPECT_EQ(view()->installedScheme, ColorScheme::light);
    EXPECT_EQ(area().palette().color(QPalette::Window), CardColors::surface(ColorScheme::light));
    ASSERT_NE(area().notebook(), nullptr) << "still in notebook mode";
    EXPECT_EQ(area().notebook()->palette().color(QPalette::Window), CardColors::surface(ColorScheme::light));
    card->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), area().notebook()->inputField())
        << "in notebook mode the card's keyboard goes to the input bar";
}

// A change of the window's appearance (or of the desktop's scheme behind
// "system") reaches the cards already on the stage.
TEST_F(TerminalCardTest, CardsFollowAChangeOfTheApplicationsScheme) {
    showCard();
    const QPalette before = QApplication::palette();
    QApplication::setPalette(Theme(ColorScheme::light).palette());
    ASSERT_TRUE(waitUntil([&] { return card->colorScheme() == ColorScheme::light; }));
    EXPECT_EQ(view()->installedScheme, ColorScheme::light);
    EXPECT_EQ(view()->backgroundColor().rgb(), CardColors::surface(ColorScheme::light).rgb());
    QApplication::setPalette(Theme(ColorScheme::dark).palette());
    ASSERT_TRUE(waitUntil([&] { return card->colorScheme() == ColorScheme::dark; }));
    EXPECT_EQ(view()->installedScheme, ColorScheme::dark);
    QApplication::setPalette(before);
    QCoreApplication::processEvents();
}

TEST_F(TerminalCardTest, RestartAfterExitStartsANewShellInTheSameView) {
    showCard();
    IBeamTerminalView *terminal = view();
    const pid_t first = session.shellPID();
    ShellExitedBar *bar = area().shellExitedBar();
    EXPECT_FALSE(bar->isVisible());

    session->bridge().send("exit");
    ASSERT_TRUE(waitUntil([&] { return session->shellExited(); }));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(area().header()->statusText(), "Shell exited");

    QTest::mouseClick(bar->restartButton(), Qt::LeftButton);
    EXPECT_FALSE(session->shellExited());
    EXPECT_FALSE(bar->isVisible());
    ASSERT_TRUE(waitUntil([&] { return session.shellPID() > 0 && session.shellPID() != first; }));
    EXPECT_EQ(view(), terminal);
    EXPECT_TRUE(card->isAncestorOf(terminal));
    session->bridge().send("echo second-shell");
    EXPECT_TRUE(waitUntil([&] { return session->bridge().capturedText(20).contains("second-shell\r"); }));
}

TEST_F(TerminalCardTest, HeaderShowsTitleStateDotModelAndStatusFromTheSession) {
    session->setTitle("Build box");
    showCard();
    CardHeader &header = *area().header();
    const Theme theme(ColorScheme::dark);
    EXPECT_EQ(header.titleText(), "Build box");
    EXPECT_EQ(header.modelText(), std::nullopt) << "no model named: no badge";
    EXPECT_EQ(header.shownDotColor(), CardHeader::dotColor({}, ColorScheme::dark));
    EXPECT_EQ(area().contextBar(), nullptr);

    session->setTitle("Renamed");
    EXPECT_EQ(header.titleText(), "Renamed") << "the stored title, as the user named it";

    // An agent at its interface, reporting its context use.
    WorkerActivity waiting;
    waiting.headline = "Running the test suite";
    waiting.contextPercent = 72;
    TerminalViewModelTestAccess::freezeActivity(*session, waiting);
    TerminalViewModelTestAccess::setRunningModelLabel(*session, QString("opus 4.1"));
    EXPECT_EQ(header.modelText(), "opus 4.1");
    EXPECT_EQ(header.shownDotColor(), theme.color(ThemeColor::orange));
    EXPECT_EQ(header.statusText(), session->sessionSummary());
    EXPECT_EQ(header.statusText(), "Running the test suite");
    ASSERT_NE(area().contextBar(), nullptr);
    EXPECT_EQ(area().contextBar()->percentText(), "72%");

    WorkerActivity thinking = waiting;
    thinking.isThinking = true;
    thinking.contextPercent = 0;
    TerminalViewModelTestAccess::freezeActivity(*session, thinking);
    EXPECT_EQ(header.shownDotColor(), theme.color(ThemeColor::green));
    ASSERT_NE(area().contextBar(), nullptr) << "a reading of 0 still shows the bar";
    EXPECT_EQ(area().contextBar()->percentText(), "0%");

    TerminalViewModelTestAccess::setRunningModelLabel(*session, std::nullopt);
    EXPECT_EQ(header.modelText(), std::nullopt);

    session->bridge().send("exit");
    ASSERT_TRUE(waitUntil([&] { return session->shellExited(); }));
    EXPECT_EQ(header.shownDotColor(), theme.color(ThemeColor::red)) << "an exited shell outranks the agent";
    EXPECT_EQ(header.statusText(), "Shell exited");
}

TEST_F(TerminalCardTest, AgentUnitOpensFromTheNotebookAndFoldsWhenTheAgentEnds) {
    // A stand-in for the agent: a script named claude that waits for a line.
    test::FakeAgentFolder tools;
    const QString claude = tools.writeScript("bin/claude", "read line\n");
    showCard();
    session->bridge().send(claude);

    QTest::mouseClick(area().notebookToggle(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return session->isClaudeProcessRunning(); }));
    EXPECT_TRUE(area().layers().claudeLive);
    EXPECT_TRUE(area().unitCollapsed()) << "a unit that becomes live shows folded first";
    ASSERT_NE(area().notebook(), nullptr);
    ASSERT_TRUE(waitUntil([&] {
        const QList<NotebookCell> &cells = area().notebook()->cells();
        return !cells.isEmpty() && cells.last().command == claude;
    }));
    NotebookCellView *cell = area().notebook()->cellView(area().notebook()->cells().last().id);
    auto *open = cell->findChild<CapsuleBadge *>("agentPill");
    ASSERT_FALSE(open->isHidden());
    EXPECT_EQ(open->text(), "Open");

    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_FALSE(area().unitCollapsed());
    EXPECT_EQ(area().notebook(), nullptr);
    EXPECT_TRUE(view()->isVisible());
    auto *row = card->findChild<ClaudeUnitRow *>();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(area().emulator()->geometry().top(), 66) << "room for the unit's row above the terminal";

    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_TRUE(area().unitCollapsed());
    EXPECT_NE(area().notebook(), nullptr) << "folding brings the notebook back";
    EXPECT_EQ(card->findChild<ClaudeUnitRow *>(), nullptr);

    // Unfolded again, the agent ends: the unit folds by itself.
    area().setUnitCollapsed(false);
    session->bridge().send("done");
    ASSERT_TRUE(waitUntil([&] { return !session->isClaudeProcessRunning(); }));
    EXPECT_TRUE(area().unitCollapsed());
    EXPECT_FALSE(area().layers().claudeLive);
    EXPECT_NE(area().notebook(), nullptr);
    EXPECT_FALSE(view()->isVisible());
}

TEST_F(TerminalCardTest, ResumePillOfAnAgentCellResumesTheLastConversation) {
    test::FakeAgentFolder tools;
    const QString claude = tools.writeScript("bin/claude", "exit 0\n");
    const QString conversation = QUuid::createUuid().toString(QUuid::WithoutBraces);
    TerminalViewModelTestAccess::rememberConversation(*session, conversation, tools.path());
    showCard();
    session->bridge().send(claude);
    ASSERT_TRUE(waitUntil([&] {
        const QList<NotebookCell> &cells = session->bridge().notebook().cells();
        return !cells.isEmpty() && cells.last().command == claude && !cells.last().running;
    }));

    QTest::mouseClick(area().notebookToggle(), Qt::LeftButton);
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
    void runAfter(double, std::function<void()> action) override { actions.push_back(std::move(action)); }
    void runAll() {
        for (auto &action : std::exchange(actions, {})) {
            action();
        }
    }
    std::vector<std::function<void()>> actions;
};

TEST_F(TerminalCardTest, FolderTrustQuestionShowsTheToastUntilTheNoticeEnds) {
    HeldScheduler scheduler;
    session->setScheduler(scheduler);
    showCard();
    CardToast &toast = *card->toast();
    EXPECT_FALSE(toast.isPresent());

    session->bridge().send("echo 'Do you trust the files in this folder?'");
    ASSERT_TRUE(waitUntil([&] { return toast.isPresent(); }));
    EXPECT_EQ(toast.notice(), "Claude needs your folder-trust decision in the terminal");
    ASSERT_TRUE(waitUntil([&] { return toast.geometry().top() + 10 == CardToast::kTopInset; }))
        << "it slides down to 14 from the card's top edge";
    EXPECT_EQ(toast.geometry().center().x(), card->rect().center().x());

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
    EXPECT_EQ(card.selectionBorder(), nullptr);

    store->setAfkIntakeVisible(true);
    AFKSelectionBorder *border = card.selectionBorder();
    ASSERT_NE(border, nullptr);
    EXPECT_TRUE(border->isVisible());
    EXPECT_EQ(border->geometry(), card.rect());
    EXPECT_TRUE(border->isMarching());
    const qreal start = border->phase();
    EXPECT_TRUE(waitUntil([&] { return border->phase() < start; })) << "the dashes march";

    // The close button under the border still takes its click.
    QWidget *close = card.findChild<QWidget *>("closeButton");
    ASSERT_NE(close, nullptr);
    const QPoint at = close->mapTo(&card, close->rect().center());
    EXPECT_EQ(card.childAt(at), close);
    // Through the window, which hands the click to the widget under it.
    QTest::mouseClick(card.windowHandle(), Qt::LeftButton, {}, at);
    EXPECT_EQ(closes.count(), 1);

    store->setAfkIntakeVisible(false);
    EXPECT_TRUE(waitUntil([&] { return border->isHidden(); })) << "it fades out and goes";
    EXPECT_FALSE(border->isMarching());
    store->shutdownAll();
}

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
    card.reset();
    store->shutdownAll();
}

// In a split the stage lays its drag handle and remove button over the card's
// top corners, where the header has its grip and close button.
TEST(TerminalCardHub, SplitControlsLeaveTheHeadersCloseButtonAndTitleClear) {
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
    for (QWidget *shown : {title, static_cast<QWidget *>(close)}) {
        EXPECT_FALSE(inHost(shown).intersects(handle)) << shown->objectName().toStdString();
        EXPECT_FALSE(inHost(shown).intersects(remove)) << shown->objectName().toStdString();
    }
    EXPECT_FALSE(grip->isVisible()) << "the handle over it does the grip's work";
    const QPoint closeCentre = inHost(close).center();
    EXPECT_EQ(host.childAt(closeCentre), close);
    QSignalSpy closes(card, &TerminalCard::closeRequested);
    QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, closeCentre);
    EXPECT_EQ(closes.count(), 1);

    stageHub.chooseSplitLayout(SplitLayout::single);
    EXPECT_TRUE(grip->isVisible());
    EXPECT_EQ(inHost(title), singleTitle);
    store->shutdownAll();
}

// Over the terminal, the card's menu starts with Copy and Paste.
TEST(TerminalCardHub, RightClickOnTheTerminalOffersCopyAndPaste) {
    test::HubHome home;
    const std::unique_ptr<SessionStore> store = home.launch();
    SessionStoreStageHub stageHub(*store);
    TerminalCardHost host(*store->active(), stageHub, cardsOf(*store));
    host.resize(640, 400);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    IBeamTerminalView *terminal = store->active()->bridge().term();
    ASSERT_NE(terminal, nullptr);
    QByteArray written;
    terminal->terminal().setWriteTap([&](QByteArrayView bytes) { written += bytes.toByteArray(); });
    terminal->terminal().displayText("copy me");
    terminal->selectAll();

    const QPoint at = terminal->mapTo(&host, terminal->rect().center());
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, host.mapToGlobal(at));
    QApplication::sendEvent(host.childAt(at), &event);
    QMenu *menu = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return menu != nullptr;
    }));
    const QList<QAction *> actions = menu->actions();
    ASSERT_GE(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), "Copy");
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_EQ(actions[1]->text(), "Paste");
    EXPECT_TRUE(actions[2]->isSeparator());
    actions[0]->trigger();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("copy me"));
    QGuiApplication::clipboard()->setText("from the menu");
    actions[1]->trigger();
    EXPECT_TRUE(written.contains("from the menu"));
    menu->close();
    store->shutdownAll();
}

TEST(CardHeaderDot, StrongestStateWins) {
    const Theme theme(ColorScheme::light);
    QColor dim = theme.color(ThemeColor::secondaryLabel);
    dim.setAlphaF(dim.alphaF() * 0.5f);
    const struct {
        CardHeader::DotState state;
        QColor color;
    } cases[] = {
        {{true, true, true}, theme.color(ThemeColor::red)}, // an exited shell outranks a stale thinking parse
        {{false, true, true}, theme.color(ThemeColor::green)},
        {{false, false, true}, theme.color(ThemeColor::orange)},
        {{false, false, false}, dim},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CardHeader::dotColor(c.state, ColorScheme::light), c.color)
            << c.state.shellExited << c.state.thinking << c.state.agentOnScreen;
    }
}

// A stage of two side-by-side panes that takes session drops the way the
// real stage does.
class TwoPaneStage : public QWidget {
public:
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
        const TerminalStageLayout layout(split, sessions);
        const bool accepted = StageDrop::perform({event->mimeData()->text()}, event->position(), QSizeF(size()), layout,
                                                 [this](const QUuid &id, int pane) {
                                                     QList<QUuid> &panes = split.paneSessionIDs;
                                                     const qsizetype shownIn = panes.indexOf(id);
                                                     if (shownIn >= 0) {
                                                         panes.swapItemsAt(shownIn, pane);
                                                     } else {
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
    target.event(&drop);
}

TEST_F(TerminalCardTest, HeaderDragCarriesTheSessionIntoAnotherPane) {
    const std::unique_ptr<QMimeData> data(CardHeader::dragData(session->id()));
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
    EXPECT_EQ(stage.split.paneSessionIDs, (QList<QUuid>{other, session->id()}));
}

TEST(TerminalAreaLayers, TerminalNotebookAndAgentUnitByState) {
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
             Access::setError(m, QStringLiteral("Host not found."));
             Access::setHistory(m, true, false);
         },
         true, true, false, true, true, QStringLiteral("arrow.clockwise"), false, false, false, true, false, false,
         false, true, false, example},
        {"reloading a page",
         [&](WebPaneModel &m) {
             Access::setLoaded(m, page);
             Access::setFolder(m, QStringLiteral("/tmp/site"));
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
    const QString tool = tools.writeTool("bin/claude", "claude", "exit 0\n");
    for (const WebPaneRow &row : rows) {
        SCOPED_TRACE(row.name);
        WebPaneModel model;
        model.engine().setClaude(
            std::make_shared<ClaudeRunner>(CLIProvider::defaultProvider(), row.brain ? tool : tools.path("none")));
        WebPaneView view(model, ColorScheme::dark);
        row.state(model);
        EXPECT_EQ(view.backButton()->isEnabled(), row.back);
        EXPECT_EQ(view.forwardButton()->isEnabled(), row.forward);
        EXPECT_EQ(view.reloadButton()->isEnabled(), row.reload);
        EXPECT_EQ(view.reloadButton()->symbol(), row.reloadSymbol);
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
        EXPECT_EQ(!view.statusIndicator()->isHidden(), row.working);
    }
}

TEST(WebPaneView, AddressFieldGoButtonAndBindFolder) {
    WebPaneModel model;
    WebPaneView view(model, ColorScheme::light);
    EXPECT_FALSE(view.goButton()->isEnabled());
    QTest::keyClicks(view.addressField(), "   ");
    EXPECT_EQ(model.urlString(), "   ");
    EXPECT_FALSE(view.goButton()->isEnabled()) << "spaces only";
    QTest::keyClick(view.addressField(), Qt::Key_Return);
    EXPECT_EQ(model.lastError(), std::nullopt) << "Return called go, which ignores a blank address";
    QTest::keyClicks(view.addressField(), "\tx");
    EXPECT_TRUE(view.goButton()->isEnabled());
    model.setUrlString(QStringLiteral("javascript:alert(1)"));
    EXPECT_EQ(view.addressField()->text(), "javascript:alert(1)");
    QTest::keyClick(view.addressField(), Qt::Key_Return);
    EXPECT_TRUE(model.lastError().has_value()) << "Return calls go with the field's text";

    QTemporaryDir folder;
    WebPaneModelTestAccess::setLoaded(model, QUrl(QStringLiteral("http://127.0.0.1:8000/")));
    EXPECT_FALSE(view.bindFolderButton()->isHidden());
    int asked = 0;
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
    EXPECT_TRUE(view.bindFolderButton()->isHidden());
    EXPECT_TRUE(view.promptField()->isEnabled());
}
