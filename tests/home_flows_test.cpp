// The home page's sub-pages over a hub in a home of the test's own: their
// header row, the recent runs (past goals and recent sessions) and the import
// of agent sessions found on disk.
#include "Models/SessionStore.h"
#include "Views/ColorOpacity.h"
#include "Views/FlowHeader.h"
#include "Views/SymbolTile.h"
#include "Views/Theme.h"
#include "support/LaunchedHub.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace korvane;
using korvane::test::waitUntil;

namespace {

const QColor kAccent = QColor::fromRgbF(0.93f, 0.43f, 0.35f);

// A shown window in one colour scheme holding one view, as the home page's
// card holds its sub-page.
template <typename View>
struct Shown {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    View *view = nullptr;

    template <typename... Args>
    explicit Shown(ColorScheme scheme, Args &&...args) {
        window->setPalette(Theme(scheme).palette());
        view = new View(std::forward<Args>(args)..., window.get());
        auto *layout = new QVBoxLayout(window.get());
        layout->addWidget(view);
        window->resize(640, 520);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
};

// ----- header row -----

TEST(FlowHeaderTest, BackRunsTheActionAndALongSubtitleWrapsWithinThePage) {
    int backs = 0;
    const QString subtitle = QStringLiteral("Past supervised runs and goals. Reopen one to keep going, or pick up "
                                            "where an agent left off in a folder of yours.");
    Shown<FlowHeader> shown(ColorScheme::light, QStringLiteral("clock.arrow.circlepath"),
                            QStringLiteral("Recent brain sessions"), subtitle, kAccent, [&backs] { ++backs; });
    shown.window->resize(320, 400);
    ASSERT_TRUE(waitUntil([&] { return shown.view->width() <= 320; }));

    QAbstractButton *back = shown.view->backButton();
    EXPECT_EQ(back->toolTip(), "Back");
    EXPECT_EQ(back->size(), QSize(28, 28));
    QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
    EXPECT_EQ(backs, 1);

    EXPECT_EQ(shown.view->iconBox()->symbol(), "clock.arrow.circlepath");
    EXPECT_EQ(shown.view->iconBox()->tint(), kAccent);
    EXPECT_EQ(shown.view->iconBox()->size(), QSize(36, 36));
    EXPECT_EQ(shown.view->titleLabel()->text(), "Recent brain sessions");
    QLabel *sub = shown.view->subtitleLabel();
    EXPECT_EQ(sub->text(), subtitle);
    const QRect inWindow(sub->mapTo(shown.window.get(), QPoint()), sub->size());
    EXPECT_LE(inWindow.right(), shown.window->width()) << "the subtitle stays inside the page";
    EXPECT_GT(sub->height(), 2 * sub->fontMetrics().height() - 2) << "it takes more lines instead";
}

TEST(FlowHeaderTest, TextsFollowTheSchemeOfThePageTheyAreOn) {
    Shown<FlowHeader> shown(ColorScheme::light, QStringLiteral("square.and.arrow.down.on.square"),
                            QStringLiteral("Import an AI session"), QStringLiteral("Sessions."), kAccent,
                            std::function<void()>());
    for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        const Theme theme(scheme);
        shown.window->setPalette(theme.palette());
        EXPECT_EQ(shown.view->titleLabel()->palette().color(QPalette::WindowText), theme.color(ThemeColor::label));
        EXPECT_EQ(shown.view->subtitleLabel()->palette().color(QPalette::WindowText),
                  theme.color(ThemeColor::secondaryLabel));
    }
    QTest::mouseClick(shown.view->backButton(), Qt::LeftButton); // no action given: nothing happens
}

} // namespace
