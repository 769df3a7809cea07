#include "Services/DeviceManager.h"
#include "Services/ProcessCancelToken.h"

#include "support/FakeAgentTools.h"
#include "support/ProcessWatch.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace korvane;

namespace {

using Platform = DeviceTarget::Platform;

const char *const kSimctlListing = R"(== Devices ==
iPhone 15 (11111111-2222-3333-4444-555555555555) (Shutdown)
-- iOS 17.2 --
    iPhone 15 (A1B2C3D4-0000-4000-8000-000000000001) (Booted)
    iPad Pro (12.9-inch) (6th generation) (A1B2C3D4-0000-4000-8000-000000000002) (Shutdown)
-- watchOS 10.2 --
    Apple Watch (A1B2C3D4-0000-4000-8000-000000000003) (Shutdown)
)";

// Fake simulator and Android tools: each records its name and arguments in
// one log (the proof that it ran) and prints what the real tool would.
class FakeDeviceTools {
public:
    FakeDeviceTools() {
        locations.homeFolder = root.path(QStringLiteral("home"));
        locations.xcrun = root.path(QStringLiteral("bin/xcrun"));
        locations.opener = root.path(QStringLiteral("bin/open"));
        write(locations.xcrun, QStringLiteral("if [ \"$1 $2\" = \"simctl list\" ]; then cat <<'LIST'\n%1LIST\nfi\n")
                                   .arg(QString::fromUtf8(kSimctlListing)));
        write(locations.opener, {});
        write(adb(), QStringLiteral("if [ \"$1\" = devices ]; then\n"
                                    "  printf 'List of devices attached\\nemulator-5554\\tdevice\\n"
                                    "emulator-5556\\toffline\\nR58M12345\\tdevice\\n\\n'\n"
                                    "elif [ \"$2\" = emulator-5554 ]; then printf 'Pixel_7_API_34\\nOK\\n'\n"
                                    "elif [ \"$2\" = emulator-5556 ]; then printf '  \\nTablet\\nOK\\n'\n"
                                    "fi\n"));
        write(emulator(), QStringLiteral("if [ \"$1\" = -list-avds ]; then\n"
                                         "  printf 'INFO    | Storing crashdata\\nPixel_7_API_34\\nTablet\\n"
                                         "Small Phone\\n\\n'\nfi\n"));
    }

    QString adb() const { return locations.homeFolder + QStringLiteral("/Android/Sdk/platform-tools/adb"); }
    QString emulator() const { return locations.homeFolder + QStringLiteral("/Android/Sdk/emulator/emulator"); }
    QString logPath() const { return root.path(QStringLiteral("ran.log")); }
    QStringList ran() const { return QString::fromUtf8(test::readFile(logPath())).split(u'\n', Qt::SkipEmptyParts); }

    // A fake tool at an absolute path inside the folder that logs its run,
    // then runs `body`.
    void write(const QString &path, const QString &body) {
        const QString relative = QDir(root.path()).relativeFilePath(path);
        ASSERT_FALSE(
            root.writeScript(relative,
                             QStringLiteral("echo \"$(basename \"$0\") $*\" >> '%1'\n%2").arg(logPath(), body).toUtf8())
                .isEmpty());
    }

    test::FakeAgentFolder root;
    DeviceToolLocations locations;
};

TEST(DeviceManager, ConstructionAndToolLookupRunNothing) {
    FakeDeviceTools tools;
    // The same fakes first on PATH too, so a lookup that ran a tool by name
    // would be caught as well.
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFileInfo(tools.locations.xcrun).path().toUtf8() + ':' + QFileInfo(tools.adb()).path().toUtf8() +
                        ':' + oldPath);
    {
        DeviceManager devices(tools.locations);
        EXPECT_TRUE(devices.targets().isEmpty());
        EXPECT_EQ(devices.xcrun(), tools.locations.xcrun);
        EXPECT_EQ(devices.adbPath(), tools.adb());
        EXPECT_EQ(devices.emulatorPath(), tools.emulator());
        QCoreApplication::processEvents();
        EXPECT_TRUE(tools.ran().isEmpty()) << tools.ran().join(u'\n').toStdString();

        // The same fakes do run once a discovery is asked for.
        devices.refresh();
        EXPECT_TRUE(test::waitUntil([&] { return !devices.targets().isEmpty(); }));
        EXPECT_FALSE(tools.ran().isEmpty());
    }
    qputenv("PATH", oldPath);
}

TEST(DeviceManager, StandardLocationsUseTheHomeFolderAndTheFixedToolPaths) {
    const DeviceToolLocations standard = DeviceToolLocations::standard();
    EXPECT_EQ(standard.homeFolder, QDir::homePath());
    EXPECT_EQ(standard.xcrun, QStringLiteral("/usr/bin/xcrun"));
}

TEST(DeviceManager, DiscoveryListsSimulatorsThenVirtualDevicesWithTheirBootState) {
    FakeDeviceTools tools;
    DeviceManager devices(tools.locations);
    QSignalSpy published(&devices, &DeviceManager::targetsChanged);
    devices.refresh();
    ASSERT_TRUE(test::waitUntil([&] { return published.count() == 1; }));
    const QList<DeviceTarget> expected{
        {"A1B2C3D4-0000-4000-8000-000000000001", "iPhone 15", Platform::ios, true},
        {"A1B2C3D4-0000-4000-8000-000000000002", "iPad Pro", Platform::ios, false},
        {"Pixel_7_API_34", "Pixel 7 API 34", Platform::android, true},
        {"Tablet", "Tablet", Platform::android, false},
    };
    EXPECT_EQ(devices.targets(), expected);
    // An emulator listed offline is asked for its name too; a phone is not.
    const QStringList ran = tools.ran();
    EXPECT_TRUE(ran.contains(QStringLiteral("adb -s emulator-5556 emu avd name")));
    EXPECT_FALSE(ran.join(u'\n').contains(QStringLiteral("R58M12345")));
}

TEST(DeviceManager, BootingAnAndroidDeviceStartsItsEmulatorThenRediscovers) {
    FakeDeviceTools tools;
    DeviceManager devices(tools.locations);
    devices.boot({"Pixel_7_API_34", "Pixel 7 API 34", Platform::android, false});
    // The emulator runs detached, so its start and the discovery race.
    EXPECT_TRUE(test::waitUntil([&] {
        return tools.ran().contains(QStringLiteral("emulator -avd Pixel_7_API_34 -netdelay none -netspeed full"));
    })) << tools.ran().join(u'\n').toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return !devices.targets().isEmpty(); }));
}

TEST(DeviceManager, BootingASimulatorBootsItAndBringsUpTheSimulatorApp) {
    FakeDeviceTools tools;
    DeviceManager devices(tools.locations);
    devices.boot({"A1B2C3D4-0000-4000-8000-000000000002", "iPad Pro", Platform::ios, false});
    ASSERT_TRUE(test::waitUntil([&] { return !devices.targets().isEmpty(); }));
    const QStringList ran = tools.ran();
    const qsizetype booted = ran.indexOf(QStringLiteral("xcrun simctl boot A1B2C3D4-0000-4000-8000-000000000002"));
    const qsizetype opened = ran.indexOf(QStringLiteral("open -a Simulator"));
    EXPECT_GE(booted, 0) << ran.join(u'\n').toStdString();
    EXPECT_GT(opened, booted);
}

TEST(DeviceManager, AMissingEmulatorIsLookedUpAgainUntilInstalled) {
    FakeDeviceTools tools;
    QFile::remove(tools.emulator());
    DeviceManager devices(tools.locations);
    EXPECT_EQ(devices.emulatorPath(), std::nullopt);
    devices.boot({"Tablet", "Tablet", Platform::android, false});
    // Without an emulator the boot starts nothing but still rediscovers.
    ASSERT_TRUE(test::waitUntil([&] { return !devices.targets().isEmpty(); }));
    for (const DeviceTarget &target : devices.targets()) {
        EXPECT_EQ(target.platform, Platform::ios);
    }
    tools.write(tools.emulator(), {});
    EXPECT_EQ(devices.emulatorPath(), tools.emulator());
}

TEST(DeviceManager, ANewerDiscoveryCancelsTheRunningOne) {
    FakeDeviceTools tools;
    const QString gate = tools.root.path(QStringLiteral("gate"));
    // The first listing blocks until the gate file appears; the second does
    // not.
    tools.write(tools.locations.xcrun,
                QStringLiteral("if [ ! -e '%1' ]; then touch '%1'; exec sleep 60; fi\n"
                               "printf -- '-- iOS 17 --\\nSecond (A1B2C3D4-0000-4000-8000-00000000000A)\\n'\n")
                    .arg(gate));
    QFile::remove(tools.emulator());
    DeviceManager devices(tools.locations);
    QSignalSpy published(&devices, &DeviceManager::targetsChanged);
    devices.refresh();
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(gate); }));
    devices.refresh();
    ASSERT_TRUE(test::waitUntil([&] { return published.count() >= 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(published.count(), 1);
    ASSERT_EQ(devices.targets().size(), 1);
    EXPECT_EQ(devices.targets().first().name, QStringLiteral("Second"));
}

TEST(DeviceManager, CancellableRunGivesNothingOnceCancelled) {
    ProcessCancelToken cancel;
    EXPECT_EQ(DeviceManager::runCancellable(QStringLiteral("/bin/echo"), {QStringLiteral("hi")}, cancel),
              QStringLiteral("hi\n"));
    cancel.cancel();
    EXPECT_EQ(DeviceManager::runCancellable(QStringLiteral("/bin/echo"), {QStringLiteral("hi")}, cancel), std::nullopt);
}

TEST(DeviceManager, BlockingRunReportsOutputNotStatus) {
    const struct {
        const char *why;
        QString program;
        QStringList arguments;
        std::optional<QString> output;
    } cases[] = {
        {"prints", "/bin/sh", {"-c", "printf hello"}, QStringLiteral("hello")},
        {"fails but prints", "/bin/sh", {"-c", "printf oops; exit 3"}, QStringLiteral("oops")},
        {"prints nothing", "/bin/sh", {"-c", "exit 0"}, QString()},
        {"no such file", "/nonexistent/tool", {}, std::nullopt},
        {"a folder", "/tmp", {}, std::nullopt},
        {"not UTF-8", "/bin/sh", {"-c", "printf '\\377\\376'"}, std::nullopt},
    };
    for (const auto &c : cases) {
        const auto output = DeviceManager::run(c.program, c.arguments);
        EXPECT_EQ(output.has_value(), c.output.has_value()) << c.why;
        if (output && c.output) {
            EXPECT_EQ(*output, *c.output) << c.why;
        }
    }
}

TEST(DeviceManager, SimulatorListingKeepsOnlyIOSSections) {
    const struct {
        const char *why;
        const char *listing;
        QList<DeviceTarget> targets;
    } cases[] = {
        {"no header", "iPhone 15 (A1B2C3D4-0000-4000-8000-000000000001) (Booted)\n", {}},
        {"other runtimes only", "-- tvOS 17 --\nTV (A1B2C3D4-0000-4000-8000-000000000001)\n", {}},
        {"iOS header in any case, booted in any case",
         "-- IOS 16 --\n\tPhone (A1B2C3D4-0000-4000-8000-000000000001) (BOOTED)\n",
         {{"A1B2C3D4-0000-4000-8000-000000000001", "Phone", Platform::ios, true}}},
        {"iOS again after another runtime",
         "-- watchOS 10 --\nWatch (A1B2C3D4-0000-4000-8000-000000000001)\n-- iOS 17 --\n"
         "Phone (a1b2c3d4-0000-4000-8000-000000000002) (Shutdown)\n",
         {{"a1b2c3d4-0000-4000-8000-000000000002", "Phone", Platform::ios, false}}},
        {"no UUID group", "-- iOS 17 --\nPhone (Shutdown) (not-a-uuid)\n", {}},
        {"empty name", "-- iOS 17 --\n (A1B2C3D4-0000-4000-8000-000000000001)\n", {}},
        {"no space before the parenthesis", "-- iOS 17 --\nPhone(A1B2C3D4-0000-4000-8000-000000000001)\n", {}},
        {"name with its own groups",
         kSimctlListing,
         {{"A1B2C3D4-0000-4000-8000-000000000001", "iPhone 15", Platform::ios, true},
          {"A1B2C3D4-0000-4000-8000-000000000002", "iPad Pro", Platform::ios, false}}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DeviceManager::parseSimctlDevices(QString::fromUtf8(c.listing)), c.targets) << c.why;
    }
}

TEST(DeviceManager, ParenGroupsAreTopLevelAndClosed) {
    const struct {
        const char *line;
        QStringList groups;
    } cases[] = {
        {"a (b) (c d)", {"b", "c d"}}, {"x (outer (inner) tail) (y)", {"outer (inner) tail", "y"}},
        {") stray (z)", {"z"}},        {"open (never closed", {}},
        {"(a))(b)", {"a", "b"}},       {"", {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DeviceManager::parenGroups(QString::fromUtf8(c.line)), c.groups) << c.line;
    }
}

TEST(DeviceManager, VirtualDeviceListingSkipsLogLines) {
    const QString listing = QStringLiteral("INFO | something\nPixel_7_API_34\n  Tablet\t\n\nMy Phone\nINFOish\n");
    const QList<DeviceTarget> expected{
        {"Pixel_7_API_34", "Pixel 7 API 34", Platform::android, false},
        {"Tablet", "Tablet", Platform::android, true},
    };
    EXPECT_EQ(DeviceManager::parseAvds(listing, {QStringLiteral("Tablet")}), expected);
}

TEST(DeviceTarget, EqualityCoversTheBootState) {
    const DeviceTarget off{"id", "Phone", Platform::ios, false};
    DeviceTarget on = off;
    on.isBooted = true;
    EXPECT_NE(off, on);
    EXPECT_EQ(rawValue(Platform::android), QStringLiteral("android"));
    EXPECT_EQ(devicePlatformFromRawValue(u"ios"), Platform::ios);
    EXPECT_EQ(devicePlatformFromRawValue(u"iOS"), std::nullopt);
}

} // namespace
