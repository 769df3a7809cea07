// The recorder of the agent tools' screens (tests/targets): a scene played
// whole writes each snap's bytes and screen; a wait that runs out ends the
// recording with a failure that names the scene, the line and the snap, so
// a tool that drew something else is never taken for a recording.
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

struct RecorderRun {
    int exitCode = -1;
    QString errors;
};

class AgentScreenRecorder : public ::testing::Test {
protected:
    // Plays `scene` against `sh -c program` on the recorder's own terminal.
    RecorderRun record(const QString &scene, const QString &program) {
        QFile file(scenePath());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(scene.toUtf8());
        file.close();
        QProcess recorder;
        recorder.setProgram(QStringLiteral(KORVANE_AGENT_SCREEN_RECORDER));
        recorder.setArguments({QStringLiteral("--scene"), scenePath(), QStringLiteral("--out"), outPath(),
                               QStringLiteral("--cwd"), folder.path(), QStringLiteral("--"), QStringLiteral("/bin/sh"),
                               QStringLiteral("-c"), program});
        recorder.start();
        EXPECT_TRUE(recorder.waitForFinished(scaledDeadline(60000)));
        return {recorder.exitStatus() == QProcess::NormalExit ? recorder.exitCode() : -1,
                QString::fromUtf8(recorder.readAllStandardError())};
    }

    QString scenePath() const { return folder.filePath(QStringLiteral("steps.scene")); }
    QString outPath() const { return folder.filePath(QStringLiteral("out")); }
    QByteArray written(const QString &name) const {
        QFile file(QDir(outPath()).filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    QTemporaryDir folder;
};

TEST_F(AgentScreenRecorder, APlayedSceneWritesEachSnapsBytesAndScreen) {
    const RecorderRun run = record(QStringLiteral("limit 600\n"
                                                  "# a comment line\n"
                                                  "wait-text name?\n"
                                                  "snap asked\n"
                                                  "send ada\\r\n"
                                                  "wait-text hello ada\n"
                                                  "snap greeted\n"),
                                   QStringLiteral("printf 'name? '; read n; printf 'hello %s\\n' \"$n\"; sleep 60"));

    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(written(QStringLiteral("01-asked.txt")), "name?\n");
    // Each step holds only what was printed since the last snap.
    EXPECT_EQ(written(QStringLiteral("02-greeted.txt")), "name? ada\nhello ada\n");
    EXPECT_EQ(written(QStringLiteral("02-greeted.bin")), "ada\r\nhello ada\r\n");
}

// Whichever wait runs out, the recording fails at once, says where, and
// shows what the tool drew instead; no later snap is written.
TEST_F(AgentScreenRecorder, AWaitThatRunsOutFailsNamingTheSceneAndStep) {
    const struct {
        const char *what;
        const char *wait;
    } cases[] = {
        {"text never drawn", "wait-text hello ada"},
        {"text never gone", "wait-gone name?"},
        {"never quiet", "wait-quiet 5000"},
        {"never ended", "wait-exit"},
    };
    for (const auto &[what, wait] : cases) {
        SCOPED_TRACE(what);
        QDir(outPath()).removeRecursively();
        const RecorderRun run =
            record(QStringLiteral("limit 600\nwait-text name?\nsnap asked\nlimit 1\n%1\nsnap greeted\n").arg(wait),
                   QStringLiteral("printf 'name? '; while :; do printf .; sleep 0.2; done"));

        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.errors.contains(scenePath() + QStringLiteral(", line 5, before snap 02: \"") +
                                        QString::fromUtf8(wait) + QStringLiteral("\" ran out after 1 s")))
            << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(QStringLiteral("the screen shows:\nname? .")));
        EXPECT_TRUE(QFile::exists(QDir(outPath()).filePath(QStringLiteral("01-asked.txt"))));
        EXPECT_FALSE(QFile::exists(QDir(outPath()).filePath(QStringLiteral("02-greeted.txt"))));
    }
}

TEST_F(AgentScreenRecorder, AStepItCannotPlayIsAnUnusableScene) {
    const RecorderRun run =
        record(QStringLiteral("wait-text name?\nfrobnicate now\n"), QStringLiteral("printf 'name? '"));

    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.errors.contains(scenePath() + QStringLiteral(", line 2: cannot play the step \"frobnicate now\"")))
        << run.errors.toStdString();
}

} // namespace
} // namespace korvane::test
