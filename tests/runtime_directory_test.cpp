/*
 * Checks which folders are accepted as the private runtime directory, using real folders with real
 * modes and owners. runtimeDirectory() chooses the place from the environment and creates it,
 * while privateDirectoryAt() judges one given path and returns nothing when it refuses. Each test
 * that depends on XDG_RUNTIME_DIR sets or clears it first, so their order does not matter.
 */
#include "Services/RuntimeDirectory.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using korvane::privateDirectoryAt;
using korvane::runtimeDirectory;

namespace {
// Uses lstat, so a symbolic link would be reported as itself and not as its target. The mask drops
// the file type but keeps the setuid, setgid and sticky bits, so a stray one fails the comparison
// with 0700.
mode_t modeOf(const QString &path) {
    struct stat status {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0);
    return status.st_mode & 07777;
}
} // namespace

TEST(RuntimeDirectory, CreatedPrivateUnderTheRuntimeFolder) {
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const auto folder = runtimeDirectory();
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(*folder, runtime.path() + "/korvane");
    EXPECT_EQ(modeOf(*folder), 0700u);
    // A second call finds the same folder and accepts it.
    EXPECT_EQ(runtimeDirectory(), folder);
}

TEST(RuntimeDirectory, FallsBackToAPerUserFolderInTmp) {
    qunsetenv("XDG_RUNTIME_DIR");
    const auto folder = runtimeDirectory();
    ASSERT_TRUE(folder.has_value());
    // The effective user ID keeps users apart in the shared /tmp: user 1000 gets
    // /tmp/korvane-1000.
    EXPECT_EQ(*folder, QStringLiteral("/tmp/korvane-%1").arg(::geteuid()));
    EXPECT_EQ(modeOf(*folder), 0700u);
}

TEST(RuntimeDirectory, RefusesFoldersThatAreNotPrivateOrNotOurs) {
    QTemporaryDir base;
    const QString open = base.filePath("open");
    ASSERT_TRUE(QDir().mkdir(open));
    ::chmod(QFile::encodeName(open).constData(), 0755);
    EXPECT_FALSE(privateDirectoryAt(open).has_value());

    const QString groupWritable = base.filePath("group");
    ASSERT_TRUE(QDir().mkdir(groupWritable));
    ::chmod(QFile::encodeName(groupWritable).constData(), 0770);
    EXPECT_FALSE(privateDirectoryAt(groupWritable).has_value());

    const QString target = base.filePath("target");
    ASSERT_TRUE(QDir().mkdir(target));
    ::chmod(QFile::encodeName(target).constData(), 0700);
    const QString link = base.filePath("link");
    ASSERT_TRUE(QFile::link(target, link));
    // The link is refused although the folder it points to is accepted on the next line, so the
    // link itself is the reason.
    EXPECT_FALSE(privateDirectoryAt(link).has_value());
    EXPECT_EQ(privateDirectoryAt(target), std::optional<QString>(target));

    const QString plainFile = base.filePath("file");
    QFile file(plainFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ::chmod(QFile::encodeName(plainFile).constData(), 0600);
    // Mode 0600 gives nobody else access, so the refusal rests on this not being a directory.
    EXPECT_FALSE(privateDirectoryAt(plainFile).has_value());
}

TEST(RuntimeDirectory, RefusesAFolderOwnedBySomeoneElse) {
    QTemporaryDir base;
    const QString foreign = base.filePath("foreign");
    // Only root can give a folder away, so other users test against one that already belongs to
    // root.
    if (::geteuid() == 0) {
        ASSERT_TRUE(QDir().mkdir(foreign));
        ::chmod(QFile::encodeName(foreign).constData(), 0700);
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        EXPECT_FALSE(privateDirectoryAt(foreign).has_value());
    } else {
        // Not root: /root belongs to root and is private to it.
        EXPECT_FALSE(privateDirectoryAt("/root").has_value());
    }
}
