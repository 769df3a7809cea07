#pragma once

#include "Services/CLIProvider.h"

#include <QString>

#include <optional>

namespace korvane {

// What agent-tool executables answered when they were asked who they are,
// kept between launches in a small file: a tool that answered once is known
// at the next start without being run again. An answer holds only while the
// executable is the same file: the same path resolving to the same file, of
// the same size and modification time; an update or a replaced file is asked
// anew.
class AgentToolAnswers {
public:
    explicit AgentToolAnswers(QString file) : file_(std::move(file)) {}

    // True when `path`, as it is now, answered as `provider`; false when it
    // answered and was not it; nothing when no answer is kept for the file
    // as it is now.
    std::optional<bool> answer(const QString &path, const CLIProvider &provider) const;
    // Keeps a definite answer (never one that ran out of time), given by the
    // file whose stamp was `askedStamp` when it was asked: nothing is kept
    // when the file changed meanwhile.
    void remember(const QString &path, const CLIProvider &provider, bool identified, const QString &askedStamp) const;

    // The file the path names now: where it resolves to, and that file's
    // device, inode, size and modification time; empty when there is none.
    static QString stampOf(const QString &path);

private:
    QString file_;
};

} // namespace korvane
