// What happens when a planned run's terminals are all done: the finished
// app is opened. A web site is found (an address on a terminal's screen, an
// index file, or a folder to serve) and loaded for its self-test; an iOS or
// Android app goes to a device through the coding agent; a missing device
// toolchain brings up its card first.
#include "Models/AutonomousRun.h"

#include "Models/ModelRoutingTable.h"
#include "Models/TerminalBridge.h"
#include "Models/WebPaneModel.h"
#include "Services/ClaudeRunner.h"
#include "Services/DeviceManager.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace korvane {

namespace {

// An address of a server on this machine as dev servers print it.
const QRegularExpression &localAddressPattern() {
    static const QRegularExpression pattern(
        QStringLiteral("https?://(localhost|127\\.0\\.0\\.1)(:[0-9]+)?(/[^\\s\"'`]*)?"));
    return pattern;
}

std::optional<QString> lastLocalAddress(const QString &screen) {
    std::optional<QString> last;
    QRegularExpressionMatchIterator matches = localAddressPattern().globalMatch(screen);
    while (matches.hasNext()) {
        last = matches.next().captured();
    }
    return last;
}

// Files that show a folder holds a web project, in the order looked for.
const QStringList kWebProjectMarkers{
    QStringLiteral("index.html"),        QStringLiteral("dist/index.html"), QStringLiteral("build/index.html"),
    QStringLiteral("public/index.html"), QStringLiteral("package.json"),    QStringLiteral("vite.config.js"),
    QStringLiteral("vite.config.ts"),    QStringLiteral("next.config.js"),
};

// Where a built site's entry page lies, in the order preferred.
const QStringList kEntryPages{
    QStringLiteral("dist/index.html"),
    QStringLiteral("build/index.html"),
    QStringLiteral("index.html"),
    QStringLiteral("public/index.html"),
};

bool existsIn(const QString &folder, const QString &relative) {
    return QFileInfo::exists(QDir(folder).filePath(relative));
}

// The folder the site is looked for in: the planned project's folder the
// launch moved the terminal into, else the folder its shell works in as the
// system reports it. Never the folder a program in the terminal reported:
// anything the agent runs can print one.
std::optional<QString> siteFolder(const TerminalViewModel &terminal) {
    if (const std::optional<QString> &project = terminal.projectFolder()) {
        return project;
    }
    return terminal.bridge().shellWorkingDirectory();
}

QString fileAddress(const QString &path) {
    // Percent-encoded, so a space, "#" or "?" in a folder name stays part of
    // the path.
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

const char *const kDeviceNote = "\r\n[Orvik] App complete. Launching it on the device.\r\n";

QString deviceKickoff(DeviceTarget::Platform platform) {
    switch (platform) {
    case DeviceTarget::Platform::ios:
        return QStringLiteral(
            "The app is complete and an iOS Simulator is booted. Build it for the simulator, install it, and launch "
            "it there (use xcodebuild + `xcrun simctl install booted` + `xcrun simctl launch booted <bundle-id>`, or "
            "the project's run script). Confirm the app's first screen appears.");
    case DeviceTarget::Platform::android:
        return QStringLiteral(
            "The app is complete and an Android emulator is booted. Build the debug APK, install it (`adb install "
            "-r`), and launch the main activity (`adb shell am start`). Confirm the app's first screen appears.");
    }
    return {};
}

} // namespace

void AutonomousRun::launchFinishedApp() {
    emit finishedAppLaunchRequested();
    const ProjectPlan::Device device = activeRunDevice_;
    if (device == ProjectPlan::Device::none && looksLikeWebProject()) {
        launchFinishedWebApp();
        return;
    }
    const QPointer<AutonomousRun> self(this);
    switch (device) {
    case ProjectPlan::Device::none:
        break;
    case ProjectPlan::Device::simulator:
        // The tools must answer their probe: a tool that is there but fails
        // could not launch anything either.
        if (host_->toolchainWorks(ToolingSetup::Kind::iosSimulator)) {
            launchFinishedMobileApp(DeviceTarget::Platform::ios);
        } else {
            host_->presentToolingSetup(ToolingSetup::Kind::iosSimulator,
                                       ToolingSetup::launchReason(ToolingSetup::Kind::iosSimulator),
                                       ToolingSetup::installCommandFor(ToolingSetup::Kind::iosSimulator), [self] {
                                           if (self) {
                                               self->launchFinishedMobileApp(DeviceTarget::Platform::ios);
                                           }
                                       });
        }
        break;
    case ProjectPlan::Device::emulator:
        if (host_->toolchainWorks(ToolingSetup::Kind::androidEmulator)) {
            launchFinishedMobileApp(DeviceTarget::Platform::android);
        } else {
            host_->presentToolingSetup(ToolingSetup::Kind::androidEmulator,
                                       ToolingSetup::launchReason(ToolingSetup::Kind::androidEmulator),
                                       ToolingSetup::installCommandFor(ToolingSetup::Kind::androidEmulator), [self] {
                                           if (self) {
                                               self->launchFinishedMobileApp(DeviceTarget::Platform::android);
                                           }
                                       });
        }
        break;
    case ProjectPlan::Device::web:
        launchFinishedWebApp();
        break;
    }
}

QList<TerminalViewModel *> AutonomousRun::attachedTerminals() const {
    // In the hub's order, so that the same terminal wins each time.
    const QSet<QUuid> attached = mode().attachedSessionIDs();
    QList<TerminalViewModel *> terminals;
    for (TerminalViewModel *session : host_->sessions()) {
        if (attached.contains(session->id())) {
            terminals.append(session);
        }
    }
    return terminals;
}

bool AutonomousRun::looksLikeWebProject() const {
    for (const TerminalViewModel *terminal : attachedTerminals()) {
        if (lastLocalAddress(terminal->bridge().visibleText(kFinishedAppScreenLines))) {
            return true;
        }
        // A terminal whose folder is not known says nothing about one.
        const std::optional<QString> folder = siteFolder(*terminal);
        if (!folder || folder->isEmpty()) {
            continue;
        }
        for (const QString &marker : kWebProjectMarkers) {
            if (existsIn(*folder, marker)) {
                return true;
            }
        }
    }
    return false;
}

TerminalViewModel *AutonomousRun::codingTerminal() const {
    const QList<TerminalViewModel *> terminals = attachedTerminals();
    if (terminals.isEmpty()) {
        return nullptr;
    }
    for (const WorkstreamKind kind : {WorkstreamKind::Ui, WorkstreamKind::General}) {
        const QString role = ModelRoutingTable::row(kind).roleLabel;
        for (TerminalViewModel *terminal : terminals) {
            if (terminal->runningRole() == role) {
                return terminal;
            }
        }
    }
    return terminals.first();
}

std::optional<QString> AutonomousRun::resolveWebURL(const TerminalViewModel &terminal) const {
    QList<const TerminalViewModel *> candidates{&terminal};
    for (const TerminalViewModel *attached : attachedTerminals()) {
        candidates.append(attached);
    }
    for (const TerminalViewModel *candidate : candidates) {
        if (const std::optional<QString> address =
                lastLocalAddress(candidate->bridge().visibleText(kFinishedAppScreenLines))) {
            return address;
        }
    }
    const std::optional<QString> base = siteFolder(terminal);
    if (!base || base->isEmpty()) {
        return std::nullopt;
    }
    for (const QString &page : kEntryPages) {
        if (existsIn(*base, page)) {
            return fileAddress(QDir(*base).filePath(page));
        }
    }
    return fileAddress(*base);
}

void AutonomousRun::launchFinishedMobileApp(DeviceTarget::Platform platform) {
    TerminalViewModel *terminal = codingTerminal();
    if (terminal == nullptr) {
        return;
    }
    host_->devices().refresh();
    std::optional<DeviceTarget> target;
    for (const DeviceTarget &candidate : host_->devices().targets()) {
        if (candidate.platform != platform) {
            continue;
        }
        if (candidate.isBooted) {
            target = candidate;
            break;
        }
        if (!target) {
            target = candidate;
        }
    }
    if (target) {
        if (!target->isBooted) {
            host_->devices().boot(*target);
        }
        host_->openDeviceSplit(*target);
    }
    mode().setStatus(QStringLiteral("Done \u2713. Launching on ") + (platform == DeviceTarget::Platform::android
                                                                         ? QStringLiteral("the Android emulator")
                                                                         : QStringLiteral("the iOS Simulator")));
    terminal->drawNote(QString::fromUtf8(kDeviceNote));
    terminal->sendAFKKickoff(deviceKickoff(platform), true, std::nullopt);
}

} // namespace korvane
