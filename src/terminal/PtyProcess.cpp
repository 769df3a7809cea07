#include "terminal/PtyProcess.h"

#include "Services/ChildStart.h"
#include "Services/ProcFS.h"
#include "terminal/LatencyTrace.h"
#include "terminal/PtyReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <algorithm>
#include <chrono>

namespace korvane {

namespace {

// Read at once when reading on the main thread (the last output of a
// process that ended), and the most handed on in one chunk.
constexpr qsizetype kReadSize = 65536;

int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

int exitCodeOf(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return -1;
}

using Clock = std::chrono::steady_clock;

// Sessions whose shell was hung up (or whose job was told to end), and when
// whatever of them is left is to be killed. Process-wide, so the kill
// happens also when the terminal object is gone, and the application can
// settle them all at exit, when no timer fires any more.
struct PendingKill {
    quint64 serial = 0;
    pid_t session = 0;
    // The path of the pty's terminal side; empty when only `groups` count.
    QString terminal;
    // Groups of the session killed whether or not they use the terminal
    // (the job that held it when it was hung up).
    std::vector<pid_t> groups;
    Clock::time_point at;
};

QMutex pendingKillsLock;
std::vector<PendingKill> pendingKills;
quint64 lastSerial = 0;

// Whether one of the process's descriptors is the terminal. Once the pty's
// master is closed, the kernel names the terminal side "<path> (deleted)":
// that is still the session's terminal (a new pty given the same number has
// a session of its own).
bool holdsTerminal(pid_t pid, const QString &terminal) {
    const QString folder = QStringLiteral("/proc/%1/fd").arg(pid);
    const QString deleted = terminal + QStringLiteral(" (deleted)");
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    return std::any_of(names.begin(), names.end(), [&](const QString &name) {
        const QString target = QFile::symLinkTarget(folder + u'/' + name);
        return target == terminal || target == deleted;
    });
}

// The groups of the pending session with a member still running that holds
// its terminal open, and those of its recorded groups that still run in it.
// A process started with nohup, or one that left the session, no longer uses
// the terminal and is left alone, as other terminals do; the session id
// keeps the recorded group numbers from being handed out again while
// anything of it runs.
std::vector<pid_t> groupsLeft(const PendingKill &kill) {
    std::vector<pid_t> groups;
    for (const procfs::ProcessEntry &entry : procfs::processTable()) {
        if (entry.session != kill.session || entry.hasEnded() ||
            std::find(groups.begin(), groups.end(), entry.group) != groups.end()) {
            continue;
        }
        const bool recorded = std::find(kill.groups.begin(), kill.groups.end(), entry.group) != kill.groups.end();
        if (recorded || (!kill.terminal.isEmpty() && holdsTerminal(entry.pid, kill.terminal))) {
            groups.push_back(entry.group);
        }
    }
    return groups;
}

void killLeftovers(const PendingKill &kill) {
    for (const pid_t group : groupsLeft(kill)) {
        ::kill(-group, SIGKILL);
    }
}

// Kills the leftovers of every pending session whose grace has passed (all
// of them when `all` is set; also the one numbered `serial`, whose timer says
// its grace is over, which a coarse timer may say a little early), and
// forgets those sessions.
void settleDue(bool all, quint64 serial = 0) {
    std::vector<PendingKill> due;
    {
        QMutexLocker locker(&pendingKillsLock);
        const auto now = Clock::now();
        const auto split =
            std::stable_partition(pendingKills.begin(), pendingKills.end(), [&](const PendingKill &kill) {
                return !all && kill.serial != serial && kill.at > now;
            });
        due.assign(split, pendingKills.end());
        pendingKills.erase(split, pendingKills.end());
    }
    for (const PendingKill &kill : due) {
        killLeftovers(kill);
    }
}

// Forgets the pending sessions of which nothing is left to kill; true when
// none is pending any more.
bool forgetEnded() {
    std::vector<PendingKill> pending;
    {
        QMutexLocker locker(&pendingKillsLock);
        pending = pendingKills;
    }
    std::vector<quint64> ended;
    for (const PendingKill &kill : pending) {
        if (groupsLeft(kill).empty()) {
            ended.push_back(kill.serial);
        }
    }
    QMutexLocker locker(&pendingKillsLock);
    std::erase_if(pendingKills, [&](const PendingKill &kill) {
        return std::find(ended.begin(), ended.end(), kill.serial) != ended.end();
    });
    return pendingKills.empty();
}

void scheduleKill(pid_t session, const QString &terminal, std::vector<pid_t> groups, std::chrono::milliseconds grace) {
    if (session <= 0 || (terminal.isEmpty() && groups.empty())) {
        return;
    }
    quint64 serial = 0;
    {
        QMutexLocker locker(&pendingKillsLock);
        serial = ++lastSerial;
        pendingKills.push_back({serial, session, terminal, std::move(groups), Clock::now() + grace});
    }
    // Held by the application, not the terminal: it may be gone by then.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        QTimer::singleShot(grace, app, [serial] { settleDue(false, serial); });
    }
}

// What the child runs, all prepared before it starts: it may make only
// async-signal-safe calls.
struct ChildPlan {
    const char *program = nullptr;
    char *const *argv = nullptr;
    char *const *envp = nullptr;
    const char *directory = nullptr;
    const char *terminal = nullptr;
    const char *failure = nullptr;
    size_t failureLength = 0;
};

[[noreturn]] void execChild(const ChildPlan &plan) {
    // A session of its own, with the pty's terminal side as its controlling
    // terminal and standard streams.
    ::setsid();
    const int slave = ::open(plan.terminal, O_RDWR);
    if (slave < 0) {
        ::_exit(127);
    }
    ::ioctl(slave, TIOCSCTTY, 0);
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        ::dup2(slave, stream);
    }
    if (slave > STDERR_FILENO) {
        ::close(slave);
    }
    restoreDefaultSignals();
    struct termios modes {};
    if (::tcgetattr(STDIN_FILENO, &modes) == 0) {
        modes.c_iflag |= IUTF8; // so line editing erases whole UTF-8 characters
        ::tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    }
    if (plan.directory[0] != '\0') {
        [[maybe_unused]] int ignored = ::chdir(plan.directory);
    }
    ::syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */);
    ::execve(plan.program, plan.argv, plan.envp);
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, plan.failure, plan.failureLength);
    ::_exit(127);
}

} // namespace

PtyProcess::PtyProcess(QObject *parent) : Pty(parent) {}

PtyProcess::~PtyProcess() {
    if (isRunning()) {
        if (!terminating_) {
            terminate(kDefaultGrace);
        }
        // Nobody is left to report to; reap in the background so no zombie
        // stays, killing the shell if it ignored the hang-up. The leader is
        // reaped only after the kill, so its group id cannot be reused first.
        std::thread([pid = pid_] {
            for (int i = 0; i < 30; ++i) {
                siginfo_t info{};
                if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
                    info.si_pid != 0) {
                    break;
                }
                ::usleep(100 * 1000);
            }
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }).detach();
    }
    delete exitNotifier_; // before the descriptor it watches goes
    exitNotifier_ = nullptr;
    if (pidfd_ >= 0) {
        ::close(pidfd_);
    }
    closeMaster();
}

bool PtyProcess::start(const QString &program, const QStringList &arguments, const QStringList &environment,
                       const QString &workingDirectory, int rows, int cols) {
    if (isRunning()) {
        return false;
    }
    const QByteArray programBytes = program.toLocal8Bit();
    std::vector<QByteArray> storage;
    storage.reserve(arguments.size() + environment.size() + 1);
    std::vector<char *> argv;
    storage.push_back(programBytes);
    argv.push_back(storage.back().data());
    for (const QString &argument : arguments) {
        storage.push_back(argument.toLocal8Bit());
        argv.push_back(storage.back().data());
    }
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (const QString &entry : environment) {
        storage.push_back(entry.toLocal8Bit());
        envp.push_back(storage.back().data());
    }
    envp.push_back(nullptr);
    const QByteArray directory = workingDirectory.toLocal8Bit();
    const QByteArray failure = "korvane: cannot run " + programBytes + "\r\n";

    // Close-on-exec from the moment it exists: a process started by another
    // thread meanwhile must not inherit our side of the terminal.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        return false;
    }
    char terminal[128] = {};
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, terminal, sizeof terminal) != 0) {
        ::close(master);
        return false;
    }
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(std::max(rows, 1));
    size.ws_col = static_cast<unsigned short>(std::max(cols, 1));
    ::ioctl(master, TIOCSWINSZ, &size);
    ChildPlan plan{programBytes.constData(),
                   argv.data(),
                   envp.data(),
                   directory.constData(),
                   terminal,
                   failure.constData(),
                   static_cast<size_t>(failure.size())};
    const pid_t pid = startChildSharingMemory(
        [](void *planned) -> int { execChild(*static_cast<const ChildPlan *>(planned)); }, &plan);
    if (pid < 0) {
        ::close(master);
        return false;
    }

    closeMaster();
    master_ = master;
    terminalPath_ = QString::fromLocal8Bit(terminal);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    pid_ = pid;
    terminating_ = false;
    pending_.clear();

    readEnded_ = false;
    startReader();
    writeNotifier_ = new QSocketNotifier(master_, QSocketNotifier::Write, this);
    writeNotifier_->setEnabled(false);
    connect(writeNotifier_, &QSocketNotifier::activated, this, &PtyProcess::flushWrites);

    pidfd_ = openPidfd(pid);
    if (pidfd_ >= 0) {
        ::fcntl(pidfd_, F_SETFD, FD_CLOEXEC);
        exitNotifier_ = new QSocketNotifier(pidfd_, QSocketNotifier::Read, this);
        connect(exitNotifier_, &QSocketNotifier::activated, this, &PtyProcess::childEnded);
    } else {
        exitPoll_ = new QTimer(this);
        connect(exitPoll_, &QTimer::timeout, this, &PtyProcess::childEnded);
        exitPoll_->start(50);
    }
    return true;
}

void PtyProcess::startReader() {
    reader_ = std::make_unique<PtyReader>(
        master_, [this] { QMetaObject::invokeMethod(this, &PtyProcess::takeRead, Qt::QueuedConnection); });
}

void PtyProcess::takeRead() {
    if (!reader_) {
        return;
    }
    latency::mark(latency::Mark::Delivered);
    bool ended = false;
    const QByteArray chunk = reader_->take(&ended);
    if (ended) {
        readEnded_ = true;
        reader_.reset();
    }
    deliver(chunk);
}

void PtyProcess::deliver(const QByteArray &batch) {
    if (batch.size() <= kReadSize) {
        if (!batch.isEmpty()) {
            emit dataRead(batch);
        }
        return;
    }
    // A long batch (the main thread was busy while a flood came in) goes on
    // in pieces the size of one read: each pass the taps and the engine make
    // over a piece stays in the processor's cache.
    const QPointer<PtyProcess> alive(this);
    for (qsizetype at = 0; at < batch.size() && alive; at += kReadSize) {
        emit dataRead(batch.sliced(at, std::min(kReadSize, batch.size() - at)));
    }
}

void PtyProcess::closeMaster() {
    // The reader stops before the descriptor it reads goes.
    reader_.reset();
    delete writeNotifier_;
    writeNotifier_ = nullptr;
    if (master_ >= 0) {
        ::close(master_);
        master_ = -1;
    }
}

void PtyProcess::readAvailable() {
    if (master_ < 0) {
        return;
    }
    QByteArray chunk(kReadSize, Qt::Uninitialized);
    const auto [filled, ended] = PtyReader::drain(master_, chunk.data(), static_cast<size_t>(kReadSize));
    if (ended) {
        readEnded_ = true;
    }
    if (filled > 0) {
        chunk.truncate(static_cast<qsizetype>(filled));
        emit dataRead(chunk);
    }
}

void PtyProcess::write(QByteArrayView bytes) {
    if (master_ < 0 || !isRunning() || bytes.isEmpty()) {
        return;
    }
    if (pending_.isEmpty()) {
        ssize_t n = ::write(master_, bytes.data(), static_cast<size_t>(bytes.size()));
        if (n < 0) {
            if (errno != EAGAIN && errno != EINTR) {
                return;
            }
            n = 0;
        }
        if (n == bytes.size()) {
            latency::mark(latency::Mark::PtyWrite);
            return;
        }
        bytes = bytes.sliced(n);
    }
    pending_.append(bytes);
    writeNotifier_->setEnabled(true);
}

void PtyProcess::flushWrites() {
    while (!pending_.isEmpty() && master_ >= 0) {
        const ssize_t n = ::write(master_, pending_.constData(), static_cast<size_t>(pending_.size()));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno != EAGAIN) {
                pending_.clear();
            }
            break;
        }
        pending_.remove(0, n);
    }
    if (writeNotifier_) {
        writeNotifier_->setEnabled(!pending_.isEmpty());
    }
}

void PtyProcess::setWindowSize(int rows, int cols) {
    if (master_ < 0) {
        return;
    }
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(std::max(rows, 1));
    size.ws_col = static_cast<unsigned short>(std::max(cols, 1));
    ::ioctl(master_, TIOCSWINSZ, &size);
}

pid_t PtyProcess::foregroundProcessGroup() const {
    if (master_ < 0 || !isRunning()) {
        return 0;
    }
    const pid_t group = ::tcgetpgrp(master_);
    return group > 0 ? group : 0;
}

void PtyProcess::hangUpGroups(int signal) {
    ::kill(-pid_, signal);
    ::kill(pid_, signal);
    const pid_t foreground = master_ >= 0 ? ::tcgetpgrp(master_) : -1;
    if (foreground > 0 && foreground != pid_) {
        ::kill(-foreground, signal);
    }
    if (signal != SIGKILL) {
        // Stopped jobs act on the hang-up only once they run again.
        ::kill(-pid_, SIGCONT);
        if (foreground > 0 && foreground != pid_) {
            ::kill(-foreground, SIGCONT);
        }
    }
}

void PtyProcess::terminate(std::chrono::milliseconds grace) {
    if (!isRunning() || terminating_) {
        return;
    }
    terminating_ = true;
    // What the foreground group is now; after the shell is gone the terminal
    // may no longer say.
    const pid_t foreground = master_ >= 0 ? ::tcgetpgrp(master_) : -1;
    hangUpGroups(SIGHUP);
    std::vector<pid_t> job;
    if (foreground > 0 && foreground != pid_) {
        job.push_back(foreground);
    }
    scheduleKill(pid_, terminalPath_, std::move(job), grace);
}

bool PtyProcess::endForegroundJob(std::chrono::milliseconds grace) {
    const pid_t foreground = foregroundProcessGroup();
    if (foreground <= 0 || foreground == pid_) {
        return false;
    }
    ::kill(-foreground, SIGTERM);
    // A stopped job acts on the signal only once it runs again.
    ::kill(-foreground, SIGCONT);
    scheduleKill(pid_, QString(), {foreground}, grace);
    return true;
}

void PtyProcess::settleTerminations(std::chrono::milliseconds longest) {
    const auto giveUp = Clock::now() + longest;
    for (;;) {
        settleDue(false);
        if (forgetEnded()) {
            return;
        }
        std::optional<Clock::time_point> next;
        {
            QMutexLocker locker(&pendingKillsLock);
            for (const PendingKill &kill : pendingKills) {
                next = next ? std::min(*next, kill.at) : kill.at;
            }
        }
        if (!next) {
            return;
        }
        if (Clock::now() >= giveUp) {
            settleDue(true);
            return;
        }
        // Whatever is left of a session may end by itself before its grace
        // has passed; looked at again shortly.
        std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(20), *next - Clock::now()));
    }
}

void PtyProcess::childEnded() {
    if (!isRunning()) {
        return;
    }
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        if (errno != ECHILD) {
            return;
        }
    } else if (info.si_pid == 0) {
        return; // not yet
    }
    // What the process printed last is drawn before its exit is reported:
    // what the reader thread holds, then what is left in the terminal, read
    // here; the reader goes on afterwards for what may still come (a job
    // left running in the background).
    const bool reading = reader_ != nullptr;
    if (reader_) {
        reader_->stop();
        bool ended = false;
        const QByteArray rest = reader_->take(&ended);
        reader_.reset();
        readEnded_ = readEnded_ || ended;
        deliver(rest);
    }
    for (int i = 0; i < 64 && master_ >= 0 && !readEnded_; ++i) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(master_, &set);
        struct timeval none {};
        if (::select(master_ + 1, &set, nullptr, nullptr, &none) <= 0) {
            break;
        }
        readAvailable();
    }
    if (reading && master_ >= 0 && !readEnded_) {
        startReader();
    }
    if (terminating_) {
        // The unreaped leader still holds the group id, so this cannot hit
        // an unrelated group: end whatever of its own group ignored the
        // hang-up. The session's other groups get their grace.
        ::kill(-pid_, SIGKILL);
    }
    int status = 0;
    const pid_t reaped = ::waitpid(pid_, &status, WNOHANG);
    const int code = reaped == pid_ ? exitCodeOf(status) : -1;

    // Called from their own signals: deleted once control is back in the loop.
    if (exitNotifier_) {
        exitNotifier_->setEnabled(false);
        exitNotifier_->deleteLater();
        exitNotifier_ = nullptr;
    }
    if (exitPoll_) {
        exitPoll_->stop();
        exitPoll_->deleteLater();
        exitPoll_ = nullptr;
    }
    if (pidfd_ >= 0) {
        ::close(pidfd_);
        pidfd_ = -1;
    }
    pid_ = 0;
    terminating_ = false;
    pending_.clear();
    if (writeNotifier_) {
        writeNotifier_->setEnabled(false);
    }
    emit exited(code);
}

} // namespace korvane
