#include "Services/ClaudeRunner.h"

#include "Services/AgentToolPlaces.h"
#include "Services/CLIManager.h"
#include "Services/ProcessCancelToken.h"
#include "Services/ProcessRunner.h"
#include "Services/RuntimeDirectory.h"
#include "Services/Text.h"
#include "Services/Utf8.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPromise>
#include <QThreadPool>

#include <cmath>

namespace korvane {

namespace {

// Model calls block a thread each for as long as the tool runs (minutes), so
// they get a pool of their own instead of starving the global one. It is
// never destroyed: at exit nothing must wait for a run still in flight.
QThreadPool &modelCallPool() {
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(64);
        return created;
    }();
    return *pool;
}

std::chrono::milliseconds deadlineFor(double timeoutSeconds) {
    if (!(timeoutSeconds > 0)) { // also NaN
        return std::chrono::milliseconds(0);
    }
    // A day is beyond any wait a model call is given.
    return std::chrono::milliseconds(static_cast<qint64>(std::min(timeoutSeconds, 86400.0) * 1000.0));
}

// Far beyond any reply a model gives, and a fixed cost for a tool that
// prints without end. A reply is read from its beginning, so one that
// overflowed this is not read at all.
constexpr qsizetype kLongestReplyBytes = 16 * 1024 * 1024;

QString timedOutReply(double timeoutSeconds) {
    const double whole = std::isfinite(timeoutSeconds) ? std::trunc(timeoutSeconds) : 0.0;
    return QStringLiteral("(timed out after %1s)").arg(static_cast<qint64>(whole));
}

} // namespace

// Everything one run needs, copied when it is asked for.
struct ClaudeRunner::Call {
    CLIProvider provider;
    QString binaryPath;
    Identity identity = Identity::Known;
    QString featureLabel;
    BrainActivityListener onActivity;
    Timing timing;
    std::shared_ptr<ProcessCancelToken> cancel;
    QString prompt;
    std::optional<QString> workingDirectory;
    int maxTurns = 0;
    bool allowTools = false;
    double timeoutSeconds = 0;
    bool onlyReadTool = false;
};

ClaudeRunner::ClaudeRunner(CLIProvider provider, const std::optional<QString> &path, Identity identity)
    : provider_(std::move(provider)), binaryPath_(path ? *path : findBinary(provider_)), identity_(identity),
      cancel_(std::make_shared<ProcessCancelToken>()) {}

ClaudeRunner::~ClaudeRunner() = default;

QString ClaudeRunner::featureLabel() const {
    QMutexLocker lock(&mutex_);
    return featureLabel_;
}

void ClaudeRunner::setFeatureLabel(const QString &label) {
    QMutexLocker lock(&mutex_);
    featureLabel_ = label;
}

BrainActivityListener ClaudeRunner::onActivity() const {
    QMutexLocker lock(&mutex_);
    return onActivity_;
}

void ClaudeRunner::setOnActivity(BrainActivityListener listener) {
    QMutexLocker lock(&mutex_);
    onActivity_ = std::move(listener);
}

void ClaudeRunner::setTiming(Timing timing) {
    QMutexLocker lock(&mutex_);
    timing_ = timing;
}

void ClaudeRunner::cancelAll() {
    QMutexLocker lock(&mutex_);
    cancel_->cancel();
}

void ClaudeRunner::clearCancellation() {
    QMutexLocker lock(&mutex_);
    // A token still live is shared by calls in flight: replacing it would
    // put them out of reach of the next cancelAll().
    if (cancel_->isCancelled()) {
        cancel_ = std::make_shared<ProcessCancelToken>();
    }
}

bool ClaudeRunner::waitForRunsToEnd(std::chrono::milliseconds longest) {
    return modelCallPool().waitForDone(static_cast<int>(longest.count()));
}

QStringList ClaudeRunner::arguments(const CLIProvider &provider, const QString &prompt, int maxTurns, bool allowTools,
                                    bool onlyReadTool) {
    QString cleanPrompt = prompt;
    cleanPrompt.remove(QChar(0));
    QStringList arguments{provider.promptFlag, cleanPrompt};
    if (provider.maxTurnsFlag) {
        arguments << *provider.maxTurnsFlag << QString::number(maxTurns);
    }
    if (onlyReadTool) {
        if (provider.readOnlyToolArgs) {
            arguments << *provider.readOnlyToolArgs;
        }
    } else if (allowTools && provider.skipPermsFlag) {
        arguments << *provider.skipPermsFlag;
    }
    if (provider.jsonOutputArgs) {
        arguments << *provider.jsonOutputArgs;
    }
    return arguments;
}

QFuture<std::optional<QString>> ClaudeRunner::run(const QString &prompt, const std::optional<QString> &workingDirectory,
                                                  int maxTurns, bool allowTools, double timeoutSeconds,
                                                  bool onlyReadTool) {
    Call call;
    call.provider = provider_;
    call.binaryPath = binaryPath_;
    call.identity = identity_;
    {
        QMutexLocker lock(&mutex_);
        call.featureLabel = featureLabel_;
        call.onActivity = onActivity_;
        call.timing = timing_;
        call.cancel = cancel_;
    }
    call.prompt = prompt;
    call.workingDirectory = workingDirectory;
    call.maxTurns = maxTurns;
    call.allowTools = allowTools;
    call.timeoutSeconds = timeoutSeconds;
    call.onlyReadTool = onlyReadTool;

    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    QFuture<std::optional<QString>> future = promise->future();
    promise->start();
    modelCallPool().start([promise, call = std::move(call)] {
        promise->addResult(execute(call));
        promise->finish();
    });
    return future;
}

std::optional<QString> ClaudeRunner::execute(const Call &call) {
    if (!isRunnableBinary(call.binaryPath) || call.binaryPath.contains(QChar(0))) {
        return std::nullopt;
    }
    // A tool that cannot be held to reading would run with whatever it
    // allows by default.
    if (call.onlyReadTool && !call.provider.readOnlyToolArgs) {
        return std::nullopt;
    }
    // Without a folder of its own a run works in our private one: a shared
    // folder holds whatever anyone put there for the tool to pick up. The
    // tool is told to trust the folder it works in, so that is never the
    // home or a folder holding it.
    const auto usable = [](const std::optional<QString> &path) {
        return path && !path->contains(QChar(0)) && QFileInfo(*path).isDir();
    };
    if (call.workingDirectory && !usable(call.workingDirectory)) {
        return std::nullopt;
    }
    const bool ownFolder = call.workingDirectory && mayRunIn(*call.workingDirectory, QDir::homePath());
    const std::optional<QString> folder = ownFolder ? call.workingDirectory : runtimeDirectory();
    if (!usable(folder)) {
        return std::nullopt;
    }

    ProcessRequest request;
    request.program = call.binaryPath;
    request.arguments = arguments(call.provider, call.prompt, call.maxTurns, call.allowTools, call.onlyReadTool);
    request.arguments << call.provider.headlessTrustArgs;
    request.workingDirectory = *folder;
    request.timeout = deadlineFor(call.timeoutSeconds);
    request.killGrace = call.timing.killGrace;
    request.outputDrain = call.timing.outputDrain;
    request.endLeftoversAfterExit = true;
    request.keptOutputBytes = kLongestReplyBytes;

    BrainConsole &console = BrainConsole::shared();
    const QDateTime startedAt = QDateTime::currentDateTimeUtc();

    // The kernel refuses a longer single argument; say so in the log rather
    // than leave the caller wondering why nothing came back.
    const qsizetype promptBytes = request.arguments.at(1).toUtf8().size();
    if (promptBytes > kMaxPromptBytes && !call.cancel->isCancelled()) {
        const QString why = QStringLiteral("(not run: the prompt is %1 bytes, over the %2-byte limit of one "
                                           "command-line argument)")
                                .arg(promptBytes)
                                .arg(kMaxPromptBytes);
        qWarning("Model call not run: the prompt is %lld bytes, over the %lld-byte argument limit",
                 static_cast<long long>(promptBytes), static_cast<long long>(kMaxPromptBytes));
        const QUuid id = console.begin(call.featureLabel, call.prompt, std::nullopt, startedAt);
        console.finish(id, why, false, std::nullopt, QDateTime::currentDateTimeUtc());
        return std::nullopt;
    }

    std::optional<QUuid> callID;
    if (call.identity == Identity::StillChecking) {
        // The user's first install of the tool, still to say that it is the
        // tool: the call waits for it, in the log meanwhile, and runs no
        // other install of the same name.
        callID = console.begin(call.featureLabel, call.prompt, std::nullopt, startedAt);
        const std::chrono::milliseconds wait =
            std::min<std::chrono::milliseconds>(deadlineFor(call.timeoutSeconds), kLongestIdentityWait);
        if (call.cancel->isCancelled() || !CLIManager().confirmsIdentity(call.binaryPath, call.provider, wait)) {
            console.finish(
                *callID,
                QStringLiteral("(not run: %1 did not say it is %2 in time)").arg(call.binaryPath, call.provider.name),
                false, std::nullopt, QDateTime::currentDateTimeUtc());
            return std::nullopt;
        }
    }
    bool launched = false;
    const ProcessResult result =
        ProcessRunner::run(request, call.cancel.get(), [&](const std::shared_ptr<ProcessHandle> &handle) {
            const auto pid = static_cast<qint32>(handle->pid());
            if (call.onActivity) {
                call.onActivity(BrainActivity::started(pid));
            }
            launched = true;
            if (!callID) {
                callID = console.begin(call.featureLabel, call.prompt, pid, startedAt);
            }
        });
    if (!launched) {
        // Refused before launch (cancelled, or the launch failed): no trace
        // in the log, as the tool never ran, beyond a wait already shown.
        if (result.outcome == ProcessResult::Outcome::FailedToStart) {
            qWarning("Model call not run: %s", qUtf8Printable(result.failure));
        }
        if (callID) {
            console.finish(*callID, QStringLiteral("(not run)"), false, std::nullopt, QDateTime::currentDateTimeUtc());
        }
        return std::nullopt;
    }

    using Outcome = ProcessResult::Outcome;
    if (result.outcome == Outcome::TimedOut || result.outcome == Outcome::Cancelled) {
        if (call.onActivity) {
            call.onActivity(BrainActivity::exited(false));
        }
        console.finish(*callID, timedOutReply(call.timeoutSeconds), false, std::nullopt,
                       QDateTime::currentDateTimeUtc());
        return std::nullopt;
    }

    if (result.droppedOutputBytes > 0) {
        if (call.onActivity) {
            call.onActivity(BrainActivity::exited(false));
        }
        console.finish(*callID, QStringLiteral("(reply over %1 bytes, not read)").arg(kLongestReplyBytes), false,
                       std::nullopt, QDateTime::currentDateTimeUtc());
        return std::nullopt;
    }

    std::optional<QString> text = utf8::decodeStrict(result.standardOutput);
    if (text) {
        text = text::trimmedWhitespace(*text);
    }
    std::optional<BrainUsage> usage;
    if (call.provider.jsonOutputArgs) {
        Unwrapped unwrapped = unwrapJSONResult(text);
        text = std::move(unwrapped.text);
        usage = unwrapped.usage;
    }
    const bool hasReply = text && !text->isEmpty();
    const bool ok = result.outcome == Outcome::Exited && result.exitCode == 0 && hasReply;
    if (call.onActivity) {
        call.onActivity(BrainActivity::exited(ok));
    }
    console.finish(*callID, text, ok, usage, QDateTime::currentDateTimeUtc());
    return hasReply ? text : std::nullopt;
}

bool ClaudeRunner::isRunnableBinary(const QString &path) {
    return ProcessRunner::isExecutableFile(path);
}

bool ClaudeRunner::mayRunIn(const QString &folder, const QString &home) {
    const auto resolved = [](const QString &path) {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
    };
    const QString place = resolved(folder);
    const QString homePlace = resolved(home);
    if (place.isEmpty() || place == u"/" || place == homePlace) {
        return false;
    }
    return !homePlace.startsWith(place + u'/');
}

QString ClaudeRunner::findBinary(const CLIProvider &provider) {
    const AgentToolPlaces places = AgentToolPlaces::current();
    QStringList searched;
    for (const QString &directory : places.searchPath) {
        searched.append(QDir::cleanPath(directory + u'/' + provider.binary));
    }
    searched.append(provider.candidatePaths());
    for (const QString &candidate : std::as_const(searched)) {
        if (const QString placed = places.placeOf(candidate); isRunnableBinary(placed)) {
            return placed;
        }
    }
    return {};
}

} // namespace korvane
