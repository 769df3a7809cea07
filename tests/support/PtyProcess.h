#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include <sys/types.h>

namespace korvane::testing {

// A child process on a pseudo-terminal of the test's own, for driving a real
// shell. The child gets exactly the environment given; it is killed and
// reaped when this object goes away.
class PtyProcess {
public:
    // Starts `program` with `arguments` (not counting the program name) in
    // `workingDirectory`; null when the pty or the fork fails.
    static std::unique_ptr<PtyProcess> start(const QString &program, const QStringList &arguments,
                                             const QStringList &environment, const QString &workingDirectory);
    ~PtyProcess();

    PtyProcess(const PtyProcess &) = delete;
    PtyProcess &operator=(const PtyProcess &) = delete;

    bool write(QByteArrayView bytes);

    // Reads output as it arrives, handing each chunk to `onChunk`, until
    // `done()` holds (true) or `timeoutMs` passes (false) or the child closes
    // the terminal (then `done()` decides).
    bool readUntil(const std::function<void(QByteArrayView)> &onChunk, const std::function<bool()> &done,
                   int timeoutMs);

    pid_t pid() const { return pid_; }

private:
    PtyProcess(int masterFd, pid_t pid) : masterFd_(masterFd), pid_(pid) {}

    int masterFd_;
    pid_t pid_;
};

} // namespace korvane::testing
