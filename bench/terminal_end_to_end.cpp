// The terminal end to end, as the user has it: a session's terminal (the
// bridge with every tap, the engine, the view) at 160x50 in a real window on
// a private X server (xcb), running a real bash.
//
// Floods: `cat` of 50 MB of coloured text, `cat` of 20 MB of line feeds and
// `seq 1 5000000`, each timed inside the terminal by the shell itself, from
// the start of the command to the answer of a cursor-position request sent
// after it: the terminal answers only once it has taken in everything before
// the request. The same commands run in bash on a plain pty whose reader
// does nothing but read as fast as it can (and answer the request); that is
// the ceiling, and the figure is the terminal's share of it (the ceiling's
// time over the terminal's, medians of interleaved runs).
//
// Key to echo: a key pressed through XTest into the focused terminal at a
// quiet prompt, and the time until the echoed character is on the X
// server's screen, seen by reading the cell's pixels back; the median over
// many keys, with the median time of each stage of the way (marks the
// terminal takes only while this program switches them on). Once in the
// session's own window, once in the app's main window around it; each time
// in turns, a line of keys at a time, with xterm (Debian's package `xterm`)
// on the same X server, running bash in the same font at the same size, so
// that both meet the same load; without xterm the terminal is measured
// alone. `--echo` measures the key to echo alone, without the floods.
//
// Targets: the share of the ceiling >= 70 % for the coloured cat, >= 80 % for
// the line feeds, >= 90 % for seq; key to echo <= 6 ms, and within 1.2x
// xterm's median.
#include "ColouredFlood.h"
#include "Models/SessionStore.h"
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Services/HistoryService.h"
#include "Services/Preferences.h"
#include "Services/ProcFS.h"
#include "Services/SystemAppearance.h"
#include "Views/AppScene.h"
#include "Views/IBeamTerminalView.h"
#include "Views/MainWindow.h"
#include "Views/TerminalEmulatorView.h"
#include "support/HubHome.h"
#include "support/PrivateXvfb.h"
#include "support/TypedKeys.h"
#include "terminal/LatencyTrace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFontInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace korvane;

namespace {

constexpr int kRows = 50;
constexpr int kCols = 160;
constexpr int kFloodRuns = 5;
constexpr int kKeys = 120;
constexpr int kKeysPerLine = 40;
constexpr qint64 kColouredBytes = 50'000'000;
constexpr qint64 kLineFeeds = 20'000'000;
constexpr int kDeadlineMs = 300000;
const char *const kAnswerMark = "\x1b]2;e2e ";

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void runEventsFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// The shell line that runs `command` and reports, in a window title, when it
// started and when the terminal answered the request after its output.
QString timedLine(const QString &command) {
    return QStringLiteral("s=$EPOCHREALTIME; ") + command +
           QStringLiteral("; printf '\\033[6n'; IFS= read -rs -d R -t 120 _; e=$EPOCHREALTIME; "
                          "printf '\\033]2;e2e %s %s\\007' \"$s\" \"$e\"");
}

// Seconds between the two times of a report "e2e START END"; none when it is
// not one.
std::optional<double> reportedSeconds(const QString &report) {
    const QStringList parts = report.split(u' ');
    if (parts.size() != 3 || parts[0] != QStringLiteral("e2e")) {
        return std::nullopt;
    }
    bool startOk = false;
    bool endOk = false;
    const double start = parts[1].toDouble(&startOk);
    const double end = parts[2].toDouble(&endOk);
    if (!startOk || !endOk) {
        return std::nullopt;
    }
    return end - start;
}

// bash on a pseudo-terminal of 160x50 whose output a thread only reads, as
// fast as it can, answering each cursor-position request; the ceiling any
// terminal on this machine can reach.
class PlainPty {
public:
    explicit PlainPty(const QString &folder) {
        winsize size{};
        size.ws_row = kRows;
        size.ws_col = kCols;
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            ::chdir(folder.toLocal8Bit().constData());
            ::setenv("TERM", "xterm-256color", 1);
            ::setenv("PS1", "$ ", 1);
            ::execl("/bin/bash", "bash", "--norc", "--noprofile", "-i", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        if (pid_ > 0) {
            reader_ = std::thread([this] { read(); });
        }
    }
    ~PlainPty() {
        stopping_ = true;
        if (reader_.joinable()) {
            reader_.join();
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) {
            ::close(master_);
        }
    }
    PlainPty(const PlainPty &) = delete;
    PlainPty &operator=(const PlainPty &) = delete;

    bool started() const { return pid_ > 0; }

    // Runs the line and waits for its report; none when none came in time.
    std::optional<double> run(const QString &line) {
        {
            std::lock_guard locker(lock_);
            report_.reset();
        }
        const QByteArray bytes = line.toUtf8() + '\n';
        [[maybe_unused]] const ssize_t written = ::write(master_, bytes.constData(), static_cast<size_t>(bytes.size()));
        std::unique_lock locker(lock_);
        reported_.wait_for(locker, std::chrono::milliseconds(kDeadlineMs), [this] { return report_.has_value(); });
        return report_ ? reportedSeconds(*report_) : std::nullopt;
    }

private:
    void read() {
        static constexpr std::string_view kRequest = "\x1b[6n";
        const std::string_view mark = kAnswerMark;
        std::string window;
        std::vector<char> buffer(65536);
        while (!stopping_) {
            pollfd watched{master_, POLLIN, 0};
            if (::poll(&watched, 1, 50) <= 0) {
                continue;
            }
            const ssize_t n = ::read(master_, buffer.data(), buffer.size());
            if (n <= 0) {
                return;
            }
            // What the last read left at its end goes in front, so that a
            // request or report cut in two by the reads is still found once.
            const size_t carried = window.size();
            window.append(buffer.data(), static_cast<size_t>(n));
            for (size_t at = window.find(kRequest); at != std::string::npos; at = window.find(kRequest, at + 1)) {
                if (at + kRequest.size() > carried) {
                    const char answer[] = "\x1b[50;1R";
                    [[maybe_unused]] const ssize_t written = ::write(master_, answer, sizeof answer - 1);
                }
            }
            for (size_t at = window.find(mark); at != std::string::npos; at = window.find(mark, at + 1)) {
                const size_t end = window.find('\a', at);
                if (end != std::string::npos && end >= carried) {
                    std::lock_guard locker(lock_);
                    report_ = QString::fromLatin1(window.data() + at + 4, static_cast<qsizetype>(end - at - 4));
                    reported_.notify_all();
                }
            }
            window.erase(0, window.size() > 255 ? window.size() - 255 : 0);
        }
    }

    pid_t pid_ = -1;
    int master_ = -1;
    std::atomic<bool> stopping_ = false;
    std::thread reader_;
    std::mutex lock_;
    std::condition_variable reported_;
    std::optional<QString> report_;
};

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Where the time went during one run: the main thread's, in seconds of its
// CPU, and the tap thread's.
struct MainThreadTime {
    double busy = 0;
    double engine = 0;
    double taps = 0; // on the terminal's tap thread
};

// The session's terminal in its window, as the app hosts it.
struct Session {
    std::unique_ptr<TerminalViewModel> model;
    std::unique_ptr<TerminalEmulatorView> host;
    MainThreadTime spent;
    std::atomic<double> tapSeconds = 0;
    bool timingARun = false; // the key presses take the marks for themselves

    IBeamTerminalView &view() const { return *host->view(); }

    // The bridge's read tap again, timed on the thread it runs on; the
    // engine's share from the marks the terminal takes around it (handed to
    // the taps, then parsed), read as each chunk's change is reported.
    void timeTheThreads() {
        ProcessTerminal &terminal = view().terminal();
        terminal.setReadTap([this](QByteArrayView bytes) {
            const double start = threadSeconds();
            model->bridge().captureOutput(bytes);
            tapSeconds.fetch_add(threadSeconds() - start, std::memory_order_relaxed);
        });
        QObject::connect(&terminal, &ProcessTerminal::contentsChanged, [this] {
            if (!timingARun) {
                return;
            }
            const latency::Marks marks = latency::marks();
            const int64_t handed = marks[static_cast<size_t>(latency::Mark::Tapped)];
            const int64_t parsed = marks[static_cast<size_t>(latency::Mark::Parsed)];
            if (handed > 0 && parsed >= handed) {
                spent.engine += double(parsed - handed) / 1e9;
            }
            latency::arm();
        });
    }

    // Runs the line in the terminal and waits, in the event loop, for its
    // report; none when none came in time.
    std::optional<double> run(const QString &line) {
        spent = {};
        tapSeconds = 0;
        latency::arm();
        latency::tracing = true;
        timingARun = true;
        const double busyBefore = threadSeconds();
        std::optional<QString> report;
        QEventLoop loop;
        const QMetaObject::Connection connection =
            QObject::connect(&model->bridge(), &TerminalBridge::programTitleChanged, [&](const QString &title) {
                if (title.startsWith(QStringLiteral("e2e "))) {
                    report = title;
                    loop.quit();
                }
            });
        QTimer::singleShot(kDeadlineMs, &loop, &QEventLoop::quit);
        test::typed(model->bridge()).send(line);
        loop.exec();
        spent.busy = threadSeconds() - busyBefore;
        latency::tracing = false;
        timingARun = false;
        spent.taps = tapSeconds;
        QObject::disconnect(connection);
        // The next report may carry the same title as none before it did.
        test::typed(model->bridge()).send(QStringLiteral("printf '\\033]2;idle\\007'"));
        return report ? reportedSeconds(*report) : std::nullopt;
    }
};

struct Flood {
    const char *name;
    QString command;
    double target; // share of the ceiling, percent
};

// One key's way to the screen: when it was sent, when each mark passed and
// when the echo was seen on the server's screen (nanoseconds).
struct KeyTiming {
    int64_t sent = 0;
    latency::Marks marks{};
    int64_t seen = 0;
};

// A terminal the keys go to, seen from the presser's own connection: it is
// given the keyboard, then each key's echo is looked for in the cell its
// cursor is in.
struct KeyTarget {
    const char *name;
    // Gives it the keyboard; false when it did not take it in time.
    std::function<bool(Display *)> takeKeyboard;
    // The screen rectangle of the cursor's cell, `typed` keys after the
    // line was emptied.
    std::function<QRect(int typed)> cursorCell;
    std::vector<KeyTiming> timings;
};

// Presses keys into each target in turn, through a connection of its own,
// and watches the cell the echo lands in, off the main thread, which
// meanwhile runs the app's event loop. The targets take turns a line of
// keys at a time, so that each meets the same load on the machine.
class KeyPresser {
public:
    explicit KeyPresser(std::vector<KeyTarget *> targets) : targets_(std::move(targets)) {}

    // False when a target did not take the keyboard.
    bool press() {
        bool pressed = false;
        // Not the application's own loop, whose end closes every window.
        QEventLoop loop;
        std::thread presser([&] {
            Display *display = XOpenDisplay(nullptr);
            if (display) {
                pressed = pressAll(display);
                XCloseDisplay(display);
            }
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        presser.join();
        return pressed;
    }

private:
    static std::vector<char> pixels(Display *display, const QRect &cell) {
        XImage *image =
            XGetImage(display, DefaultRootWindow(display), cell.x(), cell.y(), static_cast<unsigned>(cell.width()),
                      static_cast<unsigned>(cell.height()), AllPlanes, ZPixmap);
        if (!image) {
            return {};
        }
        std::vector<char> out(image->data, image->data + image->bytes_per_line * image->height);
        XDestroyImage(image);
        return out;
    }

    static void tap(Display *display, KeySym key, bool control = false) {
        const KeyCode controlCode = XKeysymToKeycode(display, XK_Control_L);
        if (control) {
            XTestFakeKeyEvent(display, controlCode, True, CurrentTime);
        }
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, CurrentTime);
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), False, CurrentTime);
        if (control) {
            XTestFakeKeyEvent(display, controlCode, False, CurrentTime);
        }
        XFlush(display);
    }

    bool pressAll(Display *display) {
        std::mt19937 random(11);
        for (int line = 0; line < kKeys / kKeysPerLine; ++line) {
            for (size_t turn = 0; turn < targets_.size(); ++turn) {
                // Every other line the other goes first.
                KeyTarget &target = *targets_[(turn + static_cast<size_t>(line)) % targets_.size()];
                if (!target.takeKeyboard(display)) {
                    std::fprintf(stderr, "end to end: %s did not take the keyboard\n", target.name);
                    return false;
                }
                pressLine(display, target, random);
            }
        }
        return true;
    }

    static void pressLine(Display *display, KeyTarget &target, std::mt19937 &random) {
        // A fresh line (Ctrl-U), then quiet.
        tap(display, XK_u, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        for (int typed = 0; typed < kKeysPerLine; ++typed) {
            const QRect cell = target.cursorCell(typed);
            const std::vector<char> before = pixels(display, cell);
            KeyTiming timing;
            latency::arm();
            timing.sent = latency::now();
            tap(display, XK_a + static_cast<KeySym>(typed % 26));
            const int64_t giveUp = timing.sent + 1'000'000'000;
            while (latency::now() < giveUp) {
                if (pixels(display, cell) != before) {
                    timing.seen = latency::now();
                    break;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            timing.marks = latency::marks();
            if (timing.seen > 0) {
                target.timings.push_back(timing);
            }
            // A typist's pause, a little uneven, so that no key falls in step
            // with a timer.
            std::this_thread::sleep_for(std::chrono::milliseconds(60 + random() % 40));
        }
    }

    std::vector<KeyTarget *> targets_;
};

double percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(share * double(values.size())))];
}

std::vector<double> keyToEchoMs(const std::vector<KeyTiming> &timings) {
    std::vector<double> total;
    for (const KeyTiming &timing : timings) {
        total.push_back(double(timing.seen - timing.sent) / 1e6);
    }
    return total;
}

void printKeyToEcho(const char *where, const std::vector<KeyTiming> &timings) {
    const std::vector<double> total = keyToEchoMs(timings);
    std::printf("key to echo %s: a key through XTest into the focused terminal at a quiet bash prompt, until the "
                "echo is on the X server's screen: median %.2f ms, 95th percentile %.2f ms over %zu keys (target <= "
                "6 ms)\n",
                where, median(total), percentile(total, 0.95), timings.size());
    // Each stage from the mark before it, over the keys that passed every
    // mark in order.
    static const char *const kStages[] = {"key event", "pty write",    "pty read (echo)", "to the main thread",
                                          "taps",      "engine",       "frame asked",     "paint started",
                                          "painted",   "on the screen"};
    std::vector<std::vector<double>> stages(latency::kMarkCount + 1);
    for (const KeyTiming &timing : timings) {
        std::vector<int64_t> points{timing.sent};
        points.insert(points.end(), timing.marks.begin(), timing.marks.end());
        points.push_back(timing.seen);
        if (!std::is_sorted(points.begin(), points.end()) ||
            std::find(points.begin(), points.end(), 0) != points.end()) {
            continue;
        }
        for (size_t i = 1; i < points.size(); ++i) {
            stages[i - 1].push_back(double(points[i] - points[i - 1]) / 1e6);
        }
    }
    std::printf("key to echo %s, median of each stage over %zu keys with every mark in order:", where,
                stages[0].size());
    for (size_t i = 0; i < stages.size(); ++i) {
        std::printf("%s %s +%.2f ms", i == 0 ? "" : ",", kStages[i], median(stages[i]));
    }
    std::printf("\n");
    std::fflush(stdout);
}

// Runs the event loop until `holds`, or a minute has passed; whether it held.
template <typename Condition>
bool waitFor(const Condition &holds) {
    QElapsedTimer started;
    started.start();
    while (!holds() && started.elapsed() < 60000) {
        runEventsFor(100);
    }
    return holds();
}

// Asks the main thread, from another, until `holds` there, or ten seconds
// have passed; whether it held.
template <typename Condition>
bool mainThreadSoon(const Condition &holds) {
    const int64_t giveUp = latency::now() + 10'000'000'000;
    for (;;) {
        bool held = false;
        QMetaObject::invokeMethod(
            qApp, [&] { held = holds(); }, Qt::BlockingQueuedConnection);
        if (held || latency::now() > giveUp) {
            return held;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// xterm (Debian's package `xterm`) on the same X server, running bash at a
// prompt of "$ " in 80x24 cells of the same font at the same size, with a
// steady block cursor: the terminal the echo is held against, its keys
// pressed in turns with ours.
class Xterm {
public:
    static constexpr int kCols = 80;
    static constexpr int kRows = 24;
    static constexpr int kBorder = 2;

    Xterm(const QString &home, const QFont &font) {
        const QString executable = QStandardPaths::findExecutable(QStringLiteral("xterm"));
        if (executable.isEmpty()) {
            return;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("PS1"), QStringLiteral("$ "));
        process_.setProcessEnvironment(environment);
        process_.setWorkingDirectory(home);
        process_.setProgram(executable);
        process_.setArguments({QStringLiteral("-T"), title(),
                               // Top right, clear of the windows Qt maps at the top left.
                               QStringLiteral("-geometry"), QStringLiteral("%1x%2-0+0").arg(kCols).arg(kRows),
                               QStringLiteral("-b"), QString::number(kBorder), QStringLiteral("-fa"),
                               QStringLiteral("%1:pixelsize=%2").arg(font.family()).arg(QFontInfo(font).pixelSize()),
                               QStringLiteral("-xrm"), QStringLiteral("XTerm*cursorBlink: false"), QStringLiteral("-e"),
                               QStringLiteral("/bin/bash"), QStringLiteral("--norc"), QStringLiteral("--noprofile"),
                               QStringLiteral("-i")});
        process_.start();
        started_ = process_.waitForStarted();
    }
    ~Xterm() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    Xterm(const Xterm &) = delete;
    Xterm &operator=(const Xterm &) = delete;

    // Finds its text window once it is mapped, and waits for bash's prompt;
    // false when none came in time.
    bool ready(Display *display) {
        const int64_t giveUp = latency::now() + 30'000'000'000;
        while (textWindow_ == 0 && started_ && latency::now() < giveUp) {
            textWindow_ = findTextWindow(display);
            if (textWindow_ == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        if (textWindow_ == 0) {
            return false;
        }
        XWindowAttributes attributes{};
        Window child = 0;
        XGetWindowAttributes(display, textWindow_, &attributes);
        XTranslateCoordinates(display, textWindow_, DefaultRootWindow(display), 0, 0, &origin_.rx(), &origin_.ry(),
                              &child);
        cell_ = QSize((attributes.width - 2 * kBorder) / kCols, (attributes.height - 2 * kBorder) / kRows);
        // bash has drawn its prompt once the cell after it shows the cursor.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return cell_.width() > 0 && cell_.height() > 0;
    }

    KeyTarget target() {
        return {"in xterm",
                [this](Display *presser) {
                    XSetInputFocus(presser, textWindow_, RevertToParent, CurrentTime);
                    XSync(presser, False);
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    return true;
                },
                [this](int typed) {
                    // The prompt "$ " on the first row, which no key leaves.
                    return QRect(origin_.x() + kBorder + (2 + typed) * cell_.width(), origin_.y() + kBorder,
                                 cell_.width(), cell_.height());
                },
                {}};
    }

private:
    static QString title() { return QStringLiteral("korvane-bench-xterm"); }

    // xterm's window of text: the child of its top-level window, which
    // carries the title.
    Window findTextWindow(Display *display) const {
        Window root = 0;
        Window parent = 0;
        Window *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
            return 0;
        }
        for (unsigned i = 0; i < count && found == 0; ++i) {
            char *name = nullptr;
            XWindowAttributes attributes{};
            if (XFetchName(display, children[i], &name) && name && title() == QLatin1String(name) &&
                XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable) {
                Window *inner = nullptr;
                unsigned innerCount = 0;
                if (XQueryTree(display, children[i], &root, &parent, &inner, &innerCount) && innerCount > 0) {
                    found = inner[0];
                }
                if (inner) {
                    XFree(inner);
                }
            }
            if (name) {
                XFree(name);
            }
        }
        if (children) {
            XFree(children);
        }
        return found;
    }

    QProcess process_;
    bool started_ = false;
    Window textWindow_ = 0;
    QPoint origin_;
    QSize cell_;
};

// Our terminal `view` as a target: the presser gives its window the
// keyboard, and the cursor's cell is asked of the main thread.
KeyTarget viewTarget(const char *name, IBeamTerminalView &view) {
    const Window window = static_cast<Window>(view.window()->winId());
    return {name,
            [&view, window](Display *presser) {
                XSetInputFocus(presser, window, RevertToParent, CurrentTime);
                XSync(presser, False);
                const bool focused =
                    mainThreadSoon([&view] { return view.hasFocus() && view.window()->isActiveWindow(); });
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                return focused;
            },
            [&view](int) {
                QRect cell;
                QMetaObject::invokeMethod(
                    qApp,
                    [&] {
                        const TerminalCursor cursor = view.terminal().cursor();
                        const QSize size = view.cellSize();
                        const QPoint topLeft =
                            view.mapToGlobal(QPoint(TerminalView::kPadding + cursor.col * size.width(),
                                                    TerminalView::kPadding + cursor.row * size.height()));
                        cell = QRect(topLeft, size);
                    },
                    Qt::BlockingQueuedConnection);
                return cell;
            },
            {}};
}

// Presses the keys into `view`, which must hold the keyboard at a quiet
// prompt, in turns with `xterm` when there is one, and prints what each
// took; false when too few echoes were seen.
bool measureKeyToEcho(const char *where, IBeamTerminalView &view, Xterm *xterm) {
    // A steady cursor: a blinking one would change the cell by itself.
    view.terminal().send(QByteArrayView("printf '\\033[2 q'\r"));
    runEventsFor(2000);
    KeyTarget ours = viewTarget(where, view);
    std::vector<KeyTarget *> targets{&ours};
    std::optional<KeyTarget> beside;
    if (xterm) {
        beside = xterm->target();
        targets.push_back(&*beside);
    }
    latency::tracing = true;
    const bool pressed = KeyPresser(targets).press();
    latency::tracing = false;
    for (const KeyTarget *target : targets) {
        if (!pressed || target->timings.size() < kKeys / 2) {
            std::fprintf(stderr, "end to end: %s, only %zu of %d keys were seen echoed\n", target->name,
                         target->timings.size(), kKeys);
            return false;
        }
    }
    printKeyToEcho(where, ours.timings);
    if (beside) {
        const std::vector<double> theirs = keyToEchoMs(beside->timings);
        const double ratio = median(keyToEchoMs(ours.timings)) / median(theirs);
        std::printf("key to echo in xterm, in turns with the terminal %s: median %.2f ms, 95th percentile %.2f ms "
                    "over %zu keys; the terminal takes %.2fx xterm's median (target <= 1.2x)\n",
                    where, median(theirs), percentile(theirs, 0.95), beside->timings.size(), ratio);
        std::fflush(stdout);
    }
    return true;
}

bool atPromptWithKeyboard(TerminalBridge &bridge, QWidget &window) {
    const pid_t shell = bridge.shellProcessID();
    const IBeamTerminalView *view = IBeamTerminalView::shownIn(window, bridge);
    return shell > 0 && procfs::holdsTerminalForeground(shell).value_or(false) && view != nullptr && view->hasFocus() &&
           window.isActiveWindow();
}

} // namespace

int main(int argc, char **argv) {
    // Wide enough for xterm at the top right beside the largest of ours.
    korvane::test::PrivateXvfb xvfb(QSize(2400, 1200));
    if (!xvfb.started()) {
        std::fputs("end to end: could not start a private Xvfb\n", stderr);
        return 1;
    }
    qputenv("DISPLAY", xvfb.display().toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qunsetenv("ZDOTDIR");
    QApplication app(argc, argv);
    // `--echo`: the key to echo alone, without the floods.
    const bool floodsToo = !QCoreApplication::arguments().contains(QStringLiteral("--echo"));

    if (floodsToo) {
        QFile coloured(home.filePath(QStringLiteral("coloured.txt")));
        QFile feeds(home.filePath(QStringLiteral("feeds.txt")));
        const QByteArray text = bench::colouredFlood(kColouredBytes, 7);
        if (!coloured.open(QIODevice::WriteOnly) || coloured.write(text) != text.size() ||
            !feeds.open(QIODevice::WriteOnly) || feeds.write(QByteArray(kLineFeeds, '\n')) != kLineFeeds) {
            std::fputs("end to end: cannot write the flood files\n", stderr);
            return 1;
        }
    }

    const std::unique_ptr<Preferences> preferences = Preferences::createInMemory();
    Session session;
    session.model = std::make_unique<TerminalViewModel>(*preferences, std::make_unique<HistoryService>(home.path()));
    session.model->bridge().shellPath = QStringLiteral("/bin/bash");
    session.model->bridge().startDirectory = home.path();
    session.model->startSessionIfNeeded();
    session.host = std::make_unique<TerminalEmulatorView>(
        session.model->bridge(),
        TerminalEmulatorView::Appearance{13, QColor(220, 220, 220), QColor(30, 30, 30), ColorScheme::dark});
    const QSize cell = session.view().cellSize();
    session.host->resize(cell.width() * kCols + 2 * TerminalView::kPadding,
                         cell.height() * kRows + 2 * TerminalView::kPadding);
    session.host->show();
    session.host->activateWindow();
    session.view().setFocus();
    if (!waitFor([&] { return atPromptWithKeyboard(session.model->bridge(), *session.host); })) {
        std::fputs("end to end: the terminal's shell did not reach its prompt with the keyboard\n", stderr);
        return 1;
    }
    runEventsFor(2000);
    session.timeTheThreads();
    std::printf("end to end: terminal of %dx%d in an X window\n", session.view().terminal().cols(),
                session.view().terminal().rows());

    // xterm beside it, for the key to echo, in the same font and size.
    Xterm xterm(home.path(), session.view().terminalFont());
    Display *setup = XOpenDisplay(nullptr);
    const bool xtermReady = setup && xterm.ready(setup);
    if (setup) {
        XCloseDisplay(setup);
    }
    if (!xtermReady) {
        std::puts("end to end: no xterm (Debian's package `xterm`) to hold the key to echo against");
    }

    PlainPty plain(home.path());
    if (floodsToo && !plain.started()) {
        std::fputs("end to end: cannot start bash on a plain pty\n", stderr);
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    int status = 0;
    const Flood floods[] = {
        {"cat of 50 MB of coloured text", QStringLiteral("cat coloured.txt"), 70},
        {"line-feed flood of 20 MB", QStringLiteral("cat feeds.txt"), 80},
        {"seq 1 5000000", QStringLiteral("seq 1 5000000"), 90},
    };
    for (const Flood &flood : floods) {
        if (!floodsToo) {
            break;
        }
        const QString line = timedLine(flood.command);
        std::vector<double> terminal;
        std::vector<double> ceiling;
        std::vector<std::pair<double, MainThreadTime>> spent;
        for (int run = 0; run < kFloodRuns; ++run) {
            if (const auto seconds = session.run(line)) {
                terminal.push_back(*seconds);
                spent.emplace_back(*seconds, session.spent);
            }
            if (const auto seconds = plain.run(line)) {
                ceiling.push_back(*seconds);
            }
        }
        if (terminal.size() < kFloodRuns || ceiling.size() < kFloodRuns) {
            std::fprintf(stderr, "end to end: %s did not finish every run\n", flood.name);
            status = 1;
            continue;
        }
        std::printf("end to end: %s at %dx%d: the terminal %.3f s, a plain pty reader %.3f s: %.0f %% of the ceiling "
                    "(target >= %.0f %%), medians of %d runs\n",
                    flood.name, kCols, kRows, median(terminal), median(ceiling),
                    100.0 * median(ceiling) / median(terminal), flood.target, kFloodRuns);
        std::sort(spent.begin(), spent.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        const auto &[seconds, main] = spent[spent.size() / 2];
        const auto share = [&main](double part) { return 100.0 * part / main.busy; };
        std::printf("end to end: %s, the median run's main thread: busy %.2f s of %.2f s: engine %.0f %%, the rest "
                    "(handing on, painting, the event loop) %.0f %%; the taps on their own thread: %.2f s\n",
                    flood.name, main.busy, seconds, share(main.engine), share(main.busy - main.engine), main.taps);
        std::fflush(stdout);
    }

    // Key to echo at a quiet prompt, on a clear screen.
    test::typed(session.model->bridge()).send(QStringLiteral("clear"));
    runEventsFor(1000);
    if (!measureKeyToEcho("in the session's own window", session.view(), xtermReady ? &xterm : nullptr)) {
        status = 1;
    }
    session.model->shutdown();
    session.host.reset();
    runEventsFor(300);

    // And in the app's main window, with the sidebar and the card around the
    // terminal, as the user types.
    {
        korvane::test::HubHome hubHome;
        hubHome.preferences().setBool(SessionStore::kHasOnboarded, true);
        std::unique_ptr<SessionStore> store = hubHome.launch();
        store->setHomeVisible(false);
        SystemAppearance appearance;
        AppScene scene(appearance, std::move(store));
        scene.show();
        scene.window().activateWindow();
        TerminalViewModel *active = scene.store().active();
        if (!active || !waitFor([&] { return atPromptWithKeyboard(active->bridge(), scene.window()); })) {
            std::fputs("end to end: the app window's terminal did not reach its prompt with the keyboard\n", stderr);
            status = 1;
        } else if (!measureKeyToEcho("in the app's main window",
                                     *IBeamTerminalView::shownIn(scene.window(), active->bridge()),
                                     xtermReady ? &xterm : nullptr)) {
            status = 1;
        }
        scene.store().shutdownAll();
        runEventsFor(300);
    }
    return status;
}
