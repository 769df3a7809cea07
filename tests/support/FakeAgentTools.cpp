/*
 * Builds small /bin/sh programs that play agent tools, by joining pieces of shell text and writing
 * them into a temporary folder. FakeBrain's script and the test talk only through files: the test
 * writes replies, and the script takes a call number, logs the call under it and plays the reply
 * of that number. A reply therefore has to be on disk before its call starts, and calls() reads
 * the log afresh each time.
 */
#include "support/FakeAgentTools.h"

#include "support/ProcessWatch.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace korvane::test {

QByteArray identityAnswers(const QString &toolID) {
    QByteArray version, help;
    if (toolID == QLatin1String("claude")) {
        version = kClaudeVersionText;
        help = "Usage: claude [options] [command] [prompt]\n\nClaude Code - starts an interactive session by default";
    } else if (toolID == QLatin1String("codex")) {
        version = kCodexVersionText;
        help = "Codex CLI\n\nUsage: codex [OPTIONS] [PROMPT]";
    } else {
        // Gemini CLI's version output is a bare number; its help names it.
        version = "0.9.0";
        help = kGeminiHelpText;
    }
    // The probe must be the first argument. Other calls fall through the case to the text appended
    // after it, which a match never reaches.
    return "case \"$1\" in\n"
           "  --version) " +
           printExactly(version + "\n") +
           "  exit 0;;\n"
           "  --help) " +
           printExactly(help + "\n") +
           "  exit 0;;\n"
           "esac\n";
}

QByteArray untrustedFolderRefusal(const QString &toolID) {
    // The arguments are joined and padded with spaces so that a flag matches only as a whole word:
    // "-p hi" becomes " -p hi ", which holds " -p ", while " --print " does not.
    if (toolID == QLatin1String("gemini")) {
        // A headless run ("-p") goes on only with its flag or its variable.
        return "case \" $* \" in *\" -p \"*)\n"
               "  case \" $* \" in *\" --skip-trust \"*) ;; *)\n"
               "    [ \"$GEMINI_CLI_TRUST_WORKSPACE\" = true ] || { {\n" +
               printExactly(kGeminiUntrustedRefusal) + "} >&2; exit " + QByteArray::number(kGeminiUntrustedExitCode) +
               "; } ;;\n"
               "  esac ;;\n"
               "esac\n";
    }
    // Climbs from the physical working directory to "/", testing for .git with -e, so a .git file
    // counts as well as a folder. From /a/b it tests /a/b, /a and /, and one hit lets the run go
    // on.
    if (toolID == QLatin1String("codex")) {
        // "exec" runs headless; inside a Git work tree it needs no flag.
        return "if [ \"$1\" = exec ]; then\n"
               "  case \" $* \" in *\" --skip-git-repo-check \"*) ;; *)\n"
               "    d=$(pwd -P); git=\n"
               "    while :; do [ -e \"$d/.git\" ] && git=1; [ \"$d\" = / ] && break; d=$(dirname \"$d\"); done\n"
               "    [ -n \"$git\" ] || { {\n" +
               printExactly(kCodexUntrustedRefusal) + "} >&2; exit " + QByteArray::number(kCodexUntrustedExitCode) +
               "; } ;;\n"
               "  esac\n"
               "fi\n";
    }
    return {};
}

QByteArray resultEnvelope(const QString &result, qint64 inputTokens, qint64 outputTokens, double costUSD,
                          qint64 cacheReadTokens, qint64 cacheCreationTokens) {
    const QJsonObject usage{{"input_tokens", inputTokens},
                            {"output_tokens", outputTokens},
                            {"cache_read_input_tokens", cacheReadTokens},
                            {"cache_creation_input_tokens", cacheCreationTokens}};
    const QJsonObject envelope{{"type", "result"},
                               {"subtype", "success"},
                               {"is_error", false},
                               {"result", result},
                               {"total_cost_usd", costUSD},
                               {"usage", usage},
                               {"session_id", "7d3c1a52-0f59-4c36-9c0a-2b8f5a1e9d44"}};
    return QJsonDocument(envelope).toJson(QJsonDocument::Compact);
}

QByteArray singleQuoted(QByteArray bytes) {
    // A single quote cannot stand inside single quotes, so each one closes the word, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    bytes.replace("'", "'\\''");
    return "'" + bytes + "'";
}

// Both "a" and "a\n" print as "a" with one line feed. The bytes are an argument to '%s', not the
// format, so percent signs and backslashes come out unchanged.
QByteArray printExactly(const QByteArray &bytes) {
    // The shell's own printf: a tool answers its identity questions many
    // times a test, and a process for each answer was a good part of a
    // suite's time.
    return "printf '%s' " + singleQuoted(bytes.endsWith('\n') ? bytes : bytes + '\n') + "\n";
}

FakeAgentFolder::FakeAgentFolder() = default;

QString FakeAgentFolder::path(const QString &relative) const {
    return relative.isEmpty() ? dir_.path() : dir_.filePath(relative);
}

QString FakeAgentFolder::writeScript(const QString &relative, const QByteArray &body) {
    const QString target = path(relative);
    QDir().mkpath(QFileInfo(target).path());
    return writeExecutable(target, "#!/bin/sh\n" + body) ? target : QString();
}

QString FakeAgentFolder::writeTool(const QString &relative, const QString &toolID, const QByteArray &headless) {
    return writeScript(relative, identityAnswers(toolID) + headless);
}

FakeBrain::FakeBrain(FakeAgentFolder &folder, const QString &toolID) {
    const QString name = QStringLiteral("brain-") + toolID;
    state_ = folder.path(name);
    // These must exist before the script runs: its mkdir makes only the last level, so without
    // "taken" the search for a free number would never end.
    for (const char *sub : {"/log", "/taken", "/replies/default"}) {
        QDir().mkpath(state_ + QLatin1String(sub));
    }
    // The refusal comes first, so a refused call uses up no number. The "here" line strips the "x"
    // and then the line feed pwd adds. A record is the pid, the folder and the arguments, each
    // ended by a NUL, and gets its final name only once written, so calls() does not read half of
    // one.
    const QByteArray state = state_.toUtf8();
    // A call takes the first free number by making its folder (mkdir is
    // atomic). The folder is written with a final "x", so that command
    // substitution keeps a trailing line feed of the name.
    const QByteArray body = untrustedFolderRefusal(toolID) + "brain='" + state +
                            "'\n"
                            "n=1\n"
                            "while ! mkdir \"$brain/taken/$n\" 2>/dev/null; do n=$((n+1)); done\n"
                            "here=$(pwd -P; printf x); here=${here%?}; here=${here%?}\n"
                            "printf '%s\\0' \"$$\" \"$here\" \"$@\" > \"$brain/log/$n.part\"\n"
                            "mv \"$brain/log/$n.part\" \"$brain/log/$n\"\n"
                            "r=\"$brain/replies/$n\"; [ -d \"$r\" ] || r=\"$brain/replies/default\"\n"
                            "[ -f \"$r/output\" ] && cat \"$r/output\"\n"
                            "[ -f \"$r/sleep\" ] && { read -r pause < \"$r/sleep\"; sleep \"$pause\"; }\n"
                            "code=0; [ -f \"$r/exit\" ] && read -r code < \"$r/exit\"\n"
                            "exit \"${code:-0}\"\n";
    path_ = folder.writeTool(QStringLiteral("bin/") + toolID, toolID, body);
}

QString FakeBrain::binFolder() const {
    return QFileInfo(path_).path();
}

void FakeBrain::writeReply(const QString &name, const Reply &reply) {
    const QString folder = state_ + QStringLiteral("/replies/") + name;
    QDir().mkpath(folder);
    const auto write = [&folder](const char *file, const QByteArray &content) {
        QFile out(folder + u'/' + QLatin1String(file));
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            out.write(content);
        }
    };
    write("output", reply.output);
    // Written without a line feed, at which the script's read reports failure but still sets its
    // variable, so the value is used all the same.
    write("exit", QByteArray::number(reply.exitCode));
    // A reply may replace an earlier one, as setDefaultReply does, and a pause left from before
    // would still be played.
    QFile::remove(folder + QStringLiteral("/sleep"));
    if (reply.sleepSeconds > 0) {
        write("sleep", QByteArray::number(reply.sleepSeconds));
    }
}

// Counts replies, not calls: the first one added is for call 1, even when call 1 was already
// answered with the default.
void FakeBrain::addReply(const Reply &reply) {
    writeReply(QString::number(++repliesAdded_), reply);
}

void FakeBrain::setDefaultReply(const Reply &reply) {
    writeReply(QStringLiteral("default"), reply);
}

// Walks the numbers from 1 up to the first that is neither logged nor taken. A number still being
// recorded is skipped, so for a moment index i need not be call i + 1.
QList<FakeBrain::Call> FakeBrain::calls() const {
    QList<Call> calls;
    for (int n = 1;; ++n) {
        QFile file(state_ + QStringLiteral("/log/") + QString::number(n));
        if (!file.open(QIODevice::ReadOnly)) {
            // A number may be taken before its record is complete.
            if (QFileInfo::exists(state_ + QStringLiteral("/taken/") + QString::number(n))) {
                continue;
            }
            return calls;
        }
        // The closing NUL makes the split give one empty piece too many: pid, folder and "-p" come
        // out as four fields. Empty arguments in between are kept.
        QList<QByteArray> fields = file.readAll().split('\0');
        fields.removeLast(); // after the last NUL
        if (fields.size() < 2) {
            continue;
        }
        Call call;
        call.pid = fields.takeFirst().toLongLong();
        call.folder = fields.takeFirst();
        for (const QByteArray &argument : std::as_const(fields)) {
            call.arguments.append(QString::fromUtf8(argument));
        }
        calls.append(call);
    }
}

bool FakeBrain::waitForCalls(int count, int timeoutMs) const {
    return waitUntil([&] { return calls().size() >= count; }, timeoutMs);
}

} // namespace korvane::test
