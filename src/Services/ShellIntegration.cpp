#include "Services/ShellIntegration.h"

#include "Services/RuntimeDirectory.h"
#include "Services/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::ShellIntegration {

namespace {

// zsh reads every start-up file from ZDOTDIR, which is the integration
// folder. Each of ours loads the user's own file of the same name, from the
// folder zsh would have read it from, with ZDOTDIR set to that folder while
// it runs (so the user's files see the value they expect); a user's file
// that moves ZDOTDIR elsewhere moves where the later ones are read from, as
// it would without the integration.
#define ZSH_USER_FILE(name)                                                                                            \
    u"__qz_zdotdir=$ZDOTDIR; ZDOTDIR=${USER_ZDOTDIR:-$HOME}\n"                                                         \
    u"[ -f \"$ZDOTDIR/" name "\" ] && builtin source \"$ZDOTDIR/" name "\"\n"                                          \
    u"[ \"$ZDOTDIR\" != \"${USER_ZDOTDIR:-$HOME}\" ] && export USER_ZDOTDIR=\"$ZDOTDIR\"\n"                            \
    u"ZDOTDIR=$__qz_zdotdir; unset __qz_zdotdir\n"

#define ZSH_STARTUP_FILE(name) u"# Korvane shell integration (auto-generated; safe to delete).\n" ZSH_USER_FILE(name)

constexpr char16_t kZshEnv[] = ZSH_STARTUP_FILE(".zshenv");
constexpr char16_t kZshProfile[] = ZSH_STARTUP_FILE(".zprofile");
constexpr char16_t kZshLogin[] = ZSH_STARTUP_FILE(".zlogin");

// The zsh hooks print with `print -r`, so a backslash in a typed command is
// neither interpreted nor able to end the marker early; the escape characters
// come from $'...' quoting instead.
constexpr char16_t kZshIntegration[] =
    u"# Korvane shell integration (auto-generated; safe to delete).\n"
    u"# 1) Load the user's real config first, so their prompt/aliases/env all work.\n" ZSH_USER_FILE(
        ".zshrc") u"# 2) Emit OSC 133/633 markers so Korvane can split commands into notebook cells,\n"
                  u"#    AND OSC 7 (cwd) so Korvane tracks the working directory \u2014 needed to locate a\n"
                  u"#    running Claude session's transcript for the notebook's Claude view.\n"
                  // The directory goes out as a file URL should: percent-encoded byte by
                  // byte, so a space, "#" or "%" in a folder name survives the trip.
                  u"__qz_urlpath() {\n"
                  u"  emulate -L zsh\n"
                  u"  setopt no_multibyte\n"
                  u"  local c i\n"
                  u"  __qz_url=\n"
                  u"  for (( i = 1; i <= ${#PWD}; i++ )); do\n"
                  u"    c=${PWD[i]}\n"
                  u"    case $c in\n"
                  u"      ([-/._~A-Za-z0-9]) __qz_url+=$c ;;\n"
                  u"      (*) printf -v c '%%%02X' \"'$c\"; __qz_url+=$c ;;\n"
                  u"    esac\n"
                  u"  done\n"
                  u"}\n"
                  u"__qz_precmd() { local e=$?; __qz_urlpath; print -rn -- "
                  u"$'\\e]133;D;'\"$e\"$'\\a\\e]7;file://'\"$HOST$__qz_url\"$'\\a\\e]133;A\\a'; "
                  u"}\n"
                  u"__qz_preexec() { print -rn -- $'\\e]633;E;'\"$1\"$'\\a\\e]133;C\\a'; }\n"
                  u"typeset -ag precmd_functions preexec_functions 2>/dev/null\n"
                  u"precmd_functions+=(__qz_precmd)\n"
                  u"preexec_functions+=(__qz_preexec)\n";

// The DEBUG trap fires for every simple command, those of PROMPT_COMMAND
// included. From the integration's own hook until the user's next line is
// read (PS0 is expanded then, and clears the flag through an arithmetic
// subscript that expands to nothing), the shell is prompting: nothing it
// runs is a command of the user's, so none of it makes a notebook cell or
// takes the exit status meant for the user's command.
constexpr char16_t kBashIntegration[] =
    u"# Korvane shell integration (auto-generated; safe to delete).\n"
    u"[ -f \"$HOME/.bashrc\" ] && source \"$HOME/.bashrc\"\n"
    u"__qz_preexec() {\n"
    u"  [ -n \"$COMP_LINE\" ] && return\n"
    u"  [ \"$BASH_COMMAND\" = \"$PROMPT_COMMAND\" ] && return\n"
    u"  [ \"$BASH_COMMAND\" = __qz_precmd ] && __qz_prompting=1\n"
    u"  [ \"$__qz_prompting\" = 1 ] && return\n"
    u"  printf '\\033]633;E;%s\\a\\033]133;C\\a' \"$BASH_COMMAND\"\n"
    u"}\n"
    u"__qz_urlpath() {\n"
    u"  local LC_ALL=C c i\n"
    u"  __qz_url=\n"
    u"  for (( i = 0; i < ${#PWD}; i++ )); do\n"
    u"    c=${PWD:i:1}\n"
    u"    case $c in\n"
    u"      [-/._~A-Za-z0-9]) __qz_url+=$c ;;\n"
    u"      *) printf -v c '%%%02X' \"'$c\"; __qz_url+=$c ;;\n"
    u"    esac\n"
    u"  done\n"
    u"}\n"
    u"__qz_precmd() { local e=$?; __qz_urlpath; printf '\\033]133;D;%s\\a\\033]7;file://%s%s\\a\\033]133;A\\a' \"$e\" "
    u"\"$HOSTNAME\" \"$__qz_url\"; }\n"
    u"case \"$PROMPT_COMMAND\" in\n"
    u"  *__qz_precmd*) : ;;\n"
    u"  *) PROMPT_COMMAND=\"__qz_precmd${PROMPT_COMMAND:+; $PROMPT_COMMAND}\" ;;\n"
    u"esac\n"
    u"PS0=\"${PS0}\"'${__qz_prompt_over[__qz_prompting=0]-}'\n"
    u"__qz_prompting=1\n"
    // The trap goes last: set any earlier, bash would report this file's own
    // remaining lines as commands, and every notebook would open with them.
    u"trap '__qz_preexec' DEBUG\n";

// Numbers the integration folders of this run, from 1.
int nextFolderNumber() {
    static QMutex lock;
    static int n = 0;
    QMutexLocker locker(&lock);
    return ++n;
}

// A new folder of this process's own: "s-", our pid, "-" and a number. It is
// made here and now (never one that already exists, whoever made it), so no
// other process, a second instance included, writes into it.
std::optional<QString> makeTempDir(const QString &root) {
    if (!QDir().mkpath(root)) {
        return std::nullopt;
    }
    const QString prefix = root + QStringLiteral("/s-") + QString::number(::getpid()) + u'-';
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString folder = prefix + QString::number(nextFolderNumber());
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) == 0) {
            return folder;
        }
        if (errno != EEXIST) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace

QString zshIntegration() {
    return QString::fromUtf16(kZshIntegration);
}

QString bashIntegration() {
    return QString::fromUtf16(kBashIntegration);
}

std::optional<Installed> install(const QString &shellPath) {
    const std::optional<QString> runtime = runtimeDirectory();
    if (!runtime) {
        return std::nullopt;
    }
    return install(shellPath, *runtime + QStringLiteral("/korvane-shellintegration"));
}

void sweepDeadInstances(const QString &root) {
    static const QRegularExpression kFolderName(QStringLiteral("^s-([0-9]{1,9})-[0-9]+$"));
    const QStringList folders = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &folder : folders) {
        const QRegularExpressionMatch match = kFolderName.match(folder);
        if (!match.hasMatch()) {
            continue;
        }
        const pid_t pid = pid_t(match.captured(1).toLongLong());
        // Only a process that is surely gone: one we may not signal still runs.
        if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) {
            QDir(root + u'/' + folder).removeRecursively();
        }
    }
}

std::optional<Installed> install(const QString &shellPath, const QString &root) {
    const QString name = shellPath.sliced(shellPath.lastIndexOf(u'/') + 1);
    const bool zsh = name.contains(QStringLiteral("zsh"));
    if (!zsh && !name.contains(QStringLiteral("bash"))) {
        return std::nullopt;
    }
    // An instance that was killed never removed its folders.
    sweepDeadInstances(root);
    const std::optional<QString> folder = makeTempDir(root);
    if (!folder) {
        return std::nullopt;
    }
    if (zsh) {
        const std::pair<const char *, QString> files[] = {{".zshenv", QString::fromUtf16(kZshEnv)},
                                                          {".zprofile", QString::fromUtf16(kZshProfile)},
                                                          {".zshrc", zshIntegration()},
                                                          {".zlogin", QString::fromUtf16(kZshLogin)}};
        for (const auto &[name, content] : files) {
            if (!writeFileAtomically(*folder + u'/' + QLatin1String(name), content.toUtf8())) {
                QDir(*folder).removeRecursively();
                return std::nullopt;
            }
        }
        return Installed{Zsh{*folder}};
    }
    const QString rcFile = *folder + QStringLiteral("/qz-bashrc");
    if (!writeFileAtomically(rcFile, bashIntegration().toUtf8())) {
        QDir(*folder).removeRecursively();
        return std::nullopt;
    }
    return Installed{Bash{rcFile}};
}

QString folderOf(const Installed &installed) {
    if (const auto *zsh = std::get_if<Zsh>(&installed.mode)) {
        return zsh->folder;
    }
    const QString &rcFile = std::get<Bash>(installed.mode).rcFile;
    return rcFile.left(rcFile.lastIndexOf(u'/'));
}

void uninstall(const Installed &installed) {
    QDir(folderOf(installed)).removeRecursively();
}

} // namespace korvane::ShellIntegration
