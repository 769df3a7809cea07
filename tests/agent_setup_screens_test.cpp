// Choosing and setting up an agent tool, and the first run: the setup panel,
// the tool picker, the onboarding and the coach marks, over a real hub whose
// tools are fakes in a home of the test's own, on the offscreen platform.
#include "Models/SessionStore.h"
#include "Services/Preferences.h"
#include "Views/AgentSetupView.h"
#include "Views/BreathingBadge.h"
#include "Views/BusyIndicator.h"
#include "Views/CLIPickerView.h"
#include "Views/CoachmarksView.h"
#include "Views/ElidingLabel.h"
#include "Views/LayerBackdrop.h"
#include "Views/LineSpacedText.h"
#include "Views/MaterialCard.h"
#include "Views/OnboardingView.h"
#include "Views/RootView.h"
#include "Views/SheetButton.h"
#include "Views/SymbolLabel.h"
#include "support/ClickEnabled.h"
#include "support/LaunchedHub.h"
#include "support/ManualScheduler.h"
#include "support/PaintLog.h"
#include "support/ProcessWatch.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironment.h"
#include "support/UrlCatcher.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <memory>

using namespace korvane;
using korvane::test::waitUntil;

namespace {

// The setup panel, the picker, the onboarding and the tour all get this one fixed theme from the
// tests, so their colours do not depend on the appearance set on the machine.
const Theme kSetupTheme(ColorScheme::light);

// Hands on the reference that byID gives and makes no copy. Code that wants to alter a provider
// has to copy it first, as found() does.
const CLIProvider &toolNamed(const char *id) {
    return CLIProvider::byID(QString::fromLatin1(id));
}

// Builds one detection for each provider of CLIProvider::all(), in that order, whatever order the
// ids are passed in. detected({"gemini"}, {"claude"}) gives claude as partial without a path,
// codex as neither, and gemini with a path. An id that matches no provider is dropped without a
// word, so a typo here reads as "not installed".
QList<CLIDetection> detected(std::initializer_list<const char *> installed,
                             std::initializer_list<const char *> partial = {}) {
    QList<CLIDetection> detections;
    for (const CLIProvider &provider : CLIProvider::all()) {
        CLIDetection detection{provider, std::nullopt, false};
        for (const char *id : installed) {
            if (provider.id == QLatin1String(id)) {
                // The path is made up. Having a path is what marks a tool as installed in these
                // lists, and a partial install is left without one.
                detection.path = QStringLiteral("/opt/bin/") + provider.binary;
            }
        }
        for (const char *id : partial) {
            // The "or" keeps an earlier match. With partial ids claude and codex, the claude
            // detection turns true at the first id and must not fall back to false when compared
            // with the second.
            detection.partial = detection.partial || provider.id == QLatin1String(id);
        }
        detections.append(detection);
    }
    return detections;
}

// Reduces providers to their ids, so that an order can be compared with a plain list of strings.
QStringList ids(const QList<CLIProvider> &providers) {
    QStringList out;
    for (const CLIProvider &provider : providers) {
        out.append(provider.id);
    }
    return out;
}

// Finds a named descendant at any depth and fails the test when there is none. A function that
// returns a value can't use ASSERT, so the caller still gets the null pointer back. The parent
// must not be null either. Names such as "use" repeat in each row, so look up the row first and
// search inside it.
template <typename T = QWidget>
T *setupChild(const QWidget *parent, const QString &name) {
    T *found = parent->findChild<T *>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

// The names of the tool rows of a screen, top to bottom.
QStringList rowOrder(const QWidget *screen) {
    QStringList order;
    // The search follows the order of child objects, not their positions on screen. It reads as
    // top to bottom as long as a screen adds its rows in the order it lays them out.
    for (const QWidget *row : screen->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^row\\.")))) {
        if (row->parentWidget() != nullptr) {
            // Cuts off the four characters of "row.", so "row.claude" becomes "claude".
            order.append(row->objectName().mid(4));
        }
    }
    return order;
}

using korvane::test::clickEnabled;

// Holds the screens under test next to the hub they are built over. A test either opens the setup
// panel alone with openSetup(), or opens the root view and lets the hub's state bring up the
// layers. The tools are renamed files, so a test changes what is installed first and then triggers
// a recheck or a refresh.
class AgentToolScreensTest : public test::LaunchedHub {
protected:
    void TearDown() override {
        // A test that stopped early may have left the slow shell looping. Without the hold file
        // the shell exits, so nothing keeps waiting for it.
        QFile::remove(hold());
        // The views were built with a reference to the hub, so they go first and the hub last.
        setup.reset();
        root.reset();
        hub.reset();
    }

    // Hides a fake tool from both detections, or brings it back.
    void uninstall(const QString &id) { ASSERT_TRUE(QFile::rename(home.toolPath(id), home.toolPath(id) + ".off")); }
    // Undoes uninstall() and works only after it: the rename fails when the ".off" file is absent
    // or the tool is already in place. A failed ASSERT leaves this helper but not the calling
    // test.
    void reinstall(const QString &id) { ASSERT_TRUE(QFile::rename(home.toolPath(id) + ".off", home.toolPath(id))); }

    // Claude uninstalled, and a login shell that answers nothing for it
    // while the hold file exists: a thorough detection stays running until
    // the test lets it go, while the quick one is done at once.
    void slowDetectionOfClaude() {
        // With the fake tool out of the way, the thorough detection is left to ask the login
        // shell, which is where it can be held up.
        uninstall(QStringLiteral("claude"));
        // The script polls for the hold file every 20 ms, then exits with 1 and prints nothing.
        // The path stands in single quotes in the script, so the home's path must not contain one.
        const QByteArray shell = home.home().toUtf8() + "/slow-shell";
        ASSERT_TRUE(test::writeExecutable(QString::fromUtf8(shell), "#!/bin/sh\nwhile [ -e '" + hold().toUtf8() +
                                                                        "' ]; do sleep 0.02; done\nexit 1\n"));
        // SHELL has to be set before the recheck. No hold file exists at this point, so the script
        // ends at once. A test calls holdDetection() later, just before the refresh it wants to
        // keep running.
        env.set("SHELL", shell);
        hub->recheckAgents();
    }
    QString hold() const { return home.home() + QStringLiteral("/hold"); }
    // Opening the file for writing creates it, and it stays after the QFile closes. The shell
    // tests only for its existence, so it can be empty. Call this before the refresh starts, or
    // the shell may already have answered.
    void holdDetection() {
        QFile file(hold());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The shell notices at its next poll, so the detection ends a little later and not within this
    // call. Wait on isRefreshing() before checking the outcome.
    void releaseDetection() { QFile::remove(hold()); }

    // Shows the panel as a window of its own, without the root view. The fixture owns it, so it
    // outlives the request it was opened for, and a test can still read isRefreshing() after the
    // request has gone. A second call replaces the earlier panel.
    AgentSetupView *openSetup() {
        setup = std::make_unique<AgentSetupView>(*hub, kSetupTheme);
        setup->show();
        return setup.get();
    }
    // Goes through the tool's row because the button has the same name in each row. Call it only
    // for a tool whose row offers "Use": one that isn't installed has an install guide link
    // instead.
    QPushButton *useButton(const char *id) const {
        return setupChild<QPushButton>(setupChild(setup.get(), QStringLiteral("row.") + QLatin1String(id)), "use");
    }

    // The root view with the setup panel and the picker provided.
    void openRoot() {
        // The first-run and home screens are switched off before the root view is built, so that
        // they don't get in the way of the layers provided below.
        hub->setOnboardingVisible(false);
        hub->setHomeVisible(false);
        root = std::make_unique<RootView>(*hub);
        // The factories run later, when a layer is shown, and they keep this plain pointer. The
        // hub must therefore outlive the root view, which the order in TearDown() ensures.
        SessionStore *store = hub.get();
        root->setScreen(RootScreen::agentSetup, [store] { return new AgentSetupView(*store, kSetupTheme); });
        root->setScreen(RootScreen::cliPicker, [store] { return new CLIPickerView(*store, kSetupTheme); });
        root->resize(980, 660);
        root->show();
    }
    // Looks the layer up anew at each call, so a test can compare two results to tell whether the
    // panel was kept or replaced.
    QWidget *setupLayer() const { return root->windowLayers()->layer(RootView::layerKey(RootScreen::agentSetup)); }
    CLIPickerView *openPicker() {
        openRoot();
        hub->setCliPickerVisible(true);
        // The cast gives null when the screen isn't there or is of another type. The wait then
        // runs out and fails, and null is returned, so callers assert on the result before they
        // use it.
        auto *picker = qobject_cast<CLIPickerView *>(root->shownScreen(RootScreen::cliPicker));
        // The sheet is live once it has come in.
        EXPECT_TRUE(waitUntil([picker] { return picker != nullptr && picker->isVisible(); }));
        return picker;
    }

    // Carries the SHELL setting made by slowDetectionOfClaude().
    test::ScopedEnvironment env;
    std::unique_ptr<AgentSetupView> setup;
    std::unique_ptr<RootView> root;
};

} // namespace

// Checks the rule on plain data, without a hub. The preferred tool wins if it has a path,
// otherwise the first in list order that has one. With codex and gemini installed and claude
// preferred, the pick is codex. With claude and codex only partial, both are passed over and
// gemini is picked.
TEST(AgentSetupRules, TheAutomaticPickPrefersTheSelectedToolThenTheFirstInstalled) {
    const struct {
        const char *name;
        QList<CLIDetection> detections;
        const char *preferred;
        const char *expected; // nullptr: no pick
    } rows[] = {
        {"preferred installed", detected({"claude", "gemini"}), "gemini", "gemini"},
        {"preferred missing", detected({"codex", "gemini"}), "claude", "codex"},
        {"none installed", detected({}), "claude", nullptr},
        {"a partial install is missing", detected({"gemini"}, {"claude", "codex"}), "claude", "gemini"},
        {"only partial installs", detected({}, {"claude"}), "claude", nullptr},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<CLIProvider> pick =
            SessionStore::providerAfterSetupRefresh(row.detections, toolNamed(row.preferred));
        if (row.expected == nullptr) {
            EXPECT_EQ(pick, std::nullopt);
        } else {
            ASSERT_TRUE(pick.has_value());
            EXPECT_EQ(pick->id, QLatin1String(row.expected));
        }
    }
}

// The order is two groups, tools without a path and then tools with one, each in the provider
// list's own order. With claude and gemini installed, codex moves to the front and the result is
// codex, claude, gemini. A partial install belongs to the first group, so all missing and all
// installed give the same order.
TEST(AgentSetupRules, ToolsStillToSetUpComeFirst) {
    const struct {
        QList<CLIDetection> detections;
        QStringList expected;
    } rows[] = {
        {detected({}), {"claude", "codex", "gemini"}},
        {detected({"claude", "codex", "gemini"}), {"claude", "codex", "gemini"}},
        {detected({"codex"}), {"claude", "gemini", "codex"}},
        {detected({"claude"}), {"codex", "gemini", "claude"}},
        {detected({"claude", "gemini"}), {"codex", "claude", "gemini"}},
        {detected({"gemini"}, {"claude"}), {"claude", "codex", "gemini"}},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(ids(AgentSetupView::orderedProviders(row.detections)), row.expected);
    }
}

TEST_F(AgentToolScreensTest, UseRunsTheOpenersActionOnceAndNotNowDropsItForGood) {
    int resumed = 0;
    // The action is counted and not merely flagged, so that running it twice would show.
    hub->requestAgentSetup(QStringLiteral("AI search needs an installed agent CLI."), [&] { ++resumed; });
    openSetup();
    EXPECT_EQ(setupChild<QLabel>(setup.get(), "reason")->text(),
              QStringLiteral("AI search needs an installed agent CLI."));
    EXPECT_EQ(rowOrder(setup.get()), QStringList({"claude", "codex", "gemini"}));
    clickEnabled(useButton("gemini"));
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(hub->agentSetup(), std::nullopt);
    EXPECT_EQ(hub->provider().id, QStringLiteral("gemini"));
    // There is no open request now, so this call changes the selected tool to claude and has no
    // action to run. The check after "Not now" below relies on claude being selected here.
    hub->useAgentFromSetup(toolNamed("claude"));
    EXPECT_EQ(resumed, 1) << "the action ran once";

    // Adds 10 where the first action added 1, so a wrong count tells which action ran: 11 would
    // mean this one, 2 the first one again.
    hub->requestAgentSetup(QStringLiteral("New Project needs an AI agent CLI. Install one to continue."),
                           [&] { resumed += 10; });
    openSetup();
    clickEnabled(setupChild<QAbstractButton>(setup.get(), "notNow"));
    EXPECT_EQ(hub->agentSetup(), std::nullopt);
    EXPECT_EQ(hub->provider().id, QStringLiteral("claude")) << "nothing is selected";
    // A new request without an action gives a leftover one its chance to run. Choosing codex must
    // leave the count at 1.
    hub->requestAgentSetup(QStringLiteral("again"), nullptr);
    hub->useAgentFromSetup(toolNamed("codex"));
    EXPECT_EQ(resumed, 1) << "a dropped action never runs, not even after a later choice";
}

// A refresh from the setup panel acts in two stages. The quick pass updates the rows at once, and
// the thorough one then picks a tool, closes the request and runs the opener's action, just as
// "Use" would. With claude selected but missing, the pick is codex, the next in the list.
TEST_F(AgentToolScreensTest, RefreshPicksTheFirstInstalledToolWhenTheSelectedOneIsMissing) {
    uninstall(QStringLiteral("claude"));
    int resumed = 0;
    hub->requestAgentSetup(QStringLiteral("Your project needs an AI agent to build it. Install one to continue."),
                           [&] { ++resumed; });
    openSetup();
    clickEnabled(setupChild<QPushButton>(setup.get(), "refresh"));
    EXPECT_EQ(rowOrder(setup.get()), QStringList({"claude", "codex", "gemini"})) << "the quick pass shows at once";
    // The install hint in claude's row shows that the quick pass has already seen the tool go,
    // before the request is answered.
    EXPECT_EQ(setupChild<ElidingLabel>(setupChild(setup.get(), "row.claude"), "status")->fullText(),
              toolNamed("claude").installHint);
    // The request closes itself once the thorough pass has made its pick, so its absence is the
    // sign to wait for.
    ASSERT_TRUE(waitUntil([&] { return !hub->agentSetup().has_value(); }));
    EXPECT_EQ(hub->provider().id, QStringLiteral("codex"));
    EXPECT_EQ(resumed, 1);
    EXPECT_FALSE(setup->isRefreshing());
}

// A refresh answers only the request it was started for.
TEST_F(AgentToolScreensTest, ARefreshEndingAfterItsRequestLeftSelectsAndRunsNothing) {
    // Claude is selected but missing in each case, so a refresh that still acted would select
    // codex. No row expects codex, which makes a stray pick visible.
    slowDetectionOfClaude();
    const struct {
        const char *name;
        // The step taken while the refresh is still running. It looks up the panel's buttons when
        // called, so it reaches the panel opened for its own row.
        std::function<void()> meanwhile;
        std::optional<QString> shownAfter; // the reason still shown
        const char *providerAfter;
        int resumedAfter;
    } rows[] = {
        {"after Not now", [this] { clickEnabled(setupChild<QAbstractButton>(setup.get(), "notNow")); }, std::nullopt,
         "claude", 0},
        {"after a new request", [this] { hub->requestAgentSetup(QStringLiteral("newer"), nullptr); },
         QStringLiteral("newer"), "claude", 0},
        {"after Use", [this] { clickEnabled(useButton("gemini")); }, std::nullopt, "gemini", 1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The last case selects gemini, and each case has to start from the missing tool for the
        // automatic pick to be at stake.
        hub->setProvider(toolNamed("claude"));
        int resumed = 0;
        hub->requestAgentSetup(QStringLiteral("first"), [&] { ++resumed; });
        openSetup();
        // The file has to be there before the click, otherwise the shell answers at once and the
        // refresh could end before the step in between.
        holdDetection();
        clickEnabled(setupChild<QPushButton>(setup.get(), "refresh"));
        EXPECT_TRUE(setup->isRefreshing());
        EXPECT_FALSE(setupChild<QPushButton>(setup.get(), "refresh")->isEnabled());
        row.meanwhile();
        releaseDetection();
        // The checks below are about things that must not happen, so they have to come after the
        // moment when the refresh would have done them.
        ASSERT_TRUE(waitUntil([&] { return !setup->isRefreshing(); }));
        EXPECT_EQ(hub->provider().id, QLatin1String(row.providerAfter));
        // After "Use" the count is 1 from the click itself. A 2 would mean that the refresh had
        // run the action again.
        EXPECT_EQ(resumed, row.resumedAfter);
        if (row.shownAfter) {
            ASSERT_TRUE(hub->agentSetup().has_value());
            EXPECT_EQ(hub->agentSetup()->reason, *row.shownAfter);
            // Closes the newer request, so the next case doesn't begin with one open.
            hub->dismissAgentSetup();
        } else {
            EXPECT_EQ(hub->agentSetup(), std::nullopt);
        }
    }
}

TEST_F(AgentToolScreensTest, ThePanelIgnoresKeysAndBackdropClicksAndFollowsANewerRequest) {
    openRoot();
    int resumed = 0;
    hub->requestAgentSetup(QStringLiteral("Supervising terminals needs an AI agent. Install one to continue."),
                           [&] { ++resumed; });
    QWidget *panel = setupLayer();
    ASSERT_NE(panel, nullptr);
    LayerBackdrop *backdrop = root->windowLayers()->backdrop(RootView::layerKey(RootScreen::agentSetup));
    ASSERT_NE(backdrop, nullptr);
    // The point lies in the backdrop's corner, away from the panel.
    QTest::mouseClick(backdrop, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // Codex is chosen because claude is already selected: a key that pressed this button would
    // show as a changed provider.
    QPushButton *use = setupChild<QPushButton>(setupChild(panel, "row.codex"), "use");
    use->setFocus();
    // Keys go both to the panel and to the focused button, since a button could take Return for
    // itself before the panel sees it. The cast gives both entries the same type, which the braced
    // list needs.
    for (QWidget *target : {panel, static_cast<QWidget *>(use)}) {
        for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(target, key);
        }
    }
    // Lets queued events run first, so that a late reaction to the click or the keys isn't missed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(hub->agentSetup().has_value());
    EXPECT_EQ(resumed, 0);
    EXPECT_EQ(hub->provider().id, QStringLiteral("claude"));

    // A request made while the panel is up changes the text in place. Comparing the layer's
    // pointer shows that no second panel was built.
    hub->requestAgentSetup(QStringLiteral("AI search needs an installed agent CLI."), nullptr);
    EXPECT_EQ(setupLayer(), panel) << "the same panel stays";
    EXPECT_EQ(setupChild<QLabel>(panel, "reason")->text(), QStringLiteral("AI search needs an installed agent CLI."));
}

TEST_F(AgentToolScreensTest, AGuideLinkHandsTheToolsGuideToTheBrowser) {
    uninstall(QStringLiteral("gemini"));
    // The hub has to learn that gemini is gone before the panel opens; the panel then lists gemini
    // first, as the tool still to set up.
    hub->recheckAgents();
    hub->requestAgentSetup(QStringLiteral("r"), nullptr);
    openSetup();
    EXPECT_EQ(rowOrder(setup.get()), QStringList({"gemini", "claude", "codex"}));
    QWidget *gemini = setupChild(setup.get(), "row.gemini");
    // Uses findChild directly because the button is expected to be absent, which setupChild()
    // would report as a failure.
    EXPECT_EQ(gemini->findChild<QPushButton *>("use"), nullptr);
    // Must exist before the click, so that the link is caught here and doesn't open a real
    // browser.
    test::UrlCatcher browser;
    clickEnabled(setupChild<QPushButton>(gemini, "installGuide"));
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(toolNamed("gemini").docsURL)});
    EXPECT_TRUE(hub->agentSetup().has_value()) << "the panel stays open";
}

TEST_F(AgentToolScreensTest, ThePickerShowsAMissingDefaultToolUntilARefreshFindsIt) {
    uninstall(QStringLiteral("claude"));
    hub->recheckAgents();
    CLIPickerView *picker = openPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(rowOrder(picker), QStringList({"claude", "codex", "gemini"}));
    QWidget *claude = setupChild(picker, "row.claude");
    // Being selected and being installed are separate: the missing tool keeps its selection and
    // only its state, detail text and the warning tell that it can't be used.
    EXPECT_TRUE(claude->property("selected").toBool());
    EXPECT_EQ(setupChild(claude, "state")->accessibleName(), QStringLiteral("Not installed"));
    EXPECT_EQ(setupChild<ElidingLabel>(claude, "detail")->fullText(), toolNamed("claude").installHint);
    EXPECT_NE(claude->findChild<QPushButton *>("installGuide"), nullptr);
    EXPECT_TRUE(setupChild(picker, "notInstalledWarning")->isVisible());

    reinstall(QStringLiteral("claude"));
    clickEnabled(setupChild<QPushButton>(picker, "refresh"));
    EXPECT_TRUE(picker->isRefreshing());
    ASSERT_TRUE(waitUntil([&] { return !picker->isRefreshing(); }));
    // Looked up again, because a refresh may build the row anew and leave the old pointer
    // dangling.
    claude = setupChild(picker, "row.claude");
    EXPECT_EQ(setupChild(claude, "state")->accessibleName(), QStringLiteral("Installed"));
    // The detail line now holds the path where the tool was found, in place of the install hint.
    EXPECT_EQ(setupChild<ElidingLabel>(claude, "detail")->fullText(), home.toolPath("claude"));
    QPushButton *selected = setupChild<QPushButton>(claude, "use");
    EXPECT_EQ(selected->text(), QStringLiteral("Selected"));
    EXPECT_FALSE(selected->isEnabled());
    EXPECT_FALSE(setupChild(picker, "notInstalledWarning")->isVisible());
}

TEST_F(AgentToolScreensTest, UseInThePickerMovesTheSelectionAndKeepsItForTheNextLaunch) {
    CLIPickerView *picker = openPicker();
    ASSERT_NE(picker, nullptr);
    clickEnabled(setupChild<QPushButton>(setupChild(picker, "row.codex"), "use"));
    EXPECT_EQ(hub->provider().id, QStringLiteral("codex"));
    EXPECT_TRUE(hub->cliPickerVisible()) << "the sheet stays open";
    EXPECT_TRUE(setupChild(picker, "row.codex")->property("selected").toBool());
    EXPECT_FALSE(setupChild(picker, "row.claude")->property("selected").toBool());
    EXPECT_FALSE(setupChild<QPushButton>(setupChild(picker, "row.codex"), "use")->isEnabled());
    // Claude was the selected tool until the click, so its button must turn from "Selected" back
    // into a live "Use".
    QPushButton *claudeUse = setupChild<QPushButton>(setupChild(picker, "row.claude"), "use");
    EXPECT_EQ(claudeUse->text(), QStringLiteral("Use"));
    EXPECT_TRUE(claudeUse->isEnabled());
    // Opens the preferences file afresh, so the value comes from what was saved and not from the
    // hub's memory.
    EXPECT_EQ(Preferences::createWithFile(home.preferencesPath())->stringValue(SessionStore::kProvider),
              QStringLiteral("codex"));

    // A refresh that loses the selected tool leaves the choice alone.
    uninstall(QStringLiteral("codex"));
    // This differs from the setup panel, where a refresh that misses the selected tool picks
    // another one. The picker only warns.
    clickEnabled(setupChild<QPushButton>(picker, "refresh"));
    ASSERT_TRUE(waitUntil([&] { return !picker->isRefreshing(); }));
    EXPECT_EQ(hub->provider().id, QStringLiteral("codex"));
    EXPECT_TRUE(setupChild(picker, "notInstalledWarning")->isVisible());

    // Return anywhere in the sheet is "Done".
    QTest::keyClick(setupChild<QPushButton>(setupChild(picker, "row.claude"), "use"), Qt::Key_Return);
    EXPECT_FALSE(hub->cliPickerVisible());
    // The key went to claude's "Use" button, so a provider still at codex shows that Return closed
    // the sheet and did not press the button.
    EXPECT_EQ(hub->provider().id, QStringLiteral("codex"));
}

namespace {

// The onboarding over the hub, on screen, with its delays on the test's clock.
class OnboardingTest : public AgentToolScreensTest {
protected:
    // The scheduler is set before the view is shown, so its delays run on the manual clock from
    // the start and pass only when a test advances it. Each call replaces the earlier onboarding
    // and starts again at step 0.
    OnboardingView *openOnboarding() {
        onboarding = std::make_unique<OnboardingView>(*hub, kSetupTheme);
        onboarding->setScheduler(clock);
        onboarding->resize(980, 660);
        onboarding->show();
        return onboarding.get();
    }
    // Needs an onboarding still at step 0. The slides are steps 0 to kSlideCount - 1 and the check
    // for tools is step kSlideCount, so one Return for each slide ends there. One more would
    // finish the onboarding.
    void toTheCheck() {
        for (int step = 0; step < OnboardingView::kSlideCount; ++step) {
            QTest::keyClick(onboarding.get(), Qt::Key_Return);
        }
        ASSERT_EQ(onboarding->step(), OnboardingView::kSlideCount);
    }
    SheetButton *button(const char *name) const { return setupChild<SheetButton>(onboarding.get(), name); }
    // Reads the symbol afresh at each call, so it can be compared before and after a copy or a
    // step of the clock.
    QString copySymbol(const char *id) const {
        return setupChild<SymbolLabel>(setupChild(onboarding.get(), QStringLiteral("row.") + QLatin1String(id)),
                                       "copySymbol")
            ->symbol();
    }
    // Reads the file anew to see what a next launch would find. A missing entry counts as not
    // onboarded.
    bool storedOnboarded() const {
        return Preferences::createWithFile(home.preferencesPath())
            ->boolValue(SessionStore::kHasOnboarded)
            .value_or(false);
    }

    // The onboarding refers to the hub, which the base class destroys, so it has to go first.
    void TearDown() override {
        onboarding.reset();
        AgentToolScreensTest::TearDown();
    }

    // Declared before the onboarding so that it outlives the view that was given it.
    test::ManualScheduler clock;
    std::unique_ptr<OnboardingView> onboarding;
};

// Makes an installed tool with a model label of the test's choosing. The provider is copied, so
// changing the label leaves the shared list of providers alone.
CLIDetection found(const char *id, const QString &modelLabel) {
    CLIProvider provider = CLIProvider::byID(QString::fromLatin1(id));
    provider.modelLabel = modelLabel;
    return {provider, QStringLiteral("/opt/bin/") + provider.binary, false};
}

} // namespace

// Claude is named even when gemini stands before it in the list, so position alone doesn't decide.
// An empty model label drops the middle dot too: "Gemini CLI will drive the brain", with no gap. A
// partial claude counts as no tool and gives the longer text.
TEST(OnboardingRules, TheBlurbNamesTheToolThatWillDriveTheBrain) {
    const QString ending = QStringLiteral(" will drive the brain. That's all Orvik needs, so let's start.");
    const struct {
        const char *name;
        QList<CLIDetection> detections;
        QString expected;
    } rows[] = {
        {"Claude wins wherever it stands",
         {found("gemini", "Gemini 2.5 Pro"), found("claude", "Opus 4.8")},
         QStringLiteral("Claude Code \u00B7 Opus 4.8") + ending},
        {"Codex only", detected({"codex"}), QStringLiteral("Codex CLI \u00B7 GPT-5 Codex") + ending},
        {"an empty model label", {found("gemini", QString())}, QStringLiteral("Gemini CLI") + ending},
        {"none", detected({}, {"claude"}),
         QStringLiteral("Orvik still works as a normal terminal. Planning a project and supervising agents need "
                        "Claude Code, Codex, or Gemini CLI. Install one below, or continue and set it up later.")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(OnboardingView::readinessBlurb(row.detections), row.expected);
    }
}

TEST_F(OnboardingTest, NextSkipBackReturnAndEscapeMoveThroughTheSteps) {
    // Next and Return do the same thing, and so do the skip or back button and Escape. On a slide
    // the second pair jumps straight to the check, as from 1 to 3; on the check it goes back one
    // step, from 3 to 2.
    enum class Do { next, skipOrBack, returnKey, escapeKey };
    const struct {
        int from;
        Do action;
        int to; // -1: finished
    } rows[] = {
        {0, Do::next, 1},       {1, Do::returnKey, 2}, {2, Do::next, 3},       {0, Do::skipOrBack, 3},
        {1, Do::escapeKey, 3},  {2, Do::escapeKey, 3}, {3, Do::skipOrBack, 2}, {3, Do::escapeKey, 2},
        {3, Do::returnKey, -1}, {3, Do::next, -1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << "from " << row.from << " action " << int(row.action));
        // Cases that finish the onboarding turn this off, so it is switched on again for each one.
        hub->setOnboardingVisible(true);
        openOnboarding();
        for (int step = 0; step < row.from; ++step) {
            QTest::keyClick(onboarding.get(), Qt::Key_Return);
        }
        ASSERT_EQ(onboarding->step(), row.from);
        // One button serves as "Skip" on the slides and as "Back" on the check, and the primary
        // button changes its title in the same way.
        const bool onGate = row.from == OnboardingView::kSlideCount;
        EXPECT_EQ(setupChild<QAbstractButton>(onboarding.get(), "escapeSlot")->text(),
                  onGate ? QStringLiteral("Back") : QStringLiteral("Skip"));
        EXPECT_EQ(button("primary")->look().title, onGate ? QStringLiteral("Get started") : QStringLiteral("Next"));
        switch (row.action) {
        case Do::next:
            clickEnabled(button("primary"));
            break;
        case Do::skipOrBack:
            clickEnabled(setupChild<QAbstractButton>(onboarding.get(), "escapeSlot"));
            break;
        case Do::returnKey:
            QTest::keyClick(onboarding.get(), Qt::Key_Return);
            break;
        case Do::escapeKey:
            QTest::keyClick(onboarding.get(), Qt::Key_Escape);
            break;
        }
        // Finishing does three things: it hides the onboarding, leaves the coach marks pending and
        // saves that the first run is over. Moving between steps must leave the onboarding
        // visible.
        if (row.to < 0) {
            EXPECT_FALSE(hub->onboardingVisible());
            EXPECT_TRUE(hub->coachmarksPending());
            EXPECT_TRUE(storedOnboarded());
        } else {
            EXPECT_EQ(onboarding->step(), row.to);
            EXPECT_TRUE(hub->onboardingVisible());
        }
    }
}

TEST_F(OnboardingTest, OnlyAPartialClaudeInstallRaisesTheCallout) {
    for (const char *id : {"claude", "codex"}) {
        SCOPED_TRACE(id);
        // This local hides the toolNamed() helper within the loop, which is why the provider is
        // looked up through CLIProvider::byID here.
        const QString toolNamed = QString::fromLatin1(id);
        uninstall(toolNamed);
        // A partial install is the tool's command missing while one of its marker paths exists
        // under the home. Creating the first marker is enough.
        ASSERT_TRUE(QDir(home.home()).mkpath(CLIDetection::partialMarkers(CLIProvider::byID(toolNamed)).first()));
        hub->recheckAgents();
        openOnboarding();
        toTheCheck();
        // Both tools get the warning triangle in their row; what sets claude apart is the callout
        // text.
        EXPECT_EQ(setupChild<SymbolLabel>(setupChild(onboarding.get(), "row." + toolNamed), "status")->symbol(),
                  QStringLiteral("exclamationmark.triangle.fill"));
        QLabel *callout = onboarding->findChild<QLabel *>("calloutText");
        if (toolNamed == QLatin1String("claude")) {
            ASSERT_NE(callout, nullptr);
            EXPECT_EQ(callout->text(),
                      QStringLiteral("You have Claude's config on this machine but the `claude` command isn't on "
                                     "your PATH. That's a partial install. Finish installing Claude Code before "
                                     "continuing."));
        } else {
            EXPECT_EQ(callout, nullptr);
        }
        // Puts the tool back and removes the marker folders, so that claude is whole again when
        // codex has its turn. rmpath leaves any folder that isn't empty.
        reinstall(toolNamed);
        QDir(home.home()).rmpath(CLIDetection::partialMarkers(CLIProvider::byID(toolNamed)).first());
    }
}

TEST_F(OnboardingTest, CheckAgainStaysDisabledForItsFixedDelay) {
    openOnboarding();
    toTheCheck();
    clickEnabled(button("checkAgain"));
    EXPECT_FALSE(button("checkAgain")->isEnabled());
    EXPECT_EQ(button("checkAgain")->look().title, QStringLiteral("Checking\u2026"));
    ASSERT_NE(button("checkAgain")->spinner(), nullptr);
    // The spinner starts in real time while the manual clock stands still, so waiting for it uses
    // up none of the button's delay.
    EXPECT_TRUE(waitUntil([&] { return button("checkAgain")->spinner()->isSpinning(); }));
    // One hundredth of a second before the end the button must still be off. What brings it back
    // is the fixed delay, not the end of the check itself.
    clock.advanceTo(OnboardingView::kRecheckSeconds - 0.01);
    EXPECT_FALSE(button("checkAgain")->isEnabled());
    clock.advanceTo(OnboardingView::kRecheckSeconds);
    EXPECT_TRUE(button("checkAgain")->isEnabled());
    EXPECT_EQ(button("checkAgain")->look().title, QStringLiteral("Check again"));
    EXPECT_EQ(button("checkAgain")->spinner(), nullptr);
}

// Each frame of the breathing medallion repaints the medallion's square of the
// card and no more: the card's shadow must not make every frame draw, and
// blur, the whole card again. The shadow still shows on the dimmed backdrop,
// and the frames leave the screen as a whole repaint would draw it.
TEST_F(OnboardingTest, TheBreathingMedallionRepaintsOnlyItsOwnSquareAndTheShadowStays) {
    openOnboarding();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(onboarding.get(), korvane::test::scaledDeadline(5000)));
    auto *medallion = setupChild<BreathingBadge>(onboarding.get(), "medallion");
    // Recording starts only once the animation runs, since the repaints under test are those of
    // its frames.
    ASSERT_TRUE(waitUntil([&] { return medallion->isBreathing(); }));
    auto *card = onboarding->findChild<MaterialCard *>();
    ASSERT_NE(card, nullptr);
    // Gives the paints that belong to showing the window time to finish; they cover the whole card
    // and would fail the check below.
    QTest::qWait(korvane::test::scaledDeadline(100));
    test::PaintLog cardPaints(card);
    test::PaintLog medallionPaints(medallion);
    // Makes sure that frames were drawn at all. Without them the loop over the card's paints could
    // be empty and prove nothing.
    EXPECT_TRUE(waitUntil([&] { return medallionPaints.regions.size() >= 5; })) << "the medallion breathes";
    // The medallion's square in the card's own coordinates, the ones in which the card's paint
    // regions are given.
    const QRect square(medallion->mapTo(card, QPoint(0, 0)), medallion->size());
    for (const QRegion &region : cardPaints.regions) {
        EXPECT_TRUE(square.contains(region.boundingRect()))
            << "painted " << testing::PrintToString(QRectF(region.boundingRect())) << " of the card, beyond "
            << testing::PrintToString(QRectF(square));
    }
    // Those frames leave the screen, but for the medallion that goes on
    // breathing, as a whole repaint draws it: the shadow around the card
    // stays, and nothing of it shows through the card.
    QImage shown =
        onboarding->screen()->grabWindow(onboarding->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    // Has the widgets drawn afresh as a whole, to compare with what the piecemeal repaints left on
    // screen. Both images are turned into the same pixel format, so they differ only where the
    // picture does.
    QImage whole = onboarding->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), whole.size());
    // The medallion may have moved on between the two pictures, so its square is painted over in
    // both before they are compared.
    const QRect breathing(medallion->mapTo(onboarding.get(), QPoint(0, 0)), medallion->size());
    for (QImage *image : {&shown, &whole}) {
        QPainter cover(image);
        cover.fillRect(breathing, Qt::magenta);
    }
    EXPECT_TRUE(shown == whole);
    const QRect cardOnScreen(card->mapTo(onboarding.get(), QPoint(0, 0)), card->size());
    // Takes a point 12 pixels under the middle of the card's lower edge and compares it with one
    // in the window's corner, far from the card. The lower grey value is the darker one.
    const QPoint belowTheCard(cardOnScreen.center().x(), cardOnScreen.bottom() + 12);
    EXPECT_LT(qGray(shown.pixel(belowTheCard)), qGray(shown.pixel(2, 2))) << "the card casts its shadow";
}

TEST_F(OnboardingTest, EveryParagraphShowsItsWholeWrappedText) {
    // With no tool left, the check step shows the longer text about working without an agent,
    // which wraps like the slides' texts.
    uninstall(QStringLiteral("claude"));
    uninstall(QStringLiteral("codex"));
    uninstall(QStringLiteral("gemini"));
    hub->recheckAgents();
    openOnboarding();
    // Runs up to and including kSlideCount, so the check step after the slides is measured too.
    for (int step = 0; step <= OnboardingView::kSlideCount; ++step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(onboarding->step(), step);
        const auto *body = setupChild<LineSpacedText>(onboarding.get(), "body");
        // Text taller than two lines of the font must have wrapped, so the height check below is
        // not met by a single line.
        EXPECT_GT(body->heightForWidth(body->width()), 2 * body->fontMetrics().height()) << "wraps";
        // The height is waited for because a layout may settle only after events have been
        // handled.
        EXPECT_TRUE(waitUntil([&] { return body->height() >= body->heightForWidth(body->width()); }))
            << "never cut off: " << body->height() << " of " << body->heightForWidth(body->width());
        QTest::keyClick(onboarding.get(), Qt::Key_Return);
    }
}

TEST_F(OnboardingTest, ASecondCopyTakesTheCheckmarkAndKeepsItForItsOwnDelay) {
    // Two tools are missing, so two rows offer a hint to copy.
    uninstall(QStringLiteral("claude"));
    uninstall(QStringLiteral("codex"));
    hub->recheckAgents();
    openOnboarding();
    toTheCheck();
    QClipboard *clipboard = QGuiApplication::clipboard();
    clickEnabled(setupChild<QAbstractButton>(setupChild(onboarding.get(), "row.claude"), "copyHint"));
    EXPECT_EQ(clipboard->text(), toolNamed("claude").installHint);
    EXPECT_EQ(copySymbol("claude"), QStringLiteral("checkmark"));
    // The second copy comes at 1.0, while the first one's checkmark, set at 0, is still showing.
    clock.advanceTo(1.0);
    clickEnabled(setupChild<QAbstractButton>(setupChild(onboarding.get(), "row.codex"), "copyHint"));
    EXPECT_EQ(clipboard->text(), toolNamed("codex").installHint);
    EXPECT_EQ(copySymbol("codex"), QStringLiteral("checkmark"));
    // Only the latest copy carries the checkmark, so claude's row goes back at once and doesn't
    // wait for its delay.
    EXPECT_EQ(copySymbol("claude"), QStringLiteral("doc.on.doc"));
    // Falls between the two delays: the first ran out at kCopiedSeconds, the second lasts until
    // 1.0 + kCopiedSeconds. The first one ending must not clear the second one's mark.
    clock.advanceTo(OnboardingView::kCopiedSeconds + 0.5);
    EXPECT_EQ(copySymbol("codex"), QStringLiteral("checkmark")) << "the first copy's delay leaves it";
    clock.advanceTo(1.0 + OnboardingView::kCopiedSeconds);
    EXPECT_EQ(copySymbol("codex"), QStringLiteral("doc.on.doc"));
    EXPECT_EQ(onboarding->copiedHint(), std::nullopt);
}

TEST_F(OnboardingTest, SetUpAnAgentFinishesIntoTheSetupPanelWithNothingWaiting) {
    for (const char *id : {"claude", "codex", "gemini"}) {
        uninstall(QString::fromLatin1(id));
    }
    hub->recheckAgents();
    bool earlierRan = false;
    // Leaves two earlier actions behind, one dismissed and one whose request is still open.
    // Neither may run when a tool is chosen at the end.
    hub->requestAgentSetup(QStringLiteral("earlier"), [&] { earlierRan = true; });
    hub->dismissAgentSetup();
    hub->requestAgentSetup(QStringLiteral("earlier"), [&] { earlierRan = true; });
    openOnboarding();
    toTheCheck();
    EXPECT_EQ(setupChild<QLabel>(onboarding.get(), "title")->text(), QStringLiteral("No AI agent found yet"));
    // With no tool found the primary button still finishes the onboarding, so its title and tip
    // say what the user goes on without.
    EXPECT_EQ(button("primary")->look().title, QStringLiteral("Continue without AI"));
    EXPECT_EQ(button("primary")->toolTip(), QStringLiteral("Open Orvik as a standard terminal (return)"));
    // Read before the click, so that the check for token + 1 shows that exactly one new request
    // was made.
    const int token = hub->agentSetupToken();
    clickEnabled(button("setUpAgent"));
    EXPECT_FALSE(hub->onboardingVisible());
    EXPECT_TRUE(hub->coachmarksPending());
    EXPECT_TRUE(storedOnboarded());
    ASSERT_TRUE(hub->agentSetup().has_value());
    EXPECT_EQ(hub->agentSetup()->reason, QStringLiteral("New Project and supervision need an AI agent CLI."));
    EXPECT_EQ(hub->agentSetup()->token, token + 1);
    // Choosing a tool in the new request would run a waiting action. The flag staying false shows
    // that the button replaced the open request along with its action.
    hub->useAgentFromSetup(toolNamed("claude"));
    EXPECT_FALSE(earlierRan) << "no action waits for the choice";
}

TEST_F(AgentToolScreensTest, TheCoachMarksStepThroughFourCardsAndIgnoreKeysAndTheBackdrop) {
    // One row for each card in order. The loop runs to kMarkCount and indexes this table, so a new
    // card needs a new row here.
    const struct {
        const char *icon;
        const char *title;
        const char *button;
    } cards[] = {
        {"sparkles", "This is your terminal", "Next"},
        {"brain", "The brain lives in the sidebar", "Next"},
        {"square.grid.2x2", "Agents run in these tiles", "Next"},
        {"globe.badge.chevron.backward", "Drive it from anywhere", "Done"},
    };
    hub->setCoachmarksVisible(true);
    // Lives on the stack, so it is gone before TearDown() destroys the hub it refers to.
    CoachmarksView tour(*hub, kSetupTheme);
    tour.resize(980, 660);
    tour.show();
    for (int i = 0; i < CoachmarksView::kMarkCount; ++i) {
        SCOPED_TRACE(cards[i].title);
        // Keys and a click in the corner, off the card, come before the checks on each card. The
        // index still being i shows that the tour moves only by its button.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            QTest::keyClick(&tour, key);
        }
        QTest::mouseClick(&tour, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        EXPECT_EQ(tour.index(), i);
        EXPECT_EQ(setupChild<SymbolLabel>(&tour, "icon")->symbol(), QLatin1String(cards[i].icon));
        EXPECT_EQ(setupChild<QLabel>(&tour, "title")->text(), QString::fromUtf8(cards[i].title));
        EXPECT_EQ(setupChild<SheetButton>(&tour, "primary")->look().title, QLatin1String(cards[i].button));
        const auto *body = setupChild<LineSpacedText>(&tour, "body");
        EXPECT_GE(body->height(), body->heightForWidth(body->width())) << "the body is never cut off";
        const QRect card = tour.cardGeometry();
        EXPECT_EQ(card.width(), CoachmarksView::kCardWidth);
        // The first card sits in the middle of the window. The second has its top left corner at
        // (52, 98), and the later ones share that left edge of 52 but are centred vertically, give
        // or take one pixel for rounding.
        if (i == 0) {
            EXPECT_EQ(card.center(), tour.rect().center());
        } else if (i == 1) {
            EXPECT_EQ(card.topLeft(), QPoint(28 + 24, 28 + 70));
        } else {
            EXPECT_EQ(card.left(), 28 + 24);
            EXPECT_LE(std::abs(card.center().y() - tour.rect().center().y()), 1);
        }
        // Checked before the click, since on the last card that click is "Done" and hides the
        // tour.
        EXPECT_TRUE(hub->coachmarksVisible());
        clickEnabled(setupChild<SheetButton>(&tour, "primary"));
    }
    EXPECT_FALSE(hub->coachmarksVisible()) << "Done on the fourth card ends the tour";
    EXPECT_EQ(tour.index(), CoachmarksView::kMarkCount - 1) << "no fifth card";
}

TEST_F(AgentToolScreensTest, SkippingTheTourEndsItAndTheNextShowingStartsAtTheFirstCard) {
    openRoot();
    SessionStore *store = hub.get();
    root->setScreen(RootScreen::coachmarks, [store] { return new CoachmarksView(*store, kSetupTheme); });
    // Asks for the layer at each use, because the tour is hidden and shown again below and a kept
    // pointer could be stale. It gives null when no tour is up.
    const auto tour = [this] {
        return qobject_cast<CoachmarksView *>(root->windowLayers()->layer(RootView::layerKey(RootScreen::coachmarks)));
    };
    hub->setCoachmarksVisible(true);
    ASSERT_NE(tour(), nullptr);
    clickEnabled(setupChild<SheetButton>(tour(), "primary"));
    // The tour has to be past the first card before it is skipped; otherwise starting again at 0
    // would say nothing.
    ASSERT_EQ(tour()->index(), 1);
    clickEnabled(setupChild<QAbstractButton>(tour(), "skip"));
    EXPECT_FALSE(hub->coachmarksVisible());
    hub->setCoachmarksVisible(true);
    ASSERT_NE(tour(), nullptr);
    EXPECT_EQ(tour()->index(), 0);
    EXPECT_EQ(setupChild<QLabel>(tour(), "title")->text(), QStringLiteral("This is your terminal"));
}
