// The device screens over a hub of the test's own: the mirror pane over a
// fake device manager, the launch row over fake device tools, and the
// toolchain card with its install terminal and polling.
#include "Models/SessionStore.h"
#include "Models/TerminalBridge.h"
#include "Services/DeviceManager.h"
#include "Views/DeviceLaunchMenu.h"
#include "Views/DevicePaneView.h"
#include "Views/ToolingSetupView.h"

#include "Views/TerminalEmulatorView.h"
#include "support/FakeDeviceTools.h"
#include "support/HubHome.h"
#include "support/ManualScheduler.h"
#include "support/ScopedEnvironment.h"
#include "support/SessionStoreTestAccess.h"
#include "support/WaitUntil.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMutex>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <atomic>

using namespace korvane;

namespace {

using Platform = DeviceTarget::Platform;
using Shown = DevicePaneView::Shown;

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
    ~FakeDevices() override {
        release();
        waitForBackgroundWork();
    }

    bool captureFrame(const DeviceTarget &, const QString &path) override {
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
    QList<Tap> taps() const {
        const QMutexLocker lock(&mutex_);
        return taps_;
    }
    void release() {
        hold = false;
        gate.release(100);
    }

    std::atomic<int> captures{0};
    std::atomic<bool> hold{false};
    QSemaphore gate;

private:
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
        hub = home.launch();
        hub->setScheduler(clock);
    }
    void TearDown() override { hub->shutdownAll(); }

    QTemporaryDir runtime;
    test::ScopedEnvironment env;
    test::HubHome home;
    std::unique_ptr<SessionStore> hub;
    test::ManualScheduler clock;
};

class DevicePaneTest : public DeviceHubTest {
protected:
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

    DevicePaneView &showPane(TerminalViewModel &session) {
        pane = std::make_unique<DevicePaneView>(session, devices, *hub, Theme(ColorScheme::dark));
        pane->setScheduler(clock);
        pane->resize(800, 640);
        pane->show();
        return *pane;
    }

    // Lets the capture in flight finish.
    void settle() {
        ASSERT_TRUE(test::waitUntil([&] { return !pane->isLoading(); }));
    }
    // One frame tick, and its capture.
    void tick() {
        clock.advanceTo(clock.now() + DevicePaneView::kFrameIntervalSeconds);
        settle();
    }
    void failUntil(int failures) {
        while (pane->captureFailures() < failures && pane->isMirroring()) {
            tick();
        }
    }
    QString text(const char *name) const { return pane->findChild<QLabel *>(QString::fromLatin1(name))->text(); }
    QAbstractButton *button(const char *name) const {
        return pane->findChild<QAbstractButton *>(QString::fromLatin1(name));
    }
    bool failureShown() const { return text("failureTitle").size() > 0 && button("retryButton")->isVisible(); }

    FakeDevices devices{DeviceToolLocations{}};
    std::unique_ptr<DevicePaneView> pane;
};

TEST_F(DevicePaneTest, CapturesFailingPastTheThresholdStopMirroringAndShowTheFailure) {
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
        failUntil(row.failuresToStop - 1);
        EXPECT_EQ(pane->captureFailures(), row.failuresToStop - 1);
        EXPECT_EQ(pane->shown(), Shown::connecting);
        EXPECT_TRUE(pane->isMirroring());
        EXPECT_EQ(text("connectingText"), QString::fromUtf8(row.waiting));
        EXPECT_FALSE(failureShown());

        tick();
        EXPECT_EQ(pane->captureFailures(), row.failuresToStop);
        EXPECT_EQ(pane->shown(), Shown::failure);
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
    ASSERT_EQ(pane->shown(), Shown::failure);

    // Refresh polls again, but the count stands: the next failure stops it.
    button("refreshButton")->click();
    EXPECT_TRUE(pane->isMirroring());
    settle();
    EXPECT_EQ(pane->captureFailures(), 11);
    EXPECT_FALSE(pane->isMirroring());
    EXPECT_EQ(pane->shown(), Shown::failure);

    button("retryButton")->click();
    EXPECT_EQ(pane->captureFailures(), 0);
    EXPECT_EQ(pane->shown(), Shown::connecting);
    EXPECT_TRUE(pane->isMirroring());
    settle();
    devices.setFrame(solidFrame(10, 20));
    tick();
    EXPECT_EQ(pane->shown(), Shown::frame);
    EXPECT_EQ(pane->captureFailures(), 0);
}

TEST_F(DevicePaneTest, TicksDuringASlowCaptureAreDropped) {
    devices.hold = true;
    showPane(*deviceSession(kPhone));
    ASSERT_TRUE(test::waitUntil([&] { return devices.captures == 1; }));
    clock.advanceTo(clock.now() + 2);
    button("refreshButton")->click();
    clock.advanceTo(clock.now() + 2);
    QTest::qWait(50);
    EXPECT_EQ(devices.captures, 1);
    EXPECT_TRUE(pane->isLoading());

    devices.release();
    settle();
    EXPECT_EQ(pane->captureFailures(), 1);
    tick();
    EXPECT_EQ(devices.captures, 2);
}

TEST_F(DevicePaneTest, AFrameLeftAfterCapturesFailIsMarkedStale) {
    devices.setFrame(solidFrame(100, 200));
    showPane(*deviceSession(kPhone));
    settle();
    ASSERT_EQ(pane->shown(), Shown::frame);
    QWidget *area = pane->mirrorArea();
    // A point inside the frame, above where the failure block would sit.
    const QPoint inFrame(area->width() / 2, 3);
    const auto brightness = [&] { return qGray(area->grab().toImage().pixel(inFrame)); };
    EXPECT_GT(brightness(), 240);
    EXPECT_FALSE(failureShown());

    devices.setFrame({});
    failUntil(10);
    EXPECT_EQ(pane->shown(), Shown::staleFrame);
    EXPECT_FALSE(pane->isMirroring());
    EXPECT_TRUE(failureShown());
    EXPECT_LT(brightness(), 128) << "the last frame still looks live";
    EXPECT_EQ(pane->framePixelSize(), QSizeF(100, 200));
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
    for (const auto &row : rows) {
        pane->forwardTap(row.click, {800, 600}, kPhone);
        if (row.fraction) {
            expected.append(*row.fraction);
        }
    }
    // A real click on the mirror area lands where the same sum puts it.
    QWidget *area = pane->mirrorArea();
    const QPoint centre = area->rect().center();
    expected.append(*DevicePaneView::frameFraction(centre, area->size(), {1170, 2532}));
    QTest::mouseClick(area, Qt::LeftButton, {}, centre);

    ASSERT_TRUE(test::waitUntil([&] { return devices.taps().size() >= expected.size(); }));
    QTest::qWait(20);
    const QList<FakeDevices::Tap> taps = devices.taps();
    ASSERT_EQ(taps.size(), expected.size());
    // Taps run side by side, in any order.
    for (const QPointF &point : expected) {
        EXPECT_TRUE(std::any_of(taps.cbegin(), taps.cend(),
                                [&](const FakeDevices::Tap &tap) {
                                    return tap.width == 1170 && tap.height == 2532 &&
                                           std::abs(tap.nx - point.x()) < 1e-9 && std::abs(tap.ny - point.y()) < 1e-9;
                                }))
            << point.x() << "," << point.y();
    }
    EXPECT_EQ(DevicePaneView::frameFraction({10, 10}, {800, 600}, {0, 0}), std::nullopt);
}

TEST_F(DevicePaneTest, ADeviceSessionWithoutADeviceClosesItself) {
    const struct {
        const char *why;
        bool targetAtShow;
    } rows[] = {{"no device when shown", false}, {"the device goes while shown", true}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.why);
        hub->openDeviceSplit(kPhone);
        TerminalViewModel *session = hub->active();
        ASSERT_EQ(session->deviceTarget(), kPhone);
        const QUuid id = session->id();
        if (!row.targetAtShow) {
            session->setDeviceTarget(std::nullopt);
        }
        showPane(*session);
        if (row.targetAtShow) {
            settle();
            session->setDeviceTarget(std::nullopt);
        }
        EXPECT_EQ(pane->shown(), Shown::empty);
        const auto open = [&] {
            return std::any_of(hub->sessions().cbegin(), hub->sessions().cend(),
                               [&](const TerminalViewModel *s) { return s->id() == id; });
        };
        EXPECT_TRUE(test::waitUntil([&] { return !open(); }));
        EXPECT_EQ(hub->split().layout, SplitLayout::single);
        pane.reset();
    }
}

} // namespace
