#pragma once

#include <QColor>

#include <optional>
#include <span>

namespace korvane {

// What a reader needs of a text against what it is drawn on, as the
// accessibility guidelines measure it: 4.5:1 for body text, 3:1 for large
// text (24 pixels, or 19 in bold).
inline constexpr double kReadableContrast = 4.5;
inline constexpr double kReadableLargeContrast = 3.0;
// What the ink of a text under 10 points aims for: its strokes are thinner
// than a pixel, and antialiased they show a shade short of the ink (from 80
// to 95 % of its contrast, measured on the screen), so the ink stands this
// far apart for the strokes as drawn to reach 4.5:1.
inline constexpr double kReadableSmallContrast = 5.5;

// The contrast between two opaque colours, from 1:1 to 21:1.
double contrastBetween(const QColor &a, const QColor &b);

// `colour` as it shows drawn over the opaque `ground`.
QColor shownOver(const QColor &colour, const QColor &ground);

// The colour nearest `moving`, of its hue and saturation, that stands at
// least `ratio` apart from the opaque `fixed`: `moving` itself (as it shows
// over `fixed` when translucent) where it does already, otherwise the
// lightness moved, darker or lighter, whichever way reaches. It gives a text
// the ink that reads on its ground, or a plate the shade its text reads on.
QColor nearestReadable(const QColor &moving, const QColor &fixed, double ratio = kReadableContrast);

// The colour nearest `moving` that stands `ratio` apart from each of the
// opaque `grounds`: the ink of a text that may lie anywhere along a gradient
// through them, or on whichever of them its screen shows at the time.
// Nothing where no shade of its hue does (grounds both too light and too
// dark for any): such a text needs a plate of its own to read on.
std::optional<QColor> nearestReadableOnEvery(const QColor &moving, std::span<const QColor> grounds,
                                             double ratio = kReadableContrast);

// The ink a text reads in wherever it lies on `grounds`, and, where no shade
// of `moving`'s hue does, the plate laid under the text that it reads on:
// the grounds' own average, moved until the ink nearest `moving` on it
// stands `ratio` apart.
struct ReadableInk {
    QColor ink;
    std::optional<QColor> plate;
};
ReadableInk readableInkOnEvery(const QColor &moving, std::span<const QColor> grounds, double ratio = kReadableContrast);

} // namespace korvane
