// The pixels a click read off a screenshot is confirmed on: where the piece
// of the window around the point is cut, and which changes to it before the
// press still count as what the user saw.
#include "Services/ClickPreview.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using namespace korvane;

namespace {

// A 400 by 200 window with a grey button from (20, 60) to (180, 120) and a
// dark label on it.
QImage previewWindow(const QString &buttonText = QStringLiteral("Save"), QColor button = QColor(0xe6, 0xe6, 0xe6)) {
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(QColor(0xf4, 0xf4, 0xf4));
    QPainter painter(&image);
    painter.fillRect(QRect(20, 60, 160, 60), button);
    QFont font = painter.font();
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(20, 60, 160, 60), Qt::AlignCenter, buttonText);
    return image;
}

} // namespace

TEST(ClickPreviewTest, ThePieceAroundThePointStaysInsideTheWindow) {
    const QImage window = previewWindow();
    const QSizeF size(400, 200);
    const struct {
        const char *name;
        QImage capture;
        QPointF point;
        std::optional<QRect> piece; // in the capture's pixels
        QPointF marker;
    } rows[] = {
        {"in the middle", window, QPointF(100, 94), QRect(40, 58, 120, 72), QPointF(60, 36)},
        {"near the top-left corner", window, QPointF(10, 5), QRect(0, 0, 120, 72), QPointF(10, 5)},
        {"near the bottom-right corner", window, QPointF(395, 199), QRect(280, 128, 120, 72), QPointF(115, 71)},
        {"a capture at half the size", window.scaled(200, 100), QPointF(100, 94), QRect(20, 29, 60, 36),
         QPointF(30, 18)},
        // A window partly off the screen is captured only in part.
        {"a capture of part of the window", window.copy(0, 0, 300, 200), QPointF(100, 94), std::nullopt, {}},
        {"a point outside the window", window, QPointF(401, 94), std::nullopt, {}},
        {"no capture", QImage(), QPointF(100, 94), std::nullopt, {}},
    };
    for (const auto &row : rows) {
        const std::optional<ClickPreview> preview = ClickPreview::around(row.capture, size, row.point);
        ASSERT_EQ(preview.has_value(), row.piece.has_value()) << row.name;
        if (preview) {
            EXPECT_TRUE(preview->crop == row.capture.copy(*row.piece).convertToFormat(QImage::Format_RGB32))
                << row.name;
            EXPECT_EQ(preview->marker, row.marker) << row.name;
        }
    }
}

TEST(ClickPreviewTest, AHoverTintOrACaretIsTheSameSpotAnotherLabelIsNot) {
    const QSizeF size(400, 200);
    const QPointF point(100, 94);
    const std::optional<ClickPreview> seen = ClickPreview::around(previewWindow(), size, point);
    ASSERT_TRUE(seen);
    QImage caret = previewWindow();
    QPainter(&caret).fillRect(QRect(130, 80, 1, 18), Qt::black);
    const struct {
        const char *name;
        QImage now;
        bool same;
    } rows[] = {
        {"unchanged", previewWindow(), true},
        {"hover tint", previewWindow(QStringLiteral("Save"), QColor(0xd6, 0xe6, 0xf6)), true},
        {"a caret", caret, true},
        {"another label", previewWindow(QStringLiteral("Delete everything")), false},
        {"another colour", previewWindow(QStringLiteral("Save"), QColor(0xc0, 0x20, 0x20)), false},
    };
    for (const auto &row : rows) {
        const std::optional<ClickPreview> now = ClickPreview::around(row.now, size, point);
        ASSERT_TRUE(now) << row.name;
        EXPECT_EQ(seen->stillShows(*now), row.same)
            << row.name << ": " << ClickPreview::changedShare(seen->crop, now->crop);
    }
    // Pieces of different sizes (the window was resized) are never the same.
    EXPECT_EQ(ClickPreview::changedShare(seen->crop, seen->crop.scaled(60, 36)), 1);
}
