// Where the keys go in the whole application's window on a private X server,
// pressed through XTest as a person's keys arrive: to the shown terminal
// after every change of the shown session, never past a modal screen to
// the shell behind it, and not into a close that would end running work
// without a question.
#include "Models/ForegroundProgram.h"
#include "Models/ProjectClarify.h"
#include "Models/ProjectPrep.h"
#include "Models/SearchResult.h"
#include "Models/SessionStore.h"
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Models/ToolingSetup.h"
#include "Services/SystemAppearance.h"
#include "Views/AppCommands.h"
#include "Views/AppMenus.h"
#include "Views/AppScene.h"
#include "Views/MainWindow.h"
#include "Views/RootView.h"
#include "Views/RunningWorkQuestionSheet.h"
#include "Views/TabRowView.h"
#include "Views/TerminalCardHost.h"
#include "Views/TerminalStage.h"
#include "Views/TextFields.h"

#include "support/HubHome.h"
#include "support/PretendBuiltScreens.h"
#include "support/TerminalWriteWatch.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStringList>
#include <QTest>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// Xlib's event names are macros that hide Qt's of the same name.
#undef KeyPress
#undef KeyRelease

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>

using namespace korvane;
using korvane::test::HubHome;
using korvane::test::TerminalWriteWatch;
using korvane::test::waitUntil;

namespace {

// Counts the key releases the window's platform windows receive, so a test
// knows when the keys it pressed have all arrived.
class KeyArrivals : public QObject {
public:
    KeyArrivals() { qApp->installEventFilter(this); }
    ~KeyArrivals() override { qApp->removeEventFilter(this); }
    int presses() const { return presses_; }
    int releases() const { return releases_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // The event's type first: Qt also hands the filter events for objects
        // already being destroyed, which must not be touched.
        const QEvent::Type type = event->type();
        if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && watched->isWindowType()) {
            presses_ += type == QEvent::KeyPress ? 1 : 0;
            releases_ += type == QEvent::KeyRelease ? 1 : 0;
        }
        return false;
    }

private:
    int presses_ = 0;
    int releases_ = 0;
};

class X11Input {
public:
    X11Input() : display_(XOpenDisplay(nullptr)) {}
    ~X11Input() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    bool connected() const { return display_ != nullptr; }

    // Presses the keys in order and lets them go in reverse, as a person does.
    void chord(std::initializer_list<KeySym> keys) {
        for (const KeySym key : keys) {
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), True, CurrentTime);
        }
        for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) {
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, *it), False, CurrentTime);
        }
        XSync(display_, False);
    }

    // Types printable ASCII text; a line feed is the Return key.
    void type(const QString &text) {
        for (const QChar character : text) {
            const KeySym symbol = character == u'\n' ? XK_Return : KeySym(character.unicode());
            const KeyCode code = XKeysymToKeycode(display_, symbol);
            const bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != symbol;
            if (shifted) {
                chord({XK_Shift_L, symbol});
            } else {
                chord({symbol});
            }
        }
    }

    void click(QPoint global) {
        XTestFakeMotionEvent(display_, -1, global.x(), global.y(), CurrentTime);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
    }

    // The window that has the server's input focus, where keys go.
    WId focusedWindow() const {
        Window focused = None;
        int revertTo = 0;
        XGetInputFocus(display_, &focused, &revertTo);
        return WId(focused);
    }

    // What a window manager sends when the user closes the window.
    void askToClose(WId window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = Window(window);
        event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, Window(window), False, NoEventMask, &event);
        XSync(display_, False);
    }

private:
    Display *display_;
};

bool contains(const QWidget *outer, const QWidget *inner) {
    return outer != nullptr && inner != nullptr && (outer == inner || outer->isAncestorOf(inner));
}

// The application as a user past the first run and the home page finds it.
class WindowKeyboard : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_TRUE(input.connected());
        home.preferences().setBool(SessionStore::kHasOnboarded, true);
        std::unique_ptr<SessionStore> store = home.launch();
        store->setHomeVisible(false);
        store->setOnboardingVisible(false);
        scene = std::make_unique<AppScene>(appearance, std::move(store));
        scene->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene->window(), korvane::test::scaledDeadline(5000)));
        scene->window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&scene->window(), korvane::test::scaledDeadline(5000)));
        ASSERT_TRUE(shown(hub().active()));
    }

    SessionStore &hub() const { return scene->store(); }
    TerminalStage *stage() const { return scene->window().findChild<TerminalStage *>(); }

    // The session's card shows, its shell runs and every card has landed.
    bool shown(TerminalViewModel *session) const {
        return session != nullptr && waitUntil([&] {
                   TerminalStage *current = stage();
                   TerminalCardHost *card = current != nullptr ? current->card(session->id()) : nullptr;
                   return card != nullptr && card->isVisible() && current->isSettled() &&
                          session->bridge().shellProcessID() > 0;
               });
    }

    TerminalWriteWatch &watch(TerminalViewModel *session) {
        auto &slot = watches[session->id()];
        if (!slot) {
            slot = std::make_unique<TerminalWriteWatch>(session->bridge());
        }
        return *slot;
    }

    // Types the text and waits until the window has received all of it.
    void type(const QString &text) {
        const int before = arrivals.releases();
        const int keys = int(text.size());
        input.type(text);
        ASSERT_TRUE(waitUntil([&] { return arrivals.releases() >= before + keys; }))
            << "keys arrived: " << arrivals.releases() - before << " of " << keys;
        QCoreApplication::processEvents();
    }

    // Presses a chord and waits until it has reached the window. A chord
    // that is a shortcut never arrives as a press of its last key, and one
    // that hands the keyboard to another window (the web page's own) can
    // take its releases there: the first key's press is what is waited for.
    void chord(std::initializer_list<KeySym> keys) {
        const int before = arrivals.presses();
        input.chord(keys);
        ASSERT_TRUE(waitUntil([&] { return arrivals.presses() > before; }));
        QCoreApplication::processEvents();
    }

    // Where the keyboard is, from the focused widget out to the window: what
    // caught it matters more than its class alone.
    static QString focusPath() {
        QStringList path;
        for (const QWidget *widget = QApplication::focusWidget(); widget != nullptr && !widget->isWindow();
             widget = widget->parentWidget()) {
            path.append(QString::fromLatin1(widget->metaObject()->className()) +
                        (widget->objectName().isEmpty() ? QString() : u'#' + widget->objectName()) +
                        (widget->isVisible() ? QString() : QStringLiteral(" (hidden)")));
        }
        return path.isEmpty() ? QStringLiteral("none") : path.join(QStringLiteral(" in "));
    }

    // Typing a line reaches the session's shell.
    ::testing::AssertionResult lineReaches(TerminalViewModel *session, const QString &line, bool staysTerminal = true) {
        if (!shown(session)) {
            return ::testing::AssertionFailure()
                   << "the session's card never showed; " << hub().sessions().size() << " sessions, "
                   << (hub().active() == session ? "active" : "not active") << ", mode "
                   << static_cast<int>(session->mode());
        }
        TerminalWriteWatch &writes = watch(session);
        const qsizetype mark = writes.writes().size();
        type(line + u'\n');
        const QByteArray expected = line.toUtf8() + '\r';
        if (!waitUntil([&] { return writes.since(mark).contains(expected); }, 5000)) {
            return ::testing::AssertionFailure() << "the shell got \"" << writes.since(mark).toStdString()
                                                 << "\"; focus on " << focusPath().toStdString();
        }
        if (staysTerminal && session->mode() != AppMode::infinity) {
            return ::testing::AssertionFailure() << "the card left the terminal";
        }
        return ::testing::AssertionSuccess();
    }

    TabRowView *rowOf(const QUuid &id) const {
        for (TabRowView *row : scene->window().findChildren<TabRowView *>()) {
            if (row->sessionID() == id && row->isVisible()) {
                return row;
            }
        }
        return nullptr;
    }

    // Hands the window the server's input focus, as a window manager would,
    // and waits until the server has given it: Qt may still count the window
    // active while the keys already go elsewhere.
    void reactivate() {
        scene->window().activateWindow();
        ASSERT_TRUE(waitUntil([&] { return input.focusedWindow() == scene->window().winId(); }))
            << "the server's input focus is on window " << input.focusedWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&scene->window(), korvane::test::scaledDeadline(5000)));
    }

    void clickOn(const QWidget *widget) { input.click(widget->mapToGlobal(widget->rect().center())); }

    X11Input input;
    KeyArrivals arrivals;
    HubHome home;
    SystemAppearance appearance;
    std::unique_ptr<AppScene> scene;
    std::map<QUuid, std::unique_ptr<TerminalWriteWatch>> watches;
};

TEST_F(WindowKeyboard, TheShownTerminalHasTheKeyboardAfterEverySwitch) {
    TerminalViewModel *first = hub().active();
    ASSERT_TRUE(lineReaches(first, "echo t0"));

    chord({XK_Control_L, XK_Shift_L, XK_T});
    ASSERT_TRUE(waitUntil([&] { return hub().sessions().size() == 2 && hub().active() != first; }));
    TerminalViewModel *second = hub().active();
    EXPECT_TRUE(lineReaches(second, "echo t1")) << "a new terminal";

    TabRowView *row = rowOf(first->id());
    ASSERT_NE(row, nullptr);
    clickOn(row);
    ASSERT_TRUE(waitUntil([&] { return hub().active() == first; }));
    EXPECT_TRUE(lineReaches(first, "echo t2")) << "a click on the other row";

    chord({XK_Control_L, XK_Next});
    ASSERT_TRUE(waitUntil([&] { return hub().active() == second; }));
    EXPECT_TRUE(lineReaches(second, "echo t3")) << "the next-terminal keys";

    chord({XK_Control_L, XK_Prior});
    ASSERT_TRUE(waitUntil([&] { return hub().active() == first; }));
    EXPECT_TRUE(lineReaches(first, "echo t4")) << "the previous-terminal keys";

    // Web mode hands the keyboard to the address field.
    chord({XK_Alt_L, XK_3});
    ASSERT_TRUE(waitUntil([&] { return first->mode() == AppMode::web; }));
    QLineEdit *address = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (address = qobject_cast<QLineEdit *>(QApplication::focusWidget())) != nullptr;
    })) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    EXPECT_EQ(address->objectName(), QStringLiteral("webAddress"));
    type(QStringLiteral("localhost"));
    EXPECT_EQ(address->text(), QStringLiteral("localhost"));
    chord({XK_Alt_L, XK_1});
    ASSERT_TRUE(waitUntil([&] { return first->mode() == AppMode::infinity; }));
    EXPECT_TRUE(lineReaches(first, "echo t5")) << "back from the web";
}

TEST_F(WindowKeyboard, ClosingASplitPaneLeavesTheKeyboardWithTheOneThatStays) {
    TerminalViewModel *first = hub().active();
    chord({XK_Control_L, XK_Shift_L, XK_T});
    ASSERT_TRUE(waitUntil([&] { return hub().sessions().size() == 2 && hub().active() != first; }));
    TerminalViewModel *second = hub().active();
    chord({XK_Control_L, XK_Shift_L, XK_D});
    ASSERT_TRUE(waitUntil([&] { return hub().split().layout == SplitLayout::halfHorizontal; }));
    ASSERT_TRUE(lineReaches(second, "echo s1"));

    chord({XK_Control_L, XK_Shift_L, XK_W});
    ASSERT_TRUE(waitUntil([&] { return hub().sessions().size() == 1; }));
    EXPECT_EQ(hub().active(), first);
    EXPECT_TRUE(lineReaches(first, "echo s2"));
}

TEST_F(WindowKeyboard, ARelaunchedSessionHasTheKeyboard) {
    TerminalViewModel *first = hub().active();
    first->setTitle(QStringLiteral("Build"));
    chord({XK_Control_L, XK_Shift_L, XK_T});
    ASSERT_TRUE(waitUntil([&] { return hub().sessions().size() == 2; }));
    hub().closeSession(first->id());
    ASSERT_TRUE(waitUntil([&] { return hub().sessions().size() == 1 && !hub().sessionHistory().isEmpty(); }));

    chord({XK_Control_L, XK_Shift_L, XK_R});
    ASSERT_TRUE(waitUntil([&] { return hub().sessionHistoryVisible(); }));
    QWidget *row = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        row = scene->window().findChild<QWidget *>(QStringLiteral("historyRow"));
        return row != nullptr && row->isVisible();
    }));
    const QList<TerminalViewModel *> before = hub().sessions();
    clickOn(row);
    ASSERT_TRUE(waitUntil([&] { return hub().sessions().size() == 2 && !hub().sessionHistoryVisible(); }));
    TerminalViewModel *relaunched = hub().active();
    ASSERT_FALSE(before.contains(relaunched));
    EXPECT_TRUE(lineReaches(relaunched, "echo r1"));
}

// In a split, the session the user picks, however, comes into the focused
// pane and takes the keyboard; a session made active by the application
// alone leaves the keys with a terminal that shows.
TEST_F(WindowKeyboard, ThePickedSessionComesIntoTheFocusedPaneOfASplit) {
    TerminalViewModel *one = hub().active();
    TerminalViewModel *two = hub().newSession();
    TerminalViewModel *three = hub().newSession();
    ASSERT_TRUE(shown(three));
    struct Row {
        const char *name;
        std::function<void()> pick; // picks Terminal 1, hidden behind the split
    };
    const std::vector<Row> rows = {
        {"quick switcher",
         [&] {
             chord({XK_Control_L, XK_Tab});
             ASSERT_TRUE(waitUntil([&] { return hub().switcherVisible(); }));
             ASSERT_TRUE(waitUntil([&] { return qobject_cast<QLineEdit *>(QApplication::focusWidget()) != nullptr; }));
             type(one->title() + u'\n');
         }},
        {"sidebar row",
         [&] {
             TabRowView *row = rowOf(one->id());
             ASSERT_NE(row, nullptr);
             clickOn(row);
         }},
        {"search hit",
         [&] {
             SearchResult hit;
             hit.action = SearchResult::SwitchTo{one->id()};
             hub().runSearchResult(hit);
         }},
        {"back",
         [&] {
             hub().select(one->id());
             hub().select(three->id());
             QWidget *back = scene->window().findChild<QWidget *>(QStringLiteral("chevron.left"));
             ASSERT_NE(back, nullptr);
             clickOn(back);
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        hub().setSplitLayout(SplitLayout::halfHorizontal);
        hub().assignSessionToPane(three->id(), 0);
        hub().assignSessionToPane(two->id(), 1);
        hub().select(three->id());
        ASSERT_TRUE(lineReaches(three, "echo p0"));
        row.pick();
        ASSERT_TRUE(waitUntil([&] { return hub().active() == one; }));
        EXPECT_EQ(hub().split().layout, SplitLayout::halfHorizontal);
        EXPECT_EQ(hub().split().paneSessionIDs.value(0), one->id()) << "into the focused pane";
        EXPECT_EQ(hub().split().paneSessionIDs.value(1), two->id());
        EXPECT_TRUE(lineReaches(one, "echo p1"));
    }

    // As the chat bot or a plan does: the active session changes and the
    // split stays; the keys go on to the terminal that had them.
    hub().assignSessionToPane(three->id(), 0);
    hub().select(three->id());
    ASSERT_TRUE(lineReaches(three, "echo p2"));
    hub().select(one->id());
    ASSERT_TRUE(waitUntil([&] { return hub().active() == one; }));
    EXPECT_FALSE(hub().split().paneSessionIDs.contains(one->id()));
    EXPECT_TRUE(lineReaches(three, "echo p3"));
}

// A menu closed without a choice, or after one that opens no screen, gives
// the keyboard back to the terminal: the menu bar keeps none of it.
TEST_F(WindowKeyboard, AfterAMenuTheKeysGoBackToTheTerminal) {
    TerminalViewModel *session = hub().active();
    ASSERT_TRUE(lineReaches(session, "echo m0"));
    QMenuBar *bar = scene->window().menuBar();
    const auto menuTitled = [bar](const QString &title) -> QAction * {
        for (QAction *action : bar->actions()) {
            if (action->text() == title) {
                return action;
            }
        }
        return nullptr;
    };
    const auto popupShown = [] { return QApplication::activePopupWidget() != nullptr; };
    struct Row {
        const char *name;
        std::function<void()> useMenu;
    };
    const std::vector<Row> rows = {
        {"clicked open, closed with Escape",
         [&] {
             QAction *file = menuTitled(appMenuTitle(AppMenu::file));
             ASSERT_NE(file, nullptr);
             input.click(bar->mapToGlobal(bar->actionGeometry(file).center()));
             ASSERT_TRUE(waitUntil(popupShown));
             chord({XK_Escape});
         }},
        {"an item chosen that opens no screen",
         [&] {
             QAction *edit = menuTitled(appMenuTitle(AppMenu::edit));
             ASSERT_NE(edit, nullptr);
             input.click(bar->mapToGlobal(bar->actionGeometry(edit).center()));
             ASSERT_TRUE(waitUntil(popupShown));
             QMenu *menu = edit->menu();
             QAction *copy = findAppMenuAction(*bar, AppCommand::copy);
             ASSERT_NE(copy, nullptr);
             ASSERT_TRUE(waitUntil([&] { return menu->isVisible() && !menu->actionGeometry(copy).isEmpty(); }));
             input.click(menu->mapToGlobal(menu->actionGeometry(copy).center()));
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        row.useMenu();
        ASSERT_TRUE(waitUntil([&] { return !popupShown(); }));
        EXPECT_TRUE(lineReaches(session, "echo m1"));
        EXPECT_FALSE(popupShown()) << "a letter opened a menu";
        if (QWidget *popup = QApplication::activePopupWidget()) {
            popup->close();
        }
    }
}

// The workspaces sheet lies in front of every other screen: one opened from
// the keys over it closes it first, so the new screen shows and has the
// keys; Escape closes that one and the keys are back with the terminal.
TEST_F(WindowKeyboard, AScreenOpenedFromTheKeysOverWorkspacesTakesItsPlace) {
    test::PretendBuiltScreens built;
    TerminalViewModel *session = hub().active();
    ASSERT_TRUE(lineReaches(session, "echo w0"));
    RootView &root = scene->rootView();
    const auto layerShown = [&root](RootScreen screen) {
        LayerStack *stack = root.workingLayer();
        QWidget *layer = stack != nullptr ? stack->layer(RootView::layerKey(screen)) : nullptr;
        return layer != nullptr && layer->isVisible() ? layer : nullptr;
    };
    struct Row {
        const char *name;
        KeySym key;
        RootScreen screen;
        bool (SessionStore::*isOpen)() const;
    };
    const std::vector<Row> rows = {
        {"recent sessions", XK_R, RootScreen::recentSessions, &SessionStore::sessionHistoryVisible},
        {"brain console", XK_Y, RootScreen::brainConsole, &SessionStore::brainConsoleVisible},
        {"search palette", XK_K, RootScreen::search, &SessionStore::searchVisible},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        chord({XK_Control_L, XK_Shift_L, XK_S});
        ASSERT_TRUE(waitUntil([&] { return layerShown(RootScreen::workspaces) != nullptr; }));
        // Escape on the sheet alone leaves it open: it closes by its own
        // control.
        chord({XK_Escape});
        QTest::qWait(korvane::test::scaledDeadline(300));
        EXPECT_TRUE(hub().workspacesVisible());

        chord({XK_Control_L, XK_Shift_L, row.key});
        ASSERT_TRUE(waitUntil([&] { return (hub().*row.isOpen)(); }));
        EXPECT_TRUE(waitUntil([&] { return !hub().workspacesVisible(); })) << "the sheet stayed in front";
        QWidget *layer = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (layer = layerShown(row.screen)) != nullptr; }));
        EXPECT_TRUE(waitUntil([&] { return contains(layer, QApplication::focusWidget()); }))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");

        chord({XK_Escape});
        ASSERT_TRUE(waitUntil([&] { return !(hub().*row.isOpen)(); }));
        EXPECT_TRUE(waitUntil([&] { return !hub().workspacesVisible(); }));
        EXPECT_TRUE(lineReaches(session, "echo w1"));
    }
}

// Ctrl+Shift+T on the home page opens a terminal and shows it, as the
// page's own New Terminal does: no terminal is made unseen behind it.
TEST_F(WindowKeyboard, ANewTerminalFromTheHomePageLeavesIt) {
    hub().setHomeVisible(true);
    RootView &root = scene->rootView();
    ASSERT_TRUE(waitUntil([&] {
        QWidget *home = root.windowLayers()->layer(RootView::layerKey(RootScreen::home));
        return home != nullptr && home->isVisible();
    }));
    chord({XK_Control_L, XK_Shift_L, XK_T});
    ASSERT_TRUE(waitUntil([&] { return hub().sessions().size() == 2; }));
    EXPECT_TRUE(waitUntil([&] { return !hub().homeVisible(); }));
    EXPECT_TRUE(lineReaches(hub().active(), "echo h1"));
}

// Every screen the root view can show is tried. One that lies over the
// terminals keeps the keyboard while it is up and gives it back to the
// shown terminal when it goes; beside the terminals, they keep taking keys.
TEST_F(WindowKeyboard, NoKeyTypedOverAModalScreenReachesTheShellBehindIt) {
    test::PretendBuiltScreens built;
    TerminalViewModel *session = hub().active();
    ASSERT_TRUE(lineReaches(session, "echo ready"));
    // What the user finds when typing over the screen: the screen (its
    // first field, or itself) has the keys and none reach a terminal; the
    // screen hides the terminals and the keys reach none; or they go on to
    // the shown terminal.
    enum class Keys { kept, reachNoTerminal, reachTerminal };
    struct Row {
        const char *name;
        std::optional<RootScreen> screen; // none: a screen of its own window
        std::function<void(SessionStore &)> open;
        std::function<void(SessionStore &)> close;
        std::function<bool(SessionStore &)> isOpen;
        Keys keys;
        // The keys go into the screen's text field from the start.
        bool typedIntoItsField = false;
    };
    const auto flag = [](void (SessionStore::*set)(bool), bool (SessionStore::*get)() const) {
        return std::make_tuple([set](SessionStore &hub) { (hub.*set)(true); },
                               [set](SessionStore &hub) { (hub.*set)(false); },
                               [get](SessionStore &hub) { return (hub.*get)(); });
    };
    const auto row = [](const char *name, std::optional<RootScreen> screen, auto functions, Keys keys) {
        return Row{name, screen, std::get<0>(functions), std::get<1>(functions), std::get<2>(functions), keys};
    };
    const auto always = [](const char *name, RootScreen screen) {
        return Row{name,
                   screen,
                   [](SessionStore &) {},
                   [](SessionStore &) {},
                   [](SessionStore &) { return false; },
                   Keys::reachTerminal};
    };
    const auto running = [](bool expanded) {
        return std::make_tuple(
            [expanded](SessionStore &hub) {
                hub.afk().setRunning(true);
                hub.setSupervisorSheetExpanded(expanded);
            },
            [](SessionStore &hub) {
                hub.setSupervisorSheetExpanded(false);
                hub.afk().setRunning(false);
            },
            [](SessionStore &hub) { return hub.afk().isRunning(); });
    };
    ProjectClarify clarify;
    clarify.brief = QStringLiteral("A recipe site");
    clarify.questions = {{QUuid::createUuid(), QStringLiteral("Which platform?"), {QStringLiteral("Web")}, false}};
    const std::vector<Row> rows = {
        always("working area", RootScreen::workingArea),
        always("top bar", RootScreen::topBar),
        row("search palette", RootScreen::search, flag(&SessionStore::setSearchVisible, &SessionStore::searchVisible),
            Keys::kept),
        row("quick switcher", RootScreen::quickSwitcher,
            flag(&SessionStore::setSwitcherVisible, &SessionStore::switcherVisible), Keys::kept),
        row("recent sessions", RootScreen::recentSessions,
            flag(&SessionStore::setSessionHistoryVisible, &SessionStore::sessionHistoryVisible), Keys::kept),
        row("workspaces", RootScreen::workspaces,
            flag(&SessionStore::setWorkspacesVisible, &SessionStore::workspacesVisible), Keys::kept),
        row("launcher-tile editor", RootScreen::launcherEditor,
            flag(&SessionStore::setLauncherEditorVisible, &SessionStore::launcherEditorVisible), Keys::kept),
        row("brain console", RootScreen::brainConsole,
            flag(&SessionStore::setBrainConsoleVisible, &SessionStore::brainConsoleVisible), Keys::kept),
        row("supervisor panel", RootScreen::supervisor,
            flag(&SessionStore::setSupervisorVisible, &SessionStore::supervisorVisible), Keys::kept),
        row("connector sheet", RootScreen::connector,
            flag(&SessionStore::setConnectorVisible, &SessionStore::connectorVisible), Keys::kept),
        row("self-test", RootScreen::selfTest, flag(&SessionStore::setSelfTestVisible, &SessionStore::selfTestVisible),
            Keys::kept),
        row("coach marks", RootScreen::coachmarks,
            flag(&SessionStore::setCoachmarksVisible, &SessionStore::coachmarksVisible), Keys::reachTerminal),
        row("onboarding", RootScreen::onboarding,
            flag(&SessionStore::setOnboardingVisible, &SessionStore::onboardingVisible), Keys::kept),
        Row{"intake", std::nullopt, [](SessionStore &hub) { hub.setAfkIntakeVisible(true); },
            [](SessionStore &hub) { hub.setAfkIntakeVisible(false); },
            [](SessionStore &hub) { return hub.afkIntakeVisible(); }, Keys::kept, true},
        row("agent-tool picker", RootScreen::cliPicker,
            flag(&SessionStore::setCliPickerVisible, &SessionStore::cliPickerVisible), Keys::kept),
        // Return answers it with its default, "Cancel", as a close would be.
        Row{"running-work question", RootScreen::runningWorkQuestion,
            [this](SessionStore &) {
                scene->rootView().ask({QStringLiteral("Close this terminal?"),
                                       QStringLiteral("\u201Csleep\u201D is running."), QStringLiteral("Close"),
                                       [] { ADD_FAILURE() << "the question went ahead"; }});
            },
            [this](SessionStore &) {
                if (auto *sheet = qobject_cast<RunningWorkQuestionSheet *>(
                        scene->rootView().shownScreen(RootScreen::runningWorkQuestion))) {
                    sheet->cancelButton()->click();
                }
            },
            [this](SessionStore &) { return scene->rootView().isAsking(); }, Keys::kept},
        row("status sheet, collapsed", RootScreen::supervisorSheet, running(false), Keys::reachTerminal),
        row("status sheet, expanded over the terminals", RootScreen::supervisorSheet, running(true), Keys::kept),
        Row{"peek panel", RootScreen::afkPeek, [](SessionStore &hub) { hub.afk().setPeekVisible(true); },
            [](SessionStore &hub) { hub.afk().setPeekVisible(false); },
            [](SessionStore &hub) { return hub.afk().peekVisible(); }, Keys::reachTerminal},
        // The home page hides the terminals: what is typed on it reaches none.
        row("home page", RootScreen::home, flag(&SessionStore::setHomeVisible, &SessionStore::homeVisible),
            Keys::reachNoTerminal),
        Row{"agent setup", RootScreen::agentSetup,
            [](SessionStore &hub) { hub.requestAgentSetup(QStringLiteral("Choose an agent"), {}); },
            [](SessionStore &hub) { hub.dismissAgentSetup(); },
            [](SessionStore &hub) { return hub.agentSetup().has_value(); }, Keys::kept},
        Row{"toolchain setup", RootScreen::toolingSetup,
            [](SessionStore &hub) {
                const auto kind = ToolingSetup::Kind::androidEmulator;
                hub.presentToolingSetup(kind, ToolingSetup::launchReason(kind), ToolingSetup::installCommandFor(kind),
                                        {});
            },
            [](SessionStore &hub) { hub.setToolingSetup(std::nullopt); },
            [](SessionStore &hub) { return hub.toolingSetup().has_value(); }, Keys::kept},
        Row{"clarifying questions", RootScreen::projectClarify,
            [clarify](SessionStore &hub) { hub.setProjectClarify(clarify); },
            [](SessionStore &hub) { hub.setProjectClarify(std::nullopt); },
            [](SessionStore &hub) { return hub.projectClarify().has_value(); }, Keys::kept},
        Row{"preparation", RootScreen::projectPrep,
            [](SessionStore &hub) { hub.setProjectPrep(ProjectPrep::initial(QStringLiteral("A recipe site"))); },
            [](SessionStore &hub) { hub.setProjectPrep(std::nullopt); },
            [](SessionStore &hub) { return hub.projectPrep().has_value(); }, Keys::kept},
    };
    // A screen the root view can show and this table cannot open would pass
    // unseen.
    for (const RootScreenKind &kind : kRootScreens) {
        EXPECT_TRUE(
            std::any_of(rows.cbegin(), rows.cend(), [&](const Row &each) { return each.screen == kind.screen; }))
            << "no row opens the screen " << RootView::layerKey(kind.screen).toStdString();
    }
    RootView &root = scene->rootView();
    const auto shownLayer = [&root](RootScreen screen) -> QWidget * {
        const QString key = RootView::layerKey(screen);
        for (LayerStack *stack : {root.windowLayers(), root.workingLayer()}) {
            if (stack != nullptr && stack->layer(key) != nullptr && stack->layer(key)->isVisible()) {
                return stack->layer(key);
            }
        }
        return nullptr;
    };
    for (const Row &screen : rows) {
        SCOPED_TRACE(screen.name);
        const bool ownWindow = !screen.screen;
        const bool kept = screen.keys != Keys::reachTerminal;
        TerminalViewModel *behind = hub().active();
        ASSERT_TRUE(shown(behind));
        screen.open(hub());
        QWidget *layer = nullptr;
        if (!ownWindow) {
            ASSERT_TRUE(waitUntil([&] { return (layer = shownLayer(*screen.screen)) != nullptr; }));
            // The screen's first field, or the screen itself, has the keyboard.
            if (screen.keys == Keys::kept) {
                EXPECT_TRUE(waitUntil([&] { return contains(layer, QApplication::focusWidget()); }))
                    << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
            }
        } else {
            QWidget *own = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                QWidget *popup = QApplication::activePopupWidget();
                own = popup != nullptr ? popup : QApplication::activeModalWidget();
                return own != nullptr && own->isVisible();
            }));
            // No window manager on the private server hands the new window
            // the server's input focus: the test does, once it is mapped.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(own, korvane::test::scaledDeadline(5000)));
            own->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(own, korvane::test::scaledDeadline(5000)));
        }

        if (kept) {
            TerminalWriteWatch &writes = watch(behind);
            const qsizetype mark = writes.writes().size();
            type(QStringLiteral("echo X\n"));
            // A screen may type its own line into its terminal (the toolchain
            // setup its install command), late on a slow machine; none of the
            // typed keys may follow.
            const QByteArray after = writes.since(mark);
            EXPECT_FALSE(after.contains("echo") || after.contains('X')) << after.toStdString();
            if (screen.typedIntoItsField) {
                QWidget *field = QApplication::focusWidget();
                ASSERT_TRUE(isTextField(field))
                    << (field != nullptr ? field->metaObject()->className() : "none") << " has the keys";
                const QVariant text = field->property(field->inherits("QLineEdit") ? "text" : "plainText");
                EXPECT_TRUE(text.toString().contains(QStringLiteral("echo X"))) << text.toString().toStdString();
            }
        } else {
            EXPECT_TRUE(lineReaches(behind, "echo beside", false));
        }

        screen.close(hub());
        ASSERT_TRUE(waitUntil([&] { return !screen.isOpen(hub()); }));
        if (!ownWindow && screen.keys != Keys::reachTerminal) {
            const QString key = RootView::layerKey(*screen.screen);
            ASSERT_TRUE(waitUntil([&] {
                return !root.windowLayers()->hasLayer(key) &&
                       !(root.workingLayer() && root.workingLayer()->hasLayer(key));
            }));
        }
        if (ownWindow) {
            reactivate();
        }
        // The keyboard is back with the shown terminal once the screen has
        // gone (a palette's Return may have opened another).
        EXPECT_TRUE(lineReaches(hub().active(), "echo back", false));
    }
}

// When a screen above the terminals goes, Qt hands the keyboard on to the
// next widget that takes it, which can be a button of the shown card (the
// prompt timeline's header, say); a button types nothing, so the keyboard
// goes back to the terminal.
TEST_F(WindowKeyboard, AButtonOfTheCardThatCaughtTheKeyboardGivesItBackWhenAScreenCloses) {
    TerminalViewModel *session = hub().active();
    ASSERT_TRUE(lineReaches(session, "echo before"));
    TerminalCardHost *card = stage()->card(session->id());
    ASSERT_NE(card, nullptr);
    auto *button = new QPushButton(QStringLiteral("chrome"), card);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setGeometry(4, 4, 60, 20);
    button->show();

    hub().setSwitcherVisible(true);
    ASSERT_TRUE(waitUntil([&] { return scene->rootView().shownScreen(RootScreen::quickSwitcher) != nullptr; }));
    button->setFocus(Qt::OtherFocusReason);
    hub().setSwitcherVisible(false);
    ASSERT_TRUE(waitUntil([&] { return scene->rootView().shownScreen(RootScreen::quickSwitcher) == nullptr; }));
    EXPECT_TRUE(lineReaches(session, "echo after"));
    delete button;
}

// The question is a sheet inside the window, whole in sight, with the
// keyboard; Return takes its default, "Cancel", Escape cancels, and closing
// the window while it is up neither loses it nor quits.
TEST_F(WindowKeyboard, ClosingOrQuittingAsksWhileAProgramRunsInATerminal) {
    TerminalViewModel *session = hub().active();
    ASSERT_TRUE(lineReaches(session, "sleep 1000"));
    ASSERT_TRUE(waitUntil([&] { return foregroundProgram(*session) == QStringLiteral("sleep"); }));
    RootView &root = scene->rootView();
    QWidget &window = scene->window();
    const auto question = [&]() -> RunningWorkQuestionSheet * {
        RunningWorkQuestionSheet *sheet = nullptr;
        waitUntil([&] {
            sheet = qobject_cast<RunningWorkQuestionSheet *>(root.shownScreen(RootScreen::runningWorkQuestion));
            return sheet != nullptr && sheet->isVisible() && contains(sheet, QApplication::focusWidget());
        });
        if (sheet != nullptr) {
            // Inside the window, its buttons where a click reaches them.
            EXPECT_EQ(sheet->window(), &window);
            EXPECT_TRUE(window.rect().contains(QRect(sheet->mapTo(&window, QPoint(0, 0)), sheet->size())));
            for (QAbstractButton *button : {sheet->confirmButton(), sheet->cancelButton()}) {
                const QPoint centre = button->mapTo(&window, button->rect().center());
                EXPECT_EQ(window.childAt(centre), button) << button->text().toStdString() << " is covered";
            }
            QList<QString> bar;
            for (QAbstractButton *button : sheet->findChildren<QAbstractButton *>()) {
                bar.append(button->text());
            }
            EXPECT_EQ(bar.size(), 2);
            EXPECT_TRUE(bar.contains(QStringLiteral("Cancel")));
        }
        return sheet;
    };
    const auto gone = [&] { return waitUntil([&] { return !root.isAsking(); }); };
    const auto titled = [](const RunningWorkQuestionSheet *sheet) {
        return sheet->findChild<QLabel *>(QStringLiteral("title"))->text();
    };
    const auto body = [](const RunningWorkQuestionSheet *sheet) {
        return sheet->findChild<QLabel *>(QStringLiteral("body"))->text();
    };

    // Quit asks; Return takes the default, Cancel, and nothing more is typed.
    performAppCommand(hub(), AppCommand::quit);
    RunningWorkQuestionSheet *quitting = question();
    ASSERT_NE(quitting, nullptr);
    EXPECT_EQ(titled(quitting), QStringLiteral("Quit Korvane?"));
    EXPECT_EQ(body(quitting), QStringLiteral("\u201Csleep\u201D is running. Quitting ends it."));
    EXPECT_EQ(quitting->confirmButton()->text(), QStringLiteral("Quit"));
    // Closing the window while it is up keeps the question, and the window.
    input.askToClose(window.winId());
    QTest::qWait(korvane::test::scaledDeadline(300));
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(root.shownScreen(RootScreen::runningWorkQuestion), quitting) << "the question was lost";
    chord({XK_Return});
    ASSERT_TRUE(gone());
    EXPECT_TRUE(window.isVisible());

    // The user's close of the window asks; Escape cancels.
    input.askToClose(window.winId());
    RunningWorkQuestionSheet *closingWindow = question();
    ASSERT_NE(closingWindow, nullptr);
    EXPECT_EQ(titled(closingWindow), QStringLiteral("Quit Korvane?"));
    chord({XK_Escape});
    ASSERT_TRUE(gone());
    EXPECT_TRUE(window.isVisible());

    // Closing the terminal (its key, the menu) asks; Cancel keeps the
    // terminal, Close ends it.
    performAppCommand(hub(), AppCommand::closeTerminal);
    RunningWorkQuestionSheet *closing = question();
    ASSERT_NE(closing, nullptr);
    EXPECT_EQ(titled(closing), QStringLiteral("Close this terminal?"));
    EXPECT_EQ(body(closing), QStringLiteral("\u201Csleep\u201D is running. Closing the terminal ends it."));
    clickOn(closing->cancelButton());
    ASSERT_TRUE(gone());
    EXPECT_TRUE(hub().sessions().contains(session));
    // The keyboard is back with the terminal.
    EXPECT_TRUE(lineReaches(session, "", false));

    hub().newSession();
    ASSERT_TRUE(waitUntil([&] { return hub().sessions().size() == 2; }));
    hub().select(session->id());
    ASSERT_TRUE(shown(session));
    performAppCommand(hub(), AppCommand::closeTerminal);
    closing = question();
    ASSERT_NE(closing, nullptr);
    clickOn(closing->confirmButton());
    EXPECT_TRUE(waitUntil([&] { return hub().sessions().size() == 1; }));
    EXPECT_FALSE(root.isAsking());

    // With nothing running any more, closing the window while a question is
    // up still waits for its answer.
    root.ask({QStringLiteral("Close this terminal?"), QStringLiteral("\u201Csleep\u201D is running."),
              QStringLiteral("Close"), [] {}});
    ASSERT_NE(question(), nullptr);
    input.askToClose(window.winId());
    QTest::qWait(korvane::test::scaledDeadline(300));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(root.isAsking());
    chord({XK_Escape});
    EXPECT_TRUE(gone());
}

TEST_F(WindowKeyboard, ClosesMadeByTheApplicationItselfNeverAsk) {
    TerminalViewModel *session = hub().active();
    chord({XK_Control_L, XK_Shift_L, XK_T});
    ASSERT_TRUE(waitUntil([&] { return hub().sessions().size() == 2; }));
    hub().select(session->id());
    ASSERT_TRUE(lineReaches(session, "sleep 1000"));
    ASSERT_TRUE(waitUntil([&] { return foregroundProgram(*session).has_value(); }));
    // As a run, a goal or the dashboard closes a terminal.
    hub().closeSession(session->id());
    EXPECT_EQ(hub().sessions().size(), 1);
    // With the shell waiting for a command the close key asks nothing.
    chord({XK_Control_L, XK_Shift_L, XK_T});
    ASSERT_TRUE(waitUntil([&] { return hub().sessions().size() == 2; }));
    ASSERT_TRUE(shown(hub().active()));
    chord({XK_Control_L, XK_Shift_L, XK_W});
    EXPECT_TRUE(waitUntil([&] { return hub().sessions().size() == 1; }));
}

} // namespace
