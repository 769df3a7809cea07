#include "Services/ProcessRunner.h"

#include "Services/CappedByteBuffer.h"
#include "Services/ChildStart.h"
#include "Services/ProcFS.h"
#include "Services/ProcessGroupReaper.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <variant>
#include <vector>

extern char **environ;

namespace korvane {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kDefaultSearchPath = "/usr/local/bin:/usr/bin:/bin";

// At the application's exit a run gets at most this long between SIGTERM and
// SIGKILL, whatever its own grace: the quit waits for it.
constexpr std::chrono::milliseconds kQuitKillGrace{300};

// Cancelled once, when the application exits; never destroyed, so a worker
// thread still running at exit can look at it.
ProcessCancelToken &quitToken() {
    static ProcessCancelToken *token = new ProcessCancelToken;
    return *token;
}

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    Descriptor(Descriptor &&other) noexcept : fd_(other.release()) {}
    Descriptor &operator=(Descriptor &&other) noexcept {
        reset(other.release());
        return *this;
    }
    ~Descriptor() { reset(); }
    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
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
        // The first PATH entry, the one getenv() finds in the child.
        for (const QString &entry : *request.environment) {
            if (entry.startsWith(QLatin1String("PATH="))) {
                return entry.mid(5);
            }
        }
        return QString::fromLatin1(kDefaultSearchPath);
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

// What one output stream has said: all of it, or only its newest part when
// the request bounds it, counting what fell off the front.
class StreamCapture {
public:
    explicit StreamCapture(std::optional<qsizetype> keptBytes)
        : kept_(keptBytes ? std::max<qsizetype>(*keptBytes, 0) : std::numeric_limits<qsizetype>::max()) {}

    void append(QByteArrayView bytes) {
        kept_.append(bytes);
        total_ += bytes.size();
    }

    QByteArray take(qint64 &dropped) {
        dropped = total_ - kept_.size();
        return kept_.takeBytes();
    }

private:
    CappedByteBuffer kept_;
    qint64 total_ = 0;
};

// Reads what the pipe holds, at most a few buffers at a time so that a child
// writing without pause cannot starve the other stream or the deadline.
void readAvailable(Descriptor &fd, StreamCapture &into) {
    char buffer[65536];
    for (int round = 0; round < 16; ++round) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got > 0) {
            into.append(QByteArrayView(buffer, got));
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        fd.reset(); // end of file or a read error: the stream is done
        return;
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

bool holdsNul(const QStringList &list) {
    return std::any_of(list.begin(), list.end(), [](const QString &item) { return item.contains(QChar(0)); });
}

std::optional<QString> requestProblem(const ProcessRequest &request) {
    if (request.program.isEmpty()) {
        return QStringLiteral("No program to run");
    }
    // A NUL would silently cut the text short on its way to the child.
    if (request.program.contains(QChar(0)) || request.workingDirectory.contains(QChar(0)) ||
        holdsNul(request.arguments) || (request.environment && holdsNul(*request.environment))) {
        return QStringLiteral("The command for %1 holds a NUL character").arg(request.program);
    }
    if (!request.workingDirectory.isEmpty() && !QFileInfo(request.workingDirectory).isDir()) {
        return QStringLiteral("The folder %1 does not exist").arg(request.workingDirectory);
    }
    return std::nullopt;
}

// The path of the program to start; nothing, with the reason in `failure`,
// when the request cannot be run.
std::optional<QString> checkedExecutable(const ProcessRequest &request, QString *failure) {
    if (const auto problem = requestProblem(request)) {
        *failure = *problem;
        return std::nullopt;
    }
    if (request.program.contains(u'/')) {
        return request.program;
    }
    const auto found = ProcessRunner::findExecutable(request.program, searchPathFor(request));
    if (!found) {
        *failure = QStringLiteral("%1 was not found on the search path").arg(request.program);
    }
    return found;
}

struct SpawnedChild {
    pid_t pid = 0;
    Descriptor input;  // our end of its standard input, when there is data
    Descriptor output; // our ends of its standard output and error
    Descriptor error;
};

// Everything the child needs, prepared before it starts: it may make only
// async-signal-safe calls.
struct ChildPlan {
    const char *executable = nullptr;
    char *const *argv = nullptr;
    char *const *envp = nullptr;
    const char *folder = nullptr; // nullptr: stay where we are
    int input = -1;               // -1: /dev/null
    int output = -1;
    int error = -1;
    int report = -1; // where the child writes errno when it fails
    pid_t parent = 0;
    bool detached = false;
};

// Puts `fd` at `stream`, open across exec.
bool placeStream(int fd, int stream) {
    if (fd == stream) {
        return ::fcntl(fd, F_SETFD, 0) == 0;
    }
    return ::dup2(fd, stream) == stream;
}

// Closes every descriptor from `from` on but `keep`.
void closeDescriptorsFrom(int from, int keep) {
    const auto closeRange = [](int first, int last) {
        if (first <= last && ::syscall(SYS_close_range, unsigned(first), unsigned(last), 0u) != 0) {
            for (int fd = first; fd <= last && fd < 65536; ++fd) {
                ::close(fd);
            }
        }
    };
    closeRange(from, keep - 1);
    closeRange(keep + 1, INT_MAX);
}

[[noreturn]] void failInChild(int report) {
    const int error = errno;
    [[maybe_unused]] auto written = ::write(report, &error, sizeof error);
    ::_exit(127);
}

// Opens /dev/null at `fd` unless `fd` is a descriptor already.
bool orNullDevice(int &fd, int flags) {
    if (fd < 0) {
        fd = ::open("/dev/null", flags | O_CLOEXEC);
    }
    return fd >= 0;
}

[[noreturn]] void runChild(const ChildPlan &plan) {
    if (plan.detached) {
        // A grandchild in a session of its own: it outlives the application,
        // and init reaps it.
        const pid_t middle = ::fork();
        if (middle < 0) {
            failInChild(plan.report);
        }
        if (middle > 0) {
            ::_exit(0);
        }
        ::setsid();
    } else {
        // Its own process group, so a timeout can end everything it started.
        ::setpgid(0, 0);
        // Killed with the application, however that ends; an application
        // that ended before this line leaves the child to init, so it checks.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != plan.parent) {
            ::_exit(127);
        }
    }
    // No blocked signals and default dispositions, whatever ours are.
    restoreDefaultSignals();

    int input = plan.input;
    int output = plan.output;
    int error = plan.error;
    if (!orNullDevice(input, O_RDONLY) || !orNullDevice(output, O_WRONLY) || !orNullDevice(error, O_WRONLY)) {
        failInChild(plan.report);
    }
    if (!placeStream(input, STDIN_FILENO) || !placeStream(output, STDOUT_FILENO) ||
        !placeStream(error, STDERR_FILENO)) {
        failInChild(plan.report);
    }
    // Nothing the application holds open (terminals, sockets, other
    // children's pipes) reaches the child.
    closeDescriptorsFrom(STDERR_FILENO + 1, plan.report);
    if (plan.folder && ::chdir(plan.folder) != 0) {
        failInChild(plan.report);
    }
    ::execve(plan.executable, plan.argv, plan.envp);
    failInChild(plan.report);
}

// Starts the child with its pipes; the text says why when it cannot. A
// detached child gets /dev/null for its streams and is not ours to wait for:
// the pid returned is the one of the process that started it, already gone.
std::variant<SpawnedChild, QString> spawnChild(const ProcessRequest &request, const QString &executable,
                                               bool detached = false) {
    Pipe input, output, error, report;
    if (!report.open() || (!detached && (!output.open() || (!request.mergeStandardError && !error.open()) ||
                                         (!request.standardInput.isEmpty() && !input.open())))) {
        return QStringLiteral("Could not create pipes: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    }

    std::vector<QByteArray> nativeArguments = toNative(QStringList{request.program} + request.arguments);
    std::vector<char *> argv = pointers(nativeArguments);
    std::vector<QByteArray> nativeEnvironment;
    std::vector<char *> envp;
    if (request.environment) {
        nativeEnvironment = toNative(*request.environment);
        envp = pointers(nativeEnvironment);
    }
    const QByteArray nativeExecutable = QFile::encodeName(executable);
    const QByteArray nativeFolder = QFile::encodeName(request.workingDirectory);

    ChildPlan plan;
    plan.executable = nativeExecutable.constData();
    plan.argv = argv.data();
    plan.envp = request.environment ? envp.data() : environ;
    plan.folder = request.workingDirectory.isEmpty() ? nullptr : nativeFolder.constData();
    plan.input = input.read.isOpen() ? input.read.get() : -1;
    plan.output = output.write.isOpen() ? output.write.get() : -1;
    plan.error = request.mergeStandardError ? plan.output : (error.write.isOpen() ? error.write.get() : -1);
    plan.report = report.write.get();
    plan.parent = ::getpid();
    plan.detached = detached;

    SpawnedChild child;
    // A detached child forks again, which a child sharing our memory must
    // not do.
    child.pid = detached ? ::fork()
                         : startChildSharingMemory(
                               [](void *planned) -> int { runChild(*static_cast<const ChildPlan *>(planned)); }, &plan);
    if (child.pid < 0) {
        return QStringLiteral("Could not start %1: %2").arg(executable, QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (child.pid == 0) {
        runChild(plan);
    }
    if (!detached) {
        // The group is set on both sides, so it is in place whichever runs
        // first.
        ::setpgid(child.pid, child.pid);
    }
    // The report pipe closes at the child's exec; before that it says why
    // the child could not get there.
    report.write.reset();
    int childErrno = 0;
    ssize_t got = -1;
    do {
        got = ::read(report.read.get(), &childErrno, sizeof childErrno);
    } while (got < 0 && errno == EINTR);
    if (got == sizeof childErrno || detached) {
        ::waitpid(child.pid, nullptr, 0);
    }
    if (got == sizeof childErrno) {
        return QStringLiteral("Could not start %1: %2")
            .arg(executable, QString::fromLocal8Bit(std::strerror(childErrno)));
    }
    // The child holds its own copies of the other ends now.
    for (Descriptor *fd : {&input.write, &output.read, &error.read}) {
        if (fd->isOpen()) {
            setNonBlocking(fd->get());
        }
    }
    child.input.reset(input.write.release());
    child.output.reset(output.read.release());
    child.error.reset(error.read.release());
    return child;
}

// Watches one started child to its end: feeds its input, collects its
// output, and ends its group at the deadline or on cancel.
//
//   Running      until the child exits (then Draining), or the deadline or a
//                cancel (SIGTERM to the group, then Terminating);
//   Terminating  until the group is empty (Draining), or the grace passes
//                (SIGKILL to the group, then Draining);
//   Draining     until both output pipes are closed, or the drain time
//                passes while something left behind holds them open.
class Supervision {
public:
    Supervision(const ProcessRequest &request, const ProcessCancelToken *cancel, SpawnedChild &child,
                std::shared_ptr<ProcessHandle> handle)
        : request_(request), cancel_(cancel), child_(child), handle_(std::move(handle)),
          exitDescriptor_(openExitDescriptor(child.pid)), output_(request.keptOutputBytes),
          error_(request.keptOutputBytes) {
        if (request.timeout) {
            deadline_ = Clock::now() + *request.timeout;
        }
    }

    ProcessResult run() {
        ProcessResult result;
        result.pid = child_.pid;
        for (;;) {
            const auto now = Clock::now();
            advance(now);
            if (phase_ == Phase::Draining &&
                ((!child_.output.isOpen() && !child_.error.isOpen()) || now >= phaseEnd_)) {
                break;
            }
            if (!pollOnce(now)) {
                break;
            }
        }
        // Take what is already in the pipes; whatever still holds them open
        // no longer matters to us.
        const bool heldOpen = child_.output.isOpen() || child_.error.isOpen();
        if (child_.output.isOpen()) {
            readAvailable(child_.output, output_);
        }
        if (child_.error.isOpen()) {
            readAvailable(child_.error, error_);
        }
        result.standardOutput = output_.take(result.droppedOutputBytes);
        result.standardError = error_.take(result.droppedErrorBytes);
        // At exit, what the child left in its group ends too, whoever holds
        // the pipes.
        if (exited_ && !stopReason_ && ((heldOpen && request_.endLeftoversAfterExit) || quitting_)) {
            endLeftovers();
        }
        child_.output.reset();
        child_.error.reset();
        child_.input.reset();
        if (!exited_ && !stopReason_) {
            // Only after a failing poll(): never leave a child behind.
            handle_->signalGroup(SIGKILL);
        }
        // Off the list while the unreaped leader still holds the number.
        ProcessGroupReaper::forget(child_.pid);
        finish(handle_->reap(true).value_or(-1), result);
        return result;
    }

private:
    enum class Phase { Running, Terminating, Draining };

    bool cancelled() const { return quitting_ || (cancel_ && cancel_->isCancelled()); }

    std::chrono::milliseconds killGrace() const {
        return quitting_ ? std::min(request_.killGrace, kQuitKillGrace) : request_.killGrace;
    }

    void advance(Clock::time_point now) {
        if (!exited_) {
            exited_ = handle_->hasExited();
        }
        const bool quitBegins = !quitting_ && quitToken().isCancelled();
        quitting_ = quitting_ || quitBegins;
        if (phase_ == Phase::Running) {
            if (exited_) {
                beginDraining(now);
            } else if (cancelled() || (deadline_ && now >= *deadline_)) {
                stopReason_ = cancelled() ? ProcessResult::Outcome::Cancelled : ProcessResult::Outcome::TimedOut;
                handle_->signalGroup(SIGTERM);
                phase_ = Phase::Terminating;
                phaseEnd_ = now + killGrace();
            }
        } else if (quitBegins && phase_ == Phase::Terminating) {
            phaseEnd_ = std::min(phaseEnd_, now + killGrace());
        }
        if (phase_ == Phase::Terminating) {
            // The child's unreaped zombie keeps the group id ours, so the
            // group may be signalled until it is reaped at the end.
            if (exited_ && !groupHasOtherMembers(child_.pid)) {
                beginDraining(now);
            } else if (now >= phaseEnd_) {
                handle_->signalGroup(SIGKILL);
                beginDraining(now);
            }
        }
        if (quitting_ && phase_ == Phase::Draining) {
            phaseEnd_ = std::min(phaseEnd_, now);
        }
    }

    // The leader is still unreaped here, so the group id cannot have been
    // handed to anyone else.
    void endLeftovers() const {
        handle_->signalGroup(SIGTERM);
        const auto killAt = Clock::now() + killGrace();
        while (groupHasOtherMembers(child_.pid)) {
            if (Clock::now() >= killAt) {
                handle_->signalGroup(SIGKILL);
                return;
            }
            ::usleep(20'000);
        }
    }

    void beginDraining(Clock::time_point now) {
        phase_ = Phase::Draining;
        phaseEnd_ = now + request_.outputDrain;
        if (deadline_ && !stopReason_) {
            phaseEnd_ = std::min(phaseEnd_, std::max(*deadline_, now));
        }
        // Nobody waits for the output of a run at exit.
        if (quitting_) {
            phaseEnd_ = now;
        }
    }

    // One wait for anything to happen; false when poll() itself fails.
    bool pollOnce(Clock::time_point now) {
        enum Role { Output, Error, Input, Exit, Cancel, Quit };
        std::vector<pollfd> fds;
        std::vector<Role> roles;
        auto watch = [&](int fd, short events, Role role) {
            fds.push_back(pollfd{fd, events, 0});
            roles.push_back(role);
        };
        if (child_.output.isOpen()) {
            watch(child_.output.get(), POLLIN, Output);
        }
        if (child_.error.isOpen()) {
            watch(child_.error.get(), POLLIN, Error);
        }
        if (child_.input.isOpen()) {
            watch(child_.input.get(), POLLOUT, Input);
        }
        if (!exited_ && exitDescriptor_.isOpen()) {
            watch(exitDescriptor_.get(), POLLIN, Exit);
        }
        const bool watchCancel = phase_ == Phase::Running && cancel_;
        if (watchCancel && cancel_->wakeDescriptor() >= 0) {
            watch(cancel_->wakeDescriptor(), POLLIN, Cancel);
        }
        // Once the quit is seen its descriptor stays readable; no longer
        // watched then.
        const bool watchQuit = !quitting_;
        if (watchQuit && quitToken().wakeDescriptor() >= 0) {
            watch(quitToken().wakeDescriptor(), POLLIN, Quit);
        }

        Clock::time_point wakeAt = phaseEnd_;
        if (phase_ == Phase::Running && deadline_) {
            wakeAt = std::min(wakeAt, *deadline_);
        }
        int timeoutMs = wakeAt == Clock::time_point::max() ? 60'000 : millisecondsUntil(wakeAt, now);
        // Some changes wake no descriptor: the group emptying, and the
        // child's end or a cancel where no descriptor could be made for them.
        const bool needsTick = phase_ == Phase::Terminating || (!exited_ && !exitDescriptor_.isOpen()) ||
                               (watchCancel && cancel_->wakeDescriptor() < 0) ||
                               (watchQuit && quitToken().wakeDescriptor() < 0);
        if (needsTick) {
            timeoutMs = std::min(timeoutMs, 20);
        }

        if (::poll(fds.data(), static_cast<nfds_t>(fds.size()), timeoutMs) < 0) {
            return errno == EINTR;
        }
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            switch (roles[i]) {
            case Output:
                readAvailable(child_.output, output_);
                break;
            case Error:
                readAvailable(child_.error, error_);
                break;
            case Input:
                feedInput(fds[i].revents);
                break;
            case Exit:
            case Cancel:
            case Quit:
                break; // looked at by advance()
            }
        }
        return true;
    }

    void feedInput(short revents) {
        if (revents & (POLLERR | POLLHUP)) {
            child_.input.reset(); // the child closed its end
            return;
        }
        const QByteArray &data = request_.standardInput;
        const ssize_t written = writeWithoutSigpipe(child_.input.get(), data.constData() + inputWritten_,
                                                    static_cast<size_t>(data.size() - inputWritten_));
        if (written > 0) {
            inputWritten_ += written;
        } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
            child_.input.reset();
            return;
        }
        if (inputWritten_ >= data.size()) {
            child_.input.reset(); // end of input for the child
        }
    }

    void finish(int status, ProcessResult &result) const {
        if (WIFEXITED(status)) {
            result.exitCode = WEXITSTATUS(status);
            result.outcome = ProcessResult::Outcome::Exited;
        } else if (WIFSIGNALED(status)) {
            result.signal = WTERMSIG(status);
            result.outcome = ProcessResult::Outcome::Signalled;
        }
        if (stopReason_ == ProcessResult::Outcome::TimedOut) {
            const double seconds = std::chrono::duration<double>(*request_.timeout).count();
            result.outcome = *stopReason_;
            result.failure = QStringLiteral("Timed out after %1 s").arg(seconds);
        } else if (stopReason_ == ProcessResult::Outcome::Cancelled) {
            result.outcome = *stopReason_;
            result.failure = QStringLiteral("Cancelled");
        }
    }

    const ProcessRequest &request_;
    const ProcessCancelToken *cancel_;
    SpawnedChild &child_;
    std::shared_ptr<ProcessHandle> handle_;
    Descriptor exitDescriptor_;
    StreamCapture output_;
    StreamCapture error_;
    std::optional<Clock::time_point> deadline_;
    Phase phase_ = Phase::Running;
    Clock::time_point phaseEnd_ = Clock::time_point::max();
    std::optional<ProcessResult::Outcome> stopReason_;
    bool exited_ = false;
    // The application is exiting (see ProcessRunner::endAllRuns).
    bool quitting_ = false;
    qsizetype inputWritten_ = 0;
};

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
        if (isExecutableFile(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

bool ProcessRunner::isExecutableFile(const QString &path) {
    return !path.isEmpty() && QFileInfo(path).isFile() && ::access(QFile::encodeName(path).constData(), X_OK) == 0;
}

void ProcessRunner::endAllRuns() {
    quitToken().cancel();
}

std::optional<QString> ProcessRunner::startDetached(const ProcessRequest &request) {
    QString problem;
    const std::optional<QString> executable = checkedExecutable(request, &problem);
    if (!executable) {
        return problem;
    }
    auto spawned = spawnChild(request, *executable, true);
    if (const QString *failure = std::get_if<QString>(&spawned)) {
        return *failure;
    }
    return std::nullopt;
}

ProcessResult ProcessRunner::run(const ProcessRequest &request, const ProcessCancelToken *cancel,
                                 const std::function<void(const std::shared_ptr<ProcessHandle> &)> &onStarted) {
    if (quitToken().isCancelled() || (cancel && cancel->isCancelled())) {
        ProcessResult result;
        result.outcome = ProcessResult::Outcome::Cancelled;
        result.failure = QStringLiteral("Cancelled before it started");
        return result;
    }
    QString problem;
    const std::optional<QString> executable = checkedExecutable(request, &problem);
    if (!executable) {
        return failedToStart(problem);
    }
    auto spawned = spawnChild(request, *executable);
    if (const QString *failure = std::get_if<QString>(&spawned)) {
        return failedToStart(*failure);
    }
    SpawnedChild &child = std::get<SpawnedChild>(spawned);
    // The child dies with us by itself; what it starts in its group is
    // ended by the reaper should we die without ending it.
    ProcessGroupReaper::watch(child.pid);
    auto handle = std::make_shared<ProcessHandle>(child.pid);
    if (onStarted) {
        onStarted(handle);
    }
    return Supervision(request, cancel, child, handle).run();
}

} // namespace korvane
