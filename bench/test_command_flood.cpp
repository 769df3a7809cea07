// A goal's test command that prints without end: `yes` through the
// test-command runner until its deadline, once for 5 s and once for 20 s.
// Prints how much the process's peak memory rose during each flood and how
// long after its deadline each run returned.
//
// Target: the peak does not grow with the flood's length (a few MB for the
// kept tail either way), and each run returns within about a second of its
// deadline.
#include "Services/GoalEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace korvane;

namespace {

// A field of /proc/self/status in KiB ("VmHWM", "VmRSS"); -1 when unreadable.
qint64 statusKiB(const QByteArray &field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':')) {
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

// Starts a new peak from the current resident size.
bool resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    QTemporaryDir folder;
    // A login shell of a known kind, with no start-up files of the user's.
    qputenv("SHELL", "/bin/bash");
    qputenv("HOME", home.path().toUtf8());

    bool healthy = true;
    for (const double seconds : {5.0, 20.0}) {
        if (!resetPeak()) {
            std::fprintf(stderr, "cannot reset the peak memory figure\n");
            return 1;
        }
        const qint64 before = statusKiB("VmRSS");
        QElapsedTimer clock;
        clock.start();
        const GoalEngine::TestRun run = GoalEngine::runTestCommand(QStringLiteral("yes"), folder.path(), seconds);
        const double late = double(clock.elapsed()) / 1000.0 - seconds;
        const qint64 peak = statusKiB("VmHWM");
        healthy = healthy && !run.passed && run.output.endsWith(QStringLiteral("s and was killed\n"));
        std::printf("test command flood: `yes` for %.0f s: peak memory +%.1f MB over the %.1f MB before, "
                    "returned %.2f s after the deadline, %lld characters of output kept\n",
                    seconds, double(peak - before) / 1024.0, double(before) / 1024.0, late,
                    static_cast<long long>(run.output.size()));
    }
    if (!healthy) {
        std::fprintf(stderr, "a flood did not end as a timed-out run\n");
        return 1;
    }
    return 0;
}
