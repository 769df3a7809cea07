/*
 * Writes shell scripts that stand in for the device tools and give fixed answers. Each script
 * first appends its name and arguments to one shared log, which ran() reads back in the order of
 * the calls.
 */
#include "support/FakeDeviceTools.h"

#include "support/ProcessWatch.h"

#include <QDir>

#include <gtest/gtest.h>

namespace korvane::test {

const char *const kSimctlListing = R"(== Devices ==
iPhone 15 (11111111-2222-3333-4444-555555555555) (Shutdown)
-- iOS 17.2 --
    iPhone 15 (A1B2C3D4-0000-4000-8000-000000000001) (Booted)
    iPad Pro (12.9-inch) (6th generation) (A1B2C3D4-0000-4000-8000-000000000002) (Shutdown)
-- watchOS 10.2 --
    Apple Watch (A1B2C3D4-0000-4000-8000-000000000003) (Shutdown)
)";

FakeDeviceTools::FakeDeviceTools() {
    locations.homeFolder = root.path(QStringLiteral("home"));
    locations.xcrun = root.path(QStringLiteral("bin/xcrun"));
    locations.opener = root.path(QStringLiteral("bin/open"));
    // The listing ends with a line feed, which puts the closing LIST on a line of its own, as the
    // shell needs to end the text.
    write(locations.xcrun, QStringLiteral("if [ \"$1 $2\" = \"simctl list\" ]; then cat <<'LIST'\n%1LIST\nfi\n")
                               .arg(QString::fromUtf8(kSimctlListing)));
    write(locations.opener, {});
    // The second argument picks the device, so "-s emulator-5554" gets that device's name whatever
    // follows it. The other emulator's answer starts with a blank line.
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

QStringList FakeDeviceTools::ran() const {
    return QString::fromUtf8(readFile(logPath())).split(u'\n', Qt::SkipEmptyParts);
}

void FakeDeviceTools::write(const QString &path, const QString &body) {
    const QString relative = QDir(root.path()).relativeFilePath(path);
    // The two-argument arg() fills both places in one pass, so a "%1" inside the body would stay
    // as it is.
    ASSERT_FALSE(
        root.writeScript(relative,
                         QStringLiteral("echo \"$(basename \"$0\") $*\" >> '%1'\n%2").arg(logPath(), body).toUtf8())
            .isEmpty());
}

} // namespace korvane::test
