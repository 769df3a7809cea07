#pragma once

#include <QString>

#include <optional>
#include <variant>

namespace korvane {

// Makes the user's zsh or bash report prompts, commands, exit statuses and the
// working directory through escape sequences in its output. Each install writes
// a small integration file, which loads the user's own configuration first,
// into a new folder of this process's own; the caller starts the shell so it
// reads it, and removes the folder once that shell has ended.
namespace ShellIntegration {

// zsh reads the folder's start-up files when it is its ZDOTDIR: ".zshrc"
// with the hooks, and ".zshenv", ".zprofile" and ".zlogin", which (like the
// first part of ".zshrc") load the user's own files of those names.
struct Zsh {
    QString folder;
    bool operator==(const Zsh &) const = default;
};

// bash reads the file given with "--rcfile".
struct Bash {
    QString rcFile;
    bool operator==(const Bash &) const = default;
};

using Mode = std::variant<Zsh, Bash>;

struct Installed {
    Mode mode;
    bool operator==(const Installed &) const = default;
};

// Writes the integration for the shell at `shellPath` under the private
// runtime folder's "korvane-shellintegration", in a folder named "s-", our
// process id, "-" and a number, made with mode 0700, after removing the
// folders there of instances that no longer run (see sweepDeadInstances).
// None for a shell that is neither zsh nor bash (no folder is made), or when
// writing fails.
std::optional<Installed> install(const QString &shellPath);

// The same, with the folders made under `root`.
std::optional<Installed> install(const QString &shellPath, const QString &root);

// Removes the folders under `root` named for a process that no longer
// exists: what an instance that was killed left behind.
void sweepDeadInstances(const QString &root);

// The folder an install wrote into.
QString folderOf(const Installed &installed);
// Removes that folder with everything in it.
void uninstall(const Installed &installed);

// The integration files' exact text.
QString zshIntegration();
QString bashIntegration();

} // namespace ShellIntegration

} // namespace korvane
