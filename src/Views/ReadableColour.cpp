#include "Views/ReadableColour.h"

#include <algorithm>
#include <array>
#include <cmath>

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

QColor nearestReadable(const QColor &moving, const QColor &fixed, double ratio) {
    const QColor shown = shownOver(moving, fixed);
    if (contrastBetween(shown, fixed) >= ratio) {
        return moving;
    }
    const double hue = std::max(0.0, double(shown.hslHueF()));
    const double saturation = shown.hslSaturationF();
    const double lightness = shown.lightnessF();
    // As the screen draws it, in 8-bit channels.
    const auto at = [&](double l) { return QColor(QColor::fromHslF(float(hue), float(saturation), float(l)).rgb()); };
    const double wanted = ratio + kRoundingRoom;
    // Out from the colour's own lightness both ways at once: the first
    // shade to reach is the nearest.
    for (double step = kLightnessStep; step <= 1; step += kLightnessStep) {
        for (const double l : {lightness - step, lightness + step}) {
            if (l >= 0 && l <= 1 && contrastBetween(at(l), fixed) >= wanted) {
                return at(l);
            }
        }
    }
    // Nothing of that hue reaches: the end that comes closest.
    return contrastBetween(at(0), fixed) >= contrastBetween(at(1), fixed) ? at(0) : at(1);
}

QColor nearestReadableOnEvery(const QColor &moving, std::span<const QColor> grounds, double ratio) {
    if (grounds.empty()) {
        return moving;
    }
    // Moved for the ground it reads least on first, the shade found reads on
    // the others as well wherever they lie the same side of it; any that
    // still falls short moves it on.
    const auto reads = [&](const QColor &ground) { return contrastBetween(shownOver(moving, ground), ground); };
    const QColor &worst = *std::min_element(grounds.begin(), grounds.end(),
                                            [&](const QColor &a, const QColor &b) { return reads(a) < reads(b); });
    QColor found = nearestReadable(moving, worst, ratio);
    for (const QColor &ground : grounds) {
        found = nearestReadable(found, ground, ratio);
    }
    return found;
}

} // namespace korvane
