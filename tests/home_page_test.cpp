// The home page over a real hub in a home of the test's own, whose agent
// tools are fakes found under that home: the tiles page and its colours,
// the detected-agents panel as detection finds the tools, the New Project
// gate with the agent-tool setup overlay, the intake page and the ways off
// the page, alone and inside the window's root view. Real widgets on the
// offscreen platform.
#include "Models/AFKMode.h"
#include "Models/GoalHistoryStore.h"
#include "Models/GoalRecord.h"
#include "Models/SessionStore.h"
#include "Services/BackgroundWork.h"
#include "Services/CLIProvider.h"
#include "Services/ClaudeRunner.h"
#include "Services/GoalEngine.h"
#include "Views/AFKIntakeView.h"
#include "Views/AgentSetupView.h"
#include "Views/CapsuleBadge.h"
#include "Views/ElidingLabel.h"
#include "Views/FlowHeader.h"
#include "Views/HomeAgentChip.h"
#include "Views/HomeFlowRow.h"
#include "Views/HomeTile.h"
#include "Views/HomeView.h"
#include "Views/ImportSessionFlow.h"
#include "Views/InstallGuideButton.h"
#include "Views/RecentBrainFlow.h"
#include "Views/RootView.h"
#include "Views/SymbolLabel.h"
#include "support/AutonomousRunTestAccess.h"
#include "support/ClickEnabled.h"
#include "support/FakeAgentTools.h"
#include "support/LaunchedHub.h"
#include "support/ProcessWatch.h"
#include "support/QtPrinters.h"
#include "support/SessionStoreTestAccess.h"
#include "support/UrlCatcher.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace korvane;
using korvane::test::settleDetections;
using korvane::test::waitUntil;
using Flow = HomeView::Flow;

namespace {

// The two themes live for the whole program, so the appearance table below can hold them by
// reference and openPage can bind one as its default argument.
const Theme kHomeLight(ColorScheme::light);
const Theme kHomeDark(ColorScheme::dark);

// Hands back a reference to the catalogue's entry. A test that wants a changed provider takes a
// copy first, as the chip test does before it clears codex's model label.
const CLIProvider &providerNamed(const char *id) {
    return CLIProvider::byID(QString::fromLatin1(id));
}

using korvane::test::clickEnabled;

// Reads the WindowText role from the label's own palette, the role a QLabel draws plain text in.
// The label must not be null, because it is dereferenced at once.
QColor labelInkOf(const QLabel *label) {
    return label->palette().color(QPalette::WindowText);
}

QString reason() {
    return QString::fromLatin1(HomeView::kNewProjectReason);
}

// Keeps one page at a time over the launched hub. The page refers to the hub, so the fixture has
// to destroy it before the hub goes.
class HomePageTest : public test::LaunchedHub {
protected:
    // The order matters: the page goes first because it still refers to the hub, then the run flag
    // is cleared and the hub shut down, then background work is waited for, and only then is the
    // hub freed.
    void TearDown() override {
        page.reset();
        hub->afk().setRunning(false);
        hub->shutdownAll();
        // Detections still running would go on after the test's home is
        // gone, into the real home's login shell.
        BackgroundWork::waitForDone();
        hub.reset();
    }

    // The new page is built before the assignment destroys the previous one, so two pages share
    // the hub for a moment when a test calls this in a loop. The returned pointer is borrowed: it
    // is good until the next call or TearDown.
    HomeView *openPage(const Theme &environment = kHomeLight) {
        page = std::make_unique<HomeView>(*hub, environment);
        page->resize(980, 660);
        page->show();
        return page.get();
    }

    // Hides a fake tool from both detections, or brings it back.
    void uninstall(const char *id) {
        // Renaming keeps the script's contents, so reinstall brings back the very same tool. The
        // tool must be in place, since a second uninstall in a row finds nothing to rename and
        // fails. A failed ASSERT here leaves this helper only, and the calling test runs on.
        const QString path = home.toolPath(QString::fromLatin1(id));
        ASSERT_TRUE(QFile::rename(path, path + ".off"));
    }
    void reinstall(const char *id) {
        const QString path = home.toolPath(QString::fromLatin1(id));
        ASSERT_TRUE(QFile::rename(path + ".off", path));
    }
    void uninstallAll() {
        for (const CLIProvider &provider : CLIProvider::all()) {
            // The temporary byte array lives until the end of the full expression, so the pointer
            // stays valid for the whole call.
            uninstall(provider.id.toLatin1().constData());
        }
    }

    std::unique_ptr<HomeView> page;
};

// The page inside the window's root view, with the agent-tool setup overlay
// it opens; the working area is a stand-in.
class HomeInRootView : public HomePageTest {
protected:
    // Onboarding is put away and the screens are registered before the root view is shown, so the
    // first thing it shows is the home page built by the factory below.
    void SetUp() override {
        HomePageTest::SetUp();
        hub->setOnboardingVisible(false);
        root = std::make_unique<RootView>(*hub);
        root->setScreen(RootScreen::workingArea, [] { return new QLabel(QStringLiteral("working area")); });
        // Counts each page it builds, which lets tests tell a rebuilt page from the same one. It
        // reads the root's theme when it runs, and root is already assigned by then.
        root->setScreen(RootScreen::home, [this] {
            ++homesMade;
            return new HomeView(*hub, root->theme());
        });
        root->setScreen(RootScreen::agentSetup, [this] { return new AgentSetupView(*hub, root->theme()); });
        root->resize(980, 660);
        root->show();
    }

    // The root view and the pages in it refer to the hub, so they go before the base TearDown
    // frees it.
    void TearDown() override {
        root.reset();
        HomePageTest::TearDown();
    }

    // Looks the layer up afresh on each call and gives null while the home page is not showing.
    // Hiding and showing the page builds a new one, so a result should not be kept across such a
    // change.
    HomeView *shownHome() const {
        return qobject_cast<HomeView *>(root->windowLayers()->layer(RootView::layerKey(RootScreen::home)));
    }
    // Null while the setup overlay is closed, in the same way as shownHome.
    AgentSetupView *shownSetup() const {
        return qobject_cast<AgentSetupView *>(root->windowLayers()->layer(RootView::layerKey(RootScreen::agentSetup)));
    }

    std::unique_ptr<RootView> root;
    // Pages built by the home factory since SetUp. It is 1 once the root view is up and grows by
    // one with each rebuild.
    int homesMade = 0;
};

} // namespace

TEST_F(HomePageTest, TheTilesPageFollowsTheAppearanceBeforeTheDesktop) {
    // The system setting takes the desktop's scheme, while a fixed setting wins over it. The last
    // two rows set the two against each other: light on a dark desktop has to come out light, so a
    // page that looked at the desktop alone would fail.
    const struct {
        AppAppearance appearance;
        const Theme &desktop;
        ColorScheme shown;
    } rows[] = {
        {AppAppearance::system, kHomeLight, ColorScheme::light},
        {AppAppearance::system, kHomeDark, ColorScheme::dark},
        {AppAppearance::light, kHomeDark, ColorScheme::light},
        {AppAppearance::dark, kHomeLight, ColorScheme::dark},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(rawValue(row.appearance).toStdString() + (row.desktop.isDark() ? " on dark" : " on light"));
        // Set before the page is built, so the first checks cover the colours a page starts with;
        // the change further down covers a page that is already showing.
        hub->setAppearance(row.appearance);
        HomeView *home = openPage(row.desktop);
        const Theme shown(row.shown);
        EXPECT_EQ(home->theme().scheme(), row.shown);
        auto *symbol = home->findChild<SymbolLabel *>(QStringLiteral("brandSymbol"));
        ASSERT_NE(symbol, nullptr);
        EXPECT_EQ(symbol->symbol(), QStringLiteral("brain.fill"));
        EXPECT_EQ(symbol->tint(), HomeView::accent(shown));
        EXPECT_EQ(labelInkOf(home->findChild<QLabel *>(QStringLiteral("wordmark"))), shown.color(ThemeColor::label));
        // A change of the setting while the page shows redraws it.
        const AppAppearance other = row.shown == ColorScheme::dark ? AppAppearance::light : AppAppearance::dark;
        // Picks the scheme opposite to the one shown. The first row shows light, so the setting
        // becomes dark and the symbol must take the dark accent, even though the desktop stays
        // light.
        hub->setAppearance(other);
        const Theme flipped(row.shown == ColorScheme::dark ? ColorScheme::light : ColorScheme::dark);
        // Looked up again because a redraw may replace the page's children, which would leave the
        // earlier pointer dangling.
        symbol = home->findChild<SymbolLabel *>(QStringLiteral("brandSymbol"));
        ASSERT_NE(symbol, nullptr);
        EXPECT_EQ(symbol->tint(), HomeView::accent(flipped));
    }
    // The tint checks above prove something only if the two schemes have different accents.
    EXPECT_NE(HomeView::accent(kHomeLight), HomeView::accent(kHomeDark));
}

TEST_F(HomePageTest, TheTilesPageShowsTheBrandTheTilesAndTheWayToATerminal) {
    HomeView *home = openPage();
    // An empty flow means that the tiles themselves are showing; otherwise it names the open
    // sub-page.
    EXPECT_FALSE(home->flow());
    EXPECT_EQ(home->findChild<QLabel *>(QStringLiteral("wordmark"))->text(), QStringLiteral("Orvik"));
    EXPECT_EQ(home->findChild<QLabel *>(QStringLiteral("tagline"))->text(),
              QStringLiteral("A brain that supervises your terminals."));
    const struct {
        Flow flow;
        const char *symbol;
        const char *title;
        const char *subtitle;
    } expected[] = {
        {Flow::newProject, "sparkles", "New Project",
         "Describe what to build. The brain plans, builds, and verifies it."},
        {Flow::recent, "clock.arrow.circlepath", "Recent Sessions", "Reopen a past supervised run and keep going."},
        {Flow::importSession, "square.and.arrow.down", "Import Claude Session",
         "Resume a Claude Code session under supervision."},
    };
    const QList<HomeTile *> tiles = home->tiles();
    // An ASSERT, because the loop below indexes the tiles by the table's size and would run past a
    // shorter list.
    ASSERT_EQ(tiles.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].title);
        // Comparing the positional tile with the one found by its flow checks both the order and
        // the lookup.
        EXPECT_EQ(tiles[i], home->tile(expected[i].flow)) << "left to right";
        EXPECT_EQ(tiles[i]->symbol(), QString::fromLatin1(expected[i].symbol));
        EXPECT_EQ(tiles[i]->title(), QString::fromLatin1(expected[i].title));
        EXPECT_EQ(tiles[i]->subtitle(), QString::fromLatin1(expected[i].subtitle));
    }
    ASSERT_NE(home->terminalButton(), nullptr);
    EXPECT_EQ(home->terminalButton()->text(), QStringLiteral("Just give me a terminal"));
    EXPECT_EQ(home->refreshButton()->toolTip(), QStringLiteral("Check again after following an installation guide"));
}

TEST_F(HomePageTest, TheRecentRunsPageListsTheStoredGoalsInThePagesAccent) {
    GoalRecord stalled;
    stalled.id = QUuid::createUuid();
    stalled.goal = QStringLiteral("Make the checkout pass");
    stalled.outcome = GoalRecord::Outcome::Stalled;
    stalled.setFinishedAt(QDateTime::currentDateTime().addSecs(-3600));
    // Stored once, before any page opens, so both passes of the loop read the same single goal and
    // expect exactly one row.
    GoalHistoryStore::add(stalled, hub->defaults());
    for (const Theme &desktop : {kHomeLight, kHomeDark}) {
        SCOPED_TRACE(desktop.isDark() ? "dark" : "light");
        HomeView *home = openPage(desktop);
        clickEnabled(home->tile(Flow::recent));
        ASSERT_EQ(home->flow(), Flow::recent);
        auto *recent = home->findChild<RecentBrainFlow *>();
        ASSERT_NE(recent, nullptr);
        const QList<HomeFlowRow *> rows = recent->findChildren<HomeFlowRow *>();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows.first()->title(), stalled.goal);
        // This test leaves the hub's appearance setting alone, so the accent to expect is the one
        // of the desktop theme handed to the page.
        EXPECT_EQ(rows.first()->symbolLabel()->tint(), HomeView::accent(desktop));
        clickEnabled(recent->header()->backButton());
        EXPECT_FALSE(home->flow());
        // Going back has to take the sub-page out of the page's children, not merely hide it, or a
        // later findChild could return the old one.
        EXPECT_EQ(home->findChild<RecentBrainFlow *>(), nullptr);
    }
}

TEST(HomeTileTest, TheDescriptionTakesAtMostTwoLinesAndTheSecondIsCut) {
    // The sentence is 66 characters long, so six of them make 396. Two lines would have to hold
    // 198 characters each, far more than a 260 pixel tile has room for, and the text must
    // therefore be cut.
    const QString longText =
        QStringLiteral("Describe what to build. The brain plans, builds, and verifies it. ").repeated(6);
    HomeTile tile(QStringLiteral("sparkles"), QStringLiteral("New Project"), longText, kHomeLight);
    tile.resize(260, tile.height());
    const QStringList lines = tile.subtitleLines();
    ASSERT_EQ(lines.size(), 2);
    // U+2026 is the single ellipsis character, not three full stops.
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << lines.last().toStdString();
    // The first line has to be an uncut beginning of the text; just the second one carries the
    // ellipsis.
    EXPECT_TRUE(longText.startsWith(lines.first()));

    HomeTile shortTile(QStringLiteral("sparkles"), QStringLiteral("New Project"), QStringLiteral("Short."), kHomeLight);
    shortTile.resize(260, shortTile.height());
    EXPECT_EQ(shortTile.subtitleLines(), QStringList{QStringLiteral("Short.")});
}

TEST(HomeTileTest, OnlyTheCardTakesClicksNotTheRoomForItsShadow) {
    HomeTile tile(QStringLiteral("sparkles"), QStringLiteral("New Project"), QStringLiteral("Go."), kHomeLight);
    tile.resize(260, tile.height());
    tile.show();
    QSignalSpy clicks(&tile, &QAbstractButton::clicked);
    // The point (2, 2) lies inside the widget but outside the drawn card, so the tile has to
    // refuse it by its own hit test.
    QTest::mouseClick(&tile, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_EQ(clicks.count(), 0) << "the shadow's margin";
    QTest::mouseClick(&tile, Qt::LeftButton, Qt::NoModifier, tile.rect().center());
    // The spy counts across both clicks, so a total of 1 means that the centre click alone got
    // through.
    EXPECT_EQ(clicks.count(), 1);
}

// One chip per tool state: found with and without a model label, only its
// configuration left, and not there at all.
TEST(HomeAgentChipTest, AChipShowsWhetherItsToolWasFound) {
    // A copy, so clearing the label leaves the shared catalogue entry as it was.
    CLIProvider unlabelled = providerNamed("codex");
    unlabelled.modelLabel.clear();
    // Each detection holds the provider, the path if one was found, and whether only configuration
    // is left. The path decides: the third row has no path and its flag set, and still counts as
    // not found, just like the fourth.
    const struct {
        const char *why;
        CLIDetection detection;
        const char *symbol;
        bool found;
        std::optional<QString> badge;
    } rows[] = {
        {"found",
         {providerNamed("claude"), QStringLiteral("/opt/bin/claude"), false},
         "checkmark.circle.fill",
         true,
         QStringLiteral("Opus 4.8")},
        {"found without a model label",
         {unlabelled, QStringLiteral("/opt/bin/codex"), false},
         "checkmark.circle.fill",
         true,
         std::nullopt},
        {"configuration only", {providerNamed("gemini"), std::nullopt, true}, "circle.dashed", false, std::nullopt},
        {"missing", {providerNamed("gemini"), std::nullopt, false}, "circle.dashed", false, std::nullopt},
    };
    for (const Theme &theme : {kHomeLight, kHomeDark}) {
        for (const auto &row : rows) {
            SCOPED_TRACE(std::string(row.why) + (theme.isDark() ? " (dark)" : " (light)"));
            HomeAgentChip chip(row.detection, theme);
            EXPECT_EQ(chip.isFound(), row.found);
            auto *status = chip.findChild<SymbolLabel *>(QStringLiteral("status"));
            ASSERT_NE(status, nullptr);
            EXPECT_EQ(status->symbol(), QString::fromLatin1(row.symbol));
            QColor faded = theme.color(ThemeColor::ink);
            // The ink's own alpha is scaled rather than replaced: an opaque ink ends at 0.4, and
            // one already at 0.5 would end at 0.2.
            faded.setAlphaF(faded.alphaF() * 0.4f);
            EXPECT_EQ(status->tint(), row.found ? theme.color(ThemeColor::success) : faded);
            auto *name = chip.findChild<QLabel *>(QStringLiteral("name"));
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(name->text(), row.detection.provider.name);
            EXPECT_EQ(labelInkOf(name), theme.color(row.found ? ThemeColor::label : ThemeColor::secondaryLabel));
            auto *badge = chip.findChild<CapsuleBadge *>(QStringLiteral("modelLabel"));
            EXPECT_EQ(badge != nullptr, row.badge.has_value());
            // The EXPECT above does not stop the test, so both sides are checked again before
            // either is dereferenced.
            if (badge != nullptr && row.badge) {
                EXPECT_EQ(badge->text(), *row.badge);
            }
            auto *guide = chip.findChild<InstallGuideButton *>();
            EXPECT_EQ(guide != nullptr, !row.found) << "a found tool never offers its guide";
            if (guide != nullptr) {
                EXPECT_EQ(guide->text(), QStringLiteral("Install Guide"));
            }
        }
    }
}

TEST_F(HomePageTest, WithNoDetectionsTheGateAsksForAToolAnewOnEachPress) {
    HomeView *home = openPage();
    // Detections still under way could overwrite the empty list set next, so they have to finish
    // first.
    settleDetections(*hub);
    // An empty list is not the same as a list of tools that were not found: here the panel has no
    // chips at all, while missing tools still get one chip each.
    AutonomousRunTestAccess::setDetections(*hub, {});
    ASSERT_NE(home->agentsStatus(), nullptr);
    EXPECT_EQ(home->agentsStatus()->symbol(), QStringLiteral("exclamationmark.triangle.fill"));
    EXPECT_EQ(home->agentsStatus()->tint(), kHomeLight.color(ThemeColor::warning));
    EXPECT_EQ(home->agentsHeader()->text(), QStringLiteral("No agent CLI found. Install one to let the brain build"));
    EXPECT_TRUE(home->chips().isEmpty());

    // The spy has to be listening before the presses, so that it would also catch a wish sent too
    // early, while the gate is still closed.
    QSignalSpy wishes(hub.get(), &SessionStore::homeNewProjectRequested);
    const int before = hub->agentSetupToken();
    for (int press = 1; press <= 3; ++press) {
        SCOPED_TRACE(press);
        clickEnabled(home->tile(Flow::newProject));
        // Each press makes a new request with the next token and replaces the one before. With 4
        // as the starting token, the three presses leave 5, 6 and 7.
        EXPECT_EQ(hub->agentSetupToken(), before + press);
        EXPECT_EQ(hub->agentSetup(), (AgentSetup{reason(), before + press}));
        EXPECT_FALSE(home->flow()) << "the page stays on its tiles under the overlay";
    }
    EXPECT_EQ(wishes.count(), 0);
    // Choosing a tool runs the action that the open request carries. Had the three presses queued
    // up their actions, the spy would now count 3 instead of 1.
    hub->useAgentFromSetup(providerNamed("claude"));
    EXPECT_EQ(wishes.count(), 1) << "only the latest press's action was left to run";
    EXPECT_FALSE(hub->agentSetup());
    EXPECT_EQ(home->flow(), Flow::newProject);
    ASSERT_NE(home->intake(), nullptr);
    EXPECT_TRUE(home->intake()->isFullWindow());
    // The wish can be taken once. The page took it when it opened the intake, so asking for it
    // again gives false.
    EXPECT_FALSE(hub->takeHomeNewProject()) << "the page took the wish";
}

TEST_F(HomePageTest, AToolWithOnlyItsConfigurationGetsADashedChipAndDoesNotPassTheGate) {
    uninstallAll();
    // With the tool itself hidden, this directory is the only trace of claude left in the test's
    // home, which makes its detection partial but without a path.
    ASSERT_TRUE(QDir(home.home()).mkpath(QStringLiteral(".claude")));
    HomeView *home = openPage();
    settleDetections(*hub);
    // These three lines check the starting state, so a failure further down points at the page and
    // not at detection.
    ASSERT_EQ(hub->detections().size(), CLIProvider::all().size());
    ASSERT_TRUE(hub->detections().first().partial);
    ASSERT_FALSE(hub->detections().first().path);

    const QList<HomeAgentChip *> chips = home->chips();
    ASSERT_EQ(chips.size(), CLIProvider::all().size());
    for (qsizetype i = 0; i < chips.size(); ++i) {
        EXPECT_EQ(chips[i]->provider(), CLIProvider::all()[i]) << "catalogue order";
        EXPECT_FALSE(chips[i]->isFound());
    }
    HomeAgentChip *claude = chips.first();
    EXPECT_EQ(claude->findChild<SymbolLabel *>(QStringLiteral("status"))->symbol(), QStringLiteral("circle.dashed"));
    EXPECT_EQ(labelInkOf(claude->findChild<QLabel *>(QStringLiteral("name"))),
              kHomeLight.color(ThemeColor::secondaryLabel));
    auto *guide = claude->findChild<InstallGuideButton *>();
    // Must exist before the click, so that the guide's address is recorded here.
    test::UrlCatcher browser;
    clickEnabled(guide);
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(providerNamed("claude").docsURL)});
    EXPECT_EQ(home->agentsHeader()->text(), QStringLiteral("No agent CLI found. Install one to let the brain build"));

    clickEnabled(home->tile(Flow::newProject));
    ASSERT_TRUE(hub->agentSetup());
    EXPECT_EQ(hub->agentSetup()->reason, reason());
    EXPECT_FALSE(home->flow());
}

TEST_F(HomePageTest, TheRefreshButtonBringsANewlyInstalledToolIntoThePanel) {
    uninstallAll();
    HomeView *home = openPage();
    settleDetections(*hub);
    ASSERT_TRUE(hub->installedProviders().isEmpty());
    reinstall("codex");
    clickEnabled(home->refreshButton());
    // The click only starts a detection, whose result arrives later, so the test waits up to 30
    // seconds for the first installed tool and then lets the rest settle before it reads the
    // panel.
    ASSERT_TRUE(waitUntil([&] { return !hub->installedProviders().isEmpty(); }, 30000));
    settleDetections(*hub);
    EXPECT_EQ(home->agentsStatus()->symbol(), QStringLiteral("checkmark.seal.fill"));
    EXPECT_EQ(home->agentsStatus()->tint(), kHomeLight.color(ThemeColor::success));
    EXPECT_EQ(home->agentsHeader()->text(), QStringLiteral("Agents detected on this machine"));
    // Fetched after detection has settled, since a new result may rebuild the chips. The list
    // follows the catalogue, claude, codex, gemini, so codex is at index 1, and the two tools
    // still missing keep their chips.
    const QList<HomeAgentChip *> chips = home->chips();
    ASSERT_EQ(chips.size(), 3);
    EXPECT_EQ(chips[1]->provider(), providerNamed("codex"));
    EXPECT_TRUE(chips[1]->isFound());
    EXPECT_EQ(chips[1]->findChild<CapsuleBadge *>(QStringLiteral("modelLabel"))->text(),
              providerNamed("codex").modelLabel);

    clickEnabled(home->tile(Flow::newProject));
    EXPECT_EQ(home->flow(), Flow::newProject) << "one installed tool passes the gate";
    EXPECT_FALSE(hub->agentSetup());
}

TEST_F(HomePageTest, ClosingTheIntakeReturnsToTheTilesAndLeavesHomeOnlyWhileARunGoes) {
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running ? "a run going" : "no run");
        hub->setHomeVisible(true);
        HomeView *home = openPage();
        clickEnabled(home->tile(Flow::newProject));
        ASSERT_EQ(home->flow(), Flow::newProject);
        // Sets the running flag by hand, after the intake is open, so the close button meets a run
        // without one being started.
        hub->afk().setRunning(running);
        clickEnabled(home->intake()->closeButton());
        // With no run the home page stays visible and shows its tiles; with a run going, closing
        // also hides it. The page object survives either way because the fixture owns it here, not
        // the root view.
        EXPECT_EQ(hub->homeVisible(), !running);
        EXPECT_FALSE(home->flow());
        EXPECT_NE(home->tile(Flow::newProject), nullptr);
        EXPECT_EQ(home->intake(), nullptr);
        // Cleared so that the next pass, and TearDown, start without a run.
        hub->afk().setRunning(false);
    }
}

TEST_F(HomePageTest, EachReturnToTheTilesRunsDetectionAgain) {
    HomeView *home = openPage();
    settleDetections(*hub);
    // How each page goes back to the tiles: the intake's close button, the
    // sub-pages' back button.
    const auto backButton = [home](Flow flow) -> QAbstractButton * {
        if (flow == Flow::newProject) {
            return home->intake()->closeButton();
        }
        auto *header = home->findChild<FlowHeader *>();
        return header != nullptr ? header->backButton() : nullptr;
    };
    quint64 passes = SessionStoreTestAccess::detectionPasses(*hub);
    // Recent comes twice, to show that a second visit to the same sub-page triggers detection just
    // like the first.
    for (const Flow flow : {Flow::newProject, Flow::recent, Flow::importSession, Flow::recent}) {
        SCOPED_TRACE(static_cast<int>(flow));
        clickEnabled(home->tile(flow));
        ASSERT_EQ(home->flow(), flow);
        EXPECT_EQ(SessionStoreTestAccess::detectionPasses(*hub), passes) << "leaving the tiles detects nothing";
        clickEnabled(backButton(flow));
        EXPECT_FALSE(home->flow());
        // Read straight after the click, without waiting for results: the count goes up as the
        // pass begins. If it stood at 5 when the sub-page opened, it must be 6 now.
        EXPECT_EQ(SessionStoreTestAccess::detectionPasses(*hub), passes + 1);
        // Taking the count anew measures each step by itself, so one wrong step does not make the
        // later ones fail too.
        passes = SessionStoreTestAccess::detectionPasses(*hub);
    }
    clickEnabled(home->refreshButton());
    EXPECT_EQ(SessionStoreTestAccess::detectionPasses(*hub), passes + 1);
}

TEST_F(HomeInRootView, TheHomePageTakesThePlaceOfTheWorkingAreaWhileTheHubAsks) {
    ASSERT_TRUE(hub->homeVisible()) << "a launch opens on the home page";
    ASSERT_NE(shownHome(), nullptr);
    // The home page and the working area exclude each other: while one has a layer, the other has
    // none.
    EXPECT_EQ(root->workingLayer(), nullptr);
    EXPECT_EQ(homesMade, 1);

    hub->setHomeVisible(false);
    EXPECT_EQ(shownHome(), nullptr);
    EXPECT_NE(root->workingLayer(), nullptr);

    hub->setHomeVisible(true);
    ASSERT_NE(shownHome(), nullptr);
    EXPECT_EQ(homesMade, 2) << "each showing builds a fresh page";
    EXPECT_FALSE(shownHome()->flow());
    EXPECT_EQ(root->workingLayer(), nullptr);
}

TEST_F(HomeInRootView, JustGiveMeATerminalShowsTheCoachMarksOnceAfterTheFirstRun) {
    for (const bool pending : {false, true}) {
        SCOPED_TRACE(pending ? "coach marks pending" : "nothing pending");
        hub->setHomeVisible(true);
        hub->setCoachmarksPending(pending);
        clickEnabled(shownHome()->terminalButton());
        EXPECT_FALSE(hub->homeVisible());
        EXPECT_EQ(shownHome(), nullptr);
        // Leaving for the terminals shows the marks exactly when they were pending, and clears the
        // pending flag in both cases.
        EXPECT_EQ(hub->coachmarksVisible(), pending);
        EXPECT_FALSE(hub->coachmarksPending());

        // The tour ends; the next visit to the home page leaves for the
        // terminals without it.
        hub->setCoachmarksVisible(false);
        hub->setHomeVisible(true);
        clickEnabled(shownHome()->terminalButton());
        EXPECT_FALSE(hub->homeVisible());
        EXPECT_FALSE(hub->coachmarksVisible());
    }
}

TEST_F(HomeInRootView, AfterUseInTheSetupOverlayTheHomePageOpensOnItsNewProjectPage) {
    for (const bool hiddenMeanwhile : {false, true}) {
        SCOPED_TRACE(hiddenMeanwhile ? "the home page was rebuilt" : "the same home page");
        hub->setHomeVisible(true);
        // Every pass hides all three tools, so the end of the loop has to bring each of them back,
        // or the rename would fail on the next pass.
        uninstallAll();
        settleDetections(*hub);
        ASSERT_NE(shownHome(), nullptr);
        clickEnabled(shownHome()->tile(Flow::newProject));
        ASSERT_NE(shownSetup(), nullptr) << "the setup overlay opens over the page";
        if (hiddenMeanwhile) {
            // Hiding the page destroys it while its request is still open, so the wish has to be
            // kept by the hub and not by the page that made it.
            hub->setHomeVisible(false);
        }
        // Taken after the hiding, so a rebuild shows as exactly one more. If it is 1 here, the
        // same page leaves it at 1 and a rebuilt page makes it 2.
        const int built = homesMade;

        reinstall("codex");
        settleDetections(*hub);
        QWidget *row = shownSetup()->findChild<QWidget *>(QStringLiteral("row.codex"));
        ASSERT_NE(row, nullptr);
        clickEnabled(row->findChild<QPushButton *>(QStringLiteral("use")));

        EXPECT_FALSE(hub->agentSetup());
        EXPECT_EQ(hub->provider(), providerNamed("codex"));
        EXPECT_TRUE(hub->homeVisible());
        HomeView *home = shownHome();
        ASSERT_NE(home, nullptr);
        EXPECT_EQ(homesMade, hiddenMeanwhile ? built + 1 : built);
        EXPECT_EQ(home->flow(), Flow::newProject);
        EXPECT_NE(home->intake(), nullptr);

        // Puts the page back on its tiles, since the next pass begins by pressing one. Codex is
        // already installed again, so only the other two tools are left to restore.
        clickEnabled(home->intake()->closeButton());
        reinstall("claude");
        reinstall("gemini");
    }
}

namespace {

// A gemini installed as a plain file whose "--help" takes as long as the
// test wants: each identity probe writes its pid, then waits for the test's
// release file.
QByteArray slowToAnswer(const QString &probes, const QString &release) {
    return "if [ \"$1\" = --help ]; then\n  echo $$ >> '" + probes.toUtf8() + "'\n  while [ ! -e '" + release.toUtf8() +
           "' ]; do sleep 0.05; done\nfi\n" + test::identityAnswers(QStringLiteral("gemini"));
}

} // namespace

// While gemini's check is under way, no screen calls it missing or offers
// its installation, and the automatic start waits for it on its rows; once
// gemini answers, the screens show it found and the start goes on.
TEST_F(HomePageTest, AToolStillBeingCheckedIsNeverMissingAndTheStartWaitsForIt) {
    // Installed after the last detection: nothing is known of it.
    uninstallAll();
    settleDetections(*hub);
    // No older detection may still be running when gemini appears, or it could find the new tool
    // and spoil the state this test needs.
    BackgroundWork::waitForDone();
    const QString probes = home.home() + "/probes";
    const QString release = home.home() + "/release";
    home.rewriteTool("gemini", slowToAnswer(probes, release));
    hub->refreshDetection();
    ASSERT_TRUE(hub->installedProviders().isEmpty()) << "the quick pass gave up on its answer";

    const QString checking = QStringLiteral("checking gemini\u2026");
    // The local pointer hides the fixture's member of the same name, which still owns the page.
    HomeView *page = openPage();
    EXPECT_EQ(page->agentsHeader()->text(), checking);
    const QList<HomeAgentChip *> chips = page->chips();
    ASSERT_EQ(chips.size(), 3);
    const auto *chipNote = chips[2]->findChild<QLabel *>(QStringLiteral("checking"));
    EXPECT_EQ(chipNote != nullptr ? chipNote->text() : QString(), checking);
    // Gemini and codex are both without a path at this point, but only codex is known to be
    // missing, so only codex offers its guide.
    EXPECT_EQ(chips[2]->findChild<InstallGuideButton *>(), nullptr);
    EXPECT_NE(chips[1]->findChild<InstallGuideButton *>(), nullptr) << "codex is missing";
    // Lives on the stack and is therefore destroyed at the end of the test body, before TearDown
    // frees the hub it refers to.
    AgentSetupView setup(*hub, kHomeLight);
    setup.show();
    auto *geminiRow = setup.findChild<QWidget *>(QStringLiteral("row.gemini"));
    ASSERT_NE(geminiRow, nullptr);
    const auto *rowStatus = geminiRow->findChild<ElidingLabel *>(QStringLiteral("status"));
    ASSERT_NE(rowStatus, nullptr);
    EXPECT_EQ(rowStatus->fullText(), checking);
    EXPECT_EQ(geminiRow->findChild<InstallGuideButton *>(), nullptr);

    // The automatic start shows its terminal waiting instead of asking for a
    // tool.
    hub->afk().setInstruction(QStringLiteral("Build the shop"));
    hub->afk().setDuration(1800);
    // Noted before the start, so that the waiting state can be looked up for this very terminal.
    const QUuid terminal = hub->onScreenSessions().first()->id();
    hub->startAFK(std::nullopt, false);
    // The gate has to tell a tool still being checked from no tool at all: the run counts as
    // going, and nothing asks the user to install anything.
    EXPECT_EQ(hub->agentSetup(), std::nullopt);
    EXPECT_TRUE(hub->afk().isRunning());
    EXPECT_EQ(hub->afk().status(), checking);
    EXPECT_EQ(hub->afk().terminalStates().value(terminal).progress, checking);

    // The waiting script only tests whether this file exists; its contents do not matter.
    ASSERT_TRUE(test::writeExecutable(release, "#!/bin/sh\n"));
    // Index 2 is gemini in catalogue order. A path appears once its check has its answer, and the
    // limit is two minutes.
    ASSERT_TRUE(waitUntil([&] { return hub->detections().at(2).path.has_value(); }, 120'000));
    EXPECT_EQ(page->agentsHeader()->text(), QStringLiteral("Agents detected on this machine"));
    EXPECT_TRUE(page->chips().at(2)->isFound());
    // Looked up again, because the setup view may have rebuilt its rows when the detection
    // changed.
    geminiRow = setup.findChild<QWidget *>(QStringLiteral("row.gemini"));
    ASSERT_NE(geminiRow, nullptr);
    EXPECT_NE(geminiRow->findChild<QPushButton *>(QStringLiteral("use")), nullptr);
    // Checks only that the waiting note is gone, as the status that follows depends on how far the
    // run has come. The provider checked below shows that the run went on with gemini.
    EXPECT_NE(hub->afk().status(), checking) << "the start went on";
    EXPECT_TRUE(hub->afk().isRunning());
    EXPECT_EQ(hub->agentSetup(), std::nullopt);
    EXPECT_EQ(hub->autonomousRun().engine().claude()->provider().id, "gemini");
    // A real run is going by now, not just a flag set by hand, so it is ended through the hub
    // while the page and the setup view still exist.
    hub->stopAFK(std::nullopt);
}
