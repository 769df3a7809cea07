#include "Services/IncrementalUTF8.h"
#include "Services/NotebookParser.h"
#include "Services/RuntimeDirectory.h"
#include "Services/ShellIntegration.h"
#include "terminal/PtyProcess.h"

#include "support/TestData.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

using korvane::NotebookCell;
using korvane::NotebookParser;
namespace ShellIntegration = korvane::ShellIntegration;
using korvane::IncrementalUTF8;
using korvane::PtyProcess;

namespace {

QString readText(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The integration files as they must be, byte for byte.
QString goldenZshrc() {
    return korvane::test::readTestData(QStringLiteral("golden/zshrc"));
}
QString goldenBashrc() {
    return korvane::test::readTestData(QStringLiteral("golden/qz-bashrc"));
}

void writeBytes(const QString &path, const QByteArray &content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

int folderNumber(const QString &folder) {
    const QString name = QFileInfo(folder).fileName();
    return name.mid(name.lastIndexOf(u'-') + 1).toInt();
}

TEST(ShellIntegrationInstall, ChoosesTheIntegrationByTheShellsName) {
    QTemporaryDir root;
    struct Case {
        QString shellPath;
        std::optional<bool> zsh; // none: no integration
    };
    const Case cases[] = {
        {QStringLiteral("/bin/zsh"), true},
        {QStringLiteral("/usr/bin/bash"), false},
        {QStringLiteral("/opt/homebrew/bin/zsh-5.9"), true},
        {QStringLiteral("/usr/local/bin/zshbash"), true}, // the zsh test comes first
        {QStringLiteral("/usr/bin/fish"), std::nullopt},
        {QStringLiteral("/bin/zsh/fish"), std::nullopt}, // only the last component counts
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shellPath.toStdString());
        const auto installed = ShellIntegration::install(c.shellPath, root.path());
        ASSERT_EQ(installed.has_value(), c.zsh.has_value());
        if (!installed) {
            continue;
        }
        if (*c.zsh) {
            const auto *mode = std::get_if<ShellIntegration::Zsh>(&installed->mode);
            ASSERT_NE(mode, nullptr);
            EXPECT_EQ(readText(mode->folder + "/.zshrc"), goldenZshrc());
        } else {
            const auto *mode = std::get_if<ShellIntegration::Bash>(&installed->mode);
            ASSERT_NE(mode, nullptr);
            EXPECT_EQ(QFileInfo(mode->rcFile).fileName(), QStringLiteral("qz-bashrc"));
            EXPECT_EQ(readText(mode->rcFile), goldenBashrc());
        }
    }
    // Four installs made four folders; fish made none.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 4);
}

TEST(ShellIntegrationInstall, FoldersAreThisProcesssOwnAndAnExistingOneIsNeverUsed) {
    QTemporaryDir root;
    const auto first = ShellIntegration::install(QStringLiteral("/bin/zsh"), root.path());
    ASSERT_TRUE(first);
    const QString firstFolder = std::get<ShellIntegration::Zsh>(first->mode).folder;
    const QString prefix = root.path() + "/s-" + QString::number(::getpid()) + '-';
    ASSERT_TRUE(firstFolder.startsWith(prefix)) << firstFolder.toStdString();
    EXPECT_EQ(QFileInfo(firstFolder).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    const int n = folderNumber(firstFolder);

    // A folder someone else made where ours would go is left alone.
    const QString taken = prefix + QString::number(n + 1);
    ASSERT_TRUE(QDir().mkpath(taken));
    writeBytes(taken + "/qz-bashrc", "theirs\n");

    const auto second = ShellIntegration::install(QStringLiteral("/bin/bash"), root.path());
    ASSERT_TRUE(second);
    EXPECT_EQ(readText(taken + "/qz-bashrc"), "theirs\n");
    const QString secondFolder = ShellIntegration::folderOf(*second);
    EXPECT_EQ(folderNumber(secondFolder), n + 2);
    EXPECT_EQ(readText(secondFolder + "/qz-bashrc"), goldenBashrc());

    ShellIntegration::uninstall(*first);
    ShellIntegration::uninstall(*second);
    EXPECT_FALSE(QFileInfo::exists(firstFolder));
    EXPECT_FALSE(QFileInfo::exists(secondFolder));
    EXPECT_TRUE(QFileInfo::exists(taken));
}

// A killed instance never removes its folders: the next install removes
// those whose process is gone, and nothing else.
TEST(ShellIntegrationInstall, FoldersOfInstancesThatNoLongerRunAreRemoved) {
    QTemporaryDir root;
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) {
        ::_exit(0);
    }
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const QString dead = root.path() + "/s-" + QString::number(gone) + "-3";
    const QString ours = root.path() + "/s-" + QString::number(::getpid()) + "-900";
    const QString running = root.path() + "/s-" + QString::number(::getppid()) + "-1";
    const QString other = root.path() + "/s-" + QString::number(gone) + "-x";
    for (const QString &folder : {dead, ours, running, other}) {
        ASSERT_TRUE(QDir().mkpath(folder + "/sub"));
        writeBytes(folder + "/sub/qz-bashrc", "left\n");
    }

    const auto installed = ShellIntegration::install(QStringLiteral("/bin/bash"), root.path());
    ASSERT_TRUE(installed);
    EXPECT_FALSE(QFileInfo::exists(dead));
    for (const QString &kept : {ours, running, other}) {
        EXPECT_EQ(readText(kept + "/sub/qz-bashrc"), "left\n") << kept.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(ShellIntegration::folderOf(*installed)));
    ShellIntegration::uninstall(*installed);
}

TEST(ShellIntegrationInstall, WritesIntoThePrivateRuntimeFolder) {
    const auto runtime = korvane::runtimeDirectory();
    ASSERT_TRUE(runtime);
    const auto installed = ShellIntegration::install(QStringLiteral("/bin/bash"));
    ASSERT_TRUE(installed);
    const QString rcFile = std::get<ShellIntegration::Bash>(installed->mode).rcFile;
    EXPECT_TRUE(rcFile.startsWith(*runtime + "/korvane-shellintegration/s-")) << rcFile.toStdString();
    EXPECT_EQ(readText(rcFile), goldenBashrc());
}

TEST(ShellIntegrationInstall, FailsQuietlyWhenTheFolderCannotBeMade) {
    QTemporaryDir root;
    QFile blocker(root.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(ShellIntegration::install(QStringLiteral("/bin/zsh"), blocker.fileName()));
}

TEST(ShellIntegrationInstall, IntegrationFilesAreTheGoldenOnes) {
    ASSERT_FALSE(goldenZshrc().isEmpty());
    ASSERT_FALSE(goldenBashrc().isEmpty());
    EXPECT_EQ(ShellIntegration::zshIntegration(), goldenZshrc());
    EXPECT_EQ(ShellIntegration::bashIntegration(), goldenBashrc());
}

// zsh marks output without a final newline with "#" for root; this makes it
// the "%" every other user sees.
const QByteArray kUserZshrc = "PROMPT_EOL_MARK='%B%S%%%s%b'\n";

// A real shell on a pty, started the way the terminal bridge starts it, with
// its decoded output fed to a notebook parser.
class ShellOnPty : public ::testing::Test {
protected:
    // Starts the shell with the integration and waits for its first prompt.
    void start(const QString &shellPath, const QStringList &extraEnvironment = {}) {
        shellPath_ = shellPath;
        if (!QFileInfo(shellPath_).isExecutable()) {
            GTEST_SKIP() << "not installed: " << shellPath.toStdString();
        }
        ASSERT_TRUE(home_.isValid() && root_.isValid());
        const auto installed = ShellIntegration::install(shellPath_, root_.path());
        ASSERT_TRUE(installed);

        QStringList arguments{QStringLiteral("-l")};
        QStringList environment{QStringLiteral("TERM=xterm-256color"), QStringLiteral("COLORTERM=truecolor"),
                                QStringLiteral("LANG=C.UTF-8"), "HOME=" + home_.path(),
                                QStringLiteral("PATH=/usr/local/bin:/usr/bin:/bin")};
        environment << extraEnvironment;
        if (const auto *zsh = std::get_if<ShellIntegration::Zsh>(&installed->mode)) {
            environment << "ZDOTDIR=" + zsh->folder;
        } else {
            const auto &bash = std::get<ShellIntegration::Bash>(installed->mode);
            arguments = {QStringLiteral("--rcfile"), bash.rcFile, QStringLiteral("-i")};
        }
        QObject::connect(&shell_, &PtyProcess::dataRead, [this](const QByteArray &bytes) {
            const QString text = decoder_.decode(bytes);
            output_ += text;
            parser_.feed(text);
        });
        ASSERT_TRUE(shell_.start(shellPath_, arguments, environment, home_.path(), 24, 80));
        ASSERT_TRUE(readUntil([&] { return output_.contains(QStringLiteral("\x1b]133;A")); }))
            << "no prompt marker; output so far: " << output_.toStdString();
        // The start-up itself is no command: the integration's own lines
        // and the user's configuration never show up as cells.
        ASSERT_TRUE(parser_.cells().isEmpty()) << parser_.cells().first().command.toStdString();
    }

    // Runs the event loop, which delivers the shell's output, until `done`.
    bool readUntil(const std::function<bool()> &done) {
        QDeadlineTimer deadline(korvane::test::scaledDeadline(10000));
        while (!done()) {
            if (deadline.hasExpired() || !shell_.isRunning()) {
                return done();
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        return true;
    }

    // Types a command line and waits for its cell to close.
    void run(const QString &commandLine) {
        const qsizetype closedBefore = closedCells();
        shell_.write((commandLine + u'\r').toUtf8());
        ASSERT_TRUE(readUntil([&] { return closedCells() > closedBefore; }))
            << "command did not finish: " << commandLine.toStdString() << "\noutput: " << output_.toStdString();
    }

    qsizetype closedCells() const {
        const auto &cells = parser_.cells();
        return std::count_if(cells.begin(), cells.end(), [](const NotebookCell &c) { return !c.running; });
    }

    // The directory of the last OSC 7 report.
    QString lastReportedDirectory() const {
        const QRegularExpression report(QStringLiteral("\x1b\\]7;file://([^\x07\x1b]*)\x07"));
        QString last;
        for (const auto &match : report.globalMatch(output_)) {
            last = match.captured(1);
        }
        return last;
    }

    QString shellPath_;
    QTemporaryDir home_;
    QTemporaryDir root_;
    PtyProcess shell_;
    IncrementalUTF8 decoder_;
    QString output_;
    NotebookParser parser_;
};

class RealShell : public ShellOnPty, public ::testing::WithParamInterface<const char *> {};

TEST_F(ShellOnPty, ZshLoadsTheUsersOwnConfigurationFromUserZdotdir) {
    QTemporaryDir userConfig;
    writeBytes(userConfig.path() + "/.zshrc", kUserZshrc + "print -r -- from-user-zdotdir\n");
    writeBytes(home_.path() + "/.zshrc", "print -r -- from-home\n");
    start(QStringLiteral("/bin/zsh"), {"USER_ZDOTDIR=" + userConfig.path()});
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    EXPECT_TRUE(output_.contains(QStringLiteral("from-user-zdotdir")));
    EXPECT_FALSE(output_.contains(QStringLiteral("from-home")));
    run(QStringLiteral("echo ok"));
    EXPECT_EQ(parser_.cells().last().output, QStringLiteral("ok\r"));
}

// zsh reads the user's start-up files as it would without the integration:
// the environment file (where agent tools are often put on PATH), the login
// files, and from the folder an earlier file moved ZDOTDIR to.
TEST_F(ShellOnPty, ZshReadsTheUsersOwnStartupFilesInOrder) {
    QTemporaryDir moved;
    writeBytes(home_.path() + "/.zshenv",
               "export PATH=\"$HOME/agent-bin:$PATH\"\nORDER=env\nZDOTDIR=" + moved.path().toUtf8() + "\n");
    writeBytes(moved.path() + "/.zprofile", "ORDER=\"$ORDER profile\"\n");
    writeBytes(moved.path() + "/.zshrc", kUserZshrc + "ORDER=\"$ORDER rc\"\n");
    writeBytes(moved.path() + "/.zlogin", "ORDER=\"$ORDER login\"\n");
    writeBytes(home_.path() + "/.zshrc", "ORDER=\"$ORDER home-rc\"\n");
    start(QStringLiteral("/bin/zsh"));
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    run(QStringLiteral("print -r -- \"$ORDER|$PATH\""));
    EXPECT_EQ(parser_.cells().last().output,
              "env profile rc login|" + home_.path() + "/agent-bin:/usr/local/bin:/usr/bin:/bin\r");
    // The hooks still report every command.
    run(QStringLiteral("false"));
    EXPECT_EQ(parser_.cells().last().exitCode, 1);
}

TEST_P(RealShell, CommandsBecomeCellsWithTheirExitCodesAndDirectory) {
    // The user's own configuration is loaded first.
    writeBytes(home_.path() + "/.zshrc", kUserZshrc);
    start(QString::fromUtf8(GetParam()));
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    // The last command holds quotes and backslashes, one of them before "a",
    // which must neither be interpreted nor end the command marker early.
    const QString quoted = QStringLiteral(R"(printf '%s|%s%b' "a b" 'c\d\a' '\012')");
    for (const QString &command :
         {QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("cd /tmp"), quoted}) {
        run(command);
    }

    const auto cells = parser_.cells();
    ASSERT_EQ(cells.size(), 4) << output_.toStdString();
    const struct {
        QString command;
        int exitCode;
    } expected[] = {{"true", 0}, {"false", 1}, {"cd /tmp", 0}, {quoted, 0}};
    for (qsizetype i = 0; i < cells.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cells[i].id, i);
        EXPECT_EQ(cells[i].command, expected[i].command);
        EXPECT_EQ(cells[i].exitCode, expected[i].exitCode);
        EXPECT_FALSE(cells[i].running);
    }
    EXPECT_EQ(cells[0].output, QString()) << output_.toStdString();
    // The terminal turns the line feed into CR LF; the cell keeps the CR.
    EXPECT_EQ(cells[3].output, QStringLiteral("a b|c\\d\\a\r"));
    const QString host = QHostInfo::localHostName();
    EXPECT_EQ(lastReportedDirectory(), host + QStringLiteral("/tmp"));
}

// The user's own prompt hooks (a PROMPT_COMMAND, zsh hook functions that
// fail) are no commands of the user's: they make no cells and never take
// the exit status of the command typed before them.
class RealShellWithHooks : public ShellOnPty, public ::testing::WithParamInterface<std::tuple<const char *, bool>> {};

TEST_P(RealShellWithHooks, EachTypedCommandIsOneCellWithItsOwnStatus) {
    const auto [shell, withHooks] = GetParam();
    QByteArray zshrc = kUserZshrc;
    QByteArray bashrc;
    if (withHooks) {
        zshrc += "userhook() { false; }\nprecmd_functions+=(userhook)\npreexec_functions+=(userhook)\n";
        bashrc += "HISTFILE=\"$HOME/.history\"\nPROMPT_COMMAND='history -a'\n";
    }
    writeBytes(home_.path() + "/.zshrc", zshrc);
    writeBytes(home_.path() + "/.bashrc", bashrc);
    start(QString::fromUtf8(shell));
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    // A literal backslash and "n", and a "\x" before letters that are no
    // hexadecimal digits, are shown as typed.
    const struct {
        QString command;
        int exitCode;
    } expected[] = {
        {"true", 0}, {"false", 1}, {R"(echo -E 'a\nb' '\xzz')", 0}, {"ls /no-such-folder-here", 2}, {"true", 0},
    };
    for (const auto &command : expected) {
        run(command.command);
    }
    const auto cells = parser_.cells();
    ASSERT_EQ(cells.size(), std::size(expected)) << output_.toStdString();
    for (qsizetype i = 0; i < cells.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cells[i].command, expected[i].command);
        EXPECT_EQ(cells[i].exitCode, expected[i].exitCode);
    }
    EXPECT_EQ(cells[2].output, QStringLiteral(R"(a\nb \xzz)") + u'\r');
}

INSTANTIATE_TEST_SUITE_P(Shells, RealShellWithHooks,
                         ::testing::Combine(::testing::Values("/bin/bash", "/bin/zsh"), ::testing::Bool()),
                         [](const auto &info) {
                             return QFileInfo(std::get<0>(info.param)).fileName().toStdString() +
                                    (std::get<1>(info.param) ? "WithHooks" : "WithoutHooks");
                         });

INSTANTIATE_TEST_SUITE_P(Shells, RealShell, ::testing::Values("/bin/bash", "/bin/zsh"),
                         [](const auto &info) { return QFileInfo(info.param).fileName().toStdString(); });

} // namespace
