/*
 * Turns the hub's flags into stacked layers over a painted gradient. A table gives each screen its
 * stack, stacking value, placement and transitions, and factories, mostly supplied through
 * setScreen(), build the widgets. The hub's change signals lead to sync(), which compares wanted()
 * with the layers that exist and shows or hides the difference. Window-level screens live in one
 * stack for the life of the view; the rest live in a working layer inside it, made when home is
 * not the base and dropped when it is. Screens that keep the keyboard are held and released along
 * with their layers.
 */
#include "Views/RootView.h"

#include "Models/AFKMode.h"
#include "Models/SessionStore.h"
#include "Services/Preferences.h"
#include "Views/AnimatedChange.h"
#include "Views/ModalKeyboard.h"
#include "Views/PreferencesNotice.h"
#include "Views/TerminalStage.h"
#include "Views/VazazPanelController.h"
#include "Views/WindowShortcuts.h"

#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <array>

namespace korvane {

namespace {

// Window screens go in windowLayers_, beside either base; working screens go in workingLayer_ and
// are not synced while home is the base.
enum class Level { window, working };

// One screen's place: which stack, its stacking value, where it sits, how it
// comes and goes, and its dimming backdrop (black at `backdropAlpha`, one
// below the screen) when it has one.
struct ScreenEntry {
    RootScreen screen;
    const char *key;
    Level level;
    double z;
    LayerPlacement placement;
    LayerTransition insertion;
    std::optional<LayerTransition> removal;
    double backdropAlpha; // 0: no backdrop
    bool backdropCloses;  // a tap on the backdrop clears the flag
};

// In declaration order: among equal stacking values a later screen lies in
// front of an earlier one.
const std::vector<ScreenEntry> &screenEntries() {
    // Built once and never changed, so the pointers entryOf() returns stay valid. Whatever depends
    // on the live hub or the window's height cannot be stored here and is filled in by
    // layerOptions(). As an example of equal values, toolingSetup lies in front of onboarding at
    // 56 because it comes later.
    static const std::vector<ScreenEntry> entries = [] {
        using enum RootScreen;
        const LayerTransition fadeScale = LayerTransition::scale(0.96);
        const LayerTransition fade = LayerTransition::opacity();
        const LayerPlacement fill = LayerPlacement::fill();
        const LayerPlacement centered = LayerPlacement::centered();
        return std::vector<ScreenEntry>{
            {home, "home", Level::window, 0, fill, fade, {}, 0, false},
            {onboarding, "onboarding", Level::window, 56, fill, fade, {}, 0, false},
            {coachmarks, "coachmarks", Level::window, 55, fill, fade, {}, 0, false},
            {agentSetup, "agentSetup", Level::window, 54, centered, fadeScale, {}, 0.4, false},
            {toolingSetup, "toolingSetup", Level::window, 56, centered, fadeScale, {}, 0.4, false},
            {projectClarify, "projectClarify", Level::window, 52, centered, fadeScale, {}, 0.35, false},
            {projectPrep, "projectPrep", Level::window, 50, centered, fadeScale, {}, 0.35, false},
            // In front of every screen, as the question of a close or a quit
            // must be; its dimming only keeps clicks from what lies behind.
            {runningWorkQuestion, "runningWorkQuestion", Level::window, 60, centered, fadeScale, {}, 0.25, false},

            {workingArea, "workingArea", Level::working, 0, fill, LayerTransition::none(), {}, 0, false},
            {selfTest, "selfTest", Level::working, 40, fill, fade, {}, 0, false},
            {topBar, "topBar", Level::working, 5, LayerPlacement::topCenter(13), fade, {}, 0, false},
            // Placement filled in by layerOptions: its height follows the hub.
            {supervisorSheet,
             "supervisorSheet",
             Level::working,
             8,
             fill,
             LayerTransition::moveFromBottom(),
             {},
             0,
             false},
            // The switcher brings its own backdrop.
            {quickSwitcher, "quickSwitcher", Level::working, 10, fill, fade, {}, 0, false},
            {brainConsole, "brainConsole", Level::working, 20, centered, fadeScale, {}, 0.25, true},
            {supervisor, "supervisor", Level::working, 22, centered, fadeScale, {}, 0.25, true},
            {launcherEditor, "launcherEditor", Level::working, 24, centered, fadeScale, {}, 0.25, true},
            {connector, "connector", Level::working, 26, centered, fadeScale, {}, 0.25, true},
            {recentSessions, "recentSessions", Level::working, 28, centered, fadeScale, {}, 0.25, true},
            // The same pair of values as the recent sessions, in front of them.
            {workspaces, "workspaces", Level::working, 28, centered, fadeScale, {}, 0.25, true},
            {search, "search", Level::working, 30, LayerPlacement::topCenter(5),
             LayerTransition::scale(0.98, Qt::AlignTop | Qt::AlignHCenter), fade, 0.2, true},
            {afkPeek,
             "afkPeek",
             Level::working,
             33,
             LayerPlacement::bottomLeading(16),
             LayerTransition::moveFromBottom(),
             {},
             0,
             false},
            // A sheet over the whole working layer: only "Done" (or Escape)
            // closes it, not a click beside it.
            {cliPicker, "cliPicker", Level::working, 45, centered, fadeScale, {}, 0.25, false},
        };
    }();
    return entries;
}

const ScreenEntry *entryOf(RootScreen screen) {
    for (const ScreenEntry &entry : screenEntries()) {
        if (entry.screen == screen) {
            return &entry;
        }
    }
    return nullptr;
}

// The index in the table, which breaks ties in stacking value: recentSessions and workspaces both
// have 28, and their orders 17 and 18 put workspaces in front. Moving a row can therefore change
// what covers what.
int declarationOrder(RootScreen screen) {
    const auto &entries = screenEntries();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].screen == screen) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

// Clears the flag that shows a modal: what its backdrop tap does.
void dismiss(SessionStore &store, RootScreen screen) {
    switch (screen) {
    case RootScreen::brainConsole:
        store.setBrainConsoleVisible(false);
        break;
    case RootScreen::supervisor:
        store.setSupervisorVisible(false);
        break;
    case RootScreen::launcherEditor:
        store.setLauncherEditorVisible(false);
        break;
    case RootScreen::connector:
        store.setConnectorVisible(false);
        break;
    case RootScreen::recentSessions:
        store.setSessionHistoryVisible(false);
        break;
    case RootScreen::search:
        store.setSearchVisible(false);
        break;
    case RootScreen::workspaces:
        store.setWorkspacesVisible(false);
        break;
    // Each entry with backdropCloses set needs a case above; a screen that lands here keeps its
    // flag, and the tap does nothing.
    default:
        break;
    }
}

bool holdsKeyboard(RootScreen screen) {
    return std::any_of(kRootScreens.cbegin(), kRootScreens.cend(),
                       [screen](const RootScreenKind &kind) { return kind.screen == screen && kind.holdsKeyboard; });
}

// The working layer's own key in windowLayers_, which must differ from the keys in the table;
// "workingArea" is a screen inside that layer.
const QString kWorkingKey = QStringLiteral("working");

constexpr std::array<AppCommand, 3> kSplitCommands{AppCommand::splitHalf, AppCommand::splitQuad,
                                                   AppCommand::splitSingle};

} // namespace

RootView::RootView(SessionStore &store, QWidget *parent)
    : QWidget(parent), store_(store), windowLayers_(new LayerStack(this)) {
    windowLayers_->setGeometry(rect());
    keyboard_ = new ModalKeyboard(this, [this] { giveKeyboardToShownSession(); });
    screens_[RootScreen::runningWorkQuestion] = [this] { return makeQuestionSheet(); };
    connect(&store_, &SessionStore::changed, this, &RootView::sync);
    connect(&store_.afk(), &AFKMode::changed, this, &RootView::sync);
    // The docked sheet's slot grows and shrinks with its expansion.
    connect(&store_, &SessionStore::supervisorSheetExpandedChanged, this, [this] {
        // relayout() makes the placement functions from layerOptions() run again, which is how the
        // new height reaches both the sheet and the working area.
        if (workingLayer_) {
            workingLayer_->relayout();
            // Expanded, the sheet covers the terminals: it keeps the keys
            // from the hidden ones until it collapses.
            if (QWidget *sheet = workingLayer_->layer(layerKey(RootScreen::supervisorSheet))) {
                // syncLayer() decides about the keyboard only when a layer is made or removed, so
                // a sheet already up is handled here when it expands or collapses.
                if (keepsKeyboard(RootScreen::supervisorSheet)) {
                    keyboard_->hold(sheet, layerOptions(RootScreen::supervisorSheet).z);
                } else {
                    keyboard_->release(sheet);
                }
            }
        }
    });
    sync();
    // A settings file that could not be read is said at once, over everything,
    // and so is every spell of saves that fail.
    PreferencesNotice::createIfDamaged(store_.defaults(), theme(), this);
    new PreferencesSaveFailures(
        store_.defaults(), [this] { return theme(); }, this);
}

RootView::~RootView() = default;

void RootView::warnUnguarded(const QString &reason) {
    new PreferencesNotice(PreferencesNotice::Kind::unguarded,
                          PreferencesNotice::unguardedMessage(store_.defaults().filePath(), reason), theme(), this);
}

void RootView::setScreen(RootScreen screen, ScreenFactory factory) {
    screens_[screen] = std::move(factory);
    // A base or working area provided again is rebuilt with the new view.
    if (screen == RootScreen::workingArea && workingLayer_) {
        // Removed without motion so that sync() finds no such layer and builds one from the new
        // factory; sync() leaves an existing layer's widget as it is.
        workingLayer_->hideLayer(layerKey(screen), Motion::immediate());
    }
    sync();
}

void RootView::setSystemScheme(ColorScheme scheme) {
    if (scheme == systemScheme_) {
        return;
    }
    systemScheme_ = scheme;
    sync();
}

Theme RootView::theme() const {
    // Worked out on every call from the hub's appearance and the last system scheme, so there is
    // no stored theme to refresh; sync() notices a difference through announcedTheme_.
    return Theme(Theme::effectiveScheme(preferredScheme(store_.appearance()), systemScheme_));
}

QString RootView::layerKey(RootScreen screen) {
    const ScreenEntry *entry = entryOf(screen);
    return entry != nullptr ? QString::fromLatin1(entry->key) : QString();
}

// Expanded, 70 points stay free above the sheet until it reaches its limit of 560: a 600-high
// stack gives 530, and from 630 upwards it is 560.
int RootView::supervisorSheetHeight(bool expanded, int height) {
    // Collapsed, the 40-point strip keeps its 10-point inset from the bottom;
    // the sheet lets clicks through where its card is not.
    return expanded ? std::min(height - 70, 560) : 50;
}

// Copies the screen's table row and adds what depends on the hub. The placement functions hold
// pointers to this view or the hub and read them each time they are called, so one set of options
// follows later changes of height and expansion.
LayerOptions RootView::layerOptions(RootScreen screen) const {
    LayerOptions options;
    const ScreenEntry *entry = entryOf(screen);
    if (entry == nullptr) {
        return options;
    }
    options.z = entry->z;
    options.order = declarationOrder(screen);
    options.placement = entry->placement;
    options.insertion = entry->insertion;
    options.removal = entry->removal;
    if (screen == RootScreen::workingArea) {
        // While the sheet is docked and collapsed, the sidebar and the stage
        // end above its strip, so nothing of theirs lies under it; expanded,
        // the sheet lies over them.
        const RootView *root = this;
        options.placement = LayerPlacement::fillTop(
            [root](QSize stack) { return stack.height() - root->reservedForSheet(stack.height()); });
    }
    if (screen == RootScreen::supervisorSheet) {
        SessionStore *store = &store_;
        options.placement = LayerPlacement::bottomEdge(
            [store](QSize stack) { return supervisorSheetHeight(store->supervisorSheetExpanded(), stack.height()); });
    }
    if (entry->backdropAlpha > 0) {
        LayerBackdropOptions backdrop;
        backdrop.color = QColor::fromRgbF(0, 0, 0, entry->backdropAlpha);
        // One below its own screen and above the modals with lower values: connector at 26 gets
        // its backdrop at 25, which dims launcherEditor at 24.
        backdrop.z = entry->z - 1;
        if (entry->backdropCloses) {
            SessionStore *store = &store_;
            backdrop.onClick = [store, screen] { dismiss(*store, screen); };
        }
        options.backdrop = backdrop;
    }
    return options;
}

// Other than zero only for a collapsed sheet that has a factory. sync() and the working area's
// placement both use this value, so they agree on how much room the strip takes.
int RootView::reservedForSheet(int height) const {
    const bool docked = wanted(RootScreen::supervisorSheet) && screens_.contains(RootScreen::supervisorSheet);
    return docked && !store_.supervisorSheetExpanded() ? supervisorSheetHeight(false, height) : 0;
}

// A self test without a factory does not count; otherwise the top bar and the docked sheet would
// give way to a screen that never appears.
bool RootView::selfTestShown() const {
    return wanted(RootScreen::selfTest) && screens_.contains(RootScreen::selfTest);
}

// Answers from the state alone; callers also check that a factory exists. There is no default
// label, so compilers that warn about unhandled enumerators point out a screen missing here.
bool RootView::wanted(RootScreen screen) const {
    const AFKMode &afk = store_.afk();
    switch (screen) {
    case RootScreen::home:
        return store_.homeVisible();
    case RootScreen::workingArea:
        return true;
    case RootScreen::onboarding:
        return store_.onboardingVisible();
    case RootScreen::coachmarks:
        return store_.coachmarksVisible();
    case RootScreen::topBar:
        return !store_.searchVisible() && !selfTestShown();
    case RootScreen::supervisorSheet:
        return afk.isRunning() && !selfTestShown();
    case RootScreen::quickSwitcher:
        return store_.switcherVisible();
    case RootScreen::brainConsole:
        return store_.brainConsoleVisible();
    case RootScreen::supervisor:
        return store_.supervisorVisible();
    case RootScreen::launcherEditor:
        return store_.launcherEditorVisible();
    case RootScreen::connector:
        return store_.connectorVisible();
    case RootScreen::recentSessions:
        return store_.sessionHistoryVisible();
    case RootScreen::search:
        return store_.searchVisible();
    case RootScreen::afkPeek:
        return afk.peekVisible();
    case RootScreen::agentSetup:
        return store_.agentSetup().has_value();
    case RootScreen::toolingSetup:
        return store_.toolingSetup().has_value();
    case RootScreen::projectClarify:
        return store_.projectClarify().has_value();
    case RootScreen::projectPrep:
        return store_.projectPrep().has_value();
    case RootScreen::cliPicker:
        return store_.cliPickerVisible();
    case RootScreen::runningWorkQuestion:
        return question_.has_value();
    case RootScreen::workspaces:
        return store_.workspacesVisible();
    case RootScreen::selfTest:
        return store_.selfTestVisible();
    }
    return false;
}

Motion RootView::motionOf(RootScreen screen) const {
    using namespace MotionDurations;
    switch (screen) {
    case RootScreen::home:
        return Motion::easeOut(homePage);
    case RootScreen::agentSetup:
    case RootScreen::toolingSetup:
    case RootScreen::projectClarify:
    case RootScreen::projectPrep:
        return Motion::easeOut(fullWindowScreen);
    case RootScreen::selfTest:
        return Motion::easeOut(selfTest);
    case RootScreen::topBar:
    case RootScreen::search:
    case RootScreen::afkPeek:
        return Motion::easeOut(searchPalette);
    case RootScreen::quickSwitcher:
        return Motion::easeOut(quickSwitcher);
    case RootScreen::brainConsole:
    case RootScreen::supervisor:
    case RootScreen::launcherEditor:
    case RootScreen::connector:
    case RootScreen::recentSessions:
    case RootScreen::workspaces:
    case RootScreen::cliPicker:
    case RootScreen::runningWorkQuestion:
        return Motion::easeOut(modalPanel);
    // Onboarding and coach marks fade only when whoever sets their flag
    // animates it.
    case RootScreen::onboarding:
    case RootScreen::coachmarks:
        return AnimatedChange::current();
    // The docked sheet and the working area have no animation.
    default:
        return Motion::immediate();
    }
}

// Brings the layers in line with the hub: first the base, then the other screens, then the room
// for the docked sheet, the background and the theme. The base must come first because the working
// screens need workingLayer_, and the room is checked after the screens because it depends on
// which of them came or went.
void RootView::sync() {
    if (syncing_) {
        return; // a layer made during the sync changed the hub; this pass sees it
    }
    syncing_ = true;
    const bool homeShown = wanted(RootScreen::home) && screens_.contains(RootScreen::home);
    const QString homeKey = layerKey(RootScreen::home);
    // The base fades only when one base takes the other's place, not when
    // the window first fills.
    const bool hadBase = windowLayers_->hasLayer(homeKey) || workingLayer_;
    const Motion baseMotion = hadBase ? motionOf(RootScreen::home) : Motion::immediate();
    if (homeShown && !windowLayers_->hasLayer(homeKey)) {
        windowLayers_->showLayer(homeKey, screens_.at(RootScreen::home)(), layerOptions(RootScreen::home), baseMotion);
    } else if (!homeShown && windowLayers_->hasLayer(homeKey)) {
        windowLayers_->hideLayer(homeKey, baseMotion);
    }
    if (homeShown && workingLayer_) {
        windowLayers_->hideLayer(kWorkingKey, baseMotion);
        // Cleared at once though the old layer may still be fading, so the loop below puts nothing
        // more into it; coming back from home builds a new layer and makes its screens afresh.
        workingLayer_ = nullptr;
    } else if (!homeShown && !workingLayer_) {
        workingLayer_ = makeWorkingLayer();
        windowLayers_->showLayer(kWorkingKey, workingLayer_, LayerOptions(), baseMotion);
    }
    for (const ScreenEntry &entry : screenEntries()) {
        if (entry.screen == RootScreen::home) {
            continue;
        }
        const bool show = wanted(entry.screen) && screens_.contains(entry.screen);
        if (entry.level == Level::window) {
            syncLayer(*windowLayers_, entry.screen, show);
        } else if (workingLayer_) {
            syncLayer(*workingLayer_, entry.screen, show);
        }
    }
    if (workingLayer_) {
        // The docked sheet came or went: the working area makes room for its
        // strip or takes the room back.
        const QWidget *area = workingLayer_->layer(layerKey(RootScreen::workingArea));
        const int height = workingLayer_->height();
        // Compares the area's present height with the one it should have, so a relayout runs only
        // when needed: in an 800-high layer, an area of 800 has to become 750 once a collapsed
        // sheet is docked.
        if (area != nullptr && area->height() != height - reservedForSheet(height)) {
            workingLayer_->relayout();
        }
    }
    syncBackground();
    const Theme current = theme();
    // sync() runs on every hub change, so listeners hear of a theme only when it differs from the
    // last one announced.
    if (announcedTheme_ != current) {
        announcedTheme_ = current;
        update();
        emit themeChanged(current);
    }
    syncing_ = false;
}

// Acts only on a difference: a screen already up keeps its widget through later syncs.
void RootView::syncLayer(LayerStack &stack, RootScreen screen, bool show) {
    const QString key = layerKey(screen);
    if (show && !stack.hasLayer(key)) {
        QWidget *content = screens_.at(screen)();
        // A factory may return null; nothing is shown then, and the next sync asks it again.
        if (content != nullptr) {
            stack.showLayer(key, content, layerOptions(screen), motionOf(screen));
            if (keepsKeyboard(screen)) {
                // Full-window screens lie in front of everything in the working layer.
                const double rank = (&stack == windowLayers_ ? 1000.0 : 0.0) + layerOptions(screen).z;
                keyboard_->hold(content, rank);
            }
        }
    } else if (!show && stack.hasLayer(key)) {
        // Fetched before hiding, since the key no longer leads to the widget afterwards, and its
        // hold on the keyboard must still be released.
        QWidget *content = stack.layer(key);
        stack.hideLayer(key, motionOf(screen));
        keyboard_->release(content);
    }
}

void RootView::returnKeyboard() {
    keyboard_->restore();
}

bool RootView::keepsKeyboard(RootScreen screen) const {
    return holdsKeyboard(screen) || (screen == RootScreen::supervisorSheet && store_.supervisorSheetExpanded());
}

void RootView::giveKeyboardToShownSession() {
    if (!workingLayer_) {
        return;
    }
    if (auto *stage = workingLayer_->findChild<TerminalStage *>()) {
        stage->giveKeyboardToActiveCard();
    }
}

bool RootView::sheetInFront() const {
    // While either is up, the Escape handler of the working layer stands back, so Escape does not
    // close an overlay lying behind it.
    return question_.has_value() || shownScreen(RootScreen::cliPicker) != nullptr;
}

QWidget *RootView::shownScreen(RootScreen screen) const {
    const QString key = layerKey(screen);
    const std::array<const LayerStack *, 2> stacks{windowLayers_, workingLayer_.data()};
    for (const LayerStack *stack : stacks) {
        if (stack != nullptr && stack->hasLayer(key)) {
            return stack->layer(key);
        }
    }
    return nullptr;
}

RootView *RootView::of(const QWidget *widget) {
    // findChild() looks below a window and not at the window itself, so a RootView must be a child
    // of one to be found. The widget's own window is tried first; a widget in a separate window,
    // such as a dialog, falls through to the search over the top-level windows.
    if (widget != nullptr) {
        if (auto *root = widget->window()->findChild<RootView *>()) {
            return root;
        }
    }
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *root = top->findChild<RootView *>()) {
            return root;
        }
    }
    return nullptr;
}

void RootView::ask(RunningWorkAsk question) {
    // Only one question at a time: a second one is dropped, and its proceed function is not run.
    if (question_) {
        // The question up stays, with the keyboard.
        keyboard_->restore();
        return;
    }
    question_ = std::move(question);
    // Both the question and its number must be set before sync(), which calls makeQuestionSheet()
    // and so reads them.
    ++questionSerial_;
    sync();
}

QWidget *RootView::makeQuestionSheet() {
    auto *sheet = new RunningWorkQuestionSheet(*question_, theme());
    // The number is copied into the connection, so an old sheet still fading out answers for its
    // own question: an answer with 1 is ignored once question 2 is up.
    const quint64 serial = questionSerial_;
    connect(sheet, &RunningWorkQuestionSheet::answered, this,
            [this, serial](bool proceed) { answer(serial, proceed); });
    return sheet;
}

void RootView::answer(quint64 serial, bool proceed) {
    if (!question_ || serial != questionSerial_) {
        return;
    }
    // Moved out before the question is cleared, and run last: by then question_ is empty and the
    // sheet's layer has been told to go, so the action can ask a new question.
    std::function<void()> then = proceed ? std::move(question_->proceed) : nullptr;
    question_.reset();
    sync();
    if (then) {
        then();
    }
}

LayerStack *RootView::makeWorkingLayer() {
    // Made without a parent; sync() hands it to windowLayers_. The split actions belong to this
    // layer and are deleted with it, so each new layer needs its own.
    auto *layer = new LayerStack;
    // Escape belongs to the overlays only while one is open; otherwise it
    // reaches the terminal.
    SessionStore *store = &store_;
    new EscapeHandler(
        layer, [this, store] { return store->anyOverlayVisible() && !sheetInFront(); },
        [store] { store->dismissTopOverlay(); });
    for (const AppCommand command : kSplitCommands) {
        auto *action = new QAction(layer);
        action->setShortcuts(KeyMap::keysFor(command));
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, command] { applySplitShortcut(command); });
        layer->addAction(action);
    }
    return layer;
}

void RootView::applySplitShortcut(AppCommand command) {
    if (const auto target = splitShortcutTarget(command, store_.split().layout)) {
        store_.setSplitLayout(*target);
    }
}

void RootView::syncBackground() {
    const bool running = store_.afk().isRunning();
    // Compared with the target and not with supervising_, which passes through in-between values;
    // otherwise each sync during a fade would restart it.
    if (running == supervisingTarget_) {
        return;
    }
    supervisingTarget_ = running;
    if (backgroundAnimation_) {
        backgroundAnimation_->stop();
    }
    const Motion motion = Motion::easeInOut(MotionDurations::backgroundCrossFade);
    auto *animation = new QVariantAnimation(this);
    // Starts where the last fade was stopped, so a change at 0.3 goes on from 0.3 without a jump.
    animation->setStartValue(supervising_);
    animation->setEndValue(running ? 1.0 : 0.0);
    animation->setDuration(motion.durationMs);
    animation->setEasingCurve(motion.curve);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        supervising_ = value.toReal();
        update();
    });
    backgroundAnimation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void RootView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const Theme current = theme();
    // The usual gradient is painted in full and the supervising one over it at the fade's opacity,
    // so at 0.4 an opaque supervising gradient makes up 40 percent of the mix.
    painter.fillRect(rect(), current.sidebarGradient().topToBottom(rect()));
    if (supervising_ > 0) {
        painter.setOpacity(std::clamp(supervising_, 0.0, 1.0));
        painter.fillRect(rect(), current.supervisingGradient().topToBottom(rect()));
    }
}

void RootView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The stack is in no layout here, so its size must follow by hand.
    windowLayers_->setGeometry(rect());
}

} // namespace korvane
