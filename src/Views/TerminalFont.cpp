#include "Views/TerminalFont.h"

#include <QFontDatabase>

namespace korvane::TerminalFont {

const QStringList &preferredFamilies() {
    static const QStringList families{QStringLiteral("JetBrains Mono"), QStringLiteral("MonoLisa"),
                                      QStringLiteral("Menlo")};
    return families;
}

QFont best(qreal size) {
    const qreal points = std::max<qreal>(1, size);
    for (const QString &family : preferredFamilies()) {
        if (QFontDatabase::hasFamily(family)) {
            QFont font(family);
            font.setPointSizeF(points);
            font.setStyleHint(QFont::Monospace);
            return font;
        }
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(points);
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace korvane::TerminalFont
