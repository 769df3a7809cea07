/*
 * Checks the light and dark themes, and the functions that shift a colour until it can be read.
 * The Theme tests share two constant themes and compare their roles, gradients and palettes; one
 * of them also applies both themes to the running application, which changes state that outlasts
 * the test. The ReadableColour tests pass colours and grounds to the search functions and measure
 * what comes back with the contrast helpers from the test support. They go from one ground to
 * several, and then to gradients where no ink serves and the text needs a plate.
 */
#include "Views/ApplicationStyle.h"
#include "Views/ReadableColour.h"
#include "Views/Theme.h"

#include "support/ColourContrast.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QStyle>

#include <algorithm>
#include <optional>
#include <vector>

using korvane::ColorScheme;
using korvane::Theme;
using korvane::ThemeColor;

namespace {

// Both themes are built during static initialisation, before any test body runs, so constructing a
// Theme must not depend on something a test sets up first.
const Theme kLightTheme(ColorScheme::light);
const Theme kDarkTheme(ColorScheme::dark);

// The cast checks no range: the index must lie from 0 to below kThemeColorCount, and the roles
// must be numbered without gaps for the loop below to reach each of them.
ThemeColor roleAt(int index) {
    return static_cast<ThemeColor>(index);
}

} // namespace

TEST(Theme, EveryColourHasALightAndADarkValue) {
    // Walking the numbers rather than a list of names brings a new role under this check as soon
    // as kThemeColorCount includes it.
    for (int i = 0; i < korvane::kThemeColorCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(kLightTheme.color(roleAt(i)).isValid());
        EXPECT_TRUE(kDarkTheme.color(roleAt(i)).isValid());
    }
    // Foreground and background roles swap ends between the schemes.
    for (const ThemeColor role : {ThemeColor::primary, ThemeColor::label, ThemeColor::ink}) {
        // QColor gives lightness from 0 to 255, so the bounds of 100 and 200 leave a wide middle
        // band in which a role would fail in either scheme.
        EXPECT_LT(kLightTheme.color(role).lightness(), 100) << static_cast<int>(role);
        EXPECT_GT(kDarkTheme.color(role).lightness(), 200) << static_cast<int>(role);
    }
    for (const ThemeColor role :
         {ThemeColor::windowBackground, ThemeColor::controlBackground, ThemeColor::textBackground}) {
        EXPECT_GT(kLightTheme.color(role).lightness(), 200) << static_cast<int>(role);
        EXPECT_LT(kDarkTheme.color(role).lightness(), 100) << static_cast<int>(role);
    }
}

TEST(Theme, ProductColoursKeepTheirDesignedValues) {
    struct Case {
        ThemeColor role;
        QColor light;
        QColor dark;
    };
    const Case cases[] = {
        {ThemeColor::ink, QColor::fromRgbF(0.12f, 0.13f, 0.16f), QColor::fromRgbF(0.90f, 0.91f, 0.93f)},
        {ThemeColor::brand, QColor::fromRgbF(0.93f, 0.43f, 0.35f), QColor::fromRgbF(0.96f, 0.55f, 0.42f)},
        {ThemeColor::brandWash, QColor::fromRgbF(0.93f, 0.43f, 0.35f, 0.12f),
         QColor::fromRgbF(0.96f, 0.55f, 0.42f, 0.18f)},
        {ThemeColor::success, QColor::fromRgbF(0.20f, 0.60f, 0.40f), QColor::fromRgbF(0.42f, 0.78f, 0.55f)},
        {ThemeColor::warning, QColor::fromRgbF(0.82f, 0.55f, 0.16f), QColor::fromRgbF(0.95f, 0.72f, 0.36f)},
        {ThemeColor::danger, QColor::fromRgbF(0.78f, 0.27f, 0.24f), QColor::fromRgbF(0.92f, 0.45f, 0.42f)},
    };
    // Comparing rgba() brings both sides down to 8 bits a channel, so a difference too small to be
    // drawn does not fail. Alpha is part of the value, which is what tells brandWash from brand:
    // the same red, green and blue, at 0.12 and 0.18.
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.role));
        EXPECT_EQ(kLightTheme.color(c.role).rgba(), c.light.rgba());
        EXPECT_EQ(kDarkTheme.color(c.role).rgba(), c.dark.rgba());
    }
}

TEST(Theme, MaterialsAreTranslucentAndThickenInOrder) {
    for (const Theme &theme : {kLightTheme, kDarkTheme}) {
        const qreal ultraThin = theme.color(ThemeColor::ultraThinMaterial).alphaF();
        const qreal thin = theme.color(ThemeColor::thinMaterial).alphaF();
        const qreal regular = theme.color(ThemeColor::regularMaterial).alphaF();
        const qreal thick = theme.color(ThemeColor::thickMaterial).alphaF();
        // The two outer bounds close the chain: with the thinnest above 0, the thickest below 1
        // and each step strictly greater, none of the four can be invisible or opaque, and no two
        // can be equal.
        EXPECT_GT(ultraThin, 0.0);
        EXPECT_LT(ultraThin, thin);
        EXPECT_LT(thin, regular);
        EXPECT_LT(regular, thick);
        EXPECT_LT(thick, 1.0);
    }
}

TEST(Theme, GradientsFollowTheScheme) {
    // Here whole QColor values are compared, at 16 bits a channel, so the expected colour has to
    // be built with fromRgbF from the same fractions; an 8-bit colour that looks the same could
    // differ.
    EXPECT_EQ(kLightTheme.sidebarGradient().stops[0], QColor::fromRgbF(0.97f, 0.67f, 0.31f));
    EXPECT_EQ(kDarkTheme.sidebarGradient().stops[2], QColor::fromRgbF(0.34f, 0.15f, 0.22f));
    EXPECT_EQ(kLightTheme.supervisingGradient().stops[1], QColor::fromRgbF(0.38f, 0.72f, 0.58f));
    EXPECT_EQ(kDarkTheme.supervisingGradient().stops[0], QColor::fromRgbF(0.11f, 0.24f, 0.20f));

    // The rectangle starts at y = 10 and is 200 high, so the gradient must end at 10 + 200 = 210.
    // An origin other than zero shows up a brush that takes the height for the bottom edge.
    const QLinearGradient brush = kLightTheme.sidebarGradient().topToBottom(QRectF(0, 10, 50, 200));
    EXPECT_EQ(brush.start(), QPointF(0, 10));
    EXPECT_EQ(brush.finalStop(), QPointF(0, 210));
    // This has to stop the test on a wrong count, since the next line indexes the second stop.
    // Three evenly spread stops put that one at 0.5.
    ASSERT_EQ(brush.stops().size(), 3);
    EXPECT_EQ(brush.stops()[1].first, 0.5);
}

TEST(Theme, PreferredSchemeWinsOverTheSystemOne) {
    using Scheme = std::optional<ColorScheme>;
    // An empty preference passes the system's scheme through. In the last two rows preference and
    // system disagree, so the answer shows which of them was followed.
    EXPECT_EQ(Theme::effectiveScheme(Scheme(), ColorScheme::dark), ColorScheme::dark);
    EXPECT_EQ(Theme::effectiveScheme(Scheme(), ColorScheme::light), ColorScheme::light);
    EXPECT_EQ(Theme::effectiveScheme(ColorScheme::light, ColorScheme::dark), ColorScheme::light);
    EXPECT_EQ(Theme::effectiveScheme(ColorScheme::dark, ColorScheme::light), ColorScheme::dark);
}

TEST(Theme, NamedSystemColoursMatchExactly) {
    EXPECT_EQ(Theme::systemColorNamed(u"orange"), ThemeColor::orange);
    EXPECT_EQ(Theme::systemColorNamed(u"teal"), ThemeColor::teal);
    EXPECT_EQ(Theme::systemColorNamed(u"gray"), ThemeColor::gray);
    // The name is matched as it stands: a capital letter, a leading space or an empty name finds
    // nothing. "ink" is refused although ThemeColor has a role called that, because it is not
    // among the system colour names.
    EXPECT_EQ(Theme::systemColorNamed(u"Orange"), std::nullopt);
    EXPECT_EQ(Theme::systemColorNamed(u" blue"), std::nullopt);
    EXPECT_EQ(Theme::systemColorNamed(u""), std::nullopt);
    EXPECT_EQ(Theme::systemColorNamed(u"ink"), std::nullopt);
}

TEST(Theme, PaletteIsLightOrDarkWithTheScheme) {
    const QPalette light = kLightTheme.palette();
    const QPalette dark = kDarkTheme.palette();
    EXPECT_GT(light.color(QPalette::Window).lightness(), 200);
    EXPECT_LT(light.color(QPalette::WindowText).lightness(), 100);
    EXPECT_LT(dark.color(QPalette::Window).lightness(), 100);
    EXPECT_GT(dark.color(QPalette::WindowText).lightness(), 180);
    // Text is measured against the field's own base here rather than a fixed bound, so the pair
    // must stay light on dark even if both shades are changed.
    EXPECT_GT(dark.color(QPalette::Text).lightness(), dark.color(QPalette::Base).lightness());
    EXPECT_EQ(light.color(QPalette::Highlight), kLightTheme.color(ThemeColor::accent));
    // Text roles are opaque, so Fusion never blends them twice.
    EXPECT_EQ(dark.color(QPalette::Text).alpha(), 255);
}

TEST(Theme, ApplicationFollowsTheAppliedScheme) {
    // This sets the style, style sheet and palette of the whole process, and nothing here restores
    // them: after this test the application is left in the light theme.
    korvane::applyApplicationStyle(kDarkTheme);
    // The scroll bars' style sheet wraps Fusion in Qt's style-sheet style,
    // which names itself nothing; the sheet is what shows it took.
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("QScrollBar")));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), kDarkTheme.color(ThemeColor::windowBackground));
    // The pointer is taken between the two calls, so the comparison below fails if the second call
    // puts another style object in place of the first. The palette must still change.
    const QStyle *fusion = QApplication::style();
    korvane::applyApplicationStyle(kLightTheme);
    EXPECT_EQ(QApplication::style(), fusion); // the style is installed once
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), kLightTheme.color(ThemeColor::windowBackground));
}

// The styles in which a screen sets text a user must read reach what a
// reader needs over the window and over a field, in both schemes.
TEST(Theme, TextStylesAUserReadsReachTheReadableContrast) {
    for (const Theme &theme : {kLightTheme, kDarkTheme}) {
        for (const ThemeColor ground : {ThemeColor::windowBackground, ThemeColor::textBackground}) {
            for (const ThemeColor style : {ThemeColor::label, ThemeColor::secondaryLabel}) {
                // Contrast is measured on the colour that results from laying the style over the
                // ground, because a translucent label looks different on each ground. Two schemes,
                // two grounds and two styles make eight combinations.
                const QColor under = theme.color(ground);
                const double reached =
                    korvane::test::contrastRatio(korvane::test::drawnOver(theme.color(style), under), under);
                EXPECT_GE(reached, korvane::kReadableContrast)
                    << (theme.isDark() ? "dark" : "light") << ", style " << static_cast<int>(style) << " on "
                    << static_cast<int>(ground);
            }
        }
    }
}

// A colour that falls short of a contrast moves its lightness only, the
// shortest way that reaches: the result reaches, keeps the hue, and a shade
// a step back toward the colour it came from does not reach.
TEST(ReadableColour, MovesOnlyTheLightnessAndNoFurtherThanItMust) {
    const QColor warm = QColor::fromRgbF(0.94f, 0.48f, 0.36f);
    const QColor white(Qt::white);
    // The moving colour may be changed, the fixed one is what it is seen against, and ratio is the
    // contrast the pair must reach.
    struct Case {
        const char *name;
        QColor moving;
        QColor fixed;
        double ratio;
    };
    const Case cases[] = {
        {"an orange text on a pale panel darkens", warm, QColor(251, 251, 250), 4.5},
        {"an orange plate under white darkens", warm, white, 4.5},
        {"a blue plate, all but opaque, under white darkens", QColor(10, 132, 255, 242), white, 4.5},
        {"a dim green text on a dark ground lightens", QColor(40, 90, 50), QColor(30, 30, 30), 4.5},
        {"large text needs less", warm, white, 3.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Hue, saturation and lightness are compared with the colour as seen over the fixed one,
        // not with the raw input: the blue plate has alpha 242, so a little of the white shows
        // through, while the result must be opaque.
        const QColor shown = korvane::test::drawnOver(c.moving, c.fixed);
        // A pair that already reached the ratio would come back unchanged and prove nothing about
        // the search, so such a case stops the test.
        ASSERT_LT(korvane::test::contrastRatio(shown, c.fixed), c.ratio) << "the case must start short";
        const QColor found = korvane::nearestReadable(c.moving, c.fixed, c.ratio);
        EXPECT_EQ(found.alpha(), 255);
        EXPECT_GE(korvane::test::contrastRatio(found, c.fixed), c.ratio);
        // Hue runs from 0 to 1 here, so 0.01 allows 3.6 degrees of the colour circle.
        EXPECT_NEAR(found.hslHueF(), shown.hslHueF(), 0.01);
        EXPECT_NEAR(found.hslSaturationF(), shown.hslSaturationF(), 0.02);
        // The step points back toward the start: if the colour was darkened, say from 0.65 to
        // 0.50, the shade tried is 0.51; if it was lightened, the step is downward. That shade
        // must fall short, which holds the search to within a hundredth of the least move.
        const double back = found.lightnessF() < shown.lightnessF() ? 0.01 : -0.01;
        const QColor nearer =
            QColor::fromHslF(found.hslHueF(), found.hslSaturationF(), float(found.lightnessF() + back));
        EXPECT_LT(korvane::test::contrastRatio(nearer, c.fixed), c.ratio)
            << found.name().toStdString() << " went further than it had to";
    }
}

TEST(ReadableColour, AColourThatReadsAlreadyIsKeptAsItIs) {
    const QColor warm = QColor::fromRgbF(0.94f, 0.48f, 0.36f);
    // Each pair is the colour and its ground. The translucent ink must come back with its alpha of
    // 150, unlike a colour that has to move, which is returned opaque.
    const QColor kept[][2] = {
        {warm, QColor(22, 24, 30)},                    // the orange on the dark panel
        {QColor(0, 0, 0, 150), QColor(255, 255, 255)}, // a translucent ink that reads where it is drawn
        {QColor(Qt::white), QColor(0, 90, 200)},
    };
    for (const auto &pair : kept) {
        EXPECT_EQ(korvane::nearestReadable(pair[0], pair[1]), pair[0]) << pair[0].name(QColor::HexArgb).toStdString();
    }
}

// An ink for a text that may lie anywhere on several grounds (a gradient's
// stops) reads on each of them, whichever ground it starts shortest on and
// wherever that ground stands in the list; it moves no further than the
// ground it reads least on asks, and one that reads on all is kept.
TEST(ReadableColour, AnInkForSeveralGroundsReadsOnEachOfThem) {
    struct Case {
        const char *name;
        QColor moving;
        std::vector<QColor> grounds;
    };
    const QColor orange(242, 125, 94);
    const QColor peach(247, 171, 79);
    const QColor green(97, 184, 148);
    // The first two rows hold the same grounds in a different order, so a search that looked at
    // just the first or the last ground would fail one of them.
    const Case cases[] = {
        {"a muted black ink on a light gradient, its darkest stop last", QColor(0, 0, 0, 115), {peach, green, orange}},
        {"the same, its darkest stop first", QColor(0, 0, 0, 115), {orange, peach, green}},
        {"a muted white ink on a dark gradient",
         QColor(255, 255, 255, 128),
         {QColor(107, 61, 46), QColor(102, 46, 51), QColor(26, 69, 61)}},
        {"a status orange on a pale sheet and the card washed over it",
         QColor(255, 149, 0),
         {QColor(251, 251, 250), QColor(242, 242, 241)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QColor> reached = korvane::nearestReadableOnEvery(c.moving, c.grounds);
        ASSERT_TRUE(reached.has_value()) << "no ink found where one reads";
        const QColor found = *reached;
        // 21 to 1 is the contrast of black on white, the greatest there is, so the minimum can
        // start there and any ground will lower it or leave it equal.
        double least = 21;
        for (const QColor &ground : c.grounds) {
            const double reached = korvane::test::contrastRatio(korvane::test::drawnOver(found, ground), ground);
            EXPECT_GE(reached, korvane::kReadableContrast)
                << found.name().toStdString() << " on " << ground.name().toStdString();
            least = std::min(least, reached);
        }
        // The limit applies to the ground with the least contrast, as that one decides how far the
        // ink must move; the others may lie well above it. The 0.25 leaves room for the size of
        // the search's steps.
        EXPECT_LT(least, korvane::kReadableContrast + 0.25)
            << found.name().toStdString() << " went further than it had to";
    }
    // The counterpart: an ink that reads on both grounds is returned as it was, with its alpha of
    // 200.
    const std::vector<QColor> pale{QColor(251, 251, 250), QColor(236, 236, 236)};
    const QColor reads(0, 0, 0, 200);
    EXPECT_EQ(korvane::nearestReadableOnEvery(reads, pale), std::optional<QColor>(reads));
}

// A gradient from a light stop to a deep one leaves no ink of any shade that
// reads on both: none is given, and the text is laid on a plate it reads on,
// whose shade stays near the gradient's own.
TEST(ReadableColour, NoInkReadsAcrossALightToDarkGradientSoTheTextGetsAPlate) {
    struct Case {
        const char *name;
        QColor moving;
        std::vector<QColor> grounds;
    };
    // The grey stop in the second row matters. A grey of 118 has about 4.5 to 1 against white and
    // 4.6 to 1 against black, so it could serve on those two alone; on a stop of that same grey it
    // has 1 to 1.
    const Case cases[] = {
        {"a muted black ink from peach to deep brown",
         QColor(0, 0, 0, 115),
         {QColor(247, 171, 79), QColor(60, 30, 20)}},
        {"a muted white ink from white through grey to black",
         QColor(255, 255, 255, 128),
         {QColor(255, 255, 255), QColor(118, 118, 118), QColor(0, 0, 0)}},
        {"an orange from a pale sheet to a dark one", QColor(255, 149, 0), {QColor(251, 251, 250), QColor(30, 30, 30)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QColor> ink = korvane::nearestReadableOnEvery(c.moving, c.grounds);
        // An ink found here is an error, reported once for each ground with the contrast it
        // reaches, so the output shows where it falls short. The failure does not end the test,
        // and the plate is still checked.
        if (ink) {
            for (const QColor &ground : c.grounds) {
                ADD_FAILURE() << ink->name().toStdString() << " given, reaching "
                              << korvane::test::contrastRatio(korvane::test::drawnOver(*ink, ground), ground)
                              << ":1 on " << ground.name().toStdString();
            }
        }
        const korvane::ReadableInk plated = korvane::readableInkOnEvery(c.moving, c.grounds);
        // The plate is optional and is dereferenced below, so the test must stop here when there
        // is none.
        ASSERT_TRUE(plated.plate.has_value()) << "no plate under a text no ink of which reads";
        // An opaque plate hides the gradient, so the text's contrast depends on the plate alone
        // and holds wherever the text lies.
        EXPECT_EQ(plated.plate->alpha(), 255);
        EXPECT_GE(korvane::test::contrastRatio(korvane::test::drawnOver(plated.ink, *plated.plate), *plated.plate),
                  korvane::kReadableContrast)
            << plated.ink.name().toStdString() << " on " << plated.plate->name().toStdString();
    }
    // Both grounds are pale, so a darker ink can serve them together and no plate may be added.
    const std::vector<QColor> sheet{QColor(251, 251, 250), QColor(242, 242, 241)};
    const korvane::ReadableInk unplated = korvane::readableInkOnEvery(QColor(0, 0, 0, 115), sheet);
    EXPECT_FALSE(unplated.plate.has_value()) << "a plate under a text whose ink reads on every ground";
}
