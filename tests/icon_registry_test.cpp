/*
 * Checks that symbol names turn into visible drawings in the requested colour, size and scale. The
 * tests draw a pixmap and read it back as an image, judging it by its pixels instead of comparing
 * it with stored pictures. The helper inkOf does this measuring for the tests on known names,
 * unknown names and tints; the comparison of two symbols and the icon test run pixel loops of
 * their own. The tests share no state beyond the constant name table. Since they create pixmaps, a
 * QGuiApplication must exist before the test bodies run.
 */
#include "Views/IconRegistry.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

using korvane::IconRegistry;

namespace {

// Every symbol name the screens, menus and stored records use.
const char *const kDesignSymbols[] = {
    "ant.fill",
    "apple.logo",
    "arrow.clockwise",
    "arrow.clockwise.circle.fill",
    "arrow.counterclockwise",
    "arrow.down.circle",
    "arrow.left.arrow.right",
    "arrow.right",
    "arrow.right.circle",
    "arrow.triangle.2.circlepath",
    "arrow.triangle.branch",
    "arrow.up.forward.app",
    "arrow.up.forward.square",
    "arrow.up.left.and.arrow.down.right",
    "arrow.up.right",
    "arrow.up.right.square",
    "arrow.uturn.backward",
    "arrow.uturn.left",
    "bolt",
    "bolt.circle.fill",
    "bolt.fill",
    "bolt.horizontal.fill",
    "brain",
    "brain.fill",
    "bubble.left.and.text.bubble.right",
    "candybarphone",
    "checklist",
    "checkmark",
    "checkmark.circle.fill",
    "checkmark.seal",
    "checkmark.seal.fill",
    "checkmark.shield",
    "chevron.down",
    "chevron.left",
    "chevron.left.forwardslash.chevron.right",
    "chevron.right",
    "chevron.up",
    "chevron.up.chevron.down",
    "circle",
    "circle.dashed",
    "circle.fill",
    "circle.lefthalf.filled",
    "clock",
    "clock.arrow.circlepath",
    "cloud.fill",
    "cpu",
    "cursorarrow.and.square.on.square.dashed",
    "cursorarrow.click",
    "cursorarrow.click.2",
    "diamond",
    "doc.on.doc",
    "doc.text",
    "dollarsign.circle.fill",
    "envelope",
    "exclamationmark.circle",
    "exclamationmark.circle.fill",
    "exclamationmark.shield",
    "exclamationmark.triangle",
    "exclamationmark.triangle.fill",
    "eye.circle",
    "eye.circle.fill",
    "eye.fill",
    "gauge.with.dots.needle.33percent",
    "globe",
    "globe.badge.chevron.backward",
    "hammer",
    "hammer.fill",
    "hand.raised.fill",
    "infinity",
    "info.circle",
    "iphone",
    "leaf.fill",
    "lightbulb.fill",
    "line.3.horizontal",
    "line.3.horizontal.decrease.circle",
    "list.bullet",
    "list.bullet.rectangle",
    "macwindow",
    "magnifyingglass",
    "minus.circle.fill",
    "moon",
    "moon.stars",
    "moon.zzz.fill",
    "number.circle.fill",
    "pause.fill",
    "pencil",
    "person.2.fill",
    "pin",
    "pin.fill",
    "play.circle",
    "play.circle.fill",
    "play.fill",
    "plus",
    "plus.circle.fill",
    "plus.rectangle",
    "point.3.connected.trianglepath.dotted",
    "questionmark.circle",
    "rectangle",
    "rectangle.connected.to.line.below",
    "rectangle.grid.2x2",
    "rectangle.grid.2x2.fill",
    "rectangle.on.rectangle",
    "rectangle.portrait.and.arrow.right",
    "rectangle.split.1x2",
    "rectangle.split.2x1",
    "rectangle.split.2x2",
    "rectangle.split.2x2.fill",
    "return",
    "server.rack",
    "sidebar.left",
    "smartphone",
    "sparkles",
    "square",
    "square.and.arrow.down",
    "square.and.arrow.down.on.square",
    "square.grid.2x2",
    "square.grid.3x3",
    "square.on.square",
    "square.split.2x2.fill",
    "square.stack.3d.up",
    "square.stack.3d.up.slash",
    "stethoscope",
    "stop.circle.fill",
    "stop.fill",
    "sun.max",
    "target",
    "terminal",
    "terminal.fill",
    "text.alignleft",
    "text.cursor",
    "timer",
    "trash",
    "tray.and.arrow.down",
    "wand.and.stars",
    "xmark",
    "xmark.circle",
    "xmark.circle.fill",
};

// Result of one inkOf scan. covered counts pixels with any opacity at all, while offTint counts
// only fairly solid ones, so offTint can never be larger than covered.
struct Ink {
    int covered = 0;
    int offTint = 0;
};

// How many pixels the icon covers, and how many solid ones are not the tint.
Ink inkOf(const QPixmap &pixmap, const QColor &tint) {
    // This format stores colour that is not multiplied by alpha. A half-transparent edge pixel
    // therefore still reads as the full tint; in a premultiplied image it would look darker and be
    // counted as off the tint.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) == 0) {
                continue;
            }
            ++ink.covered;
            // The distance is the largest difference in a single channel, not a sum. With the tint
            // (30, 120, 200), a pixel of (33, 118, 206) differs by 3, 2 and 6, so its distance is
            // 6 and it still passes.
            const int distance = std::max({std::abs(qRed(pixel) - tint.red()), std::abs(qGreen(pixel) - tint.green()),
                                           std::abs(qBlue(pixel) - tint.blue())});
            // Faint pixels are left out because their colour is imprecise: undoing the
            // multiplication by an alpha of 10 moves a channel in steps of about 25. Above an
            // alpha of 100 a step is at most about 2.5, well within the tolerance of 6.
            if (qAlpha(pixel) > 100 && distance > 6) {
                ++ink.offTint;
            }
        }
    }
    return ink;
}

} // namespace

// A drawing of its own means here a resource path other than the fallback's. The checks are
// EXPECTs inside a trace, so one run reports all failing symbols by name instead of stopping at
// the first. A name added to the table is covered without further code.
TEST(IconRegistry, EveryDesignSymbolHasItsOwnDrawing) {
    const QColor tint(30, 120, 200);
    for (const char *name : kDesignSymbols) {
        const QString symbol = QString::fromLatin1(name);
        SCOPED_TRACE(name);
        EXPECT_TRUE(IconRegistry::contains(symbol));
        EXPECT_NE(IconRegistry::resourcePath(symbol), IconRegistry::fallbackPath());
        const Ink ink = inkOf(IconRegistry::pixmap(symbol, QSize(24, 24), tint), tint);
        // The pixmap has 24 by 24, or 576, pixels. Asking for more than 20 with ink catches a
        // drawing that is found but renders empty, which the offTint check alone would let through
        // with a count of 0.
        EXPECT_GT(ink.covered, 20);
        EXPECT_EQ(ink.offTint, 0);
    }
}

// Symbols shown side by side for different things are told apart at a
// glance: their drawings differ in a good share of their pixels.
TEST(IconRegistry, SymbolsShownSideBySideDrawDifferentPictures) {
    const std::pair<const char *, const char *> pairs[] = {
        {"apple.logo", "smartphone"}, // the iOS and Android menus of the top bar
    };
    for (const auto &[first, second] : pairs) {
        SCOPED_TRACE(QStringLiteral("%1 / %2").arg(QLatin1String(first), QLatin1String(second)).toStdString());
        // Both symbols are drawn in the same black, so colour cannot tell them apart and only the
        // alpha shape counts. The loops below read a fixed 24 by 24 pixels, so the size asked for
        // here and their bounds must change together.
        const QImage a = IconRegistry::pixmap(QString::fromLatin1(first), QSize(24, 24), Qt::black).toImage();
        const QImage b = IconRegistry::pixmap(QString::fromLatin1(second), QSize(24, 24), Qt::black).toImage();
        int inked = 0;
        int differing = 0;
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 24; ++x) {
                const bool inA = qAlpha(a.pixel(x, y)) > 128;
                const bool inB = qAlpha(b.pixel(x, y)) > 128;
                // inked counts pixels set in at least one picture and differing those set in
                // exactly one. A pixel set in both raises only inked.
                inked += inA || inB ? 1 : 0;
                differing += inA != inB ? 1 : 0;
            }
        }
        // With 200 inked pixels the integer division gives 66, so at least 67 must differ. Two
        // identical drawings fail with 0 differing, and so do two empty ones, because 0 is not
        // greater than 0.
        EXPECT_GT(differing, inked / 3);
    }
}

// Lookup is exact: an empty name, a name with a path in front and a name in other capitals all
// count as unknown. The fallback's own name is no symbol either, although its drawing exists.
TEST(IconRegistry, UnknownNamesDrawTheFallback) {
    for (const QString &name : {QStringLiteral("no.such.symbol"), QString(), QStringLiteral("_fallback"),
                                QStringLiteral("../sparkles"), QStringLiteral("Sparkles")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(IconRegistry::contains(name));
        EXPECT_EQ(IconRegistry::resourcePath(name), IconRegistry::fallbackPath());
        // An unknown name must still give something to see, not a null or blank pixmap.
        EXPECT_GT(inkOf(IconRegistry::pixmap(name, QSize(24, 24), Qt::black), Qt::black).covered, 20);
    }
    // Code that lists the symbols must not offer the fallback as a choice.
    EXPECT_FALSE(IconRegistry::symbolNames().contains(QStringLiteral("_fallback")));
}

TEST(IconRegistry, PixmapsFollowSizeScaleAndTint) {
    const QPixmap crisp = IconRegistry::pixmap(QStringLiteral("sparkles"), QSize(16, 16), Qt::red, 2.0);
    // The size passed in is logical: 16 at a scale of 2.0 gives 32 device pixels. The pixmap must
    // also carry the ratio, so that 32 / 2.0 is reported as 16 again and layouts do not double.
    EXPECT_EQ(crisp.size(), QSize(32, 32));
    EXPECT_EQ(crisp.deviceIndependentSize(), QSizeF(16, 16));
    const QColor green(20, 180, 60);
    // The same symbol was drawn in red just above. A registry that reused that pixmap without
    // regard to the tint would show up here as off-tint pixels.
    EXPECT_EQ(inkOf(IconRegistry::pixmap(QStringLiteral("sparkles"), QSize(16, 16), green), green).offTint, 0);
    // A default QSize is -1 by -1, which is invalid, and the answer is a null pixmap rather than
    // the fallback drawing.
    EXPECT_TRUE(IconRegistry::pixmap(QStringLiteral("sparkles"), QSize(), Qt::red).isNull());
}

TEST(IconRegistry, IconsDrawInTheThemeLabelColourAndFadeWhenDisabled) {
    const korvane::Theme dark(korvane::ColorScheme::dark);
    const QIcon icon = IconRegistry::icon(QStringLiteral("terminal"), dark);
    const QColor label = dark.color(korvane::ThemeColor::label);
    const QImage normal = icon.pixmap(QSize(24, 24)).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage disabled =
        icon.pixmap(QSize(24, 24), QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
    // The peak alpha stands for the strength of the whole icon, since edge pixels are weaker than
    // the solid parts in both modes.
    int maxNormalAlpha = 0;
    int maxDisabledAlpha = 0;
    // The bounds come from the normal image but also index the disabled one, which relies on both
    // being drawn at the same size.
    for (int y = 0; y < normal.height(); ++y) {
        for (int x = 0; x < normal.width(); ++x) {
            maxNormalAlpha = std::max(maxNormalAlpha, qAlpha(normal.pixel(x, y)));
            maxDisabledAlpha = std::max(maxDisabledAlpha, qAlpha(disabled.pixel(x, y)));
            if (qAlpha(normal.pixel(x, y)) > 100) {
                EXPECT_NEAR(qRed(normal.pixel(x, y)), label.red(), 6);
            }
        }
    }
    // The label colour may be translucent, so the peak is compared with its own alpha and not with
    // 255.
    EXPECT_NEAR(maxNormalAlpha, label.alpha(), 3);
    // If the normal icon peaks at 217, the disabled one may reach 107 at most. A blank normal icon
    // fails too, as 0 is not less than 0.
    EXPECT_LT(maxDisabledAlpha, maxNormalAlpha / 2);
}
