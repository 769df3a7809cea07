// Window coaching on X11, on an X server of the test program's own (4000 by
// 2800 pixels): other applications' windows listed, followed, captured and
// clicked, with the coaching target program (tests/targets) as the other
// application; the coaching panel's own window among them (where it sits,
// and that it takes the keyboard only when clicked); and the pure parts
// (panel placement, click points, the grid, the blank check) as tables.
#include "Services/CapturableWindow.h"
#include "Services/ClickAction.h"
#include "Services/ClickSynthesizer.h"
#include "Services/GridOverlay.h"
#include "Services/MouseEventPoster.h"
#include "Services/VazazManager.h"
#include "Services/WindowCapture.h"
#include "Services/X11Connection.h"
#include "Views/ClickMarker.h"
#include "Views/Theme.h"
#include "Views/VazazPanelController.h"
#include "Views/VazazPanelView.h"
#include "support/CoachTarget.h"
#include "support/QtPrinters.h"
#include "support/RecordingPoster.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb_icccm.h>
#include <xcb/xtest.h>

using namespace korvane;
using korvane::test::CoachTarget;
using korvane::test::RecordingPoster;
using korvane::test::waitUntil;
using Record = WindowListEntry;

namespace {

// Values that are not finite, for the rows that check how click points treat bad input.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

QList<quint32> idsOf(const QList<CapturableWindow> &windows) {
    QList<quint32> ids;
    for (const CapturableWindow &window : windows) {
        ids.append(window.id);
    }
    return ids;
}

// RGB32 has no transparency, so the colour asked for is the colour a later pixel check or luma
// reading gets.
QImage flatImage(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// An image whose left half is `left` and right half `right`.
QImage splitImage(int width, int height, QColor left, QColor right) {
    // The right half starts at width / 2 rounded down: a width of 7 gives 3 columns on the left
    // and 4 on the right.
    QImage image = flatImage(width, height, left);
    for (int y = 0; y < height; ++y) {
        for (int x = width / 2; x < width; ++x) {
            image.setPixelColor(x, y, right);
        }
    }
    return image;
}

// A 500 by 400 window on a light background with three small controls, none
// of them on a row or column of an evenly spread 8 by 8 grid of samples.
QImage windowWithControls() {
    QImage image = flatImage(500, 400, QColor(236, 236, 236));
    QPainter painter(&image);
    // Eight points spread from edge to edge lie about 71 apart across and 57 down: columns near 0,
    // 71, 142, 214, 285 and 356, rows near 0, 57, 114, 171, 228 and 285. The controls span columns
    // 20 to 59, 160 to 199 and 300 to 339, and rows 10 to 39, 70 to 99 and 240 to 269, so all of
    // them fall between.
    for (const QRect &control : {QRect(20, 10, 40, 30), QRect(160, 70, 40, 30), QRect(300, 240, 40, 30)}) {
        painter.fillRect(control, QColor(40, 90, 200));
    }
    return image;
}

// Ranges rather than one exact colour, so a dot blended with what lies under it still counts. The
// grey the grid test draws on fails on its red value of 128.
bool isYellowish(QColor c) {
    return c.red() > 200 && c.green() > 170 && c.blue() < 120;
}

} // namespace

// --- The window list ---------------------------------------------------

TEST(WindowListTest, PanelGoesBesideTheWindowInsideTheScreen) {
    // The gap is 12 and the margin 8. Right of the window is 100 + 600 + 12 = 712; when the panel
    // would not fit there, left of it is 840 - 320 - 12 = 508. The lowest top is 900 - 500 - 8 =
    // 392. On the 400 high screen that limit would be -108, so the top margin has to be applied
    // last to give 8.
    const QRectF screen(0, 0, 1440, 900);
    const QSizeF panel(320, 500);
    const struct {
        const char *name;
        QRectF target;
        QRectF screen;
        QPointF expected;
    } rows[] = {
        {"right of the window, tops level", QRectF(100, 100, 600, 400), screen, QPointF(712, 100)},
        {"touching the right edge: left of it", QRectF(840, 100, 600, 400), screen, QPointF(508, 100)},
        {"narrow screen: 8 from its left", QRectF(0, 100, 200, 200), QRectF(0, 0, 300, 900), QPointF(8, 100)},
        {"low window: kept 8 above the bottom", QRectF(100, 700, 600, 150), screen, QPointF(712, 392)},
        {"window above the screen: 8 below its top", QRectF(100, -50, 600, 400), screen, QPointF(712, 8)},
        {"short screen: the top wins", QRectF(100, 100, 600, 200), QRectF(0, 0, 1440, 400), QPointF(712, 8)},
        {"second screen to the right", QRectF(1500, 50, 800, 600), QRectF(1440, 0, 1920, 1080), QPointF(2312, 50)},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(WindowCapture::panelOrigin(row.target, panel, row.screen, 12), row.expected) << row.name;
    }
}

// --- Click points, events and kinds --------------------------------------

TEST(ClickSynthesisTest, ScreenPointsStayInsideTheWindow) {
    // The bias is a share of the height, added to y before clamping: 0.02 of 300 is 6, so -0.01 +
    // 0.02 lands 3 below the top at 203, and 0.99 + 0.02 is held at the bottom, 500. A coordinate
    // that is not finite counts as 0 instead of being clamped, which is why +infinity gives the
    // left edge and not the right. An unusable frame gives (0, 0).
    const QRectF frame(100, 200, 400, 300);
    const struct {
        const char *name;
        double normX;
        double normY;
        QRectF frame;
        double bias;
        QPointF expected;
    } rows[] = {
        {"middle", 0.5, 0.5, frame, 0, QPointF(300, 350)},
        {"bias added, then clamped to the bottom", 0.5, 0.99, frame, 0.02, QPointF(300, 500)},
        {"bias lifts a point above the top", 0.25, -0.01, frame, 0.02, QPointF(200, 203)},
        {"negative x is the left edge", -3, 0, frame, 0, QPointF(100, 200)},
        {"x above 1 is the right edge", 7, 1, frame, 0, QPointF(500, 500)},
        {"x +infinity is the left edge", kInf, 0.5, frame, 0, QPointF(100, 350)},
        {"x NaN is the left edge", kNaN, 0.5, frame, 0, QPointF(100, 350)},
        {"y -infinity counts as 0 before the bias", 0, -kInf, frame, 0.02, QPointF(100, 206)},
        {"a bias that is not finite counts as 0", 0, 0.5, frame, kNaN, QPointF(100, 350)},
        {"zero width", 0.5, 0.5, QRectF(100, 200, 0, 300), 0, QPointF(0, 0)},
        {"negative height", 0.5, 0.5, QRectF(100, 200, 400, -1), 0, QPointF(0, 0)},
        {"origin not finite", 0.5, 0.5, QRectF(kInf, 200, 400, 300), 0, QPointF(0, 0)},
        {"size not finite", 0.5, 0.5, QRectF(100, 200, kNaN, 300), 0, QPointF(0, 0)},
    };
    for (const auto &row : rows) {
        // QPointF compares fuzzily, so rounding in sums such as (-0.01 + 0.02) * 300 does not fail
        // a row.
        EXPECT_EQ(ClickSynthesizer::screenPoint(row.normX, row.normY, row.frame, row.bias), row.expected) << row.name;
    }
}

TEST(ClickSynthesisTest, EachKindPostsAMoveAndItsButtonPairs) {
    using Type = MouseEvent::Type;
    using Button = MouseEvent::Button;
    // One point is used throughout, since the kinds differ in buttons and counts and not in place.
    // The move carries the left button even for a right click, and the second pair of a double
    // click carries the count 2.
    const QPointF at(640, 360);
    const struct {
        ClickKind kind;
        QList<MouseEvent> expected;
    } rows[] = {
        {ClickKind::click,
         {{Type::move, at, Button::left, 1}, {Type::press, at, Button::left, 1}, {Type::release, at, Button::left, 1}}},
        {ClickKind::doubleClick,
         {{Type::move, at, Button::left, 1},
          {Type::press, at, Button::left, 1},
          {Type::release, at, Button::left, 1},
          {Type::press, at, Button::left, 2},
          {Type::release, at, Button::left, 2}}},
        {ClickKind::rightClick,
         {{Type::move, at, Button::left, 1},
          {Type::press, at, Button::right, 1},
          {Type::release, at, Button::right, 1}}},
    };
    for (const auto &row : rows) {
        // A fresh poster for each kind, so the comparison covers the whole sequence from its first
        // event and not what an earlier row posted.
        RecordingPoster poster;
        // Only the kind decides; label, position and element play no part.
        ClickSynthesizer::postEvents(ClickAction{QString(), 9, -9, row.kind, 3}, at, poster);
        EXPECT_EQ(poster.events, row.expected) << clickKindName(row.kind).toStdString();
    }
}

TEST(ClickSynthesisTest, KindsHaveTheirVerbAndSymbol) {
    // The double click has a symbol of its own, so a kind that fell through to the plain click's
    // case would fail on both its verb and its symbol.
    const struct {
        ClickKind kind;
        const char *verb;
        const char *symbol;
    } rows[] = {
        {ClickKind::click, "Click", "cursorarrow.click"},
        {ClickKind::doubleClick, "Double-click", "cursorarrow.click.2"},
        {ClickKind::rightClick, "Right-click", "cursorarrow.and.square.on.square.dashed"},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(kindVerb(row.kind), QString::fromUtf8(row.verb));
        EXPECT_EQ(kindSymbol(row.kind), QString::fromUtf8(row.symbol));
    }
}

// --- The grid ------------------------------------------------------------

TEST(GridOverlayTest, LinePositionsRoundHalvesUp) {
    // The second argument is a percentage of the length, and both ends are included, so 10 gives
    // 11 positions.
    EXPECT_EQ(GridOverlay::gridLinePositions(1000, 10),
              (QList<int>{0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}));
    // The steps here are 0.5 apart, so 0.5, 1.5 and 2.5 become 1, 2 and 3. Rounding halves to even
    // would give 0, 2 and 2. Repeated positions are kept, so an index still stands for its
    // percentage.
    EXPECT_EQ(GridOverlay::gridLinePositions(5, 10), (QList<int>{0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5}));
    EXPECT_EQ(GridOverlay::gridLinePositions(400, 25), (QList<int>{0, 100, 200, 300, 400}));
    // A length or step of zero and a negative length give no lines at all, not even the one at 0.
    EXPECT_TRUE(GridOverlay::gridLinePositions(0, 10).isEmpty());
    EXPECT_TRUE(GridOverlay::gridLinePositions(1000, 0).isEmpty());
    EXPECT_TRUE(GridOverlay::gridLinePositions(-5, 10).isEmpty());
}

TEST(GridOverlayTest, DrawsDotsAndRedLinesOverACopy) {
    QTemporaryDir dir;
    const QColor grey(128, 128, 128);
    // The smaller size falls under the minimum dot measure used below and the larger one is above
    // it, so both branches of that scaling are drawn.
    for (const QSize size : {QSize(400, 300), QSize(1600, 1000)}) {
        const int w = size.width();
        const int h = size.height();
        const QString source = dir.filePath(QStringLiteral("source.png"));
        const QString annotatedPath = dir.filePath(QStringLiteral("annotated.png"));
        ASSERT_TRUE(flatImage(w, h, grey).save(source));
        QFile sourceFile(source);
        ASSERT_TRUE(sourceFile.open(QIODevice::ReadOnly));
        // The source's bytes are kept from before the call, to be compared with the file
        // afterwards.
        const QByteArray before = sourceFile.readAll();
        sourceFile.close();

        ASSERT_TRUE(GridOverlay::annotate(source, annotatedPath)) << w;

        const QImage annotated(annotatedPath);
        ASSERT_EQ(annotated.size(), size);
        // Dots sit on the crossings, including those on the outer border: the first and last
        // pixels must show the part of a corner dot that falls inside the image. The middle is the
        // crossing of the two 50 percent lines.
        EXPECT_TRUE(isYellowish(annotated.pixelColor(0, 0))) << w;
        EXPECT_TRUE(isYellowish(annotated.pixelColor(w - 1, h - 1))) << w;
        EXPECT_TRUE(isYellowish(annotated.pixelColor(w / 2, h / 2))) << w;
        // Between two crossings on the first inner vertical line, and on the
        // first inner horizontal line between a dot and its label: tinted red.
        const int x = w / 10;
        const int y = h / 10;
        // Steps just past the dot, whose size grows with the shorter side. For 400 by 300, 300 /
        // 400 = 0.75 is raised to 1.5, cut to 1, and x becomes 40 + 1 + 1 = 42. For 1600 by 1000,
        // 2.5 is cut to 2 and x becomes 160 + 2 + 1 = 163.
        const int pastDot = x + static_cast<int>(std::max(std::min(w, h) / 400.0, 1.5)) + 1;
        // A line covers the pixels on both sides of its position, so x - 1 is checked as well as
        // x, and y - 1 as well as y.
        for (const QPoint onLine :
             {QPoint(x, y / 2), QPoint(x - 1, y / 2), QPoint(pastDot, y), QPoint(pastDot, y - 1)}) {
            const QColor c = annotated.pixelColor(onLine);
            // Grey has equal red and green, so a clear difference shows the tint without fixing
            // the line's exact opacity.
            EXPECT_GT(c.red() - c.green(), 15) << w << " at " << onLine.x() << "," << onLine.y();
        }
        // Away from every line, dot and label the image is as it was.
        EXPECT_EQ(annotated.pixelColor(x + x / 2, y + (3 * y) / 4), grey) << w;
        // The annotated image shows the same content as the capture, so neither the group nor
        // others may read it.
        EXPECT_EQ(QFileInfo(annotatedPath).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

        ASSERT_TRUE(sourceFile.open(QIODevice::ReadOnly));
        EXPECT_EQ(sourceFile.readAll(), before) << "the source was changed";
        sourceFile.close();
    }
}

TEST(GridOverlayTest, RefusesImagesUnder16PixelsAndUnreadableFiles) {
    QTemporaryDir dir;
    const QString destination = dir.filePath(QStringLiteral("out.png"));
    // The limit holds for each side by itself: one row is short in height, one in width, and 16 by
    // 16 just passes.
    const struct {
        QSize size;
        bool annotated;
    } rows[] = {{QSize(16, 15), false}, {QSize(15, 200), false}, {QSize(16, 16), true}};
    for (const auto &row : rows) {
        const QString source = dir.filePath(QStringLiteral("in.png"));
        ASSERT_TRUE(flatImage(row.size.width(), row.size.height(), Qt::blue).save(source));
        // Without this, the output of an earlier row or run could pass for this row's.
        QFile::remove(destination);
        EXPECT_EQ(GridOverlay::annotate(source, destination), row.annotated) << row.size.width();
        EXPECT_EQ(QFile::exists(destination), row.annotated);
    }
    // The destination still exists from the 16 by 16 row, so this checks the returned value and
    // not the file.
    EXPECT_FALSE(GridOverlay::annotate(dir.filePath(QStringLiteral("missing.png")), destination));
}

// --- The blank check -----------------------------------------------------

TEST(CaptureCheckTest, FlatAndTinyImagesAreNoRealCapture) {
    // With the luma weights 0.299, 0.587 and 0.114, (7, 5, 23) gives 2.093 + 2.935 + 2.622 = 7.65,
    // which is 0.03 of 255, and (1, 10, 13) gives 7.651. The spread must exceed the limit, not
    // just reach it. Black beside white still fails at 7 pixels wide, because the size is a
    // condition of its own.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shot.png"));
    // Black beside (7, 5, 23) differs by exactly 0.03 in luma; (1, 10, 13) by
    // just more.
    const struct {
        const char *name;
        QImage image;
        bool real;
    } rows[] = {
        {"flat", flatImage(300, 200, QColor(200, 40, 40)), false},
        {"spread of exactly 0.03", splitImage(300, 200, Qt::black, QColor(7, 5, 23)), false},
        {"spread just above 0.03", splitImage(300, 200, Qt::black, QColor(1, 10, 13)), true},
        {"two colours", splitImage(300, 200, Qt::white, Qt::darkBlue), true},
        {"7 pixels wide", splitImage(7, 200, Qt::white, Qt::black), false},
        {"8 by 8", splitImage(8, 8, Qt::white, Qt::black), true},
        {"a window whose three controls lie between the points of an 8 by 8 grid", windowWithControls(), true},
    };
    for (const auto &row : rows) {
        // PNG is lossless, so the check reads back exactly these colours. With a lossy format the
        // two rows around 0.03 would mean nothing.
        ASSERT_TRUE(row.image.save(path)) << row.name;
        EXPECT_EQ(WindowCapture::looksLikeRealCapture(path), row.real) << row.name;
    }
    EXPECT_FALSE(WindowCapture::looksLikeRealCapture(dir.filePath(QStringLiteral("missing.png"))));
}

// --- Other applications' windows on the X server -------------------------

class X11WindowsTest : public ::testing::Test {
protected:
    // The helpers below use the application's own X connection, so its presence is checked before
    // anything else. The target is a separate process, which gives its windows a pid other than
    // the test's.
    void SetUp() override {
        ASSERT_NE(x11::connection(), nullptr) << "the test needs the xcb platform";
        ASSERT_TRUE(target.started());
    }

    // The root window outlives the test, and a stacking list left on it would decide which windows
    // the next test sees and in what order.
    void TearDown() override { clearStacking(); }

    // Stands in for a window manager: publishes the stacking list, bottom to
    // top, on the root window.
    void publishStacking(const QList<quint32> &bottomToTop) {
        xcb_ewmh_connection_t *ewmh = x11::ewmh();
        ASSERT_NE(ewmh, nullptr);
        // A copy, because the xcb call takes a pointer to non-const window ids.
        std::vector<xcb_window_t> windows(bottomToTop.begin(), bottomToTop.end());
        xcb_ewmh_set_client_list_stacking(ewmh, x11::screenNumber(), uint32_t(windows.size()), windows.data());
        // xcb only queues the request. The round trip makes sure that the server has the new list
        // before the test asks for windows.
        syncWithServer(x11::connection());
    }

    // With the property gone, the window list falls back to the root's children. Deleting a
    // property that was not set does no harm, so this can run after tests that published nothing.
    void clearStacking() {
        xcb_connection_t *connection = x11::connection();
        if (xcb_ewmh_connection_t *ewmh = x11::ewmh()) {
            xcb_delete_property(connection, x11::screen(connection)->root, ewmh->_NET_CLIENT_LIST_STACKING);
            syncWithServer(connection);
        }
    }

    // Takes the same two steps as a real listing, then keeps the target's windows so that the test
    // program's own cannot disturb the counts. A failed listing counts as empty, which lets
    // callers poll this until the windows appear.
    QList<CapturableWindow> targetWindows() {
        QList<CapturableWindow> mine;
        for (const CapturableWindow &window : WindowCapture::parseWindowList(
                 WindowCapture::onScreenWindowList().value_or(QList<Record>()), ::getpid())) {
            if (window.ownerPID == target.pid()) {
                mine.append(window);
            }
        }
        return mine;
    }

    // The server handles one connection's requests in order, so once any reply is back, everything
    // sent earlier has been processed. The focus request is used just for having a reply, which
    // the caller must free; freeing null after a failure is harmless.
    static void syncWithServer(xcb_connection_t *connection) {
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }

    QString pngPath(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    // The window that has the X keyboard focus.
    static quint32 inputFocus() {
        // This asks the server and not Qt, which knows about focus on its own windows but not
        // about the target's. A failed request reads as no focus.
        xcb_connection_t *connection = x11::connection();
        const auto focus = x11::reply<xcb_get_input_focus_reply_t>(connection, xcb_get_input_focus_reply,
                                                                   xcb_get_input_focus(connection));
        return focus ? focus->focus : XCB_NONE;
    }

    // A window's one CARDINAL or WINDOW value, if it has the property.
    static std::optional<quint32> cardinal(quint32 window, xcb_atom_t property) {
        // Reads one 32-bit unit of whatever type the property has. An absent property comes back
        // with format 0, so the format and the length are both checked before the value is read.
        xcb_connection_t *connection = x11::connection();
        const auto value = x11::reply<xcb_get_property_reply_t>(
            connection, xcb_get_property_reply,
            xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1));
        if (!value || value->format != 32 || xcb_get_property_value_length(value.get()) < 4) {
            return std::nullopt;
        }
        return *static_cast<const quint32 *>(xcb_get_property_value(value.get()));
    }

    // The user time a window manager reads to decide whether to give a
    // newly mapped window the keyboard: on the window, or on the window it
    // names for it.
    static std::optional<quint32> userTime(quint32 window) {
        xcb_ewmh_connection_t *ewmh = x11::ewmh();
        // Without a separate user time window, the window itself is the holder.
        const quint32 holder = cardinal(window, ewmh->_NET_WM_USER_TIME_WINDOW).value_or(window);
        return cardinal(holder, ewmh->_NET_WM_USER_TIME);
    }

    static bool mapped(quint32 window) {
        xcb_connection_t *connection = x11::connection();
        const auto attributes = x11::reply<xcb_get_window_attributes_reply_t>(
            connection, xcb_get_window_attributes_reply, xcb_get_window_attributes(connection, window));
        // Viewable means that the window and all its ancestors are mapped, so a window inside an
        // unmapped frame does not count.
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    // Types the lower-case letters through XTest, as the keyboard would.
    static void type(const QString &letters) {
        xcb_connection_t *connection = x11::connection();
        const xcb_setup_t *setup = xcb_get_setup(connection);
        // Keycodes lie between 8 and 255, so the count is at most 248 and fits the 8-bit request
        // field.
        const int count = setup->max_keycode - setup->min_keycode + 1;
        const auto mapping = x11::reply<xcb_get_keyboard_mapping_reply_t>(
            connection, xcb_get_keyboard_mapping_reply,
            xcb_get_keyboard_mapping(connection, setup->min_keycode, uint8_t(count)));
        ASSERT_TRUE(mapping);
        // The table is one flat array with perKey entries for each keycode, starting at
        // min_keycode.
        const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
        const int perKey = mapping->keysyms_per_keycode;
        for (const QChar letter : letters) {
            std::optional<xcb_keycode_t> key;
            for (int i = 0; i < count && !key; ++i) {
                // Looks at the first entry of each key, the one produced without modifiers, which
                // is why this types lower-case letters. For these letters the keysym equals the
                // character code: 'p' is 0x70 in both.
                if (keysyms[i * perKey] == xcb_keysym_t(letter.unicode())) {
                    key = xcb_keycode_t(setup->min_keycode + i);
                }
            }
            ASSERT_TRUE(key) << "no key types " << letter.toLatin1();
            // A press needs its release, or the key would stay down on the server and repeat or
            // disturb later input.
            xcb_test_fake_input(connection, XCB_KEY_PRESS, *key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(connection, XCB_KEY_RELEASE, *key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        syncWithServer(connection);
    }

    // Captures the window once it has drawn itself: the pixel at `at` (in the
    // captured image) has the colour the target paints there.
    bool captureDrawn(quint32 id, const QString &path, QPoint at, QColor colour) {
        // A mapped window may not have painted yet, so an early capture can succeed with the wrong
        // pixels. Each attempt writes the file again, so after success it holds the image that was
        // checked.
        return waitUntil([&] { return WindowCapture::capture(id, path) && QImage(path).pixelColor(at) == colour; });
    }

    // The fixture is built anew for each test, so each one starts a target and a folder of its
    // own.
    CoachTarget target;
    QTemporaryDir dir;
};

TEST_F(X11WindowsTest, ListsTheTargetsWindowsLargestFirstWithTheirFrames) {
    // Our own window is never offered, however large.
    QWidget own;
    own.setWindowTitle(QStringLiteral("own"));
    own.setGeometry(0, 0, 1500, 1500);
    own.show();
    // The numbers are width, height, x and y, as the frames checked below show: "large" is 900 by
    // 600 at (400, 300).
    const auto small = target.openWindow(QStringLiteral("window small 300 200 10 20 red"));
    const auto large = target.openWindow(QStringLiteral("window large 900 600 400 300 blue"));
    const auto first = target.openWindow(QStringLiteral("window first 400 300 1500 40 green"));
    const auto second = target.openWindow(QStringLiteral("window second 300 400 1500 600 green"));
    const auto narrow = target.openWindow(QStringLiteral("window narrow 119 500 2000 40 green"));
    const auto flat = target.openWindow(QStringLiteral("window flat 500 79 2000 700 green"));
    ASSERT_TRUE(small && large && first && second && narrow && flat);
    // Six windows are opened, but narrow and flat are one short of 120 by 80, so four are awaited.
    // Our own window must be on the screen too, or its absence from the offer would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return targetWindows().size() == 4 && own.windowHandle()->isExposed(); }));

    // Without a window manager: the root's children, front to back, so of
    // the two of equal area the later one comes first.
    QList<CapturableWindow> listed = targetWindows();
    // The areas are 540000, twice 120000, and 60000. Of the equal pair, second was opened later
    // and so lies in front.
    EXPECT_EQ(idsOf(listed), (QList<quint32>{*large, *second, *first, *small}));
    EXPECT_EQ(listed[0].frame, QRectF(400, 300, 900, 600));
    EXPECT_EQ(listed[0].title, "large");
    EXPECT_EQ(listed[3].frame, QRectF(10, 20, 300, 200));
    EXPECT_FALSE(listed[0].ownerName.isEmpty());
    // Our window is in the server's list and qualifies, but it is ours.
    const QList<Record> records = WindowCapture::onScreenWindowList().value_or(QList<Record>());
    const auto isOwn = [](const CapturableWindow &window) { return window.ownerPID == ::getpid(); };
    // No window of ours has pid 0, so this pass filters out no window as our own and shows that
    // the window would qualify.
    const QList<CapturableWindow> everyone = WindowCapture::parseWindowList(records, 0);
    EXPECT_TRUE(std::any_of(everyone.cbegin(), everyone.cend(), isOwn));
    const QList<CapturableWindow> offered = WindowCapture::parseWindowList(records, ::getpid());
    EXPECT_FALSE(std::any_of(offered.cbegin(), offered.cend(), isOwn));

    // With a window manager's stacking list, its windows in its order.
    publishStacking({*second, *first, *large});
    // The list is published bottom to top and read front to back, so first now precedes second,
    // the reverse of the order above. The small window is not in the published list and
    // disappears, although it is still mapped.
    EXPECT_EQ(idsOf(targetWindows()), (QList<quint32>{*large, *first, *second}));

    // A retitled window shows its new title.
    ASSERT_TRUE(target.command(QStringLiteral("title large Ünïcode title"), QStringLiteral("titled")));
    // The stacking list is still in force and large still leads by area, so index 0 is the
    // retitled window. The new title may take a moment to show, hence the polling.
    ASSERT_TRUE(waitUntil([&] { return !targetWindows().isEmpty() && targetWindows()[0].title == "Ünïcode title"; }));
}

TEST_F(X11WindowsTest, CurrentFrameFollowsTheWindowUntilItGoes) {
    const auto id = target.openWindow(QStringLiteral("window moving 400 300 100 100 red"));
    ASSERT_TRUE(id);
    // Polls, because the target's reply and the state the server reports need not change at the
    // same moment.
    ASSERT_TRUE(waitUntil([&] { return WindowCapture::currentFrame(*id) == QRectF(100, 100, 400, 300); }));

    ASSERT_TRUE(target.command(QStringLiteral("move moving 700 250"), QStringLiteral("moved")));
    EXPECT_TRUE(waitUntil([&] { return WindowCapture::currentFrame(*id) == QRectF(700, 250, 400, 300); }));
    ASSERT_TRUE(target.command(QStringLiteral("resize moving 640 480"), QStringLiteral("resized")));
    EXPECT_TRUE(waitUntil([&] { return WindowCapture::currentFrame(*id) == QRectF(700, 250, 640, 480); }));
    // The window still exists, but at 79 high it is under the 80 the list requires, so it has no
    // frame until it grows again.
    ASSERT_TRUE(target.command(QStringLiteral("resize moving 640 79"), QStringLiteral("resized")));
    EXPECT_TRUE(waitUntil([&] { return !WindowCapture::currentFrame(*id); }));
    ASSERT_TRUE(target.command(QStringLiteral("resize moving 640 480"), QStringLiteral("resized")));
    EXPECT_TRUE(waitUntil([&] { return WindowCapture::currentFrame(*id).has_value(); }));

    ASSERT_TRUE(target.command(QStringLiteral("close moving"), QStringLiteral("closed")));
    EXPECT_TRUE(waitUntil([&] { return !WindowCapture::currentFrame(*id); }));
    // Zero is no window id, and it gives no frame instead of failing in some other way.
    EXPECT_FALSE(WindowCapture::currentFrame(0));
}

TEST_F(X11WindowsTest, CapturesTheWindowsOwnPixelsBoundedAndPrivate) {
    // The two windows do not overlap: one covers rows 0 to 999, the other starts at row 1100. Both
    // fit on the 4000 by 2800 screen.
    const auto wide = target.openWindow(QStringLiteral("window wide 3200 1000 0 0 #204080 #e0c020"));
    const auto square = target.openWindow(QStringLiteral("window square 1600 1600 0 1100 #ffffff #000000"));
    ASSERT_TRUE(wide && square);
    ASSERT_TRUE(waitUntil([&] { return targetWindows().size() == 2; }));

    const QString widePng = pngPath("wide.png");
    // The image is half the window's size, so (1500, 250) is (3000, 500) in the window, in its
    // right half. The point (100, 250) checked below lies in the left half, so a shifted or
    // cropped image would show.
    ASSERT_TRUE(captureDrawn(*wide, widePng, QPoint(1500, 250), QColor(0xe0, 0xc0, 0x20)));
    QImage image(widePng);
    EXPECT_EQ(image.size(), QSize(1600, 500));
    EXPECT_EQ(image.pixelColor(100, 250), QColor(0x20, 0x40, 0x80));
    EXPECT_TRUE(WindowCapture::looksLikeRealCapture(widePng));
    struct stat info {};
    // The mode must be exactly 0600: the picture of another application's window is for its
    // owner's eyes.
    ASSERT_EQ(::stat(QFile::encodeName(widePng).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A link planted at the path is replaced, not written through.
    const QString victim = pngPath("victim.txt");
    const QString linked = pngPath("linked.png");
    // Opening the temporary QFile creates an empty file, and it is closed at the end of the
    // statement. A size still 0 after the capture shows that nothing went through the link.
    ASSERT_TRUE(QFile(victim).open(QIODevice::WriteOnly));
    ASSERT_TRUE(QFile::link(victim, linked));
    ASSERT_TRUE(WindowCapture::capture(*square, linked));
    EXPECT_EQ(QFileInfo(victim).size(), 0);
    EXPECT_FALSE(QFileInfo(linked).isSymLink());
    EXPECT_EQ(QImage(linked).size(), QSize(1600, 1600));

    // Only the part on the screen is read: a window reaching past the right
    // edge is captured up to the edge.
    const auto past = target.openWindow(QStringLiteral("window past 600 300 3700 2000 #ff0000 #00ff00"));
    ASSERT_TRUE(past);
    const QString pastPng = pngPath("past.png");
    ASSERT_TRUE(captureDrawn(*past, pastPng, QPoint(0, 0), QColor(0xff, 0, 0)));
    EXPECT_EQ(QImage(pastPng).size(), QSize(300, 300));
}

TEST_F(X11WindowsTest, SmallFlatAndVanishedWindowsGiveNoRealCapture) {
    // At 39 wide this is under the capture minimum of 40 as well as the list's 120, so three
    // windows are awaited below, not four.
    const auto thin = target.openWindow(QStringLiteral("window thin 39 300 100 100 #ff0000 #0000ff"));
    const auto flat = target.openWindow(QStringLiteral("window flat 400 300 300 100 #808080"));
    const auto faint = target.openWindow(QStringLiteral("window faint 400 300 800 100 #000000 #070517"));
    const auto clear = target.openWindow(QStringLiteral("window clear 400 300 1300 100 #000000 #010a0d"));
    ASSERT_TRUE(thin && flat && faint && clear);
    ASSERT_TRUE(waitUntil([&] { return targetWindows().size() == 3; }));

    const QString thinPng = pngPath("thin.png");
    EXPECT_FALSE(WindowCapture::capture(*thin, thinPng));
    EXPECT_FALSE(QFile::exists(thinPng));

    // The hexadecimal colours of faint and clear are the pairs of the blank check's table, (7, 5,
    // 23) and (1, 10, 13), this time read back from a real window.
    const struct {
        const char *name;
        quint32 id;
        QColor right;
        bool real;
    } rows[] = {{"flat.png", *flat, QColor(0x80, 0x80, 0x80), false},
                {"faint.png", *faint, QColor(7, 5, 23), false},
                {"clear.png", *clear, QColor(1, 10, 13), true}};
    for (const auto &row : rows) {
        const QString path = pngPath(row.name);
        // The last pixel of a 400 by 300 window lies in its right half, so waiting for that colour
        // avoids judging a window that is still unpainted. The capture itself succeeds even for a
        // flat window; telling blank ones apart is the separate check that follows.
        ASSERT_TRUE(captureDrawn(row.id, path, QPoint(399, 299), row.right)) << row.name;
        EXPECT_EQ(WindowCapture::looksLikeRealCapture(path), row.real) << row.name;
    }

    ASSERT_TRUE(target.command(QStringLiteral("close flat"), QStringLiteral("closed")));
    const QString gonePng = pngPath("gone.png");
    // The window may take a moment to go, so the capture is tried until it fails.
    EXPECT_TRUE(waitUntil([&] { return !WindowCapture::capture(*flat, gonePng); }));
    EXPECT_FALSE(QFile::exists(gonePng));
}

TEST_F(X11WindowsTest, SyntheticClicksReachTheTargetsButton) {
    const auto id = target.openWindow(QStringLiteral("button save 300 120 600 400 Save"));
    ASSERT_TRUE(id);
    std::optional<QRectF> frame;
    // The assignment inside the condition keeps the frame that ended the wait, so the click point
    // is computed from the same reading.
    ASSERT_TRUE(waitUntil([&] { return (frame = WindowCapture::currentFrame(*id)).has_value(); }));
    // The centre of a 300 by 120 window at (600, 400) is (600 + 150, 400 + 60).
    const QPointF point = ClickSynthesizer::screenPoint(0.5, 0.5, *frame, 0);
    ASSERT_EQ(point, QPointF(750, 460));

    XTestMouseEventPoster poster;
    using Press = CoachTarget::Press;
    // A press holds the window's name, the X button (1 is left, 3 is right), the screen position
    // and whether it was the second of a double click. A double click is therefore two presses,
    // the second one flagged.
    const struct {
        ClickKind kind;
        QList<Press> presses;
    } rows[] = {
        {ClickKind::click, {{"save", 1, 750, 460, false}}},
        {ClickKind::doubleClick, {{"save", 1, 750, 460, false}, {"save", 1, 750, 460, true}}},
        {ClickKind::rightClick, {{"save", 3, 750, 460, false}}},
    };
    // How many presses earlier rows have already accounted for. The target's list keeps growing,
    // so each row compares just what lies beyond this index.
    qsizetype seen = 0;
    for (const auto &row : rows) {
        ClickSynthesizer::postEvents(ClickAction{QStringLiteral("Save"), 0.5, 0.5, row.kind, std::nullopt}, point,
                                     poster);
        // The result is dropped on purpose: the comparison below fails just the same after a
        // timeout, and prints both lists.
        waitUntil([&] { return target.presses().mid(seen) == row.presses; });
        EXPECT_EQ(target.presses().mid(seen), row.presses) << clickKindName(row.kind).toStdString();
        seen = target.presses().size();
        // Far enough apart in time that the next kind's first press is not
        // taken for the second of a double click.
        QThread::msleep(700);
    }
    // A press alone could miss the control; this line shows that the button itself acted on a
    // click.
    EXPECT_TRUE(target.lines().contains(QStringLiteral("clicked save")));
}

TEST_F(X11WindowsTest, TheMarkerShowsAboveAndLetsClicksThrough) {
    const auto id = target.openWindow(QStringLiteral("window under 400 300 200 200 #336699"));
    ASSERT_TRUE(id);
    ASSERT_TRUE(waitUntil([&] { return WindowCapture::currentFrame(*id).has_value(); }));

    // A QPointer turns null when the widget is deleted, which is how the end of the marker is
    // noticed below. A plain pointer would dangle.
    QPointer<QWidget> marker = ClickMarker::flash(QPointF(400, 350));
    ASSERT_TRUE(marker);
    // 44 by 44 centred on the point: 400 - 22 = 378 and 350 - 22 = 328.
    EXPECT_EQ(marker->geometry(), QRect(378, 328, 44, 44));
    EXPECT_TRUE(marker->testAttribute(Qt::WA_ShowWithoutActivating));
    // The click must wait until the marker is on the screen, or reaching the window below would
    // prove nothing. The marker is tested for null first because it deletes itself.
    ASSERT_TRUE(waitUntil([&] { return marker && marker->windowHandle() && marker->windowHandle()->isExposed(); }));

    XTestMouseEventPoster poster;
    ClickSynthesizer::postEvents(ClickAction{QStringLiteral("Under"), 0.5, 0.5, ClickKind::click, std::nullopt},
                                 QPointF(400, 350), poster);
    ASSERT_TRUE(target.waitForPresses(1));
    EXPECT_EQ(target.presses()[0].window, "under");
    // The clicked point is the marker's centre as well as the window's, so the marker did not
    // shift or swallow the press.
    EXPECT_EQ(QPoint(target.presses()[0].x, target.presses()[0].y), QPoint(400, 350));

    // It goes away by itself after about half a second.
    EXPECT_TRUE(waitUntil([&] { return marker.isNull(); }));
    // Neither showing the marker nor clicking through it may give this program the keyboard.
    EXPECT_FALSE(QApplication::focusWindow());
}

TEST_F(X11WindowsTest, TheCoachingPanelLeavesTheKeyboardWhereItIsUntilClicked) {
    // The target's form holds the keyboard, as the window being coached does.
    const auto form = target.openWindow(QStringLiteral("form f 100 100"));
    ASSERT_TRUE(form);
    ASSERT_TRUE(target.command(QStringLiteral("activate f"), QStringLiteral("done f")));
    ASSERT_TRUE(waitUntil([&] { return inputFocus() == *form; }));
    xcb_ewmh_connection_t *ewmh = x11::ewmh();
    const quint32 root = x11::screen(x11::connection())->root;
    // The property may be absent when no window manager runs. Comparing the optionals covers that
    // case as well as an unchanged value.
    const std::optional<quint32> activeBefore = cardinal(root, ewmh->_NET_ACTIVE_WINDOW);

    VazazManager vazaz;
    // The controller is declared after the manager it refers to, so it is destroyed first.
    VazazPanelController controller(vazaz, Theme(ColorScheme::light));
    vazaz.start();
    ASSERT_TRUE(waitUntil([&] {
        return controller.panel() && controller.panel()->windowHandle() &&
               controller.panel()->windowHandle()->isExposed();
    }));
    // The pointer and the window id are kept to show, after hiding and showing again, that the
    // panel was reused and not rebuilt.
    QWidget *panel = controller.panel();
    const auto panelId = quint32(panel->winId());
    ASSERT_TRUE(mapped(panelId));

    // Shown without taking the keyboard: the form keeps it, nothing was made
    // active, and the window tells a window manager not to focus it while
    // still accepting the keyboard when clicked.
    EXPECT_EQ(inputFocus(), *form);
    // The server's view and Qt's are checked separately, since Qt could believe that it is active
    // while the server's focus stays with the form.
    EXPECT_EQ(QGuiApplication::focusWindow(), nullptr);
    EXPECT_EQ(cardinal(root, ewmh->_NET_ACTIVE_WINDOW), activeBefore);
    EXPECT_EQ(userTime(panelId), 0u);
    xcb_icccm_wm_hints_t hints{};
    ASSERT_TRUE(xcb_icccm_get_wm_hints_reply(x11::connection(), xcb_icccm_get_wm_hints(x11::connection(), panelId),
                                             &hints, nullptr));
    EXPECT_TRUE((hints.flags & XCB_ICCCM_WM_HINT_INPUT) && hints.input);
    EXPECT_EQ(cardinal(panelId, ewmh->_NET_WM_DESKTOP), 0xFFFFFFFFu) << "on every desktop";
    xcb_ewmh_get_atoms_reply_t states{};
    ASSERT_TRUE(xcb_ewmh_get_wm_state_reply(ewmh, xcb_ewmh_get_wm_state(ewmh, panelId), &states, nullptr));
    // The atoms point into the reply that the wipe below frees, so they are copied out first.
    const std::vector<xcb_atom_t> stateList(states.atoms, states.atoms + states.atoms_len);
    xcb_ewmh_get_atoms_reply_wipe(&states);
    EXPECT_NE(std::find(stateList.begin(), stateList.end(), ewmh->_NET_WM_STATE_ABOVE), stateList.end())
        << "kept above ordinary windows";

    // No window attached yet: 60 from the right edge of the screen, centred.
    const QRectF screen = QGuiApplication::primaryScreen()->geometry();
    const QSizeF size(VazazPanelView::kWidth, VazazPanelView::kHeight);
    // QRectF's right edge is x + width, 4000 here, and not the 3999 a QRect would give, so the
    // panel's left edge is at 4000 - width - 60.
    EXPECT_EQ(WindowCapture::currentFrame(panelId),
              QRectF(QPointF(screen.right() - size.width() - 60, screen.center().y() - size.height() / 2), size));

    // Attached to the form, it goes beside it, and follows it when it moves.
    std::optional<CapturableWindow> picked;
    // The manager's list is read again on every attempt, because the form may not be in the first
    // one.
    ASSERT_TRUE(waitUntil([&] {
        vazaz.refreshWindows();
        for (const CapturableWindow &window : vazaz.windows()) {
            if (window.id == *form) {
                picked = window;
            }
        }
        return picked.has_value();
    }));
    vazaz.attach(*picked);
    // The form's size was not given in its command, so it is taken from the picked window. The
    // rule for placing the panel has its own table above; here it supplies the expected frame for
    // a position of the form.
    const auto besideForm = [&](QPointF at) {
        return QRectF(WindowCapture::panelOrigin(QRectF(at, picked->frame.size()), size, screen, 12), size);
    };
    EXPECT_TRUE(waitUntil([&] { return WindowCapture::currentFrame(panelId) == besideForm(QPointF(100, 100)); }));
    ASSERT_TRUE(target.command(QStringLiteral("move f 1500 900"), QStringLiteral("moved f")));
    EXPECT_TRUE(waitUntil([&] { return WindowCapture::currentFrame(panelId) == besideForm(QPointF(1500, 900)); }))
        << "panel at " << panel->x() << "," << panel->y();
    EXPECT_EQ(inputFocus(), *form) << "moving the panel took the keyboard";

    // A click on the question field gives the panel the keyboard, and what
    // is typed arrives.
    QPlainTextEdit *field = nullptr;
    // The field is found by its object name, and it must be visible before its position can be
    // used for a click.
    ASSERT_TRUE(waitUntil([&] {
        field = panel->findChild<QPlainTextEdit *>(QStringLiteral("questionField"));
        return field && field->isVisible();
    }));
    // Qt reports the position in its own units, while XTest works in the server's pixels, so it is
    // multiplied by the pixel ratio.
    const QPointF fieldCentre = field->mapToGlobal(field->rect().center()).toPointF() * x11::pixelRatio();
    XTestMouseEventPoster poster;
    ClickSynthesizer::postEvents(ClickAction{QStringLiteral("question"), 0.5, 0.5, ClickKind::click, std::nullopt},
                                 fieldCentre, poster);
    // Both are awaited: the server's focus on the panel and Qt's on the field. Letters typed any
    // earlier would go to the form.
    ASSERT_TRUE(waitUntil([&] { return inputFocus() == panelId && field->hasFocus(); })) << "focus on " << inputFocus();
    type(QStringLiteral("pdf"));
    EXPECT_TRUE(waitUntil([&] { return vazaz.question() == QStringLiteral("pdf"); })) << vazaz.question().toStdString();
    // The click landed on the panel and did not reach the form as well.
    EXPECT_FALSE(target.lines().contains(QStringLiteral("clicked f")));

    // Hidden and shown again, it is the same window, and showing it again
    // takes no keyboard either.
    ASSERT_TRUE(target.command(QStringLiteral("activate f"), QStringLiteral("done f")));
    // The panel took the keyboard above, so it is handed back first. Otherwise the last check
    // could not tell a panel that seized the focus from one that had kept it.
    ASSERT_TRUE(waitUntil([&] { return inputFocus() == *form; }));
    vazaz.stop();
    ASSERT_TRUE(waitUntil([&] { return !mapped(panelId); }));
    vazaz.start();
    ASSERT_TRUE(waitUntil([&] { return controller.panel() && mapped(panelId); }));
    EXPECT_EQ(controller.panel(), panel);
    EXPECT_EQ(quint32(controller.panel()->winId()), panelId);
    // The condition is never true, so this waits out the full time and lets a late focus change
    // arrive. A check that something did not happen needs such a delay; polling would succeed at
    // once.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(inputFocus(), *form);
    vazaz.stop();
}
