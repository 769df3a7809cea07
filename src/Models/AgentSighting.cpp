/*
 * Remembers the process and files behind an agent that was found, then tells from a few reads
 * whether the find still stands. note() fills a sighting or refuses one; stillHolds() reads the
 * same facts again and compares them with the stored ones. Both measure paths through stampOf(),
 * so old and new stamps compare directly.
 */
#include "Models/AgentSighting.h"

#include "Services/ClaudeSessionScanner.h"
#include "Services/ProcFS.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace korvane {

std::optional<AgentSighting::Stamp> AgentSighting::stampOf(const QString &path) {
    const QFileInfo info(path);
    // A missing path gives no stamp rather than a zero one, so an absent file matches only its
    // continued absence.
    if (!info.exists()) {
        return std::nullopt;
    }
    return Stamp{info.size(), info.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch()};
}

std::optional<AgentSighting> AgentSighting::note(pid_t pid, pid_t foreground,
                                                 const std::optional<ClaudeTranscriptReader::RunningSession> &claude,
                                                 const QString &transcriptRoot) {
    // Process ids are reused, so the start time is what tells this process from a later one with
    // the same number.
    const std::optional<quint64> started = procfs::startTicks(pid);
    if (!started) {
        return std::nullopt;
    }
    AgentSighting sighting;
    sighting.pid_ = pid;
    sighting.startTicks_ = *started;
    sighting.foreground_ = foreground;
    if (!claude) {
        return sighting;
    }
    if (!claude->cwd) {
        return std::nullopt;
    }
    sighting.claude_ = true;
    sighting.cwd_ = *claude->cwd;
    sighting.folder_ = ClaudeSessionScanner::projectFolder(transcriptRoot, *claude->cwd);
    sighting.folderStamp_ = stampOf(sighting.folder_);
    // Without an id transcript_ stays empty, and stillHolds() then relies on the folder's stamp
    // alone.
    if (claude->id) {
        sighting.transcript_ = QDir(sighting.folder_).filePath(*claude->id + QStringLiteral(".jsonl"));
        const QFileInfo transcript(sighting.transcript_);
        // Without creation dates the conversation was told by the latest
        // change, which any transcript of the folder can make.
        if (transcript.exists() && !transcript.birthTime().isValid()) {
            return std::nullopt;
        }
        sighting.transcriptStamp_ = stampOf(sighting.transcript_);
    }
    return sighting;
}

bool AgentSighting::stillHolds(pid_t foreground) const {
    if (foreground != foreground_) {
        return false;
    }
    const std::optional<procfs::ProcessEntry> entry = procfs::processEntry(pid_);
    if (!entry || entry->hasEnded() || entry->group != foreground_ || procfs::startTicks(pid_) != startTicks_) {
        return false;
    }
    if (!claude_) {
        return true;
    }
    // A folder's modification time moves when entries come or go, not when a file in it grows,
    // hence the separate transcript stamp.
    return procfs::workingDirectory(pid_) == cwd_ && stampOf(folder_) == folderStamp_ &&
           (transcript_.isEmpty() || stampOf(transcript_) == transcriptStamp_);
}

} // namespace korvane
