#include "Views/TerminalFont.h"

#include <QFontDatabase>

#include <cmath>

namespace korvane::TerminalFont {

const QStringList &preferredFamilies() {
    static const QStringList families{QStringLiteral("JetBrains Mono"), QStringLiteral("MonoLisa"),
                                      QStringLiteral("Menlo")};
    return families;
}

QFont best(qreal size) {
    // The design's sizes are logical pixels, as every interface font's, so
    // the terminal keeps the card's proportions at any dots per inch.
    const int pixels = std::max(1, static_cast<int>(std::lround(size)));
    for (const QString &family : preferredFamilies()) {
        if (QFontDatabase::hasFamily(family)) {
            QFont font(family);
            font.setPixelSize(pixels);
            font.setStyleHint(QFont::Monospace);
            return font;
        }
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixels);
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace korvane::TerminalFont
