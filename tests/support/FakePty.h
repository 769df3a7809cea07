#pragma once

// A pseudo-terminal with no process behind it: the test plays the program,
// printing what it likes and reading what the terminal wrote to it.
#include "terminal/Pty.h"

#include <QList>
#include <QSize>

namespace korvane::test {

class FakePty : public Pty {
public:
    struct Start {
        QString program;
        QStringList arguments;
        QString workingDirectory;
        QSize size; // columns x rows
    };

    // A pid no process has, so what reads /proc about it finds nothing.
    static constexpr pid_t kPid = 2147483000;

    bool start(const QString &program, const QStringList &arguments, const QStringList &, const QString &directory,
               int rows, int cols) override {
        if (running_) {
            return false;
        }
        starts.append({program, arguments, directory, QSize(cols, rows)});
        running_ = true;
        return true;
    }
    bool isRunning() const override { return running_; }
    pid_t pid() const override { return running_ ? kPid : 0; }
    pid_t foregroundProcessGroup() const override { return running_ ? foreground : 0; }
    void write(QByteArrayView bytes) override {
        if (running_) {
            written += bytes.toByteArray();
        }
    }
    void setWindowSize(int rows, int cols) override { sizes.append(QSize(cols, rows)); }
    void terminate(std::chrono::milliseconds) override {
        terminated = true;
        running_ = false;
    }
    bool endForegroundJob(std::chrono::milliseconds) override { return false; }

    // The program's part.
    void print(const QByteArray &bytes) { emit dataRead(bytes); }
    void exit(int code) {
        running_ = false;
        emit exited(code);
    }

    QList<Start> starts;
    QByteArray written;
    QList<QSize> sizes;
    bool terminated = false;
    pid_t foreground = kPid;

private:
    bool running_ = false;
};

} // namespace korvane::test
