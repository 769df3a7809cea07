#pragma once

#include "Models/Motion.h"
#include "Models/SplitLayout.h"
#include "Services/ColorScheme.h"
#include "Services/KeyMap.h"
#include "Views/LayerStack.h"
#include "Views/RunningWorkQuestionSheet.h"
#include "Views/Theme.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QVariantAnimation;

namespace korvane {

class ModalKeyboard;
class SessionStore;
class VazazPanelController;

// The screens the root view maps from the hub's state. Each one shows while
// its flag or record of the hub says so and its view has been provided.
enum class RootScreen {
    // The base: the home page or the working layer, never both.
    home,
    workingArea, // the bottom of the working layer: sidebar beside the stage
    // Full-window screens above the base.
    onboarding,
    coachmarks,
    agentSetup,
    toolingSetup,
    projectClarify,
    projectPrep,
    // Layers of the working layer.
    selfTest,
    topBar,
    supervisorSheet,
    quickSwitcher,
    brainConsole,
    supervisor,
    launcherEditor,
    connector,
    recentSessions,
    workspaces,
    search,
    afkPeek,
    cliPicker, // the agent-tool picker, a sheet over the working layer
    // The question a close or a quit asks while work runs, a sheet over the
    // whole window, home page included.
    runningWorkQuestion,
};

// Every screen, and whether it keeps the keyboard while it is up: typing
// over such a screen never reaches a terminal. The docked status sheet
// keeps it only while expanded over the terminals; the peek panel and the
// top bar leave the terminals taking keys during a run, and the coach marks
// leave them to the shell their first card invites the user to type into.
struct RootScreenKind {
    RootScreen screen;
    bool holdsKeyboard;
};
inline constexpr std::array<RootScreenKind, 22> kRootScreens{{
    {RootScreen::home, false},
    {RootScreen::workingArea, false},
    {RootScreen::onboarding, true},
    {RootScreen::coachmarks, false},
    {RootScreen::agentSetup, true},
    {RootScreen::toolingSetup, true},
    {RootScreen::projectClarify, true},
    {RootScreen::projectPrep, true},
    {RootScreen::selfTest, true},
    {RootScreen::topBar, false},
    {RootScreen::supervisorSheet, false},
    {RootScreen::quickSwitcher, true},
    {RootScreen::brainConsole, true},
    {RootScreen::supervisor, true},
    {RootScreen::launcherEditor, true},
    {RootScreen::connector, true},
    {RootScreen::recentSessions, true},
    {RootScreen::workspaces, true},
    {RootScreen::search, true},
    {RootScreen::afkPeek, false},
    {RootScreen::cliPicker, true},
    {RootScreen::runningWorkQuestion, true},
}};

// The root of the main window. It lays the home page or the working layer at
// the bottom, the full-window screens of setup and planning over them, and,
// inside the working layer, the working area under the top bar, the docked
// autonomous-mode sheet and every panel, palette and modal, each with its
// stacking value, transition, motion and dimmed backdrop. It keeps no state
// of its own but the question a close or a quit puts up while work runs,
// shown as a sheet in front of everything: whenever the hub changes it
// brings the layers in line with the hub's flags. A tap on a modal's
// backdrop clears that modal's flag; Escape closes the hub's top overlay
// while one is open, the working layer shows and no sheet lies in front, and
// the split keys switch the stage's layout.
//
// Screens are provided by the code that builds them (`setScreen`); a flag
// whose screen is not provided shows nothing, and without a home page the
// working layer is the base.
class RootView : public QWidget {
    Q_OBJECT
public:
    using ScreenFactory = std::function<QWidget *()>;

    explicit RootView(SessionStore &store, QWidget *parent = nullptr);
    ~RootView() override;

    // Makes `screen` available; the factory is called for every showing, so
    // each opening starts with fresh view state. Brings the layers in line.
    void setScreen(RootScreen screen, ScreenFactory factory);

    // The scheme of the desktop, used while the appearance is "system".
    void setSystemScheme(ColorScheme scheme);
    // The theme of the window: the appearance's scheme, or the desktop's.
    Theme theme() const;

    // The layer key under which a screen is stacked.
    static QString layerKey(RootScreen screen);
    // The stacking, placement, transitions and backdrop of a screen's layer.
    // The backdrop's tap, where there is one, clears the screen's flag.
    LayerOptions layerOptions(RootScreen screen) const;
    // Whether the hub's state asks for the screen (provided or not).
    bool wanted(RootScreen screen) const;

    // The stack of the base and the full-window screens, and that of the
    // working layer (null while the home page replaces it). For tests and
    // for the screens that need to find their place.
    LayerStack *windowLayers() const { return windowLayers_; }
    LayerStack *workingLayer() const { return workingLayer_; }
    // The shown layer of a screen, in whichever stack it lies; null while it
    // is not shown.
    QWidget *shownScreen(RootScreen screen) const;

    // Puts the question up as a sheet over the window and runs its `proceed`
    // only when the user goes ahead. One question at a time: while one is
    // up, another is not asked and the one up keeps the keyboard.
    void ask(RunningWorkAsk question);
    bool isAsking() const { return question_.has_value(); }
    // The window's root view, found from any widget of it; else the first
    // root view of any window.
    static RootView *of(const QWidget *widget);

    // The height of the docked autonomous-mode sheet in a stack of `height`.
    static int supervisorSheetHeight(bool expanded, int height);

    // Says over everything, until dismissed, that no lock keeps a second copy
    // off the settings file (for `reason`), so one may overwrite this one's
    // settings.
    void warnUnguarded(const QString &reason);

    // Hands the keyboard back to the window's content once something outside
    // it (the menu bar) let it go: the front modal screen, else the shown
    // terminal.
    void returnKeyboard();

public slots:
    // Brings every layer in line with the hub.
    void sync();

signals:
    void themeChanged(const korvane::Theme &theme);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Window coaching: makes the floating panel's controller once.
    void showEvent(QShowEvent *event) override;

private:
    LayerStack *makeWorkingLayer();
    void applySplitShortcut(AppCommand command);
    // The self-test screen covers the working layer: flag set and view there.
    bool selfTestShown() const;
    // The height kept free below the working area for the docked sheet's
    // collapsed strip, in a stack of `height`: none while it is expanded.
    int reservedForSheet(int height) const;
    void syncLayer(LayerStack &stack, RootScreen screen, bool show);
    // Whether the screen keeps the keyboard now (the status sheet only while
    // it is expanded).
    bool keepsKeyboard(RootScreen screen) const;
    // A sheet (the agent-tool picker, a question) lies in front: Escape is
    // its own.
    bool sheetInFront() const;
    QWidget *makeQuestionSheet();
    void answer(quint64 serial, bool proceed);
    // Once the last modal screen goes: the shown terminal, or the web
    // pane's address field, takes the keyboard.
    void giveKeyboardToShownSession();
    void syncBackground();
    Motion motionOf(RootScreen screen) const;

    SessionStore &store_;
    LayerStack *windowLayers_;
    ModalKeyboard *keyboard_ = nullptr;
    QPointer<LayerStack> workingLayer_;
    std::optional<RunningWorkAsk> question_;
    quint64 questionSerial_ = 0;
    std::map<RootScreen, ScreenFactory> screens_;
    ColorScheme systemScheme_ = ColorScheme::light;
    std::optional<Theme> announcedTheme_;
    // How far the supervising gradient covers the sidebar gradient: 0 to 1.
    qreal supervising_ = 0;
    bool supervisingTarget_ = false;
    QPointer<QVariantAnimation> backgroundAnimation_;
    bool syncing_ = false;

    // Window coaching: the floating panel's controller, made when the
    // window is first shown and kept while the window lives.
    std::unique_ptr<VazazPanelController> coachingPanel_;
};

} // namespace korvane
