#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace korvane {

// A pending installation of a device toolchain.
struct ToolingSetup {
    enum class Kind { iosSimulator, androidEmulator };

    Kind kind = Kind::iosSimulator;
    QString reason;
    // Run in a terminal when the user accepts.
    QString installCommand;
    // The hub's request counter after it was increased for this request.
    int token = 0;

    // The install command does not tell two requests apart.
    friend bool operator==(const ToolingSetup &a, const ToolingSetup &b) {
        return a.token == b.token && a.kind == b.kind && a.reason == b.reason;
    }

    // The sentence the finished-app launch shows on the card.
    static QString launchReason(Kind kind);
    // The command that installs the toolchain on this system; empty for iOS,
    // whose simulators need macOS. The Android one puts adb and the emulator
    // in the SDK folder under the home folder, where they are looked up.
    static QString installCommandFor(Kind kind);
    // The title of the terminal the install runs in.
    static QString installTerminalTitle(Kind kind);

    // "iosSimulator", "androidEmulator".
    static QString rawValue(Kind kind);
    static std::optional<Kind> kindFromRawValue(QStringView raw);
};

} // namespace korvane
