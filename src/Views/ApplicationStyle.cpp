#include "Views/ApplicationStyle.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

namespace korvane {

void applyApplicationStyle(const Theme &theme) {
    // Once: installing a style re-polishes every widget there is, and under
    // the style sheet below the style no longer names itself "fusion".
    static bool installed = false;
    if (!installed) {
        installed = true;
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }
    QApplication::setPalette(theme.palette());
    // One look for every scroll bar: a thin rounded thumb, no track and no
    // arrow buttons. Set once, before the screens are built: a mid grey
    // reads on both schemes, and setting an application style sheet again
    // later re-polishes every widget, some of them on their way out.
    if (qApp->styleSheet().isEmpty()) {
        qApp->setStyleSheet(
            QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 1px; }"
                           "QScrollBar:horizontal { background: transparent; height: 8px; margin: 1px 2px; }"
                           "QScrollBar::handle { background: rgba(128, 128, 128, 0.45); border-radius: 3px; }"
                           "QScrollBar::handle:hover { background: rgba(128, 128, 128, 0.7); }"
                           "QScrollBar::handle:vertical { min-height: 24px; }"
                           "QScrollBar::handle:horizontal { min-width: 24px; }"
                           "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
                           "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"));
    }
}

} // namespace korvane
