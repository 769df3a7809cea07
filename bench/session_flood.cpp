// A real session under a flood of output: bash on a pty with the shell
// integration, the bridge with every tap, the engine, and the view painting
// (offscreen) at most once per frame, while `cat` prints 64 MiB of coloured
// text into a 160x50 terminal. Prints the throughput, the share of the main
// thread's time spent in the engine and painting, and the taps' time on the
// thread of their own.
//
// Target: at least 50 MB/s (about twice the fastest terminals measured).
#include "ColouredFlood.h"
#include "Models/TerminalBridge.h"
#include "Views/IBeamTerminalView.h"
#include "support/TypedKeys.h"
#include "terminal/LatencyTrace.h"
#include "terminal/ProcessTerminal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

using namespace korvane;

namespace {

constexpr qint64 kFloodBytes = 64ll << 20;
const QString kStartTitle = QStringLiteral("flood-start");
const QString kDoneTitle = QStringLiteral("flood-done");

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The view, with the time spent painting counted.
class TimedView : public IBeamTerminalView {
public:
    using IBeamTerminalView::IBeamTerminalView;

    double paintSeconds = 0;
    int frames = 0;

protected:
    void paintEvent(QPaintEvent *event) override {
        const double start = threadSeconds();
        IBeamTerminalView::paintEvent(event);
        paintSeconds += threadSeconds() - start;
        ++frames;
    }
};

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("flood.txt"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bench::colouredFlood(kFloodBytes, 3)) < kFloodBytes) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }

    TerminalBridge bridge;
    bridge.shellPath = QStringLiteral("/bin/bash");
    bridge.startDirectory = folder.path();
    auto *view = new TimedView(bridge);
    view->resize(view->cellSize().width() * 160 + 8, view->cellSize().height() * 50 + 8);
    view->show();

    // The taps run on the terminal's tap thread, timed there; the engine's
    // share comes from the marks the terminal takes around it (handed to the
    // taps, then parsed), read as each chunk's change is reported.
    std::atomic<double> tapSeconds = 0;
    double engineSeconds = 0;
    view->terminal().setReadTap([&](QByteArrayView bytes) {
        const double start = threadSeconds();
        bridge.captureOutput(bytes);
        tapSeconds.fetch_add(threadSeconds() - start, std::memory_order_relaxed);
    });
    latency::tracing = true;
    QObject::connect(&view->terminal(), &ProcessTerminal::contentsChanged, [&] {
        const latency::Marks marks = latency::marks();
        const int64_t handed = marks[static_cast<size_t>(latency::Mark::Tapped)];
        const int64_t parsed = marks[static_cast<size_t>(latency::Mark::Parsed)];
        if (handed > 0 && parsed >= handed) {
            engineSeconds += double(parsed - handed) / 1e9;
        }
        latency::arm();
    });

    bridge.startShellIfNeeded();
    // Five floods through the one session, as the terminals it is compared
    // with were measured: the median is the figure, since one run on a busy
    // machine can lose a good part of its time to other work.
    constexpr int kRuns = 5;
    struct Run {
        double wall = 0;
        double cpu = 0;
        double taps = 0;
        double engine = 0;
        double painting = 0;
        int frames = 0;
    };
    std::vector<Run> runs;
    QElapsedTimer clock;
    double cpuStart = 0;
    const QString command = QStringLiteral("printf '\\033]2;%s\\007' ") + kStartTitle +
                            QStringLiteral("; cat flood.txt; printf '\\033]2;%s\\007' ") + kDoneTitle;
    // The clock starts when the shell runs the command, not when it is
    // typed: a login shell's own start-up files may take seconds first.
    QObject::connect(&bridge, &TerminalBridge::programTitleChanged, [&](const QString &title) {
        if (title == kStartTitle) {
            tapSeconds = 0;
            engineSeconds = view->paintSeconds = 0;
            view->frames = 0;
            cpuStart = threadSeconds();
            clock.start();
        } else if (title == kDoneTitle && clock.isValid()) {
            runs.push_back({double(clock.nsecsElapsed()) / 1e9, threadSeconds() - cpuStart, tapSeconds, engineSeconds,
                            view->paintSeconds, view->frames});
            clock.invalidate();
            if (runs.size() < kRuns) {
                test::typed(bridge).send(command);
            } else {
                app.quit();
            }
        }
    });
    QTimer::singleShot(1500, [&] { test::typed(bridge).send(command); });
    QTimer::singleShot(600000, &app, &QApplication::quit);
    app.exec();
    if (runs.size() < kRuns) {
        std::fprintf(stderr, "the flood did not finish\n");
        return 1;
    }
    const auto speed = [](const Run &run) { return double(kFloodBytes) / run.wall / 1e6; };
    for (const Run &run : runs) {
        const auto share = [&](double seconds) { return 100.0 * seconds / run.cpu; };
        std::printf("run: %.1f MB/s; main thread %.2f s of %.2f s: engine %.0f %%, painting %.0f %% (%d frames), other "
                    "%.0f %%; the taps on their own thread %.2f s\n",
                    speed(run), run.cpu, run.wall, share(run.engine), share(run.painting), run.frames,
                    share(run.cpu - run.engine - run.painting), run.taps);
    }
    std::sort(runs.begin(), runs.end(), [&](const Run &a, const Run &b) { return speed(a) < speed(b); });
    std::printf("session flood: %.0f MiB through bash, the taps, the engine and a 160x50 view: %.1f MB/s, the median "
                "of %d runs (target >= 50 MB/s)\n",
                double(kFloodBytes) / (1 << 20), speed(runs[kRuns / 2]), kRuns);
    bridge.shutdown();
    return 0;
}
