#pragma once

#include <QString>
#include <QStringView>

namespace korvane {

// Where Claude Code keeps its session transcripts and how they are named:
// one file per session, "<session id>.jsonl", in a folder per working
// directory under the transcript root.
class ClaudeSessionScanner {
public:
    ClaudeSessionScanner() = delete;

    // ".claude/projects" in the user's home folder, as of the call.
    static QString transcriptRoot();

    // The folder name under the root for a working directory: its path with
    // every "/" and then every "." replaced by "-". Nothing is trimmed or
    // resolved, so a trailing "/" gives a key ending in "-".
    static QString projectKey(QStringView workingDirectory);

    // Whether a file name stem can be a session id: a UUID in its 36-character
    // hyphenated form, either letter case.
    static bool isSessionID(QStringView text);
};

} // namespace korvane
