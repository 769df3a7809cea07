#pragma once

#include "terminal/Pty.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <sys/types.h>

class QSocketNotifier;
class QTimer;

namespace korvane {

class PtyReader;

// A child process on a pseudo-terminal we open ourselves. Output is read by
// a thread of its own as it arrives and handed to the main thread in batches
// (one `dataRead` per batch); writes are queued and never block; the exit is
// noticed through a pidfd and reported once, after the last output.
class PtyProcess : public Pty {
    Q_OBJECT
public:
    explicit PtyProcess(QObject *parent = nullptr);
    ~PtyProcess() override;

    // Runs `program` with exactly `arguments` after it (the program path is
    // the process's own name), exactly `environment` ("NAME=value" entries,
    // a name may occur twice) in `workingDirectory` (ignored when empty or
    // missing). False when no pseudo-terminal could be had or a process is
    // still running. A program that cannot be executed exits with 127.
    bool start(const QString &program, const QStringList &arguments, const QStringList &environment,
               const QString &workingDirectory, int rows, int cols) override;

    bool isRunning() const override { return pid_ > 0; }
    pid_t pid() const override { return pid_; }
    // The process group that holds the terminal (the one its keys reach);
    // 0 when no process runs or the terminal cannot say.
    pid_t foregroundProcessGroup() const override;

    // Queues bytes for the process; dropped when none is running.
    void write(QByteArrayView bytes) override;
    void setWindowSize(int rows, int cols) override;

    // Hangs the process and its process group up; after the grace period
    // every process group of its session that still uses the terminal is
    // killed (programs that ignore the hang-up, but not those started with
    // nohup or in a session of their own).
    void terminate(std::chrono::milliseconds grace = kDefaultGrace) override;

    // Ends the job that holds the terminal in place of the process itself:
    // SIGTERM to its group, and after `grace` SIGKILL to what of it still
    // runs. False (nothing sent) when the process itself holds it or no job
    // is known.
    bool endForegroundJob(std::chrono::milliseconds grace) override;

    // Blocks until nothing is left of the terminals hung up so far (and the
    // jobs told to end): what ended by itself is forgotten, what ignored the
    // hang-up is killed once its grace has passed, and everything still
    // there after `longest` is killed at once. Returns as soon as nothing is
    // left. For the application's exit, when no event loop is left to run
    // the kills and the terminals may already be gone.
    static void settleTerminations(std::chrono::milliseconds longest = kDefaultGrace);

private:
    void startReader();
    // Hands on what the reader thread has read.
    void takeRead();
    void deliver(const QByteArray &batch);
    // Reads on this thread what is there now (with no reader thread running).
    void readAvailable();
    void flushWrites();
    void childEnded();
    void closeMaster();
    void hangUpGroups(int signal);

    int master_ = -1;
    QString terminalPath_;
    pid_t pid_ = 0;
    int pidfd_ = -1;
    bool terminating_ = false;
    QByteArray pending_;
    std::unique_ptr<PtyReader> reader_;
    bool readEnded_ = false;
    QSocketNotifier *writeNotifier_ = nullptr;
    QSocketNotifier *exitNotifier_ = nullptr;
    QTimer *exitPoll_ = nullptr; // when pidfds are not available
};

} // namespace korvane
