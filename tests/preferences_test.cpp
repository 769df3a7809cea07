/*
 * Puts a JSON key-value store through typed reads and change signals in memory, then through
 * saving, damage and interrupted writes on disk. The disk tests share one pattern: an instance
 * writes at a path, then a fresh instance built on the same path shows what really reached the
 * file. They work inside a QTemporaryDir of their own, so they cannot disturb one another. The
 * shared store test only compares paths.
 */
#include "Services/Preferences.h"

#include "support/ProcessWatch.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <future>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using korvane::Preferences;

namespace {

using korvane::test::readFile;

// Truncate makes the bytes the whole content, and the QFile destructor flushes and closes on
// return, so the path can be read right after the call. A failed ASSERT leaves only this helper,
// not the test that called it.
void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

TEST(Preferences, TellsAbsentFromWrongTypeFromValue) {
    auto prefs = Preferences::createInMemory();
    prefs->setBool("flag", true);
    prefs->setNumber("count", 3.5);
    prefs->setString("name", "zsh");
    prefs->setJson("list", QJsonArray{1, "two"});

    struct Row {
        const char *key;
        bool contained;
        bool isBool, isNumber, isString;
    };
    // "list" is present yet has no value in the three typed getters. A caller that gets an empty
    // optional needs contains() to tell a wrong type from a missing key.
    const Row rows[] = {
        {"absent", false, false, false, false}, {"flag", true, true, false, false},
        {"count", true, false, true, false},    {"name", true, false, false, true},
        {"list", true, false, false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(prefs->contains(row.key), row.contained);
        EXPECT_EQ(prefs->boolValue(row.key).has_value(), row.isBool);
        EXPECT_EQ(prefs->numberValue(row.key).has_value(), row.isNumber);
        EXPECT_EQ(prefs->stringValue(row.key).has_value(), row.isString);
        // jsonValue knows no wrong type: it answers for whatever is stored, so it must agree with
        // contains().
        EXPECT_EQ(prefs->jsonValue(row.key).has_value(), row.contained);
    }
    EXPECT_EQ(*prefs->boolValue("flag"), true);
    EXPECT_EQ(*prefs->numberValue("count"), 3.5);
    EXPECT_EQ(*prefs->stringValue("name"), "zsh");
    EXPECT_EQ(*prefs->jsonValue("list"), QJsonValue(QJsonArray{1, "two"}));
    // A stored false is a value, not an absence.
    prefs->setBool("flag", false);
    // Whole optionals are compared because an empty one differs from one holding false, while a
    // plain truth test would only ask whether a value is there.
    EXPECT_EQ(prefs->boolValue("flag"), std::optional<bool>(false));

    prefs->remove("name");
    EXPECT_FALSE(prefs->contains("name"));
    // JSON has no way to write NaN, so the store drops the call and the earlier 3.5 stays.
    prefs->setNumber("count", std::nan(""));
    EXPECT_EQ(*prefs->numberValue("count"), 3.5);
}

TEST(Preferences, SignalsOnlyRealChanges) {
    auto prefs = Preferences::createInMemory();
    QSignalSpy spy(prefs.get(), &Preferences::changed);
    prefs->setString("k", "a");
    prefs->setString("k", "a");
    // Sameness is judged on the stored value, not on the setter used: the JSON string "a" equals
    // what setString stored, so no signal follows.
    prefs->setJson("k", QJsonValue("a"));
    prefs->remove("missing");
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), "k");
    prefs->setNumber("k", 1); // same key, another type: a change
    // The key was absent, so even false is a change here.
    prefs->setBool("b", false);
    prefs->setBool("b", false);
    prefs->remove("k");
    prefs->remove("k");
    // One from the first half, then the number, the first setBool and the first remove. The
    // repeated setBool and remove add nothing.
    EXPECT_EQ(spy.count(), 4);
}

TEST(Preferences, FileKeepsValuesAcrossInstances) {
    QTemporaryDir dir;
    // Neither parent folder exists yet, so the store has to create both before it can write. A
    // file that is merely missing is no load error.
    const QString path = dir.filePath("nested/korvane/preferences.json");
    {
        auto prefs = Preferences::createWithFile(path);
        EXPECT_FALSE(prefs->loadError());
        prefs->setString("korvane.provider", "claude");
        prefs->setNumber("korvane.n", 42);
        prefs->setJson("korvane.obj", QJsonObject{{"a", true}});
        EXPECT_FALSE(prefs->writeError());
    }
    auto reopened = Preferences::createWithFile(path);
    EXPECT_FALSE(reopened->loadError());
    EXPECT_EQ(reopened->stringValue("korvane.provider"), std::optional<QString>("claude"));
    EXPECT_EQ(reopened->numberValue("korvane.n"), std::optional<double>(42));
    EXPECT_EQ(reopened->jsonValue("korvane.obj"), std::optional<QJsonValue>(QJsonObject{{"a", true}}));
}

TEST(Preferences, SharedStoreLivesInTheConfigFolder) {
    // This needs XDG_CONFIG_HOME set in the test's environment: without it the expected path would
    // shrink to /korvane/preferences.json.
    EXPECT_EQ(Preferences::defaultFilePath(), qEnvironmentVariable("XDG_CONFIG_HOME") + "/korvane/preferences.json");
    EXPECT_EQ(Preferences::shared().filePath(), Preferences::defaultFilePath());
}

// Whatever is at the path and cannot be read as preferences (cut, binary,
// too big, a pipe, a folder) is never waited on nor read: the store starts
// empty and the thing itself is moved aside at once, whole, to a name of its
// own. The rows damage the same path one after another, mostly within one
// second, and every copy kept stays as it was through the later incidents and
// writes.
TEST(Preferences, EveryDamagedFileIsKeptWholeUnderANameOfItsOwn) {
    QTemporaryDir dir;
    const QString path = dir.filePath("preferences.json");
    const QByteArray good = R"({"korvane.mode": "shell", "korvane.workspaces": [{"name": "w"}]})";
    // This is well-formed JSON, so size is the only ground for refusing it: the run of x alone is
    // kMaxFileBytes long and the text around it adds 20 bytes.
    const QByteArray huge = "{\"korvane.mode\": \"" + QByteArray(Preferences::kMaxFileBytes, 'x') + "\"}";
    const struct {
        const char *label;
        std::function<void()> make;
        mode_t type;
    } cases[] = {
        {"cut halfway", [&] { writeFile(path, good.left(good.size() / 2)); }, S_IFREG},
        {"cut halfway again", [&] { writeFile(path, good.left(good.size() / 3)); }, S_IFREG},
        {"binary", [&] { writeFile(path, QByteArray("\xff\xfe\x00 garbage", 11)); }, S_IFREG},
        {"not an object", [&] { writeFile(path, "[1, 2]"); }, S_IFREG},
        {"over the limit", [&] { writeFile(path, huge); }, S_IFREG},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }, S_IFIFO},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkdir(path)); }, S_IFDIR},
    };
    // A kept copy as it was right after its move. The bytes stay empty for the pipe and the
    // folder.
    struct Kept {
        QString path;
        ino_t inode;
        QByteArray bytes;
    };
    std::vector<Kept> keptSoFar;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Clears the file that the previous row's setString wrote; mkfifo and mkdir fail on a path
        // that exists.
        QFile::remove(path);
        c.make();
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
        // Only regular files are read: opening a pipe that has no writer would block the test
        // itself.
        const QByteArray bytes = c.type == S_IFREG ? readFile(path) : QByteArray();

        // Loading runs on its own thread so that a blocking open of the pipe shows up as a missed
        // deadline instead of a hang.
        std::future<std::unique_ptr<Preferences>> loading =
            std::async(std::launch::async, [&] { return Preferences::createWithFile(path); });
        if (loading.wait_for(std::chrono::milliseconds(korvane::test::scaledDeadline(20000))) !=
            std::future_status::ready) {
            // Opening the writing end releases a reader blocked in open, and closing it gives that
            // reader end-of-file. O_NONBLOCK makes this open return at once even if no reader is
            // there.
            ADD_FAILURE() << "loading waits on the file";
            // Let the stuck open go on, so the test can end.
            ::close(::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK));
        }
        std::unique_ptr<Preferences> prefs = loading.get();
        ASSERT_TRUE(prefs->loadError().has_value());
        EXPECT_FALSE(prefs->contains("korvane.mode"));

        const std::optional<QString> kept = prefs->keptCopyPath();
        ASSERT_TRUE(kept.has_value());
        EXPECT_TRUE(kept->startsWith(path + ".damaged-")) << kept->toStdString();
        struct stat aside {};
        ASSERT_EQ(::lstat(QFile::encodeName(*kept).constData(), &aside), 0);
        EXPECT_EQ(aside.st_mode & S_IFMT, c.type);
        // An equal inode proves a rename; a copy would have got a new one.
        EXPECT_EQ(aside.st_ino, before.st_ino) << "the very same file, moved";
        EXPECT_EQ(aside.st_size, before.st_size);
        // This has to come before setString, which creates the file anew.
        EXPECT_FALSE(QFileInfo::exists(path)) << "kept before anything is written";

        prefs->setString("korvane.mode", "notebook");
        // The first instance is still alive here, so the value must be in the file by the time
        // setString returns.
        EXPECT_EQ(Preferences::createWithFile(path)->stringValue("korvane.mode"), std::optional<QString>("notebook"));
        keptSoFar.push_back({*kept, aside.st_ino, bytes});
        // Goes over all the copies again after each row, the newest included, so a later move that
        // overwrote an earlier copy is caught.
        for (const Kept &earlier : keptSoFar) {
            struct stat still {};
            ASSERT_EQ(::lstat(QFile::encodeName(earlier.path).constData(), &still), 0) << earlier.path.toStdString();
            EXPECT_EQ(still.st_ino, earlier.inode) << earlier.path.toStdString();
            if (!earlier.bytes.isEmpty()) {
                EXPECT_EQ(readFile(earlier.path), earlier.bytes) << earlier.path.toStdString();
            }
        }
    }
    QSet<QString> names;
    for (const Kept &kept : keptSoFar) {
        names.insert(kept.path);
    }
    // Equal names collapse in the set, so it would be smaller than the list.
    EXPECT_EQ(names.size(), qsizetype(keptSoFar.size())) << "a name kept twice";
}

// A writer killed at an arbitrary moment while it rewrites the file, again and
// again, must leave either the old or the new complete file, never a cut one.
TEST(Preferences, WriterKilledMidWriteLeavesACompleteFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("preferences.json");
    {
        auto prefs = Preferences::createWithFile(path);
        prefs->setString("payload", QString(200000, 'x'));
    }
    // The pause before the kill grows by round, 0, 3, 6, 9 and 12 ms, so the kills land at
    // different points of the rewriting.
    for (int round = 0; round < 5; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto prefs = Preferences::createWithFile(path);
            for (int i = 0;; ++i) {
                // Neighbouring values always differ in their letter, so each call is a real
                // change. The loop has no exit: the child never returns into the test framework or
                // removes the parent's folder.
                prefs->setString("payload", QString(200000 + (i % 1000), QChar('a' + i % 26)));
            }
        }
        // Let the child get well into its loop: wait until the file changed.
        const QByteArray before = readFile(path);
        const int deadline = korvane::test::scaledDeadline(10000);
        QElapsedTimer timer;
        timer.start();
        while (readFile(path) == before && timer.elapsed() < deadline) {
            ::usleep(1000);
        }
        ::usleep(1000 * (round * 3));
        ::kill(child, SIGKILL);
        int status = 0;
        // Once the child is reaped nothing writes to the file any more, so the reopened store sees
        // a settled state.
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        auto reopened = Preferences::createWithFile(path);
        EXPECT_FALSE(reopened->loadError()) << reopened->loadError().value_or(QString()).toStdString();
        ASSERT_TRUE(reopened->stringValue("payload").has_value());
        // The kill may leave any of the versions, and their lengths run from 200000 to 200999, so
        // only the lower bound is fixed.
        EXPECT_GE(reopened->stringValue("payload")->size(), 200000);
    }
    // Leftover temporary files of killed writers do not disturb the store.
    auto prefs = Preferences::createWithFile(path);
    prefs->setBool("after", true);
    EXPECT_EQ(Preferences::createWithFile(path)->boolValue("after"), std::optional<bool>(true));
}
