// The device screens over a hub of the test's own: the mirror pane over a
// fake device manager, the launch row over fake device tools, and the
// toolchain card with its install terminal and polling.
#include "Models/SessionStore.h"
#include "Models/TerminalBridge.h"
#include "Models/WebPaneModel.h"
#include "Services/DeviceManager.h"
#include "Views/DeviceLaunchMenu.h"
#include "Views/DevicePaneView.h"
#include "Views/SelfTestView.h"
#include "Views/ToolingSetupView.h"

#include "Views/BusyIndicator.h"
#include "Views/ColorOpacity.h"
#include "Views/ElidingLabel.h"
#include "Views/SymbolLabel.h"
#include "support/ColourContrast.h"
#include "support/FakeDeviceTools.h"
#include "support/HubHome.h"
#include "support/ManualScheduler.h"
#include "support/ScopedEnvironment.h"
#include "support/SessionStoreTestAccess.h"
#include "support/WaitUntil.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMutex>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

using namespace korvane;

namespace {

using Platform = DeviceTarget::Platform;
using PaneShown = DevicePaneView::Shown;

// Marked booted, so a pane on it gives up after 10 failed captures; a test that needs the longer
// limit clears the flag in a copy.
const DeviceTarget kPhone{"Avd_B", "Avd B", Platform::android, true};

// A device manager whose captures and taps the test controls: a capture
// writes the current frame (none: it fails), and may be held until
// released; taps are recorded.
class FakeDevices : public DeviceManager {
public:
    struct Tap {
        double nx, ny;
        int width, height;
    };

    using DeviceManager::DeviceManager;
    // A capture held at the gate has to be let go before the wait, or the wait would not end.
    // Waiting here rather than in the base class keeps background work from using the overrides
    // and members after they are destroyed.
    ~FakeDevices() override {
        release();
        waitForBackgroundWork();
    }

    // Runs in the background, so blocking at the gate leaves the pane responsive. The image is
    // copied under the lock and saved outside it. The file goes first, so a failed capture leaves
    // no older frame to be read.
    bool captureFrame(const DeviceTarget &, const QString &path) override {
        // Counted before the gate, so a test can see that a capture has begun while it is still
        // held.
        ++captures;
        if (hold) {
            gate.acquire();
        }
        const QImage image = frame();
        QFile::remove(path);
        return !image.isNull() && image.save(path, "PNG");
    }
    void tap(const DeviceTarget &, double nx, double ny, int width, int height) override {
        const QMutexLocker lock(&mutex_);
        taps_.append({nx, ny, width, height});
    }

    void setFrame(const QImage &image) {
        const QMutexLocker lock(&mutex_);
        frame_ = image;
    }
    QImage frame() const {
        const QMutexLocker lock(&mutex_);
        return frame_;
    }
    // Returns a copy taken under the lock, so the caller can walk the list while more taps arrive.
    QList<Tap> taps() const {
        const QMutexLocker lock(&mutex_);
        return taps_;
    }
    // hold is cleared first so that later captures pass straight through; one that had already
    // seen it set still finds a permit. Spare permits stay in the semaphore, so setting hold again
    // on the same object would not block at first.
    void release() {
        hold = false;
        gate.release(100);
    }

    std::atomic<int> captures{0};
    std::atomic<bool> hold{false};
    QSemaphore gate;

private:
    // Guards frame_ and taps_, which the test and background work both use; mutable so that the
    // const getters can lock it. The counter and the hold flag are atomic and need no lock.
    mutable QMutex mutex_;
    QImage frame_;
    QList<Tap> taps_;
};

QImage solidFrame(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

class DeviceHubTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Frame files of a folder of this test's own, apart from other runs.
        env.set("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        // Launched after the variable is set, so the hub finds this test's own folder from the
        // start.
        hub = home.launch();
        // From here the delays the hub schedules pass when the test advances the clock, so minutes
        // of polling take no real time.
        hub->setScheduler(clock);
    }
    void TearDown() override { hub->shutdownAll(); }

    // Members are destroyed in reverse order, so the hub goes before the environment and the
    // folder it ran in.
    QTemporaryDir runtime;
    test::ScopedEnvironment env;
    test::HubHome home;
    std::unique_ptr<SessionStore> hub;
    test::ManualScheduler clock;
};

class DevicePaneTest : public DeviceHubTest {
protected:
    // The pane was built on references to a session and the hub, so it has to go before the hub
    // shuts its sessions down.
    void TearDown() override {
        pane.reset();
        DeviceHubTest::TearDown();
    }

    // A session showing `target` (none: a device session without one).
    TerminalViewModel *deviceSession(const std::optional<DeviceTarget> &target) {
        TerminalViewModel *session = hub->newSession();
        session->setMode(AppMode::device);
        session->setDeviceTarget(target);
        return session;
    }

    // Replaces the pane of an earlier row. The scheduler is set before show, because coming on
    // screen makes the first capture and starts the polling.
    DevicePaneView &showPane(TerminalViewModel &session, ColorScheme scheme = ColorScheme::dark) {
        pane = std::make_unique<DevicePaneView>(session, devices, *hub, Theme(scheme));
        pane->setScheduler(clock);
        pane->resize(800, 640);
        pane->show();
        return *pane;
    }

    // Lets the capture in flight finish.
    void settle() {
        // Once loading has ended, the failure count and the shown state include the capture that
        // just finished.
        ASSERT_TRUE(test::waitUntil([&] { return !pane->isLoading(); }));
    }
    // One frame tick, and its capture.
    void tick() {
        // Moves exactly one interval, then waits. A longer jump would run ticks while a capture is
        // still in flight, and those are dropped.
        clock.advanceTo(clock.now() + DevicePaneView::kFrameIntervalSeconds);
        settle();
    }
    // Ends as well when the pane stops mirroring. A pane that gives up too early then fails the
    // caller's check instead of looping here for ever.
    void failUntil(int failures) {
        while (pane->captureFailures() < failures && pane->isMirroring()) {
            tick();
        }
    }
    QString text(const char *name) const { return pane->findChild<QLabel *>(QString::fromLatin1(name))->text(); }
    QAbstractButton *button(const char *name) const {
        return pane->findChild<QAbstractButton *>(QString::fromLatin1(name));
    }
    // The title's text says nothing about whether the block is on screen, so the button's
    // visibility is checked too.
    bool failureShown() const { return text("failureTitle").size() > 0 && button("retryButton")->isVisible(); }

    // No tool paths are needed, since the overrides replace capture and tap. Declared before the
    // pane so that it outlives it.
    FakeDevices devices{DeviceToolLocations{}};
    std::unique_ptr<DevicePaneView> pane;
};

TEST_F(DevicePaneTest, CapturesFailingPastTheThresholdStopMirroringAndShowTheFailure) {
    // A device still booting gets twelve times the patience: 120 failed captures instead of 10.
    const struct {
        bool booted;
        int failuresToStop;
        const char *waiting;
    } rows[] = {
        {true, 10, "Connecting to Avd B…"},
        {false, 120, "Booting Avd B…"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.failuresToStop);
        DeviceTarget target = kPhone;
        target.isBooted = row.booted;
        showPane(*deviceSession(target));
        settle(); // the capture made as the pane came on screen
        // The capture made on show has already failed once, so reaching 9 failures takes 8 ticks,
        // and reaching 119 takes 118.
        failUntil(row.failuresToStop - 1);
        EXPECT_EQ(pane->captureFailures(), row.failuresToStop - 1);
        EXPECT_EQ(pane->shown(), PaneShown::connecting);
        EXPECT_TRUE(pane->isMirroring());
        EXPECT_EQ(text("connectingText"), QString::fromUtf8(row.waiting));
        EXPECT_FALSE(failureShown());

        // The failure that reaches the limit: the state changes at exactly 10 or 120, not one
        // capture later.
        tick();
        EXPECT_EQ(pane->captureFailures(), row.failuresToStop);
        EXPECT_EQ(pane->shown(), PaneShown::failure);
        EXPECT_FALSE(pane->isMirroring());
        EXPECT_TRUE(failureShown());
        EXPECT_EQ(text("failureTitle"), QStringLiteral("Unable to mirror Avd B"));
        const int captures = devices.captures;
        clock.advanceTo(clock.now() + 5);
        EXPECT_EQ(devices.captures, captures) << "polling went on after the threshold";
    }
}

TEST_F(DevicePaneTest, RetryStartsCountingAgainWhileRefreshDoesNot) {
    showPane(*deviceSession(kPhone));
    settle();
    failUntil(10);
    ASSERT_EQ(pane->shown(), PaneShown::failure);

    // Refresh polls again, but the count stands: the next failure stops it.
    button("refreshButton")->click();
    EXPECT_TRUE(pane->isMirroring());
    settle();
    // The refresh adds one failed capture to the 10 already counted. At 11 the count is past the
    // limit, so polling stops again at once.
    EXPECT_EQ(pane->captureFailures(), 11);
    EXPECT_FALSE(pane->isMirroring());
    EXPECT_EQ(pane->shown(), PaneShown::failure);

    button("retryButton")->click();
    // Read while the new capture is still in flight, so this is the reset itself and not the
    // outcome of a capture.
    EXPECT_EQ(pane->captureFailures(), 0);
    EXPECT_EQ(pane->shown(), PaneShown::connecting);
    EXPECT_TRUE(pane->isMirroring());
    // No frame is set yet, so this first capture after the retry fails too. The good frame that
    // follows takes the count from 1 back to 0.
    settle();
    devices.setFrame(solidFrame(10, 20));
    tick();
    EXPECT_EQ(pane->shown(), PaneShown::frame);
    EXPECT_EQ(pane->captureFailures(), 0);
}

TEST_F(DevicePaneTest, TicksDuringASlowCaptureAreDropped) {
    // Holds the first capture at the gate, so that the ticks and the refresh click below arrive
    // while it is running.
    devices.hold = true;
    showPane(*deviceSession(kPhone));
    ASSERT_TRUE(test::waitUntil([&] { return devices.captures == 1; }));
    clock.advanceTo(clock.now() + 2);
    button("refreshButton")->click();
    clock.advanceTo(clock.now() + 2);
    // Real time, not the test's clock: a second capture wrongly started in the background would
    // need a moment to reach the counter.
    QTest::qWait(korvane::test::scaledDeadline(50));
    EXPECT_EQ(devices.captures, 1);
    EXPECT_TRUE(pane->isLoading());

    devices.release();
    settle();
    // One capture ended, so one failure is counted; the dropped ticks and the click add nothing.
    EXPECT_EQ(pane->captureFailures(), 1);
    tick();
    EXPECT_EQ(devices.captures, 2);
}

TEST_F(DevicePaneTest, AFrameLeftAfterCapturesFailIsMarkedStale) {
    devices.setFrame(solidFrame(100, 200));
    showPane(*deviceSession(kPhone));
    settle();
    ASSERT_EQ(pane->shown(), PaneShown::frame);
    QWidget *area = pane->mirrorArea();
    // A point inside the frame, above where the failure block would sit.
    const QPoint inFrame(area->width() / 2, 3);
    // Grabs the area afresh on each call. The frame is plain white, so a live one reads close to
    // 255, and a value under 128 means it has been darkened by about half or more.
    const auto brightness = [&] { return qGray(area->grab().toImage().pixel(inFrame)); };
    EXPECT_GT(brightness(), 240);
    EXPECT_FALSE(failureShown());

    // A null image makes the captures fail from here on, as if the device had stopped answering.
    devices.setFrame({});
    failUntil(10);
    EXPECT_EQ(pane->shown(), PaneShown::staleFrame);
    EXPECT_FALSE(pane->isMirroring());
    EXPECT_TRUE(failureShown());
    EXPECT_LT(brightness(), 128) << "the last frame still looks live";
    // The old frame is kept with its size, which is what sets this state apart from the plain
    // failure of a pane that had no frame.
    EXPECT_EQ(pane->framePixelSize(), QSizeF(100, 200));
}

TEST_F(DevicePaneTest, TheFailureSentenceReadsOverTheDimmedFrameInEitherAppearance) {
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::light ? "light" : "dark");
        // Set again in each round, because the round before ended without a frame. White is the
        // brightest ground the dimming has to deal with.
        devices.setFrame(solidFrame(400, 800));
        showPane(*deviceSession(kPhone), scheme);
        settle();
        devices.setFrame({});
        failUntil(10);
        ASSERT_EQ(pane->shown(), PaneShown::staleFrame);
        QWidget *area = pane->mirrorArea();
        auto *advice = pane->findChild<QLabel *>(QStringLiteral("failureAdvice"));
        ASSERT_NE(advice, nullptr);
        ASSERT_TRUE(advice->isVisible());
        // Just above the sentence, in the gap over the frame it lies on.
        const QPoint gap = advice->mapTo(area, QPoint(advice->width() / 2, -4));
        // Taken from the painted pane, so the dimming is included.
        const QColor ground = area->grab().toImage().pixelColor(gap);
        const QColor ink = advice->palette().color(QPalette::WindowText);
        // The text colour may be translucent, so it is blended over the ground before measuring. A
        // ratio of 4.5 is the usual accessibility minimum for text of normal size.
        EXPECT_GE(test::contrastRatio(test::drawnOver(ink, ground), ground), 4.5)
            << "ink " << ink.name(QColor::HexArgb).toStdString() << " on " << ground.name().toStdString();
    }
}

TEST_F(DevicePaneTest, ClicksOnTheFrameBecomeTapsAtTheSamePoint) {
    TerminalViewModel *session = deviceSession(kPhone);
    showPane(*session);
    settle();
    // Before any frame there is nothing to hit.
    pane->forwardTap({400, 300}, {800, 600}, kPhone);

    devices.setFrame(solidFrame(1170, 2532));
    tick();
    ASSERT_EQ(pane->framePixelSize(), QSizeF(1170, 2532));
    // The frame is tall, so the height of 600 sets the scale: 1170 × 600 / 2532 is about 277.3
    // wide, which leaves margins of about 261.4 on the left and right.
    const double shownWidth = 1170.0 * 600 / 2532;
    const double margin = (800 - shownWidth) / 2;
    const struct {
        QPointF click;
        std::optional<QPointF> fraction;
    } rows[] = {
        {{400, 300}, QPointF(0.5, 0.5)},
        {{100, 300}, std::nullopt},              // left margin
        {{800 - margin + 1, 300}, std::nullopt}, // right margin
        {{800 - margin, 600}, QPointF(1, 1)},    // the bottom-right corner is inside
        {{margin, 0}, QPointF(0, 0)},
    };
    QList<QPointF> expected;
    // Clicks in a margin add nothing to the expected list, so a tap sent for one of them breaks
    // the exact count further down.
    for (const auto &row : rows) {
        pane->forwardTap(row.click, {800, 600}, kPhone);
        if (row.fraction) {
            expected.append(*row.fraction);
        }
    }
    // A real click on the mirror area lands where the same sum puts it.
    QWidget *area = pane->mirrorArea();
    const QPoint centre = area->rect().center();
    // Worked out for the widget's real size, which need not be the 800 by 600 used in the rows.
    expected.append(*DevicePaneView::frameFraction(centre, area->size(), {1170, 2532}));
    QTest::mouseClick(area, Qt::LeftButton, {}, centre);

    ASSERT_TRUE(test::waitUntil([&] { return devices.taps().size() >= expected.size(); }));
    // The wait above ends once enough taps have come. This pause gives a surplus one time to
    // arrive and fail the count.
    QTest::qWait(korvane::test::scaledDeadline(20));
    const QList<FakeDevices::Tap> taps = devices.taps();
    ASSERT_EQ(taps.size(), expected.size());
    // Taps run side by side, in any order.
    for (const QPointF &point : expected) {
        // The pane hands on the fraction and the frame's pixel size and leaves the rounding to
        // pixels to the device manager. The small tolerance absorbs floating-point error.
        EXPECT_TRUE(std::any_of(taps.cbegin(), taps.cend(),
                                [&](const FakeDevices::Tap &tap) {
                                    return tap.width == 1170 && tap.height == 2532 &&
                                           std::abs(tap.nx - point.x()) < 1e-9 && std::abs(tap.ny - point.y()) < 1e-9;
                                }))
            << point.x() << "," << point.y();
    }
    // An empty frame has no scale to fit it into the area, so there is no fraction to give.
    EXPECT_EQ(DevicePaneView::frameFraction({10, 10}, {800, 600}, {0, 0}), std::nullopt);
}

TEST_F(DevicePaneTest, ADeviceSessionWithoutADeviceClosesItself) {
    const struct {
        const char *why;
        bool targetAtShow;
    } rows[] = {{"no device when shown", false}, {"the device goes while shown", true}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.why);
        // Makes the device session the active one, beside the terminal. The layout therefore has
        // to fall back to single when that session closes.
        hub->openDeviceSplit(kPhone);
        TerminalViewModel *session = hub->active();
        ASSERT_EQ(session->deviceTarget(), kPhone);
        // Kept by value, since the session pointer may no longer be valid once the hub has closed
        // the session.
        const QUuid id = session->id();
        if (!row.targetAtShow) {
            session->setDeviceTarget(std::nullopt);
        }
        showPane(*session);
        if (row.targetAtShow) {
            settle();
            session->setDeviceTarget(std::nullopt);
        }
        EXPECT_EQ(pane->shown(), PaneShown::empty);
        const auto open = [&] {
            return std::any_of(hub->sessions().cbegin(), hub->sessions().cend(),
                               [&](const TerminalViewModel *s) { return s->id() == id; });
        };
        // The pane is empty at once, while the session may leave the hub's list later, from the
        // event loop. The lookup goes by id and does not touch the old pointer.
        EXPECT_TRUE(test::waitUntil([&] { return !open(); }));
        EXPECT_EQ(hub->split().layout, SplitLayout::single);
        pane.reset();
    }
}

// The launch row over fake device tools given to the hub.
class DeviceLaunchMenuTest : public DeviceHubTest {
protected:
    void SetUp() override {
        DeviceHubTest::SetUp();
        // Has to come before the row is shown, because showing it starts a discovery with whatever
        // tools the hub has.
        SessionStoreTestAccess::useDeviceTools(*hub, tools.locations);
    }
    void TearDown() override {
        row.reset();
        DeviceHubTest::TearDown();
    }

    DeviceLaunchMenu &showRow() {
        row = std::make_unique<DeviceLaunchMenu>(*hub, theme);
        row->show();
        return *row;
    }
    // The menu's lines: item texts, "---" for the divider, "(off)" after
    // plain text that cannot be chosen.
    QStringList lines(Platform platform) const {
        QStringList lines;
        for (const QAction *action : row->menu(platform)->actions()) {
            lines.append(action->isSeparator() ? QStringLiteral("---")
                                               : action->text() + (action->isEnabled() ? "" : " (off)"));
        }
        return lines;
    }
    // The emulator's listing command stands for one discovery, so counting it in the log counts
    // discoveries from the outside.
    int discoveries() const { return static_cast<int>(tools.ran().count(QStringLiteral("emulator -list-avds"))); }

    test::FakeDeviceTools tools;
    Theme theme{ColorScheme::light};
    std::unique_ptr<DeviceLaunchMenu> row;
};

TEST_F(DeviceLaunchMenuTest, MenusListTheDevicesOfEachPlatformOrSayWhyNot) {
    const QString iosOff = DeviceLaunchMenu::unavailableText(Platform::ios);
    const QString androidOff = DeviceLaunchMenu::unavailableText(Platform::android);
    const QColor secondary = theme.color(ThemeColor::secondaryLabel);
    const QColor dimmed = withOpacity(secondary, 0.5);
    // Menu and button are judged apart, as the last row shows. The emulator still lists both
    // devices, but the missing adb dims the Android button and changes its tip. Without adb the
    // boot state is unknown too, so Pixel 7 API 34 loses its "(running)".
    const struct {
        const char *why;
        std::function<void(test::FakeDeviceTools &)> arrange;
        QStringList ios, android;
        QString iosTip, androidTip;
        QColor iosTint, androidTint;
    } rows[] = {
        {"no tools at all",
         [](test::FakeDeviceTools &t) {
             QFile::remove(t.locations.xcrun);
             QFile::remove(t.adb());
             QFile::remove(t.emulator());
         },
         {iosOff + " (off)", "---", "Refresh list"},
         {androidOff + " (off)", "---", "Refresh list"},
         iosOff,
         androidOff,
         dimmed,
         dimmed},
        {"tools but no devices",
         [](test::FakeDeviceTools &t) {
             // The tools exist here but list no device, which has to read differently from tools
             // that are missing.
             t.write(t.locations.xcrun, {});
             t.write(t.emulator(), {});
         },
         {"No devices found (off)", "---", "Refresh list"},
         {"No devices found (off)", "---", "Refresh list"},
         "Launch an iOS device beside your terminal",
         "Launch an Android device beside your terminal",
         secondary,
         secondary},
        {"devices, some running",
         [](test::FakeDeviceTools &) {},
         {"iPhone 15 (running)", "iPad Pro", "---", "Refresh list"},
         {"Pixel 7 API 34 (running)", "Tablet", "---", "Refresh list"},
         "Launch an iOS device beside your terminal",
         "Launch an Android device beside your terminal",
         secondary,
         secondary},
        {"virtual devices listed while adb is missing",
         [](test::FakeDeviceTools &t) { QFile::remove(t.adb()); },
         {"iPhone 15 (running)", "iPad Pro", "---", "Refresh list"},
         {"Pixel 7 API 34", "Tablet", "---", "Refresh list"},
         "Launch an iOS device beside your terminal",
         androidOff,
         secondary,
         dimmed},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.why);
        // Each row gets its own scripts, since arrange deletes or overwrites some. The hub is
        // pointed at them before the row is built, as showing it runs them.
        test::FakeDeviceTools fresh;
        r.arrange(fresh);
        SessionStoreTestAccess::useDeviceTools(*hub, fresh.locations);
        showRow();
        // Both menus have to be filled before the tips and tints below are read, as those depend
        // on the same discovery.
        EXPECT_TRUE(test::waitUntil([&] {
            return lines(Platform::ios) == r.ios && lines(Platform::android) == r.android;
        })) << lines(Platform::ios).join(" | ").toStdString()
            << " / " << lines(Platform::android).join(" | ").toStdString();
        EXPECT_EQ(row->menuButton(Platform::ios)->toolTip(), r.iosTip);
        EXPECT_EQ(row->menuButton(Platform::android)->toolTip(), r.androidTip);
        EXPECT_EQ(row->menuButton(Platform::ios)->tint(), r.iosTint);
        EXPECT_EQ(row->menuButton(Platform::android)->tint(), r.androidTint);
        // Dropped while this round's tools still exist; they go out of scope right after.
        row.reset();
    }
}

TEST_F(DeviceLaunchMenuTest, ChoosingADeviceOpensItsPaneAndMarksThePlatformInUse) {
    showRow();
    // Four lines are the two simulators, the divider and "Refresh list", so index 1 below is the
    // second simulator.
    ASSERT_TRUE(test::waitUntil([&] { return lines(Platform::ios).size() == 4; }));
    const QColor accent = theme.color(ThemeColor::accent);
    EXPECT_EQ(row->menuButton(Platform::ios)->stroke(), withOpacity(theme.color(ThemeColor::primary), 0.12));

    // "iPad Pro" is not booted: choosing it boots it and opens its pane.
    row->menu(Platform::ios)->actions().at(1)->trigger();
    // Mode and layout are checked before the boot command, which runs in the background and gets a
    // wait of its own.
    ASSERT_TRUE(test::waitUntil([&] { return hub->active()->mode() == AppMode::device; }));
    EXPECT_EQ(hub->active()->deviceTarget()->name, QStringLiteral("iPad Pro"));
    EXPECT_EQ(hub->split().layout, SplitLayout::halfHorizontal);
    EXPECT_TRUE(test::waitUntil([&] {
        return tools.ran().contains(QStringLiteral("xcrun simctl boot A1B2C3D4-0000-4000-8000-000000000002"));
    }));
    // In use whichever terminal is active.
    hub->select(hub->sessions().first()->id());
    // Another session is active by now, so the accent has to come from the open device pane and
    // not from the active session.
    EXPECT_EQ(row->menuButton(Platform::ios)->tint(), accent);
    EXPECT_EQ(row->menuButton(Platform::ios)->stroke(), withOpacity(accent, 0.5));
    EXPECT_EQ(row->menuButton(Platform::android)->tint(), theme.color(ThemeColor::secondaryLabel));
}

TEST_F(DeviceLaunchMenuTest, EachShowingAsksForOneDiscovery) {
    showRow();
    ASSERT_TRUE(test::waitUntil([&] { return lines(Platform::android).size() == 4; }));
    // The menu is already full, so this pause is there to let a second, unwanted discovery reach
    // the log.
    QTest::qWait(korvane::test::scaledDeadline(100));
    EXPECT_EQ(discoveries(), 1);
    // Hiding and showing the same row counts as a new showing and adds one discovery, which makes
    // two.
    row->hide();
    row->show();
    ASSERT_TRUE(test::waitUntil([&] { return discoveries() == 2; }));
    QTest::qWait(korvane::test::scaledDeadline(100));
    EXPECT_EQ(discoveries(), 2);
}

TEST_F(DeviceLaunchMenuTest, TheGlobeTogglesBetweenWebAndTheTerminal) {
    showRow();
    TerminalViewModel *active = hub->active();
    // Starting from goal mode shows that leaving web leads to infinity and does not return to the
    // mode before it.
    active->setMode(AppMode::goal);
    ChromeSymbolButton *globe = row->webButton();
    EXPECT_EQ(globe->toolTip(), QStringLiteral("Web preview: open a site in this session"));
    globe->click();
    EXPECT_EQ(active->mode(), AppMode::web);
    EXPECT_EQ(globe->toolTip(), QStringLiteral("Back to the terminal"));
    EXPECT_EQ(globe->tint(), theme.color(ThemeColor::accent));
    globe->click();
    EXPECT_EQ(active->mode(), AppMode::infinity);
}

// The toolchain card and its polling, on the test's clock.
class ToolchainSetupTest : public DeviceHubTest {
protected:
    void SetUp() override {
        DeviceHubTest::SetUp();
        SessionStoreTestAccess::useDeviceTools(*hub, tools.locations);
    }

    // The stored launch notes the clock's time, so tests can check both whether it ran and at
    // which poll. Presenting again replaces the card and its action.
    void present(ToolingSetup::Kind kind) {
        hub->presentToolingSetup(kind, ToolingSetup::launchReason(kind), ToolingSetup::installCommandFor(kind),
                                 [this] { launchedAt.append(clock.now()); });
    }
    void removeAndroidTools() {
        QFile::remove(tools.adb());
        QFile::remove(tools.emulator());
    }
    void restoreAndroidTools() {
        tools.write(tools.adb(), {});
        tools.write(tools.emulator(), {});
    }

    test::FakeDeviceTools tools;
    QList<double> launchedAt;
};

TEST_F(ToolchainSetupTest, AWorkingToolchainResumesAtOnceAndTheCommandIsStillTyped) {
    present(ToolingSetup::Kind::androidEmulator);
    ASSERT_TRUE(hub->toolingSetup());
    const qsizetype before = hub->sessions().size();
    hub->installToolingInTerminal();
    // The first check is made within the install call, so with working tools the launch is noted
    // at time 0, before the clock moves.
    EXPECT_EQ(launchedAt, QList<double>{0});
    EXPECT_FALSE(hub->toolingSetup());
    EXPECT_FALSE(hub->hasToolingResume());

    ASSERT_EQ(hub->sessions().size(), before + 1);
    TerminalViewModel *terminal = hub->active();
    EXPECT_EQ(terminal->title(), QStringLiteral("Install Android SDK"));
    EXPECT_EQ(hub->split().layout, SplitLayout::single);
    EXPECT_EQ(terminal->launchCommand(), std::nullopt);
    // Pins the delay from both sides: nothing has been typed at 0.59 s, and the command is there
    // at 0.6 s.
    clock.advanceTo(0.59);
    EXPECT_EQ(terminal->launchCommand(), std::nullopt);
    clock.advanceTo(0.6);
    EXPECT_EQ(terminal->launchCommand(), ToolingSetup::installCommandFor(ToolingSetup::Kind::androidEmulator));
}

TEST_F(ToolchainSetupTest, ToolsInstalledAfterFortySecondsAreFoundAtTheNextCheck) {
    removeAndroidTools();
    present(ToolingSetup::Kind::androidEmulator);
    hub->installToolingInTerminal();
    clock.advanceTo(40);
    EXPECT_TRUE(launchedAt.isEmpty());
    restoreAndroidTools();
    // Checks come every 3 s. The one at 39 s still finds nothing, the tools appear at 40 s, and
    // the check at 42 s launches. Going on to 60 s shows that the launch is not repeated.
    clock.advanceTo(60);
    // Attempt 14, 42 s after the install.
    EXPECT_EQ(launchedAt, QList<double>{42});
}

TEST_F(ToolchainSetupTest, PollingGivesUpSilentlyAfterItsLastCheck) {
    removeAndroidTools();
    present(ToolingSetup::Kind::androidEmulator);
    hub->installToolingInTerminal();
    // Runs the whole series on the test's clock. Having nothing pending afterwards proves that the
    // last failed check did not schedule another.
    clock.runEverything();
    // Attempts 0 to 300, one every 3 s: the last at 900 s, then nothing.
    EXPECT_EQ(clock.now(), 900);
    EXPECT_EQ(clock.pendingCount(), 0u);
    EXPECT_TRUE(launchedAt.isEmpty());
    EXPECT_TRUE(hub->hasToolingResume()) << "the action stays until a new card replaces it";
    restoreAndroidTools();
    // The tools are back, but no check is left to notice them, so the stored action stays unused.
    clock.advanceTo(2000);
    EXPECT_TRUE(launchedAt.isEmpty());

    // A new card and install start a fresh series.
    present(ToolingSetup::Kind::androidEmulator);
    hub->installToolingInTerminal();
    // A single entry at 2000: the new card's action took the place of the old one, so the earlier
    // launch does not run as well.
    EXPECT_EQ(launchedAt, QList<double>{2000});
}

TEST_F(ToolchainSetupTest, TheResumeActionChecksTheToolchainAgain) {
    present(ToolingSetup::Kind::androidEmulator);
    // Removed after the card is presented, so the stored launch belongs to a toolchain that no
    // longer works.
    removeAndroidTools();
    // A poll of an earlier card finds the iOS tools working, but Android's
    // are gone: the stored launch does nothing.
    tools.write(tools.locations.xcrun, {});
    hub->pollToolingInstall(ToolingSetup::Kind::iosSimulator, 0);
    EXPECT_TRUE(launchedAt.isEmpty());
    // The action is used up although it launched nothing, so restoring the tools later would not
    // set it off.
    EXPECT_FALSE(hub->hasToolingResume());
}

TEST_F(ToolchainSetupTest, SkipClearsTheCardAndTheActionAndSaysSo) {
    present(ToolingSetup::Kind::androidEmulator);
    const ToolingSetup first = *hub->toolingSetup();
    present(ToolingSetup::Kind::androidEmulator);
    const ToolingSetup second = *hub->toolingSetup();
    EXPECT_EQ(first.token, 1);
    EXPECT_EQ(second.token, 2);
    // Kind, reason and command are the same in both, so the token alone makes the second
    // presentation a different card.
    EXPECT_NE(first, second);

    ToolingSetupView card(*hub, second, Theme(ColorScheme::dark));
    card.show();
    card.skipButton()->click();
    EXPECT_FALSE(hub->toolingSetup());
    EXPECT_FALSE(hub->hasToolingResume());
    EXPECT_EQ(hub->afk().status(), QStringLiteral("Done ✓. Build complete (launch skipped)"));
    // Runs whatever is still scheduled, to show that no later poll brings the skipped launch back.
    clock.runEverything();
    EXPECT_TRUE(launchedAt.isEmpty());
}

TEST_F(ToolchainSetupTest, ReturnOnTheCardInstallsInANewTerminalAlone) {
    present(ToolingSetup::Kind::androidEmulator);
    // Starts from a split, so that the single layout at the end is the install's doing and not the
    // starting state.
    hub->chooseSplitLayout(SplitLayout::halfHorizontal);
    ToolingSetupView card(*hub, *hub->toolingSetup(), Theme(ColorScheme::dark));
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card, korvane::test::scaledDeadline(5000)));
    EXPECT_EQ(card.pulse()->state(), QAbstractAnimation::Running);
    // The long command shows on one line, cut in its middle.
    const QString shown = card.commandLabel()->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("…"))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("sudo apt-get")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("emulator")));
    EXPECT_EQ(card.installButton()->text(), QStringLiteral("Install Android SDK"));

    // The key goes to the card itself, so Return works without the install button having the
    // focus.
    QTest::keyClick(&card, Qt::Key_Return);
    EXPECT_FALSE(hub->toolingSetup());
    EXPECT_EQ(hub->active()->title(), QStringLiteral("Install Android SDK"));
    EXPECT_EQ(hub->split().layout, SplitLayout::single);
}

TEST_F(ToolchainSetupTest, TheIOSCardSaysItNeedsMacOSAndOffersSkipAlone) {
    // Shown for Android first: a newer presentation takes the card over.
    present(ToolingSetup::Kind::androidEmulator);
    ToolingSetupView card(*hub, *hub->toolingSetup(), Theme(ColorScheme::light));
    card.show();
    ASSERT_NE(card.installButton(), nullptr);
    // Presented while the card widget is alive. The card follows the hub and drops its install
    // button and command, so both getters return null afterwards and have to be called again.
    present(ToolingSetup::Kind::iosSimulator);
    EXPECT_EQ(card.setup().kind, ToolingSetup::Kind::iosSimulator);
    EXPECT_EQ(card.installButton(), nullptr);
    EXPECT_EQ(card.commandLabel(), nullptr);
    EXPECT_EQ(card.findChild<QLabel *>(QStringLiteral("unavailableNote"))->text(),
              QStringLiteral("iOS Simulators need macOS."));
    EXPECT_EQ(card.findChild<QLabel *>(QStringLiteral("reason"))->text(),
              ToolingSetup::launchReason(ToolingSetup::Kind::iosSimulator));
    const qsizetype sessions = hub->sessions().size();
    QTest::keyClick(&card, Qt::Key_Return);
    // Neither Return nor a direct call gets past a kind that has nothing to install: the card
    // stays and no terminal opens.
    hub->installToolingInTerminal();
    EXPECT_TRUE(hub->toolingSetup()) << "nothing installs iOS tools here";
    EXPECT_EQ(hub->sessions().size(), sessions);
}

// The Android command typed into a real bash whose PATH holds fakes of
// sudo, apt-get and sdkmanager that do what the real ones would: the next
// check finds adb and the emulator where they are looked up.
TEST(ToolchainInstall, TheAndroidCommandPutsTheToolsWhereTheyAreLookedUp) {
    QTemporaryDir runtime;
    test::ScopedEnvironment env;
    env.set("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    test::HubHome home;
    test::FakeAgentFolder bin;
    bin.writeScript(QStringLiteral("sudo"), "exec \"$@\"\n");
    // Accepts one exact argument list and fails on anything else, so a change to the install
    // command shows up as a launch that does not come.
    bin.writeScript(QStringLiteral("apt-get"), "[ \"$*\" = 'install -y sdkmanager' ] || exit 100\n");
    // Debian's sdkmanager installs into $ANDROID_HOME, whose parent must
    // exist.
    bin.writeScript(QStringLiteral("sdkmanager"),
                    "[ -d \"$(dirname \"$ANDROID_HOME\")\" ] || exit 1\n"
                    "[ \"$*\" = 'platform-tools emulator' ] || exit 2\n"
                    "mkdir -p \"$ANDROID_HOME/platform-tools\" \"$ANDROID_HOME/emulator\"\n"
                    "for f in platform-tools/adb emulator/emulator; do\n"
                    "  printf '#!/bin/sh\\n' > \"$ANDROID_HOME/$f\"; chmod +x \"$ANDROID_HOME/$f\"\n"
                    "done\n");
    // The fakes come first and hide the real sudo and apt-get. The system folders stay, because
    // the scripts need tools such as dirname, mkdir and chmod.
    env.set("PATH", bin.path().toUtf8() + ":/usr/bin:/bin");
    // Launched after PATH is set, so the shell in the install terminal inherits the fakes.
    std::unique_ptr<SessionStore> hub = home.launch();
    int launched = 0;
    const auto kind = ToolingSetup::Kind::androidEmulator;
    hub->presentToolingSetup(kind, ToolingSetup::launchReason(kind), ToolingSetup::installCommandFor(kind),
                             [&] { ++launched; });
    // The tools have to be absent at first; otherwise the launch would run at once and prove
    // nothing about the install command.
    EXPECT_FALSE(hub->toolchainWorks(kind));
    hub->installToolingInTerminal();
    TerminalViewModel *terminal = hub->active();
    // This hub has no manual clock, so the typing delay and the checks run in real time, hence the
    // limit of 20 s.
    EXPECT_TRUE(test::waitUntil([&] { return launched == 1; }, 20000))
        << terminal->bridge().visibleText(20).toStdString();
    EXPECT_TRUE(QFileInfo(home.home() + QStringLiteral("/Android/Sdk/platform-tools/adb")).isExecutable());
    hub->shutdownAll();
}

} // namespace

// --- the self-test screen ---

namespace {

// Checks alternate between working and failing, beginning with a working one. The second has no
// note, so one list covers tips with and without it.
SelfTest selfTestWith(SelfTest::Phase phase, int round, const QString &url, int checks, const QString &headline) {
    SelfTest test;
    test.phase = phase;
    test.round = round;
    test.url = url;
    test.headline = headline;
    for (int i = 0; i < checks; ++i) {
        test.checks.append({QStringLiteral("Feature %1").arg(i + 1), i % 2 == 0,
                            i == 1 ? QString() : QStringLiteral("note %1").arg(i + 1)});
    }
    return test;
}

class SelfTestScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        hub = home.launch();
        view = std::make_unique<SelfTestView>(*hub, Theme(ColorScheme::dark));
        view->resize(1000, 600);
        view->show();
    }
    // The view was built on a reference to the hub, so it is dropped before the hub shuts down.
    void TearDown() override {
        view.reset();
        hub->shutdownAll();
    }

    test::HubHome home;
    std::unique_ptr<SessionStore> hub;
    std::unique_ptr<SelfTestView> view;
};

} // namespace

TEST_F(SelfTestScreenTest, TheHeaderTellsRoundAddressAndHeadlineOfTheHub) {
    EXPECT_EQ(view->roundLabel()->text(), QString::fromUtf8("\u00b7 round 1")) << "round 0 reads as the first";
    // The labels are read right after this call with no wait, so the view has to take the change
    // in within setSelfTest.
    hub->setSelfTest(
        selfTestWith(SelfTest::Phase::loading, 0, {}, 0, QStringLiteral("Serving the site for testing\u2026")));
    EXPECT_FALSE(view->spinner()->isHidden());
    EXPECT_TRUE(view->urlLabel()->isHidden()) << "no address while the server starts";
    EXPECT_EQ(view->headlineLabel()->text(), QString::fromUtf8("Serving the site for testing\u2026"));

    hub->setSelfTest(selfTestWith(SelfTest::Phase::testing, 3, QStringLiteral("http://127.0.0.1:4599/"), 0,
                                  QStringLiteral("Checking every requested feature\u2026")));
    EXPECT_EQ(view->roundLabel()->text(), QString::fromUtf8("\u00b7 round 3"));
    EXPECT_FALSE(view->urlLabel()->isHidden());
    // The label may shorten what it paints, so the comparison uses the full address and does not
    // depend on the window's width.
    EXPECT_EQ(view->urlLabel()->fullText(), "http://127.0.0.1:4599/");
}

TEST_F(SelfTestScreenTest, ChecksShowUpToSixChipsWithTheirNotesAndCountTheRest) {
    EXPECT_EQ(view->chipRow(), nullptr) << "no checks, no chip row";

    // Nine checks and room for six chips leave three for the "+3" label.
    hub->setSelfTest(selfTestWith(SelfTest::Phase::failed, 1, {}, 9, QStringLiteral("5/9 features working")));
    ASSERT_NE(view->chipRow(), nullptr);
    ASSERT_EQ(view->chips().size(), SelfTestView::kMaxChips);
    ASSERT_NE(view->moreLabel(), nullptr);
    EXPECT_EQ(view->moreLabel()->text(), "+3");
    EXPECT_EQ(view->chips().at(0)->toolTip(), "Feature 1: note 1");
    EXPECT_EQ(view->chips().at(1)->toolTip(), "Feature 2") << "an empty note leaves the name alone";

    // Fewer checks than before: chips and the counter from the list of nine must not stay behind.
    hub->setSelfTest(selfTestWith(SelfTest::Phase::passed, 1, {}, 2, QStringLiteral("All 2 features working")));
    EXPECT_EQ(view->chips().size(), 2);
    EXPECT_EQ(view->moreLabel(), nullptr);

    // With no checks the row itself goes, as on a fresh screen, and does not stay as an empty
    // strip.
    hub->setSelfTest(selfTestWith(SelfTest::Phase::loading, 2, {}, 0, QStringLiteral("Loading")));
    EXPECT_EQ(view->chipRow(), nullptr);
}

TEST_F(SelfTestScreenTest, EachPhaseHasItsGlyph) {
    struct Row {
        SelfTest::Phase phase;
        QString symbol; // empty: the spinner
    };
    const QList<Row> rows{
        {SelfTest::Phase::loading, {}},
        {SelfTest::Phase::testing, {}},
        {SelfTest::Phase::passed, "checkmark.seal.fill"},
        {SelfTest::Phase::failed, "exclamationmark.triangle.fill"},
        {SelfTest::Phase::reiterating, "arrow.triangle.2.circlepath"},
        {SelfTest::Phase::unverified, "exclamationmark.circle"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.symbol.toStdString());
        hub->setSelfTest(selfTestWith(row.phase, 1, {}, 0, QStringLiteral("step")));
        // In each phase one of the two is hidden and the other shown. The view is reused across
        // the rows, so each phase also has to undo what the one before it showed.
        EXPECT_EQ(view->spinner()->isHidden(), !row.symbol.isEmpty());
        EXPECT_EQ(view->phaseGlyph()->isHidden(), row.symbol.isEmpty());
        if (!row.symbol.isEmpty()) {
            EXPECT_EQ(view->phaseGlyph()->symbol(), row.symbol);
        }
    }
    // The tint is read before the phase changes, as the same glyph widget is recoloured for the
    // next one.
    hub->setSelfTest(selfTestWith(SelfTest::Phase::unverified, 1, {}, 0, QStringLiteral("step")));
    const QColor neutral = view->phaseGlyph()->tint();
    hub->setSelfTest(selfTestWith(SelfTest::Phase::passed, 1, {}, 0, QStringLiteral("step")));
    EXPECT_NE(view->phaseGlyph()->tint(), neutral) << "no verdict does not look like a pass";
}

TEST_F(SelfTestScreenTest, BackHidesTheScreenAndChangesNothingElse) {
    const SelfTest shown = selfTestWith(SelfTest::Phase::reiterating, 2, QStringLiteral("http://127.0.0.1:4599/"), 3,
                                        QStringLiteral("Fixing 1 issue(s), build round 3\u2026"));
    hub->setSelfTest(shown);
    hub->setSelfTestVisible(true);
    // The self-test and this status are given distinct values first, so a click that reset either
    // one would show.
    hub->afk().setStatus(QStringLiteral("Pass 3"));
    view->backButton()->click();
    EXPECT_FALSE(hub->selfTestVisible());
    EXPECT_EQ(hub->selfTest(), shown);
    EXPECT_EQ(hub->afk().status(), "Pass 3");
    EXPECT_EQ(hub->selfTestWeb().webView(), nullptr) << "no browser engine started for the screen";
    EXPECT_EQ(view->backButton()->toolTip(), "Back to the terminals");
    EXPECT_EQ(view->reloadButton()->toolTip(), "Reload the page");
}
