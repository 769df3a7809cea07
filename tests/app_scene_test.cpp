// The whole application in this process: the hub, the window with its menus
// and root view, the active session's real shell. Menu commands by their
// Linux keys, the harness's notifications, and quitting through the hub.
#include "Models/HarnessReceiver.h"
#include "Models/LauncherStore.h"
#include "Models/SessionStore.h"
#include "Models/TerminalBridge.h"
#include "Services/BrainConsole.h"
#include "Services/HarnessNotifications.h"
#include "Services/NotificationBus.h"
#include "Services/Preferences.h"
#include "Services/QuitOnSignal.h"
#include "Services/ShellQuote.h"
#include "Services/SystemAppearance.h"
#include "Services/VazazManager.h"
#include "Views/AFKPeekView.h"
#include "Views/AppCommands.h"
#include "Views/AppDelegate.h"
#include "Views/AppMenus.h"
#include "Views/AppScene.h"
#include "Views/ArcSidebar.h"
#include "Views/BrainCallRow.h"
#include "Views/BrainConsoleView.h"
#include "Views/CLIPickerView.h"
#include "Views/CapsuleButton.h"
#include "Views/ConnectorView.h"
#include "Views/DeviceLaunchMenu.h"
#include "Views/DevicePaneView.h"
#include "Views/EmptyWorkspacePlaceholder.h"
#include "Views/HomeView.h"
#include "Views/IBeamTerminalView.h"
#include "Views/LauncherEditorView.h"
#include "Views/MainWindow.h"
#include "Views/OnboardingView.h"
#include "Views/PlainTextButton.h"
#include "Views/RootLayout.h"
#include "Views/RootView.h"
#include "Views/SheetTextField.h"
#include "Views/SidebarConnectorButton.h"
#include "Views/SidebarLauncherGrid.h"
#include "Views/StatusPill.h"
#include "Views/TerminalStage.h"
#include "Views/TextCaretRest.h"
#include "Views/ToolingSetupView.h"
#include "Views/TopBar.h"
#include "Views/WorkspacesView.h"

#include "support/FakeAgentTools.h"
#include "support/HubHome.h"
#include "support/LocalDashboardBackend.h"
#include "support/PretendBuiltScreens.h"
#include "support/ProcessWaits.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <csignal>

using namespace korvane;
using korvane::test::waitUntil;

namespace {

// The application launched in a home of the test's own, shown and active,
// with the active session's shell up.
class AppSceneTest : public ::testing::Test {
protected:
    // The two flags are read here, after the constructors of the derived fixtures have set them.
    // The first-run mark is stored before the launch, so the new hub starts with it.
    void SetUp() override {
        // A user past the first run unless a test says otherwise.
        if (onboarded) {
            home.preferences().setBool(SessionStore::kHasOnboarded, true);
        }
        // The store is adjusted while the test still owns it, so the scene is built with the home
        // page already on or off. Once it is moved into the scene it is reached through hub().
        std::unique_ptr<SessionStore> store = home.launch();
        // Every launch opens on the home page; these tests start past it,
        // in the working area, unless a test stays there.
        if (!onHomePage) {
            store->setHomeVisible(false);
        }
        scene = std::make_unique<AppScene>(systemAppearance, std::move(store));
        scene->show();
        scene->window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&scene->window(), korvane::test::scaledDeadline(5000)));
        // On the home page no shell starts until a terminal is shown, so this wait would run out
        // there.
        if (!onHomePage) {
            ASSERT_TRUE(waitUntil([this] { return shellOf(*hub().active()) > 0; }));
        }
    }

    // Called even when the setup failed, hence the check for a scene. It also follows tests that
    // have already shut the hub down by quitting, so a second shutdownAll must do no harm.
    void TearDown() override {
        if (scene) {
            hub().shutdownAll();
        }
    }

    // Needs a scene, so it can be used only after SetUp has created one.
    SessionStore &hub() const { return scene->store(); }

    // Zero stands for a session whose shell has not started; tests wait for a value above zero
    // before they rely on the process.
    static pid_t shellOf(const TerminalViewModel &session) { return session.bridge().shellProcessID(); }
    // The session's terminal view on screen in the window; null when none.
    IBeamTerminalView *shownView(const TerminalViewModel &session) const {
        return IBeamTerminalView::shownIn(scene->window(), session.bridge());
    }

    // Presses a command's first Linux key where the keyboard focus is: in a
    // sheet while one is up, as the window behind it takes no keys.
    void pressKeyOf(AppCommand command) {
        // Takes the first chord of the first key, so the command must have one. A test whose
        // commands may lack a key checks that beforehand.
        const QKeyCombination key = KeyMap::keysFor(command).first()[0];
        QWidget *window = &scene->window();
        // The sheet is made the active window first, so that the focus looked up below is the one
        // inside it.
        if (QWidget *sheet = QApplication::activeModalWidget()) {
            QApplication::setActiveWindow(sheet);
            window = sheet;
        }
        // The focused widget gets the key only if it sits in the chosen window. With no focus, or
        // focus elsewhere, the key goes to the window itself.
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr && focus->window() == window ? focus : window, key.key(),
                        key.keyboardModifiers());
    }

    // Triggers the action without opening the menu, which also serves commands that have no key.
    // The command must have a menu item, as the result is used unchecked.
    void choose(AppCommand command) { findAppMenuAction(*scene->window().menuBar(), command)->trigger(); }

    // The sidebar's button to the web connector sheet, and the sheet it opened.
    void clickConnectorButton() {
        // A fatal assertion leaves only this helper, not the test that called it, so callers check
        // the sheet for themselves afterwards.
        auto *button = scene->window().findChild<SidebarConnectorButton *>();
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    }
    // Looked up anew on each call and null once the sheet is closed. The working layer must exist,
    // which it does not while the home page is up.
    ConnectorView *connectorSheet() const {
        return qobject_cast<ConnectorView *>(
            scene->rootView().workingLayer()->layer(RootView::layerKey(RootScreen::connector)));
    }

    // Both flags take effect in SetUp, so a derived fixture sets them in its constructor; a change
    // in the test body comes too late.
    bool onboarded = true;
    bool onHomePage = false;
    // Members are destroyed in reverse order, so the scene, declared last, goes first, while the
    // home and the appearance it was built with still exist.
    test::HubHome home;
    // No bus was opened under this name, so the connection is not a live one and the desktop's own
    // settings stay out of the test.
    SystemAppearance systemAppearance{QDBusConnection(QStringLiteral("korvane-no-bus")), QPalette()};
    std::unique_ptr<AppScene> scene;
};

// The very first launch.
class AppSceneFirstRun : public AppSceneTest {
protected:
    AppSceneFirstRun() { onboarded = false; }
};

// A launch as the user sees it, on the home page.
class AppSceneOnHomePage : public AppSceneTest {
protected:
    AppSceneOnHomePage() { onHomePage = true; }
};

// The same, with every screen counted as built before the window is made.
class AppSceneWithEveryScreen : public AppSceneTest {
protected:
    // As a member it is constructed before SetUp runs, and so before the menus and the window are
    // made.
    test::PretendBuiltScreens builtScreens;
};

// The same with the workspaces sheet counted as not built, to show what a
// screen's controls do until it is.
class AppSceneWithoutWorkspaces : public AppSceneTest {
protected:
    AppSceneWithoutWorkspaces() {
        // All bits are set and then the one at the index of the workspaces screen is cleared, so
        // exactly one screen counts as not built.
        BuiltScreensTestAccess::set(
            std::bitset<kAppScreenCount>().set().reset(static_cast<size_t>(AppScreen::workspaces)));
    }
    // The setting is static and would outlast the fixture, so it is withdrawn here before other
    // tests in this process run.
    ~AppSceneWithoutWorkspaces() override { BuiltScreensTestAccess::set(std::nullopt); }
};

// The same with the web dashboard's backend set to one of the test's own.
class AppSceneDashboardTest : public AppSceneTest {
protected:
    // The backend's settings have to be in the preferences before the base SetUp launches the hub.
    // The other way round, the hub would start without them.
    void SetUp() override {
        backend.configure(home.preferences());
        AppSceneTest::SetUp();
    }

    test::LocalDashboardBackend backend;
};

} // namespace

TEST_F(AppSceneTest, OpensWithTheActiveSessionsTerminalInFocus) {
    EXPECT_EQ(scene->window().size(), MainWindow::kDefaultSize);
    // The delegate receives the hub when the scene is shown, which SetUp has done by now.
    EXPECT_EQ(scene->delegate().store(), &hub());
    QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus, shownView(*hub().active()));
}

TEST_F(AppSceneOnHomePage, ALaunchOpensOnTheHomePageWhoseTerminalButtonLeadsToTheShell) {
    // The home page is a layer of the whole window. The working layer, which holds the other
    // sheets, does not exist while the page is up.
    auto *homePage =
        qobject_cast<HomeView *>(scene->rootView().windowLayers()->layer(RootView::layerKey(RootScreen::home)));
    ASSERT_NE(homePage, nullptr);
    EXPECT_EQ(scene->rootView().workingLayer(), nullptr);
    EXPECT_EQ(shellOf(*hub().active()), 0) << "no terminal is shown yet";
    QAbstractButton *terminal = homePage->terminalButton();
    ASSERT_NE(terminal, nullptr);
    // A real mouse click at the button's centre, so the event takes the same path as a user's
    // press.
    QTest::mouseClick(terminal, Qt::LeftButton, Qt::NoModifier, terminal->rect().center());
    EXPECT_FALSE(hub().homeVisible());
    EXPECT_NE(scene->rootView().workingLayer(), nullptr);
    // The hub changes its state during the click, but the shell's process and the focus follow
    // later, so both are waited for.
    EXPECT_TRUE(waitUntil([this] { return shellOf(*hub().active()) > 0; }));
    EXPECT_TRUE(waitUntil([this] { return QApplication::focusWidget() == shownView(*hub().active()); }))
        << "the keys go to the terminal that took the page's place";
}

// Each overlay has a flag of its own in the hub, and each row carries the function that reads it.
// Every pass opens and closes its overlay, so the next row starts with it out of the way.
TEST_F(AppSceneWithEveryScreen, EachToggleItemOpensWithItsKeyAndClosesWithItAgain) {
    struct Row {
        const char *item;
        AppCommand command;
        std::function<bool(SessionStore &)> isOn;
    };
    const Row rows[] = {
        {"Recent Sessions…", AppCommand::recentSessions, [](SessionStore &s) { return s.sessionHistoryVisible(); }},
        {"Search Everything…", AppCommand::searchEverything, [](SessionStore &s) { return s.searchVisible(); }},
        {"Quick Switcher", AppCommand::quickSwitcher, [](SessionStore &s) { return s.switcherVisible(); }},
        {"Supervise Terminals…", AppCommand::superviseTerminals, [](SessionStore &s) { return s.afkIntakeVisible(); }},
        {"Supervisor…", AppCommand::supervisor, [](SessionStore &s) { return s.supervisorVisible(); }},
        {"Choose CLI…", AppCommand::chooseCli, [](SessionStore &s) { return s.cliPickerVisible(); }},
        {"Brain Console", AppCommand::brainConsole, [](SessionStore &s) { return s.brainConsoleVisible(); }},
        {"Vazaz: Coach a Window", AppCommand::coachWindow, [](SessionStore &s) { return s.vazaz().active(); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.item);
        // "Supervise Terminals…" and "Supervisor…" have no key and are chosen from the menu
        // instead.
        const bool hasKey = !KeyMap::keysFor(row.command).isEmpty();
        // Fatal, because a toggle that starts switched on would turn both expectations below
        // around.
        ASSERT_FALSE(row.isOn(hub()));
        hasKey ? pressKeyOf(row.command) : choose(row.command);
        EXPECT_TRUE(row.isOn(hub()));
        // Escape is the overlays' while one is open; the item's key closes
        // it all the same.
        hasKey ? pressKeyOf(row.command) : choose(row.command);
        EXPECT_FALSE(row.isOn(hub()));
    }
}

TEST_F(AppSceneTest, TheBrainConsoleKeyShowsTheAppsModelCalls) {
    BrainConsole &log = BrainConsole::shared();
    const QUuid id = log.begin(QStringLiteral("Goal"), QStringLiteral("Is the goal met?"), std::nullopt,
                               QDateTime::currentDateTimeUtc());
    // The log is shared by the whole process and may hold calls from other tests, so the new call
    // is recognized by its id. It is expected at the front of the list.
    ASSERT_TRUE(waitUntil([&] { return !log.calls().isEmpty() && log.calls().first().id == id; }));
    pressKeyOf(AppCommand::brainConsole);
    LayerStack *layers = scene->rootView().workingLayer();
    auto *console = qobject_cast<BrainConsoleView *>(layers->layer(RootView::layerKey(RootScreen::brainConsole)));
    ASSERT_NE(console, nullptr);
    // Fatal, since the next line takes the first row, which must belong to the newest call.
    ASSERT_FALSE(console->builtRows().isEmpty());
    EXPECT_EQ(console->builtRows().first()->call().prompt, QStringLiteral("Is the goal met?"));
    pressKeyOf(AppCommand::brainConsole);
    EXPECT_FALSE(hub().brainConsoleVisible());
    // The shared log outlives this test, so the call is finished rather than left running in it.
    log.finish(id, QStringLiteral("yes"), true, std::nullopt, QDateTime::currentDateTimeUtc());
}

TEST_F(AppSceneTest, PeekAtTerminalOpensThePanelOnTheLoadingRowAndFillsItWithTheSummary) {
    test::FakeAgentFolder tools;
    test::FakeBrain brain(tools);
    brain.addReply({test::resultEnvelope(QStringLiteral("- Idle at the prompt"), 1, 1, 0), 1});
    // Replaces the home's agent tool with a script that hands over to the fake one. The path is
    // quoted in case it holds spaces, and "$@" passes each argument on unchanged.
    home.rewriteTool("claude", "#!/bin/sh\nexec " + shellQuote(brain.path())->toUtf8() + " \"$@\"\n");
    choose(AppCommand::peekTerminal);
    EXPECT_TRUE(hub().afk().peekVisible());
    auto *panel =
        qobject_cast<AFKPeekView *>(scene->rootView().workingLayer()->layer(RootView::layerKey(RootScreen::afkPeek)));
    ASSERT_NE(panel, nullptr);
    // Checked right after the command, before the wait below lets the answer come in.
    EXPECT_TRUE(panel->showsLoadingRow());
    // The answer comes from a real child process, so this wait is given a limit of its own.
    ASSERT_TRUE(waitUntil([&] { return !hub().afk().peekLoading(); }, 20000));
    EXPECT_EQ(hub().afk().peekSummary(), QStringLiteral("- Idle at the prompt"));
    EXPECT_FALSE(panel->showsLoadingRow());
    // The fake was asked just once: opening the panel and filling it are served by the same call.
    EXPECT_EQ(brain.calls().size(), 1);
}

TEST_F(AppSceneTest, TheSidebarsConnectorButtonOpensTheSheetWhichSaysTheDashboardIsNotSetUp) {
    clickConnectorButton();
    EXPECT_TRUE(hub().connectorVisible());
    ConnectorView *sheet = connectorSheet();
    ASSERT_NE(sheet, nullptr);
    // No backend is set in this home. With one configured, as in the dashboard fixture, the same
    // button leads to the sign-in form.
    EXPECT_EQ(sheet->card(), ConnectorView::Card::notConfigured);
    EXPECT_EQ(sheet->findChild<StatusPill *>()->text(), QStringLiteral("Error: Not configured"));
    // Escape goes to whatever has the focus inside the sheet. The layer is gone as soon as the key
    // is handled, so no wait is needed.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(hub().connectorVisible());
    EXPECT_EQ(connectorSheet(), nullptr);
}

TEST_F(AppSceneDashboardTest, EachOpeningOfTheConnectorSheetStartsWithAnEmptyForm) {
    clickConnectorButton();
    ConnectorView *sheet = connectorSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->card(), ConnectorView::Card::signInForm);
    // The form is left in a changed state on purpose, with an address typed and sign-up chosen, so
    // that anything kept from it would show in the next opening.
    sheet->findChild<SheetTextField *>(QStringLiteral("emailField"))->lineEdit()->setText(QStringLiteral("a@b"));
    sheet->findChild<PlainTextButton *>(QStringLiteral("modeSwitch"))->click();
    ASSERT_TRUE(sheet->isSignup());
    sheet->findChild<QAbstractButton *>(QStringLiteral("close"))->click();
    EXPECT_FALSE(hub().connectorVisible());
    EXPECT_EQ(connectorSheet(), nullptr);

    clickConnectorButton();
    // The first sheet's layer was removed on closing, so the old pointer must not be used again.
    sheet = connectorSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->loginEmail(), QString());
    EXPECT_EQ(sheet->findChild<SheetTextField *>(QStringLiteral("emailField"))->lineEdit()->text(), QString());
    EXPECT_FALSE(sheet->isSignup());
    EXPECT_FALSE(sheet->focus().has_value());
    // Opening, typing, switching the mode and closing are all local: not one request has gone to
    // the backend.
    EXPECT_TRUE(backend.http.requests().isEmpty());
}

// The sidebar's add cell opens the tile editor; its tile goes after the
// existing ones and is there for the next launch.
TEST_F(AppSceneTest, TheTileEditorAppendsItsTileLastAndTheNextLaunchReadsItBack) {
    auto *grid = scene->window().findChild<SidebarLauncherGrid *>();
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(grid->addCell()->isVisible());
    // A copy of the tiles, against which each attempt that must add nothing is compared.
    const QList<LauncherTile> before = hub().launcherTiles();
    grid->addCell()->click();
    ASSERT_TRUE(hub().launcherEditorVisible());
    // Fetches the layer at each call, because closing the editor takes its panel away and a stored
    // pointer would not notice.
    auto editor = [this] {
        return qobject_cast<LauncherEditorView *>(
            scene->rootView().workingLayer()->layer(RootView::layerKey(RootScreen::launcherEditor)));
    };
    LauncherEditorView *panel = editor();
    ASSERT_NE(panel, nullptr);
    auto *label = panel->findChild<QLineEdit *>(QStringLiteral("label"));
    auto *command = panel->findChild<QLineEdit *>(QStringLiteral("command"));
    auto *add = panel->findChild<QPushButton *>(QStringLiteral("add"));
    ASSERT_TRUE(label && command && add);
    // A fresh editor has an icon and a tint chosen already; the "chosen" property marks the
    // selected button of each group.
    EXPECT_TRUE(panel->findChild<QWidget *>(QStringLiteral("icon.terminal"))->property("chosen").toBool());
    EXPECT_TRUE(panel->findChild<QWidget *>(QStringLiteral("tint.blue"))->property("chosen").toBool());

    QTest::keyClicks(label, QStringLiteral(" \t "));
    EXPECT_FALSE(add->isEnabled()) << "spaces and tabs alone";
    // Blank only once line breaks count: Add is there but adds nothing.
    label->setText(QStringLiteral("\n"));
    // Fatal, because the case means something only if the line break has survived in the field.
    ASSERT_EQ(panel->label(), QStringLiteral("\n"));
    EXPECT_TRUE(add->isEnabled());
    add->click();
    EXPECT_TRUE(hub().launcherEditorVisible());
    // The very same panel is still up: the refused attempt neither closed it nor opened another.
    EXPECT_EQ(editor(), panel);
    EXPECT_EQ(hub().launcherTiles(), before);

    // The spaces around the name are there to be trimmed: "  Dev server  " is stored as "Dev
    // server".
    label->setText(QStringLiteral("  Dev server  "));
    command->setText(QStringLiteral("npm run dev"));
    // The button's name is a prefix followed by the stored value, so "icon.bolt.fill" gives the
    // tile the icon "bolt.fill".
    panel->findChild<QAbstractButton *>(QStringLiteral("icon.bolt.fill"))->click();
    panel->findChild<QAbstractButton *>(QStringLiteral("tint.gray"))->click();
    EXPECT_TRUE(panel->findChild<QWidget *>(QStringLiteral("tint.gray"))->property("chosen").toBool());
    // One tint at a time: choosing gray has taken the mark from blue.
    EXPECT_FALSE(panel->findChild<QWidget *>(QStringLiteral("tint.blue"))->property("chosen").toBool());
    // Qt tells the main Return key from the keypad's Enter, so both are tried, in each of the two
    // fields.
    for (QLineEdit *field : {label, command}) {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Enter);
    }
    EXPECT_TRUE(hub().launcherEditorVisible()) << "Return adds nothing";
    EXPECT_EQ(hub().launcherTiles(), before);

    add->click();
    EXPECT_FALSE(hub().launcherEditorVisible());
    const QList<LauncherTile> after = hub().launcherTiles();
    ASSERT_EQ(after.size(), before.size() + 1);
    // The first before.size() tiles are unchanged, which proves that the new one was put after
    // them.
    EXPECT_EQ(after.mid(0, before.size()), before);
    EXPECT_EQ(after.last().label, QStringLiteral("Dev server"));
    EXPECT_EQ(after.last().command, QStringLiteral("npm run dev"));
    EXPECT_EQ(after.last().icon, QStringLiteral("bolt.fill"));
    EXPECT_EQ(after.last().tint, QStringLiteral("gray"));
    // Read through a new Preferences object made from the file, so the tiles must have been
    // written out and not just kept in the hub.
    EXPECT_EQ(LauncherStore::load(*Preferences::createWithFile(home.preferencesPath())), after);
    // The grid is looked up at every attempt, so the check still holds if the sidebar replaces it
    // to show the new tile.
    EXPECT_TRUE(waitUntil([this, &after] {
        auto *shown = scene->window().findChild<SidebarLauncherGrid *>();
        return shown != nullptr && shown->tileButtons().size() == after.size();
    }));

    // Each opening starts empty; Escape closes it.
    scene->window().findChild<SidebarLauncherGrid *>()->addCell()->click();
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->label(), QString());
    EXPECT_EQ(editor()->icon(), QStringLiteral("terminal"));
    QLineEdit *field = editor()->findChild<QLineEdit *>(QStringLiteral("label"));
    // The key is sent to the text field, so Escape has to close the editor from inside it.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(hub().launcherEditorVisible());
    EXPECT_EQ(hub().launcherTiles(), after);
}

// The menu item, the sidebar's header button and the empty stage's button
// each open the workspaces sheet.
TEST_F(AppSceneTest, TheWorkspacesControlsOpenTheSheet) {
    // Null while the sheet is closed, so each use below follows a step that opened it.
    auto sheet = [this] {
        return qobject_cast<WorkspacesView *>(
            scene->rootView().workingLayer()->layer(RootView::layerKey(RootScreen::workspaces)));
    };
    QAction *item = findAppMenuAction(*scene->window().menuBar(), AppCommand::workspaces);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isVisible());
    pressKeyOf(AppCommand::workspaces);
    ASSERT_TRUE(hub().workspacesVisible());
    ASSERT_NE(sheet(), nullptr);
    // The name field gets the focus some time after the sheet appears, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == sheet()->findChild<QLineEdit *>("name"); }));
    sheet()->findChild<QAbstractButton *>(QStringLiteral("close"))->click();
    EXPECT_FALSE(hub().workspacesVisible());

    QToolButton *header = scene->window().findChild<ArcSidebar *>()->workspacesButton();
    EXPECT_TRUE(header->isVisible());
    // The key in the tooltip comes from the key map, so a changed shortcut does not break this
    // text.
    EXPECT_EQ(header->toolTip(), QStringLiteral("Workspaces: save/restore all terminals (%1)")
                                     .arg(KeyMap::shortcutText(AppCommand::workspaces)));
    header->click();
    EXPECT_TRUE(hub().workspacesVisible());
    // Closed through the hub so that the sheet is not left open over the stage checked next.
    hub().setWorkspacesVisible(false);

    auto *stage = qobject_cast<TerminalStage *>(scene->window().findChild<RootLayout *>()->stage());
    ASSERT_NE(stage, nullptr);
    // isHidden speaks of the button alone. isVisible would also be false whenever the placeholder
    // around it is not on screen.
    EXPECT_FALSE(stage->emptyWorkspace()->workspacesButton()->isHidden());
}

// Until a screen is built its keys, items and buttons open nothing, so the
// next Escape is the terminal's (in vim, ":wq" must not end up as text).
TEST_F(AppSceneWithoutWorkspaces, ControlsOfScreensNotBuiltOpenNothingAndEscapeReachesTheShell) {
    const AppCommand commands[] = {AppCommand::workspaces};
    for (const AppCommand command : commands) {
        SCOPED_TRACE(static_cast<int>(command));
        QAction *item = findAppMenuAction(*scene->window().menuBar(), command);
        ASSERT_NE(item, nullptr);
        EXPECT_FALSE(item->isVisible());
        // The command is tried in three ways: its hidden item, its key, and a direct call that
        // passes by the menu. A guard in the menu alone would let the last one through.
        item->trigger();
        if (!KeyMap::keysFor(command).isEmpty()) {
            pressKeyOf(command);
        }
        performAppCommand(hub(), command);
    }
    // Checked once after the loop: none of the attempts closes an overlay on purpose, so one that
    // had opened would be noticed here.
    EXPECT_FALSE(hub().anyOverlayVisible());
    EXPECT_FALSE(hub().vazaz().active());

    auto *layout = qobject_cast<RootLayout *>(scene->window().findChild<RootLayout *>());
    ASSERT_NE(layout, nullptr);
    auto *stage = qobject_cast<TerminalStage *>(layout->stage());
    ASSERT_NE(stage, nullptr);
    EXPECT_TRUE(stage->emptyWorkspace()->workspacesButton()->isHidden());
    EXPECT_TRUE(scene->window().findChild<ArcSidebar *>()->workspacesButton()->isHidden());

    // The bridge's time of the last keystroke is the evidence: it moves forward only if Escape
    // gets through to the terminal.
    const QDateTime before = hub().active()->bridge().lastUserKeystrokeAt();
    QWidget *terminal = QApplication::focusWidget();
    // The focus must still be in the terminal after all the attempts; otherwise the key below
    // would test some other widget.
    ASSERT_EQ(terminal, shownView(*hub().active()));
    QTest::keyClick(terminal, Qt::Key_Escape);
    EXPECT_GT(hub().active()->bridge().lastUserKeystrokeAt(), before) << "Escape did not reach the terminal";
}

TEST_F(AppSceneTest, TheChooseCliKeyOpensTheAgentToolPickerAndReturnClosesIt) {
    EXPECT_TRUE(findAppMenuAction(*scene->window().menuBar(), AppCommand::chooseCli)->isVisible());
    pressKeyOf(AppCommand::chooseCli);
    ASSERT_TRUE(hub().cliPickerVisible());
    auto *picker = qobject_cast<CLIPickerView *>(scene->rootView().shownScreen(RootScreen::cliPicker));
    ASSERT_NE(picker, nullptr);
    // Return goes to the picker itself. The hub's flag drops at once, while the screen may leave a
    // little later and is waited for.
    QTest::keyClick(picker, Qt::Key_Return);
    EXPECT_FALSE(hub().cliPickerVisible());
    EXPECT_TRUE(waitUntil([&] { return scene->rootView().shownScreen(RootScreen::cliPicker) == nullptr; }));
}

TEST_F(AppSceneFirstRun, TheOnboardingTakesTheKeysAndFinishingItRecordsTheFirstRun) {
    auto *onboarding = qobject_cast<OnboardingView *>(
        scene->rootView().windowLayers()->layer(RootView::layerKey(RootScreen::onboarding)));
    ASSERT_NE(onboarding, nullptr);
    // The keys below go to the focused widget, so the onboarding must have taken the focus first.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == onboarding; }));
    // Taken before any key is sent; an unchanged value at the end shows that the shell behind the
    // page received none.
    const QDateTime typed = hub().active()->bridge().lastUserKeystrokeAt();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Escape does not close the onboarding. It jumps to the step numbered kSlideCount, from which
    // Return finishes.
    EXPECT_EQ(onboarding->step(), OnboardingView::kSlideCount);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(hub().onboardingVisible());
    EXPECT_TRUE(hub().coachmarksPending());
    EXPECT_EQ(hub().active()->bridge().lastUserKeystrokeAt(), typed) << "no key reached the shell";
    // Read through a new object made from the file, so the mark must have been written for the
    // next launch to find.
    EXPECT_EQ(Preferences::createWithFile(home.preferencesPath())->boolValue(SessionStore::kHasOnboarded), true);
}

TEST_F(AppSceneTest, SearchSwitcherAndRecentSessionKeysShowTheirScreensWithTheFieldFocused) {
    const struct {
        AppCommand command;
        RootScreen screen;
        const char *field; // the widget that takes the keyboard, if any
    } rows[] = {
        {AppCommand::searchEverything, RootScreen::search, "searchField"},
        {AppCommand::quickSwitcher, RootScreen::quickSwitcher, "switcherField"},
        {AppCommand::recentSessions, RootScreen::recentSessions, nullptr},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(RootView::layerKey(row.screen).toStdString());
        pressKeyOf(row.command);
        QWidget *screen = scene->rootView().workingLayer()->layer(RootView::layerKey(row.screen));
        ASSERT_NE(screen, nullptr);
        // The recent sessions screen names no field, so only its presence is checked.
        if (row.field != nullptr) {
            EXPECT_TRUE(waitUntil([&] {
                return QApplication::focusWidget() == screen->findChild<QWidget *>(QString::fromLatin1(row.field));
            }));
        }
        // True means that an overlay was closed. With none left afterwards, the next row's key
        // starts from a clear window.
        EXPECT_TRUE(hub().dismissTopOverlay());
        EXPECT_FALSE(hub().anyOverlayVisible());
    }
}

// The app's text carets blink a while after the last key, then rest, shown,
// as the terminal's cursor does: a caret blinking in an idle window would
// repaint it, web pages and all, for as long as the app stays open.
TEST_F(AppSceneTest, ACaretLeftAloneStopsBlinkingUntilTheNextKey) {
    // Read before the app changes it. The flash time belongs to the whole application, so it shows
    // the state of every Qt caret.
    const int desktopPace = QGuiApplication::styleHints()->cursorFlashTime();
    // With a pace of zero the wait for zero below would succeed at once and prove nothing.
    ASSERT_GT(desktopPace, 0) << "the platform blinks no caret";
    pressKeyOf(AppCommand::searchEverything);
    QWidget *screen = scene->rootView().workingLayer()->layer(RootView::layerKey(RootScreen::search));
    ASSERT_NE(screen, nullptr);
    QWidget *field = screen->findChild<QWidget *>(QStringLiteral("searchField"));
    ASSERT_TRUE(waitUntil([&] { return field != nullptr && QApplication::focusWidget() == field; }));
    // A flash time of zero makes Qt draw the caret steadily. The limit is the blinking period
    // itself plus a margin for a slow machine.
    EXPECT_TRUE(waitUntil([] { return QGuiApplication::styleHints()->cursorFlashTime() == 0; },
                          int(TextCaretRest::kBlinking.count()) + 20000));
    QTest::keyClick(field, Qt::Key_A);
    // A single key restores the earlier pace before keyClick returns, so there is no wait here.
    EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), desktopPace);
}

TEST_F(AppSceneWithEveryScreen, SessionItemsOpenCycleSwitchModesAndCloseWithTheirKeys) {
    TerminalViewModel *first = hub().active();
    pressKeyOf(AppCommand::newTerminal);
    // Fatal, because the next line takes the session at index 1.
    ASSERT_EQ(hub().sessions().size(), 2);
    TerminalViewModel *second = hub().sessions().at(1);
    EXPECT_EQ(hub().activeID(), second->id());
    EXPECT_EQ(second->title(), QStringLiteral("Terminal 2"));
    // The new session's terminal is on screen and has the keys.
    ASSERT_TRUE(waitUntil([&] { return shellOf(*second) > 0; }));
    EXPECT_EQ(QApplication::focusWidget(), shownView(*second));

    // The order wraps around. With two sessions, next goes from index 1 back to 0, and previous
    // goes from 0 to 1.
    pressKeyOf(AppCommand::nextTerminal);
    EXPECT_EQ(hub().activeID(), first->id());
    pressKeyOf(AppCommand::previousTerminal);
    EXPECT_EQ(hub().activeID(), second->id());

    const struct {
        AppCommand command;
        AppMode mode;
    } modes[] = {{AppCommand::goalMode, AppMode::goal},
                 {AppCommand::webMode, AppMode::web},
                 {AppCommand::infinityMode, AppMode::infinity}};
    // Kept to show that a mode key changes the active session only; the other one keeps its mode
    // through all three.
    const AppMode firstMode = first->mode();
    for (const auto &m : modes) {
        pressKeyOf(m.command);
        EXPECT_EQ(second->mode(), m.mode) << rawValue(m.mode).toStdString();
        EXPECT_EQ(first->mode(), firstMode);
    }

    // Noted before the session is closed, since it can no longer be asked for its process
    // afterwards.
    const pid_t secondShell = shellOf(*second);
    pressKeyOf(AppCommand::closeTerminal);
    ASSERT_EQ(hub().sessions().size(), 1);
    EXPECT_EQ(hub().activeID(), first->id());
    // With the event loop running, as in the app: a shell slow to take the
    // hang-up is killed when its grace ends.
    EXPECT_TRUE(waitUntil([&] { return test::processGone(secondShell); }));
}

// In a split, whatever makes a session active gives its terminal the
// keyboard, so the next command runs in the shell the user now looks at.
TEST_F(AppSceneTest, TheActiveSessionsTerminalHasTheKeyboardInASplit) {
    // Three sessions for two panes, so one of them is always out of view. The first is selected
    // before the split is made, so it starts with the keyboard.
    TerminalViewModel *first = hub().active();
    TerminalViewModel *second = hub().newSession();
    TerminalViewModel *third = hub().newSession();
    hub().select(first->id());
    hub().setSplitLayout(SplitLayout::halfHorizontal);
    const auto hasKeys = [this](TerminalViewModel *session) {
        // The view is looked up at each attempt, as a change of panes may bring up another one.
        // The null check keeps a missing view from matching a missing focus.
        return waitUntil([this, session] {
            IBeamTerminalView *view = shownView(*session);
            return view != nullptr && QApplication::focusWidget() == view;
        });
    };
    ASSERT_TRUE(hasKeys(first));

    // A session dropped onto the other pane.
    hub().assignSessionToPane(second->id(), 1);
    EXPECT_EQ(hub().activeID(), second->id());
    EXPECT_TRUE(hasKeys(second)) << "dropped";
    // The next and previous terminal keys, a click on a row, the hub.
    pressKeyOf(AppCommand::previousTerminal);
    EXPECT_TRUE(hasKeys(first)) << "previous";
    hub().select(second->id());
    EXPECT_TRUE(hasKeys(second)) << "selected";
    // Sets the id directly instead of going through select, so the focus must follow the change
    // itself.
    hub().setActiveID(first->id());
    EXPECT_TRUE(hasKeys(first)) << "set by the hub";
    // One not in a pane is shown, as selecting its row shows it.
    pressKeyOf(AppCommand::previousTerminal);
    EXPECT_EQ(hub().activeID(), third->id());
    // The extra output tells the failures apart: focus on another widget, no view on screen, or an
    // index of -1 when the session was put in no pane.
    ASSERT_TRUE(hasKeys(third)) << "cycled onto a session in no pane; focus "
                                << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                                                : "none")
                                << " term " << (shownView(*third) != nullptr) << " panes "
                                << hub().split().paneSessionIDs.indexOf(third->id());
    EXPECT_NE(shownView(*third), nullptr);
    // The third session took pane 0, where the active first one had been; the second stays in pane
    // 1.
    EXPECT_EQ(hub().split().paneSessionIDs, (QList<QUuid>{third->id(), second->id()}));
}

TEST_F(AppSceneTest, HarnessNotificationsActOnTheSessionActiveWhenTheyArrive) {
    NotificationBus &bus = NotificationBus::shared();
    // The result of a post is checked on the next line without a wait, so the receiver has to act
    // before post returns.
    bus.post(QString(harness::korvaneNewSession));
    ASSERT_EQ(hub().sessions().size(), 2);
    // This session stays active for the rest of the test, so every later notification is expected
    // to land in it.
    TerminalViewModel *session = hub().active();
    ASSERT_EQ(session, hub().sessions().at(1));
    ASSERT_TRUE(waitUntil([&] { return shellOf(*session) > 0; }));

    bus.post(QString(harness::korvaneType), QStringLiteral("git status"));
    EXPECT_EQ(session->commandInput(), QStringLiteral("git status"));
    // A payload that is not text acts as the empty text.
    bus.post(QString(harness::korvaneType), 42);
    EXPECT_EQ(session->commandInput(), QString());

    // Raw text goes to the shell unchanged; "\r" is the Return key.
    bus.post(QString(harness::korvaneSendRaw), QStringLiteral("echo raw-$((6*7))\\r"));
    EXPECT_TRUE(waitUntil([&] { return session->bridge().visibleText(40).contains(QStringLiteral("raw-42")); }))
        << session->bridge().visibleText(40).toStdString();

    // No "\r" here: running a command includes the Return. Again 25 appears only once the shell
    // has done the sum.
    bus.post(QString(harness::korvaneRunCommand), QStringLiteral("echo ran-$((5*5))"));
    EXPECT_TRUE(waitUntil([&] { return session->bridge().visibleText(40).contains(QStringLiteral("ran-25")); }))
        << session->bridge().visibleText(40).toStdString();

    bus.post(QString(harness::korvaneSeedTimeline));
    EXPECT_EQ(session->promptTimeline().size(), 6);
    bus.post(QString(harness::korvaneSwitchToGoal));
    EXPECT_EQ(session->mode(), AppMode::goal);
    EXPECT_TRUE(session->goalActive());

    bus.post(QString(harness::korvaneStartAFK));
    // The notification carries no payload, so the instruction and the duration are the receiver's
    // own constants.
    EXPECT_EQ(hub().afk().instruction(), HarnessReceiver::kAFKInstruction);
    EXPECT_EQ(hub().afk().duration(), HarnessReceiver::kAFKDuration);

    // The first session saw none of it.
    TerminalViewModel *first = hub().sessions().at(0);
    EXPECT_TRUE(first->promptTimeline().isEmpty());
    EXPECT_NE(first->mode(), AppMode::goal);
}

namespace {

// Runs the application's event loop until it quits, with a deadline.
int runUntilQuit() {
    // The timer lives only as long as this call, so a deadline left over from one run cannot end a
    // later one.
    QTimer deadline;
    deadline.setSingleShot(true);
    // Exit code 99 tells a run that hit the deadline from a proper quit, which returns 0.
    QObject::connect(&deadline, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
    deadline.start(30000);
    return QApplication::exec();
}

} // namespace

TEST_F(AppSceneTest, ClosingTheLastWindowShutsTheHubDownOnceAndNoShellSurvives) {
    hub().newSession();
    ASSERT_TRUE(waitUntil([this] { return shellOf(*hub().active()) > 0; }));
    // The process ids are collected while the sessions still run, because they are needed after
    // the hub has shut down.
    std::vector<pid_t> shells;
    for (const TerminalViewModel *session : hub().sessions()) {
        if (shellOf(*session) > 0) {
            shells.push_back(shellOf(*session));
        }
    }
    // The first shell is up since SetUp and the second was waited for above; with fewer, the test
    // would not show that every shell ends.
    ASSERT_EQ(shells.size(), 2u);

    QSignalSpy terminated(&scene->delegate(), &AppDelegate::terminated);
    // The close is queued to happen once the event loop runs. Done before exec, it would come too
    // early to end that loop.
    QTimer::singleShot(0, &scene->window(), [this] { scene->window().close(); });
    EXPECT_EQ(runUntilQuit(), 0);
    EXPECT_EQ(terminated.count(), 1);
    EXPECT_TRUE(hub().isShuttingDown());
    for (const pid_t shell : shells) {
        // A process may need a moment to go after the quit, so its end is polled for.
        EXPECT_TRUE(korvane::testing::waitFor([shell] { return test::processGone(shell); })) << shell;
    }
    // A later termination request does not run the shutdown again.
    scene->delegate().applicationWillTerminate();
    // Still one: the second call must notice that the shutdown is done and emit nothing.
    EXPECT_EQ(terminated.count(), 1);
}

TEST_F(AppSceneTest, TerminationSignalQuitsTheSameWay) {
    // Must exist before the signal is raised. Without a handler, SIGTERM would end the test
    // process itself.
    QuitOnSignal quitOnSignal;
    const pid_t shell = shellOf(*hub().active());
    QSignalSpy terminated(&scene->delegate(), &AppDelegate::terminated);
    // Raised from inside the running loop, so that exec is there to be ended by it, as with the
    // closed window.
    QTimer::singleShot(0, qApp, [] { ::raise(SIGTERM); });
    EXPECT_EQ(runUntilQuit(), 0);
    EXPECT_EQ(terminated.count(), 1);
    EXPECT_TRUE(korvane::testing::waitFor([shell] { return test::processGone(shell); }));
}

// Written without the fixture, whose SetUp already shows the scene: here the state before show()
// matters too.
TEST(AppSceneLaunch, ShowingTheWindowRestoresTheSavedDashboardSignIn) {
    test::HubHome home;
    // The dashboard is nowhere to be reached: only the restore is looked at.
    home.preferences().setString(QString::fromLatin1(DashboardEndpoint::kBackendAddressKey),
                                 QStringLiteral("http://127.0.0.1:9"));
    home.preferences().setString(QString::fromLatin1(DashboardEndpoint::kClientKeyKey), QStringLiteral("client-key"));
    // The record must be stored before the launch, so a failure is fatal. Its email is the one the
    // signed-in state below has to carry.
    ASSERT_EQ(home.secrets().storeNow(QString::fromLatin1(RemoteConnector::kSessionAccount),
                                      R"({"refresh":"r-token","email":"dev@example.com","uid":"u-1"})"),
              SecretStatus::Done);

    SystemAppearance systemAppearance{QDBusConnection(QStringLiteral("korvane-no-bus")), QPalette()};
    AppScene scene(systemAppearance, home.launch());
    // Building the scene alone hands the delegate nothing and restores no sign-in; both begin with
    // show().
    EXPECT_EQ(scene.delegate().store(), nullptr);
    EXPECT_EQ(scene.store().remote().auth(), RemoteConnector::AuthState());
    scene.show();
    EXPECT_EQ(scene.delegate().store(), &scene.store());
    // The delegate has the hub at once, but the saved sign-in arrives later and is waited for.
    EXPECT_TRUE(waitUntil([&scene] {
        return scene.store().remote().auth() == RemoteConnector::AuthState::signedIn(QStringLiteral("dev@example.com"));
    }));
    // No fixture cleans up here, so the test ends the hub itself while the scene still exists.
    scene.store().shutdownAll();
}

// The top bar ends with the device launch row; without the simulator tools (as
// on Linux) iOS is offered as unavailable. A missing toolchain brings up its
// card over the whole window, which Escape leaves alone.
TEST_F(AppSceneTest, TheTopBarOffersDevicesAndAMissingToolchainShowsItsCard) {
    auto *bar = qobject_cast<TopBar *>(scene->rootView().workingLayer()->layer(RootView::layerKey(RootScreen::topBar)));
    ASSERT_NE(bar, nullptr);
    DeviceLaunchMenu *row = bar->deviceMenu();
    // It fades in.
    EXPECT_TRUE(waitUntil([&] { return row->isVisible(); }));
    // The iOS button is not hidden when its tools are missing; its tooltip gives the reason
    // instead.
    EXPECT_TRUE(row->menuButton(DeviceTarget::Platform::ios)->isVisible());
    EXPECT_TRUE(row->menuButton(DeviceTarget::Platform::android)->isVisible());
    EXPECT_EQ(row->menuButton(DeviceTarget::Platform::ios)->toolTip(),
              DeviceLaunchMenu::unavailableText(DeviceTarget::Platform::ios));

    const auto kind = ToolingSetup::Kind::androidEmulator;
    // Reason and install command are taken for the same kind, and the card is then compared with
    // what the hub holds.
    hub().presentToolingSetup(kind, ToolingSetup::launchReason(kind), ToolingSetup::installCommandFor(kind), {});
    const QString key = RootView::layerKey(RootScreen::toolingSetup);
    // The card is a layer of the whole window and not of the working area, so it also covers what
    // lies outside that area.
    auto *card = qobject_cast<ToolingSetupView *>(scene->rootView().windowLayers()->layer(key));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->setup(), *hub().toolingSetup());
    // The hub's setup is still there after Escape; the card's skip button is what clears it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(hub().toolingSetup());
    card->skipButton()->click();
    EXPECT_FALSE(hub().toolingSetup());
    // The hub forgets the setup during the click, while the layer may take longer to go.
    EXPECT_TRUE(waitUntil([&] { return !scene->rootView().windowLayers()->hasLayer(key); }));
}

// A device opened from the hub shows in its card as a mirror beside the
// terminal; the mirror's close button takes the pane and its session away.
TEST_F(AppSceneTest, ADeviceSplitShowsTheMirrorInItsCardUntilClosed) {
    // The first two strings differ only in the underscore, so the label check below can tell which
    // of them the card shows.
    const DeviceTarget phone{"Pixel_7", "Pixel 7", DeviceTarget::Platform::android, true};
    hub().openDeviceSplit(phone);
    TerminalViewModel *device = hub().active();
    ASSERT_EQ(device->deviceTarget(), phone);
    DevicePaneView *pane = nullptr;
    // A pane may exist before it is shown, so the search accepts only a visible one and is
    // repeated until it finds it.
    ASSERT_TRUE(waitUntil([&] {
        for (DevicePaneView *candidate : scene->window().findChildren<DevicePaneView *>()) {
            if (candidate->isVisible()) {
                pane = candidate;
            }
        }
        return pane != nullptr;
    }));
    EXPECT_EQ(pane->findChild<QLabel *>(QStringLiteral("deviceName"))->text(), QStringLiteral("Pixel 7"));
    EXPECT_TRUE(pane->isMirroring());
    // Without adb no frame comes; the pane keeps trying meanwhile.
    EXPECT_EQ(pane->shown(), DevicePaneView::Shown::connecting);

    // Copied before closing: the session may be gone afterwards, so the search below compares ids
    // and does not touch the old pointer.
    const QUuid id = device->id();
    pane->findChild<QAbstractButton *>(QStringLiteral("closeButton"))->click();
    EXPECT_TRUE(waitUntil([&] {
        return std::none_of(hub().sessions().cbegin(), hub().sessions().cend(),
                            [&](const TerminalViewModel *s) { return s->id() == id; });
    }));
    // With the mirror's pane gone, the split has gone back to a single pane.
    EXPECT_EQ(hub().split().layout, SplitLayout::single);
}
