/*
 * Two fixed colour tables, each built on the first call and then handed out by reference, so
 * callers share one read-only copy.
 */
#include "Views/TerminalPalette.h"

namespace korvane::TerminalPalette {

const std::array<QRgb, 16> &dark() {
    // Order matters: entries 0 to 7 are the normal colours and 8 to 15 their bright forms, so red
    // is 1 and bright red 9.
    static const std::array<QRgb, 16> colors{
        qRgb(42, 46, 56),    qRgb(240, 108, 108), qRgb(143, 212, 108), qRgb(235, 200, 107),
        qRgb(108, 168, 240), qRgb(196, 143, 235), qRgb(95, 201, 201),  qRgb(213, 216, 223),
        qRgb(81, 87, 102),   qRgb(255, 134, 134), qRgb(166, 226, 134), qRgb(255, 218, 133),
        qRgb(139, 190, 255), qRgb(216, 171, 255), qRgb(124, 229, 229), qRgb(242, 244, 248),
    };
    return colors;
}

const std::array<QRgb, 16> &light() {
    static const std::array<QRgb, 16> colors{
        qRgb(36, 40, 48),    qRgb(199, 58, 58),  qRgb(59, 140, 46),  qRgb(176, 132, 14),
        qRgb(44, 95, 199),   qRgb(139, 63, 199), qRgb(14, 138, 138), qRgb(80, 84, 92),
        qRgb(107, 112, 122), qRgb(212, 59, 59),  qRgb(47, 158, 36),  qRgb(194, 142, 10),
        qRgb(46, 107, 224),  qRgb(155, 69, 222), qRgb(12, 155, 155), qRgb(26, 29, 36),
    };
    return colors;
}

} // namespace korvane::TerminalPalette
