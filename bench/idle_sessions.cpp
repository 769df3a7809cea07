// Idle sessions: real bash shells sitting at their prompts, each session with
// its activity tick running (the screen read and parsed, the agent probe) and
// hosted in a shown window on a private X server (xcb), as the app holds
// them. Prints the share of one core the whole process (every thread) uses
// while nothing happens, for 4 and for 16 sessions, and beside it what the X
// server spent drawing for it. Then each shell prints 10,000 coloured lines,
// a full scrollback, and the process's anonymous memory per session is
// printed, at the prompt and full (freed heap given back first, so the
// figures are what the sessions hold).
//
// Goal: under 0.15 % of a core for 4 idle sessions, under 0.3 % for 16; at
// most 4 MiB of anonymous memory for a full session.
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Services/HistoryService.h"
#include "Services/Preferences.h"
#include "Services/ProcFS.h"
#include "Views/IBeamTerminalView.h"
#include "Views/TerminalEmulatorView.h"
#include "support/AnonymousMemory.h"
#include "support/PrivateXvfb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <malloc.h>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace korvane;

namespace {

constexpr int kSettleMilliseconds = 12000;
constexpr int kMeasuredMilliseconds = 30000;
constexpr int kStartDeadlineMilliseconds = 60000;
constexpr int kFullScrollback = 10000;
constexpr double kMemoryGoalMiB = 4.0;

double processSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU seconds another process has used, from /proc; 0 when unreadable.
double processSeconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t afterName = stat.rfind(')');
    if (afterName == std::string::npos) {
        return 0;
    }
    // After the name: state, then fields 4 to 13, then utime and stime.
    std::istringstream fields(stat.substr(afterName + 2));
    std::string field;
    for (int i = 3; i <= 13 && fields >> field; ++i) {
    }
    double user = 0;
    double system = 0;
    fields >> user >> system;
    return (user + system) / double(sysconf(_SC_CLK_TCK));
}

// The process's anonymous memory in MiB, after the heap gave back what is
// free; negative when unreadable.
double anonymousMiB() {
    malloc_trim(0);
    return korvane::test::anonymousMemoryMiB();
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

struct IdleShare {
    double process = -1; // percent of a core; negative when the shells did not all reach their prompts
    double server = 0;   // the X server's, likewise
    // Anonymous memory per session, in MiB, at the prompt and with a full
    // scrollback; the latter negative when the output did not all arrive.
    double memoryAtPrompt = 0;
    double memoryFull = -1;
};

// The share of a core the process and the X server use with `count` idle
// sessions.
IdleShare idleShare(int count, Preferences &preferences, const QString &home, pid_t server) {
    const double memoryBefore = anonymousMiB();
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
    // Runs the event loop until every session shows `holds`, or the
    // deadline passes; whether they all did.
    const auto waitForEverySession = [&](const auto &holds) {
        const auto all = [&] { return std::all_of(sessions.begin(), sessions.end(), holds); };
        QElapsedTimer started;
        started.start();
        while (!all() && started.elapsed() < kStartDeadlineMilliseconds) {
            runEventsFor(100);
        }
        return all();
    };
    // Every shell at its prompt (its own group holds its terminal), then the
    // start-up work left to settle and the cursor to stop blinking.
    const bool ready = waitForEverySession([](const Session &session) {
        const pid_t shell = session.model->bridge().shellProcessID();
        return shell > 0 && procfs::holdsTerminalForeground(shell).value_or(false);
    });
    runEventsFor(kSettleMilliseconds);

    QElapsedTimer clock;
    clock.start();
    const double cpuStart = processSeconds();
    const double serverStart = processSeconds(server);
    runEventsFor(kMeasuredMilliseconds);
    const double cpu = processSeconds() - cpuStart;
    const double serverCpu = processSeconds(server) - serverStart;
    const double wall = double(clock.nsecsElapsed()) / 1e9;
    const double memoryAtPrompt = anonymousMiB();

    // 10,000 lines past the screen, in eight colours, about 70 columns each.
    for (Session &session : sessions) {
        session.model->bridge().send(QStringLiteral(
            "for i in $(seq 1 10100); do printf '\\e[3%dmline %d of the coloured output, long enough to fill most "
            "of a row\\e[0m\\n' $((i % 8)) $i; done"));
    }
    const bool full = waitForEverySession(
        [](const Session &session) { return session.model->bridge().terminal().scrollbackLines() >= kFullScrollback; });
    runEventsFor(2000);
    const double memoryFull = anonymousMiB();

    for (Session &session : sessions) {
        session.model->shutdown();
        session.view.reset();
    }
    runEventsFor(500);
    if (!ready) {
        return {};
    }
    return {100.0 * cpu / wall, 100.0 * serverCpu / wall, (memoryAtPrompt - memoryBefore) / count,
            full ? (memoryFull - memoryBefore) / count : -1};
}

} // namespace

int main(int argc, char **argv) {
    // A real X window: the offscreen platform hides most of what an idle
    // window costs (expose, cursor and blink traffic with the server).
    korvane::test::PrivateXvfb xvfb;
    if (!xvfb.started()) {
        std::fputs("idle sessions: could not start a private Xvfb\n", stderr);
        return 1;
    }
    qputenv("DISPLAY", xvfb.display().toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    // A home of its own: the shells read no start-up files of the user's.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qunsetenv("ZDOTDIR");
    QApplication app(argc, argv);
    const std::unique_ptr<Preferences> preferences = Preferences::createInMemory();
    int status = 0;
    for (const auto &[count, goal] : {std::pair{4, 0.15}, std::pair{16, 0.3}}) {
        const IdleShare share = idleShare(count, *preferences, home.path(), xvfb.pid());
        if (share.process < 0) {
            std::fprintf(stderr, "idle sessions: the %d shells did not all reach their prompts\n", count);
            status = 1;
            continue;
        }
        std::printf("idle sessions: %d shells at their prompts in X windows, activity ticks running: %.2f %% of a "
                    "core over %d s (goal < %.2f %%); the X server %.2f %%\n",
                    count, share.process, kMeasuredMilliseconds / 1000, goal, share.server);
        if (share.memoryFull < 0) {
            std::fprintf(stderr, "idle sessions: the %d shells' output did not all arrive\n", count);
            status = 1;
        } else {
            std::printf("idle sessions: anonymous memory per session, %d sessions: %.2f MiB at the prompt, %.2f MiB "
                        "with a full %d-line scrollback (goal <= %.1f MiB)\n",
                        count, share.memoryAtPrompt, share.memoryFull, kFullScrollback, kMemoryGoalMiB);
        }
        std::fflush(stdout);
    }
    return status;
}
