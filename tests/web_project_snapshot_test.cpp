// Copies of a web project's text sources on real temporary trees: what a
// capture takes and leaves, and what a restore writes back and deletes.
#include "Services/WebProjectSnapshot.h"
#include "support/DieWithParent.h"
#include "support/ProcessWatch.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <functional>

using namespace korvane;

namespace {

// Missing parent folders are made first, and an existing file is emptied and rewritten in place,
// so it keeps its mode. The bytes are on disk when the helper returns, because the QFile closes as
// it goes out of scope. A failed ASSERT here ends only this helper: the calling test is marked
// failed but carries on.
void writeProjectFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

using korvane::test::readFile;

// An ordinary open of a pipe for reading waits until a writer comes, and no test supplies one. A
// capture that opened such a path would therefore hang instead of failing a check.
void makePipe(const QString &path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
}

// Numbers are padded to three digits, so a count of 400 gives page000.html to page399.html.
void writeNumberedPages(const QString &folder, int count) {
    for (int i = 0; i < count; ++i) {
        writeProjectFile(folder + QStringLiteral("/page%1.html").arg(i, 3, 10, QLatin1Char('0')), "<p>page</p>");
    }
}

// Sorting makes the comparison independent of the order in which the container hands out its keys.
// The expected lists must be written in sorted order too.
QStringList sortedKeys(const WebProjectSnapshot &snapshot) {
    QStringList keys = snapshot.files.keys();
    keys.sort();
    return keys;
}

// One row of the capture table. A row checks either the exact keys or only the number of files,
// and in both cases the truncated flag.
struct CaptureCase {
    const char *name;
    // Builds the tree under the folder given; the second folder lies outside it.
    std::function<void(const QString &root, const QString &outside)> build;
    QStringList keys; // compared when the count is not given
    // Any negative value means "compare the keys". Zero is a real count, used by the empty folder
    // row.
    int count = -1;
    bool truncated = false;
};

} // namespace

// Each row builds its own tree, captures it and compares the result, so no row sees files left by
// another.
TEST(WebProjectSnapshot, CaptureRules) {
    const CaptureCase cases[] = {
        {"text files anywhere, other files left out",
         [](const QString &root, const QString &) {
             writeProjectFile(root + "/index.html", "<p>hi</p>");
             writeProjectFile(root + "/style.css", "p{}");
             writeProjectFile(root + "/app.js", "1");
             writeProjectFile(root + "/logo.png", "\x89PNG");
             writeProjectFile(root + "/src/ui/Button.tsx", "x");
         },
         {"app.js", "index.html", "src/ui/Button.tsx", "style.css"}},
        {"extensions in capitals",
         [](const QString &root, const QString &) { writeProjectFile(root + "/INDEX.HTML", "<p>hi</p>"); },
         {"INDEX.HTML"}},
        {"skipped folders at any depth, a named pipe inside one never opened",
         [](const QString &root, const QString &) {
             writeProjectFile(root + "/main.js", "1");
             // Each name is tried directly under the root and again below pkg, with the second
             // file one level deeper still. That makes 14 text files which must all be missing, so
             // the whole subtree has to be passed over and not just the folder's direct children.
             for (const char *skipped : {"node_modules", "dist", "build", "out", ".git", ".next", ".cache"}) {
                 writeProjectFile(root + "/" + skipped + "/a.js", "1");
                 writeProjectFile(root + "/pkg/" + skipped + "/deep/b.css", "p{}");
             }
             makePipe(root + "/node_modules/feed.js");
         },
         {"main.js"}},
        {"dot files and dot folders",
         [](const QString &root, const QString &) {
             writeProjectFile(root + "/.eslintrc.json", "{}");
             // The file's own name has no leading dot, so it is the folder's name that keeps it
             // out.
             writeProjectFile(root + "/.config/site.yml", "a: 1");
             writeProjectFile(root + "/readme.md", "# site");
         },
         {"readme.md"}},
        {"size limit",
         [](const QString &root, const QString &) {
             // The limit is inclusive: a file of exactly maxFileBytes is still copied.
             writeProjectFile(root + "/exact.js", QByteArray(WebProjectSnapshot::maxFileBytes, 'a'));
             writeProjectFile(root + "/large.js", QByteArray(600000, 'a'));
         },
         {"exact.js"}},
        {"invalid UTF-8",
         [](const QString &root, const QString &) {
             // The bytes FF and FE never occur in UTF-8, while C3 A9 in the next file is a valid
             // two-byte character. One undecodable file is left out without failing the capture.
             writeProjectFile(root + "/bad.txt", "ok \xff\xfe here");
             writeProjectFile(root + "/good.txt", "caf\xc3\xa9");
         },
         {"good.txt"}},
        {"links: a file linked from outside keyed inside, a linked folder not walked",
         [](const QString &root, const QString &outside) {
             writeProjectFile(outside + "/shared.css", "p{}");
             writeProjectFile(outside + "/lib/x.js", "1");
             // QFile::link takes the target first and the link's own path second. The expected key
             // is the link's place inside the root, not the target's path.
             QFile::link(outside + "/shared.css", root + "/shared.css");
             QFile::link(outside + "/lib", root + "/lib");
         },
         {"shared.css"}},
        {"a named pipe with a text extension is never opened",
         [](const QString &root, const QString &) {
             writeProjectFile(root + "/index.html", "<p>hi</p>");
             makePipe(root + "/stream.txt");
         },
         {"index.html"}},
        {"exactly 400 files",
         [](const QString &root, const QString &) { writeNumberedPages(root, 400); },
         {},
         400,
         true},
        {"401 files and a pipe among them",
         [](const QString &root, const QString &) {
             writeNumberedPages(root, 401);
             // Even with more pages than the limit of 400, the walk must not open this pipe,
             // whenever it comes upon it.
             makePipe(root + "/zz/late.html");
         },
         {},
         400,
         true},
        {"399 files", [](const QString &root, const QString &) { writeNumberedPages(root, 399); }, {}, 399, false},
        {"an empty folder", [](const QString &, const QString &) {}, {}, 0, false},
    };
    for (const CaptureCase &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        QTemporaryDir outside;
        c.build(root.path(), outside.path());
        const std::optional<WebProjectSnapshot> snapshot = WebProjectSnapshot::capture(root.path());
        // ASSERT stops the whole test here, since the lines below dereference the optional. The
        // EXPECT checks after it let the remaining rows run.
        ASSERT_TRUE(snapshot.has_value());
        if (c.count >= 0) {
            EXPECT_EQ(snapshot->files.size(), c.count);
        } else {
            EXPECT_EQ(sortedKeys(*snapshot), c.keys);
        }
        // The flag turns on when the count reaches 400, not when a file is actually left out: 399
        // files give false, while 400 and 401 both give true.
        EXPECT_EQ(snapshot->truncated, c.truncated);
    }
}

// A file may hold more than its size says: one still being written, or one of
// the kernel's, which tell no size at all. Its copy never goes past the
// limit: such a file is left out, as a pipe is.
TEST(WebProjectSnapshot, AFileThatReadsLongerThanItsSizeIsLeftOut) {
    // The environment of a process of ours, 600 KiB behind a size of 0.
    QProcess holder;
    test::dieWithParent(holder);
    QProcessEnvironment environment;
    // Six values of 102400 characters make 614400 bytes, more than the limit. They are spread over
    // several variables because Linux caps the length of a single environment string, commonly at
    // 128 KiB.
    for (int i = 0; i < 6; ++i) {
        environment.insert(QStringLiteral("KORVANE_FILLER_%1").arg(i), QString(100 * 1024, QLatin1Char('a')));
    }
    holder.setProcessEnvironment(environment);
    holder.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(holder.waitForStarted(korvane::test::scaledDeadline(30000)));
    const QString environ = QStringLiteral("/proc/%1/environ").arg(holder.processId());
    ASSERT_EQ(QFileInfo(environ).size(), 0);
    // The new program's environment shows once its exec has set it up, a
    // moment after the start is reported.
    ASSERT_TRUE(korvane::test::waitUntil([&] { return readFile(environ).size() > WebProjectSnapshot::maxFileBytes; }))
        << "the fixture reads longer than the limit";

    QTemporaryDir root;
    writeProjectFile(root.filePath("index.html"), "<p>hi</p>");
    // The link gives the kernel's file a text extension inside the root. With a reported size of 0
    // it passes any check of the size alone, so only counting the bytes read can rule it out.
    ASSERT_TRUE(QFile::link(environ, root.filePath("environment.txt")));
    const std::optional<WebProjectSnapshot> snapshot = WebProjectSnapshot::capture(root.path());
    // The process must live until the capture is done, because its /proc entry goes away with it.
    // It is stopped before the checks so that a failing one does not leave it running.
    holder.kill();
    holder.waitForFinished();
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(sortedKeys(*snapshot), QStringList{"index.html"});
    // The path is recorded as present although its bytes were not copied, which sets it apart from
    // a file added later.
    EXPECT_TRUE(snapshot->presentTextPaths.contains("environment.txt")) << "a restore leaves it be";
}

TEST(WebProjectSnapshot, KeysAndContents) {
    QTemporaryDir base;
    writeProjectFile(base.filePath("real/a/b/page.html"), "<h1>deep</h1>");
    ASSERT_TRUE(QFile::link(base.filePath("real"), base.filePath("linked")));

    const std::optional<WebProjectSnapshot> real = WebProjectSnapshot::capture(base.filePath("real"));
    const std::optional<WebProjectSnapshot> viaLink = WebProjectSnapshot::capture(base.filePath("linked"));
    ASSERT_TRUE(real && viaLink);
    EXPECT_EQ(real->files.value("a/b/page.html").bytes, "<h1>deep</h1>");
    // This compares the whole snapshots, contents included, not just their keys.
    EXPECT_EQ(*real, *viaLink) << "a root reached through a link gives the same keys";

    // The file is named through the link and the root by its real path, so the two match only once
    // links are resolved. A path outside the root, as in the next check, falls back to its bare
    // file name.
    EXPECT_EQ(WebProjectSnapshot::relativePath(base.filePath("linked/a/b/page.html"), base.filePath("real")),
              "a/b/page.html");
    EXPECT_EQ(WebProjectSnapshot::relativePath("/elsewhere/x.css", base.filePath("real")), "x.css");
}

// A missing folder, or a plain file given as the root, yields no snapshot at all. An empty folder
// yields a valid snapshot with no files, and restoring that one deletes text files, so the two
// results must stay distinct.
TEST(WebProjectSnapshot, FoldersThatCannotBeListedFail) {
    QTemporaryDir base;
    writeProjectFile(base.filePath("file.html"), "<p>a file</p>");
    EXPECT_EQ(WebProjectSnapshot::capture(base.filePath("gone")), std::nullopt);
    EXPECT_EQ(WebProjectSnapshot::capture(base.filePath("file.html")), std::nullopt);
}

TEST(WebProjectSnapshot, RestoreWritesBackAndDeletesOnlyWhatTheEditAdded) {
    QTemporaryDir root;
    writeProjectFile(root.filePath("index.html"), "<p>before</p>");
    writeProjectFile(root.filePath("css/style.css"), "p{color:red}");
    // This file is over the size limit and notes.txt is not valid UTF-8, so both are present
    // before the edit but have no copy to restore from.
    writeProjectFile(root.filePath("bundle.js"), QByteArray(600000, 'a'));
    writeProjectFile(root.filePath("notes.txt"), "bad \xff");
    const std::optional<WebProjectSnapshot> before = WebProjectSnapshot::capture(root.path());
    ASSERT_TRUE(before.has_value());

    // The edit: a changed stylesheet, a deleted page, a new page, a new image,
    // a shrunk bundle and a repaired text file.
    writeProjectFile(root.filePath("css/style.css"), "p{color:blue}");
    // This takes the stylesheet just changed along with its folder, so the restore has to create
    // css again before it can write the file.
    QDir(root.filePath("css")).removeRecursively();
    QFile::remove(root.filePath("index.html"));
    writeProjectFile(root.filePath("about.html"), "<p>new</p>");
    writeProjectFile(root.filePath("img/hero.png"), "\x89PNG");
    // The bundle is now small enough to be captured, and notes.txt below becomes valid text.
    // Neither may be mistaken for an addition, since both existed before.
    writeProjectFile(root.filePath("bundle.js"), "small");
    writeProjectFile(root.filePath("notes.txt"), "good");

    const WebProjectSnapshot::RestoreCounts counts = before->restore(root.path());
    // The two restored files are index.html and css/style.css, and the one removed is about.html.
    EXPECT_EQ(counts.restored, 2);
    EXPECT_EQ(counts.removed, 1);
    EXPECT_EQ(readFile(root.filePath("index.html")), "<p>before</p>");
    EXPECT_EQ(readFile(root.filePath("css/style.css")), "p{color:red}");
    EXPECT_FALSE(QFileInfo::exists(root.filePath("about.html")));
    EXPECT_TRUE(QFileInfo::exists(root.filePath("img/hero.png"))) << "a non-text addition stays";
    EXPECT_EQ(readFile(root.filePath("bundle.js")), "small") << "a file present before the edit is never deleted";
    EXPECT_EQ(readFile(root.filePath("notes.txt")), "good");
}

// The mask drops the file type and keeps the permission and special bits, so 0100644 becomes 0644.
// A failed stat gives 0, which matches no mode expected in the table.
mode_t permissionsOf(const QString &path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Undo gives back each copied file byte for byte and with its own mode,
// whether the edit left it alone, rewrote it or deleted it.
TEST(WebProjectSnapshot, RestoreGivesBackTheExactBytesAndMode) {
    // The literal is split because the "b" of "body" is a hex digit and would otherwise be read as
    // part of the last escape. The marked page in the table needs no split, since "<" ends the
    // escape.
    const QByteArray withMark = "\xEF\xBB\xBF"
                                "body{margin:0}";
    const struct {
        const char *name;
        QString file;
        QByteArray bytes;
        mode_t mode;
        std::function<void(const QString &path)> edit;
    } cases[] = {
        {"an untouched file with a byte-order mark", "bom.css", withMark, 0644, [](const QString &) {}},
        {"a private file the edit deleted", "secret.json", R"({"key":"k"})", 0600,
         [](const QString &path) { QFile::remove(path); }},
        {"a file the edit rewrote and opened up", "app.js", "let a = 1;\r\n", 0640,
         [](const QString &path) {
             // Rewriting in place leaves the mode at 0640, so the chmod after it is what makes the
             // mode differ.
             writeProjectFile(path, "let a = 2;\n");
             ::chmod(QFile::encodeName(path).constData(), 0666);
         }},
        {"a marked file the edit rewrote without its mark", "page.html", "\xEF\xBB\xBF<p>x</p>", 0644,
         [](const QString &path) { writeProjectFile(path, "<p>y</p>"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        const QString path = root.filePath(c.file);
        writeProjectFile(path, c.bytes);
        // The mode is set explicitly because that of a newly created file depends on the umask.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.mode), 0);
        const std::optional<WebProjectSnapshot> before = WebProjectSnapshot::capture(root.path());
        ASSERT_TRUE(before.has_value());
        c.edit(path);

        // The count is 1 even for the untouched file: copied files are written back and counted
        // whether or not they changed.
        EXPECT_EQ(before->restore(root.path()).restored, 1);
        EXPECT_EQ(readFile(path), c.bytes);
        EXPECT_EQ(permissionsOf(path), c.mode);
    }
}

// A truncated copy may not know every file that was there, so an unknown file cannot be taken for
// an addition. The 400 copied pages are still written back, but added.html stays.
TEST(WebProjectSnapshot, RestoreOfATruncatedCopyDeletesNothing) {
    QTemporaryDir root;
    writeNumberedPages(root.path(), 400);
    const std::optional<WebProjectSnapshot> before = WebProjectSnapshot::capture(root.path());
    ASSERT_TRUE(before && before->truncated);
    writeProjectFile(root.filePath("added.html"), "<p>new</p>");

    const WebProjectSnapshot::RestoreCounts counts = before->restore(root.path());
    EXPECT_EQ(counts.restored, 400);
    EXPECT_EQ(counts.removed, 0);
    EXPECT_TRUE(QFileInfo::exists(root.filePath("added.html")));
}

// The copy holds no files and is not truncated, so every text file found later counts as an
// addition, including the one in a new subfolder.
TEST(WebProjectSnapshot, RestoreOfAnEmptyFolderDeletesWhatTheAgentCreated) {
    QTemporaryDir root;
    const std::optional<WebProjectSnapshot> before = WebProjectSnapshot::capture(root.path());
    ASSERT_TRUE(before.has_value());
    writeProjectFile(root.filePath("index.html"), "<p>made</p>");
    writeProjectFile(root.filePath("js/app.js"), "1");

    const WebProjectSnapshot::RestoreCounts counts = before->restore(root.path());
    EXPECT_EQ(counts.restored, 0);
    EXPECT_EQ(counts.removed, 2);
    EXPECT_FALSE(QFileInfo::exists(root.filePath("index.html")));
}

TEST(WebProjectSnapshot, RestoreNeverWritesThroughALinkOutOfTheFolder) {
    QTemporaryDir root;
    QTemporaryDir outside;
    writeProjectFile(outside.filePath("shared.css"), "p{}");
    ASSERT_TRUE(QFile::link(outside.filePath("shared.css"), root.filePath("shared.css")));
    writeProjectFile(root.filePath("index.html"), "<p>a</p>");
    const std::optional<WebProjectSnapshot> before = WebProjectSnapshot::capture(root.path());
    // The linked file must be in the copy, otherwise the test would pass simply because there was
    // nothing to write.
    ASSERT_TRUE(before && before->files.contains("shared.css"));
    // The target changes after the capture, so a restore that followed the link would show by
    // putting "p{}" back.
    writeProjectFile(outside.filePath("shared.css"), "p{changed}");

    const WebProjectSnapshot::RestoreCounts counts = before->restore(root.path());
    // Only index.html is counted; the linked file is passed over although its bytes were copied.
    EXPECT_EQ(counts.restored, 1);
    EXPECT_EQ(readFile(outside.filePath("shared.css")), "p{changed}");
}
