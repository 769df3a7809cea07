#include "Services/ProcessRunner.h"

#include "Services/ProcFS.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace korvane {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kDefaultSearchPath = "/usr/local/bin:/usr/bin:/bin";

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor() { reset(); }
    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Descriptor read;
    Descriptor write;
    bool open() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return false;
        }
        read.reset(fds[0]);
        write.reset(fds[1]);
        return true;
    }
};

void setNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// A descriptor that becomes readable when the child ends; -1 where the kernel
// offers none, and the loop then polls on a short tick instead.
int openExitDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    Q_UNUSED(pid);
    return -1;
#endif
}

// Writing to a pipe whose reader has gone raises SIGPIPE, which would end the
// whole application; keep it blocked on this thread for the write and drop a
// signal that arrived meanwhile.
ssize_t writeWithoutSigpipe(int fd, const char *data, size_t size) {
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
    const ssize_t written = ::write(fd, data, size);
    const int savedErrno = errno;
    if (written < 0 && errno == EPIPE && !wasPending) {
        const timespec zero{0, 0};
        while (sigtimedwait(&pipeOnly, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = savedErrno;
    return written;
}

std::vector<QByteArray> toNative(const QStringList &list) {
    std::vector<QByteArray> native;
    native.reserve(static_cast<size_t>(list.size()));
    for (const QString &item : list) {
        native.push_back(item.toLocal8Bit());
    }
    return native;
}

std::vector<char *> pointers(std::vector<QByteArray> &strings) {
    std::vector<char *> result;
    result.reserve(strings.size() + 1);
    for (QByteArray &s : strings) {
        result.push_back(s.data());
    }
    result.push_back(nullptr);
    return result;
}

QString searchPathFor(const ProcessRequest &request) {
    if (request.environment) {
        // The last PATH entry wins, as it does for getenv() in most programs.
        QString path;
        bool found = false;
        for (const QString &entry : *request.environment) {
            if (entry.startsWith(QLatin1String("PATH="))) {
                path = entry.mid(5);
                found = true;
            }
        }
        return found ? path : QString::fromLatin1(kDefaultSearchPath);
    }
    const QString inherited = qEnvironmentVariable("PATH");
    return inherited.isEmpty() && !qEnvironmentVariableIsSet("PATH") ? QString::fromLatin1(kDefaultSearchPath)
                                                                    : inherited;
}

ProcessResult failedToStart(const QString &why) {
    ProcessResult result;
    result.outcome = ProcessResult::Outcome::FailedToStart;
    result.failure = why;
    return result;
}

bool readAvailable(Descriptor &fd, QByteArray &into) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got > 0) {
            into.append(buffer, got);
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;
        }
        fd.reset();  // end of file or a read error: the stream is done
        return false;
    }
}

int millisecondsUntil(Clock::time_point when, Clock::time_point now) {
    if (when <= now) {
        return 0;
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(when - now).count();
    return static_cast<int>(std::min<long long>(ms, 60'000));
}

// Whether anything but the (exited, unreaped) leader still runs in the
// group; ended orphans waiting to be reaped by init do not count.
bool groupHasOtherMembers(pid_t leader) {
    const QList<procfs::ProcessEntry> members = procfs::processGroupMembers(leader);
    return std::any_of(members.begin(), members.end(), [leader](const procfs::ProcessEntry &member) {
        return member.pid != leader && !member.hasEnded();
    });
}

} // namespace

std::optional<QString> ProcessRunner::findExecutable(const QString &name, const QString &searchPath) {
    if (name.isEmpty() || name.contains(u'/')) {
        return std::nullopt;
    }
    for (const QString &folder : searchPath.split(u':')) {
        // An empty entry would mean the current folder; a program is never
        // picked up from wherever we happen to be.
        if (folder.isEmpty()) {
            continue;
        }
        const QString candidate = folder + u'/' + name;
        const QFileInfo info(candidate);
        if (info.isFile() && ::access(QFile::encodeName(candidate).constData(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

ProcessResult ProcessRunner::run(const ProcessRequest &request, const ProcessCancelToken *cancel,
                                 const std::function<void(const std::shared_ptr<ProcessHandle> &)> &onStarted) {
    if (cancel && cancel->isCancelled()) {
        ProcessResult result;
        result.outcome = ProcessResult::Outcome::Cancelled;
        result.failure = QStringLiteral("Cancelled before it started");
        return result;
    }
    if (request.program.isEmpty() || request.program.contains(QChar(0))) {
        return failedToStart(QStringLiteral("No program to run"));
    }
    if (!request.workingDirectory.isEmpty() && !QFileInfo(request.workingDirectory).isDir()) {
        return failedToStart(QStringLiteral("The folder %1 does not exist").arg(request.workingDirectory));
    }
    QString executable = request.program;
    if (!executable.contains(u'/')) {
        const auto found = findExecutable(executable, searchPathFor(request));
        if (!found) {
            return failedToStart(QStringLiteral("%1 was not found on the search path").arg(request.program));
        }
        executable = *found;
    }

    Pipe input, output, error;
    if (!output.open() || !error.open() || (!request.standardInput.isEmpty() && !input.open())) {
        return failedToStart(QStringLiteral("Could not create pipes: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input.read.isOpen()) {
        posix_spawn_file_actions_adddup2(&actions, input.read.get(), STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, output.write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, error.write.get(), STDERR_FILENO);
    const QByteArray nativeFolder = QFile::encodeName(request.workingDirectory);
    if (!request.workingDirectory.isEmpty()) {
        posix_spawn_file_actions_addchdir_np(&actions, nativeFolder.constData());
    }

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own process group, so a timeout can end everything it started; no
    // blocked signals and default dispositions, whatever ours are.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    sigset_t allSignals;
    sigfillset(&allSignals);
    posix_spawnattr_setsigdefault(&attributes, &allSignals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    QStringList argumentList{request.program};
    argumentList += request.arguments;
    std::vector<QByteArray> nativeArguments = toNative(argumentList);
    std::vector<char *> argv = pointers(nativeArguments);
    std::vector<QByteArray> nativeEnvironment;
    std::vector<char *> envp;
    if (request.environment) {
        nativeEnvironment = toNative(*request.environment);
        envp = pointers(nativeEnvironment);
    }
    const QByteArray nativeExecutable = QFile::encodeName(executable);

    pid_t pid = 0;
    const int spawnError = ::posix_spawn(&pid, nativeExecutable.constData(), &actions, &attributes, argv.data(),
                                         request.environment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawnError != 0) {
        return failedToStart(QStringLiteral("Could not start %1: %2")
                                 .arg(executable, QString::fromLocal8Bit(std::strerror(spawnError))));
    }

    auto handle = std::make_shared<ProcessHandle>(pid);
    // The child holds its own copies now.
    input.read.reset();
    output.write.reset();
    error.write.reset();
    setNonBlocking(output.read.get());
    setNonBlocking(error.read.get());
    if (input.write.isOpen()) {
        setNonBlocking(input.write.get());
    }
    if (onStarted) {
        onStarted(handle);
    }

    ProcessResult result;
    result.pid = pid;
    Descriptor exitDescriptor(openExitDescriptor(pid));
    qsizetype inputWritten = 0;

    enum class Phase { Running, Terminating, Draining };
    Phase phase = Phase::Running;
    bool exited = false;
    const auto started = Clock::now();
    const std::optional<Clock::time_point> deadline =
        request.timeout ? std::optional<Clock::time_point>(started + *request.timeout) : std::nullopt;
    Clock::time_point phaseEnd = Clock::time_point::max();
    std::optional<ProcessResult::Outcome> stopReason;

    auto beginDraining = [&](Clock::time_point now) {
        phase = Phase::Draining;
        phaseEnd = now + request.outputDrain;
        if (deadline && !stopReason) {
            phaseEnd = std::min(phaseEnd, std::max(*deadline, now));
        }
    };

    for (;;) {
        const auto now = Clock::now();
        if (!exited) {
            exited = handle->hasExited();
        }

        if (phase == Phase::Running) {
            if (exited) {
                beginDraining(now);
            } else if ((cancel && cancel->isCancelled()) || (deadline && now >= *deadline)) {
                stopReason = (cancel && cancel->isCancelled()) ? ProcessResult::Outcome::Cancelled
                                                               : ProcessResult::Outcome::TimedOut;
                handle->signalGroup(SIGTERM);
                phase = Phase::Terminating;
                phaseEnd = now + request.killGrace;
            }
        }
        if (phase == Phase::Terminating) {
            // The child's unreaped zombie keeps the group id ours, so the
            // group may be signalled until we reap it below.
            if (exited && !groupHasOtherMembers(pid)) {
                beginDraining(now);
            } else if (now >= phaseEnd) {
                handle->signalGroup(SIGKILL);
                beginDraining(now);
            }
        }
        if (phase == Phase::Draining && ((!output.read.isOpen() && !error.read.isOpen()) || now >= phaseEnd)) {
            break;
        }

        std::vector<pollfd> fds;
        enum Role { Out, Err, In, Exit, Cancel };
        std::vector<Role> roles;
        auto watch = [&](int fd, short events, Role role) {
            fds.push_back(pollfd{fd, events, 0});
            roles.push_back(role);
        };
        if (output.read.isOpen()) {
            watch(output.read.get(), POLLIN, Out);
        }
        if (error.read.isOpen()) {
            watch(error.read.get(), POLLIN, Err);
        }
        if (input.write.isOpen()) {
            watch(input.write.get(), POLLOUT, In);
        }
        if (!exited && exitDescriptor.isOpen()) {
            watch(exitDescriptor.get(), POLLIN, Exit);
        }
        if (phase == Phase::Running && cancel && cancel->wakeDescriptor() >= 0) {
            watch(cancel->wakeDescriptor(), POLLIN, Cancel);
        }

        Clock::time_point wakeAt = phaseEnd;
        if (phase == Phase::Running && deadline) {
            wakeAt = std::min(wakeAt, *deadline);
        }
        int timeoutMs = wakeAt == Clock::time_point::max() ? 60'000 : millisecondsUntil(wakeAt, now);
        const bool needsTick = (!exited && !exitDescriptor.isOpen()) || phase == Phase::Terminating ||
                               (phase == Phase::Running && cancel && cancel->wakeDescriptor() < 0);
        if (needsTick) {
            timeoutMs = std::min(timeoutMs, 20);
        }

        const int ready = ::poll(fds.data(), static_cast<nfds_t>(fds.size()), timeoutMs);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            switch (roles[i]) {
            case Out:
                readAvailable(output.read, result.standardOutput);
                break;
            case Err:
                readAvailable(error.read, result.standardError);
                break;
            case In: {
                if (fds[i].revents & (POLLERR | POLLHUP)) {
                    input.write.reset();  // the child closed its end
                    break;
                }
                const ssize_t written =
                    writeWithoutSigpipe(input.write.get(), request.standardInput.constData() + inputWritten,
                                        static_cast<size_t>(request.standardInput.size() - inputWritten));
                if (written > 0) {
                    inputWritten += written;
                } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
                    input.write.reset();
                }
                if (inputWritten >= request.standardInput.size()) {
                    input.write.reset();
                }
                break;
            }
            case Exit:
            case Cancel:
                break;  // looked at on the next turn
            }
        }
    }

    // Whatever still holds the pipes no longer matters to us.
    output.read.reset();
    error.read.reset();
    input.write.reset();
    if (!exited && !stopReason) {
        // Cannot happen with the phases above, but never leave a child behind.
        handle->signalGroup(SIGKILL);
    }
    const int status = handle->reap(true).value_or(-1);

    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
        result.outcome = ProcessResult::Outcome::Exited;
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
        result.outcome = ProcessResult::Outcome::Signalled;
    }
    if (stopReason) {
        result.outcome = *stopReason;
        const auto seconds = std::chrono::duration<double>(request.timeout.value_or(std::chrono::milliseconds(0))).count();
        result.failure = *stopReason == ProcessResult::Outcome::TimedOut
                             ? QStringLiteral("Timed out after %1 s").arg(seconds)
                             : QStringLiteral("Cancelled");
    }
    return result;
}

} // namespace korvane
