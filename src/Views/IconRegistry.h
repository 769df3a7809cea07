#pragma once

#include "Views/Theme.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

namespace korvane {

// Symbol icons by name. Screens and stored records name icons the way the
// design does ("sparkles", "chevron.left", …); each name maps to an SVG
// embedded at build time (src/Views/icons/icon-map.txt). A name that is not
// in the map draws the fallback icon, so an odd value in the preferences
// never leaves a hole in the interface.
class IconRegistry {
public:
    static bool contains(const QString &symbol);
    static QStringList symbolNames();

    // The resource path of the SVG drawn for the symbol; the fallback's path
    // for an unknown name.
    static QString resourcePath(const QString &symbol);
    static QString fallbackPath();

    // The symbol rendered into `size` (logical pixels, aspect kept, centred)
    // in one colour: every drawn pixel takes `tint`, keeping its coverage.
    static QPixmap pixmap(const QString &symbol, QSize size, const QColor &tint, qreal devicePixelRatio = 1.0);

    // An icon drawn at whatever size a widget asks for, in `tint`; faded when
    // the widget is disabled.
    static QIcon icon(const QString &symbol, const QColor &tint);
    // The same in the theme's label colour, the usual ink of symbols.
    static QIcon icon(const QString &symbol, const Theme &theme);
};

} // namespace korvane
