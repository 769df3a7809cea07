// One running copy per user and settings file: a later launch reaches the
// running one from whatever runtime folder it sees and ends; the lock goes
// with the copy that held it, however it ends; and the socket a lock file
// names is reached only when it is a socket of the user's in a private
// folder.
#include "Services/SingleInstance.h"

#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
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
    QString otherRuntime() const { return otherRuntime_.path(); }

    QTemporaryDir home_;
    QTemporaryDir runtime_;
    QTemporaryDir otherRuntime_;
};

// The lock of a copy the test plays itself: held, and saying `line`.
class HeldLock {
public:
    explicit HeldLock(const QString &path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {}
    ~HeldLock() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    HeldLock(const HeldLock &) = delete;
    HeldLock &operator=(const HeldLock &) = delete;

    bool held() const { return fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }
    bool say(const QByteArray &line) const {
        return ::ftruncate(fd_, 0) == 0 && ::pwrite(fd_, line.constData(), size_t(line.size()), 0) == line.size();
    }

private:
    int fd_;
};

// A socket file with no one listening on it: what a killed copy leaves.
bool leaveDeadSocket(const QString &path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (fd < 0 || size_t(name.size()) >= sizeof(address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

} // namespace

// A desktop launch runs; a launch from ssh or su (another runtime folder),
// one without a runtime folder, and one through a link to the settings
// folder each reach it and end.
TEST_F(SingleInstanceTest, ALaterLaunchReachesTheFirstFromAnyRuntimeFolderOrNone) {
    SingleInstance first;
    ASSERT_EQ(first.claim(settings(), runtime(), 5s), SingleInstance::Outcome::running);
    QSignalSpy asked(&first, &SingleInstance::launchedAgain);

    SingleInstance fromAnotherSession;
    EXPECT_EQ(fromAnotherSession.claim(settings(), otherRuntime(), 5s), SingleInstance::Outcome::handedOver);
    EXPECT_TRUE(asked.wait(test::scaledDeadline(5000)));
    EXPECT_EQ(asked.size(), 1);

    SingleInstance withoutARuntimeFolder;
    EXPECT_EQ(withoutARuntimeFolder.claim(settings(), std::nullopt, 5s), SingleInstance::Outcome::handedOver);
    EXPECT_TRUE(test::waitUntil([&] { return asked.size() == 2; }));

    ASSERT_TRUE(QFile::link(home_.filePath("config"), home_.filePath("linked")));
    SingleInstance throughALink;
    EXPECT_EQ(throughALink.claim(home_.filePath("linked/preferences.json"), otherRuntime(), 5s),
              SingleInstance::Outcome::handedOver);
    EXPECT_TRUE(test::waitUntil([&] { return asked.size() == 3; }));

    // The lock lies beside the settings; neither later launch made a socket.
    EXPECT_TRUE(QFile::exists(home_.filePath("config/preferences.json.lock")));
    EXPECT_EQ(QDir(otherRuntime()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(SingleInstanceTest, OtherSettingsRunACopyOfTheirOwn) {
    SingleInstance first;
    ASSERT_EQ(first.claim(settings(QStringLiteral("a")), runtime(), 5s), SingleInstance::Outcome::running);
    SingleInstance second;
    EXPECT_EQ(second.claim(settings(QStringLiteral("b")), runtime(), 5s), SingleInstance::Outcome::running);
}

// The copy that held the lock is gone, cleanly or leaving its socket behind:
// the next launch runs, and the one after it reaches that one.
TEST_F(SingleInstanceTest, TheNextLaunchRunsOnceTheRunningCopyIsGone) {
    const QString path = SingleInstance::socketPath(runtime(), settings());
    {
        SingleInstance ended;
        ASSERT_EQ(ended.claim(settings(), runtime(), 5s), SingleInstance::Outcome::running);
    }
    ASSERT_TRUE(leaveDeadSocket(path));
    // What a killed copy's lock still names.
    {
        HeldLock killed(SingleInstance::lockPath(settings()));
        ASSERT_TRUE(killed.held());
        ASSERT_TRUE(killed.say(QFile::encodeName(path) + '\n'));
    }

    SingleInstance next;
    ASSERT_EQ(next.claim(settings(), otherRuntime(), 5s), SingleInstance::Outcome::running);
    QSignalSpy asked(&next, &SingleInstance::launchedAgain);
    SingleInstance later;
    EXPECT_EQ(later.claim(settings(), runtime(), 5s), SingleInstance::Outcome::handedOver);
    EXPECT_TRUE(asked.wait(test::scaledDeadline(5000)));
}

// A copy that listens nowhere (it had no runtime folder) still holds the
// settings: a later launch ends at once, saying why, rather than wait out
// its deadline. Settings in a folder where no lock can be had run
// unguarded, and say where.
TEST_F(SingleInstanceTest, ACopyThatListensNowhereStillHoldsItsSettings) {
    SingleInstance first;
    ASSERT_EQ(first.claim(settings(), std::nullopt, 5s), SingleInstance::Outcome::running);
    SingleInstance later;
    const auto deadline = std::chrono::milliseconds(test::scaledDeadline(60000));
    QElapsedTimer launching;
    launching.start();
    EXPECT_EQ(later.claim(settings(), runtime(), deadline), SingleInstance::Outcome::heldElsewhere);
    EXPECT_LT(launching.elapsed(), deadline.count()) << "the launch waited out its deadline";
    EXPECT_EQ(later.reason(), QStringLiteral("it listens for no other launch"));

    const QString missing = home_.filePath("missing/preferences.json");
    SingleInstance unguarded;
    EXPECT_EQ(unguarded.claim(missing, runtime(), 5s), SingleInstance::Outcome::unavailable);
    EXPECT_TRUE(unguarded.reason().startsWith(missing + ".lock: ")) << unguarded.reason().toStdString();
}

// A client that connects and sends nothing whole (nothing at all, or a
// request never ended) is dropped after a few seconds; the copy goes on
// taking launches.
TEST_F(SingleInstanceTest, ClientsThatSendNothingWholeAreDropped) {
    SingleInstance first;
    ASSERT_EQ(first.claim(settings(), runtime(), 5s), SingleInstance::Outcome::running);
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
    EXPECT_EQ(second.claim(settings(), otherRuntime(), 5s), SingleInstance::Outcome::handedOver);
    EXPECT_TRUE(asked.wait(test::scaledDeadline(5000)));
}

// A copy that holds the lock but says nowhere it listens, or names a socket
// no one answers on: the launch gives up at its deadline rather than run
// beside it.
TEST_F(SingleInstanceTest, ALockHeldWithoutAnAnswerEndsTheLaunchAtItsDeadline) {
    HeldLock held(SingleInstance::lockPath(settings()));
    ASSERT_TRUE(held.held());
    SingleInstance silent;
    EXPECT_EQ(silent.claim(settings(), runtime(), 300ms), SingleInstance::Outcome::heldElsewhere);
    EXPECT_EQ(silent.reason(), QStringLiteral("it did not say where it listens"));

    const QString dead = SingleInstance::socketPath(runtime(), settings());
    ASSERT_TRUE(leaveDeadSocket(dead));
    ASSERT_TRUE(held.say(QFile::encodeName(dead) + '\n'));
    SingleInstance unanswered;
    EXPECT_EQ(unanswered.claim(settings(), otherRuntime(), 300ms), SingleInstance::Outcome::heldElsewhere);
    EXPECT_EQ(unanswered.reason(), QStringLiteral("it did not answer at ") + dead);
}

// The lock file lies in the settings folder, so what it names may have been
// put there by anyone who can write to it. A later launch sends its request
// only to a socket of the user's in a folder open to no one else, named
// directly; anything else ends the launch without a connection anywhere.
TEST_F(SingleInstanceTest, ASocketPathPlantedInTheLockIsNotFollowed) {
    // The real socket every planted path leads to, in a private folder.
    QTemporaryDir place;
    const QString privateFolder = place.filePath("private");
    ASSERT_TRUE(QDir().mkpath(privateFolder));
    ASSERT_EQ(::chmod(QFile::encodeName(privateFolder).constData(), 0700), 0);
    QLocalServer target;
    ASSERT_TRUE(target.listen(privateFolder + "/target")) << target.errorString().toStdString();
    QStringList requests;
    QObject::connect(&target, &QLocalServer::newConnection, [&] {
        while (QLocalSocket *client = target.nextPendingConnection()) {
            requests.append(QStringLiteral("<connected>"));
            QObject::connect(client, &QLocalSocket::readyRead,
                             [&, client] { requests.last() = QString::fromUtf8(client->readAll()); });
        }
    });

    // The same socket reached otherwise.
    const QString open = place.filePath("open");
    ASSERT_TRUE(QDir().mkpath(open));
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
    QLocalServer inAnOpenFolder;
    ASSERT_TRUE(inAnOpenFolder.listen(open + "/socket"));
    ASSERT_TRUE(QFile::link(privateFolder + "/target", privateFolder + "/link"));
    ASSERT_TRUE(QFile::link(privateFolder, place.filePath("folder-link")));
    QFile plain(privateFolder + "/plain");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));

    const struct {
        const char *why;
        QByteArray line;
    } planted[] = {
        {"a link to the socket", QFile::encodeName(privateFolder + "/link")},
        {"the socket's folder through a link", QFile::encodeName(place.filePath("folder-link/target"))},
        {"a socket in a folder others may enter", QFile::encodeName(open + "/socket")},
        {"a file that is no socket", QFile::encodeName(privateFolder + "/plain")},
        {"a relative path", "target"},
        {"a folder", QFile::encodeName(privateFolder) + '/'},
        {"a line without end", QByteArray(5000, 'x')},
    };
    HeldLock held(SingleInstance::lockPath(settings()));
    ASSERT_TRUE(held.held());
    const auto deadline = std::chrono::milliseconds(test::scaledDeadline(60000));
    for (const auto &row : planted) {
        SCOPED_TRACE(row.why);
        ASSERT_TRUE(held.say(row.line.size() > 4096 ? row.line : QByteArray(row.line + '\n')));
        SingleInstance launch;
        QElapsedTimer launching;
        launching.start();
        EXPECT_EQ(launch.claim(settings(), runtime(), deadline), SingleInstance::Outcome::heldElsewhere);
        EXPECT_LT(launching.elapsed(), deadline.count()) << "a planted path is not worth waiting for";
        EXPECT_FALSE(launch.reason().isEmpty());
    }

    // Owned by someone else: a socket, or its folder. Only root can make
    // either, and only root could reach it unchecked.
    if (::geteuid() == 0) {
        const uid_t nobody = 65534;
        ASSERT_EQ(::chown(QFile::encodeName(privateFolder + "/target").constData(), nobody, nobody), 0);
        ASSERT_TRUE(held.say(QFile::encodeName(privateFolder + "/target") + '\n'));
        SingleInstance launch;
        EXPECT_EQ(launch.claim(settings(), runtime(), deadline), SingleInstance::Outcome::heldElsewhere);
        EXPECT_EQ(launch.reason(), privateFolder + "/target is not a socket of yours in a private folder");
        ASSERT_EQ(::chown(QFile::encodeName(privateFolder + "/target").constData(), 0, 0), 0);
        ASSERT_EQ(::chown(QFile::encodeName(privateFolder).constData(), nobody, nobody), 0);
        SingleInstance inTheirFolder;
        EXPECT_EQ(inTheirFolder.claim(settings(), runtime(), deadline), SingleInstance::Outcome::heldElsewhere);
        ASSERT_EQ(::chown(QFile::encodeName(privateFolder).constData(), 0, 0), 0);
    }

    // The socket itself, named directly, takes the request: the one
    // connection it ever had.
    ASSERT_TRUE(held.say(QFile::encodeName(privateFolder + "/target") + '\n'));
    SingleInstance direct;
    EXPECT_EQ(direct.claim(settings(), runtime(), deadline), SingleInstance::Outcome::handedOver);
    EXPECT_TRUE(test::waitUntil([&] { return requests == QStringList{QStringLiteral("show\n")}; }))
        << requests.join(u'|').toStdString();
    EXPECT_FALSE(inAnOpenFolder.hasPendingConnections());
}
