/*
 * Checks how an agent tool is picked from a list of detections: for a kind of work, as installed
 * and missing lists, as a path, and for a runner while a check is still open. The picking tests
 * feed in detections made up by detectionsWith, with paths under /opt/bin. The last test writes
 * two real script files to a temporary folder, merges an older answer with an undecided one
 * through bestKnown, and hands the merged list to runnerTool.
 */
#include "Models/AgentToolChoice.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace korvane;

namespace {

// One detection per catalogued tool; those named in `installed` have a path.
QList<CLIDetection> detectionsWith(const QStringList &installed) {
    // The result follows the order of CLIProvider::all(), not that of `installed`, and an id the
    // catalogue does not hold adds nothing.
    QList<CLIDetection> detections;
    for (const CLIProvider &provider : CLIProvider::all()) {
        detections.append(CLIDetection{
            provider,
            installed.contains(provider.id) ? std::optional<QString>("/opt/bin/" + provider.binary) : std::nullopt,
            false});
    }
    return detections;
}

// Reduces a choice to its id, so that a mismatch prints a short string; no choice stays nullopt
// and cannot be mistaken for a tool.
std::optional<QString> idOf(const std::optional<CLIProvider> &provider) {
    return provider ? std::optional<QString>(provider->id) : std::nullopt;
}

// Text work takes codex first and Ui work takes claude first, even over the selected tool. If the
// preferred tool is not installed the selected one is taken, and if that is missing too, another
// installed one: Ui work with codex and gemini installed and claude selected gives codex. With
// nothing installed there is no choice.
TEST(AgentToolChoice, InstalledProviderForAWorkstream) {
    const struct {
        WorkstreamKind kind;
        QStringList installed;
        const char *selected;
        std::optional<QString> chosen;
    } cases[] = {
        {WorkstreamKind::Text, {"claude", "codex"}, "claude", QStringLiteral("codex")},
        {WorkstreamKind::Text, {"claude"}, "claude", QStringLiteral("claude")},
        {WorkstreamKind::Text, {"claude", "gemini"}, "gemini", QStringLiteral("gemini")},
        {WorkstreamKind::Text, {}, "claude", std::nullopt},
        {WorkstreamKind::Ui, {"codex", "claude"}, "codex", QStringLiteral("claude")},
        {WorkstreamKind::Ui, {"codex", "gemini"}, "codex", QStringLiteral("codex")},
        {WorkstreamKind::Ui, {"codex", "gemini"}, "claude", QStringLiteral("codex")},
        // General work never asks the routing table: the selected tool wins.
        {WorkstreamKind::General, {"claude", "gemini"}, "gemini", QStringLiteral("gemini")},
        {WorkstreamKind::General, {"codex", "gemini"}, "claude", QStringLiteral("codex")},
        {WorkstreamKind::General, {}, "claude", std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(idOf(AgentToolChoice::installedProvider(c.kind, detectionsWith(c.installed),
                                                          CLIProvider::byID(QString::fromUtf8(c.selected)))),
                  c.chosen)
            << workstreamKindName(c.kind).toStdString() << " with " << c.installed.join(',').toStdString()
            << ", selected " << c.selected;
    }
}

TEST(AgentToolChoice, InstalledAndMissingListEveryToolOnceInCatalogueOrder) {
    // The ids are given with gemini before claude, so the order expected below can come from the
    // catalogue alone.
    const QList<CLIDetection> detections = detectionsWith({"gemini", "claude"});
    const QList<CLIProvider> installed = AgentToolChoice::installedProviders(detections);
    const QList<CLIProvider> missing = AgentToolChoice::missingProviders(detections);
    ASSERT_EQ(installed.size(), 2);
    EXPECT_EQ(installed[0].id, "claude");
    EXPECT_EQ(installed[1].id, "gemini");
    ASSERT_EQ(missing.size(), 1);
    EXPECT_EQ(missing[0].id, "codex");
}

TEST(AgentToolChoice, DetectedPathOfTheSelectedTool) {
    const QList<CLIDetection> detections = detectionsWith({"codex"});
    EXPECT_EQ(AgentToolChoice::detectedPath(detections, CLIProvider::byID(u"codex")), "/opt/bin/codex");
    EXPECT_TRUE(AgentToolChoice::isInstalled(detections, CLIProvider::byID(u"codex")));
    EXPECT_FALSE(AgentToolChoice::isInstalled(detections, CLIProvider::byID(u"claude")));
    EXPECT_FALSE(AgentToolChoice::isInstalled({}, CLIProvider::byID(u"codex"))) << "no detection of that tool";
}

} // namespace

// A detection that could not decide keeps an earlier answer only for the very
// file it is checking: another install of the same name found before is not
// the user's first one, and a runner waits for that first one instead.
TEST(AgentToolChoice, WhileTheFirstInstallIsCheckedNoOtherIsTaken) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString first = folder.filePath("first/claude");
    const QString second = folder.filePath("second/claude");
    // Both paths lead to a script its owner may execute, so neither answer can lose merely because
    // its file is absent.
    for (const QString &path : {first, second}) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const CLIProvider &claude = CLIProvider::byID(u"claude");
    const auto known = [&](const QString &path) { return QList<CLIDetection>{CLIDetection{claude, path, false}}; };
    // The undecided answer has no path of its own; the file being checked stands in the last
    // field.
    const QList<CLIDetection> checkingFirst{CLIDetection{claude, std::nullopt, false, true, first}};

    const QList<CLIDetection> afterSecond = AgentToolChoice::bestKnown(known(second), checkingFirst);
    EXPECT_EQ(afterSecond, checkingFirst);
    // The detection carries no path, so the one the runner gets is that of the file under check,
    // and StillChecking marks it as not settled yet.
    const AgentToolChoice::RunnerTool waitsFor = AgentToolChoice::runnerTool(afterSecond, claude);
    EXPECT_EQ(waitsFor.path, first);
    EXPECT_EQ(waitsFor.identity, ClaudeRunner::Identity::StillChecking);

    // Here the older answer names the same file as the open check, so it replaces the undecided
    // one and the runner sees the tool as Known.
    const QList<CLIDetection> afterFirst = AgentToolChoice::bestKnown(known(first), checkingFirst);
    EXPECT_EQ(afterFirst, known(first)) << "an answer heard before from the same file stands";
    EXPECT_EQ(AgentToolChoice::runnerTool(afterFirst, claude).identity, ClaudeRunner::Identity::Known);
}
