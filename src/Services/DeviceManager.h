#pragma once

#include "Services/DeviceTarget.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace korvane {

class ProcessCancelToken;

// Where the device tools live. The standard locations are the fixed
// program paths of the simulator tools and the Android SDK under the
// user's home folder; tests point them at folders of their own.
struct DeviceToolLocations {
    QString homeFolder;
    QString xcrun = QStringLiteral("/usr/bin/xcrun");
    // Brings the Simulator application to the screen.
    QString opener = QStringLiteral("/usr/bin/open");

    static DeviceToolLocations standard();
};

// Knows which iOS simulators and Android virtual devices exist, boots one on
// request, and is the one place that runs the simulator and emulator tools.
// Construction only records where the tools are: no process starts until a
// discovery or a boot is asked for. Discovery and boot each run on a worker
// thread, one of each at a time; a newer request cancels the running one
// and terminates its current child. The device list is published on the
// main thread, replaced whole by each completed discovery.
class DeviceManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<DeviceTarget> targets READ targets NOTIFY targetsChanged)
public:
    explicit DeviceManager(QObject *parent = nullptr);
    explicit DeviceManager(DeviceToolLocations locations, QObject *parent = nullptr);
    // Cancels a running discovery and boot, ends the device commands of
    // frames and taps, and waits for every worker.
    ~DeviceManager() override;

    // iOS targets first, then Android ones, each in listing order.
    QList<DeviceTarget> targets() const { return targets_; }
    QString xcrun() const { return locations_.xcrun; }

    // Looked up on the first read; a path once found is kept, while a
    // lookup that found nothing is repeated at the next read, so a toolchain
    // installed while the application runs is seen.
    std::optional<QString> adbPath();
    std::optional<QString> emulatorPath();

    // Starts a discovery and returns at once.
    void refresh();
    // Boots a simulator or starts an emulator in the background, then starts
    // a discovery; returns at once and reports nothing.
    void boot(const DeviceTarget &target);

    // Runs a tool to its end and returns what it printed on standard output;
    // nothing when no executable file is at the path, it cannot start, or
    // its output is not UTF-8. The exit status is not looked at; no time
    // limit. Blocks the calling thread.
    static std::optional<QString> run(const QString &executable, const QStringList &arguments);
    // The same, cut short by `cancel`: a cancelled run gives nothing, and
    // its child is terminated.
    static std::optional<QString> runCancellable(const QString &executable, const QStringList &arguments,
                                                 const ProcessCancelToken &cancel);
    // Starts a tool that keeps running on its own; its output is discarded
    // and a failure to start is dropped.
    static void launchDetached(const QString &executable, const QStringList &arguments);

    static std::optional<QString> findAdb(const QString &homeFolder);
    static std::optional<QString> findEmulator(const QString &homeFolder);

    // The iOS devices of a `simctl list devices` listing.
    static QList<DeviceTarget> parseSimctlDevices(const QString &listing);
    // The texts of the top-level parenthesised groups of a line.
    static QStringList parenGroups(QStringView line);
    // The virtual devices of an `emulator -list-avds` listing.
    static QList<DeviceTarget> parseAvds(const QString &listing, const QSet<QString> &bootedNames);
    // The AVD names of the emulators adb reports running.
    static QSet<QString> bootedAndroidAvdsCancellable(const std::optional<QString> &adb,
                                                      const ProcessCancelToken &cancel);

    // ===== frames and taps (DeviceManagerFrames.cpp) =====
    // Both block the calling thread (never the main one) for the device
    // commands, without a time limit; a manager being destroyed ends them.
    // An Android target is reached by the serial of the running emulator
    // that reports its AVD name, never another device.

    // Writes one PNG still of the device's screen to `path`, replacing the
    // file there (the folder must be private: the file is made 0600 and a
    // link at the path is removed, not followed). True only when this
    // capture's command succeeded and wrote the file.
    virtual bool captureFrame(const DeviceTarget &target, const QString &path);
    // One tap at a point given as fractions of the width and height of a
    // frame of that pixel size, from its top-left corner.
    virtual void tap(const DeviceTarget &target, double nx, double ny, int pixelWidth, int pixelHeight);
    // Runs work off the main thread on a worker the manager waits for when
    // it is destroyed, so the work may use the manager throughout.
    void runInBackground(std::function<void()> work);

    // Whether the simulator tools answer: `simctl help` exits with status 0.
    bool iosToolchainWorks() const;

    // The serials adb lists in the "device" state, in listing order.
    static QStringList onlineSerials(const QString &listing);
    // The pixel a tap at fractions of a frame lands on: each coordinate cut
    // toward zero and kept inside the frame; none for a point that is not a
    // number or a frame without pixels.
    static std::optional<std::pair<int, int>> tapPixel(double nx, double ny, int pixelWidth, int pixelHeight);
    // The same as run(), but output counts only when the tool exits with
    // status 0.
    static std::optional<QString> runSucceeding(const QString &executable, const QStringList &arguments,
                                                const ProcessCancelToken *cancel = nullptr);
    // Runs a tool with its standard output written to a new file at
    // `outPath` (mode 0600; whatever was there is removed first). True when
    // the file was made and written and the tool exited with status 0.
    static bool runToFile(const QString &executable, const QStringList &arguments, const QString &outPath,
                          const ProcessCancelToken *cancel = nullptr);

signals:
    void targetsChanged();

protected:
    // Subclasses that override the frame operations call this first in
    // their destructor, so no worker calls into a half-destroyed object.
    void waitForBackgroundWork();

private:
    void setTargets(const QList<DeviceTarget> &targets);
    // Cancels the task `running` stands for and gives the new one's token.
    static std::shared_ptr<ProcessCancelToken> replaceTask(std::shared_ptr<ProcessCancelToken> &running);
    // The AVD name a running emulator reports: the first non-empty line of
    // its answer, trimmed.
    static std::optional<QString> avdNameOf(const QString &adb, const QString &serial,
                                            const ProcessCancelToken *cancel);
    // The serial of the running emulator of that AVD.
    std::optional<QString> serialOfAvd(const QString &adb, const QString &avdName) const;

    const DeviceToolLocations locations_;
    QList<DeviceTarget> targets_;
    std::optional<QString> adbPath_;
    std::optional<QString> emulatorPath_;
    std::shared_ptr<ProcessCancelToken> refreshCancel_;
    std::shared_ptr<ProcessCancelToken> bootCancel_;
    QThreadPool workers_;
    // Ends the frame and tap commands when the manager goes.
    std::unique_ptr<ProcessCancelToken> mirrorCancel_;
    QThreadPool mirrorWorkers_;
};

} // namespace korvane
