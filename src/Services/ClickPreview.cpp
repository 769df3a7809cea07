/*
 * Cuts the pixels around a proposed click out of a window capture, then measures how far a later
 * cut differs from it. Both cuts must come from the same point and scale, because the comparison
 * goes pixel by pixel and treats a difference in size as a complete change.
 */
#include "Services/ClickPreview.h"

#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace korvane {

namespace {

// Scales that differ by less than this are one scale (rounding of a
// scaled-down capture).
constexpr double kScaleSlack = 0.02;

} // namespace

std::optional<ClickPreview> ClickPreview::around(const QImage &capture, QSizeF windowSize, QPointF pointInWindow) {
    // The negated comparisons also reject a NaN size, which would pass a plain "<= 0" test.
    if (capture.isNull() || !(windowSize.width() > 0) || !(windowSize.height() > 0) ||
        !std::isfinite(pointInWindow.x()) || !std::isfinite(pointInWindow.y()) ||
        !QRectF(QPointF(0, 0), windowSize).contains(pointInWindow)) {
        return std::nullopt;
    }
    const double scaleX = capture.width() / windowSize.width();
    const double scaleY = capture.height() / windowSize.height();
    // A 1600 by 1200 capture of an 800 by 600 window gives 2 and 2. Cut to 1200 wide it gives 1.5
    // and 2, and 0.5 exceeds the slack of 0.04.
    if (std::abs(scaleX - scaleY) > kScaleSlack * std::max(scaleX, scaleY)) {
        return std::nullopt;
    }
    // The piece in window points, kept inside the window.
    const double width = std::min(kWidth, windowSize.width());
    const double height = std::min(kHeight, windowSize.height());
    // At x = 10 in an 800 point window, 10 - 60 is clamped to 0, so the marker lies left of the
    // crop's middle.
    const double left = std::clamp(pointInWindow.x() - width / 2, 0.0, windowSize.width() - width);
    const double top = std::clamp(pointInWindow.y() - height / 2, 0.0, windowSize.height() - height);
    const QRect pixels =
        QRect(int(std::lround(left * scaleX)), int(std::lround(top * scaleY)),
              std::max(1, int(std::lround(width * scaleX))), std::max(1, int(std::lround(height * scaleY))))
            .intersected(capture.rect());
    if (pixels.isEmpty()) {
        return std::nullopt;
    }
    ClickPreview preview;
    preview.crop = capture.copy(pixels).convertToFormat(QImage::Format_RGB32);
    preview.marker = QPointF(pointInWindow.x() * scaleX - pixels.x(), pointInWindow.y() * scaleY - pixels.y());
    return preview;
}

double ClickPreview::changedShare(const QImage &seen, const QImage &now) {
    if (seen.size() != now.size() || seen.isNull()) {
        return 1;
    }
    const QImage a = seen.convertToFormat(QImage::Format_RGB32);
    const QImage b = now.convertToFormat(QImage::Format_RGB32);
    qint64 changed = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *rowA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rowB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int moved =
                std::max({std::abs(qRed(rowA[x]) - qRed(rowB[x])), std::abs(qGreen(rowA[x]) - qGreen(rowB[x])),
                          std::abs(qBlue(rowA[x]) - qBlue(rowB[x]))});
            if (moved > kChannelTolerance) {
                ++changed;
            }
        }
    }
    return double(changed) / (double(a.width()) * a.height());
}

// For a crop of 120 by 72 pixels, 129 changed pixels out of 8640 still pass and 130 do not.
bool ClickPreview::stillShows(const ClickPreview &now) const {
    return changedShare(crop, now.crop) <= kChangedShareTolerance;
}

} // namespace korvane
