// The root view over a real hub: each flag of the hub brings its screen's
// layer with its stacking value, placement and backdrop; Escape closes the
// top overlay only while one is open; the home page replaces the working
// layer; the theme follows the appearance.
#include "Models/AFKMode.h"
#include "Models/SessionStore.h"
#include "Views/LayerBackdrop.h"
#include "Views/RootView.h"
#include "terminal/TerminalView.h"

#include "support/HubHome.h"
#include "support/PretendBuiltScreens.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <map>

using namespace korvane;

namespace {

using enum RootScreen;

// Every screen the working layer and the window can show.
const RootScreen kLayerScreens[] = {onboarding,   coachmarks, agentSetup,     toolingSetup,    projectClarify,
                                    projectPrep,  selfTest,   topBar,         supervisorSheet, quickSwitcher,
                                    brainConsole, supervisor, launcherEditor, connector,       recentSessions,
                                    workspaces,   search,     afkPeek};

// A root view filling a window of the default size, every screen provided
// as a plain panel, the working area a terminal view that records what it
// would send to its program.
class RootViewTest : public ::testing::Test {
protected:
    // Every screen is provided here, so every flag may rise.
    korvane::test::PretendBuiltScreens builtScreens;

    // The order matters: the hub has to exist before the root view is built on it, the screens are
    // handed over before the window is shown, and focus is given last because a widget gets
    // keyboard focus only in an active window.
    void SetUp() override {
        hub = home.launch();
        // A first launch shows the onboarding; these tests start past it.
        hub->setOnboardingVisible(false);
        // The layout belongs to the window, and adding the parentless root view to it makes the
        // window its parent. The raw root pointer is therefore never deleted by hand.
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        root = new RootView(*hub);
        layout->addWidget(root);
        // This factory runs anew whenever the working area is built, so the counter tells a
        // rebuilt terminal from a kept one. The tap collects the bytes the terminal would write,
        // which lets a test prove that a key did or did not get through to it.
        root->setScreen(workingArea, [this] {
            ++workingAreasMade;
            auto *terminal = new TerminalView;
            terminal->terminal().setWriteTap([this](QByteArrayView bytes) { typed += bytes.toByteArray(); });
            return terminal;
        });
        for (const RootScreen screen : kLayerScreens) {
            // The screen is captured by value because the factory may run long after this loop has
            // ended. Using the layer key as the label text makes the panels tell themselves apart.
            root->setScreen(screen, [screen] {
                auto *panel = new QLabel(RootView::layerKey(screen));
                // The docked sheet takes the height it is given.
                if (screen != supervisorSheet) {
                    // A minimum size keeps the small labels from collapsing to their text. The
                    // docked sheet must be left out: its collapsed height is 50, and a minimum of
                    // 120 would stop the widget from getting that small and break the geometry
                    // checks.
                    panel->setMinimumSize(200, 120);
                }
                return panel;
            });
        }
        // The picker is not in the list above, so it gets its own factory.
        root->setScreen(cliPicker, [] { return new QLabel(QStringLiteral("agent tools")); });
        window.resize(980, 660);
        window.show();
        window.activateWindow();
        // A fatal failure here makes the test body be skipped, so no test goes on to send keys to
        // a window without focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, korvane::test::scaledDeadline(5000)));
        focusTerminal();
    }

    // Runs while the window and the hub are still alive, since the fixture's members are destroyed
    // only afterwards.
    void TearDown() override { hub->shutdownAll(); }

    void focusTerminal() {
        // The area is looked up afresh on each call because the working layer can be torn down and
        // rebuilt. The assertion below returns from this helper only; the calling test continues,
        // marked as failed.
        QWidget *area = workingLayer()->layer(RootView::layerKey(workingArea));
        ASSERT_NE(area, nullptr);
        area->setFocus();
    }

    // Null while the home page is shown, so a test that brings up the home page must not go
    // through the helpers built on this one.
    LayerStack *workingLayer() const { return root->workingLayer(); }

    // The last key is the frontmost layer. The lists compared in the tests check both which layers
    // exist and their stacking.
    QStringList workingKeys() const { return workingLayer()->keysBackToFront(); }

    // The key goes to whichever widget has the focus, normally the terminal, as a real key press
    // would. An overlay therefore closes only if the root view takes the key before the terminal
    // does.
    void pressEscape() {
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr ? focus : &window, Qt::Key_Escape);
    }

    // The point near the corner lies outside a panel centred in the window, so it is a spot where
    // a user would hit the backdrop. The click is delivered to the widget passed in whatever lies
    // over it, so the stacking needs its own check.
    static void tap(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3)); }

    test::HubHome home;
    // Members are destroyed in reverse order: the window with the root view goes first, then the
    // hub the view was built on, then the home the hub was launched from.
    std::unique_ptr<SessionStore> hub;
    QWidget window;
    RootView *root = nullptr;
    int workingAreasMade = 0;
    QByteArray typed;
};

} // namespace

// The options are read from a view that is never shown and has no screens provided, so they depend
// on neither a visible layer nor a flag.
TEST(RootLayers, EveryScreenHasItsStackingPlacementAndBackdrop) {
    test::HubHome home;
    auto hub = home.launch();
    RootView root(*hub);
    using Kind = LayerPlacement::Kind;
    // One expected line per screen. A scale of 1.0 means the screen appears at its full size,
    // while 0.96 means it grows slightly as it comes in.
    struct Row {
        RootScreen screen;
        double z;
        Kind placement;
        double backdropAlpha; // 0: none
        bool backdropCloses;
        qreal scaleFrom;
    };
    const Row rows[] = {
        {RootScreen::home, 0, Kind::fill, 0, false, 1.0},
        {onboarding, 56, Kind::fill, 0, false, 1.0},
        {coachmarks, 55, Kind::fill, 0, false, 1.0},
        {agentSetup, 54, Kind::centered, 0.4, false, 0.96},
        {toolingSetup, 56, Kind::centered, 0.4, false, 0.96},
        {projectClarify, 52, Kind::centered, 0.35, false, 0.96},
        {projectPrep, 50, Kind::centered, 0.35, false, 0.96},
        {workingArea, 0, Kind::fill, 0, false, 1.0},
        {selfTest, 40, Kind::fill, 0, false, 1.0},
        {topBar, 5, Kind::topCenter, 0, false, 1.0},
        {supervisorSheet, 8, Kind::bottomEdge, 0, false, 1.0},
        {quickSwitcher, 10, Kind::fill, 0, false, 1.0},
        {brainConsole, 20, Kind::centered, 0.25, true, 0.96},
        {supervisor, 22, Kind::centered, 0.25, true, 0.96},
        {launcherEditor, 24, Kind::centered, 0.25, true, 0.96},
        {connector, 26, Kind::centered, 0.25, true, 0.96},
        {recentSessions, 28, Kind::centered, 0.25, true, 0.96},
        {workspaces, 28, Kind::centered, 0.25, true, 0.96},
        {search, 30, Kind::topCenter, 0.2, true, 0.98},
        {afkPeek, 33, Kind::bottomLeading, 0, false, 1.0},
    };
    for (const Row &row : rows) {
        // Puts the screen's key into every failure message of this round, since the checks below
        // look alike for all rows.
        SCOPED_TRACE(RootView::layerKey(row.screen).toStdString());
        const LayerOptions options = root.layerOptions(row.screen);
        EXPECT_EQ(options.z, row.z);
        EXPECT_EQ(options.placement.kind, row.placement);
        EXPECT_EQ(options.insertion.scaleFrom, row.scaleFrom);
        // Has to be fatal: the backdrop is read below, and a row that expects one must not go on
        // without it.
        ASSERT_EQ(options.backdrop.has_value(), row.backdropAlpha > 0);
        if (options.backdrop) {
            // The backdrop sits one step behind its own screen and so still covers screens with
            // lower values: the connector at 26 has its backdrop at 25, in front of the brain
            // console at 20.
            EXPECT_EQ(options.backdrop->z, row.z - 1);
            // The tolerance allows for the rounding when a colour stores its alpha as an integer.
            EXPECT_NEAR(options.backdrop->color.alphaF(), row.backdropAlpha, 0.01);
            EXPECT_EQ(options.backdrop->color.rgb(), qRgb(0, 0, 0));
            // An empty click handler is what makes a backdrop inert: it still dims, but a tap on
            // it closes nothing.
            EXPECT_EQ(static_cast<bool>(options.backdrop->onClick), row.backdropCloses);
        }
    }
    // Equal values: the workspaces lie in front of the recent sessions, the
    // toolchain setup in front of the onboarding.
    EXPECT_GT(root.layerOptions(workspaces).order, root.layerOptions(recentSessions).order);
    // Both have the value 56, so the order field breaks the tie.
    EXPECT_GT(root.layerOptions(toolingSetup).order, root.layerOptions(onboarding).order);
    // The search palette leaves without its scale.
    ASSERT_TRUE(root.layerOptions(search).removal.has_value());
    EXPECT_EQ(root.layerOptions(search).removal->scaleFrom, 1.0);
}

TEST(RootLayers, DockedSheetIsFortyHighCollapsedAndSeventyShortOfTheWindowUpTo560Expanded) {
    EXPECT_EQ(RootView::supervisorSheetHeight(false, 600), 50);
    EXPECT_EQ(RootView::supervisorSheetHeight(false, 900), 50);
    // Expanded, the sheet takes the window height less 70, capped at 560: 600 gives 530, 630 gives
    // exactly 560, and 700 would give 630 but is held at 560. Collapsed, it is 50 at either
    // height.
    EXPECT_EQ(RootView::supervisorSheetHeight(true, 600), 530);
    EXPECT_EQ(RootView::supervisorSheetHeight(true, 630), 560);
    EXPECT_EQ(RootView::supervisorSheetHeight(true, 700), 560);
}

TEST_F(RootViewTest, TheWorkingLayerHoldsTheWorkingAreaAndTheTopBar) {
    // There are two nested stacks: the window's stack holds the working layer as a single entry,
    // and the working area and top bar are layers inside that one.
    EXPECT_EQ(root->windowLayers()->keysBackToFront(), QStringList{"working"});
    EXPECT_EQ(workingKeys(), (QStringList{"workingArea", "topBar"}));
    EXPECT_EQ(workingLayer()->layer("topBar")->geometry().top(), 13);
}

TEST_F(RootViewTest, OpenModalsStackByTheirValuesAndABackdropTapClosesOnlyTheFrontOne) {
    // The connector is opened first on purpose. It still ends up in front, because its value of 26
    // beats the brain console's 20, whatever the order of opening.
    hub->setConnectorVisible(true);
    hub->setBrainConsoleVisible(true);
    EXPECT_EQ(workingKeys(), (QStringList{"workingArea", "topBar", "brainConsole", "connector"}));

    LayerBackdrop *front = workingLayer()->backdrop("connector");
    ASSERT_NE(front, nullptr);
    // Proves that the connector's backdrop is what a real click in the corner would reach,
    // covering the brain console's backdrop as well.
    ASSERT_EQ(workingLayer()->childAt(QPoint(3, 3)), front);
    tap(front);
    EXPECT_FALSE(hub->connectorVisible());
    EXPECT_TRUE(hub->brainConsoleVisible());
    EXPECT_FALSE(workingLayer()->hasLayer("connector"));

    tap(workingLayer()->backdrop("brainConsole"));
    EXPECT_FALSE(hub->brainConsoleVisible());
    EXPECT_EQ(workingKeys(), (QStringList{"workingArea", "topBar"}));
}

TEST_F(RootViewTest, SearchTakesTheTopBarsPlaceUntilItsBackdropIsTapped) {
    hub->setSearchVisible(true);
    // The top bar is taken out of the stack while the search is open, not merely covered by it.
    EXPECT_EQ(workingKeys(), (QStringList{"workingArea", "search"}));
    EXPECT_EQ(workingLayer()->layer("search")->geometry().top(), 5);
    tap(workingLayer()->backdrop("search"));
    EXPECT_FALSE(hub->searchVisible());
    EXPECT_EQ(workingKeys(), (QStringList{"workingArea", "topBar"}));
}

TEST_F(RootViewTest, EscapeClosesTheTopOverlayWhileOneIsOpenAndOtherwiseReachesTheTerminal) {
    // The overlays are opened in an order unlike their stacking, so the presses below show that
    // the value decides: the peek at 33 goes first, then the search at 30, the brain console at 20
    // and the switcher at 10.
    hub->setSwitcherVisible(true);
    hub->setSearchVisible(true);
    hub->afk().setPeekVisible(true);
    hub->setBrainConsoleVisible(true);
    // With the terminal focused, any Escape the root view failed to take would show up in the
    // recorded bytes.
    focusTerminal();

    pressEscape();
    EXPECT_FALSE(hub->afk().peekVisible());
    EXPECT_TRUE(hub->searchVisible());
    pressEscape();
    EXPECT_FALSE(hub->searchVisible());
    EXPECT_TRUE(hub->switcherVisible());
    pressEscape();
    EXPECT_FALSE(hub->brainConsoleVisible());
    pressEscape();
    EXPECT_FALSE(hub->switcherVisible());
    EXPECT_EQ(typed, QByteArray());
    EXPECT_EQ(workingKeys(), (QStringList{"workingArea", "topBar"}));

    focusTerminal();
    pressEscape();
    // With nothing left to close, the same key passes through as the single escape byte.
    EXPECT_EQ(typed, QByteArray("\x1b"));
}

TEST_F(RootViewTest, TheSelfTestCoversTheWorkingLayerInPlaceOfTheTopBarAndTheDockedSheet) {
    hub->afk().setRunning(true);
    EXPECT_EQ(workingKeys(), (QStringList{"workingArea", "topBar", "supervisorSheet"}));
    hub->setSelfTestVisible(true);
    EXPECT_EQ(workingKeys(), (QStringList{"workingArea", "selfTest"}));
    EXPECT_EQ(workingLayer()->layer("selfTest")->geometry(), workingLayer()->rect());
    // The autonomous mode kept running underneath, so the sheet returns from its own flag without
    // being asked for again.
    hub->setSelfTestVisible(false);
    EXPECT_EQ(workingKeys(), (QStringList{"workingArea", "topBar", "supervisorSheet"}));
}

TEST_F(RootViewTest, TheCollapsedSheetsStripIsKeptFreeBelowTheWorkingAreaAndTheExpandedSheetLiesOverIt) {
    // The same pointer is used throughout, so the area must be resized in place. Rebuilding it
    // would end the terminal inside.
    QWidget *area = workingLayer()->layer("workingArea");
    const QRect whole = workingLayer()->rect();
    EXPECT_EQ(area->geometry(), whole);
    hub->afk().setRunning(true);
    // The strip is 50 high, so in a layer 660 high the area shrinks to 610 and the sheet begins at
    // 610, with neither gap nor overlap.
    const int strip = RootView::supervisorSheetHeight(false, whole.height());
    EXPECT_EQ(area->geometry(), whole.adjusted(0, 0, 0, -strip));
    EXPECT_EQ(workingLayer()->layer("supervisorSheet")->geometry().top(), whole.height() - strip);
    // Expanding gives the area its full height back: the sheet now covers it instead of pushing it
    // up, and the terminal is not squeezed into the little that remains.
    hub->setSupervisorSheetExpanded(true);
    EXPECT_EQ(area->geometry(), whole);
    hub->setSupervisorSheetExpanded(false);
    EXPECT_EQ(area->geometry(), whole.adjusted(0, 0, 0, -strip));
    hub->afk().setRunning(false);
    EXPECT_EQ(area->geometry(), whole);
}

TEST_F(RootViewTest, AFlagWhoseScreenIsNotProvidedShowsNothing) {
    // A second view on the same hub, with no factories at all. Both views see the same flags, so
    // any difference between them comes from the provided screens alone.
    RootView bare(*hub);
    bare.resize(980, 660);
    hub->setBrainConsoleVisible(true);
    hub->setOnboardingVisible(true);
    ASSERT_NE(bare.workingLayer(), nullptr);
    EXPECT_EQ(bare.workingLayer()->keysBackToFront(), QStringList());
    EXPECT_EQ(bare.windowLayers()->keysBackToFront(), QStringList{"working"});
    // The same flags show their screens where they are provided.
    EXPECT_TRUE(workingLayer()->hasLayer("brainConsole"));
    EXPECT_EQ(root->windowLayers()->keysBackToFront(), (QStringList{"working", "onboarding"}));
}

TEST_F(RootViewTest, FullWindowScreensLieAboveTheWorkingLayerInTheirOrder) {
    // Onboarding is raised first yet stays in front, as 56 beats the coachmarks' 55.
    hub->setOnboardingVisible(true);
    hub->setCoachmarksVisible(true);
    EXPECT_EQ(root->windowLayers()->keysBackToFront(), (QStringList{"working", "coachmarks", "onboarding"}));
    hub->setOnboardingVisible(false);
    hub->setCoachmarksVisible(false);
    EXPECT_EQ(root->windowLayers()->keysBackToFront(), QStringList{"working"});
}

TEST_F(RootViewTest, TheHomePageReplacesTheWholeWorkingLayerWhichComesBackAfresh) {
    ASSERT_TRUE(hub->homeVisible()); // as at every launch
    // The home flag has been up since launch, but without a home screen the working layer was
    // shown regardless. Providing the screen is enough to make the switch at once.
    root->setScreen(RootScreen::home, [] { return new QLabel(QStringLiteral("home")); });
    EXPECT_EQ(root->workingLayer(), nullptr);
    EXPECT_EQ(root->windowLayers()->keysBackToFront(), QStringList{"home"});

    // With the working layer gone no key of its own is handled here.
    hub->setSearchVisible(true);
    // Sent to the window itself, because the terminal that held the focus has gone with the
    // working layer.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(hub->searchVisible());
    hub->setSearchVisible(false);

    const int made = workingAreasMade;
    hub->setHomeVisible(false);
    ASSERT_NE(root->workingLayer(), nullptr);
    EXPECT_FALSE(root->windowLayers()->hasLayer("home"));
    // Exactly one more working area was made, so the old one was not kept hidden behind the home
    // page.
    EXPECT_EQ(workingAreasMade, made + 1);
}

TEST_F(RootViewTest, DockedSheetRestsOnTheBottomEdgeWhileAutonomousModeRuns) {
    EXPECT_FALSE(workingLayer()->hasLayer("supervisorSheet"));
    hub->afk().setRunning(true);
    QWidget *sheet = workingLayer()->layer("supervisorSheet");
    ASSERT_NE(sheet, nullptr);
    const QSize stack = workingLayer()->size();
    EXPECT_EQ(sheet->geometry(), QRect(0, stack.height() - 50, stack.width(), 50));
    hub->afk().setRunning(false);
    EXPECT_FALSE(workingLayer()->hasLayer("supervisorSheet"));
}

TEST_F(RootViewTest, TheThemeFollowsTheAppearanceAndTheDesktopWhileSystem) {
    std::vector<ColorScheme> changes;
    QObject::connect(root, &RootView::themeChanged, root,
                     [&changes](const Theme &theme) { changes.push_back(theme.scheme()); });
    // The appearance has to be set to system first, or the desktop's scheme would have no effect
    // on the theme.
    hub->setAppearance(AppAppearance::system);
    root->setSystemScheme(ColorScheme::dark);
    EXPECT_EQ(root->theme().scheme(), ColorScheme::dark);
    hub->setAppearance(AppAppearance::light);
    EXPECT_EQ(root->theme().scheme(), ColorScheme::light);
    // With a fixed light appearance, the desktop going light and then dark changes nothing and
    // sends no notice, which is why the list below has three entries.
    root->setSystemScheme(ColorScheme::light);
    root->setSystemScheme(ColorScheme::dark);
    EXPECT_EQ(root->theme().scheme(), ColorScheme::light);
    hub->setAppearance(AppAppearance::dark);
    EXPECT_EQ(root->theme().scheme(), ColorScheme::dark);
    // One notice per change of the scheme in force.
    EXPECT_EQ(changes, (std::vector<ColorScheme>{ColorScheme::dark, ColorScheme::light, ColorScheme::dark}));
}

TEST_F(RootViewTest, SplitKeysSwitchTheStageLayoutWhileTheWorkingLayerShows) {
    // Each press starts from the layout the one before it left, so the order of the rows matters.
    // A split key pressed again returns to single, while the other split key switches directly, as
    // from halfHorizontal to quad in the second row.
    const struct {
        QKeyCombination key;
        SplitLayout layout;
    } presses[] = {
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_D, SplitLayout::halfHorizontal},
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_G, SplitLayout::quad},
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_G, SplitLayout::single},
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_D, SplitLayout::halfHorizontal},
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_D, SplitLayout::single},
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_G, SplitLayout::quad},
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_1, SplitLayout::single},
    };
    for (const auto &press : presses) {
        // Focus returns to the terminal before every press, so that a key the window did not take
        // would be recorded as typed.
        focusTerminal();
        QTest::keyClick(QApplication::focusWidget(), press.key.key(), press.key.keyboardModifiers());
        EXPECT_EQ(hub->split().layout, press.layout) << QKeySequence(press.key).toString().toStdString();
    }
    // The keys belong to the window, not the shell.
    EXPECT_EQ(typed, QByteArray());

    root->setScreen(RootScreen::home, [] { return new QLabel(QStringLiteral("home")); });
    ASSERT_EQ(root->workingLayer(), nullptr);
    QTest::keyClick(&window, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    // The last press left the layout at single. Had the key still been handled, it would now be
    // halfHorizontal.
    EXPECT_EQ(hub->split().layout, SplitLayout::single);
}

TEST_F(RootViewTest, PendingSetupScreensLieOverTheBaseBehindOnboardingWithAnInertDimming) {
    hub->requestAgentSetup(QStringLiteral("Pick an agent tool"), [] {});
    EXPECT_EQ(root->windowLayers()->keysBackToFront(), (QStringList{"working", "agentSetup"}));
    LayerBackdrop *dimming = root->windowLayers()->backdrop("agentSetup");
    ASSERT_NE(dimming, nullptr);
    tap(dimming);
    // The request is still pending after the tap, since this backdrop has no click handler. It
    // takes the dismissal below to end it.
    EXPECT_TRUE(hub->agentSetup().has_value());

    hub->setOnboardingVisible(true);
    EXPECT_EQ(root->windowLayers()->keysBackToFront(), (QStringList{"working", "agentSetup", "onboarding"}));
    hub->dismissAgentSetup();
    EXPECT_EQ(root->windowLayers()->keysBackToFront(), (QStringList{"working", "onboarding"}));
}

// The picker is a sheet in front of everything in the working layer; a click
// beside it leaves it open, and it goes with its flag.
TEST_F(RootViewTest, AgentToolPickerIsASheetInFrontOfTheWorkingLayerThatOnlyItsFlagCloses) {
    // The self test has the highest value used here, 40, so being last in the list means the
    // picker lies in front of that too.
    hub->setSelfTestVisible(true);
    hub->setBrainConsoleVisible(true);
    hub->setCliPickerVisible(true);
    ASSERT_FALSE(workingKeys().isEmpty());
    EXPECT_EQ(workingKeys().last(), QStringLiteral("cliPicker"));
    LayerBackdrop *dimming = workingLayer()->backdrop("cliPicker");
    ASSERT_NE(dimming, nullptr);
    tap(dimming);
    EXPECT_TRUE(hub->cliPickerVisible());
    EXPECT_NE(root->shownScreen(cliPicker), nullptr);

    hub->setCliPickerVisible(false);
    EXPECT_EQ(root->shownScreen(cliPicker), nullptr);
    EXPECT_FALSE(workingKeys().contains(QStringLiteral("cliPicker")));
    // Closing the picker leaves the screens behind it as they were.
    EXPECT_TRUE(hub->brainConsoleVisible());
}

// A close's or a quit's question lies in front of every screen, the home
// page included; one is up at a time, and only going ahead runs what it
// asked about, once.
TEST_F(RootViewTest, TheRunningWorkQuestionIsOneSheetInFrontOfEverything) {
    root->setScreen(RootScreen::home, [] { return new QLabel(QStringLiteral("home")); });
    hub->setHomeVisible(true);
    hub->setOnboardingVisible(true);
    int closes = 0;
    int quits = 0;
    root->ask({QStringLiteral("Close this terminal?"), QStringLiteral("\u201Csleep\u201D is running."),
               QStringLiteral("Close"), [&closes] { ++closes; }});
    // Asked while the first question is open, this one is dropped, not queued: after the first is
    // answered nothing is being asked, and the quit count stays at zero.
    root->ask(
        {QStringLiteral("Quit Korvane?"), QStringLiteral("sleep"), QStringLiteral("Quit"), [&quits] { ++quits; }});
    EXPECT_EQ(root->windowLayers()->keysBackToFront().last(), QStringLiteral("runningWorkQuestion"));
    auto *sheet = qobject_cast<RunningWorkQuestionSheet *>(root->shownScreen(runningWorkQuestion));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->confirmButton()->text(), QStringLiteral("Close")) << "the first question stays";
    tap(root->windowLayers()->backdrop("runningWorkQuestion"));
    EXPECT_TRUE(root->isAsking());

    sheet->confirmButton()->click();
    // The second click stands for a double click. It goes to the same sheet, which must therefore
    // outlive the click that closes the question, and it must not run the action again.
    sheet->confirmButton()->click();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(root->isAsking());
    EXPECT_EQ(root->shownScreen(runningWorkQuestion), nullptr);

    root->ask(
        {QStringLiteral("Quit Korvane?"), QStringLiteral("sleep"), QStringLiteral("Quit"), [&quits] { ++quits; }});
    // The sheet is fetched again because a new question brings its own sheet; the earlier pointer
    // must not be used for it.
    sheet = qobject_cast<RunningWorkQuestionSheet *>(root->shownScreen(runningWorkQuestion));
    ASSERT_NE(sheet, nullptr);
    // Cancelling ends the question without running its action, and leaves the view ready to ask
    // again.
    sheet->cancelButton()->click();
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(root->isAsking());
}
