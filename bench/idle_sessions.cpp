// Idle sessions: real bash shells sitting at their prompts, each session with
// its activity tick running (the screen read and parsed, the agent probe) and
// hosted in a shown view on the offscreen platform, as the app holds them.
// Prints the share of one core the whole process (every thread) uses while
// nothing happens, for 4 and for 16 sessions.
//
// Goal: under 0.3 % of a core for 4 idle sessions, under 0.6 % for 16.
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Services/HistoryService.h"
#include "Services/Preferences.h"
#include "Services/ProcFS.h"
#include "Views/TerminalEmulatorView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <vector>

using namespace korvane;

namespace {

constexpr int kSettleMilliseconds = 12000;
constexpr int kMeasuredMilliseconds = 30000;
constexpr int kStartDeadlineMilliseconds = 60000;

double processSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Sleeps in the event loop, as the app does between events.
void runEventsFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Session {
    std::unique_ptr<TerminalViewModel> model;
    std::unique_ptr<TerminalEmulatorView> view;
};

// The share of a core, in percent, the process uses with `count` idle
// sessions; negative when the shells did not all reach their prompts.
double idleShare(int count, Preferences &preferences, const QString &home) {
    std::vector<Session> sessions;
    for (int i = 0; i < count; ++i) {
        Session session;
        session.model = std::make_unique<TerminalViewModel>(preferences, std::make_unique<HistoryService>(home));
        session.model->bridge().shellPath = QStringLiteral("/bin/bash");
        session.model->startSessionIfNeeded();
        session.view = std::make_unique<TerminalEmulatorView>(
            session.model->bridge(),
            TerminalEmulatorView::Appearance{13, QColor(220, 220, 220), QColor(30, 30, 30), ColorScheme::dark});
        session.view->resize(700, 400);
        session.view->show();
        sessions.push_back(std::move(session));
    }
    // Every shell at its prompt (its own group holds its terminal), then the
    // start-up work left to settle and the cursor to stop blinking.
    const auto allAtPrompt = [&] {
        for (const Session &session : sessions) {
            const pid_t shell = session.model->bridge().shellProcessID();
            if (shell <= 0 || !procfs::holdsTerminalForeground(shell).value_or(false)) {
                return false;
            }
        }
        return true;
    };
    QElapsedTimer started;
    started.start();
    while (!allAtPrompt() && started.elapsed() < kStartDeadlineMilliseconds) {
        runEventsFor(100);
    }
    const bool ready = allAtPrompt();
    runEventsFor(kSettleMilliseconds);

    QElapsedTimer clock;
    clock.start();
    const double cpuStart = processSeconds();
    runEventsFor(kMeasuredMilliseconds);
    const double cpu = processSeconds() - cpuStart;
    const double wall = double(clock.nsecsElapsed()) / 1e9;

    for (Session &session : sessions) {
        session.model->shutdown();
        session.view.reset();
    }
    runEventsFor(500);
    return ready ? 100.0 * cpu / wall : -1;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // A home of its own: the shells read no start-up files of the user's.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qunsetenv("ZDOTDIR");
    QApplication app(argc, argv);
    const std::unique_ptr<Preferences> preferences = Preferences::createInMemory();
    int status = 0;
    for (const auto &[count, goal] : {std::pair{4, 0.3}, std::pair{16, 0.6}}) {
        const double share = idleShare(count, *preferences, home.path());
        if (share < 0) {
            std::fprintf(stderr, "idle sessions: the %d shells did not all reach their prompts\n", count);
            status = 1;
            continue;
        }
        std::printf("idle sessions: %d shells at their prompts, activity ticks running: %.2f %% of a core over %d s "
                    "(goal < %.1f %%)\n",
                    count, share, kMeasuredMilliseconds / 1000, goal);
        std::fflush(stdout);
    }
    return status;
}
