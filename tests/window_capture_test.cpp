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

TEST(CapturableWindowLabels, CleanedAndCut) {
    struct Case {
        QString owner;
        QString title;
        QString label;
    };
    const std::vector<Case> cases{
        {"Firefox", "Docs", "Firefox: Docs"},
        {"  Firefox ", "", "Firefox"},
        {"", "", "App"},
        {"Term\x1b[31m", "two\n\n\twords", "Term [31m: two words"},
        {"", "title", "App: title"},
        {QString(45, u'o'), QString(100, u't'), QString(40, u'o') + u'\u2026' + ": " + QString(60, u't') + u'\u2026'},
        {QString(40, u'o'), QString(60, u't'), QString(40, u'o') + ": " + QString(60, u't')},
    };
    for (const Case &c : cases) {
        EXPECT_EQ((CapturableWindow{1, c.owner, c.title, 1, {}}.displayName()), c.label) << c.owner.toStdString();
    }
}

TEST(WindowListParsing, KeepsPickableWindowsLargestFirst) {
    const auto entry = [](quint32 number, const char *owner, QSizeF size) {
        return WindowListEntry{0, 77, number, QRectF(QPointF(5, 5), size), QString::fromLatin1(owner), "t"};
    };
    QList<WindowListEntry> list{
        entry(1, "Small", {200, 100}),   entry(2, "Large", {800, 600}),  entry(3, "SameA", {400, 300}),
        entry(4, "SameB", {300, 400}),   entry(5, "Narrow", {119, 500}), entry(6, "Flat", {500, 79}),
        entry(7, "Korvane", {900, 900}), entry(8, "Dock", {900, 900}),   entry(9, "Edge", {120, 80}),
    };
    WindowListEntry mine = entry(10, "Mine", {900, 900});
    mine.ownerPID = 99;
    WindowListEntry panel = entry(11, "Panel", {900, 900});
    panel.layer = 1;
    WindowListEntry unnamed = entry(12, "", {250, 100});
    unnamed.ownerName.reset();
    unnamed.title.reset();
    list << mine << panel << unnamed;
    WindowListEntry noLayer = entry(20, "NoLayer", {900, 900});
    noLayer.layer.reset();
    WindowListEntry noPID = entry(21, "NoPID", {900, 900});
    noPID.ownerPID.reset();
    WindowListEntry noNumber = entry(22, "NoNumber", {900, 900});
    noNumber.number.reset();
    WindowListEntry noBounds = entry(23, "NoBounds", {900, 900});
    noBounds.bounds.reset();
    list << noLayer << noPID << noNumber << noBounds;

    const QList<CapturableWindow> windows = WindowCapture::parseWindowList(list, 99);
    QList<quint32> ids;
    for (const CapturableWindow &window : windows) {
        ids.append(window.id);
    }
    EXPECT_EQ(ids, QList<quint32>({2, 3, 4, 12, 1, 9}));
    EXPECT_EQ(windows.at(3).ownerName, QStringLiteral("Unknown"));
    EXPECT_EQ(windows.at(3).title, QString());
    EXPECT_EQ(windows.at(0).frame, QRectF(5, 5, 800, 600));
    EXPECT_EQ(windows.at(0).ownerPID, 77);
}

// A private X server large enough for the biggest test window.
class WindowCaptureOnX : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb.started());
        env.set("DISPLAY", xvfb.display().toLatin1());
        windows = std::make_unique<test::XcbTestWindows>();
        ASSERT_TRUE(windows->connected());
    }

    quint32 open(const QString &owner, QSize size, QPoint position = {0, 0}, std::optional<qint32> pid = ::getppid()) {
        return windows->open({owner, owner + " window", size, position, pid});
    }

    QString path(const char *name) const { return folder.filePath(QString::fromLatin1(name)); }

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

    const std::optional<QList<WindowListEntry>> list = WindowCapture::onScreenWindowList();
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 3);
    EXPECT_EQ(list->at(0).number, anonymous);
    EXPECT_FALSE(list->at(0).ownerPID.has_value());
    EXPECT_EQ(list->at(1),
              (WindowListEntry{0, qint32(::getppid()), front, QRectF(50, 60, 300, 200), "Front", "Front window"}));
    EXPECT_EQ(list->at(2).number, back);

    const QList<CapturableWindow> pickable = WindowCapture::parseWindowList(*list, qint32(::getpid()));
    ASSERT_EQ(pickable.size(), 2);
    EXPECT_EQ(pickable.at(0).id, front);

    env.unset("DISPLAY");
    EXPECT_FALSE(WindowCapture::onScreenWindowList().has_value());
}

TEST_F(WindowCaptureOnX, CapturesAreScaledToTheLimitAndTooSmallOrHiddenOnesFail) {
    struct Case {
        QSize window;
        std::optional<QSize> written;
    };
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
            EXPECT_EQ(QImage(file).pixelColor(c.written->width() / 2, c.written->height() / 2),
                      QColor(0x33, 0x66, 0xCC));
            QFile::remove(file);
        }
        windows->unmap(window);
    }
    const quint32 hidden = open("Hidden", {300, 200});
    windows->unmap(hidden);
    EXPECT_FALSE(WindowCapture::capture(hidden, path("hidden.png")));
    EXPECT_FALSE(QFile::exists(path("hidden.png")));
}

} // namespace
