// Idle sessions: real bash shells sitting at their prompts, each session with
// its activity tick running (the screen read and parsed, the agent probe) and
// hosted in a shown window on a private X server (xcb), as the app holds
// them. Prints the share of one core the whole process (every thread) uses
// while nothing happens, for 4 and for 16 sessions, and beside it what the X
// server spent drawing for it. Then each shell prints 10,000 coloured lines,
// a full scrollback, and the process's anonymous memory per session is
// printed, at the prompt and full, as the app leaves it a moment after the
// output ended. The 16 full sessions are then closed, all but one first and
// then the last, and what the process holds after each is printed beside the
// figure before they opened. Last, 4 sessions of which 1, then all 4, run an
// agent (a fake `claude` with a transcript) waiting at its input box, its
// screen unchanged.
//
// Goal: under 0.15 % of a core for 4 idle sessions, under 0.3 % for 16 and
// for 4 waiting agents; at most 4 MiB of anonymous memory for a full session,
// at 4 sessions and at 16; closed sessions give back at least 90 % of what
// they held, and with all closed the process holds within 10 % of what it
// held before they opened.
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Services/HistoryService.h"
#include "Services/Preferences.h"
#include "Services/ProcFS.h"
#include "Views/IBeamTerminalView.h"
#include "Views/TerminalEmulatorView.h"
#include "support/AnonymousMemory.h"
#include "support/PrivateXvfb.h"
#include "support/TypedKeys.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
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
// What closed sessions held is given back, all but this share of it.
constexpr double kKeptAfterClosingGoal = 0.10;
constexpr int kAfterClosingMilliseconds = 5000;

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

// The process's anonymous memory in MiB; negative when unreadable.
double anonymousMiB() {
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
    double process = -1; // percent of a core; negative when the sessions did not all reach their state
    double server = 0;   // the X server's, likewise
    // Anonymous memory per session, in MiB, at the prompt and with a full
    // scrollback; the latter negative when the output did not all arrive.
    double memoryAtPrompt = 0;
    double memoryFull = -1;
    // For the round that closes its sessions again, in MiB of the process's
    // anonymous memory: before they opened, with them all full, after all
    // but one were closed, and after the last was closed too; negative when
    // not measured.
    double before = -1;
    double allFull = -1;
    double oneLeft = -1;
    double noneLeft = -1;
};

// A fake Claude Code on PATH: it opens a transcript of its folder, as the
// real tool does, draws its input box and waits there for a line.
void writeFakeAgent(const QString &bin) {
    QDir().mkpath(bin);
    QFile script(bin + QStringLiteral("/claude"));
    script.open(QIODevice::WriteOnly);
    script.write(
        "#!/bin/sh\n"
        "dir=\"$HOME/.claude/projects/$(printf %s \"$PWD\" | tr '/.' '--')\"\n"
        "mkdir -p \"$dir\" && printf '{\"type\":\"user\"}\\n' > \"$dir/$(cat /proc/sys/kernel/random/uuid).jsonl\"\n"
        "clear\n"
        "printf '\\342\\234\\273 Welcome back!\\n\\n'\n"
        "printf '\\342\\225\\255\\342\\224\\200\\342\\224\\200\\342\\224\\200\\342\\224\\200\\342\\225\\256\\n'\n"
        "printf '\\342\\224\\202 >  \\342\\224\\202\\n'\n"
        "printf '\\342\\225\\260\\342\\224\\200\\342\\224\\200\\342\\224\\200\\342\\224\\200\\342\\225\\257\\n'\n"
        "printf '  ? for shortcuts\\n'\n"
        "read line\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
}

// Runs the event loop until every session shows `holds`, or the deadline
// passes; whether they all did.
template <typename Holds>
bool waitForEverySession(const std::vector<Session> &sessions, const Holds &holds) {
    const auto all = [&] { return std::all_of(sessions.begin(), sessions.end(), holds); };
    QElapsedTimer started;
    started.start();
    while (!all() && started.elapsed() < kStartDeadlineMilliseconds) {
        runEventsFor(100);
    }
    return all();
}

std::vector<Session> openSessions(int count, Preferences &preferences, const QString &home) {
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
    return sessions;
}

// Closes the sessions from `first` on, then idles a moment as the app would
// after it.
void closeSessions(std::vector<Session> &sessions, size_t first = 0) {
    for (size_t i = first; i < sessions.size(); ++i) {
        sessions[i].model->shutdown();
        sessions[i].view.reset();
    }
    sessions.erase(sessions.begin() + std::ptrdiff_t(std::min(first, sessions.size())), sessions.end());
    runEventsFor(1500);
}

// The anonymous memory once what closed sessions held has had time to go:
// their shells reaped, their threads ended and the freed heap given back.
double memoryAfterClosing() {
    runEventsFor(kAfterClosingMilliseconds);
    return anonymousMiB();
}

// The start-up work left to settle and the cursor to stop blinking, then the
// share of a core the process and the X server use over the measured window.
IdleShare measureIdle(pid_t server) {
    runEventsFor(kSettleMilliseconds);
    QElapsedTimer clock;
    clock.start();
    const double cpuStart = processSeconds();
    const double serverStart = processSeconds(server);
    runEventsFor(kMeasuredMilliseconds);
    const double cpu = processSeconds() - cpuStart;
    const double serverCpu = processSeconds(server) - serverStart;
    const double wall = double(clock.nsecsElapsed()) / 1e9;
    IdleShare share;
    share.process = 100.0 * cpu / wall;
    share.server = 100.0 * serverCpu / wall;
    return share;
}

bool atPrompt(const Session &session) {
    const pid_t shell = session.model->bridge().shellProcessID();
    return shell > 0 && procfs::holdsTerminalForeground(shell).value_or(false);
}

// The share of a core the process and the X server use with `count` idle
// sessions, and their memory at the prompt and with a full scrollback.
// With `closeDown`, all but one are then closed, and then the last one.
IdleShare idleShare(int count, bool closeDown, Preferences &preferences, const QString &home, pid_t server) {
    const double memoryBefore = anonymousMiB();
    std::vector<Session> sessions = openSessions(count, preferences, home);
    // Every shell at its prompt (its own group holds its terminal).
    const bool ready = waitForEverySession(sessions, atPrompt);
    IdleShare share = measureIdle(server);
    share.memoryAtPrompt = (anonymousMiB() - memoryBefore) / count;

    // 10,000 lines past the screen, in eight colours, about 70 columns each.
    for (Session &session : sessions) {
        test::typed(session.model->bridge())
            .send(QStringLiteral(
                "for i in $(seq 1 10100); do printf '\\e[3%dmline %d of the coloured output, long enough to fill most "
                "of a row\\e[0m\\n' $((i % 8)) $i; done"));
    }
    const bool full = waitForEverySession(sessions, [](const Session &session) {
        return session.model->bridge().terminal().scrollbackLines() >= kFullScrollback && atPrompt(session);
    });
    runEventsFor(2000);
    if (full) {
        share.memoryFull = (anonymousMiB() - memoryBefore) / count;
    }
    if (closeDown && full) {
        share.before = memoryBefore;
        share.allFull = anonymousMiB();
        closeSessions(sessions, 1);
        share.oneLeft = memoryAfterClosing();
    }
    closeSessions(sessions);
    if (closeDown && full) {
        share.noneLeft = memoryAfterClosing();
    }
    return ready ? share : IdleShare{};
}

// The same for 4 sessions of which `agents` run the fake agent, waiting at
// its input box.
IdleShare agentShare(int agents, Preferences &preferences, const QString &home, pid_t server) {
    std::vector<Session> sessions = openSessions(4, preferences, home);
    bool ready = waitForEverySession(sessions, atPrompt);
    for (int i = 0; i < agents; ++i) {
        test::typed(sessions[size_t(i)].model->bridge()).send(QStringLiteral("claude"));
    }
    ready = ready && waitForEverySession(sessions, [&](const Session &session) {
                const bool wantsAgent = &session - sessions.data() < agents;
                return !wantsAgent ||
                       (session.model->isClaudeProcessRunning() && session.model->liveActivity().claudeInputActive);
            });
    const IdleShare share = measureIdle(server);
    closeSessions(sessions);
    return ready ? share : IdleShare{};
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
    writeFakeAgent(home.path() + QStringLiteral("/bin"));
    qputenv("PATH", (home.path() + QStringLiteral("/bin:")).toUtf8() + qgetenv("PATH"));
    QApplication app(argc, argv);
    const std::unique_ptr<Preferences> preferences = Preferences::createInMemory();
    int status = 0;
    for (const auto &[count, goal] : {std::pair{4, 0.15}, std::pair{16, 0.3}}) {
        const bool closeDown = count == 16;
        const IdleShare share = idleShare(count, closeDown, *preferences, home.path(), xvfb.pid());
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
                        "with a full %d-line scrollback, as the app leaves it (goal <= %.1f MiB)\n",
                        count, share.memoryAtPrompt, share.memoryFull, kFullScrollback, kMemoryGoalMiB);
        }
        if (share.allFull >= 0) {
            // What the closed sessions held: their share of all the full
            // sessions cost over the figure before they opened.
            const double held = (share.allFull - share.before) * (count - 1) / count;
            const double givenBack = share.allFull - share.oneLeft;
            std::printf("idle sessions: closing %d of the %d full sessions gave back %.1f of the %.1f MiB they held "
                        "(%.0f %%; goal >= %.0f %%); closing the last too left %.1f MiB against %.1f MiB before "
                        "they opened (%+.1f %%; goal within %.0f %%)\n",
                        count - 1, count, givenBack, held, 100.0 * givenBack / held,
                        100.0 * (1 - kKeptAfterClosingGoal), share.noneLeft, share.before,
                        100.0 * (share.noneLeft - share.before) / share.before, 100.0 * kKeptAfterClosingGoal);
        }
        std::fflush(stdout);
    }
    for (const int agents : {1, 4}) {
        const IdleShare share = agentShare(agents, *preferences, home.path(), xvfb.pid());
        if (share.process < 0) {
            std::fprintf(stderr, "idle sessions: the %d agents did not all reach their input boxes\n", agents);
            status = 1;
            continue;
        }
        std::printf("idle sessions: 4 sessions, %d of them an agent waiting at its input box: %.2f %% of a core over "
                    "%d s (goal for 4 agents < 0.30 %%); the X server %.2f %%\n",
                    agents, share.process, kMeasuredMilliseconds / 1000, share.server);
        std::fflush(stdout);
    }
    return status;
}
