#include "support/FakeAgentTools.h"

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
    return "case \"$1\" in\n"
           "  --version) " +
           printExactly(version + "\n") +
           "  exit 0;;\n"
           "  --help) " +
           printExactly(help + "\n") +
           "  exit 0;;\n"
           "esac\n";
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

QByteArray printExactly(const QByteArray &bytes) {
    return "cat <<'FAKE_AGENT_EOF'\n" + bytes + (bytes.endsWith('\n') ? "" : "\n") + "FAKE_AGENT_EOF\n";
}

FakeAgentFolder::FakeAgentFolder() = default;

QString FakeAgentFolder::path(const QString &relative) const {
    return relative.isEmpty() ? dir_.path() : dir_.filePath(relative);
}

QString FakeAgentFolder::writeScript(const QString &relative, const QByteArray &body) {
    const QString target = path(relative);
    QDir().mkpath(QFileInfo(target).path());
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return {};
    }
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                        QFile::ReadOther | QFile::ExeOther);
    return target;
}

QString FakeAgentFolder::writeTool(const QString &relative, const QString &toolID, const QByteArray &headless) {
    return writeScript(relative, identityAnswers(toolID) + headless);
}

QByteArray logRun(const QString &logPath) {
    return "{ pwd -P | tr -d '\\n'; shift 2; for a in \"$@\"; do printf '\\t%s' \"$a\"; done; echo; } >> '" +
           logPath.toUtf8() + "'\n";
}

QList<LoggedRun> readRunLog(const QString &logPath) {
    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QList<LoggedRun> runs;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        QStringList fields = line.split(u'\t');
        runs.append({fields.takeFirst(), fields});
    }
    return runs;
}

} // namespace korvane::test
