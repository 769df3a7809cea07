// Terminals over a home with two 20 MiB shell histories (zsh's, extended and
// with commands of several lines, and bash's): the application itself, as
// built, is launched in a window on a private X server with a window
// manager, with its first terminal shown, and then New Terminal is pressed
// three times. Prints the process's resident and anonymous memory once it
// has settled with 1 terminal and with 4, as the app's own heap policy
// leaves them (nothing here sets one). An optional argument names another
// build of the application to measure instead.
//
// Goal: 4 terminals within 10 MB of 1 terminal.
#include "support/PrivateWindowManager.h"
#include "support/PrivateXvfb.h"
#include "support/ScopedEnvironment.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <optional>

using namespace korvane;

namespace {

constexpr qint64 kHistoryBytes = qint64(20) << 20;
constexpr int kTerminals = 4;
constexpr double kGoalMB = 10;
constexpr int kStartDeadlineMs = 120'000;

// A history file of `bytes`: distinct commands, as years of work leave them.
bool writeHistory(const QString &path, bool zsh) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    static const char *const verbs[] = {"git commit -m", "make -C",           "docker run --rm", "kubectl logs",
                                        "ssh deploy@",   "python3 -m pytest", "rg -n",           "cargo build -p"};
    QByteArray chunk;
    qint64 written = 0;
    for (int i = 0; written < kHistoryBytes; ++i) {
        const QByteArray command =
            QByteArray(verbs[i % 8]) + " target_" + QByteArray::number(i) + " --flag=" + QByteArray::number(i % 97);
        if (!zsh) {
            chunk += command + '\n';
        } else if (i % 50 == 0) {
            // A command of several lines, as zsh writes it.
            chunk += ": " + QByteArray::number(1700000000 + i) + ":3;for f in *_" + QByteArray::number(i) +
                     "; do \\\n  echo $f \\\ndone\n";
        } else {
            chunk += ": " + QByteArray::number(1700000000 + i) + ":0;" + command + '\n';
        }
        if (chunk.size() > (1 << 20)) {
            written += file.write(chunk);
            chunk.clear();
        }
    }
    return file.write(chunk) == chunk.size();
}

// A figure of /proc/<pid>/<file> in kB ("VmRSS:", "Anonymous:"); nothing
// when it is not there.
std::optional<double> procKilobytes(qint64 pid, const char *file, const QByteArray &label) {
    QFile status(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!status.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(label)) {
            return line.mid(label.size()).trimmed().split(' ').first().toDouble();
        }
    }
    return std::nullopt;
}

double megabytes(double kilobytes) {
    return kilobytes * 1024 / 1e6;
}

struct Memory {
    double residentMB = -1;
    double anonymousMB = -1;
};

Memory memoryOf(qint64 pid) {
    return {megabytes(procKilobytes(pid, "status", "VmRSS:").value_or(-1)),
            megabytes(procKilobytes(pid, "smaps_rollup", "Anonymous:").value_or(-1))};
}

// The process's memory once it has held within a megabyte for three
// seconds (at most a minute after it is asked).
Memory settledMemory(qint64 pid) {
    std::deque<double> recent;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QThread::msleep(500);
        QCoreApplication::processEvents();
        recent.push_back(memoryOf(pid).residentMB);
        if (recent.size() > 6) {
            recent.pop_front();
        }
        const auto [low, high] = std::minmax_element(recent.begin(), recent.end());
        if ((recent.size() == 6 && *high - *low < 1.0) || waited.elapsed() > 60'000) {
            return memoryOf(pid);
        }
    }
}

// The shells the application runs: its children named bash.
int shellsOf(qint64 pid) {
    int shells = 0;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray line = stat.readAll();
        const qsizetype nameEnd = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(nameEnd + 2).split(' ');
        if (nameEnd > 0 && fields.size() > 1 && fields[1].toLongLong() == pid &&
            line.mid(line.indexOf('(') + 1, nameEnd - line.indexOf('(') - 1) == "bash") {
            ++shells;
        }
    }
    return shells;
}

// Presses Ctrl+Shift+T, New Terminal, into the focused window.
void pressNewTerminal(Display *display) {
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    const KeyCode t = XKeysymToKeycode(display, XK_t);
    for (const KeyCode key : {control, shift, t}) {
        XTestFakeKeyEvent(display, key, True, CurrentTime);
    }
    for (const KeyCode key : {t, shift, control}) {
        XTestFakeKeyEvent(display, key, False, CurrentTime);
    }
    XSync(display, False);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QString binary = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(KORVANE_APP_BINARY);
    test::PrivateXvfb xvfb;
    if (!xvfb.started()) {
        std::fputs("history memory: could not start a private Xvfb\n", stderr);
        return 1;
    }
    test::ScopedEnvironment display;
    display.set("DISPLAY", xvfb.display().toLatin1());
    test::PrivateWindowManager manager;
    Display *keys = XOpenDisplay(nullptr);
    if (!manager.running() || keys == nullptr) {
        std::fputs("history memory: no window manager or no X connection\n", stderr);
        return 1;
    }

    QTemporaryDir home;
    QTemporaryDir config;
    QTemporaryDir runtime;
    QDir().mkpath(config.filePath(QStringLiteral("korvane")));
    QFile settings(config.filePath(QStringLiteral("korvane/preferences.json")));
    if (!writeHistory(home.filePath(QStringLiteral(".zsh_history")), true) ||
        !writeHistory(home.filePath(QStringLiteral(".bash_history")), false) || !settings.open(QIODevice::WriteOnly) ||
        settings.write(R"({"korvane.alertsEnabled": false, "korvane.hasOnboarded": true})") <= 0) {
        std::fputs("history memory: could not write the home\n", stderr);
        return 1;
    }
    settings.close();
    QFile bashrc(home.filePath(QStringLiteral(".bashrc")));
    if (bashrc.open(QIODevice::WriteOnly)) {
        bashrc.write("PS1='bench$ '\nHISTFILE=/dev/null\n");
        bashrc.close();
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : environment.keys()) {
        if (name.startsWith(QStringLiteral("KORVANE_"))) {
            environment.remove(name);
        }
    }
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), xvfb.display());
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/bash"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    // Past the home page, with the first terminal shown and its shell
    // started: the harness types nothing into it.
    environment.insert(QStringLiteral("KORVANE_TEST_HARNESS"), QStringLiteral("1"));
    environment.insert(QStringLiteral("KORVANE_TYPE"), QString());
    QProcess korvane;
    korvane.setProcessEnvironment(environment);
    korvane.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    korvane.setStandardOutputFile(QProcess::nullDevice());
    korvane.start(binary, {});
    if (!korvane.waitForStarted()) {
        std::fprintf(stderr, "history memory: could not start %s\n", qPrintable(binary));
        return 1;
    }
    const qint64 pid = korvane.processId();
    const auto stop = [&] {
        korvane.terminate();
        if (!korvane.waitForFinished(30'000)) {
            korvane.kill();
            korvane.waitForFinished();
        }
        XCloseDisplay(keys);
    };

    if (!test::waitUntil([&] { return manager.activeWindow() != 0 && shellsOf(pid) >= 1; }, kStartDeadlineMs)) {
        std::fputs("history memory: the window or its first shell never came\n", stderr);
        stop();
        return 1;
    }
    const Memory one = settledMemory(pid);
    for (int opened = 1; opened < kTerminals; ++opened) {
        pressNewTerminal(keys);
        if (!test::waitUntil([&] { return shellsOf(pid) >= opened + 1; }, kStartDeadlineMs)) {
            std::fprintf(stderr, "history memory: terminal %d never started its shell\n", opened + 1);
            stop();
            return 1;
        }
    }
    const Memory four = settledMemory(pid);
    stop();

    const double grown = four.residentMB - one.residentMB;
    std::printf("history memory: two %lld MiB histories; resident %.1f MB with 1 terminal, %.1f MB with %d "
                "(anonymous %.1f and %.1f MB): %+.1f MB (goal < %.0f MB)\n",
                static_cast<long long>(kHistoryBytes >> 20), one.residentMB, four.residentMB, kTerminals,
                one.anonymousMB, four.anonymousMB, grown, kGoalMB);
    return grown < kGoalMB ? 0 : 1;
}
