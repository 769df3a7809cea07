/*
 * Finds iOS simulators and Android virtual devices by running the platform tools, and boots a
 * chosen one. Discovery and booting run on a worker pool, each under its own cancel token, and
 * post their outcome back to the manager's thread, where the target list changes and the signal is
 * emitted. A finished boot starts a new discovery. Starting either task cancels its predecessor,
 * and tokens are checked between steps and again on delivery, so a superseded task cannot
 * overwrite newer results. The remaining functions locate the tools, run them and parse their text
 * output.
 */
#include "Services/DeviceManager.h"

#include "Services/ProcessCancelToken.h"
#include "Services/ProcessRunner.h"
#include "Services/Text.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QtDebug>

namespace korvane {

namespace {

// The isFile test matters because a folder normally carries the execute permission too.
bool isExecutableFile(const QString &path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

std::optional<QString> firstExecutable(const QStringList &candidates) {
    for (const QString &candidate : candidates) {
        if (isExecutableFile(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

// One invalid sequence discards the whole output, so no replacement character can end up in a
// device id or name.
std::optional<QString> strictUtf8(const QByteArray &bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

// Gives the tool's standard output, or nothing when it could not run or was cancelled. A failing
// exit status still yields the output unless `needsSuccess` is set. A null `cancel` means the run
// cannot be stopped.
std::optional<QString> runTool(const QString &executable, const QStringList &arguments,
                               const ProcessCancelToken *cancel, bool needsSuccess = false) {
    if (!isExecutableFile(executable)) {
        return std::nullopt;
    }
    ProcessRequest request;
    request.program = executable;
    request.arguments = arguments;
    const ProcessResult result = ProcessRunner::run(request, cancel);
    // The token is read as well as the outcome, since cancellation may arrive just after the
    // process ended normally.
    const bool cancelled = cancel && cancel->isCancelled();
    if (cancelled || result.outcome == ProcessResult::Outcome::FailedToStart ||
        result.outcome == ProcessResult::Outcome::Cancelled || (needsSuccess && !result.succeeded())) {
        return std::nullopt;
    }
    return strictUtf8(result.standardOutput);
}

bool isUuidText(const QString &text) {
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return uuid.match(text).hasMatch();
}

} // namespace

// Sets only the home folder; the other locations keep the defaults of their declaration.
DeviceToolLocations DeviceToolLocations::standard() {
    DeviceToolLocations locations;
    locations.homeFolder = QDir::homePath();
    return locations;
}

DeviceManager::DeviceManager(QObject *parent) : DeviceManager(DeviceToolLocations::standard(), parent) {}

DeviceManager::DeviceManager(DeviceToolLocations locations, QObject *parent)
    : QObject(parent), locations_(std::move(locations)), mirrorCancel_(std::make_unique<ProcessCancelToken>()) {
    // One discovery and one boot at a time, plus room for a cancelled one
    // that is still winding down.
    workers_.setMaxThreadCount(4);
    // A capture per mirror pane and the taps clicked meanwhile.
    mirrorWorkers_.setMaxThreadCount(8);
}

DeviceManager::~DeviceManager() {
    // Cancelling before the waits below lets running tools be stopped instead of holding up
    // destruction until they finish. Either token is null if its task was never started.
    for (const auto &cancel : {refreshCancel_, bootCancel_}) {
        if (cancel) {
            cancel->cancel();
        }
    }
    waitForBackgroundWork();
    workers_.waitForDone();
}

// Covers the mirror pool only; discovery and boot workers are waited for in the destructor.
void DeviceManager::waitForBackgroundWork() {
    mirrorCancel_->cancel();
    mirrorWorkers_.waitForDone();
}

std::optional<QString> DeviceManager::adbPath() {
    // Only a successful search is remembered. While adb is missing each call looks again, so one
    // installed later is found without a restart.
    if (!adbPath_) {
        adbPath_ = findAdb(locations_.homeFolder);
    }
    return adbPath_;
}

std::optional<QString> DeviceManager::emulatorPath() {
    if (!emulatorPath_) {
        emulatorPath_ = findEmulator(locations_.homeFolder);
    }
    return emulatorPath_;
}

void DeviceManager::refresh() {
    // Both paths are looked up before the worker starts and handed over as copies, so the worker
    // does not touch the cached members.
    const std::optional<QString> emulator = emulatorPath();
    const std::optional<QString> adb = adbPath();
    const auto cancel = replaceTask(refreshCancel_);
    const QString xcrun = locations_.xcrun;
    // The pool is waited for in the destructor, so the worker never outlives
    // the manager it posts back to.
    workers_.start([this, cancel, xcrun, emulator, adb] {
        if (cancel->isCancelled()) {
            return;
        }
        QList<DeviceTarget> found;
        // A failed listing adds no simulators but does not end the discovery; the Android devices
        // are still looked for.
        if (const auto listing = runCancellable(xcrun,
                                                {QStringLiteral("simctl"), QStringLiteral("list"),
                                                 QStringLiteral("devices"), QStringLiteral("available")},
                                                *cancel)) {
            found += parseSimctlDevices(*listing);
        }
        if (cancel->isCancelled()) {
            return;
        }
        if (emulator) {
            if (const auto avds = runCancellable(*emulator, {QStringLiteral("-list-avds")}, *cancel)) {
                if (cancel->isCancelled()) {
                    return;
                }
                found += parseAvds(*avds, bootedAndroidAvdsCancellable(adb, *cancel));
            }
        }
        if (cancel->isCancelled()) {
            return;
        }
        // Queued to the manager's thread, because the target list and its signal belong there.
        QMetaObject::invokeMethod(
            this,
            [this, cancel, found] {
                // A newer refresh may have started after this result was posted but before it was
                // delivered. Its call to replaceTask cancelled this token, so the older list is
                // dropped here.
                if (!cancel->isCancelled()) {
                    setTargets(found);
                }
            },
            Qt::QueuedConnection);
    });
}

void DeviceManager::boot(const DeviceTarget &target) {
    const std::optional<QString> emulator = emulatorPath();
    // Cancels an earlier boot's remaining steps, but an emulator it has already launched is
    // detached and keeps running.
    const auto cancel = replaceTask(bootCancel_);
    const QString xcrun = locations_.xcrun;
    const QString opener = locations_.opener;
    workers_.start([this, cancel, target, emulator, xcrun, opener] {
        if (cancel->isCancelled()) {
            return;
        }
        if (target.platform == DeviceTarget::Platform::ios) {
            // The result is ignored, so the Simulator is opened and the list refreshed even when
            // the boot command fails, for instance on a device already booted.
            runCancellable(xcrun, {QStringLiteral("simctl"), QStringLiteral("boot"), target.id}, *cancel);
            if (cancel->isCancelled()) {
                return;
            }
            runCancellable(opener, {QStringLiteral("-a"), QStringLiteral("Simulator")}, *cancel);
            if (cancel->isCancelled()) {
                return;
            }
        } else if (emulator && !cancel->isCancelled()) {
            // The emulator runs on its own from here; nothing waits for the
            // device to come up before the discovery below.
            launchDetached(*emulator, {QStringLiteral("-avd"), target.id, QStringLiteral("-netdelay"),
                                       QStringLiteral("none"), QStringLiteral("-netspeed"), QStringLiteral("full")});
        }
        if (cancel->isCancelled()) {
            return;
        }
        // The refresh must run on the manager's thread, as it uses the cached paths and replaces
        // the discovery token. It also runs when no emulator was found and nothing was launched.
        QMetaObject::invokeMethod(
            this,
            [this, cancel] {
                if (!cancel->isCancelled()) {
                    refresh();
                }
            },
            Qt::QueuedConnection);
    });
}

// Cancels the task in the given slot and puts a fresh token there. Tokens are shared, so the older
// worker can still read its own after the slot has moved on. Nothing waits for that worker to
// stop.
std::shared_ptr<ProcessCancelToken> DeviceManager::replaceTask(std::shared_ptr<ProcessCancelToken> &running) {
    if (running) {
        running->cancel();
    }
    running = std::make_shared<ProcessCancelToken>();
    return running;
}

void DeviceManager::setTargets(const QList<DeviceTarget> &targets) {
    // An unchanged list emits nothing, so repeated discoveries do not disturb listeners.
    if (targets_ == targets) {
        return;
    }
    targets_ = targets;
    emit targetsChanged();
}

std::optional<QString> DeviceManager::run(const QString &executable, const QStringList &arguments) {
    return runTool(executable, arguments, nullptr);
}

std::optional<QString> DeviceManager::runSucceeding(const QString &executable, const QStringList &arguments,
                                                    const ProcessCancelToken *cancel) {
    return runTool(executable, arguments, cancel, true);
}

std::optional<QString> DeviceManager::runCancellable(const QString &executable, const QStringList &arguments,
                                                     const ProcessCancelToken &cancel) {
    return runTool(executable, arguments, &cancel);
}

void DeviceManager::launchDetached(const QString &executable, const QStringList &arguments) {
    ProcessRequest request;
    request.program = executable;
    request.arguments = arguments;
    // A failed launch is only logged; the caller is not told and carries on.
    if (const std::optional<QString> failure = ProcessRunner::startDetached(request)) {
        qWarning().noquote() << *failure;
    }
}

std::optional<QString> DeviceManager::findAdb(const QString &homeFolder) {
    // Order decides: an SDK in the home folder wins over a system-wide adb.
    return firstExecutable({
        homeFolder + QStringLiteral("/Android/Sdk/platform-tools/adb"),
        QStringLiteral("/usr/bin/adb"),
        QStringLiteral("/usr/local/bin/adb"),
    });
}

std::optional<QString> DeviceManager::findEmulator(const QString &homeFolder) {
    return firstExecutable({
        homeFolder + QStringLiteral("/Android/Sdk/emulator/emulator"),
        homeFolder + QStringLiteral("/Android/Sdk/tools/emulator"),
    });
}

// Expects runtime headers such as "-- iOS 17.0 --", each followed by its device lines. Lines
// before the first header are skipped, as are those without a name or a UUID.
QList<DeviceTarget> DeviceManager::parseSimctlDevices(const QString &listing) {
    QList<DeviceTarget> targets;
    bool inIOSSection = false;
    for (const QString &rawLine : listing.split(u'\n')) {
        const QString line = text::trimmedSpacesAndTabs(rawLine);
        if (line.startsWith(u"--")) {
            // A runtime header; any other runtime closes the iOS section.
            inIOSSection = line.toLower().contains(u"ios");
            continue;
        }
        if (!inIOSSection || !line.contains(u'(')) {
            continue;
        }
        const qsizetype nameEnd = line.indexOf(u" (");
        if (nameEnd < 0) {
            continue;
        }
        const QString name = text::trimmedSpacesAndTabs(line.left(nameEnd));
        std::optional<QString> id;
        // A name can have parentheses of its own, so the id is the first group shaped like a UUID.
        // "iPhone SE (3rd generation) (UUID) (Booted)" gives three groups, and the second is
        // taken.
        for (const QString &group : parenGroups(line)) {
            if (isUuidText(group)) {
                id = group;
                break;
            }
        }
        if (!id || name.isEmpty()) {
            continue;
        }
        targets.append({*id, name, DeviceTarget::Platform::ios, line.toLower().contains(u"(booted)")});
    }
    return targets;
}

// Collects the outermost groups and keeps inner parentheses as text: "a (b (c) d) e" gives the
// single group "b (c) d". A group that is never closed is left out.
QStringList DeviceManager::parenGroups(QStringView line) {
    QStringList groups;
    QString current;
    int depth = 0;
    for (QChar c : line) {
        if (c == u'(') {
            ++depth;
            if (depth == 1) {
                current.clear();
                continue;
            }
        } else if (c == u')') {
            if (depth == 1) {
                groups.append(current);
            }
            // Stopping at 0 keeps a stray closing parenthesis from hiding the groups after it.
            depth = std::max(0, depth - 1);
            if (depth == 0) {
                continue;
            }
        }
        if (depth >= 1) {
            current.append(c);
        }
    }
    return groups;
}

QList<DeviceTarget> DeviceManager::parseAvds(const QString &listing, const QSet<QString> &bootedNames) {
    QList<DeviceTarget> targets;
    for (const QString &rawLine : listing.split(u'\n', Qt::SkipEmptyParts)) {
        const QString avd = text::trimmedSpacesAndTabs(rawLine);
        // The emulator mixes its own log lines into the listing.
        if (avd.isEmpty() || avd.startsWith(u"INFO") || avd.contains(u' ')) {
            continue;
        }
        // Only the shown name loses its underscores: "Pixel_7" is shown as "Pixel 7". The id keeps
        // them, since the emulator's -avd argument and the lookup in `bootedNames` need the exact
        // name.
        QString name = avd;
        name.replace(u'_', u' ');
        targets.append({avd, name, DeviceTarget::Platform::android, bootedNames.contains(avd)});
    }
    return targets;
}

// Asks each listed emulator for its AVD name, because adb lists serials while the emulator lists
// names. Without adb, or when its listing fails, the set is empty and the AVDs appear as not
// booted.
QSet<QString> DeviceManager::bootedAndroidAvdsCancellable(const std::optional<QString> &adb,
                                                          const ProcessCancelToken &cancel) {
    if (!adb || cancel.isCancelled()) {
        return {};
    }
    const auto devices = runCancellable(*adb, {QStringLiteral("devices")}, cancel);
    if (!devices) {
        return {};
    }
    QSet<QString> names;
    for (const QString &line : devices->split(u'\n', Qt::SkipEmptyParts)) {
        if (cancel.isCancelled()) {
            return {};
        }
        // A line such as "emulator-5554", a tab and "device" gives two pieces. The heading has no
        // tab, and a physical device's serial lacks the prefix, so both are skipped.
        const QStringList pieces = line.split(u'\t', Qt::SkipEmptyParts);
        // The state is not looked at: an emulator listed offline is asked too.
        if (pieces.size() != 2 || !pieces[0].startsWith(u"emulator-")) {
            continue;
        }
        // An emulator that gives no name is passed over without losing the others.
        if (const auto name = avdNameOf(*adb, pieces[0], &cancel)) {
            names.insert(*name);
        }
    }
    return names;
}

std::optional<QString> DeviceManager::avdNameOf(const QString &adb, const QString &serial,
                                                const ProcessCancelToken *cancel) {
    const auto reply = runTool(
        adb, {QStringLiteral("-s"), serial, QStringLiteral("emu"), QStringLiteral("avd"), QStringLiteral("name")},
        cancel);
    if (!reply) {
        return std::nullopt;
    }
    // The console answers with the name on the first line and "OK" after it, so only the first
    // line counts. If that is blank the result is nothing, which keeps the "OK" from being taken
    // as a name.
    for (const QString &replyLine : reply->split(u'\n', Qt::SkipEmptyParts)) {
        const QString trimmed = text::trimmedSpacesAndTabs(replyLine);
        if (trimmed.isEmpty()) {
            return std::nullopt;
        }
        return trimmed;
    }
    return std::nullopt;
}

} // namespace korvane
