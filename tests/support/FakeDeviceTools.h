#pragma once
// Fake simulator and Android tools at injected paths: each records its name
// and arguments in one log (the proof that it ran) and prints what the real
// tool would.
#include "Services/DeviceManager.h"
#include "support/FakeAgentTools.h"

#include <QString>
#include <QStringList>

namespace korvane::test {

// A simulator listing with one iOS section of two devices (the first
// booted), devices before any header, and a watchOS section.
extern const char *const kSimctlListing;

class FakeDeviceTools {
public:
    // xcrun lists kSimctlListing; adb lists emulator-5554 (Pixel_7_API_34),
    // emulator-5556 offline (Tablet) and a phone on USB; the emulator lists
    // Pixel_7_API_34 and Tablet between log lines.
    FakeDeviceTools();

    QString adb() const { return locations.homeFolder + QStringLiteral("/Android/Sdk/platform-tools/adb"); }
    QString emulator() const { return locations.homeFolder + QStringLiteral("/Android/Sdk/emulator/emulator"); }
    QString logPath() const { return root.path(QStringLiteral("ran.log")); }
    // The runs so far, one "name arguments" line each.
    QStringList ran() const;

    // A fake tool at an absolute path inside the folder that logs its run,
    // then runs the /bin/sh `body`.
    void write(const QString &path, const QString &body);

    FakeAgentFolder root;
    DeviceToolLocations locations;
};

} // namespace korvane::test
