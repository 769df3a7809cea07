/*
 * Holds the colour values behind each theme role and turns them into Qt colours, gradients and a
 * widget palette. Theme::color() looks up a role's light and dark pair through pairFor() and
 * converts the half that suits the scheme. palette() builds on color(), flattening translucent
 * roles with over() before handing them to Qt. The two gradients carry their own values and do not
 * go through the roles.
 */
#include "Views/Theme.h"

namespace korvane {

namespace {

// Channels run from 0 to 1, as QColor::fromRgbF expects. Alpha defaults to 1, so the three-value
// initialisers further down are opaque.
struct Rgba {
    float r;
    float g;
    float b;
    float a = 1.0f;

    QColor toColor() const { return QColor::fromRgbF(r, g, b, a); }
};

struct ColorPair {
    Rgba light;
    Rgba dark;
};

// Takes channels from 0 to 255 with no range check; rgb8(0, 122, 255) becomes 0, about 0.478 and
// 1.
constexpr Rgba rgb8(int r, int g, int b) {
    return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f, 1.0f};
}

constexpr Rgba black(float alpha) {
    return {0.0f, 0.0f, 0.0f, alpha};
}
constexpr Rgba white(float alpha) {
    return {1.0f, 1.0f, 1.0f, alpha};
}
// Replaces the alpha, whatever it was, and does not multiply it.
constexpr Rgba withAlpha(Rgba c, float alpha) {
    return {c.r, c.g, c.b, alpha};
}

// Shared by the brand and brandWash roles, so a change here moves both together.
constexpr Rgba kBrandLight{0.93f, 0.43f, 0.35f};
constexpr Rgba kBrandDark{0.96f, 0.55f, 0.42f};

// No default branch: a new role without both values does not compile quietly.
ColorPair pairFor(ThemeColor role) {
    switch (role) {
    case ThemeColor::primary:
        return {black(1.0f), white(1.0f)};
    case ThemeColor::label:
        return {black(0.85f), white(0.85f)};
    case ThemeColor::secondaryLabel:
        return {black(0.58f), white(0.60f)};
    case ThemeColor::tertiaryLabel:
        // Deeper than the design's 26 % and 25 %: the least at which its
        // small antialiased text reads at 4.5:1 on every field, sheet and
        // card it lies on.
        return {black(0.62f), white(0.62f)};
    case ThemeColor::quaternaryLabel:
        return {black(0.10f), white(0.10f)};
    case ThemeColor::separator:
        return {black(0.10f), white(0.10f)};
    case ThemeColor::windowBackground:
        return {rgb8(236, 236, 236), rgb8(50, 50, 50)};
    case ThemeColor::controlBackground:
        return {rgb8(255, 255, 255), rgb8(30, 30, 30)};
    case ThemeColor::textBackground:
        return {rgb8(255, 255, 255), rgb8(30, 30, 30)};
    case ThemeColor::accent:
        return {rgb8(0, 122, 255), rgb8(10, 132, 255)};
    // The four materials share one fill per scheme and differ in alpha alone: from 0.42 to 0.88 in
    // light and from 0.48 to 0.90 in dark, so a thicker one lets less of the backdrop through.
    case ThemeColor::ultraThinMaterial:
        return {withAlpha(rgb8(246, 246, 246), 0.42f), withAlpha(rgb8(38, 38, 40), 0.48f)};
    case ThemeColor::thinMaterial:
        return {withAlpha(rgb8(246, 246, 246), 0.60f), withAlpha(rgb8(38, 38, 40), 0.64f)};
    case ThemeColor::regularMaterial:
        return {withAlpha(rgb8(246, 246, 246), 0.76f), withAlpha(rgb8(38, 38, 40), 0.78f)};
    case ThemeColor::thickMaterial:
        return {withAlpha(rgb8(246, 246, 246), 0.88f), withAlpha(rgb8(38, 38, 40), 0.90f)};
    case ThemeColor::red:
        return {rgb8(255, 59, 48), rgb8(255, 69, 58)};
    case ThemeColor::orange:
        return {rgb8(255, 149, 0), rgb8(255, 159, 10)};
    case ThemeColor::yellow:
        return {rgb8(255, 204, 0), rgb8(255, 214, 10)};
    case ThemeColor::green:
        return {rgb8(40, 205, 65), rgb8(50, 215, 75)};
    case ThemeColor::mint:
        return {rgb8(0, 199, 190), rgb8(102, 212, 207)};
    case ThemeColor::teal:
        return {rgb8(89, 173, 196), rgb8(106, 196, 220)};
    case ThemeColor::cyan:
        return {rgb8(85, 190, 240), rgb8(90, 200, 245)};
    case ThemeColor::blue:
        return {rgb8(0, 122, 255), rgb8(10, 132, 255)};
    case ThemeColor::indigo:
        return {rgb8(88, 86, 214), rgb8(94, 92, 230)};
    case ThemeColor::purple:
        return {rgb8(175, 82, 222), rgb8(191, 90, 242)};
    case ThemeColor::pink:
        return {rgb8(255, 45, 85), rgb8(255, 55, 95)};
    case ThemeColor::brown:
        return {rgb8(162, 132, 94), rgb8(172, 142, 104)};
    case ThemeColor::gray:
        return {rgb8(142, 142, 147), rgb8(152, 152, 157)};
    case ThemeColor::ink:
        return {{0.12f, 0.13f, 0.16f}, {0.90f, 0.91f, 0.93f}};
    case ThemeColor::brand:
        return {kBrandLight, kBrandDark};
    case ThemeColor::brandWash:
        return {withAlpha(kBrandLight, 0.12f), withAlpha(kBrandDark, 0.18f)};
    case ThemeColor::success:
        return {{0.20f, 0.60f, 0.40f}, {0.42f, 0.78f, 0.55f}};
    case ThemeColor::warning:
        return {{0.82f, 0.55f, 0.16f}, {0.95f, 0.72f, 0.36f}};
    case ThemeColor::danger:
        return {{0.78f, 0.27f, 0.24f}, {0.92f, 0.45f, 0.42f}};
    }
    // Reached only by a value that is no enumerator, such as one cast from an integer out of
    // range; it gets the same pair as primary.
    return {black(1.0f), white(1.0f)};
}

// A translucent colour laid over an opaque one, for palette roles that are
// better opaque (Fusion blends some of them itself).
QColor over(const QColor &top, const QColor &bottom) {
    // Weights each channel by the top colour's alpha. Black at 0.85 over a grey of 236 gives 236 *
    // 0.15, about 35. The bottom's own alpha is not read and the result is opaque, so the bottom
    // must be opaque for the blend to be right.
    const double a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + bottom.redF() * (1 - a), top.greenF() * a + bottom.greenF() * (1 - a),
                            top.blueF() * a + bottom.blueF() * (1 - a));
}

} // namespace

QLinearGradient ThemeGradient::topToBottom(const QRectF &rect) const {
    // The gradient lies in the rectangle's own coordinates, so `rect` has to be the area as the
    // painter sees it. For a rectangle from y 0 to 800 the middle colour falls at 400.
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0.0, stops[0]);
    gradient.setColorAt(0.5, stops[1]);
    gradient.setColorAt(1.0, stops[2]);
    return gradient;
}

QColor Theme::color(ThemeColor role) const {
    const ColorPair pair = pairFor(role);
    return (isDark() ? pair.dark : pair.light).toColor();
}

ThemeGradient Theme::sidebarGradient() const {
    // The stops give no alpha and so are opaque: this gradient hides what is beneath it.
    if (isDark()) {
        return {{QColor::fromRgbF(0.42f, 0.24f, 0.18f), QColor::fromRgbF(0.40f, 0.18f, 0.20f),
                 QColor::fromRgbF(0.34f, 0.15f, 0.22f)}};
    }
    return {{QColor::fromRgbF(0.97f, 0.67f, 0.31f), QColor::fromRgbF(0.95f, 0.49f, 0.37f),
             QColor::fromRgbF(0.93f, 0.43f, 0.45f)}};
}

ThemeGradient Theme::supervisingGradient() const {
    if (isDark()) {
        return {{QColor::fromRgbF(0.11f, 0.24f, 0.20f), QColor::fromRgbF(0.10f, 0.27f, 0.24f),
                 QColor::fromRgbF(0.09f, 0.22f, 0.26f)}};
    }
    return {{QColor::fromRgbF(0.44f, 0.74f, 0.55f), QColor::fromRgbF(0.38f, 0.72f, 0.58f),
             QColor::fromRgbF(0.34f, 0.68f, 0.62f)}};
}

QPalette Theme::palette() const {
    const QColor window = color(ThemeColor::windowBackground);
    const QColor base = color(ThemeColor::textBackground);
    // The label role is flattened twice because its two backgrounds differ. In dark, white at 0.85
    // comes to about 221 over the base of 30 and about 224 over the window of 50.
    const QColor text = over(color(ThemeColor::label), base);
    const QColor windowText = over(color(ThemeColor::label), window);
    const QColor secondary = over(color(ThemeColor::secondaryLabel), window);
    const QColor placeholder = over(color(ThemeColor::tertiaryLabel), base);
    const QColor accent = color(ThemeColor::accent);
    // lighter(130) scales the brightness by 1.3, so the dark window's 50 becomes a button of 65
    // that stands out from it.
    const QColor button = isDark() ? window.lighter(130) : QColor(Qt::white);

    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, windowText);
    p.setColor(QPalette::Base, base);
    // Alternate rows move only slightly from their neighbours: in dark from 30 to about 37, in
    // light to about 245 beside a base of 255.
    p.setColor(QPalette::AlternateBase, isDark() ? base.lighter(125) : window.lighter(104));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, placeholder);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, windowText);
    p.setColor(QPalette::BrightText, color(ThemeColor::red));
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, accent);
    p.setColor(QPalette::LinkVisited, color(ThemeColor::purple));
    p.setColor(QPalette::ToolTipBase, isDark() ? QColor(40, 40, 42) : QColor(250, 250, 250));
    p.setColor(QPalette::ToolTipText, windowText);
    // In the light scheme the button is already white, so Light and Midlight both stay white; in
    // dark they come to about 97 and 75.
    p.setColor(QPalette::Light, button.lighter(150));
    p.setColor(QPalette::Midlight, button.lighter(115));
    // A darker() factor below 100 lightens. In dark the flattened separator of about 70 is divided
    // by 0.8 and rises to about 88, while in light about 212 drops to about 193.
    p.setColor(QPalette::Mid, over(color(ThemeColor::separator), window).darker(isDark() ? 80 : 110));
    p.setColor(QPalette::Dark, window.darker(isDark() ? 150 : 130));
    p.setColor(QPalette::Shadow, Qt::black);

    // setColor() without a group writes every group, so these disabled overrides must come after
    // the general colours or they would be overwritten.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, secondary);
    }
    // A disabled selection loses the accent and shows a faint grey, about 212 in light.
    p.setColor(QPalette::Disabled, QPalette::Highlight, over(color(ThemeColor::quaternaryLabel), window));
    return p;
}

std::optional<ThemeColor> Theme::systemColorNamed(QStringView name) {
    struct Named {
        const char16_t *name;
        ThemeColor color;
    };
    // A further named colour needs a row here as well as its case in pairFor(), or its name will
    // not be found.
    static constexpr Named kNamed[] = {
        {u"red", ThemeColor::red},       {u"orange", ThemeColor::orange}, {u"yellow", ThemeColor::yellow},
        {u"green", ThemeColor::green},   {u"mint", ThemeColor::mint},     {u"teal", ThemeColor::teal},
        {u"cyan", ThemeColor::cyan},     {u"blue", ThemeColor::blue},     {u"indigo", ThemeColor::indigo},
        {u"purple", ThemeColor::purple}, {u"pink", ThemeColor::pink},     {u"brown", ThemeColor::brown},
        {u"gray", ThemeColor::gray},
    };
    for (const Named &entry : kNamed) {
        // The match is exact and case-sensitive: "Red" and an empty name both give nothing, and so
        // does a role outside the table, such as "brand".
        if (name == QStringView(entry.name)) {
            return entry.color;
        }
    }
    return std::nullopt;
}

} // namespace korvane
