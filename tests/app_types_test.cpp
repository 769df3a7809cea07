/*
 * Pins the stored names of two enums and the colours a theme gives for the light and dark schemes.
 * The enum tests feed tables of strings to the parsing functions, where near misses in case or
 * spacing must give no value, and check the order of the enum lists. The theme test compares
 * gradient stops and a translucent wash with literal colours.
 */
#include "Models/AppAppearance.h"
#include "Models/AppMode.h"
#include "Views/Theme.h"

#include <gtest/gtest.h>

using namespace korvane;

namespace {

TEST(AppMode, StoredNamesMatchExactly) {
    const struct {
        const char *raw;
        std::optional<AppMode> mode;
    } cases[] = {
        {"Infinity", AppMode::infinity}, {"Goal", AppMode::goal},    {"Web", AppMode::web}, {"Device", AppMode::device},
        {"infinity", std::nullopt},      {"INFINITY", std::nullopt}, {"", std::nullopt},    {" Goal", std::nullopt},
        {"Goal ", std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(appModeFromRawValue(QString::fromLatin1(c.raw)), c.mode) << c.raw;
    }
    // Array equality covers order as well as content, so reordering the list fails here too.
    EXPECT_EQ(allAppModes, (std::array{AppMode::infinity, AppMode::goal, AppMode::web, AppMode::device}));
    for (AppMode mode : allAppModes) {
        EXPECT_EQ(appModeFromRawValue(rawValue(mode)), mode);
    }
}

TEST(AppAppearance, StoredNamesMatchExactly) {
    const struct {
        const char *raw;
        std::optional<AppAppearance> appearance;
    } cases[] = {
        {"system", AppAppearance::system},
        {"light", AppAppearance::light},
        {"dark", AppAppearance::dark},
        {"Dark", std::nullopt},
        {"DARK", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(appAppearanceFromRawValue(QString::fromLatin1(c.raw)), c.appearance) << c.raw;
    }
    EXPECT_EQ(allAppAppearances, (std::array{AppAppearance::system, AppAppearance::light, AppAppearance::dark}));
}

// Channels run from 0 to 1; the casts make the narrowing from double explicit.
QColor rgb(double red, double green, double blue) {
    return QColor::fromRgbF(float(red), float(green), float(blue));
}

TEST(Theme, GradientsAndWashPerScheme) {
    const Theme light{ColorScheme::light};
    const Theme dark{ColorScheme::dark};
    using Stops = std::array<QColor, 3>;
    EXPECT_EQ(light.sidebarGradient().stops,
              (Stops{rgb(0.97, 0.67, 0.31), rgb(0.95, 0.49, 0.37), rgb(0.93, 0.43, 0.45)}));
    EXPECT_EQ(dark.sidebarGradient().stops,
              (Stops{rgb(0.42, 0.24, 0.18), rgb(0.40, 0.18, 0.20), rgb(0.34, 0.15, 0.22)}));
    EXPECT_EQ(light.supervisingGradient().stops,
              (Stops{rgb(0.44, 0.74, 0.55), rgb(0.38, 0.72, 0.58), rgb(0.34, 0.68, 0.62)}));
    EXPECT_EQ(dark.supervisingGradient().stops,
              (Stops{rgb(0.11, 0.24, 0.20), rgb(0.10, 0.27, 0.24), rgb(0.09, 0.22, 0.26)}));

    const QColor washLight = light.color(ThemeColor::brandWash);
    // QColor::rgb() leaves the alpha out, so the colour is compared in 8-bit channels and the
    // opacity is checked apart.
    EXPECT_EQ(washLight.rgb(), rgb(0.93, 0.43, 0.35).rgb());
    // The tolerance is a little wider than one 8-bit step: 0.12 kept as 31 of 255 reads back as
    // about 0.1216, which still passes.
    EXPECT_NEAR(washLight.alphaF(), 0.12, 0.005);
    const QColor washDark = dark.color(ThemeColor::brandWash);
    EXPECT_EQ(washDark.rgb(), rgb(0.96, 0.55, 0.42).rgb());
    EXPECT_NEAR(washDark.alphaF(), 0.18, 0.005);
}

} // namespace
