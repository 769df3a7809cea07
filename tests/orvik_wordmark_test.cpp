/*
 * Draws the wordmark into an off-screen image and judges it by its pixels: how many are inked, and
 * how many of those stray from the mark's colour. The other checks read its size hint, font and
 * accessible name, before and after it is resized or recoloured.
 */
#include "Views/OrvikWordmark.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdlib>

using korvane::OrvikWordmark;

namespace {

struct Coverage {
    int inked = 0;
    int otherColour = 0;
};

// Pixels drawn on a transparent ground, and how many of them are not the
// mark's colour (anti-aliasing keeps the colour and varies only the alpha).
Coverage coverageOf(OrvikWordmark &mark) {
    mark.resize(mark.sizeHint());
    QImage image(mark.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, which would otherwise ink the whole
    // image.
    mark.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    Coverage coverage;
    const QColor colour = mark.color();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = qUnpremultiply(image.pixel(x, y));
            if (qAlpha(pixel) == 0) {
                continue;
            }
            ++coverage.inked;
            // Faint edge pixels carry too little colour to judge.
            const bool solid = qAlpha(pixel) > 100;
            // The largest difference in one channel. Premultiplied storage rounds: at alpha 101
            // one stored step is about 2.5 levels, so a tolerance of 6 absorbs that and still
            // catches another colour.
            const int distance =
                std::max({std::abs(qRed(pixel) - colour.red()), std::abs(qGreen(pixel) - colour.green()),
                          std::abs(qBlue(pixel) - colour.blue())});
            if (solid && distance > 6) {
                ++coverage.otherColour;
            }
        }
    }
    return coverage;
}

} // namespace

TEST(OrvikWordmark, DrawsTheNameInOneColour) {
    OrvikWordmark mark(22, QColor(200, 40, 30));
    EXPECT_EQ(mark.text(), QStringLiteral("orvik."));
    const Coverage coverage = coverageOf(mark);
    EXPECT_GT(coverage.inked, 50);
    EXPECT_EQ(coverage.otherColour, 0);
}

TEST(OrvikWordmark, ScalesLettersAndDotTogether) {
    OrvikWordmark small(12, Qt::black);
    OrvikWordmark large(36, Qt::black);
    EXPECT_GT(large.sizeHint().width(), 2 * small.sizeHint().width());
    EXPECT_GT(large.sizeHint().height(), 2 * small.sizeHint().height());
    // Three times the point size covers about nine times the area, so a factor of 4 leaves room
    // for edge pixels.
    EXPECT_GT(coverageOf(large).inked, 4 * coverageOf(small).inked);
    EXPECT_TRUE(large.markFont().bold());
    EXPECT_EQ(large.markFont().letterSpacing(), -0.5);
}

TEST(OrvikWordmark, RecolouringRedrawsTheWholeMark) {
    OrvikWordmark mark(24, Qt::black);
    // A part left in the old black would be 220 levels off in blue and be counted.
    mark.setColor(QColor(20, 120, 220));
    const Coverage coverage = coverageOf(mark);
    EXPECT_GT(coverage.inked, 50);
    EXPECT_EQ(coverage.otherColour, 0);
}

// The spoken name is capitalised and has no full stop, unlike the drawn text, and must survive
// later changes of size and colour.
TEST(OrvikWordmark, ScreenReadersHearTheName) {
    OrvikWordmark mark(40, Qt::white);
    EXPECT_EQ(mark.accessibleName(), QStringLiteral("Orvik"));
    mark.setPointSize(10);
    mark.setColor(Qt::red);
    EXPECT_EQ(mark.accessibleName(), QStringLiteral("Orvik"));
}
