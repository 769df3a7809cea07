// One running copy per user and settings file: a later launch reaches the
// running one and ends; the lock goes with the copy that held it, however it
// ends.
#include "Services/SingleInstance.h"

#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace korvane;
using namespace std::chrono_literals;

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    QString settings(const QString &folder = QStringLiteral("config")) const {
        QDir(home_.path()).mkpath(folder);
        return home_.filePath(folder + QStringLiteral("/preferences.json"));
    }
    QString runtime() const { return runtime_.path(); }

    QTemporaryDir home_;
    QTemporaryDir runtime_;
};

} // namespace

TEST_F(SingleInstanceTest, ASecondLaunchOnTheSameSettingsAsksTheFirstForItsWindowAndEnds) {
    SingleInstance first;
    ASSERT_EQ(first.claim({runtime()}, settings(), 5s), SingleInstance::Outcome::running);
    QSignalSpy asked(&first, &SingleInstance::launchedAgain);

    SingleInstance second;
    EXPECT_EQ(second.claim({runtime()}, settings(), 5s), SingleInstance::Outcome::handedOver);
    EXPECT_TRUE(asked.wait(test::scaledDeadline(5000)));
    EXPECT_EQ(asked.size(), 1);

    // The same file reached through a link to its folder is the same settings.
    ASSERT_TRUE(QFile::link(home_.filePath("config"), home_.filePath("linked")));
    SingleInstance third;
    EXPECT_EQ(third.claim({runtime()}, home_.filePath("linked/preferences.json"), 5s),
              SingleInstance::Outcome::handedOver);
    EXPECT_TRUE(test::waitUntil([&] { return asked.size() == 2; }));
}

TEST_F(SingleInstanceTest, OtherSettingsRunACopyOfTheirOwn) {
    SingleInstance first;
    ASSERT_EQ(first.claim({runtime()}, settings(QStringLiteral("a")), 5s), SingleInstance::Outcome::running);
    SingleInstance second;
    EXPECT_EQ(second.claim({runtime()}, settings(QStringLiteral("b")), 5s), SingleInstance::Outcome::running);
}

// The copy that held the lock is gone, cleanly or leaving its socket behind:
// the next launch runs, and the one after it reaches that one.
TEST_F(SingleInstanceTest, TheNextLaunchRunsOnceTheRunningCopyIsGone) {
    const QString path = SingleInstance::socketPath(runtime(), settings());
    {
        SingleInstance ended;
        ASSERT_EQ(ended.claim({runtime()}, settings(), 5s), SingleInstance::Outcome::running);
    }
    // What a copy that was killed leaves: its socket file, with no one on it.
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        ASSERT_LT(size_t(name.size()), sizeof(address.sun_path));
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);
        ::close(fd);
    }
    ASSERT_TRUE(QFile::exists(path));

    SingleInstance next;
    ASSERT_EQ(next.claim({runtime()}, settings(), 5s), SingleInstance::Outcome::running);
    QSignalSpy asked(&next, &SingleInstance::launchedAgain);
    SingleInstance later;
    EXPECT_EQ(later.claim({runtime()}, settings(), 5s), SingleInstance::Outcome::handedOver);
    EXPECT_TRUE(asked.wait(test::scaledDeadline(5000)));
}

// Where the runtime folder takes no lock, the settings folder holds it: a
// second launch there reaches the first all the same. Where neither does,
// the launch runs unguarded and says where it could not take a lock.
TEST_F(SingleInstanceTest, ARuntimeFolderWithoutALockFallsBackToTheSettingsFolder) {
    QFile notAFolder(home_.filePath("runtime-file"));
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    const QStringList folders = {notAFolder.fileName(), home_.filePath("config")};

    SingleInstance first;
    ASSERT_EQ(first.claim(folders, settings(), 5s), SingleInstance::Outcome::running);
    EXPECT_TRUE(QFile::exists(SingleInstance::socketPath(home_.filePath("config"), settings()) + ".lock"));
    QSignalSpy asked(&first, &SingleInstance::launchedAgain);
    SingleInstance second;
    EXPECT_EQ(second.claim(folders, settings(), 5s), SingleInstance::Outcome::handedOver);
    EXPECT_TRUE(asked.wait(test::scaledDeadline(5000)));

    SingleInstance unguarded;
    EXPECT_EQ(unguarded.claim({notAFolder.fileName(), home_.filePath("missing")}, settings(), 5s),
              SingleInstance::Outcome::unavailable);
    EXPECT_TRUE(unguarded.unavailableReason().startsWith(home_.filePath("missing") + ": "))
        << unguarded.unavailableReason().toStdString();
}

// A client that connects and sends nothing whole (nothing at all, or a
// request never ended) is dropped after a few seconds; the copy goes on
// taking launches.
TEST_F(SingleInstanceTest, ClientsThatSendNothingWholeAreDropped) {
    SingleInstance first;
    ASSERT_EQ(first.claim({runtime()}, settings(), 5s), SingleInstance::Outcome::running);
    const QByteArray name = QFile::encodeName(SingleInstance::socketPath(runtime(), settings()));
    std::vector<int> idle;
    for (int i = 0; i < 40; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);
        if (i % 2 == 1) {
            ASSERT_EQ(::write(fd, "sho", 3), 3);
        }
        idle.push_back(fd);
    }
    // Closed by the copy: the client reads the end of its stream.
    const auto dropped = [](int fd) {
        char byte = 0;
        return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
    };
    const auto allDropped = [&] { return std::all_of(idle.begin(), idle.end(), dropped); };
    EXPECT_TRUE(
        test::waitUntil(allDropped, int(std::chrono::milliseconds(SingleInstance::kRequestDeadline).count()) * 4))
        << "idle clients are kept";
    for (const int fd : idle) {
        ::close(fd);
    }

    QSignalSpy asked(&first, &SingleInstance::launchedAgain);
    SingleInstance second;
    EXPECT_EQ(second.claim({runtime()}, settings(), 5s), SingleInstance::Outcome::handedOver);
    EXPECT_TRUE(asked.wait(test::scaledDeadline(5000)));
}

// A copy that holds the lock but takes no request: the launch gives up at its
// deadline rather than run beside it.
TEST_F(SingleInstanceTest, ALockHeldWithoutAnAnswerEndsTheLaunchAtItsDeadline) {
    const QByteArray lockName = QFile::encodeName(SingleInstance::socketPath(runtime(), settings()) + ".lock");
    const int held = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    SingleInstance launch;
    EXPECT_EQ(launch.claim({runtime()}, settings(), 300ms), SingleInstance::Outcome::notAnswered);
    ::close(held);
}
