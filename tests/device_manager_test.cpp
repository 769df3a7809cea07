/*
 * Tests device discovery, booting, frame capture and taps by running child processes against fake
 * tool scripts, whose run log shows the exact commands issued. A discovery is asynchronous:
 * refresh or boot starts it, and the tests wait for targetsChanged or a filled target list before
 * reading the result. The parsers of tool output and the process runners are static and get tables
 * of cases. The frame tests use an adb script that answers per serial, so a command sent to the
 * wrong device shows in the log or in the frame's bytes.
 */
#include "Services/DeviceFrameFile.h"
#include "Services/DeviceManager.h"
#include "Services/ProcessCancelToken.h"

#include "support/FakeDeviceTools.h"
#include "support/ProcessWatch.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <QFileInfo>
#include <QImage>

#include <cmath>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace korvane;

namespace {

using Platform = DeviceTarget::Platform;

using test::FakeDeviceTools;
using test::kSimctlListing;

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
        // Lets queued events run before the log is read; a tool started from a posted event would
        // otherwise go unnoticed.
        QCoreApplication::processEvents();
        EXPECT_TRUE(tools.ran().isEmpty()) << tools.ran().join(u'\n').toStdString();

        // The same fakes do run once a discovery is asked for.
        devices.refresh();
        EXPECT_TRUE(test::waitUntil([&] { return !devices.targets().isEmpty(); }));
        // Without this check, the empty log above could also mean that the fakes record nothing.
        EXPECT_FALSE(tools.ran().isEmpty());
    }
    // Only EXPECT checks stand above, so a failed one does not leave the test before PATH is put
    // back.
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
    // List equality covers order, names and boot flags together. An AVD's id keeps its underscores
    // while its name shows spaces: Pixel_7_API_34 becomes Pixel 7 API 34.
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
    // Joined into one string so that the serial is found anywhere in a command, not just as a
    // whole entry.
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
    // The test makes no call to refresh, so a filled list proves that boot started the discovery
    // itself.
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
    // A missing command has index -1. If the boot were missing, any logged open would pass the
    // order check below, so this check has to hold as well.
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
    // Virtual devices come from the emulator's own listing, so with that tool gone just the
    // simulators remain, although adb is still there.
    for (const DeviceTarget &target : devices.targets()) {
        EXPECT_EQ(target.platform, Platform::ios);
    }
    tools.write(tools.emulator(), {});
    // Same manager, no refresh in between: the earlier miss must not have been remembered.
    EXPECT_EQ(devices.emulatorPath(), tools.emulator());
}

TEST(DeviceManager, ANewerDiscoveryCancelsTheRunningOne) {
    FakeDeviceTools tools;
    // The first run finds no gate, creates it and sleeps; a later run finds it and prints its
    // listing at once. exec turns the shell into the sleep, so ending that one process ends the
    // wait and leaves no child behind.
    const QString gate = tools.root.path(QStringLiteral("gate"));
    // The first listing blocks until the gate file appears; the second does
    // not.
    tools.write(tools.locations.xcrun,
                QStringLiteral("if [ ! -e '%1' ]; then touch '%1'; exec sleep 60; fi\n"
                               "printf -- '-- iOS 17 --\\nSecond (A1B2C3D4-0000-4000-8000-00000000000A)\\n'\n")
                    .arg(gate));
    // Keeps Android devices out of the result, so the second listing's single simulator is the
    // whole list.
    QFile::remove(tools.emulator());
    DeviceManager devices(tools.locations);
    QSignalSpy published(&devices, &DeviceManager::targetsChanged);
    devices.refresh();
    // The second refresh has to wait for the gate. If the first run were cancelled before creating
    // it, the second would take the sleeping branch.
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(gate); }));
    devices.refresh();
    ASSERT_TRUE(test::waitUntil([&] { return published.count() >= 1; }));
    // Delivers a signal that the cancelled discovery might have queued, so that the count of one
    // means something.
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
    // The token was cancelled before this run began, so the empty result does not depend on
    // interrupting a live process.
    EXPECT_EQ(DeviceManager::runCancellable(QStringLiteral("/bin/echo"), {QStringLiteral("hi")}, cancel), std::nullopt);
}

// The emulator is left running on its own: it gets none of the descriptors
// the application holds open without close-on-exec, and a session of its own.
TEST(DeviceManager, ADetachedToolGetsNoneOfOurDescriptorsAndASessionOfItsOwn) {
    QTemporaryDir dir;
    const QString report = dir.filePath("fds");
    // pipe leaves close-on-exec unset, so a plain fork and exec would hand both ends to the child.
    int leaked[2];
    ASSERT_EQ(::pipe(leaked), 0) << "no close-on-exec on purpose";
    // The argument after the script becomes $0, so the report path is $1. Inside the parentheses
    // $$ is still the outer shell's pid, so the subshell lists descriptors its own redirection has
    // not touched. Field 6 of the stat file is the session id. Writing to a .part file and
    // renaming it makes the report appear complete at once.
    DeviceManager::launchDetached(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("( readlink /proc/$$/fd/*; cut -d' ' -f6 /proc/$$/stat; echo $$ ) > \"$1.part\"; "
                        "mv \"$1.part\" \"$1\""),
         QStringLiteral("sh"), report});
    // The result is kept rather than asserted here, so that both pipe ends are closed even when
    // the wait times out.
    const bool written = test::waitUntil([&] { return QFileInfo::exists(report); });
    ::close(leaked[0]);
    ::close(leaked[1]);
    ASSERT_TRUE(written);
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // Three descriptors, the session id and the pid make five lines; an inherited pipe end would
    // add one more. A session id equal to the pid marks a session leader.
    ASSERT_EQ(lines.size(), 5) << lines.join(" | ").toStdString();
    EXPECT_EQ(lines.mid(0, 3), QStringList(3, QStringLiteral("/dev/null")));
    EXPECT_EQ(lines[3], lines[4]) << "the leader of its own session";
}

TEST(DeviceManager, BlockingRunReportsOutputNotStatus) {
    // No value means there is no usable text: the program could not start, or its bytes are not
    // valid UTF-8. Printing nothing still counts as a result, and the exit status plays no part,
    // so exit 3 after oops yields oops.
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
    // A device line counts only below an iOS header. In the fourth case Watch is dropped and
    // Phone, after the next header, is kept with its UUID in the lower case it came in. A line
    // also needs a name, a space before the parenthesis and a group that holds a UUID.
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
    // Nested pairs stay in the outer group's text, and a group that is not closed is dropped. In
    // "(a))(b)" the extra parenthesis must not take the depth below zero, or (b) would no longer
    // count as top level.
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
    // Trimming turns "  Tablet\t" into the id found in the running list, so it comes out as
    // booted. My Phone, which contains a space, and INFOish, which merely begins like a log line,
    // are dropped along with the real log line.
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
    // Raw values match by exact case, unlike the runtime headers of the simulator listing.
    EXPECT_EQ(devicePlatformFromRawValue(u"iOS"), std::nullopt);
}

// Two emulators, a phone on USB and one over the network, all online; the
// frame command prints which serial it ran for and exits with the status in
// the "status" file (0 without one).
class MirrorTools : public FakeDeviceTools {
public:
    MirrorTools() {
        setOnline({"emulator-5554", "emulator-5556", "R58M12345", "192.168.1.5:5555"});
        // Device commands begin with -s and a serial, so $2 is the serial and $3 the verb. The
        // devices and status files are read when the script runs, which lets a test change them
        // while a manager exists. The spaces around Avd_B check that the name is trimmed. A tap
        // matches no branch and just leaves its line in the log.
        write(adb(), QStringLiteral("if [ \"$1\" = devices ]; then cat '%1'\n"
                                    "elif [ \"$3\" = emu ]; then case \"$2\" in\n"
                                    "  emulator-5554) printf 'Avd_A\\nOK\\n';;\n"
                                    "  emulator-5556) printf '  Avd_B \\nOK\\n';;\n"
                                    "esac\n"
                                    "elif [ \"$3\" = exec-out ]; then printf 'frame-of-%s' \"$2\"\n"
                                    "  exit $(cat '%2' 2>/dev/null || echo 0)\n"
                                    "fi\n")
                         .arg(root.path(QStringLiteral("devices")), root.path(QStringLiteral("status"))));
    }

    // Whatever the caller passes, an offline emulator-5558 follows. The script has no name for it,
    // so it cannot be taken for a wanted AVD.
    void setOnline(const QStringList &serials) {
        QString listing = QStringLiteral("List of devices attached\n");
        for (const QString &serial : serials) {
            listing += serial + QStringLiteral("\tdevice\n");
        }
        listing += QStringLiteral("emulator-5558\toffline\n\n");
        writeText(QStringLiteral("devices"), listing);
    }
    void setFrameStatus(int status) { writeText(QStringLiteral("status"), QString::number(status)); }
    // ASSERT needs a function returning void; on failure it leaves this helper but not the test
    // that called it.
    void writeText(const QString &name, const QString &text) {
        QFile file(root.path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }
    // Leaves out the listings and name queries made to find the serial, so tests compare just the
    // frame and tap commands.
    QStringList deviceCommands() const {
        QStringList commands;
        for (const QString &line : ran()) {
            if (line.contains(u"exec-out") || line.contains(u"input tap")) {
                commands.append(line);
            }
        }
        return commands;
    }
    QString framePath() const { return root.path(QStringLiteral("frames/korvane-device-Avd_B.png")); }
};

const DeviceTarget kAvdB{"Avd_B", "Avd B", Platform::android, true};

// The marker keeps a missing frame apart from the empty file that a failed frame command leaves.
QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(DeviceFrames, CaptureAndTapReachOnlyThePanesOwnEmulator) {
    MirrorTools tools;
    QDir().mkpath(tools.root.path(QStringLiteral("frames")));
    DeviceManager devices(tools.locations);
    ASSERT_TRUE(devices.captureFrame(kAvdB, tools.framePath()));
    EXPECT_EQ(fileBytes(tools.framePath()), QByteArray("frame-of-emulator-5556"));
    struct stat status {};
    // lstat looks at the entry itself, so a link's target could not supply the expected mode. 0600
    // lets the owner alone read the screen contents.
    ASSERT_EQ(::lstat(QFile::encodeName(tools.framePath()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // A fraction is multiplied by the frame size and cut to a whole pixel: 0.9999 × 1080 =
    // 1079.892 gives 1079. For 1.0 the product 1080 lies one past the last column, so it is held
    // at 1079.
    const struct {
        double nx, ny;
        int width, height;
        const char *pixel;
    } taps[] = {
        {0.5, 0.5, 1080, 2400, "540 1200"},
        {0.9999, 0.5, 1080, 2400, "1079 1200"}, // truncated, not rounded
        {1.0, 1.0, 1080, 2400, "1079 2399"},    // the far edge is the last pixel
        {0.0, 0.0, 1080, 2400, "0 0"},
    };
    for (const auto &tap : taps) {
        devices.tap(kAvdB, tap.nx, tap.ny, tap.width, tap.height);
    }
    QStringList expected{QStringLiteral("adb -s emulator-5556 exec-out screencap -p")};
    for (const auto &tap : taps) {
        expected.append(QStringLiteral("adb -s emulator-5556 shell input tap ") + QString::fromLatin1(tap.pixel));
    }
    // There is no wait here, so the comparison relies on both calls returning after their command
    // has run, in call order.
    EXPECT_EQ(tools.deviceCommands(), expected);

    // B's emulator gone: nothing reaches the other emulator or the phones.
    tools.setOnline({"emulator-5554", "R58M12345", "192.168.1.5:5555"});
    EXPECT_FALSE(devices.captureFrame(kAvdB, tools.framePath()));
    devices.tap(kAvdB, 0.5, 0.5, 1080, 2400);
    // The same list as before: neither call sent a frame or tap command once the AVD's serial was
    // gone.
    EXPECT_EQ(tools.deviceCommands(), expected);
}

TEST(DeviceFrames, ACaptureCountsOnlyWhenItsOwnCommandSucceededAndWroteTheFile) {
    const QString iosID = QStringLiteral("A1B2C3D4-0000-4000-8000-000000000001");
    const DeviceTarget iPhone{iosID, "iPhone 15", Platform::ios, true};
    // What is left on disk shows how far a capture got. With no adb or no matching emulator the
    // file is not touched. A failing frame command leaves it empty, although the script printed
    // bytes before exiting with 1. The simulator path removes the old frame first, so a silent
    // tool leaves no file.
    const struct {
        const char *why;
        std::function<void(MirrorTools &)> arrange;
        DeviceTarget target;
        bool captured;
        QByteArray fileAfter; // what the frame path holds afterwards
    } cases[] = {
        {"adb missing: the old frame is left alone", [](MirrorTools &tools) { QFile::remove(tools.adb()); }, kAvdB,
         false, "old frame"},
        {"no online emulator of that AVD: the old frame is left alone",
         [](MirrorTools &tools) { tools.setOnline({"R58M12345"}); }, kAvdB, false, "old frame"},
        {"the frame command fails: the old frame does not pass for a new one",
         [](MirrorTools &tools) { tools.setFrameStatus(1); }, kAvdB, false, ""},
        {"a simulator screenshot that writes nothing and exits 0", [](MirrorTools &) {}, iPhone, false, "<missing>"},
        {"a simulator screenshot that writes the file but exits 1",
         [](MirrorTools &tools) {
             // The fifth argument is the output path that captureFrame passes to the screenshot
             // command.
             tools.write(tools.locations.xcrun, QStringLiteral("printf png > \"$5\"; exit 1\n"));
         },
         iPhone, false, "png"},
        {"a simulator screenshot that writes the file",
         [](MirrorTools &tools) { tools.write(tools.locations.xcrun, QStringLiteral("printf png > \"$5\"\n")); },
         iPhone, true, "png"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        MirrorTools tools;
        c.arrange(tools);
        QDir().mkpath(tools.root.path(QStringLiteral("frames")));
        const QString path = tools.root.path(QStringLiteral("frames/frame.png"));
        // An old frame lies in place before each capture, so that fileAfter can tell left alone,
        // emptied, removed and replaced apart.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old frame");
        old.close();
        DeviceManager devices(tools.locations);
        EXPECT_EQ(devices.captureFrame(c.target, path), c.captured);
        EXPECT_EQ(fileBytes(path), c.fileAfter);
    }
}

TEST(DeviceFrames, ALinkAtTheFramePathIsReplacedNotFollowed) {
    MirrorTools tools;
    QDir().mkpath(tools.root.path(QStringLiteral("frames")));
    const QString victim = tools.root.path(QStringLiteral("victim"));
    tools.writeText(QStringLiteral("victim"), QStringLiteral("keep me"));
    // An ordinary open for writing would go through this link and overwrite the victim file.
    ASSERT_TRUE(QFile::link(victim, tools.framePath()));
    DeviceManager devices(tools.locations);
    EXPECT_TRUE(devices.captureFrame(kAvdB, tools.framePath()));
    EXPECT_EQ(fileBytes(victim), QByteArray("keep me"));
    EXPECT_FALSE(QFileInfo(tools.framePath()).isSymLink());
    // Nor does reading a frame follow one.
    ASSERT_TRUE(QFile::remove(tools.framePath()));
    // The picture has to be valid: reading it directly succeeds below, so the null image read
    // through the link is due to the link and not to the content.
    QImage png(4, 4, QImage::Format_RGB32);
    png.fill(Qt::red);
    ASSERT_TRUE(png.save(victim, "PNG"));
    ASSERT_TRUE(QFile::link(victim, tools.framePath()));
    EXPECT_TRUE(readDeviceFrame(tools.framePath()).isNull());
    EXPECT_FALSE(readDeviceFrame(victim).isNull());
}

TEST(DeviceFrames, TheIOSProbeNeedsStatusZero) {
    MirrorTools tools;
    DeviceManager devices(tools.locations);
    // Prints text and fails, so a probe that went by output, as run does, would wrongly report a
    // working toolchain.
    tools.write(tools.locations.xcrun, QStringLiteral("echo 'usage: simctl'; exit 1\n"));
    EXPECT_FALSE(devices.iosToolchainWorks());
    tools.write(tools.locations.xcrun, QStringLiteral("exit 0\n"));
    EXPECT_TRUE(devices.iosToolchainWorks());
    EXPECT_TRUE(tools.ran().contains(QStringLiteral("xcrun simctl help")));
    QFile::remove(tools.locations.xcrun);
    EXPECT_FALSE(devices.iosToolchainWorks());
}

TEST(DeviceFrames, TapPixelsAndFrameFileNames) {
    // 0.25 × 1170 = 292.5 loses its half pixel, and 0.75 × 2532 is exactly 1899.
    EXPECT_EQ(DeviceManager::tapPixel(0.25, 0.75, 1170, 2532), (std::pair{292, 1899}));
    EXPECT_EQ(DeviceManager::tapPixel(std::nan(""), 0.5, 100, 100), std::nullopt);
    EXPECT_EQ(DeviceManager::tapPixel(0.5, 0.5, 0, 100), std::nullopt);
    // Fractions outside 0 to 1 are clamped, while NaN and an empty frame give no pixel: -1 becomes
    // 0, and 7 becomes 49, the last of 50 rows.
    EXPECT_EQ(DeviceManager::tapPixel(-1, 7, 100, 50), (std::pair{0, 49}));
    EXPECT_EQ(deviceFramePath(QStringLiteral("/run/k"), QStringLiteral("Pixel_7.x-1")),
              QStringLiteral("/run/k/korvane-device-Pixel_7.x-1.png"));
    // Slashes and spaces turn into underscores, so an id with ../ in it stays one file name inside
    // the folder. Dots, dashes and underscores are kept.
    EXPECT_EQ(deviceFramePath(QStringLiteral("/run/k"), QStringLiteral("../a b/c")),
              QStringLiteral("/run/k/korvane-device-.._a_b_c.png"));
    // Just the state "device" counts as online, after a space or a tab, and whatever follows it on
    // the line is ignored.
    EXPECT_EQ(DeviceManager::onlineSerials(QStringLiteral("List of devices attached\nemulator-5554 device product:x\n"
                                                          "  R58\tunauthorized\nhost:5555\tdevice\n\n")),
              (QStringList{QStringLiteral("emulator-5554"), QStringLiteral("host:5555")}));
}

} // namespace
