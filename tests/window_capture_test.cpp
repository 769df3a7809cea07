// Other applications' windows: their labels, the list a user picks from, and
// their images, on a private X server with windows of the test's own.
#include "Services/CapturableWindow.h"
#include "Services/WindowCapture.h"
#include "support/PrivateXvfb.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironment.h"
#include "support/XcbTestWindows.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <unistd.h>
#include <vector>

using namespace korvane;

namespace {

using Record = WindowListEntry;

// Fills in every optional field, so a test can reset exactly one of them and know that this alone
// decides what becomes of the record. The title follows the number, so record 17 is titled "Window
// 17".
Record record(quint32 number, QRectF bounds, QString owner = QStringLiteral("Editor"), qint32 pid = 4242) {
    Record r;
    r.layer = 0;
    r.ownerPID = pid;
    r.number = number;
    r.bounds = bounds;
    r.ownerName = owner;
    r.title = QStringLiteral("Window ") + QString::number(number);
    return r;
}

// Reduces windows to their numbers, so one comparison checks membership and order together.
QList<quint32> windowIDsOf(const QList<CapturableWindow> &windows) {
    QList<quint32> ids;
    for (const CapturableWindow &window : windows) {
        ids.append(window.id);
    }
    return ids;
}

// Records 1 to 5 each miss one requirement: a pid, bounds, a number, layer 0, or a layer at all,
// since an absent layer does not count as 0. Records 7 to 9 fall to their owner, 10 and 11 to a
// size one short of 120 by 80, and 12 sits exactly on that limit and stays.
TEST(WindowListTest, KeepsOrdinaryWindowsOfOtherProcessesLargestFirst) {
    const qint32 ownPid = 777;
    Record noPid = record(1, QRectF(0, 0, 900, 900));
    noPid.ownerPID.reset();
    Record noBounds = record(2, QRectF());
    noBounds.bounds.reset();
    Record noNumber = record(3, QRectF(0, 0, 900, 900));
    noNumber.number.reset();
    Record notOrdinary = record(4, QRectF(0, 0, 900, 900));
    notOrdinary.layer = 1;
    Record noLayer = record(5, QRectF(0, 0, 900, 900));
    noLayer.layer.reset();
    Record noOwner = record(6, QRectF(10, 20, 300, 200));
    noOwner.ownerName.reset();
    noOwner.title.reset();
    const QList<Record> list = {
        noPid,
        noBounds,
        noNumber,
        notOrdinary,
        noLayer,
        noOwner,
        record(7, QRectF(0, 0, 2000, 1000), QStringLiteral("Editor"), ownPid),
        record(8, QRectF(0, 0, 2000, 1000), QStringLiteral("Dock")),
        record(9, QRectF(0, 0, 2000, 1000), QStringLiteral("Korvane")),
        record(10, QRectF(0, 0, 119, 500)),
        record(11, QRectF(0, 0, 500, 79)),
        record(12, QRectF(0, 0, 120, 80)),
        // Owners are compared exactly: another spelling is an application.
        record(13, QRectF(0, 0, 400, 400), QStringLiteral("korvane")),
        // Equal areas keep the list's order.
        record(14, QRectF(0, 0, 800, 200)),
        record(15, QRectF(50, 50, 400, 400)),
        record(16, QRectF(0, 0, 200, 800)),
        record(17, QRectF(5, 5, 1000, 700)),
    };

    const QList<CapturableWindow> windows = WindowCapture::parseWindowList(list, ownPid);

    // By area: 17 has 700000, then 13 to 16 have 160000 each in list order, 6 has 60000 and 12 has
    // 9600.
    EXPECT_EQ(windowIDsOf(windows), (QList<quint32>{17, 13, 14, 15, 16, 6, 12}));
    // Index 5 is record 6, the one whose owner and title were reset. A missing owner gets a
    // placeholder and a missing title becomes empty, but neither drops the window.
    const CapturableWindow &unnamed = windows[5];
    EXPECT_EQ(unnamed.ownerName, "Unknown");
    EXPECT_EQ(unnamed.title, "");
    EXPECT_EQ(unnamed.frame, QRectF(10, 20, 300, 200));
    EXPECT_EQ(unnamed.ownerPID, 4242);
    EXPECT_EQ(windows[0].title, "Window 17");
    EXPECT_TRUE(WindowCapture::parseWindowList({}, ownPid).isEmpty());
}

// Runs of whitespace and control characters become one space, and the ends are trimmed. The limit
// does not count the ellipsis: 41 characters cut at 40 give 40 and the ellipsis, while exactly 40
// stay untouched.
TEST(WindowListTest, LabelsAreCleanedAndCut) {
    const QString hundred = QString(100, u'x');
    const struct {
        QString text;
        int max;
        QString expected;
    } labels[] = {
        {QStringLiteral("  Save  "), 40, QStringLiteral("Save")},
        {QStringLiteral("Save\n\n\t\r As"), 40, QStringLiteral("Save As")},
        {QStringLiteral("a\u0085\u009f\u007fb"), 40, QStringLiteral("a b")},
        {QStringLiteral("\u00a0kept\u00a0"), 40, QStringLiteral("kept")},
        {QString(40, u'o'), 40, QString(40, u'o')},
        {QString(41, u'o'), 40, QString(40, u'o') + QChar(0x2026)},
        // Characters, not code units: a family emoji is one.
        {QStringLiteral("👨‍👩‍👧ab"), 2, QStringLiteral("👨‍👩‍👧a…")},
        {QString(), 40, QString()},
    };
    for (const auto &row : labels) {
        EXPECT_EQ(CapturableWindow::sanitizeLabel(row.text, row.max), row.expected) << row.text.toStdString();
    }

    // The owner is cut at 40 and the title at 60, separately, before they are joined. An owner
    // that cleans to nothing becomes "App", and a title that does so takes the colon with it. With
    // 45 and 100 characters the result is 40 + 1 + 2 + 60 + 1 = 104 long.
    const struct {
        QString owner;
        QString title;
        QString expected;
    } names[] = {
        {QStringLiteral("Editor"), QStringLiteral("notes.txt"), QStringLiteral("Editor: notes.txt")},
        {QStringLiteral("Editor"), QStringLiteral(" \n "), QStringLiteral("Editor")},
        {QString(), QString(), QStringLiteral("App")},
        {QStringLiteral("\t"), QStringLiteral("Inbox"), QStringLiteral("App: Inbox")},
        {QStringLiteral("Editor"), hundred, QStringLiteral("Editor: ") + hundred.left(60) + QChar(0x2026)},
        {QString(50, u'E'), QString(), QString(40, u'E') + QChar(0x2026)},
        {QStringLiteral("Term\x1b[31m"), QStringLiteral("two\n\n\twords"), QStringLiteral("Term [31m: two words")},
        {QString(45, u'o'), QString(100, u't'),
         QString(40, u'o') + QChar(0x2026) + QStringLiteral(": ") + QString(60, u't') + QChar(0x2026)},
        {QString(40, u'o'), QString(60, u't'), QString(40, u'o') + QStringLiteral(": ") + QString(60, u't')},
    };
    for (const auto &row : names) {
        const CapturableWindow window{1, row.owner, row.title, 1, QRectF()};
        EXPECT_EQ(window.displayName(), row.expected) << row.title.toStdString();
    }
    // Identity is the window number alone.
    EXPECT_EQ((CapturableWindow{5, "A", "x", 1, QRectF(0, 0, 1, 1)}),
              (CapturableWindow{5, "B", "y", 2, QRectF(9, 9, 9, 9)}));
}

// A private X server large enough for the biggest test window.
class WindowCaptureOnX : public ::testing::Test {
protected:
    // The order matters: DISPLAY can be set once the server has a display name, and the test
    // windows must connect after that to reach this server.
    void SetUp() override {
        ASSERT_TRUE(xvfb.started());
        env.set("DISPLAY", xvfb.display().toLatin1());
        windows = std::make_unique<test::XcbTestWindows>();
        ASSERT_TRUE(windows->connected());
    }

    // The parent's pid is the default because it is a real process other than the test, so
    // filtering out the test's own pid keeps these windows. Passing nullopt gives a window without
    // a pid.
    quint32 open(const QString &owner, QSize size, QPoint position = {0, 0}, std::optional<qint32> pid = ::getppid()) {
        return windows->open({owner, owner + " window", size, position, pid});
    }

    QString path(const char *name) const { return folder.filePath(QString::fromLatin1(name)); }

    // Members are destroyed in reverse order, so the windows' object goes before the environment
    // is restored and before the server's object. Keep the server declared first.
    test::PrivateXvfb xvfb{QSize(3300, 1700)};
    test::ScopedEnvironment env;
    std::unique_ptr<test::XcbTestWindows> windows;
    QTemporaryDir folder;
};

TEST_F(WindowCaptureOnX, ListsMappedWindowsFrontToBack) {
    const quint32 back = open("Back", {300, 200}, {10, 20});
    const quint32 front = open("Front", {300, 200}, {50, 60});
    const quint32 hidden = open("Hidden", {300, 200});
    windows->unmap(hidden);
    const quint32 anonymous = open("Anonymous", {300, 200}, {0, 0}, std::nullopt);

    // Four windows were opened and one unmapped, so three remain, with the last one opened in
    // front.
    const std::optional<QList<WindowListEntry>> list = WindowCapture::onScreenWindowList();
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 3);
    EXPECT_EQ(list->at(0).number, anonymous);
    EXPECT_FALSE(list->at(0).ownerPID.has_value());
    EXPECT_EQ(list->at(1),
              (WindowListEntry{0, qint32(::getppid()), front, QRectF(50, 60, 300, 200), "Front", "Front window"}));
    EXPECT_EQ(list->at(2).number, back);

    // The window without a pid is dropped here. The other two have equal areas, so the front to
    // back order survives the sorting and the front one leads.
    const QList<CapturableWindow> pickable = WindowCapture::parseWindowList(*list, qint32(::getpid()));
    ASSERT_EQ(pickable.size(), 2);
    EXPECT_EQ(pickable.at(0).id, front);

    // The server still runs, but it can no longer be found. Failure is nullopt, distinct from an
    // empty list.
    env.unset("DISPLAY");
    EXPECT_FALSE(WindowCapture::onScreenWindowList().has_value());
}

TEST_F(WindowCaptureOnX, CapturesAreScaledToTheLimitAndTooSmallOrHiddenOnesFail) {
    struct Case {
        QSize window;
        std::optional<QSize> written;
    };
    // 3200 by 1000 is halved to bring its longer side to 1600. A side of exactly 1600 is not
    // scaled, 40 by 40 is just large enough, and 39 fails however tall the window is.
    const std::vector<Case> cases{
        {{3200, 1000}, QSize(1600, 500)},
        {{1600, 1600}, QSize(1600, 1600)},
        {{40, 40}, QSize(40, 40)},
        {{39, 400}, std::nullopt},
    };
    for (const Case &c : cases) {
        const quint32 window = open("Shot", c.window);
        const QString file = path("shot.png");
        EXPECT_EQ(WindowCapture::capture(window, file), c.written.has_value()) << c.window.width();
        EXPECT_EQ(QFile::exists(file), c.written.has_value());
        if (c.written) {
            EXPECT_EQ(QImage(file).size(), *c.written);
            // The centre pixel shows that the window's content was read, which the size alone
            // would not.
            EXPECT_EQ(QImage(file).pixelColor(c.written->width() / 2, c.written->height() / 2),
                      QColor(0x33, 0x66, 0xCC));
            // The cases share one path, so a file left here would make the failing case's
            // existence check find an old image.
            QFile::remove(file);
        }
        windows->unmap(window);
    }
    // At 300 by 200 the size is ample, so being unmapped is what makes this capture fail.
    const quint32 hidden = open("Hidden", {300, 200});
    windows->unmap(hidden);
    EXPECT_FALSE(WindowCapture::capture(hidden, path("hidden.png")));
    EXPECT_FALSE(QFile::exists(path("hidden.png")));
}

} // namespace
