#pragma once

#include "Services/ClaudeTranscriptReader.h"

#include <QString>

#include <optional>
#include <sys/types.h>

namespace korvane {

// What a look at a terminal's processes saw of the agent it found: enough to
// tell with a few system calls, instead of a walk over the process table and
// the transcript folder, that a look now would find the same. The same
// process (its id and start) still in the terminal's foreground group and,
// for Claude Code, in the same folder, whose transcripts are as they were:
// none added or removed, the conversation's own file neither grown nor
// touched.
class AgentSighting {
public:
    // The agent `pid`, found in the foreground group `foreground`; `claude`
    // is what the look found of a Claude Code process's conversation.
    // Nothing when what was found cannot be vouched for this way: a process
    // gone meanwhile, an unknown folder, or a conversation told from the
    // transcripts' modification dates (any write to any of them could change
    // it).
    static std::optional<AgentSighting> note(pid_t pid, pid_t foreground,
                                             const std::optional<ClaudeTranscriptReader::RunningSession> &claude,
                                             const QString &transcriptRoot);

    // Whether a look now, with `foreground` holding the terminal, would find
    // what this one did.
    bool stillHolds(pid_t foreground) const;

private:
    // A file or folder as the look left it; absent when it did not exist.
    struct Stamp {
        qint64 size = 0;
        qint64 modifiedMs = 0;
        bool operator==(const Stamp &) const = default;
    };
    static std::optional<Stamp> stampOf(const QString &path);

    pid_t pid_ = 0;
    quint64 startTicks_ = 0;
    pid_t foreground_ = 0;
    bool claude_ = false;
    QString cwd_;
    QString folder_;
    QString transcript_;
    std::optional<Stamp> folderStamp_;
    std::optional<Stamp> transcriptStamp_;
};

} // namespace korvane
