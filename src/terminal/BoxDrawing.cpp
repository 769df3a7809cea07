/*
 * Draws box and block characters as shapes fitted to the cell, so that lines in neighbouring cells
 * meet. A caller asks covers() first and then draw(), which sends a block element to drawBlock()
 * and looks up the others in kArms: an entry of digits goes to drawLines(), a letter to the arc or
 * diagonal routine. Straight lines and blocks are filled as integer rectangles, while arcs and
 * diagonals are stroked with antialiasing.
 */
#include "terminal/BoxDrawing.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace korvane::BoxDrawing {

namespace {

// Code points up to kLastLine index kArms, which has one entry for each of the 128; those after
// it, up to kLast, have no entry.
constexpr char32_t kFirst = 0x2500;
constexpr char32_t kLastLine = 0x257F;
constexpr char32_t kLast = 0x259F;

// The weight of each arm, up, right, down and left, for U+2500 to U+257F:
// 0 none, 1 light, 2 heavy, 3 double. Arcs and diagonals ("a", "d") are
// drawn apart; dashed lines carry their arms and their dash count.
constexpr const char *kArms[] = {
    "0101", "0202", "1010", "2020", "0101", "0202", "1010", "2020", // 2500
    "0101", "0202", "1010", "2020", "0110", "0210", "0120", "0220", // 2508
    "0011", "0012", "0021", "0022", "1100", "1200", "2100", "2200", // 2510
    "1001", "1002", "2001", "2002", "1110", "1210", "2110", "1120", // 2518
    "2120", "2210", "1220", "2220", "1011", "1012", "2011", "1021", // 2520
    "2021", "2012", "1022", "2022", "0111", "0112", "0211", "0212", // 2528
    "0121", "0122", "0221", "0222", "1101", "1102", "1201", "1202", // 2530
    "2101", "2102", "2201", "2202", "1111", "1112", "1211", "1212", // 2538
    "2111", "1121", "2121", "2112", "2211", "1122", "1221", "2212", // 2540
    "1222", "2122", "2221", "2222", "0101", "0202", "1010", "2020", // 2548
    "0303", "3030", "0310", "0130", "0330", "0013", "0031", "0033", // 2550
    "1300", "3100", "3300", "1003", "3001", "3003", "1310", "3130", // 2558
    "3330", "1013", "3031", "3033", "0313", "0131", "0333", "1303", // 2560
    "3101", "3303", "1313", "3131", "3333", "a",    "a",    "a",    // 2568
    "a",    "d",    "d",    "d",    "0001", "1000", "0100", "0010", // 2570
    "0002", "2000", "0200", "0020", "0201", "1020", "0102", "2010", // 2578
};

// Gives 0 for a solid line, which is how drawLines() tells the two kinds apart.
int dashesOf(char32_t c) {
    if (c >= 0x2504 && c <= 0x2507) {
        return 3;
    }
    if (c >= 0x2508 && c <= 0x250B) {
        return 4;
    }
    if (c >= 0x254C && c <= 0x254F) {
        return 2;
    }
    return 0;
}

// A stretch [from, to) cut into `dashes` dashes with gaps between them.
void fillDashed(QPainter &painter, bool horizontal, int from, int to, int across, int thickness, int dashes,
                const QColor &color) {
    const int length = to - from;
    for (int i = 0; i < dashes; ++i) {
        // Each dash fills the first half of its share, and the gap after the last one carries the
        // rhythm into the next cell. A length of 12 with 3 dashes gives 0 to 2, 4 to 6 and 8 to
        // 10. In a tiny cell a dash is still one pixel long.
        const int start = from + length * i / dashes;
        const int end = from + length * (2 * i + 1) / (2 * dashes);
        if (horizontal) {
            painter.fillRect(QRect(start, across, std::max(end - start, 1), thickness), color);
        } else {
            painter.fillRect(QRect(across, start, thickness, std::max(end - start, 1)), color);
        }
    }
}

// Needs an entry of four digits; the one-letter entries for arcs and diagonals must not get here.
void drawLines(QPainter &painter, char32_t c, const QRect &cell, const QColor &color, int light) {
    const char *arms = kArms[c - kFirst];
    const int heavy = light * 2;
    const int left = cell.left();
    const int top = cell.top();
    // One past the last pixel, unlike QRect::right() and bottom(), so that end minus start is the
    // length.
    const int right = cell.left() + cell.width();
    const int bottom = cell.top() + cell.height();
    const int midX = left + cell.width() / 2;
    const int midY = top + cell.height() / 2;
    const auto weight = [&](int arm) { return arms[arm] - '0'; };
    const auto thickness = [&](int w) { return w == 2 ? heavy : light; };
    const int dashes = dashesOf(c);
    for (int arm = 0; arm < 4; ++arm) {
        const int w = weight(arm);
        if (w == 0) {
            continue;
        }
        const bool horizontal = arm == 1 || arm == 3;
        const int middle = horizontal ? midY : midX;
        if (dashes > 0) {
            // A dashed line runs across the whole cell.
            const int t = thickness(w);
            fillDashed(painter, horizontal, horizontal ? left : top, horizontal ? right : bottom, middle - t / 2, t,
                       dashes, color);
            continue;
        }
        // Arms up and left run from the cell's edge to the joint, the others
        // from the joint to the edge. The joint is where the arms across
        // this one lie: a line of an arm stops at the nearer line of a double
        // arm across it on its own side, else runs to the farther one.
        const bool fromStart = arm == 0 || arm == 3;
        const int center = horizontal ? midX : midY;
        // The arms lying across this one: up and down for a horizontal arm, left and right for a
        // vertical one. The minus side is the one with smaller coordinates.
        const int minusSide = horizontal ? 0 : 3;
        const int plusSide = horizontal ? 2 : 1;
        const int across = std::max(weight(minusSide), weight(plusSide));
        const auto jointFor = [&](int side) {
            if (across == 3) {
                // In U+2554, "0330", the right arm's upper line has no arm on its side, so it
                // starts at the farther line of the down arm, center - 2 * light; its lower line
                // has the down arm on its side and starts at the nearer one, center + light. That
                // gives an outer and an inner corner.
                const bool near = w != 3 || weight(side) == 3;
                const int offset = near ? light : -2 * light;
                return fromStart ? center - offset : center + offset;
            }
            if (across > 0) {
                const int t = thickness(across);
                return fromStart ? center - t / 2 + t : center - t / 2;
            }
            // With nothing across, two opposite arms meet exactly here, even when their weights
            // differ.
            return center;
        };
        const auto stroke = [&](int position, int t, int side) {
            const int joint = jointFor(side);
            const int from = fromStart ? (horizontal ? left : top) : joint;
            const int to = fromStart ? joint : (horizontal ? right : bottom);
            // In a very low cell the joint can lie beyond the edge: at 16 wide and 2 high, light
            // is 2 and midY is 1 below the top, so a joint at center + light falls outside and
            // there is nothing to fill.
            if (to <= from) {
                return;
            }
            if (horizontal) {
                painter.fillRect(QRect(from, position, to - from, t), color);
            } else {
                painter.fillRect(QRect(position, from, t, to - from), color);
            }
        };
        if (w == 3) {
            // Two light lines with a gap between them.
            stroke(middle - 2 * light, light, minusSide);
            stroke(middle + light, light, plusSide);
        } else {
            const int t = thickness(w);
            // The side makes no difference for a single line, since jointFor() looks at it only
            // when the arm is double.
            stroke(middle - t / 2, t, minusSide);
        }
    }
}

void drawArc(QPainter &painter, char32_t c, const QRect &cell, const QColor &color, int light) {
    const qreal left = cell.left();
    const qreal top = cell.top();
    const qreal right = cell.left() + cell.width();
    const qreal bottom = cell.top() + cell.height();
    // Puts the pen's centre where drawLines() has the middle of its line: at light 1 that line
    // fills midX to midX + 1, so its centre is half a pixel on; at light 2 it lies evenly around
    // midX.
    const qreal midX = left + cell.width() / 2 + (light % 2 ? 0.5 : 0.0);
    const qreal midY = top + cell.height() / 2 + (light % 2 ? 0.5 : 0.0);
    // The shorter side limits the curve. In a cell of 8 by 16 the radius is 4, and a straight
    // piece covers the rest of the vertical arm.
    const qreal radius = std::min(cell.width(), cell.height()) / 2.0;
    // Each corner: the edge the horizontal arm leaves by, the edge the
    // vertical arm leaves by.
    const bool toRight = c == 0x256D || c == 0x2570;
    const bool toBottom = c == 0x256D || c == 0x256E;
    const qreal horizontalEnd = toRight ? right : left;
    const qreal verticalEnd = toBottom ? bottom : top;
    const qreal sx = toRight ? 1 : -1;
    const qreal sy = toBottom ? 1 : -1;
    QPainterPath path;
    path.moveTo(horizontalEnd, midY);
    path.lineTo(midX + sx * radius, midY);
    // With the control point where the two arms would cross, the curve leaves each arm in that
    // arm's own direction, without a kink.
    path.quadTo(midX, midY, midX, midY + sy * radius);
    path.lineTo(midX, verticalEnd);
    // Restored at the end, so the antialiasing and the pen do not carry over to what the caller
    // paints next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, light, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawPath(path);
    painter.restore();
}

void drawDiagonal(QPainter &painter, char32_t c, const QRect &cell, const QColor &color, int light) {
    // The corners of a QRectF are the cell's outer edges, so diagonals in cells that touch at a
    // corner meet there.
    const QRectF area(cell);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, light, Qt::SolidLine, Qt::FlatCap));
    if (c == 0x2571 || c == 0x2573) {
        painter.drawLine(area.topRight(), area.bottomLeft());
    }
    if (c == 0x2572 || c == 0x2573) {
        painter.drawLine(area.topLeft(), area.bottomRight());
    }
    painter.restore();
}

void drawBlock(QPainter &painter, char32_t c, const QRect &cell, const QColor &color) {
    const int w = cell.width();
    const int h = cell.height();
    const int x = cell.left();
    const int y = cell.top();
    // The same rounded height sets both the top and the size, so the block always ends on the
    // cell's lower edge: at h 20 and n 3 it is 7 high and starts 13 down.
    const auto eighthsFromBottom = [&](int n) { return QRect(x, y + h - h * n / 8, w, h * n / 8); };
    const auto eighthsFromLeft = [&](int n) { return QRect(x, y, w * n / 8, h); };
    if (c == 0x2580) {
        painter.fillRect(QRect(x, y, w, h / 2), color);
    } else if (c >= 0x2581 && c <= 0x2588) {
        painter.fillRect(eighthsFromBottom(int(c - 0x2580)), color);
    } else if (c >= 0x2589 && c <= 0x258F) {
        // These code points run from wide to narrow: U+2589 gives 7 eighths and U+258F gives 1.
        painter.fillRect(eighthsFromLeft(int(0x2590 - c)), color);
    } else if (c == 0x2590) {
        // Takes the odd column, so it joins the left half without a gap: a width of 9 splits into
        // 4 and 5.
        painter.fillRect(QRect(x + w / 2, y, w - w / 2, h), color);
    } else if (c >= 0x2591 && c <= 0x2593) {
        QColor shade = color;
        // A quarter, a half or three quarters of the opacity the colour already has.
        shade.setAlphaF(color.alphaF() * int(c - 0x2590) / 4.0);
        painter.fillRect(cell, shade);
    } else if (c == 0x2594) {
        // An eighth of a cell under 8 pixels would round to nothing, so at least one pixel is
        // drawn.
        painter.fillRect(QRect(x, y, w, std::max(h / 8, 1)), color);
    } else if (c == 0x2595) {
        painter.fillRect(QRect(x + w - std::max(w / 8, 1), y, std::max(w / 8, 1), h), color);
    } else {
        // Quadrants: upper left 1, upper right 2, lower left 4, lower right 8.
        static constexpr int kQuadrants[] = {4, 8, 1, 1 | 4 | 8, 1 | 8, 1 | 2 | 4, 1 | 2 | 8, 2, 2 | 4, 2 | 4 | 8};
        // Only U+2596 to U+259F are left here, one for each of the ten entries.
        const int quadrants = kQuadrants[c - 0x2596];
        const int halfW = w / 2;
        const int halfH = h / 2;
        if (quadrants & 1) {
            painter.fillRect(QRect(x, y, halfW, halfH), color);
        }
        if (quadrants & 2) {
            // The right and lower quadrants take the odd pixel, so that neighbouring ones meet.
            painter.fillRect(QRect(x + halfW, y, w - halfW, halfH), color);
        }
        if (quadrants & 4) {
            painter.fillRect(QRect(x, y + halfH, halfW, h - halfH), color);
        }
        if (quadrants & 8) {
            painter.fillRect(QRect(x + halfW, y + halfH, w - halfW, h - halfH), color);
        }
    }
}

} // namespace

bool covers(char32_t codepoint) {
    return codepoint >= kFirst && codepoint <= kLast;
}

// The code point must be one that covers() accepts; there is no check here, and another value
// would index past a table.
void draw(QPainter &painter, char32_t codepoint, const QRect &cell, const QColor &color) {
    if (codepoint > kLastLine) {
        drawBlock(painter, codepoint, cell, color);
        return;
    }
    // A light line is about an eighth of the cell's width, at least a pixel.
    const int light = std::max(1, (cell.width() + 4) / 8);
    switch (kArms[codepoint - kFirst][0]) {
    case 'a':
        drawArc(painter, codepoint, cell, color, light);
        break;
    case 'd':
        drawDiagonal(painter, codepoint, cell, color, light);
        break;
    default:
        drawLines(painter, codepoint, cell, color, light);
        break;
    }
}

} // namespace korvane::BoxDrawing
