#pragma once

#include <QString>

#include <optional>

namespace korvane {

// One shell command in a session's notebook.
struct NotebookCell {
    int id = 0;                  // number within its parser, from 0, never reused
    QString command;             // as the shell integration announced it, escapes decoded
    QString output;              // what the command printed, escape sequences removed
    std::optional<int> exitCode; // none while running, or when none was reported
    bool running = false;

    // The first non-blank output line, trimmed and cut to 120 characters.
    QString outputPreview() const;
    // Output lines that are not blank.
    int outputLineCount() const;

    bool operator==(const NotebookCell &) const = default;
};

} // namespace korvane
