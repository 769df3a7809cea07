/*
 * Checks how ClaudeTranscriptReader ties a running agent to its session. The first tests feed it
 * argument lists and transcript dates, where no process is needed; the later ones start real
 * process trees from a temporary home and ask about them by pid. There the test process plays the
 * shell, so its own pid is the root of the search. An agent left running by one step would
 * therefore show up in the next, which is why every fixture ends its processes before it goes
 * away.
 */
#include "Services/ClaudeSessionScanner.h"
#include "Services/ClaudeTranscriptReader.h"

#include "support/ProcessWatch.h"
#include "support/QtPrinters.h"
#include "support/TranscriptRecords.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <functional>
#include <memory>

using korvane::ClaudeSessionScanner;
using korvane::ClaudeTranscriptReader;
using Candidate = ClaudeTranscriptReader::TranscriptCandidate;
using Dates = ClaudeTranscriptReader::TranscriptDates;
using RunningSession = ClaudeTranscriptReader::RunningSession;

namespace {

const QDateTime kTranscriptStart = QDateTime(QDate(2026, 5, 4), QTime(9, 30), Qt::UTC);

using korvane::test::newSessionID;

// A temporary home with ".claude/projects", a working directory for the
// agent, and fake agent executables that wait on their standard input.
class AgentFixture {
public:
    AgentFixture() {
        QDir(home_.path()).mkpath(".claude/projects");
        QDir(home_.path()).mkpath("work/my.app");
        QDir(home_.path()).mkpath("bin");
        for (const char *name : {"claude", "codex", "gemini", "claude-code"}) {
            // Each script blocks in read because the QProcess that starts it holds the other end
            // of its standard input open, so the agent stays alive for as long as a test needs to
            // look at it.
            EXPECT_TRUE(korvane::test::writeExecutable(home_.path() + "/bin/" + name, "#!/bin/sh\nread line\n"));
        }
    }

    ~AgentFixture() { stopAll(); }

    // Ends every process started here; a grandchild waiting on the shared
    // standard input ends when that input closes.
    void stopAll() {
        // The wait matters as much as the kill: it reaps the child, so its pid is gone from the
        // process tree before the next search walks it.
        for (const auto &process : processes_) {
            process->kill();
            process->waitForFinished(10'000);
        }
        processes_.clear();
    }

    QString root() const { return home_.path() + "/.claude/projects"; }
    QString workDir() const { return home_.path() + "/work/my.app"; }
    QString bin(const QString &name) const { return home_.path() + "/bin/" + name; }

    // Puts a transcript in the folder that projectKey derives from `cwd` and returns its full
    // path. The file is closed on return, so a query made right afterwards finds it complete on
    // disk. Its one record is an empty object, so only the folder, the name and the dates can tell
    // a reader anything.
    QString writeTranscript(const QString &cwd, const QString &name) {
        const QString folder = root() + '/' + ClaudeSessionScanner::projectKey(cwd);
        QDir().mkpath(folder);
        QFile file(folder + '/' + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}\n");
        return file.fileName();
    }

    // Starts a process under this test process (which plays the shell).
    QProcess &start(const QString &program, const QStringList &arguments) {
        // The working directory has to be set before the start, since the child inherits it then
        // and the tests expect to read it back from the running process.
        auto process = std::make_unique<QProcess>();
        process->setWorkingDirectory(workDir());
        process->start(program, arguments);
        EXPECT_TRUE(process->waitForStarted(10'000));
        // The vector may move its pointers as it grows, but the QProcess stays where it is, so the
        // returned reference holds until stopAll().
        processes_.push_back(std::move(process));
        return *processes_.back();
    }

private:
    // Declared before the processes, so it is destroyed after them and the folder outlives
    // whatever runs in it.
    QTemporaryDir home_;
    std::vector<std::unique_ptr<QProcess>> processes_;
};

// Polls until the answer is what the test waits for: a process just started
// may still be between fork and exec.
template <typename T>
T pollFor(const std::function<T()> &query, const std::function<bool(const T &)> &done) {
    // The query runs at least once, and a timeout is no failure here: the last answer comes back
    // and the caller's own expectation reports it.
    QDeadlineTimer deadline(korvane::test::scaledDeadline(10'000));
    T answer = query();
    while (!done(answer) && !deadline.hasExpired()) {
        QThread::msleep(20);
        answer = query();
    }
    return answer;
}

// Waits only for the working directory. An answer without a session ID ends the wait too, so a
// transcript that should be found has to be on disk before the call.
std::optional<RunningSession> pollRunning(pid_t shell, const QString &root) {
    return pollFor<std::optional<RunningSession>>(
        [&] { return ClaudeTranscriptReader::runningClaudeSession(shell, root); },
        [](const std::optional<RunningSession> &running) { return running && running->cwd; });
}

} // namespace

TEST(RunningAgentSession, ResumeArgumentNamesTheSession) {
    const QString id = newSessionID();
    struct Case {
        QStringList arguments;
        std::optional<QString> expected;
    };
    // The ID is the argument right after --resume, -r or resume, returned in the case it was
    // typed. A prompt that mentions an ID is one single argument and does not count, and "../"
    // before the ID makes it a path instead of an ID, so it is refused.
    const Case cases[] = {
        {{"claude", "--resume", id}, id},
        {{"claude", "--model", "opus", "-r", id.toUpper()}, id.toUpper()},
        {{"claude", "resume", id}, id},
        {{"claude", "-r", "latest"}, std::nullopt},
        {{"claude", "--resume"}, std::nullopt},
        {{"claude", "please resume " + id}, std::nullopt},
        {{"node", "/usr/bin/claude", "--resume", "../" + id}, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ClaudeTranscriptReader::resumeIDInArgs(c.arguments), c.expected)
            << c.arguments.join(' ').toStdString();
    }
}

TEST(RunningAgentSession, TheTranscriptCreatedNearestTheStartWins) {
    const QDateTime never;
    const QList<Dates> files = {
        {"late", kTranscriptStart.addSecs(30), kTranscriptStart.addSecs(40)},
        {"near", kTranscriptStart.addSecs(2), kTranscriptStart.addSecs(5)},
        {"unknown", never, kTranscriptStart.addSecs(90)},
    };
    // "near" was created 2 seconds from the start and "late" 30, so "near" wins. "unknown" has no
    // creation date to compare and loses, although it changed last, at 90 seconds.
    EXPECT_EQ(ClaudeTranscriptReader::pickRunningTranscript(files, kTranscriptStart), QString("near"));
    // Without a start time, the latest change wins.
    EXPECT_EQ(ClaudeTranscriptReader::pickRunningTranscript(files, std::nullopt), QString("unknown"));
    // A file system without creation dates falls back to the latest change too.
    const QList<Dates> noCreation = {
        {"a", never, kTranscriptStart}, {"b", never, kTranscriptStart.addSecs(1)}, {"c", never, kTranscriptStart}};
    EXPECT_EQ(ClaudeTranscriptReader::pickRunningTranscript(noCreation, kTranscriptStart), QString("b"));
    // Ties go to the first listed.
    const QList<Dates> tied = {{"first", kTranscriptStart.addSecs(-3), never},
                               {"second", kTranscriptStart.addSecs(3), never}};
    // Both were created 3 seconds away, one before the start and one after: the distance counts,
    // not its direction.
    EXPECT_EQ(ClaudeTranscriptReader::pickRunningTranscript(tied, kTranscriptStart), QString("first"));
    EXPECT_EQ(ClaudeTranscriptReader::pickRunningTranscript({}, kTranscriptStart), std::nullopt);
}

TEST(RunningAgentSession, AttributionTakesTheNewestUnclaimedTranscriptWithinTheSlack) {
    const QList<Candidate> candidates = {
        {"ten-before", kTranscriptStart.addSecs(-10)},
        {"twenty-before", kTranscriptStart.addSecs(-20)},
        {"after", kTranscriptStart.addSecs(60)},
        {"after-too", kTranscriptStart.addSecs(60)},
    };
    // With 15 seconds of slack and a start at 09:30:00, the oldest change accepted is 09:29:45.
    // "ten-before" at 09:29:50 is inside, "twenty-before" at 09:29:40 is not.
    const auto attribute = [&](const QList<Candidate> &list, const QSet<QString> &claimed) {
        return ClaudeTranscriptReader::attributeSessionID(list, kTranscriptStart, claimed, 15);
    };
    // Two candidates changed at the same newest moment, and the first listed is taken. Claiming it
    // hands the next call the other one.
    EXPECT_EQ(attribute(candidates, {}), QString("after"));
    EXPECT_EQ(attribute(candidates, {"after"}), QString("after-too"));
    EXPECT_EQ(attribute(candidates, {"after", "after-too"}), QString("ten-before"));
    // Only "twenty-before" is left unclaimed, and it lies outside the slack, so nothing is better
    // than a wrong session.
    EXPECT_EQ(attribute(candidates, {"after", "after-too", "ten-before"}), std::nullopt);
    EXPECT_EQ(attribute({}, {}), std::nullopt);
}

TEST(RunningAgentSession, TranscriptsListsUuidNamedFilesOfTheProjectFolder) {
    AgentFixture fixture;
    const QString id = newSessionID();
    fixture.writeTranscript(fixture.workDir(), id + ".jsonl");
    fixture.writeTranscript(fixture.workDir(), "notes.jsonl");
    const QList<Candidate> found = ClaudeTranscriptReader::transcripts(fixture.workDir(), fixture.root());
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].id, id);
    EXPECT_TRUE(found[0].modified.isValid());
    // A working directory without a project folder gives an empty list.
    EXPECT_TRUE(ClaudeTranscriptReader::transcripts("/no/such/dir", fixture.root()).isEmpty());
}

TEST(RunningAgentSession, FindsTheAgentAndItsSessionUnderTheShell) {
    AgentFixture fixture;
    const pid_t shell = static_cast<pid_t>(QCoreApplication::applicationPid());
    const QString resumed = newSessionID();
    fixture.start(fixture.bin("claude"), {"--resume", resumed});
    const std::optional<RunningSession> running = pollRunning(shell, fixture.root());
    // No transcript was written in this test, so the ID can only come from the agent's arguments.
    EXPECT_EQ(running, (RunningSession{resumed, fixture.workDir()}));
    EXPECT_EQ(ClaudeTranscriptReader::claudeCwd(shell), fixture.workDir());
}

TEST(RunningAgentSession, WithoutAResumeArgumentTheTranscriptIsFoundOnDisk) {
    AgentFixture fixture;
    const pid_t shell = static_cast<pid_t>(QCoreApplication::applicationPid());
    // Reached through an intermediate shell, two generations down.
    fixture.start("/bin/sh", {"-c", "\"$0\" --model opus; :", fixture.bin("claude")});
    // The agent runs but has no transcript yet: the working directory is known and the session is
    // not. The ":" at the end of the command keeps the intermediate shell from replacing itself
    // with the agent, which would leave one generation instead of two.
    EXPECT_EQ(pollRunning(shell, fixture.root()), (RunningSession{std::nullopt, fixture.workDir()}));
    const QString id = newSessionID();
    fixture.writeTranscript(fixture.workDir(), id + ".jsonl");
    fixture.writeTranscript(fixture.workDir(), "notes.jsonl");
    EXPECT_EQ(pollRunning(shell, fixture.root()), (RunningSession{id, fixture.workDir()}));
}

// The process ends up with the arguments node, -e, the script, --resume and the ID, so the script
// is neither the first argument nor the one right after it. It takes bash because exec -a is not
// part of a plain POSIX sh.
TEST(RunningAgentSession, AnAgentRunByNodeIsKnownByItsScript) {
    AgentFixture fixture;
    const pid_t shell = static_cast<pid_t>(QCoreApplication::applicationPid());
    const QString resumed = newSessionID();
    // What an npm-installed agent looks like: argv[0] "node", then the script.
    fixture.start("/bin/bash",
                  {"-c", "exec -a node /bin/sh -e \"$0\" \"$@\"", fixture.bin("claude"), "--resume", resumed});
    EXPECT_EQ(pollRunning(shell, fixture.root()), (RunningSession{resumed, fixture.workDir()}));
}

TEST(RunningAgentSession, OnlyAgentsUnderTheGivenProcessCount) {
    AgentFixture fixture;
    const pid_t self = static_cast<pid_t>(QCoreApplication::applicationPid());
    QProcess &unrelated = fixture.start("/bin/sh", {"-c", "read line"});
    QProcess &codex = fixture.start(fixture.bin("codex"), {});
    fixture.start(fixture.bin("claude-code"), {});
    const auto findAgent = [&] {
        return ClaudeTranscriptReader::descendantPID(self, ClaudeTranscriptReader::agentBinaryNames);
    };
    EXPECT_EQ(pollFor<std::optional<pid_t>>(findAgent, [](const auto &pid) { return pid.has_value(); }),
              static_cast<pid_t>(codex.processId()));
    // claude-code is not claude, and nothing runs under the unrelated process.
    EXPECT_EQ(ClaudeTranscriptReader::runningClaudeSession(self, fixture.root()), std::nullopt);
    // read is built into the shell, so this process has no child. The codex beside it is a sibling
    // and must not be found from here.
    EXPECT_EQ(ClaudeTranscriptReader::descendantPID(static_cast<pid_t>(unrelated.processId()),
                                                    ClaudeTranscriptReader::agentBinaryNames),
              std::nullopt);
}

TEST(RunningAgentSession, TheAgentIsLookedForAtMostFortyGenerationsDown) {
    AgentFixture fixture;
    const pid_t self = static_cast<pid_t>(QCoreApplication::applicationPid());
    QTemporaryDir scripts;
    // ASSERT_TRUE needs a function that returns nothing, and when it fails it leaves only this
    // lambda, not the test.
    const auto writeScript = [&](const QString &path, const QByteArray &body) {
        ASSERT_TRUE(korvane::test::writeExecutable(path, body));
    };
    // Each link starts the next one as its child (the ":" keeps the shell from
    // replacing itself); the last one starts an agent that says when it runs.
    const QString chain = scripts.path() + "/chain";
    writeScript(chain, "#!/bin/sh\nif [ \"$1\" -gt 0 ]; then \"$0\" $(($1 - 1)); else \"${0%/*}/claude\"; fi\n:\n");
    writeScript(scripts.path() + "/claude", "#!/bin/sh\ntouch \"$0.$PPID\"\nread line\n");
    // Started with links - 1, the chain counts through 0 and so makes exactly `links` shells, with
    // the agent one generation below the last. For 39 that is 38 down to 0, then the agent as the
    // 40th.
    const auto agentUnder = [&](int links) {
        fixture.start(chain, {QString::number(links - 1)});
        QDeadlineTimer deadline(korvane::test::scaledDeadline(10'000));
        // Waits for the agent's marker file instead of polling descendantPID: where the agent is
        // too deep, an empty answer could not be told from one that came too early. The pattern
        // needs the dot, so the script named "claude" does not match it.
        while (QDir(scripts.path()).entryList({"claude.*"}, QDir::Files).isEmpty() && !deadline.hasExpired()) {
            QThread::msleep(20);
        }
        EXPECT_FALSE(QDir(scripts.path()).entryList({"claude.*"}, QDir::Files).isEmpty());
        const std::optional<pid_t> found = ClaudeTranscriptReader::descendantPID(self, {"claude"});
        // A marker left behind would end the next call's wait before its own agent runs.
        for (const QString &marker : QDir(scripts.path()).entryList({"claude.*"}, QDir::Files)) {
            QFile::remove(scripts.path() + '/' + marker);
        }
        return found;
    };
    // 39 links put the agent 40 generations below this process; 40 links, 41.
    EXPECT_TRUE(agentUnder(39).has_value());
    // Without this the agent of the shorter chain would still be within reach and the next search
    // would find it.
    fixture.stopAll();
    EXPECT_EQ(agentUnder(40), std::nullopt);
}
