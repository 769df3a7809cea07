// Choosing and setting up an agent tool, and the first run: the setup panel,
// the tool picker, the onboarding and the coach marks, over a real hub whose
// tools are fakes in a home of the test's own, on the offscreen platform.
#include "Models/SessionStore.h"
#include "Services/Preferences.h"
#include "Views/AgentSetupView.h"
#include "Views/CLIPickerView.h"
#include "Views/ElidingLabel.h"
#include "Views/LayerBackdrop.h"
#include "Views/RootView.h"
#include "support/LaunchedHub.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironment.h"
#include "support/UrlCatcher.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace korvane;
using korvane::test::waitUntil;

namespace {

const Theme kTheme(ColorScheme::light);

const CLIProvider &tool(const char *id) {
    return CLIProvider::byID(QString::fromLatin1(id));
}

QList<CLIDetection> detected(std::initializer_list<const char *> installed,
                             std::initializer_list<const char *> partial = {}) {
    QList<CLIDetection> detections;
    for (const CLIProvider &provider : CLIProvider::all()) {
        CLIDetection detection{provider, std::nullopt, false};
        for (const char *id : installed) {
            if (provider.id == QLatin1String(id)) {
                detection.path = QStringLiteral("/opt/bin/") + provider.binary;
            }
        }
        for (const char *id : partial) {
            detection.partial = detection.partial || provider.id == QLatin1String(id);
        }
        detections.append(detection);
    }
    return detections;
}

QStringList ids(const QList<CLIProvider> &providers) {
    QStringList out;
    for (const CLIProvider &provider : providers) {
        out.append(provider.id);
    }
    return out;
}

template <typename T = QWidget>
T *child(const QWidget *parent, const QString &name) {
    T *found = parent->findChild<T *>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

// The names of the tool rows of a screen, top to bottom.
QStringList rowOrder(const QWidget *screen) {
    QStringList order;
    for (const QWidget *row : screen->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^row\\.")))) {
        if (row->parentWidget() != nullptr) {
            order.append(row->objectName().mid(4));
        }
    }
    return order;
}

void click(QAbstractButton *button) {
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
}

class AgentToolScreensTest : public test::LaunchedHub {
protected:
    void TearDown() override {
        QFile::remove(hold());
        setup.reset();
        root.reset();
        hub.reset();
    }

    // Hides a fake tool from both detections, or brings it back.
    void uninstall(const QString &id) { ASSERT_TRUE(QFile::rename(home.toolPath(id), home.toolPath(id) + ".off")); }
    void reinstall(const QString &id) { ASSERT_TRUE(QFile::rename(home.toolPath(id) + ".off", home.toolPath(id))); }

    // Claude uninstalled, and a login shell that answers nothing for it
    // while the hold file exists: a thorough detection stays running until
    // the test lets it go, while the quick one is done at once.
    void slowDetectionOfClaude() {
        uninstall(QStringLiteral("claude"));
        const QByteArray shell = home.home().toUtf8() + "/slow-shell";
        QFile script(QString::fromUtf8(shell));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nwhile [ -e '" + hold().toUtf8() + "' ]; do sleep 0.02; done\nexit 1\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.set("SHELL", shell);
        hub->recheckAgents();
    }
    QString hold() const { return home.home() + QStringLiteral("/hold"); }
    void holdDetection() {
        QFile file(hold());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    void releaseDetection() { QFile::remove(hold()); }

    AgentSetupView *openSetup() {
        setup = std::make_unique<AgentSetupView>(*hub, kTheme);
        setup->show();
        return setup.get();
    }
    QPushButton *useButton(const char *id) const {
        return child<QPushButton>(child(setup.get(), QStringLiteral("row.") + QLatin1String(id)), "use");
    }

    // The root view with the setup panel and the picker provided.
    void openRoot() {
        hub->setOnboardingVisible(false);
        hub->setHomeVisible(false);
        root = std::make_unique<RootView>(*hub);
        SessionStore *store = hub.get();
        root->setScreen(RootScreen::agentSetup, [store] { return new AgentSetupView(*store, kTheme); });
        root->setScreen(RootScreen::cliPicker, [store] { return new CLIPickerView(*store, kTheme); });
        root->resize(980, 660);
        root->show();
    }
    QWidget *setupLayer() const { return root->windowLayers()->layer(RootView::layerKey(RootScreen::agentSetup)); }
    CLIPickerView *openPicker() {
        openRoot();
        hub->setCliPickerVisible(true);
        EXPECT_NE(root->cliPickerSheet(), nullptr);
        return root->cliPickerSheet() ? root->cliPickerSheet()->findChild<CLIPickerView *>() : nullptr;
    }

    test::ScopedEnvironment env;
    std::unique_ptr<AgentSetupView> setup;
    std::unique_ptr<RootView> root;
};

} // namespace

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
            SessionStore::providerAfterSetupRefresh(row.detections, tool(row.preferred));
        if (row.expected == nullptr) {
            EXPECT_EQ(pick, std::nullopt);
        } else {
            ASSERT_TRUE(pick.has_value());
            EXPECT_EQ(pick->id, QLatin1String(row.expected));
        }
    }
}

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
    hub->requestAgentSetup(QStringLiteral("AI search needs an installed agent CLI."), [&] { ++resumed; });
    openSetup();
    EXPECT_EQ(child<QLabel>(setup.get(), "reason")->text(), QStringLiteral("AI search needs an installed agent CLI."));
    EXPECT_EQ(rowOrder(setup.get()), QStringList({"claude", "codex", "gemini"}));
    click(useButton("gemini"));
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(hub->agentSetup(), std::nullopt);
    EXPECT_EQ(hub->provider().id, QStringLiteral("gemini"));
    hub->useAgentFromSetup(tool("claude"));
    EXPECT_EQ(resumed, 1) << "the action ran once";

    hub->requestAgentSetup(QStringLiteral("New Project needs an AI agent CLI. Install one to continue."),
                           [&] { resumed += 10; });
    openSetup();
    click(child<QAbstractButton>(setup.get(), "notNow"));
    EXPECT_EQ(hub->agentSetup(), std::nullopt);
    EXPECT_EQ(hub->provider().id, QStringLiteral("claude")) << "nothing is selected";
    hub->requestAgentSetup(QStringLiteral("again"), nullptr);
    hub->useAgentFromSetup(tool("codex"));
    EXPECT_EQ(resumed, 1) << "a dropped action never runs, not even after a later choice";
}

TEST_F(AgentToolScreensTest, RefreshPicksTheFirstInstalledToolWhenTheSelectedOneIsMissing) {
    uninstall(QStringLiteral("claude"));
    int resumed = 0;
    hub->requestAgentSetup(QStringLiteral("Your project needs an AI agent to build it. Install one to continue."),
                           [&] { ++resumed; });
    openSetup();
    click(child<QPushButton>(setup.get(), "refresh"));
    EXPECT_EQ(rowOrder(setup.get()), QStringList({"claude", "codex", "gemini"})) << "the quick pass shows at once";
    EXPECT_EQ(child<ElidingLabel>(child(setup.get(), "row.claude"), "status")->fullText(), tool("claude").installHint);
    ASSERT_TRUE(waitUntil([&] { return !hub->agentSetup().has_value(); }));
    EXPECT_EQ(hub->provider().id, QStringLiteral("codex"));
    EXPECT_EQ(resumed, 1);
    EXPECT_FALSE(setup->isRefreshing());
}

// A refresh answers only the request it was started for.
TEST_F(AgentToolScreensTest, ARefreshEndingAfterItsRequestLeftSelectsAndRunsNothing) {
    slowDetectionOfClaude();
    const struct {
        const char *name;
        std::function<void()> meanwhile;
        std::optional<QString> shownAfter; // the reason still shown
        const char *providerAfter;
        int resumedAfter;
    } rows[] = {
        {"after Not now", [this] { click(child<QAbstractButton>(setup.get(), "notNow")); }, std::nullopt, "claude", 0},
        {"after a new request", [this] { hub->requestAgentSetup(QStringLiteral("newer"), nullptr); },
         QStringLiteral("newer"), "claude", 0},
        {"after Use", [this] { click(useButton("gemini")); }, std::nullopt, "gemini", 1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        hub->setProvider(tool("claude"));
        int resumed = 0;
        hub->requestAgentSetup(QStringLiteral("first"), [&] { ++resumed; });
        openSetup();
        holdDetection();
        click(child<QPushButton>(setup.get(), "refresh"));
        EXPECT_TRUE(setup->isRefreshing());
        EXPECT_FALSE(child<QPushButton>(setup.get(), "refresh")->isEnabled());
        row.meanwhile();
        releaseDetection();
        ASSERT_TRUE(waitUntil([&] { return !setup->isRefreshing(); }));
        EXPECT_EQ(hub->provider().id, QLatin1String(row.providerAfter));
        EXPECT_EQ(resumed, row.resumedAfter);
        if (row.shownAfter) {
            ASSERT_TRUE(hub->agentSetup().has_value());
            EXPECT_EQ(hub->agentSetup()->reason, *row.shownAfter);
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
    QTest::mouseClick(backdrop, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QPushButton *use = child<QPushButton>(child(panel, "row.codex"), "use");
    use->setFocus();
    for (QWidget *target : {panel, static_cast<QWidget *>(use)}) {
        for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(target, key);
        }
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(hub->agentSetup().has_value());
    EXPECT_EQ(resumed, 0);
    EXPECT_EQ(hub->provider().id, QStringLiteral("claude"));

    hub->requestAgentSetup(QStringLiteral("AI search needs an installed agent CLI."), nullptr);
    EXPECT_EQ(setupLayer(), panel) << "the same panel stays";
    EXPECT_EQ(child<QLabel>(panel, "reason")->text(), QStringLiteral("AI search needs an installed agent CLI."));
}

TEST_F(AgentToolScreensTest, AGuideLinkHandsTheToolsGuideToTheBrowser) {
    uninstall(QStringLiteral("gemini"));
    hub->recheckAgents();
    hub->requestAgentSetup(QStringLiteral("r"), nullptr);
    openSetup();
    EXPECT_EQ(rowOrder(setup.get()), QStringList({"gemini", "claude", "codex"}));
    QWidget *gemini = child(setup.get(), "row.gemini");
    EXPECT_EQ(gemini->findChild<QPushButton *>("use"), nullptr);
    test::UrlCatcher browser;
    click(child<QPushButton>(gemini, "installGuide"));
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(tool("gemini").docsURL)});
    EXPECT_TRUE(hub->agentSetup().has_value()) << "the panel stays open";
}

TEST_F(AgentToolScreensTest, ThePickerShowsAMissingDefaultToolUntilARefreshFindsIt) {
    uninstall(QStringLiteral("claude"));
    hub->recheckAgents();
    CLIPickerView *picker = openPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(rowOrder(picker), QStringList({"claude", "codex", "gemini"}));
    QWidget *claude = child(picker, "row.claude");
    EXPECT_TRUE(claude->property("selected").toBool());
    EXPECT_EQ(child(claude, "state")->accessibleName(), QStringLiteral("Not installed"));
    EXPECT_EQ(child<ElidingLabel>(claude, "detail")->fullText(), tool("claude").installHint);
    EXPECT_NE(claude->findChild<QPushButton *>("installGuide"), nullptr);
    EXPECT_TRUE(child(picker, "notInstalledWarning")->isVisible());

    reinstall(QStringLiteral("claude"));
    click(child<QPushButton>(picker, "refresh"));
    EXPECT_TRUE(picker->isRefreshing());
    ASSERT_TRUE(waitUntil([&] { return !picker->isRefreshing(); }));
    claude = child(picker, "row.claude");
    EXPECT_EQ(child(claude, "state")->accessibleName(), QStringLiteral("Installed"));
    EXPECT_EQ(child<ElidingLabel>(claude, "detail")->fullText(), home.toolPath("claude"));
    QPushButton *selected = child<QPushButton>(claude, "use");
    EXPECT_EQ(selected->text(), QStringLiteral("Selected"));
    EXPECT_FALSE(selected->isEnabled());
    EXPECT_FALSE(child(picker, "notInstalledWarning")->isVisible());
}

TEST_F(AgentToolScreensTest, UseInThePickerMovesTheSelectionAndKeepsItForTheNextLaunch) {
    CLIPickerView *picker = openPicker();
    ASSERT_NE(picker, nullptr);
    click(child<QPushButton>(child(picker, "row.codex"), "use"));
    EXPECT_EQ(hub->provider().id, QStringLiteral("codex"));
    EXPECT_TRUE(hub->cliPickerVisible()) << "the sheet stays open";
    EXPECT_TRUE(child(picker, "row.codex")->property("selected").toBool());
    EXPECT_FALSE(child(picker, "row.claude")->property("selected").toBool());
    EXPECT_FALSE(child<QPushButton>(child(picker, "row.codex"), "use")->isEnabled());
    QPushButton *claudeUse = child<QPushButton>(child(picker, "row.claude"), "use");
    EXPECT_EQ(claudeUse->text(), QStringLiteral("Use"));
    EXPECT_TRUE(claudeUse->isEnabled());
    EXPECT_EQ(Preferences::createWithFile(home.preferencesPath())->stringValue(SessionStore::kProvider),
              QStringLiteral("codex"));

    // A refresh that loses the selected tool leaves the choice alone.
    uninstall(QStringLiteral("codex"));
    click(child<QPushButton>(picker, "refresh"));
    ASSERT_TRUE(waitUntil([&] { return !picker->isRefreshing(); }));
    EXPECT_EQ(hub->provider().id, QStringLiteral("codex"));
    EXPECT_TRUE(child(picker, "notInstalledWarning")->isVisible());

    // Return anywhere in the sheet is "Done".
    QTest::keyClick(child<QPushButton>(child(picker, "row.claude"), "use"), Qt::Key_Return);
    EXPECT_FALSE(hub->cliPickerVisible());
    EXPECT_EQ(hub->provider().id, QStringLiteral("codex"));
}
