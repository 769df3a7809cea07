#include "Views/AppScene.h"

#include "Models/HarnessReceiver.h"
#include "Models/SessionStore.h"
#include "Services/BrainConsole.h"
#include "Services/HarnessEnvironment.h"
#include "Services/HarnessScheduler.h"
#include "Services/RemoteConnector.h"
#include "Services/SystemAppearance.h"
#include "Views/AFKPeekView.h"
#include "Views/AgentSetupView.h"
#include "Views/AppCommands.h"
#include "Views/AppDelegate.h"
#include "Views/AppMenus.h"
#include "Views/ApplicationStyle.h"
#include "Views/BrainConsoleView.h"
#include "Views/CLIPickerView.h"
#include "Views/CoachmarksView.h"
#include "Views/ConnectorView.h"
#include "Views/GlobalSearchView.h"
#include "Views/HomeView.h"
#include "Views/LauncherEditorView.h"
#include "Views/MainWindow.h"
#include "Views/OnboardingView.h"
#include "Views/ProjectClarifyView.h"
#include "Views/ProjectPrepView.h"
#include "Views/QuickSwitcher.h"
#include "Views/RecentSessionsView.h"
#include "Views/RootLayout.h"
#include "Views/RootView.h"
#include "Views/RunningWorkQuestion.h"
#include "Views/SelfTestView.h"
#include "Views/SessionStoreStageHub.h"
#include "Views/SupervisorSheet.h"
#include "Views/SupervisorView.h"
#include "Views/TerminalCard.h"
#include "Views/TerminalStage.h"
#include "Views/TextCaretRest.h"
#include "Views/ToolingSetupView.h"
#include "Views/TopBar.h"
#include "Views/WorkspacesView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>

#include <memory>

namespace korvane {

// A screen built over the hub in the window's theme; it follows later
// changes as every view does, through the application's restyle.
template <typename View>
void AppScene::provideScreen(RootScreen screen) {
    SessionStore *hub = store_.get();
    RootView *root = rootView_;
    rootView_->setScreen(screen, [hub, root]() -> QWidget * { return new View(*hub, root->theme()); });
}

AppScene::AppScene(SystemAppearance &systemAppearance, std::unique_ptr<SessionStore> store, QObject *parent)
    : QObject(parent), store_(store ? std::move(store) : std::make_unique<SessionStore>()),
      delegate_(new AppDelegate(this)), window_(std::make_unique<MainWindow>()) {
    QApplication::setQuitOnLastWindowClosed(true);
    new HarnessReceiver(*store_);
    // A caret left alone stops blinking, as the terminal's cursor does: once
    // a web page joins the window, every blink would draw all of it again.
    new TextCaretRest(TextCaretRest::kBlinking, this);

    rootView_ = new RootView(*store_);
    rootView_->setSystemScheme(systemAppearance.scheme());
    connect(&systemAppearance, &SystemAppearance::schemeChanged, rootView_, &RootView::setSystemScheme);
    // The one way a change of appearance reaches the views: the application's
    // palette, then every view of every window.
    applyApplicationStyle(rootView_->theme());
    connect(rootView_, &RootView::themeChanged, this, [](const Theme &theme) { applyApplicationStyle(theme); });

    // A harness run that types into the terminal window needs its shell,
    // which starts only once its card shows: such a run starts past the home
    // page.
    if (harness::harnessRunDrivesTerminal(harness::processEnvironment())) {
        store_->setHomeVisible(false);
    }
    // The start page, in place of the working area while the hub asks;
    // provided first, so that a launch on the home page builds no working
    // area only to hide it.
    provideScreen<HomeView>(RootScreen::home);
    // The working area: the sidebar beside the stage, where every open
    // session is a card in the hub's split grid.
    SessionStore *hub = store_.get();
    RootView *root = rootView_;
    auto *stageHub = new SessionStoreStageHub(*hub, this);
    rootView_->setScreen(RootScreen::workingArea, [this, hub, root, stageHub] {
        auto *layout = new RootLayout(*hub, hub->defaults(), root->theme());
        auto makeCard = [hub, root](TerminalViewModel &session, QWidget *parent) {
            auto *card = new TerminalCard(session, root->theme().scheme(), parent);
            card->setHub(hub);
            return static_cast<QWidget *>(card);
        };
        auto *stage = new TerminalStage(*stageHub, makeCard);
        layout->setStage(stage);
        stage_ = stage;
        return layout;
    });
    rootView_->setScreen(RootScreen::brainConsole, [hub, root]() -> QWidget * {
        return new BrainConsoleView(*hub, BrainConsole::shared(), root->theme());
    });
    // The docked status sheet of an autonomous run.
    rootView_->setScreen(RootScreen::supervisorSheet, [hub, root]() -> QWidget * {
        return new SupervisorSheet(*hub, BrainConsole::shared(), root->theme());
    });
    rootView_->setScreen(RootScreen::connector,
                         [hub, root]() -> QWidget * { return new ConnectorView(*hub, root->theme()); });
    // The floating top bar: back and forward, search, layouts and devices.
    provideScreen<TopBar>(RootScreen::topBar);
    rootView_->setScreen(RootScreen::toolingSetup, [hub, root]() -> QWidget * {
        if (!hub->toolingSetup()) {
            return nullptr;
        }
        return new ToolingSetupView(*hub, *hub->toolingSetup(), root->theme());
    });
    provideScreen<GlobalSearchView>(RootScreen::search);
    provideScreen<QuickSwitcher>(RootScreen::quickSwitcher);
    provideScreen<RecentSessionsView>(RootScreen::recentSessions);
    provideScreen<LauncherEditorView>(RootScreen::launcherEditor);
    provideScreen<WorkspacesView>(RootScreen::workspaces);
    // Choosing and setting up an agent tool.
    provideScreen<AgentSetupView>(RootScreen::agentSetup);
    provideScreen<CLIPickerView>(RootScreen::cliPicker);
    // The first run.
    provideScreen<OnboardingView>(RootScreen::onboarding);
    provideScreen<CoachmarksView>(RootScreen::coachmarks);
    provideScreen<SupervisorView>(RootScreen::supervisor);
    provideScreen<ProjectClarifyView>(RootScreen::projectClarify);
    provideScreen<ProjectPrepView>(RootScreen::projectPrep);
    // The finished site's self-test, over everything in the working layer.
    provideScreen<SelfTestView>(RootScreen::selfTest);
    provideScreen<AFKPeekView>(RootScreen::afkPeek);
    window_->setWorkingAreaContent(rootView_);

    QPointer<RootView> content = rootView_;
    buildAppMenus(
        *window_->menuBar(), [hub](AppCommand command) { performAppCommand(*hub, command); },
        [content] {
            if (content) {
                content->returnKeyboard();
            }
        });
    connect(window_.get(), &MainWindow::shown, this, &AppScene::windowShown);
    window_->installEventFilter(this);
}

bool AppScene::eventFilter(QObject *watched, QEvent *event) {
    // The user closing the window (its close button, the desktop) quits:
    // while work runs in a terminal that asks first. A close made by the
    // application itself (the quit command, a signal from outside) is not
    // spontaneous and goes through.
    if (watched != window_.get() || event->type() != QEvent::Close || !event->spontaneous()) {
        return QObject::eventFilter(watched, event);
    }
    struct Answer {
        bool asking = true;
        bool closeNow = false;
    };
    auto answer = std::make_shared<Answer>();
    QPointer<MainWindow> window = window_.get();
    RunningWorkQuestion::confirmQuit(window_.get(), *store_, [answer, window] {
        if (answer->asking) {
            answer->closeNow = true; // nothing runs: no question was put
        } else if (window) {
            window->close();
        }
    });
    answer->asking = false;
    if (answer->closeNow) {
        return false;
    }
    event->ignore();
    return true;
}

AppScene::~AppScene() {
    // The window and its views refer to the hub: they go first.
    window_.reset();
}

void AppScene::show() {
    window_->show();
    if (stage_) {
        stage_->layoutNow();
        stage_->focusActiveCard();
    }
}

void AppScene::windowShown() {
    delegate_->setStore(store_.get());
    store_->remote().restoreSession();
}

} // namespace korvane
