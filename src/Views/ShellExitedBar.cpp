/*
 * Builds a one-row bar with a symbol, a "Shell exited" label and a restart button pushed to the
 * far end. The bar starts no shell itself: a click on the button is passed on as restartRequested,
 * and whoever listens does the work. A change of scheme recolours the existing widgets and keeps
 * the row as it is.
 */
#include "Views/ShellExitedBar.h"

#include "Views/CardColors.h"
#include "Views/SymbolLabel.h"
#include "Views/Theme.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace korvane {

ShellExitedBar::ShellExitedBar(ColorScheme scheme, QWidget *parent)
    : QWidget(parent), m_restart(new QPushButton(QStringLiteral("Restart"), this)) {
    setObjectName(QStringLiteral("shellExitedBar"));
    const Theme theme(scheme);
    WidgetColors::setFill(this, CardColors::barFill(scheme));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(6);
    row->addWidget(
        new SymbolLabel(QStringLiteral("arrow.clockwise.circle.fill"), 11, theme.color(ThemeColor::orange), this));
    m_label = WidgetColors::label(QStringLiteral("Shell exited"), UIFont::monospaced(12),
                                  theme.color(ThemeColor::secondaryLabel), this);
    row->addWidget(m_label);
    // The stretch takes the spare width, which keeps the button at the right edge.
    row->addStretch(1);
    m_restart->setObjectName(QStringLiteral("restartButton"));
    m_restart->setToolTip(QStringLiteral("Start a new shell in this session"));
    m_restart->setFont(UIFont::system(11));
    connect(m_restart, &QPushButton::clicked, this, &ShellExitedBar::restartRequested);
    row->addWidget(m_restart);
}

// Works on m_label, so it can be called only once the constructor has built the row.
void ShellExitedBar::setColorScheme(ColorScheme scheme) {
    WidgetColors::setFill(this, CardColors::barFill(scheme));
    WidgetColors::setInk(m_label, Theme(scheme).color(ThemeColor::secondaryLabel));
}

} // namespace korvane
