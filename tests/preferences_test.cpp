#include "Services/Preferences.h"

#include "support/ProcessWatch.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using korvane::Preferences;

namespace {

using korvane::test::readFile;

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
        EXPECT_EQ(prefs->jsonValue(row.key).has_value(), row.contained);
    }
    EXPECT_EQ(*prefs->boolValue("flag"), true);
    EXPECT_EQ(*prefs->numberValue("count"), 3.5);
    EXPECT_EQ(*prefs->stringValue("name"), "zsh");
    EXPECT_EQ(*prefs->jsonValue("list"), QJsonValue(QJsonArray{1, "two"}));
    // A stored false is a value, not an absence.
    prefs->setBool("flag", false);
    EXPECT_EQ(prefs->boolValue("flag"), std::optional<bool>(false));

    prefs->remove("name");
    EXPECT_FALSE(prefs->contains("name"));
    prefs->setNumber("count", std::nan(""));
    EXPECT_EQ(*prefs->numberValue("count"), 3.5);
}

TEST(Preferences, SignalsOnlyRealChanges) {
    auto prefs = Preferences::createInMemory();
    QSignalSpy spy(prefs.get(), &Preferences::changed);
    prefs->setString("k", "a");
    prefs->setString("k", "a");
    prefs->setJson("k", QJsonValue("a"));
    prefs->remove("missing");
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), "k");
    prefs->setNumber("k", 1); // same key, another type: a change
    prefs->setBool("b", false);
    prefs->setBool("b", false);
    prefs->remove("k");
    prefs->remove("k");
    EXPECT_EQ(spy.count(), 4);
}

TEST(Preferences, FileKeepsValuesAcrossInstances) {
    QTemporaryDir dir;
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
    EXPECT_EQ(Preferences::defaultFilePath(), qEnvironmentVariable("XDG_CONFIG_HOME") + "/korvane/preferences.json");
    EXPECT_EQ(Preferences::shared().filePath(), Preferences::defaultFilePath());
}

TEST(Preferences, DamagedFileIsReportedAndKeptUntilTheFirstWrite) {
    QTemporaryDir dir;
    const QString path = dir.filePath("preferences.json");
    const QByteArray damaged[] = {QByteArray("{\"korvane.mode\": \"sh"), QByteArray("[1, 2]"),
                                  QByteArray("\xff\xfe garbage")};
    for (const QByteArray &bytes : damaged) {
        SCOPED_TRACE(bytes.constData());
        writeFile(path, bytes);
        QFile::remove(path + ".corrupt");
        auto prefs = Preferences::createWithFile(path);
        ASSERT_TRUE(prefs->loadError().has_value());
        EXPECT_FALSE(prefs->contains("korvane.mode"));
        // Reading alone never touches the damaged file.
        EXPECT_EQ(readFile(path), bytes);
        EXPECT_FALSE(QFile::exists(path + ".corrupt"));

        prefs->setString("korvane.mode", "notebook");
        EXPECT_EQ(readFile(path + ".corrupt"), bytes);
        auto reopened = Preferences::createWithFile(path);
        EXPECT_FALSE(reopened->loadError());
        EXPECT_EQ(reopened->stringValue("korvane.mode"), std::optional<QString>("notebook"));

        // Later writes keep the copy as it was.
        prefs->setString("korvane.mode", "shell");
        EXPECT_EQ(readFile(path + ".corrupt"), bytes);
    }
}

// What cannot be read as a regular file of sane size is never waited on nor
// read: defaults are used, and the first write moves the thing aside as it
// is, instead of replacing it.
TEST(Preferences, APipeOrAHugeFileIsSetAsideUnread) {
    QTemporaryDir dir;
    const QString path = dir.filePath("preferences.json");
    const QByteArray huge = "{\"korvane.mode\": \"" + QByteArray(Preferences::kMaxFileBytes, 'x') + "\"}";
    const struct {
        const char *label;
        std::function<void()> make;
        mode_t type;
    } cases[] = {
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }, S_IFIFO},
        {"a valid file above the limit", [&] { writeFile(path, huge); }, S_IFREG},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkdir(path)); }, S_IFDIR},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        c.make();
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);

        std::future<std::unique_ptr<Preferences>> loading =
            std::async(std::launch::async, [&] { return Preferences::createWithFile(path); });
        if (loading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "loading waits on the file";
            // Let the stuck open go on, so the test can end.
            ::close(::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK));
        }
        std::unique_ptr<Preferences> prefs = loading.get();
        ASSERT_TRUE(prefs->loadError().has_value());
        EXPECT_FALSE(prefs->contains("korvane.mode"));

        prefs->setString("korvane.mode", "notebook");
        struct stat aside {};
        ASSERT_EQ(::lstat(QFile::encodeName(path + ".corrupt").constData(), &aside), 0);
        EXPECT_EQ(aside.st_mode & S_IFMT, c.type);
        EXPECT_EQ(aside.st_ino, before.st_ino) << "the very same file, moved";
        EXPECT_EQ(aside.st_size, before.st_size);
        EXPECT_EQ(Preferences::createWithFile(path)->stringValue("korvane.mode"), std::optional<QString>("notebook"));

        QFile::remove(path);
        QFile::remove(path + ".corrupt");
        QDir().rmdir(path + ".corrupt");
    }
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
    for (int round = 0; round < 5; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto prefs = Preferences::createWithFile(path);
            for (int i = 0;; ++i) {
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
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        auto reopened = Preferences::createWithFile(path);
        EXPECT_FALSE(reopened->loadError()) << reopened->loadError().value_or(QString()).toStdString();
        ASSERT_TRUE(reopened->stringValue("payload").has_value());
        EXPECT_GE(reopened->stringValue("payload")->size(), 200000);
    }
    // Leftover temporary files of killed writers do not disturb the store.
    auto prefs = Preferences::createWithFile(path);
    prefs->setBool("after", true);
    EXPECT_EQ(Preferences::createWithFile(path)->boolValue("after"), std::optional<bool>(true));
}
