#include "Views/ReadableColour.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace korvane {

namespace {

// The share of white light a colour gives off, as the sRGB curve and the
// eye's weights for red, green and blue make it.
double luminance(const QColor &colour) {
    const std::array<double, 3> channels{colour.redF(), colour.greenF(), colour.blueF()};
    constexpr std::array<double, 3> weights{0.2126, 0.7152, 0.0722};
    double sum = 0;
    for (size_t i = 0; i < channels.size(); ++i) {
        const double c = channels[i];
        sum += weights[i] * (c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return sum;
}

// Fine enough that the colour found is the nearest one an 8-bit channel
// can tell apart.
constexpr double kLightnessStep = 1.0 / 1024;
// A hair over the contrast asked for: the ground a text is measured on is
// itself a blend drawn in 8-bit channels, and may come out a shade off the
// one computed here.
constexpr double kRoundingRoom = 0.04;

} // namespace

double contrastBetween(const QColor &a, const QColor &b) {
    const double first = luminance(a);
    const double second = luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor shownOver(const QColor &colour, const QColor &ground) {
    const double a = colour.alphaF();
    const auto channel = [a](double top, double below) { return float(top * a + below * (1 - a)); };
    return QColor::fromRgbF(channel(colour.redF(), ground.redF()), channel(colour.greenF(), ground.greenF()),
                            channel(colour.blueF(), ground.blueF()));
}

namespace {

// The shade of `shown`'s hue and saturation nearest its lightness, as the
// screen draws it in 8-bit channels, for which `reaches` holds: out from its
// own lightness both ways at once, so the first found is the nearest.
template <typename Reaches>
std::optional<QColor> nearestShade(const QColor &shown, Reaches reaches) {
    const double hue = std::max(0.0, double(shown.hslHueF()));
    const double saturation = shown.hslSaturationF();
    const double lightness = shown.lightnessF();
    const auto at = [&](double l) { return QColor(QColor::fromHslF(float(hue), float(saturation), float(l)).rgb()); };
    for (double step = kLightnessStep; step <= 1; step += kLightnessStep) {
        for (const double l : {lightness - step, lightness + step}) {
            if (l >= 0 && l <= 1 && reaches(at(l))) {
                return at(l);
            }
        }
    }
    return std::nullopt;
}

} // namespace

QColor nearestReadable(const QColor &moving, const QColor &fixed, double ratio) {
    const QColor shown = shownOver(moving, fixed);
    if (contrastBetween(shown, fixed) >= ratio) {
        return moving;
    }
    const double wanted = ratio + kRoundingRoom;
    const std::optional<QColor> found =
        nearestShade(shown, [&](const QColor &shade) { return contrastBetween(shade, fixed) >= wanted; });
    if (found) {
        return *found;
    }
    // Nothing of that hue reaches: the end that comes closest.
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    return contrastBetween(black, fixed) >= contrastBetween(white, fixed) ? black : white;
}

std::optional<QColor> nearestReadableOnEvery(const QColor &moving, std::span<const QColor> grounds, double ratio) {
    const auto readsOn = [&](const QColor &ink, double wanted) {
        return std::all_of(grounds.begin(), grounds.end(), [&](const QColor &ground) {
            return contrastBetween(shownOver(ink, ground), ground) >= wanted;
        });
    };
    if (readsOn(moving, ratio)) {
        return moving;
    }
    // Its hue as it shows on the ground it reads least on, moved until it
    // reads on every one: the first shade that does is the nearest.
    const auto reads = [&](const QColor &ground) { return contrastBetween(shownOver(moving, ground), ground); };
    const QColor &worst = *std::min_element(grounds.begin(), grounds.end(),
                                            [&](const QColor &a, const QColor &b) { return reads(a) < reads(b); });
    return nearestShade(shownOver(moving, worst),
                        [&](const QColor &shade) { return readsOn(shade, ratio + kRoundingRoom); });
}

ReadableInk readableInkOnEvery(const QColor &moving, std::span<const QColor> grounds, double ratio) {
    if (const std::optional<QColor> ink = nearestReadableOnEvery(moving, grounds, ratio)) {
        return {*ink, std::nullopt};
    }
    double red = 0;
    double green = 0;
    double blue = 0;
    for (const QColor &ground : grounds) {
        red += ground.redF();
        green += ground.greenF();
        blue += ground.blueF();
    }
    const double count = double(grounds.size());
    const QColor average = QColor::fromRgbF(float(red / count), float(green / count), float(blue / count));
    // The ink as it reads on the average itself, opaque so it shows alike
    // on whatever plate, and the plate moved from the average only as far
    // as that ink still asks.
    const QColor ink = shownOver(nearestReadable(moving, average, ratio), average);
    return {ink, nearestReadable(average, ink, ratio)};
}

} // namespace korvane
