#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace korvane {

// The pixels a click read off a screenshot will land on, as the user is
// asked to confirm them: a piece of the captured window around the point,
// and where in that piece the point lies. A model's label can name one
// control while its point sits on another; the pixels cannot.
struct ClickPreview {
    // The piece of the window shown: this many points around the point,
    // moved inside the window near its edges.
    static constexpr double kWidth = 120;
    static constexpr double kHeight = 72;
    // Between the piece the user saw and the same piece just before the
    // press, a pixel counts as changed when one of its colour channels moved
    // by more than this (of 255): a hover highlight tints a control by less.
    static constexpr int kChannelTolerance = 64;
    // And the spot counts as changed when more than this share of its
    // pixels did: a blinking caret is a thin line, a new label or another
    // control is far more.
    static constexpr double kChangedShareTolerance = 0.015;

    QImage crop;
    // The point, in the crop's pixels.
    QPointF marker;

    // The piece of `capture` (the window's image, of a window
    // `windowSize` points large) around `pointInWindow` (points from the
    // window's top-left corner). None when the image does not cover the
    // whole window at one scale (a window partly off the screen is captured
    // only in part, so its pixels would not lie where the point does) or the
    // point is outside the window.
    static std::optional<ClickPreview> around(const QImage &capture, QSizeF windowSize, QPointF pointInWindow);

    // The share of pixels that differ by more than the channel tolerance;
    // 1 when the two pieces differ in size.
    static double changedShare(const QImage &seen, const QImage &now);
    // Whether `now` still shows what the user saw in this preview.
    bool stillShows(const ClickPreview &now) const;
};

} // namespace korvane
