#include "Views/ApplicationStyle.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

namespace korvane {

void applyApplicationStyle(const Theme &theme) {
    if (QApplication::style() == nullptr ||
        QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }
    QApplication::setPalette(theme.palette());
    // One look for every scroll bar: a thin rounded thumb in the text colour,
    // no track and no arrow buttons.
    const QColor thumb = theme.color(ThemeColor::primary);
    const auto rgba = [&thumb](qreal alpha) {
        return QStringLiteral("rgba(%1, %2, %3, %4)").arg(thumb.red()).arg(thumb.green()).arg(thumb.blue()).arg(alpha);
    };
    qApp->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 1px; }"
                       "QScrollBar:horizontal { background: transparent; height: 8px; margin: 1px 2px; }"
                       "QScrollBar::handle { background: %1; border-radius: 3px; }"
                       "QScrollBar::handle:hover { background: %2; }"
                       "QScrollBar::handle:vertical { min-height: 24px; }"
                       "QScrollBar::handle:horizontal { min-width: 24px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
            .arg(rgba(0.25), rgba(0.4)));
}

} // namespace korvane
