#pragma once

#include <QDateTime>
#include <QString>

namespace korvane {

// A past Claude Code session found on disk, as of the moment it was scanned.
// Lists identify it by `id`; equality compares every field.
struct ClaudeSession {
    QString id;           // the transcript's file name without ".jsonl", as written
    QString cwd;          // the working directory the session ran in
    QString summary;      // the cleaned first prompt, or "(no prompt captured)"
    QDateTime lastActive; // the transcript's modification date
    int messageCount = 0; // user and assistant records in the part that was read
    QString searchText;   // the prompts read, lower-cased, each after one space

    bool operator==(const ClaudeSession &) const = default;

    // Whether the query, ignoring case, occurs in the summary, the directory,
    // the id or the prompts. An empty query matches everything.
    bool matches(const QString &query) const;
};

} // namespace korvane
