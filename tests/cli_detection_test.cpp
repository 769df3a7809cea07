#include "Services/CLIManager.h"

#include "Services/AgentToolPlaces.h"

#include "support/FakeAgentTools.h"
#include "support/MachineBinFolders.h"
#include "support/ProcessWaits.h"
#include "support/ProcessWatch.h"
#include "support/QtPrinters.h"
#include "support/TestData.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

using korvane::CLIDetection;
using korvane::CLIManager;
using korvane::CLIProvider;
using korvane::test::FakeAgentFolder;
using korvane::test::waitUntil;
using korvane::testing::waitUntilEnded;
using IdentityProbe = CLIManager::IdentityProbe;
using namespace std::chrono_literals;

namespace {

// A home folder of the test's own, so candidate paths and markers are ours.
class DetectionTest : public ::testing::Test {
protected:
    void SetUp() override { qputenv("HOME", home.path().toUtf8()); }

    // A quick detection that waits for every answer, however busy the
    // machine: for the tests of what is taken, not of how long it waits.
    static CLIManager patient() {
        CLIManager::Timing timing;
        timing.probeTimeout = 5min;
        return CLIManager(timing);
    }

    const CLIDetection &detectionOf(const QList<CLIDetection> &detections, const char *id) {
        for (const CLIDetection &detection : detections) {
            if (detection.provider.id == QLatin1String(id)) {
                return detection;
            }
        }
        ADD_FAILURE() << "no detection for " << id;
        return detections.first();
    }

    FakeAgentFolder home;
};

} // namespace

TEST(CLIDetectionRules, ToolMustIdentifyItself) {
    struct Row {
        const char *name;
        const char *tool;
        std::optional<QString> version;
        std::optional<QString> help;
        bool accepted;
        QList<IdentityProbe> asked;
    };
    const auto both = QList<IdentityProbe>{IdentityProbe::Version, IdentityProbe::Help};
    const auto versionOnly = QList<IdentityProbe>{IdentityProbe::Version};
    const auto helpOnly = QList<IdentityProbe>{IdentityProbe::Help};
    const QList<Row> rows = {
        {"claude version", "claude", QString("2.0.14 (Claude Code)"), std::nullopt, true, versionOnly},
        {"claude name only", "claude", QString("claude 1.0.3"), QString("Claude Code usage"), false, both},
        {"claude through help", "claude", QString("claude 1.0.3"), QString("Claude Code v2 usage"), true, both},
        {"claude version failed", "claude", std::nullopt, QString("claude code 2"), true, both},
        {"claude other digits", "claude", QString("Claude Code \u0662"), std::nullopt, true, versionOnly},
        {"codex hyphenated", "codex", QString("codex-cli 0.46.0"), std::nullopt, true, versionOnly},
        {"codex named", "codex", QString("The CODEX cli"), std::nullopt, true, versionOnly},
        {"codex without digits", "codex", QString("codex"), QString("codex usage"), false, both},
        {"gemini help", "gemini", QString("Gemini CLI 0.9"), QString("usage of GEMINI cli"), true, helpOnly},
        {"gemini version never asked", "gemini", QString("Gemini CLI 0.9"), QString("gemini 0.9"), false, helpOnly},
        {"another program", "claude", QString("cowsay 3.04"), QString("moo"), false, both},
    };
    for (const Row &row : rows) {
        QList<IdentityProbe> asked;
        const auto probe = [&](const QString &, IdentityProbe kind) {
            asked.append(kind);
            return kind == IdentityProbe::Version ? row.version : row.help;
        };
        const auto path = CLIManager::verifiedPath(
            QString("/x/tool"), CLIProvider::byID(QString::fromLatin1(row.tool)), [](const QString &) { return true; },
            probe);
        EXPECT_EQ(path.has_value(), row.accepted) << row.name;
        EXPECT_EQ(asked, row.asked) << row.name;
    }

    // No process for a path that is absent or not executable.
    bool probed = false;
    const auto recordProbe = [&](const QString &, IdentityProbe) -> std::optional<QString> {
        probed = true;
        return QString("2.0 (Claude Code)");
    };
    const CLIProvider &claude = CLIProvider::byID(u"claude");
    EXPECT_FALSE(CLIManager::verifiedPath(
        std::nullopt, claude, [](const QString &) { return true; }, recordProbe));
    EXPECT_FALSE(CLIManager::verifiedPath(
        QString("/x"), claude, [](const QString &) { return false; }, recordProbe));
    EXPECT_FALSE(probed);
}

TEST(CLIDetectionRules, LoginShellAnswerIsTheLastAbsolutePath) {
    struct Row {
        QString output;
        std::optional<QString> expected;
    };
    const QList<Row> rows = {
        {"/usr/local/bin/claude\n", QString("/usr/local/bin/claude")},
        {"Welcome back!\nLast login: today\n  /home/u/.nvm/bin/claude \t\n", QString("/home/u/.nvm/bin/claude")},
        {"/first/claude\n/second/claude\nnot a path\n", QString("/second/claude")},
        {"alias claude='npx claude'\n", std::nullopt},
        {"claude\n", std::nullopt},
        {"/Applications/My Tools/claude\n", std::nullopt},
        {"\n\n", std::nullopt},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(CLIManager::parseWhichOutput(row.output), row.expected) << row.output.toStdString();
    }
}

TEST_F(DetectionTest, QuickDetectionTakesTheFirstCandidateThatIdentifiesItself) {
    // Right words but a failure status on both probes: not taken.
    home.writeScript(".toolbox/bin/claude", "echo '2.0.14 (Claude Code)'; exit 1\n");
    const QString claude = home.writeTool(".local/bin/claude", "claude", "exit 0\n");
    QDir(home.path()).mkpath(".claude");
    // Another program that happens to be called codex, and codex's settings.
    home.writeScript(".local/bin/codex", "echo 'pager 1.2'\n");
    QDir(home.path()).mkpath(".codex");
    home.writeScript(".config/gemini", "");

    const QList<CLIDetection> detections = patient().detectAll();
    ASSERT_EQ(detections.size(), 3);
    EXPECT_EQ(detections[0], (CLIDetection{CLIProvider::byID(u"claude"), claude, false}));
    EXPECT_EQ(detections[1], (CLIDetection{CLIProvider::byID(u"codex"), std::nullopt, true}));
    EXPECT_EQ(detections[2], (CLIDetection{CLIProvider::byID(u"gemini"), std::nullopt, true}));
    EXPECT_EQ(patient().resolvePathFast(CLIProvider::byID(u"claude")), claude);
    EXPECT_EQ(patient().resolvePathFast(CLIProvider::byID(u"codex")), std::nullopt);
}

// Debian's login profile sets PATH anew, so the login shell cannot find a
// tool that only the application's own search path holds; detection looks
// there itself, with the same identity probes. The first of the tool's name
// on that path is the user's tool, before any candidate path; a candidate
// path finds a tool the path does not reach.
TEST_F(DetectionTest, AToolOnTheApplicationsSearchPathIsFoundThere) {
    const QString claude = home.writeTool("own/bin/claude", "claude", "exit 0\n");
    const QString earlier = home.writeTool(".local/bin/claude", "claude", "exit 0\n");
    home.writeScript("impostor/bin/codex", "echo 'pager 1.2'\n");
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH",
            "relative/bin:" + home.path("impostor/bin").toUtf8() + ":" + home.path("own/bin").toUtf8() + ":" + path);
    const QList<CLIDetection> found = patient().detectAll();
    qputenv("PATH", path);
    EXPECT_EQ(detectionOf(found, "claude").path, claude) << "the path's comes before a candidate path";
    EXPECT_FALSE(detectionOf(found, "codex").path) << "a program that does not identify itself is not taken";

    qputenv("PATH", home.path("own/bin").toUtf8() + ":" + path);
    const QList<CLIDetection> again = patient().detectAll();
    const std::optional<QString> fast = patient().resolvePathFast(CLIProvider::byID(u"claude"));
    QFile::remove(claude);
    const QList<CLIDetection> beyondThePath = patient().detectAll();
    qputenv("PATH", path);
    EXPECT_EQ(detectionOf(again, "claude").path, claude);
    EXPECT_EQ(fast, claude);
    EXPECT_EQ(detectionOf(beyondThePath, "claude").path, earlier);
}

TEST_F(DetectionTest, AProbeThatHangsIsEndedAtItsDeadline) {
    const QString pidFile = home.path("probe-pid");
    home.writeScript(".npm-global/bin/gemini", "echo $$ > '" + pidFile.toUtf8() + "'\nexec sleep 60\n");
    CLIManager::Timing timing;
    timing.probeTimeout = 1s;
    const QList<CLIDetection> detections = CLIManager(timing).detectAll();
    EXPECT_EQ(detectionOf(detections, "gemini"), (CLIDetection{CLIProvider::byID(u"gemini"), std::nullopt, false, true,
                                                               home.path(".npm-global/bin/gemini")}))
        << "a probe that ran out of time tells nothing: the tool is not known yet, not missing";
    ASSERT_TRUE(QFile::exists(pidFile));
    EXPECT_TRUE(waitUntilEnded(korvane::test::readFile(pidFile).trimmed().toInt()));
}

// A real tool may take seconds to load before it answers who it is (a Node
// program of tens of megabytes): the quick detection, which holds the
// window's start, gives up on it, and the thorough one finds it all the same.
TEST_F(DetectionTest, TheThoroughDetectionWaitsForASlowToolToAnswer) {
    const QString gemini = home.writeScript(".npm-global/bin/gemini",
                                            "sleep 2\n" + korvane::test::identityAnswers(QStringLiteral("gemini")));
    CLIManager::Timing timing;
    timing.probeTimeout = 1s;
    EXPECT_FALSE(detectionOf(CLIManager(timing).detectAll(), "gemini").path);

    std::optional<QList<CLIDetection>> thorough;
    CLIManager(timing).detectAllThorough([&](QList<CLIDetection> detections) { thorough = std::move(detections); });
    ASSERT_TRUE(waitUntil([&] { return thorough.has_value(); }, 60'000));
    EXPECT_EQ(detectionOf(*thorough, "gemini").path, gemini);
}

// A tool that only the user's shell start-up puts on the search path is found
// by the thorough detection alone; the quick one never starts a shell.
TEST_F(DetectionTest, ThoroughDetectionAsksTheLoginShell) {
    const QString gemini = home.writeTool("custom/bin/gemini", "gemini", "exit 0\n");
    const QByteArray startUp = "echo started >> \"$HOME/shell-started\"\n"
                               "echo 'Welcome back!'\necho 'Last login: today'\n"
                               "PATH=\"$HOME/custom/bin:$PATH\"; export PATH\n";
    for (const char *file : {".bash_profile", ".profile", ".zprofile"}) {
        QFile profile(home.path(file));
        ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
        profile.write(startUp);
    }

    // The user's shell, then /bin/zsh (installed here) when SHELL names
    // nothing runnable.
    for (const char *shell : {"/bin/bash", "/nonexistent/shell"}) {
        qputenv("SHELL", shell);
        QFile::remove(home.path("shell-started"));
        EXPECT_FALSE(detectionOf(CLIManager().detectAll(), "gemini").path);
        EXPECT_FALSE(QFile::exists(home.path("shell-started")));

        std::optional<QList<CLIDetection>> thorough;
        bool onMainThread = false;
        int completions = 0;
        CLIManager().detectAllThorough([&](QList<CLIDetection> detections) {
            onMainThread = QThread::currentThread() == qApp->thread();
            ++completions;
            thorough = std::move(detections);
        });
        ASSERT_TRUE(waitUntil([&] { return thorough.has_value(); }, 30'000)) << shell;
        EXPECT_TRUE(onMainThread);
        EXPECT_EQ(completions, 1);
        ASSERT_EQ(thorough->size(), 3);
        EXPECT_EQ(detectionOf(*thorough, "gemini").path, gemini) << shell;
        EXPECT_FALSE(detectionOf(*thorough, "claude").path);
        EXPECT_TRUE(QFile::exists(home.path("shell-started")));
    }
}

// Qt spreads some image work over its global thread pool and waits for it on
// the main thread, as it paints. Detections whose login shells are stuck in
// slow start-up files must not hold those threads, or the window (and a
// quit) would wait until the shells are done.
TEST_F(DetectionTest, LoginShellsInSlowStartUpFilesLeaveQtsPoolToThePainting) {
    // The start-up files wait until the test lets them go on.
    const QString release = home.path("release");
    for (const char *file : {".bash_profile", ".profile", ".bashrc"}) {
        QFile profile(home.path(file));
        ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
        profile.write("echo started >> \"$HOME/shell-started\"\n"
                      "while [ ! -e \"$HOME/release\" ]; do sleep 0.05; done\n");
    }
    qputenv("SHELL", "/bin/bash");
    CLIManager::Timing timing;
    timing.loginShellTimeout = 10min;
    // As many detections as Qt's pool has threads, each held by its first
    // login shell.
    const int detections = QThreadPool::globalInstance()->maxThreadCount();
    int completions = 0;
    for (int i = 0; i < detections; ++i) {
        CLIManager(timing).detectAllThorough([&](const QList<CLIDetection> &) { ++completions; });
    }
    const auto shellsStarted = [&] { return korvane::test::readFile(home.path("shell-started")).count('\n'); };
    ASSERT_TRUE(waitUntil([&] { return shellsStarted() >= detections; }, 30'000));

    // A conversion large enough for Qt to split it over its pool. Were the
    // pool's threads held by the shells, it would wait for them: the shells
    // are let go after a while, so the test fails rather than hangs.
    std::atomic<bool> converted{false};
    std::atomic<bool> letGoForTheConversion{false};
    std::thread watchdog([&] {
        QDeadlineTimer deadline(korvane::test::scaledDeadline(60'000));
        while (!converted && !deadline.hasExpired()) {
            std::this_thread::sleep_for(10ms);
        }
        if (!converted) {
            letGoForTheConversion = true;
            korvane::test::writeExecutable(release, "#!/bin/sh\n");
        }
    });
    QImage image(2048, 2048, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    const QImage result = image.convertToFormat(QImage::Format_RGB888);
    converted = true;
    watchdog.join();
    EXPECT_FALSE(letGoForTheConversion) << "the conversion waited for the login shells";
    EXPECT_EQ(result.pixelColor(2047, 2047), QColor(Qt::darkCyan));

    ASSERT_TRUE(korvane::test::writeExecutable(release, "#!/bin/sh\n"));
    ASSERT_TRUE(waitUntil([&] { return completions == detections; }, 60'000));
}

TEST(CLIDetectionRules, LoginShellCommandFollowsTheGoldenTable) {
    const QList<QStringList> rows = korvane::test::readTestDataTable("golden/login-shell-command.tsv");
    ASSERT_FALSE(rows.isEmpty());
    for (const QStringList &fields : rows) {
        ASSERT_EQ(fields.size(), 6) << fields.join(u'|').toStdString();
        const QString shell = fields[0] == u"-" ? QString() : fields[0];
        const QStringList executables = fields[1] == u"-" ? QStringList() : fields[1].split(u',');
        const std::optional<CLIManager::ShellCommand> command = CLIManager::loginShellCommand(
            CLIProvider::byID(fields[2]), shell, [&](const QString &path) { return executables.contains(path); });
        ASSERT_TRUE(command) << fields.join(u'|').toStdString();
        EXPECT_EQ(*command, (CLIManager::ShellCommand{fields[3], {fields[4], fields[5]}}))
            << fields.join(u'|').toStdString();
    }
}

namespace {

// A quick detection that may start no process at all: whatever it finds, it
// knew without running anything.
CLIManager withoutProbes() {
    CLIManager::Timing timing;
    timing.probeTimeout = 0ms;
    return CLIManager(timing);
}

} // namespace

// npm installs a tool's command as a link to the launcher its package
// declares; the package says what the program is without starting it (a tool
// that takes seconds to load is known at once).
TEST_F(DetectionTest, AnInstalledPackagesLauncherIsTheToolWithoutRunningIt) {
    struct Row {
        const char *name;
        QByteArray manifest;
        const char *linkedFile; // relative to the package folder; "" for a copy outside it
        bool taken;
    };
    const QByteArray gemini = R"({"name": "@google/gemini-cli", "bin": {"gemini": "dist/index.js"}})";
    const QList<Row> rows = {
        {"its own launcher", gemini, "dist/index.js", true},
        {"another package's launcher", R"({"name": "gemini-cli-wrapper", "bin": {"gemini": "dist/index.js"}})",
         "dist/index.js", false},
        {"a file the package does not declare", gemini, "dist/other.js", false},
        {"a launcher copied out of its package", gemini, "", false},
        {"a manifest that declares no command", R"({"name": "@google/gemini-cli"})", "dist/index.js", false},
    };
    const QString ran = home.path("ran");
    const QByteArray launcher = "touch '" + ran.toUtf8() + "'\nsleep 30\n" + korvane::test::identityAnswers("gemini");
    for (const Row &row : rows) {
        const QString package = home.path(QString::fromLatin1("rows/%1/node_modules/@google/gemini-cli")
                                              .arg(QString::fromLatin1(row.name).replace(u' ', u'-')));
        QDir().mkpath(package + "/dist");
        QFile manifest(package + "/package.json");
        ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
        manifest.write(row.manifest);
        manifest.close();
        // A folder's own manifest that only sets how its scripts load.
        QFile typeOnly(package + "/dist/package.json");
        ASSERT_TRUE(typeOnly.open(QIODevice::WriteOnly));
        typeOnly.write(R"({"type": "module"})");
        typeOnly.close();
        for (const char *file : {"dist/index.js", "dist/other.js"}) {
            ASSERT_TRUE(korvane::test::writeExecutable(package + '/' + file, "#!/bin/sh\n" + launcher));
        }
        const QString command = home.path(".npm-global/bin/gemini");
        QDir().mkpath(home.path(".npm-global/bin"));
        QFile::remove(command);
        if (*row.linkedFile) {
            ASSERT_TRUE(QFile::link(package + '/' + row.linkedFile, command));
        } else {
            ASSERT_TRUE(QFile::copy(package + "/dist/index.js", command));
        }

        const CLIDetection found = detectionOf(withoutProbes().detectAll(), "gemini");
        if (row.taken) {
            EXPECT_EQ(found, (CLIDetection{CLIProvider::byID(u"gemini"), command, false, false, std::nullopt}))
                << row.name;
        } else {
            EXPECT_EQ(found, (CLIDetection{CLIProvider::byID(u"gemini"), std::nullopt, false, true, command}))
                << row.name;
        }
        EXPECT_FALSE(QFile::exists(ran)) << row.name << ": the launcher was run";
    }
}

// What a tool answered once is known at the next start without running it,
// while its file stays the same; a probe that runs out of time never undoes
// it, and another program's "no" is kept as well.
TEST_F(DetectionTest, AToolThatAnsweredOnceIsKnownAtOnceUntilItsFileChanges) {
    const QString runs = home.path("runs");
    const QByteArray slowClaude =
        "echo run >> '" + runs.toUtf8() + "'\nsleep 2\n" + korvane::test::identityAnswers("claude");
    const QString claude = home.writeScript(".local/bin/claude", slowClaude);
    const QString codex = home.writeScript(".local/bin/codex", "echo 'pager 1.2'\n");
    const auto thorough = [](CLIManager manager) {
        std::optional<QList<CLIDetection>> found;
        manager.detectAllThorough([&](QList<CLIDetection> detections) { found = std::move(detections); });
        EXPECT_TRUE(waitUntil([&] { return found.has_value(); }, 120'000));
        return found.value_or(QList<CLIDetection>{});
    };
    const auto runCount = [&] { return korvane::test::readFile(runs).count('\n'); };

    EXPECT_TRUE(detectionOf(withoutProbes().detectAll(), "claude").notKnownYet);
    EXPECT_EQ(detectionOf(thorough(CLIManager()), "claude").path, claude);
    EXPECT_EQ(detectionOf(patient().detectAll(), "codex").path, std::nullopt);
    const qsizetype asked = runCount();

    const QList<CLIDetection> known = withoutProbes().detectAll();
    EXPECT_EQ(detectionOf(known, "claude"),
              (CLIDetection{CLIProvider::byID(u"claude"), claude, false, false, std::nullopt}));
    EXPECT_EQ(detectionOf(known, "codex"),
              (CLIDetection{CLIProvider::byID(u"codex"), std::nullopt, false, false, std::nullopt}))
        << "the other program's answer is kept too";
    EXPECT_EQ(runCount(), asked) << "nothing was run";

    // A thorough pass whose probe runs out of time leaves the answer standing.
    CLIManager::Timing hurried;
    hurried.thoroughProbeTimeout = 1ms;
    EXPECT_EQ(detectionOf(thorough(CLIManager(hurried)), "claude").path, claude);

    // An update is a new file: asked anew.
    ASSERT_EQ(home.writeScript(".local/bin/claude", slowClaude + "# updated\n"), claude);
    EXPECT_TRUE(detectionOf(withoutProbes().detectAll(), "claude").notKnownYet);
    ASSERT_TRUE(QFile::remove(codex));
    EXPECT_FALSE(detectionOf(withoutProbes().detectAll(), "codex").notKnownYet);
}

// Detection reads the machine's global bin folders where the test program
// put them: a tool installed there for real is not seen, one the test puts
// there is.
TEST_F(DetectionTest, TheMachinesBinFoldersAreReadWhereTheTestPutsThem) {
    using korvane::test::machineBinFolder;
    const QString codex = machineBinFolder("/usr/local/bin") + "/codex";
    const QString gemini = machineBinFolder("/usr/bin") + "/gemini";
    ASSERT_TRUE(korvane::test::writeExecutable(codex, "#!/bin/sh\n" + korvane::test::identityAnswers("codex")));
    ASSERT_TRUE(korvane::test::writeExecutable(gemini, "#!/bin/sh\n" + korvane::test::identityAnswers("gemini")));
    const QList<CLIDetection> found = patient().detectAll();
    QFile::remove(codex);
    QFile::remove(gemini);
    EXPECT_EQ(detectionOf(found, "claude").path, std::nullopt);
    EXPECT_EQ(detectionOf(found, "codex").path, codex);
    EXPECT_EQ(detectionOf(found, "gemini").path, gemini);
}

namespace {

// What a user's home may hold where detection reads a file at start-up.
enum class Planted { pipe, linkToAFile, linkToADevice, device, hugeFile };

// A character device of the test's own (what /dev/null is); where the test
// may not make one, a link to /dev/null stands in.
bool makeDevice(const QString &path) {
    const QByteArray name = QFile::encodeName(path);
    return ::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 3)) == 0 || QFile::link("/dev/null", path);
}

void plant(Planted what, const QString &path, const QString &aside) {
    QDir().mkpath(QFileInfo(path).path());
    if (!aside.isEmpty()) {
        QDir().mkpath(QFileInfo(aside).path());
    }
    switch (what) {
    case Planted::pipe:
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        break;
    case Planted::linkToAFile:
        ASSERT_TRUE(korvane::test::writeExecutable(aside, "the user's own file\n"));
        ASSERT_TRUE(QFile::link(aside, path));
        break;
    case Planted::linkToADevice:
        ASSERT_TRUE(makeDevice(aside));
        ASSERT_TRUE(QFile::link(aside, path));
        break;
    case Planted::device:
        ASSERT_TRUE(makeDevice(path));
        break;
    case Planted::hugeFile: {
        QFile huge(path);
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(qint64(1) << 30)); // sparse: no disk is used
        break;
    }
    }
}

const char *nameOf(Planted what) {
    switch (what) {
    case Planted::pipe:
        return "a pipe without a writer";
    case Planted::linkToAFile:
        return "a link to a file of the user's";
    case Planted::linkToADevice:
        return "a link to a device";
    case Planted::device:
        return "a device";
    case Planted::hugeFile:
        return "a 1 GB file";
    }
    return "";
}

// Runs `detect` on a thread of its own and waits for it; a detection held by
// a pipe is set free (the pipe given a writer that closes at once), so the
// test fails instead of hanging.
template <typename Detect>
auto withoutHanging(Detect detect, const QString &pipe) {
    auto running = std::async(std::launch::async, detect);
    if (running.wait_for(std::chrono::milliseconds(korvane::test::scaledDeadline(30'000))) !=
        std::future_status::ready) {
        ADD_FAILURE() << "detection waited on the file";
        // Every open of the pipe waits for a writer: one for each.
        while (running.wait_for(100ms) != std::future_status::ready) {
            const int writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) {
                ::close(writer);
            }
        }
    }
    return running.get();
}

} // namespace

// The file of kept answers is read while the window starts and written after
// each answer: whatever the user's home holds in its place (a pipe, a device,
// a huge file, a link) never holds the start, is never taken for answers,
// and the write never replaces what a link leads to.
TEST_F(DetectionTest, WhateverIsInThePlaceOfTheKeptAnswersNeverHoldsTheStart) {
    const QString claude = home.writeTool(".local/bin/claude", "claude", "exit 0\n");
    const QString answers = korvane::AgentToolPlaces::current().answersFile;
    const QString aside = home.path("aside/thing");
    for (Planted what :
         {Planted::pipe, Planted::linkToAFile, Planted::linkToADevice, Planted::device, Planted::hugeFile}) {
        QFile::remove(answers);
        QFile::remove(aside);
        plant(what, answers, aside);
        const QFileInfo asideBefore(aside);

        EXPECT_EQ(detectionOf(withoutHanging([] { return patient().detectAll(); }, answers), "claude").path, claude)
            << nameOf(what);
        std::optional<QList<CLIDetection>> thorough;
        CLIManager().detectAllThorough([&](QList<CLIDetection> found) { thorough = std::move(found); });
        ASSERT_TRUE(waitUntil([&] { return thorough.has_value(); }, 60'000)) << nameOf(what);
        EXPECT_EQ(detectionOf(*thorough, "claude").path, claude) << nameOf(what);

        // The answer went into a file of its own, and what a link led to is
        // as it was.
        EXPECT_TRUE(QFileInfo(answers).isFile() && !QFileInfo(answers).isSymLink()) << nameOf(what);
        EXPECT_EQ(detectionOf(withoutProbes().detectAll(), "claude").path, claude)
            << nameOf(what) << ": the answer was not kept";
        if (what == Planted::linkToAFile) {
            EXPECT_EQ(korvane::test::readFile(aside), "the user's own file\n");
        }
        if (what == Planted::linkToADevice) {
            struct stat status {};
            ASSERT_EQ(::lstat(QFile::encodeName(aside).constData(), &status), 0);
            EXPECT_TRUE(asideBefore.isSymLink() ? S_ISLNK(status.st_mode) : S_ISCHR(status.st_mode))
                << "the device was replaced";
        }
    }
    QFile::remove(aside);
}

// A package's manifest says what its launcher is without running it: read
// while the window starts, one that is no small regular file never holds
// the start and makes no tool known.
TEST_F(DetectionTest, APackageManifestThatIsNoFileNeverHoldsTheStart) {
    const QString package = home.path(".npm-global/lib/node_modules/@google/gemini-cli");
    ASSERT_TRUE(QDir().mkpath(package + "/dist"));
    ASSERT_TRUE(korvane::test::writeExecutable(package + "/dist/index.js", "#!/bin/sh\nexit 1\n"));
    const QString command = home.path(".npm-global/bin/gemini");
    QDir().mkpath(QFileInfo(command).path());
    ASSERT_TRUE(QFile::link(package + "/dist/index.js", command));
    const QString manifest = package + "/package.json";
    for (Planted what : {Planted::pipe, Planted::device, Planted::hugeFile}) {
        QFile::remove(manifest);
        plant(what, manifest, {});
        EXPECT_EQ(detectionOf(withoutHanging([] { return withoutProbes().detectAll(); }, manifest), "gemini"),
                  (CLIDetection{CLIProvider::byID(u"gemini"), std::nullopt, false, true, command}))
            << nameOf(what);
    }
}

// Several tools slow to answer at the window's start: the quick detection
// waits for all of them together no longer than its budget. Once the first
// probe spent it, no other tool is run at all.
TEST_F(DetectionTest, SlowToolsShareTheQuickDetectionsOneBudget) {
    const QString started = home.path("started");
    const QByteArray hangs = "echo $$ >> '" + started.toUtf8() + "'\nexec sleep 600\n";
    for (const char *tool : {".local/bin/claude", ".local/bin/codex", ".local/bin/gemini"}) {
        home.writeScript(tool, hangs);
    }
    CLIManager::Timing timing;
    timing.probeTimeout = 1s;
    const QList<CLIDetection> detections = CLIManager(timing).detectAll();
    for (const char *id : {"claude", "codex", "gemini"}) {
        EXPECT_TRUE(detectionOf(detections, id).notKnownYet) << id;
    }
    const QList<QByteArray> pids = korvane::test::readFile(started).split('\n');
    // Five probes (two each for claude and codex, one for gemini) were each
    // given the whole budget, the start would wait five times as long.
    EXPECT_EQ(korvane::test::readFile(started).count('\n'), 1) << "each probe had a budget of its own";
    for (const QByteArray &pid : pids) {
        if (pid.toInt() > 0) {
            EXPECT_TRUE(waitUntilEnded(pid.toInt()));
        }
    }
}

// A kept answer holds only for the file that gave it: the same file
// rewritten to another size within the same moment (its time stamp as it
// was), or replaced while it was being asked, is asked anew.
TEST_F(DetectionTest, AKeptAnswerIsNeverTakenForAnotherFile) {
    const auto thorough = [] {
        std::optional<QList<CLIDetection>> found;
        CLIManager().detectAllThorough([&](QList<CLIDetection> detections) { found = std::move(detections); });
        EXPECT_TRUE(waitUntil([&] { return found.has_value(); }, 120'000));
        return found.value_or(QList<CLIDetection>{});
    };
    const QString claude = home.writeTool(".local/bin/claude", "claude", "exit 0\n");
    ASSERT_EQ(detectionOf(thorough(), "claude").path, claude);
    ASSERT_EQ(detectionOf(withoutProbes().detectAll(), "claude").path, claude) << "the answer is kept";

    // Rewritten in place to another program, its time stamp put back.
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(claude).constData(), &before), 0);
    {
        QFile file(claude);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#!/bin/sh\necho 'pager 1.2, a program of another name'\n");
    }
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(claude).constData(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(claude).constData(), &after), 0);
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_NE(after.st_size, before.st_size);
    EXPECT_EQ(detectionOf(withoutProbes().detectAll(), "claude"),
              (CLIDetection{CLIProvider::byID(u"claude"), std::nullopt, false, true, claude}))
        << "the old answer was taken for the rewritten file";

    // Replaced by another program while it was being asked: the answer the
    // old file gives is not kept for the new one.
    const QString probes = home.path("probes");
    const QString release = home.path("release");
    home.writeTool(".local/bin/claude", "claude", "exit 0\n");
    const QByteArray slow = "echo $$ >> '" + probes.toUtf8() + "'\nwhile [ ! -e '" + release.toUtf8() +
                            "' ]; do sleep 0.05; done\n" + korvane::test::identityAnswers("claude");
    ASSERT_EQ(home.writeScript(".local/bin/claude", slow), claude);
    std::optional<QList<CLIDetection>> asked;
    CLIManager().detectAllThorough([&](QList<CLIDetection> detections) { asked = std::move(detections); });
    ASSERT_TRUE(waitUntil([&] { return !korvane::test::readFile(probes).isEmpty(); }, 60'000));
    ASSERT_EQ(home.writeScript(".local/bin/claude", "echo 'pager 1.2'\n"), claude);
    ASSERT_TRUE(korvane::test::writeExecutable(release, "#!/bin/sh\n"));
    ASSERT_TRUE(waitUntil([&] { return asked.has_value(); }, 120'000));
    EXPECT_EQ(detectionOf(withoutProbes().detectAll(), "claude"),
              (CLIDetection{CLIProvider::byID(u"claude"), std::nullopt, false, true, claude}))
        << "the old file's answer was kept for the new one";
}
