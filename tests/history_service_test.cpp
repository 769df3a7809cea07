#include "Services/HistoryService.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using korvane::HistoryService;

namespace {

struct RankCase {
    const char *name;
    QString typed;
    QStringList history;
    QHash<QString, int> frequency;
    int limit;
    QStringList expected;
};

TEST(HistoryServiceRank, OrdersPrefixThenSubstringByFrequencyThenRecency) {
    const QStringList gitHistory = {"git status", "git stash", "legit"};
    const QHash<QString, int> gitFrequency = {{"git status", 3}, {"git stash", 1}, {"legit", 5}};
    const QStringList manyPrefixes = {"ls a", "ls b", "ls c", "ls d", "ls e", "ls f", "tools"};

    const std::vector<RankCase> cases = {
        {"only spaces suggest nothing", "   ", gitHistory, gitFrequency, 6, {}},
        {"prefix matches come before any substring match",
         "git",
         gitHistory,
         gitFrequency,
         6,
         {"git status", "git stash", "legit"}},
        {"leading space and tab are ignored",
         " \tgit",
         gitHistory,
         gitFrequency,
         6,
         {"git status", "git stash", "legit"}},
        {"letter case is ignored", "GiT", gitHistory, gitFrequency, 6, {"git status", "git stash", "legit"}},
        {"an entry equal to the typed text is skipped",
         "git status",
         {"git status", "Git Status", "git status -s"},
         {},
         6,
         {"Git Status", "git status -s"}},
        {"equal frequency keeps history order",
         "make",
         {"make test", "make all", "make"},
         {},
         6,
         {"make test", "make all"}},
        {"frequency outranks recency",
         "make",
         {"make test", "make all"},
         {{"make all", 2}},
         6,
         {"make all", "make test"}},
        {"a full prefix group leaves no room for substrings",
         "ls",
         manyPrefixes,
         {},
         6,
         {"ls a", "ls b", "ls c", "ls d", "ls e", "ls f"}},
        {"substrings fill up a short prefix group", "ls", {"tools", "ls a"}, {}, 6, {"ls a", "tools"}},
        {"the limit cuts the answer", "git", gitHistory, gitFrequency, 2, {"git status", "git stash"}},
        {"a limit of zero suggests nothing", "git", gitHistory, gitFrequency, 0, {}},
        {"a trailing newline is part of the typed text", "git\n", gitHistory, gitFrequency, 6, {}},
        {"non-ASCII text matches", "日本", {"echo 日本語"}, {}, 6, {"echo 日本語"}},
    };
    for (const RankCase &c : cases) {
        EXPECT_EQ(HistoryService::rank(c.typed, c.history, c.frequency, c.limit), c.expected) << c.name;
    }
}

// Text with embedded NUL characters, which a plain literal would cut short.
template <std::size_t N>
QString withNuls(const char (&text)[N]) {
    return QString::fromUtf8(text, N - 1);
}

struct ParseCase {
    const char *name;
    QString text;
    QStringList expected;
    bool zshFile = false;
};

QStringList numberedCommands(int count) {
    QStringList commands;
    for (int i = 0; i < count; ++i) {
        commands << QStringLiteral("cmd%1").arg(i);
    }
    return commands;
}

// `plainLines` plain lines, then one with an extended-history stamp.
QString plainLinesThenStampedLine(int plainLines) {
    return numberedCommands(plainLines).join(u'\n') + QStringLiteral("\n: 1700000000:0;late\n");
}

TEST(HistoryServiceParse, ReadsPlainAndExtendedFiles) {
    const QStringList fiftyPlainThenLate = numberedCommands(50) << ": 1700000000:0;late";
    const QStringList fortyNineThenLate = numberedCommands(49) << "late";

    const std::vector<ParseCase> cases = {
        {"plain lines in order", "ls\ncd /tmp\n", {"ls", "cd /tmp"}},
        {"CRLF and CR line ends split like LF", "ls\r\ncd /tmp\rmake\n", {"ls", "cd /tmp", "make"}},
        {"plain backslash line stays a command of its own", "echo a \\\nb\n", {"echo a \\", "b"}},
        {"bash time stamps are no commands",
         "#1700000000\ngit status\r\n#1700000001\r\nmake\n",
         {"git status", "make"}},
        {"a comment or a stamp-like command stays", "# deploy\n#12a\n#\n", {"# deploy", "#12a", "#"}},
        {"blank and NUL-only lines are dropped", withNuls("ls\n  \n\0\0 \n  pwd  \n"), {"ls", "pwd"}},
        {"NUL inside a command is removed", withNuls("ec\0ho"), {"echo"}},
        {"extended stamp is removed", ": 1700000000:0;ls -la\n", {"ls -la"}},
        {"extended continuation joins lines", ": 1700000000:0;echo a \\\n  b  \n", {"echo a \n  b"}},
        {"extended continuation over three lines",
         ": 1700000000:3;for i in 1 2\\\ndo echo $i\\\ndone\n: 1700000001:0;pwd\n",
         {"for i in 1 2\ndo echo $i\ndone", "pwd"}},
        {"continuation lines keep a stamp-like text", ": 1:0;echo \\\n: 2:0;x\n", {"echo \n: 2:0;x"}},
        {"unstamped line in an extended file is read whole", ": 1:0;ls\nplain\n", {"ls", "plain"}},
        {"pending command at the end is kept", ": 1:0;echo a\\", {"echo a"}},
        {"stamp needs digits on both sides", ": :0;ls\n: 1:;ls\n", {": :0;ls", ": 1:;ls"}},
        {"only the first fifty lines decide the format", plainLinesThenStampedLine(50), fiftyPlainThenLate},
        {"a stamp within the first fifty lines makes the file extended", plainLinesThenStampedLine(49),
         fortyNineThenLate},
        // zsh writes a command of several lines so in either of its formats.
        {"a zsh file's backslash line goes on in the next", "echo a \\\nb\nls\n", {"echo a \nb", "ls"}, true},
        {"a zsh file keeps its stamps", ": 1:0;echo a\\\nb\n", {"echo a\nb"}, true},
    };
    for (const ParseCase &c : cases) {
        EXPECT_EQ(HistoryService::parseHistory(c.text, c.zshFile), c.expected) << c.name;
    }
}

// zsh escapes NUL and the bytes 0x83..0xA1 as 0x83 followed by the byte XOR 0x20.
QByteArray zshEscaped(const QByteArray &plain) {
    QByteArray escaped;
    for (char byte : plain) {
        const auto value = static_cast<unsigned char>(byte);
        if (value == 0 || (value >= 0x83 && value <= 0xA1)) {
            escaped.append(char(0x83));
            escaped.append(char(value ^ 0x20));
        } else {
            escaped.append(byte);
        }
    }
    return escaped;
}

TEST(HistoryServiceDecode, UndoesZshEscapingOnlyForZshFiles) {
    const QString command = QStringLiteral("echo ünï — 日本 ă");
    const QByteArray utf8 = command.toUtf8();
    ASSERT_NE(zshEscaped(utf8), utf8);

    EXPECT_EQ(HistoryService::decodeHistoryFile(zshEscaped(utf8), true), command);
    // The same bytes in a bash file hold a real 0x83 (the "ă") that must stay.
    EXPECT_EQ(HistoryService::decodeHistoryFile(utf8, false), command);
    EXPECT_EQ(HistoryService::decodeHistoryFile(QByteArray("ok \xff\xfe end"), false),
              QStringLiteral("ok \uFFFD\uFFFD end"));
    EXPECT_EQ(HistoryService::decodeHistoryFile(QByteArray("tail \x83"), true), QStringLiteral("tail \uFFFD"));
}

// A temporary home folder with the history files of a real zsh and bash.
class HistoryHome : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }

    QString path(const char *name) const { return home.filePath(QString::fromUtf8(name)); }

    // Lets a real zsh write its history file, escaping and all, in its
    // extended format or its plain one.
    void writeZshHistory(const QStringList &commands, bool extended = true) {
        QString script = QStringLiteral("HISTFILE=$HOME/.zsh_history; SAVEHIST=100; HISTSIZE=100; ");
        script += extended ? QStringLiteral("setopt extendedhistory; ") : QStringLiteral("unsetopt extendedhistory; ");
        for (int i = 0; i < commands.size(); ++i) {
            script += QStringLiteral("print -rs -- \"$C%1\"; ").arg(i);
        }
        script += QStringLiteral("fc -W");
        QProcessEnvironment env;
        env.insert("HOME", home.path());
        env.insert("LANG", "C.UTF-8");
        env.insert("TERM", "dumb");
        env.insert("PATH", qEnvironmentVariable("PATH"));
        for (int i = 0; i < commands.size(); ++i) {
            env.insert(QStringLiteral("C%1").arg(i), commands[i]);
        }
        QProcess zsh;
        zsh.setProcessEnvironment(env);
        zsh.setStandardInputFile(QProcess::nullDevice());
        zsh.start("zsh", {"-f", "-i", "-c", script});
        ASSERT_TRUE(zsh.waitForFinished(10000)) << zsh.errorString().toStdString();
        ASSERT_EQ(zsh.exitCode(), 0) << zsh.readAllStandardError().toStdString();
    }

    // Lets a real bash add `commands` to its history file, with the time
    // stamp of each when `timed` (HISTTIMEFORMAT set) and without otherwise.
    void appendBashHistory(const QStringList &commands, bool timed) {
        QString script = QStringLiteral("HISTFILE=$HOME/.bash_history; set -o history; history -c; ");
        if (timed) {
            script += QStringLiteral("HISTTIMEFORMAT='%F %T '; ");
        }
        QProcessEnvironment env;
        env.insert("HOME", home.path());
        env.insert("LANG", "C.UTF-8");
        env.insert("PATH", qEnvironmentVariable("PATH"));
        for (int i = 0; i < commands.size(); ++i) {
            script += QStringLiteral("history -s \"$C%1\"; ").arg(i);
            env.insert(QStringLiteral("C%1").arg(i), commands[i]);
        }
        script += QStringLiteral("history -a");
        QProcess bash;
        bash.setProcessEnvironment(env);
        bash.setStandardInputFile(QProcess::nullDevice());
        bash.start("bash", {"--norc", "--noprofile", "-c", script});
        ASSERT_TRUE(bash.waitForFinished(korvane::test::scaledDeadline(10000))) << bash.errorString().toStdString();
        ASSERT_EQ(bash.exitCode(), 0) << bash.readAllStandardError().toStdString();
    }

    void appendFile(const char *name, const QByteArray &bytes) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(bytes);
    }

    static void waitUntilLoaded(const HistoryService &service) {
        QDeadlineTimer deadline(korvane::test::scaledDeadline(10000));
        while (!service.isLoaded() && !deadline.hasExpired()) {
            QTest::qWait(5);
        }
        ASSERT_TRUE(service.isLoaded());
    }

    QTemporaryDir home;
};

TEST_F(HistoryHome, LoadsRealShellHistories) {
    const QString nonAscii = QStringLiteral("echo ünïcödé — 日本");
    writeZshHistory({"git status", nonAscii, "for i in 1 2\ndo echo $i\ndone", "ls -la"});
    const QByteArray zshBytes = [&] {
        QFile file(path(".zsh_history"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_FALSE(zshBytes.contains(nonAscii.toUtf8())) << "zsh is expected to escape the non-ASCII line";
    appendFile(".zsh_history", ": 1700000000:0;git stash\n");
    appendFile(".bash_history", "#1700000000\ngit status\nmake test\n");

    appendFile(".history", "ls -la\r\ngit status\r\n");
    HistoryService service(home.path());
    waitUntilLoaded(service);

    const HistoryService::Snapshot snapshot = service.snapshot();
    const QStringList expectedHistory = {
        "git status", "ls -la", "make test", "git stash", "for i in 1 2\ndo echo $i\ndone", nonAscii,
    };
    EXPECT_EQ(snapshot.history, expectedHistory);
    EXPECT_EQ(service.history(), expectedHistory);
    EXPECT_EQ(snapshot.frequency.value("git status"), 3);
    EXPECT_EQ(snapshot.frequency.value("ls -la"), 2);
    EXPECT_EQ(snapshot.frequency.value(nonAscii), 1);
    EXPECT_EQ(snapshot.frequency.size(), expectedHistory.size());

    EXPECT_EQ(HistoryService::rank("GIT", snapshot.history, snapshot.frequency, 6),
              QStringList({"git status", "git stash"}));
    EXPECT_EQ(HistoryService::rank("日本", snapshot.history, snapshot.frequency, 6), QStringList({nonAscii}));
    EXPECT_EQ(HistoryService::rank("ls", snapshot.history, snapshot.frequency, 6), QStringList({"ls -la"}));
}

// A bash history written partly with HISTTIMEFORMAT set holds a "#<epoch>"
// line before each later entry: those are the entries' times, not commands,
// and a zsh history in its extended format beside it reads as before.
TEST_F(HistoryHome, BashTimeStampsAreNoCommandsBesideAnExtendedZshHistory) {
    writeZshHistory({"git pull", "for i in 1 2\ndo echo $i\ndone"});
    appendBashHistory({"git status", "make test"}, false);
    appendBashHistory({"ls -la", "git status"}, true);
    const QByteArray bash = [&] {
        QFile file(path(".bash_history"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_TRUE(QRegularExpression("(^|\n)#\\d+\nls -la\n").match(QString::fromUtf8(bash)).hasMatch())
        << "bash is expected to stamp the later entries: " << bash.toStdString();

    HistoryService service(home.path());
    waitUntilLoaded(service);
    const HistoryService::Snapshot snapshot = service.snapshot();
    EXPECT_EQ(snapshot.history,
              QStringList({"git status", "ls -la", "make test", "for i in 1 2\ndo echo $i\ndone", "git pull"}));
    EXPECT_EQ(snapshot.frequency.value("git status"), 2);
    for (const QString &command : snapshot.history) {
        EXPECT_FALSE(command.startsWith(u'#')) << command.toStdString();
    }
    EXPECT_TRUE(HistoryService::rank("#", snapshot.history, snapshot.frequency, 6).isEmpty());
}

// History files that never end (a pipe no one writes, a link to /dev/zero)
// are skipped rather than waited on or read without end, and of a history
// longer than is read, its newest commands are the ones kept, from the start
// of a line.
TEST_F(HistoryHome, FilesThatNeverEndAreSkippedAndALongHistoryKeepsItsNewest) {
    ASSERT_EQ(::mkfifo(path(".zsh_history").toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path(".history")));
    QByteArray longHistory;
    for (int i = 0; longHistory.size() < (qsizetype(9) << 20); ++i) {
        longHistory += "echo old command " + QByteArray::number(i) + '\n';
    }
    longHistory += "git push\n";
    appendFile(".bash_history", longHistory);

    HistoryService service(home.path());
    waitUntilLoaded(service);
    const QStringList history = service.history();
    ASSERT_FALSE(history.isEmpty());
    EXPECT_EQ(history.first(), "git push");
    EXPECT_FALSE(history.contains("echo old command 0")) << "the oldest part is not read";
    for (const QString &command : history) {
        ASSERT_TRUE(command == "git push" || command.startsWith("echo old command ")) << command.toStdString();
    }
}

// zsh writes a command of several lines as lines that end with a backslash,
// stamped or not: read back, it is one command.
TEST_F(HistoryHome, ACommandOfSeveralLinesFromARealZshIsOneCommandInEitherFormat) {
    for (const bool extended : {true, false}) {
        SCOPED_TRACE(extended ? "extended format" : "plain format");
        QFile::remove(path(".zsh_history"));
        writeZshHistory({"git status", "for i in 1 2\ndo echo $i\ndone", "ls -la"}, extended);
        HistoryService service(home.path());
        waitUntilLoaded(service);
        EXPECT_EQ(service.history(), QStringList({"ls -la", "for i in 1 2\ndo echo $i\ndone", "git status"}));
    }
}

// Counts the opens of the files in one folder, as the system reports them.
class FileOpens {
public:
    explicit FileOpens(const QString &folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        watching_ = fd_ >= 0 && ::inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_OPEN) >= 0;
    }
    ~FileOpens() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileOpens(const FileOpens &) = delete;
    FileOpens &operator=(const FileOpens &) = delete;

    bool watching() const { return watching_; }

    // The opens of `name` since the watch began.
    int of(const QString &name) {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->len > 0) {
                    ++opens_[QString::fromUtf8(event->name)];
                }
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return opens_.value(name);
    }

private:
    int fd_;
    bool watching_ = false;
    QHash<QString, int> opens_;
};

// Every terminal's service of one home shows one read of its history: the
// files are read once for all of them, and again once when one of them
// changed, after which every service shows the new read.
TEST_F(HistoryHome, ServicesOfOneHomeShareOneReadUntilAFileChanges) {
    FileOpens opens(home.path());
    ASSERT_TRUE(opens.watching());
    appendFile(".zsh_history", ": 1700000000:0;git status\n");
    appendFile(".bash_history", "make test\n");
    // Opens since `counted`, of both files; the test's own writes are counted
    // out.
    const auto readsSince = [&opens](int counted) { return opens.of(".bash_history") - counted; };
    int counted = opens.of(".bash_history");
    const int zshCounted = opens.of(".zsh_history");

    HistoryService first(home.path());
    HistoryService second(home.path());
    waitUntilLoaded(first);
    waitUntilLoaded(second);
    EXPECT_EQ(readsSince(counted), 1);
    EXPECT_EQ(opens.of(".zsh_history") - zshCounted, 1);
    EXPECT_EQ(second.history(), QStringList({"make test", "git status"}));
    EXPECT_TRUE(first.history().isSharedWith(second.history())) << "each service holds a copy of its own";

    appendFile(".bash_history", "git push\n");
    counted = opens.of(".bash_history");
    HistoryService third(home.path());
    HistoryService fourth(home.path());
    waitUntilLoaded(third);
    waitUntilLoaded(fourth);
    EXPECT_EQ(readsSince(counted), 1);
    const QStringList expected = {"git push", "make test", "git status"};
    for (const HistoryService *service : {&first, &second, &third, &fourth}) {
        EXPECT_EQ(service->history(), expected);
        EXPECT_EQ(service->snapshot().frequency.value("git push"), 1);
    }

    // Asked again with nothing changed, it reads nothing.
    first.load();
    EXPECT_EQ(readsSince(counted), 1);
}

// A history file longer than is read, cut at a byte of its own: what is read
// begins with a whole entry, never with the end of one cut short.
struct CutCase {
    const char *name;
    const char *file;
    // The entry numbered i, whole, and the command it reads as.
    QByteArray (*entry)(int);
    QString (*command)(int);
    // What an entry's line begins with before its command.
    const char *stamp;
    // Where in the entry that is cut the cut falls: before this text.
    const char *cutBefore;
};

QByteArray extendedZshEntry(int i) {
    const QByteArray n = QByteArray::number(i).rightJustified(7, '0');
    return ": 17000" + n + ":2;ml_" + n + "_start \\\nml_" + n + "_middle \\\nml_" + n + "_end\n";
}

QByteArray plainZshEntry(int i) {
    const QByteArray stamped = extendedZshEntry(i);
    return stamped.mid(stamped.indexOf(';') + 1);
}

QString multiLineCommand(int i) {
    return QStringLiteral("ml_%1_start \nml_%1_middle \nml_%1_end").arg(QString::number(i).rightJustified(7, u'0'));
}

QByteArray bashEntry(int i) {
    return "echo bash_" + QByteArray::number(i) + " done\n";
}

QString bashCommand(int i) {
    return QStringLiteral("echo bash_%1 done").arg(i);
}

// As many bytes of a history file as are read of it.
constexpr qsizetype kHistoryReadBound = qsizetype(8) << 20;

TEST_F(HistoryHome, ALongHistoryIsReadFromItsFirstWholeEntry) {
    const char *zsh = ".zsh_history";
    const CutCase cases[] = {
        {"zsh extended, inside a continuation line", zsh, extendedZshEntry, multiLineCommand, ": 1:0;", "ddle \\"},
        {"zsh extended, at a continuation line's start", zsh, extendedZshEntry, multiLineCommand, ": 1:0;",
         "ml_0000100_end"},
        {"zsh extended, inside the stamp", zsh, extendedZshEntry, multiLineCommand, ": 1:0;", "000100:2;"},
        {"zsh extended, at an entry's start", zsh, extendedZshEntry, multiLineCommand, ": 1:0;", ": 17"},
        {"zsh plain, inside a continuation line", zsh, plainZshEntry, multiLineCommand, "", "ddle \\"},
        {"zsh plain, at a continuation line's start", zsh, plainZshEntry, multiLineCommand, "", "ml_0000100_middle"},
        {"zsh plain, at an entry's start", zsh, plainZshEntry, multiLineCommand, "", "ml_0000100_start"},
        {"bash, inside a line", ".bash_history", bashEntry, bashCommand, "", "sh_100 done"},
        {"bash, at a line's start", ".bash_history", bashEntry, bashCommand, "", "echo bash_100"},
    };
    constexpr int kCutEntry = 100;
    for (const CutCase &c : cases) {
        SCOPED_TRACE(c.name);
        for (const char *name : {".zsh_history", ".bash_history"}) {
            QFile::remove(path(name));
        }
        const QByteArray cutEntry = c.entry(kCutEntry);
        const qsizetype at = cutEntry.indexOf(c.cutBefore);
        ASSERT_GE(at, 0);
        QByteArray older;
        for (int i = 0; i < kCutEntry; ++i) {
            older += c.entry(i);
        }
        older += cutEntry.left(at);
        // From the cut on exactly as many bytes as are read: whole entries,
        // and a newest one as long as the rest needs.
        QByteArray newer = cutEntry.mid(at);
        int last = kCutEntry;
        while (newer.size() + c.entry(last + 1).size() + 64 <= kHistoryReadBound) {
            newer += c.entry(++last);
        }
        const QByteArray newestPrefix = QByteArray(c.stamp) + "echo ";
        const QByteArray newest = QByteArray(kHistoryReadBound - newer.size() - newestPrefix.size() - 1, 'x');
        newer += newestPrefix + newest + '\n';
        ASSERT_EQ(newer.size(), kHistoryReadBound);
        appendFile(c.file, older + newer);

        HistoryService service(home.path());
        waitUntilLoaded(service);
        QStringList expected = {QString::fromLatin1("echo " + newest)};
        for (int i = last; i >= (at == 0 ? kCutEntry : kCutEntry + 1); --i) {
            expected << c.command(i);
        }
        const QStringList history = service.history();
        EXPECT_EQ(history.size(), expected.size());
        EXPECT_EQ(history.mid(history.size() - 2), expected.mid(expected.size() - 2)) << "the oldest entries read";
        EXPECT_EQ(history.mid(0, 2), expected.mid(0, 2)) << "the newest entries read";
    }
}

TEST_F(HistoryHome, MissingOrUnreadableFilesLoadAsEmpty) {
    ASSERT_TRUE(QDir(home.path()).mkdir(".bash_history")); // a folder where a file is expected
    HistoryService service(home.path());
    waitUntilLoaded(service);
    EXPECT_TRUE(service.history().isEmpty());
    EXPECT_TRUE(service.snapshot().frequency.isEmpty());
}

} // namespace
