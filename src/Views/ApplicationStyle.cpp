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
}

} // namespace korvane
