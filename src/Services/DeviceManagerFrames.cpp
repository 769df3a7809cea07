// Still frames of a device's screen and taps on it, for the mirror pane.
#include "Services/DeviceManager.h"

#include "Services/ProcessCancelToken.h"
#include "Services/ProcessRunner.h"
#include "Services/Text.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace korvane {

namespace {

// Removes whatever is at the path, a link included (never what it points
// to); true when nothing is there afterwards.
bool removeEntry(const QString &path) {
    // Missing already counts as removed, hence ENOENT passes; any other failure, such as a
    // directory at the path, gives false and the callers stop before running their tool.
    const QByteArray native = QFile::encodeName(path);
    return ::unlink(native.constData()) == 0 || errno == ENOENT;
}

// Loops because write() may take only part of the bytes: if 4096 of 10000 go out first, the next
// call starts at offset 4096 with 5904 left. An empty array succeeds without a write.
bool writeAll(int fd, const QByteArray &bytes) {
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        // An interrupted call wrote nothing, so the same range is tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as failure too; otherwise a call that makes no progress would repeat
        // forever.
        if (n <= 0) {
            return false;
        }
        written += n;
    }
    return true;
}

// isFile() follows links, so a link to a regular file passes it; the second test rules that out.
bool isRegularFileHere(const QString &path) {
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink();
}

} // namespace

void DeviceManager::runInBackground(std::function<void()> work) {
    mirrorWorkers_.start(std::move(work));
}

// The printed help is ignored: even empty output counts as an answer, since only a missing value
// means failure.
bool DeviceManager::iosToolchainWorks() const {
    return runSucceeding(locations_.xcrun, {QStringLiteral("simctl"), QStringLiteral("help")}).has_value();
}

bool DeviceManager::captureFrame(const DeviceTarget &target, const QString &path) {
    if (target.platform == DeviceTarget::Platform::ios) {
        // simctl writes the file itself; a file left by an earlier capture
        // must not pass for this one's.
        if (!removeEntry(path)) {
            return false;
        }
        const auto ran = runSucceeding(
            locations_.xcrun,
            {QStringLiteral("simctl"), QStringLiteral("io"), target.id, QStringLiteral("screenshot"), path},
            mirrorCancel_.get());
        // A zero exit status alone does not prove a frame exists, so the file must also be there.
        return ran && isRegularFileHere(path);
    }
    // Looked up afresh instead of through adbPath(), which would write the cached member from this
    // worker thread.
    const std::optional<QString> adb = findAdb(locations_.homeFolder);
    if (!adb) {
        return false;
    }
    const std::optional<QString> serial = serialOfAvd(*adb, target.id);
    if (!serial) {
        return false;
    }
    // exec-out hands over the raw bytes of the PNG, which runToFile stores itself, so nothing is
    // written on the device.
    return runToFile(
        *adb,
        {QStringLiteral("-s"), *serial, QStringLiteral("exec-out"), QStringLiteral("screencap"), QStringLiteral("-p")},
        path, mirrorCancel_.get());
}

void DeviceManager::tap(const DeviceTarget &target, double nx, double ny, int pixelWidth, int pixelHeight) {
    // Checked first, so an unusable point starts no process.
    const auto pixel = tapPixel(nx, ny, pixelWidth, pixelHeight);
    if (!pixel) {
        return;
    }
    const QString x = QString::number(pixel->first);
    const QString y = QString::number(pixel->second);
    if (target.platform == DeviceTarget::Platform::ios) {
        runCancellable(locations_.xcrun,
                       {QStringLiteral("simctl"), QStringLiteral("io"), target.id, QStringLiteral("tap"), x, y},
                       *mirrorCancel_);
        return;
    }
    const std::optional<QString> adb = findAdb(locations_.homeFolder);
    if (!adb) {
        return;
    }
    // The serial is found anew for each tap, costing one listing and a name query per emulator
    // until the match; without a match the tap is dropped silently.
    if (const std::optional<QString> serial = serialOfAvd(*adb, target.id)) {
        runCancellable(*adb,
                       {QStringLiteral("-s"), *serial, QStringLiteral("shell"), QStringLiteral("input"),
                        QStringLiteral("tap"), x, y},
                       *mirrorCancel_);
    }
}

std::optional<QString> DeviceManager::serialOfAvd(const QString &adb, const QString &avdName) const {
    const auto listing = runCancellable(adb, {QStringLiteral("devices")}, *mirrorCancel_);
    if (!listing) {
        return std::nullopt;
    }
    for (const QString &serial : onlineSerials(*listing)) {
        // Only an emulator answers for an AVD; a phone on USB or over the
        // network never stands in for one.
        if (serial.startsWith(u"emulator-") && avdNameOf(adb, serial, mirrorCancel_.get()) == avdName) {
            return serial;
        }
    }
    return std::nullopt;
}

// A line "emulator-5554", tab, "device" yields "emulator-5554"; the heading and entries in other
// states, such as "offline", are skipped.
QStringList DeviceManager::onlineSerials(const QString &listing) {
    QStringList serials;
    for (const QString &rawLine : listing.split(u'\n', Qt::SkipEmptyParts)) {
        const QString line = text::trimmedSpacesAndTabs(rawLine);
        if (line.isEmpty() || line.startsWith(u"List of devices")) {
            continue;
        }
        const QStringList pieces = line.split(QRegularExpression(QStringLiteral("[ \t]+")), Qt::SkipEmptyParts);
        if (pieces.size() >= 2 && pieces[1] == u"device") {
            serials.append(pieces[0]);
        }
    }
    return serials;
}

// For a width of 1080, 0.5 gives 540, while 1.0 gives 1080, which the minimum brings back to 1079.
// Fractions outside 0 to 1 are clamped to the nearest edge, but NaN and infinities are refused
// beforehand.
std::optional<std::pair<int, int>> DeviceManager::tapPixel(double nx, double ny, int pixelWidth, int pixelHeight) {
    if (!std::isfinite(nx) || !std::isfinite(ny) || pixelWidth <= 0 || pixelHeight <= 0) {
        return std::nullopt;
    }
    // Truncated, not rounded; the far edge (a fraction of 1) is the last
    // pixel, not one past it.
    const auto along = [](double fraction, int extent) {
        const double exact = static_cast<double>(extent) * std::clamp(fraction, 0.0, 1.0);
        return std::min(static_cast<int>(std::trunc(exact)), extent - 1);
    };
    return std::pair{along(nx, pixelWidth), along(ny, pixelHeight)};
}

// The file is created before the tool starts, so a path that cannot be written costs no process.
// The output is held in memory until the tool ends, then written in one go. After a failed run or
// write the new file stays behind, empty or partial, so callers must go by the result and not by
// the file's presence.
bool DeviceManager::runToFile(const QString &executable, const QStringList &arguments, const QString &outPath,
                              const ProcessCancelToken *cancel) {
    if (!removeEntry(outPath)) {
        return false;
    }
    const QByteArray native = QFile::encodeName(outPath);
    // O_EXCL with O_NOFOLLOW: a link that appeared meanwhile fails the open
    // rather than sending the frame somewhere else.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    ProcessRequest request;
    request.program = executable;
    request.arguments = arguments;
    const ProcessResult result = ProcessRunner::run(request, cancel);
    // Output of a failed run is never written; the descriptor is closed on either outcome.
    const bool written = result.succeeded() && writeAll(fd, result.standardOutput);
    ::close(fd);
    return written;
}

} // namespace korvane
