/*
 * Supplies the fixed texts for installing a device toolchain: its stored name, the reason shown,
 * the shell command and the terminal's title. Each is chosen by a switch over Kind, so a new kind
 * needs a case in every one of them.
 */
#include "Models/ToolingSetup.h"

namespace korvane {

QString ToolingSetup::rawValue(Kind kind) {
    switch (kind) {
    case Kind::iosSimulator:
        return QStringLiteral("iosSimulator");
    case Kind::androidEmulator:
        return QStringLiteral("androidEmulator");
    }
    return {};
}

QString ToolingSetup::launchReason(Kind kind) {
    switch (kind) {
    case Kind::iosSimulator:
        return QStringLiteral(
            "Your app is built. To launch it on the iOS Simulator, Xcode's command-line tools are needed.");
    case Kind::androidEmulator:
        return QStringLiteral(
            "Your app is built. To launch it on an Android emulator, the Android SDK (adb + emulator) is needed.");
    }
    return {};
}

QString ToolingSetup::installCommandFor(Kind kind) {
    switch (kind) {
    case Kind::iosSimulator:
        return {};
    // Joined with && so that a failed step ends the chain: sdkmanager does not run unless its
    // package is installed and the parent folder exists.
    case Kind::androidEmulator:
        // Debian's sdkmanager installs into $ANDROID_HOME (it accepts but
        // ignores --sdk_root) and wants that folder's parent to exist.
        return QStringLiteral("sudo apt-get install -y sdkmanager && mkdir -p \"$HOME/Android\" && "
                              "ANDROID_HOME=\"$HOME/Android/Sdk\" sdkmanager platform-tools emulator");
    }
    return {};
}

QString ToolingSetup::installTerminalTitle(Kind kind) {
    switch (kind) {
    case Kind::iosSimulator:
        return QStringLiteral("Install Xcode tools");
    case Kind::androidEmulator:
        return QStringLiteral("Install Android SDK");
    }
    return {};
}

// Reverses rawValue by comparing against its result for each listed kind, so the names stand in
// one place. A new kind must join this list to be found; other text, including different case,
// gives nullopt.
std::optional<ToolingSetup::Kind> ToolingSetup::kindFromRawValue(QStringView raw) {
    for (Kind kind : {Kind::iosSimulator, Kind::androidEmulator}) {
        if (raw == rawValue(kind)) {
            return kind;
        }
    }
    return std::nullopt;
}

} // namespace korvane
