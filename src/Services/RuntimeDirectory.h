#pragma once

#include <QString>

#include <optional>

namespace korvane {

// The private per-user folder that holds every temporary file of the
// application: $XDG_RUNTIME_DIR/korvane, else /tmp/korvane-<uid>. It is
// created with mode 0700 when missing. nullopt (with a warning) when it cannot
// be created or is not safe to use: a symbolic link, not a folder, owned by
// someone else, or open to group or others.
std::optional<QString> runtimeDirectory();

// The same creation and checks for a given path; runtimeDirectory() uses it
// and tests call it on folders of their own.
std::optional<QString> privateDirectoryAt(const QString &path);

} // namespace korvane
