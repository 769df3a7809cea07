#include "Services/CLIProvider.h"

#include "Services/AgentToolScreen.h"
#include "Services/ClaudeTranscriptReader.h"
#include "support/FakeAgentTools.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>

using korvane::CLIDetection;
using korvane::CLIProvider;

TEST(CLIProvider, CatalogueHoldsTheThreeToolsInOrder) {
    const QList<CLIProvider> &all = CLIProvider::all();
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0].id, QStringLiteral("claude"));
    EXPECT_EQ(all[1].id, QStringLiteral("codex"));
    EXPECT_EQ(all[2].id, QStringLiteral("gemini"));
    EXPECT_EQ(CLIProvider::defaultProvider().id, QStringLiteral("claude"));

    const CLIProvider &claude = all[0];
    EXPECT_EQ(claude.maxTurnsFlag, QStringLiteral("--max-turns"));
    EXPECT_EQ(claude.jsonOutputArgs, (QStringList{QStringLiteral("--output-format"), QStringLiteral("json")}));
    EXPECT_EQ(all[1].promptFlag, QStringLiteral("exec"));
    EXPECT_EQ(all[1].resume->form, CLIProvider::ResumeStyle::Form::Subcommand);
    EXPECT_FALSE(all[1].maxTurnsFlag.has_value());
    EXPECT_FALSE(all[2].jsonOutputArgs.has_value());
    for (const CLIProvider &provider : all) {
        EXPECT_TRUE(provider.resume.has_value());
        EXPECT_TRUE(provider.docsURL.startsWith(u"https://"));
    }
}

TEST(CLIProvider, LooksUpByExactID) {
    EXPECT_EQ(CLIProvider::byID(u"codex").name, QStringLiteral("Codex CLI"));
    EXPECT_EQ(CLIProvider::byID(u"gemini").name, QStringLiteral("Gemini CLI"));
    for (QStringView unknown : {QStringView(u"Codex"), QStringView(u""), QStringView(u"aider")}) {
        EXPECT_EQ(CLIProvider::byID(unknown).name, QStringLiteral("Claude Code"));
    }
}

TEST(CLIProvider, ResumeCommands) {
    const auto &claude = *CLIProvider::byID(u"claude").resume;
    const auto &codex = *CLIProvider::byID(u"codex").resume;
    const auto &gemini = *CLIProvider::byID(u"gemini").resume;
    const QString id = QStringLiteral("  ab12\n");
    EXPECT_EQ(claude.command(QStringLiteral("claude"), id), QStringLiteral("claude --resume ab12"));
    EXPECT_EQ(codex.command(QStringLiteral("codex"), id), QStringLiteral("codex resume ab12"));
    EXPECT_EQ(gemini.command(QStringLiteral("gemini"), id), std::nullopt);
    EXPECT_EQ(claude.command(QStringLiteral("claude"), QStringLiteral(" \n \n")), std::nullopt);
    // An id that is not a plain word stays one argument.
    EXPECT_EQ(claude.command(QStringLiteral("claude"), QStringLiteral("x; rm -rf ~")),
              QStringLiteral("claude --resume 'x; rm -rf ~'"));
    // The line goes to whichever shell the terminal runs: an id whose
    // quotes one shell reads otherwise (fish reads a backslash in them) is
    // not typed at all.
    EXPECT_EQ(claude.command(QStringLiteral("claude"), QStringLiteral("x\\';touch PWNED;#")), std::nullopt);
    EXPECT_EQ(claude.command(QStringLiteral("claude"), QStringLiteral("x y\\")), std::nullopt);
}

TEST(CLIProvider, CandidatePathsFollowTheHomeFolder) {
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", "/home/someone");
    const QStringList paths = CLIProvider::byID(u"codex").candidatePaths();
    qputenv("HOME", savedHome);
    EXPECT_EQ(paths, (QStringList{
                         QStringLiteral("/home/someone/.toolbox/bin/codex"),
                         QStringLiteral("/opt/homebrew/bin/codex"),
                         QStringLiteral("/usr/local/bin/codex"),
                         QStringLiteral("/home/someone/.local/bin/codex"),
                         QStringLiteral("/home/someone/.npm-global/bin/codex"),
                         QStringLiteral("/usr/bin/codex"),
                     }));
}

TEST(CLIProvider, IdentityIsTheID) {
    CLIProvider tweaked = CLIProvider::byID(u"claude");
    tweaked.modelFlag = QStringLiteral("-m");
    tweaked.name = QStringLiteral("Other");
    EXPECT_EQ(tweaked, CLIProvider::byID(u"claude"));
    EXPECT_EQ(qHash(tweaked), qHash(CLIProvider::byID(u"claude")));
    EXPECT_EQ(QSet<CLIProvider>({tweaked, CLIProvider::byID(u"claude")}).size(), 1);
    EXPECT_NE(CLIProvider::byID(u"codex"), CLIProvider::byID(u"claude"));

    const CLIDetection found{CLIProvider::byID(u"gemini"), QStringLiteral("/usr/bin/gemini"), false};
    CLIProvider relabelled = CLIProvider::byID(u"gemini");
    relabelled.modelLabel = QStringLiteral("Gemini 3");
    EXPECT_EQ(found, (CLIDetection{relabelled, QStringLiteral("/usr/bin/gemini"), false}));
    EXPECT_NE(found, (CLIDetection{CLIProvider::byID(u"gemini"), QStringLiteral("/usr/bin/gemini"), true}));
    EXPECT_NE(found, (CLIDetection{CLIProvider::byID(u"gemini"), std::nullopt, false}));
}

TEST(CLIDetection, ConfigurationMarkers) {
    EXPECT_EQ(
        CLIDetection::partialMarkers(CLIProvider::byID(u"claude")),
        (QStringList{QStringLiteral(".claude"), QStringLiteral(".config/claude"), QStringLiteral(".claude.json")}));
    EXPECT_EQ(CLIDetection::partialMarkers(CLIProvider::byID(u"gemini")),
              (QStringList{QStringLiteral(".gemini"), QStringLiteral(".config/gemini")}));
    CLIProvider unknown = CLIProvider::byID(u"codex");
    unknown.id = QStringLiteral("aider");
    EXPECT_TRUE(CLIDetection::partialMarkers(unknown).isEmpty());
}

// Each tool is described once, in its catalogue entry; every place that
// knows the tools reads it from there or is tied to it by id. A tool added
// to one and not to the others fails here.
TEST(CLIProvider, EveryCatalogueToolIsKnownWhereverTheAppLooksForTools) {
    QStringList catalogue;
    for (const CLIProvider &provider : CLIProvider::all()) {
        catalogue.append(provider.id);
        SCOPED_TRACE(provider.id.toStdString());
        ASSERT_NE(provider.screen(), nullptr) << "how its screen is read";
        EXPECT_EQ(provider.screen()->toolID, provider.id);
        EXPECT_FALSE(provider.identityProbes.isEmpty());
        EXPECT_FALSE(provider.identityWords.isEmpty());
        EXPECT_FALSE(provider.packageNames.isEmpty());
        EXPECT_FALSE(CLIDetection::partialMarkers(provider).isEmpty());
        ASSERT_FALSE(provider.processNames.isEmpty());
        for (const QString &name : provider.processNames) {
            EXPECT_TRUE(korvane::ClaudeTranscriptReader::agentBinaryNames.contains(name))
                << "its process " << name.toStdString();
        }
        const QDir recordings(QStringLiteral(KORVANE_TEST_DATA_DIR "/agents/") + provider.id);
        EXPECT_FALSE(recordings.entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty()) << "its recordings";
    }
    QStringList screens;
    for (const korvane::AgentToolScreen &screen : korvane::AgentToolScreen::all()) {
        screens.append(screen.toolID);
    }
    EXPECT_EQ(screens, catalogue) << "a screen description for a tool outside the catalogue";
    EXPECT_EQ(QDir(QStringLiteral(KORVANE_TEST_DATA_DIR "/agents")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              catalogue)
        << "recordings of a tool outside the catalogue";
    EXPECT_EQ(korvane::ClaudeTranscriptReader::agentBinaryNames, CLIProvider::agentProcessNames());
}

// Each tool's processes as they run, started here in the shapes recorded
// from claude 2.1.351, codex 0.177.3 and gemini 0.72.0 as installed from the
// npm registry:
//   claude  a native program:  comm "claude", argv "/…/bin/claude"
//   codex   its launcher:      comm "node",   argv "node /…/bin/codex --no-daemon"
//           and its program:   comm "codex",  argv "/…/vendor/…/bin/codex --no-daemon"
//   gemini  its launcher:      comm "node",   argv "node /…/bin/gemini"
//           and its relaunch:  comm "node",   argv "/usr/bin/node --max-old-space-size=12051 /…/bin/gemini"
// A "node" here is a copy of bash (the script it reads waits for input), so the kernel
// names the process as it names the real one; every one of them must be
// found among the agent processes and taken for its own tool.
TEST(CLIProvider, ARunningToolIsKnownByTheNameItsProcessGoesBy) {
    korvane::test::FakeAgentFolder folder;
    const QString waits = folder.writeScript(QStringLiteral("waits"), "read -r -t 120 _\n");
    ASSERT_FALSE(waits.isEmpty());
    const auto copyAs = [&](const QString &source, const QString &relative) {
        const QString target = folder.path(relative);
        QDir().mkpath(QFileInfo(target).path());
        EXPECT_TRUE(QFile::copy(source, target)) << relative.toStdString();
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return target;
    };
    const QString node = copyAs(QStringLiteral("/bin/bash"), QStringLiteral("node-bin/node"));
    // The launchers are scripts node reads; bash reads them as well.
    const QString codexScript = copyAs(waits, QStringLiteral("bin/codex"));
    const QString geminiScript = copyAs(waits, QStringLiteral("bin/gemini"));
    struct Row {
        const char *tool;
        QString program;
        QStringList arguments;
    };
    const QList<Row> rows = {
        {"claude", copyAs(QStringLiteral("/bin/sleep"), QStringLiteral("native/claude")), {QStringLiteral("120")}},
        {"codex", node, {codexScript, QStringLiteral("--no-daemon")}},
        {"codex", copyAs(QStringLiteral("/bin/sleep"), QStringLiteral("vendor/codex")), {QStringLiteral("120")}},
        {"gemini", node, {geminiScript}},
        // Its relaunch puts an option of node's before the script.
        {"gemini", node, {QStringLiteral("--norc"), geminiScript}},
    };
    QStringList toolsSeen;
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.tool) + " as " + (row.program + u' ' + row.arguments.join(u' ')).toStdString());
        QProcess process;
        process.start(row.program, row.arguments);
        ASSERT_TRUE(process.waitForStarted(korvane::test::scaledDeadline(30000)));
        const auto pid = static_cast<pid_t>(process.processId());
        // The kernel names the process once it has run the program.
        std::optional<QString> name;
        EXPECT_TRUE(korvane::test::waitUntil(
            [&] {
                name = korvane::ClaudeTranscriptReader::commandNameOf(pid, CLIProvider::agentProcessNames());
                return name.has_value();
            },
            30000))
            << "not found among the agent processes";
        const CLIProvider *tool = name ? CLIProvider::byProcessName(*name) : nullptr;
        EXPECT_TRUE(tool != nullptr && tool->id == QLatin1String(row.tool))
            << "taken for " << (tool != nullptr ? tool->id.toStdString() : std::string("no tool"));
        process.kill();
        process.waitForFinished();
        toolsSeen.append(QString::fromLatin1(row.tool));
    }
    toolsSeen.removeDuplicates();
    QStringList catalogue;
    for (const CLIProvider &provider : CLIProvider::all()) {
        catalogue.append(provider.id);
    }
    EXPECT_EQ(toolsSeen, catalogue) << "a catalogued tool whose running process nobody looked at";
}

// Each tool's identity words accept what that tool prints when asked who it
// is, and what no other tool prints.
TEST(CLIProvider, EachToolIsToldApartByWhatItPrints) {
    struct Row {
        const char *printedBy;
        QString text;
    };
    const QList<Row> rows = {
        {"claude", QString::fromLatin1(korvane::test::kClaudeVersionText)},
        {"claude", QStringLiteral("Usage: claude [options]\n\nClaude Code 2.1.348 - starts an interactive session")},
        {"codex", QString::fromLatin1(korvane::test::kCodexVersionText)},
        {"codex", QStringLiteral("Codex CLI\n\nUsage: codex [OPTIONS] [PROMPT]")},
        {"gemini", QString::fromLatin1(korvane::test::kGeminiHelpText)},
        {"", QStringLiteral("gemini 0.72.0")},
        {"", QStringLiteral("claude 1.0.3")},
        {"", QStringLiteral("pager 1.2")},
    };
    for (const Row &row : rows) {
        for (const CLIProvider &provider : CLIProvider::all()) {
            EXPECT_EQ(provider.identifiesAs(row.text), provider.id == QLatin1String(row.printedBy))
                << provider.id.toStdString() << " on " << row.text.toStdString();
        }
    }
}
