#pragma once

#include "Services/BrainActivity.h"
#include "Services/BrainConsole.h"
#include "Services/CLIProvider.h"

#include <QFuture>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace korvane {

class ProcessCancelToken;

// Runs one agent tool headless, once per call, with one prompt, and hands
// back its reply text or nothing. Every model call of the application goes
// through a runner; each launched run is logged in BrainConsole::shared()
// under the runner's feature label and reported to onActivity.
//
// Owners share a runner (std::shared_ptr). Runs may overlap; each occupies a
// thread of a pool of its own while the tool runs. cancelAll() stops every
// run in flight and makes the runner refuse all later ones.
class ClaudeRunner {
public:
    // Waits around a run that the owner need not see; tests shorten them.
    struct Timing {
        // After the deadline or a cancel: SIGTERM to the tool's process
        // group, and SIGKILL this much later to whatever of it still runs.
        std::chrono::milliseconds killGrace{300};
        // Once the tool has exited, how long output that something it left
        // behind holds open is still read.
        std::chrono::milliseconds outputDrain{2000};
    };

    // A tool's output made into reply text and the usage it reported.
    struct Unwrapped {
        std::optional<QString> text;
        std::optional<BrainUsage> usage;
        friend bool operator==(const Unwrapped &, const Unwrapped &) = default;
    };

    // The longest prompt, in UTF-8 bytes, that one command-line argument can
    // carry on this system (the kernel's per-argument limit less its NUL).
    static constexpr qsizetype kMaxPromptBytes = 128 * 1024 - 1;

    // Whether the runner's executable is known to be its tool.
    enum class Identity {
        Known,
        // It has not said yet: each run first waits, bounded, for it to say
        // so (asking it when no answer is kept), and is not run otherwise.
        StillChecking,
    };

    // `path` absent: the first executable of the provider's name on the
    // search path, else at its candidate paths.
    explicit ClaudeRunner(CLIProvider provider, const std::optional<QString> &path = std::nullopt,
                          Identity identity = Identity::Known);
    ~ClaudeRunner();
    ClaudeRunner(const ClaudeRunner &) = delete;
    ClaudeRunner &operator=(const ClaudeRunner &) = delete;

    const CLIProvider &provider() const { return provider_; }
    // Empty when the tool was not found.
    const QString &binaryPath() const { return binaryPath_; }

    QString featureLabel() const;
    void setFeatureLabel(const QString &label);
    BrainActivityListener onActivity() const;
    void setOnActivity(BrainActivityListener listener);
    void setTiming(Timing timing);

    // Runs the tool once in `workingDirectory` (the application's private
    // runtime folder when absent, or when it is one a run may not trust, see
    // mayRunIn()), told to trust that folder for this run alone where the
    // tool asks for trust before a headless run, with at most `maxTurns`
    // agent turns, letting it use its
    // tools without asking only when `allowTools` is set, for at most
    // `timeoutSeconds`. The future holds the trimmed reply, also when the
    // tool ended with a failure status after printing one (the log then
    // marks the call failed); nothing when the tool could not be run, the
    // runner was cancelled, the time ran out, or the reply was empty.
    // Label, listener and timing are taken as they are at the call. With
    // `onlyReadTool` the tool may read files and nothing else (and
    // `allowTools` is ignored); a tool that cannot be limited so is not run.
    QFuture<std::optional<QString>> run(const QString &prompt, const std::optional<QString> &workingDirectory,
                                        int maxTurns, bool allowTools, double timeoutSeconds,
                                        bool onlyReadTool = false);

    // Cancels the runner for good: every run in flight ends (its tool's
    // process group is terminated, then killed) and every later run returns
    // nothing without starting the tool.
    void cancelAll();
    // Starts a new run of work on this runner: once the runner was
    // cancelled, later calls get a fresh cancellation, while calls already
    // cancelled stay so. A runner not cancelled keeps its cancellation, so
    // one cancelAll() still reaches every call in flight.
    void clearCancellation();

    // Blocks until every run of every runner has ended, or `longest` has
    // passed; false then. For the application's exit after cancelling the
    // runners, so that their tools' process groups are ended before it.
    static bool waitForRunsToEnd(std::chrono::milliseconds longest);

    // The first balanced JSON object in a model reply that parses, as the
    // very text of the reply; nothing when there is none. Code fences are
    // removed first; at most the first 262,144 characters are looked at and
    // at most 64 opening braces tried.
    static std::optional<QString> extractJSON(const QString &reply);
    // The part of a reply that JSON is looked for in: its first 262,144
    // characters, without Markdown code fences.
    static QString unfencedReply(const QString &reply);

    // Reply text and usage out of a tool's JSON result envelope; any text
    // that is not an envelope passes through unchanged without usage.
    static Unwrapped unwrapJSONResult(const std::optional<QString> &text);

    // A non-empty path of an existing file (not a folder) that may be run.
    static bool isRunnableBinary(const QString &path);
    // The first file of the provider's name that is an executable, in the
    // application's search path and then at its candidate paths, else the
    // empty text.
    static QString findBinary(const CLIProvider &provider);

    // How long a run waits at most for its executable to say it is the tool.
    static constexpr std::chrono::seconds kLongestIdentityWait{60};

    // Whether a headless run may work in `folder` itself: not in `home`, in
    // "/" or in a folder above the home (links resolved), where a tool
    // would be told to trust everything the user has; such a run works in
    // the application's own folder instead.
    static bool mayRunIn(const QString &folder, const QString &home);

private:
    struct Call;
    // The arguments after the executable for one run of `provider`.
    static QStringList arguments(const CLIProvider &provider, const QString &prompt, int maxTurns, bool allowTools,
                                 bool onlyReadTool);
    static std::optional<QString> execute(const Call &call);

    const CLIProvider provider_;
    const QString binaryPath_;
    const Identity identity_;
    // Shared with the runs in flight, which may outlive the runner.
    std::shared_ptr<ProcessCancelToken> cancel_;
    mutable QMutex mutex_;
    QString featureLabel_ = QStringLiteral("Brain");
    BrainActivityListener onActivity_;
    Timing timing_;
};

} // namespace korvane
