/*
 * Exercises a LayerStack in a real shown window: layers go in by key with a z, an order, a
 * placement and an optional backdrop, and the tests check what lies in front, where it sits and
 * which widget a click reaches. Motion::immediate() settles visibility within the call, while an
 * eased motion needs the event loop, hence the waits on visibility and destruction. Bookkeeping
 * such as hasLayer() changes at once, even where widgets disappear later. The fixture's full-size
 * base button shows whether a click got through to the back.
 */
#include "Views/LayerBackdrop.h"
#include "Views/LayerStack.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using korvane::LayerBackdropOptions;
using korvane::LayerOptions;
using korvane::LayerPlacement;
using korvane::LayerStack;
using korvane::LayerTransition;
using korvane::Motion;
using korvane::test::waitUntil;

namespace {

// The fixed size makes the placement arithmetic in the tests exact. Without autoFillBackground the
// palette colour would not be painted. The widget has no parent here; the caller hands it to the
// stack.
QWidget *panel(QSize size, const QColor &colour = Qt::white) {
    auto *widget = new QWidget;
    widget->setFixedSize(size);
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    return widget;
}

// A dimmed modal: backdrop at z, screen at z + 1, closed by a backdrop click.
LayerOptions modal(LayerStack &stack, const QString &key, double z, int order) {
    LayerOptions options;
    options.z = z + 1;
    options.order = order;
    options.placement = LayerPlacement::centered();
    options.insertion = LayerTransition::scale(0.96);
    // The action runs long after this function has returned, so the key is captured by copy. The
    // stack is captured by reference and must outlive the layer.
    options.backdrop =
        LayerBackdropOptions{QColor(0, 0, 0, 64), z, [&stack, key] { stack.hideLayer(key, Motion::immediate()); }};
    return options;
}

// The layer a real click at `point` reaches, as the window's event dispatch finds it.
QWidget *widgetAt(LayerStack &stack, QPoint point) {
    return stack.childAt(point);
}

void clickAt(LayerStack &stack, QPoint point) {
    // The click goes to the window, not to a chosen widget, so Qt's own dispatch picks the
    // receiver. Sending it straight to a widget would skip the stacking that these tests check.
    QTest::mouseClick(stack.windowHandle(), Qt::LeftButton, Qt::NoModifier, point);
}

} // namespace

class LayerStackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The coordinates in the tests count on this 800 by 600 size. A 300 by 200 panel in the
        // centre, for example, covers x 250 to 549 and y 200 to 399.
        stack.resize(800, 600);
        stack.show();
        // Clicks need a window that is really on screen. A failed ASSERT in SetUp also keeps the
        // test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&stack, korvane::test::scaledDeadline(5000)));
        base = new QPushButton(QStringLiteral("working area"));
        stack.showLayer(QStringLiteral("base"), base, LayerOptions{}, Motion::immediate());
    }

    LayerStack stack;
    // Not owned by the fixture: the button becomes a child of the stack, which destroys it.
    QPushButton *base = nullptr;
};

TEST_F(LayerStackTest, HigherZLiesInFrontWhateverTheOpeningOrder) {
    // The higher layer is opened first, so an implementation that simply raised the newest widget
    // would put the console in front and fail here.
    stack.showLayer(QStringLiteral("search"), panel({300, 200}), modal(stack, QStringLiteral("search"), 29, 12),
                    Motion::immediate());
    stack.showLayer(QStringLiteral("console"), panel({400, 300}), modal(stack, QStringLiteral("console"), 19, 6),
                    Motion::immediate());
    EXPECT_EQ(stack.keysBackToFront(), (QStringList{"base", "console", "search"}));
    EXPECT_EQ(widgetAt(stack, {400, 300}), stack.layer(QStringLiteral("search")));
    // Outside the search screen but inside the console, the search backdrop is on top.
    EXPECT_EQ(widgetAt(stack, {400, 180}), stack.backdrop(QStringLiteral("search")));
}

TEST_F(LayerStackTest, EqualZKeepsDeclarationOrderAndBackdropsStayBehindScreens) {
    // Declared later, opened first: still in front.
    stack.showLayer(QStringLiteral("workspaces"), panel({300, 200}), modal(stack, QStringLiteral("workspaces"), 27, 11),
                    Motion::immediate());
    stack.showLayer(QStringLiteral("recent"), panel({500, 400}), modal(stack, QStringLiteral("recent"), 27, 10),
                    Motion::immediate());
    EXPECT_EQ(stack.keysBackToFront(), (QStringList{"base", "recent", "workspaces"}));
    EXPECT_EQ(widgetAt(stack, {400, 300}), stack.layer(QStringLiteral("workspaces")));
    // Both backdrops (27) lie behind both screens (28): the larger recent
    // screen shows around the workspaces screen.
    EXPECT_EQ(widgetAt(stack, {200, 150}), stack.layer(QStringLiteral("recent")));
    // At equal z the backdrops follow the declaration order as well: order 11 lies over order 10.
    EXPECT_EQ(widgetAt(stack, {20, 20}), stack.backdrop(QStringLiteral("workspaces")));
}

TEST_F(LayerStackTest, BackdropClickClosesOnlyTheFrontModal) {
    stack.showLayer(QStringLiteral("console"), panel({400, 300}), modal(stack, QStringLiteral("console"), 19, 6),
                    Motion::immediate());
    stack.showLayer(QStringLiteral("connector"), panel({300, 200}), modal(stack, QStringLiteral("connector"), 25, 9),
                    Motion::immediate());
    QSignalSpy baseClicked(base, &QPushButton::clicked);

    // The corner lies outside both panels, so the click meets the front backdrop, whose action
    // hides its own key.
    clickAt(stack, {20, 20});
    EXPECT_FALSE(stack.hasLayer(QStringLiteral("connector")));
    EXPECT_TRUE(stack.hasLayer(QStringLiteral("console")));
    // hasLayer() is already false, but the next click depends on the widgets. It must not be sent
    // until the console's backdrop is the one under the point.
    ASSERT_TRUE(waitUntil([&] { return widgetAt(stack, {20, 20}) == stack.backdrop(QStringLiteral("console")); }));

    clickAt(stack, {20, 20});
    EXPECT_FALSE(stack.hasLayer(QStringLiteral("console")));
    EXPECT_EQ(baseClicked.count(), 0);
    ASSERT_TRUE(waitUntil([&] { return widgetAt(stack, {20, 20}) == base; }));
}

TEST_F(LayerStackTest, BackdropWithoutActionStillKeepsClicksFromTheLayersBehind) {
    LayerOptions dimming;
    dimming.z = 53;
    dimming.placement = LayerPlacement::centered();
    // The empty action means that a click closes nothing; the backdrop still has to swallow it.
    dimming.backdrop = LayerBackdropOptions{QColor(0, 0, 0, 102), 53, {}};
    stack.showLayer(QStringLiteral("setup"), panel({200, 100}), dimming, Motion::immediate());
    QSignalSpy baseClicked(base, &QPushButton::clicked);
    clickAt(stack, {20, 20});
    EXPECT_EQ(baseClicked.count(), 0);
    EXPECT_TRUE(stack.hasLayer(QStringLiteral("setup")));
}

TEST_F(LayerStackTest, LayerWithoutBackdropLetsClicksBesideItThrough) {
    LayerOptions peek;
    peek.z = 33;
    peek.placement = LayerPlacement::bottomLeading(16);
    peek.insertion = LayerTransition::moveFromBottom();
    stack.showLayer(QStringLiteral("peek"), panel({200, 100}), peek, Motion::immediate());
    QSignalSpy baseClicked(base, &QPushButton::clicked);
    // The panel sits bottom left, at x 16 to 215 and y 484 to 583, so this point is well clear of
    // it.
    clickAt(stack, {600, 100});
    EXPECT_EQ(baseClicked.count(), 1);
}

TEST_F(LayerStackTest, PlacementsFollowTheStackSize) {
    LayerOptions centered;
    centered.placement = LayerPlacement::centered();
    LayerOptions top;
    top.placement = LayerPlacement::topCenter(5);
    LayerOptions corner;
    corner.placement = LayerPlacement::bottomLeading(16);
    LayerOptions sheet;
    // The height is worked out anew from the stack's size: min(600 - 70, 560) = 530 puts the top
    // at 70, and after the resize min(700 - 70, 560) = 560 puts it at 140.
    sheet.placement = LayerPlacement::bottomEdge([](QSize size) { return std::min(size.height() - 70, 560); });
    stack.showLayer(QStringLiteral("centered"), panel({200, 100}), centered, Motion::immediate());
    stack.showLayer(QStringLiteral("top"), panel({300, 50}), top, Motion::immediate());
    stack.showLayer(QStringLiteral("corner"), panel({120, 80}), corner, Motion::immediate());
    stack.showLayer(QStringLiteral("sheet"), new QWidget, sheet, Motion::immediate());

    EXPECT_EQ(stack.layer(QStringLiteral("centered"))->geometry(), QRect(300, 250, 200, 100));
    EXPECT_EQ(stack.layer(QStringLiteral("top"))->geometry(), QRect(250, 5, 300, 50));
    // The margin counts from the left and bottom edges: y = 600 - 80 - 16 = 504.
    EXPECT_EQ(stack.layer(QStringLiteral("corner"))->geometry(), QRect(16, 504, 120, 80));
    EXPECT_EQ(stack.layer(QStringLiteral("sheet"))->geometry(), QRect(0, 70, 800, 530));
    EXPECT_EQ(base->geometry(), QRect(0, 0, 800, 600));

    // No wait follows, so the layers must be laid out again within the resize itself.
    stack.resize(1000, 700);
    EXPECT_EQ(stack.layer(QStringLiteral("centered"))->geometry(), QRect(400, 300, 200, 100));
    EXPECT_EQ(stack.layer(QStringLiteral("corner"))->geometry(), QRect(16, 604, 120, 80));
    EXPECT_EQ(stack.layer(QStringLiteral("sheet"))->geometry(), QRect(0, 140, 1000, 560));
    EXPECT_EQ(base->geometry(), QRect(0, 0, 1000, 700));
}

TEST_F(LayerStackTest, AnimatedLayerTakesClicksOnlyOnceItHasArrived) {
    QWidget *screen = panel({300, 200}, Qt::red);
    stack.showLayer(QStringLiteral("console"), screen, modal(stack, QStringLiteral("console"), 19, 6),
                    Motion::easeOut(0.14));
    EXPECT_TRUE(stack.hasLayer(QStringLiteral("console")));
    // The layer is registered from the start, but its real widget stays hidden during the entrance
    // and cannot take a click yet.
    EXPECT_FALSE(screen->isVisible());
    EXPECT_NE(widgetAt(stack, {400, 300}), screen);
    ASSERT_TRUE(waitUntil([&] { return screen->isVisible(); }));
    EXPECT_EQ(widgetAt(stack, {400, 300}), screen);
    // The backdrop has to be fully faded in by the time the screen appears, so that both arrive
    // together.
    EXPECT_EQ(stack.backdrop(QStringLiteral("console"))->visibility(), 1.0);
}

TEST_F(LayerStackTest, HiddenLayerIsGoneAtOnceAndItsPictureFadesOut) {
    // A QPointer turns null when its widget is destroyed, which lets the test watch the deletion
    // without touching a dead object.
    QPointer<QWidget> screen = panel({300, 200}, Qt::red);
    stack.showLayer(QStringLiteral("console"), screen, modal(stack, QStringLiteral("console"), 19, 6),
                    Motion::immediate());
    QPointer<korvane::LayerBackdrop> backdrop = stack.backdrop(QStringLiteral("console"));
    stack.hideLayer(QStringLiteral("console"), Motion::easeOut(0.14));
    EXPECT_FALSE(stack.hasLayer(QStringLiteral("console")));
    EXPECT_EQ(stack.layer(QStringLiteral("console")), nullptr);
    // The screen itself is destroyed, so its state cannot outlive the showing.
    ASSERT_TRUE(waitUntil([&] { return screen.isNull(); }));
    // What still shows is a picture that lets clicks through to the base.
    QSignalSpy baseClicked(base, &QPushButton::clicked);
    clickAt(stack, {400, 300});
    EXPECT_EQ(baseClicked.count(), 1);
    // The backdrop outlives the screen because it fades too; it is destroyed once the motion has
    // run.
    ASSERT_TRUE(waitUntil([&] { return backdrop.isNull(); }));
    ASSERT_TRUE(waitUntil([&] { return widgetAt(stack, {400, 300}) == base; }));
}

TEST_F(LayerStackTest, ClosingWhileStillEnteringLeavesNothingBehind) {
    QPointer<QWidget> screen = panel({300, 200}, Qt::red);
    stack.showLayer(QStringLiteral("console"), screen, modal(stack, QStringLiteral("console"), 19, 6),
                    Motion::easeOut(0.3));
    // No events have been processed since showLayer(), so this cuts the entrance off before it can
    // finish.
    stack.hideLayer(QStringLiteral("console"), Motion::immediate());
    // The base alone is left: no backdrop, no picture of the cut entrance.
    ASSERT_TRUE(waitUntil([&] {
        if (!screen.isNull()) {
            return false;
        }
        const QObjectList children = stack.children();
        // The single visible child widget is the base. A leftover backdrop or entrance picture
        // would raise the count to two or more.
        return std::count_if(children.begin(), children.end(), [](QObject *child) {
                   auto *widget = qobject_cast<QWidget *>(child);
                   return widget != nullptr && widget->isVisible();
               }) == 1;
    }));
}

TEST_F(LayerStackTest, ShowingAPresentKeyReplacesItsWidget) {
    QPointer<QWidget> first = panel({100, 100});
    stack.showLayer(QStringLiteral("prep"), first, modal(stack, QStringLiteral("prep"), 49, 7), Motion::immediate());
    QWidget *second = panel({120, 120});
    stack.showLayer(QStringLiteral("prep"), second, modal(stack, QStringLiteral("prep"), 49, 7), Motion::easeOut(0.2));
    EXPECT_EQ(stack.layer(QStringLiteral("prep")), second);
    EXPECT_TRUE(second->isVisible()); // replaced in place, no second entrance
    // The stack destroys the replaced widget itself, though not necessarily within the call.
    ASSERT_TRUE(waitUntil([&] { return first.isNull(); }));
    EXPECT_EQ(stack.keysBackToFront(), (QStringList{"base", "prep"}));
}
