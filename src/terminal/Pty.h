#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <sys/types.h>

namespace korvane {

// What a terminal needs of the pseudo-terminal under it: a child process
// started at a size, bytes written to it, what it prints, its size, its
// foreground job and its end. `PtyProcess` is the real one; a test can put
// one of its own in its place and play the process's part.
class Pty : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultGrace{2000};

    explicit Pty(QObject *parent = nullptr) : QObject(parent) {}

    // Runs `program` with exactly `arguments` after it, exactly
    // `environment` ("NAME=value" entries) in `workingDirectory`; false when
    // it cannot or a process still runs.
    virtual bool start(const QString &program, const QStringList &arguments, const QStringList &environment,
                       const QString &workingDirectory, int rows, int cols) = 0;
    virtual bool isRunning() const = 0;
    // 0 when no process runs.
    virtual pid_t pid() const = 0;
    // The process group that holds the terminal; 0 when none is known.
    virtual pid_t foregroundProcessGroup() const = 0;
    // Bytes for the process; dropped when none is running.
    virtual void write(QByteArrayView bytes) = 0;
    virtual void setWindowSize(int rows, int cols) = 0;
    // Hangs the process up; what ignores it is killed after `grace`.
    virtual void terminate(std::chrono::milliseconds grace = kDefaultGrace) = 0;
    // Ends the job that holds the terminal in place of the process; false
    // when the process itself holds it or none is known.
    virtual bool endForegroundJob(std::chrono::milliseconds grace) = 0;

signals:
    void dataRead(const QByteArray &chunk);
    // The exit code, or 128 plus the signal that ended the process; once,
    // after the last output.
    void exited(int exitCode);
};

} // namespace korvane
