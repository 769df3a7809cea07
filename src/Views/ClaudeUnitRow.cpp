/*
 * Lays out a pressable row with a chevron, a state dot, a fixed name and a badge, and colours it
 * for a scheme. The children are created with invalid placeholder colours, and the constructor
 * ends by calling setColorScheme(), which gives each its real one. Later scheme changes go through
 * the same method, so the colours are chosen in one place.
 */
#include "Views/ClaudeUnitRow.h"

#include "Views/CapsuleBadge.h"
#include "Views/CardColors.h"
#include "Views/ColorOpacity.h"
#include "Views/StateDot.h"
#include "Views/SymbolLabel.h"
#include "Views/Theme.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QHBoxLayout>
#include <QLabel>

namespace korvane {

ClaudeUnitRow::ClaudeUnitRow(ColorScheme scheme, QWidget *parent)
    : RowButton(QColor(), 8, parent), m_chevron(new SymbolLabel(QStringLiteral("chevron.down"), 9, QColor(), this)),
      m_dot(new StateDot(7, QColor(), this)),
      m_name(WidgetColors::label(QStringLiteral("claude"), UIFont::monospaced(12, QFont::Medium), QColor(), this)),
      m_live(new CapsuleBadge(QStringLiteral("live"), CapsuleBadge::tag(QColor()), false, this)) {
    setObjectName(QStringLiteral("claudeUnitRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 7, 10, 7);
    row->setSpacing(8);
    m_chevron->setFixedWidth(12);
    row->addWidget(m_chevron);
    row->addWidget(m_dot);
    // Lets a press on the name fall through to the row, which is the button.
    m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_name);
    row->addWidget(m_live);
    // Takes up the spare width, so the items stay together at the left.
    row->addStretch(1);
    row->addSpacing(6);
    setColorScheme(scheme);
}

void ClaudeUnitRow::setColorScheme(ColorScheme scheme) {
    const Theme theme(scheme);
    setFill(withOpacity(theme.color(ThemeColor::primary), 0.05));
    m_chevron->setTint(theme.color(ThemeColor::secondaryLabel));
    m_dot->setColor(theme.color(ThemeColor::green));
    WidgetColors::setInk(m_name, CardColors::primaryText(scheme));
    // The badge gets a whole new tag style, as its colours come from the tint passed in.
    m_live->setStyle(CapsuleBadge::tag(theme.color(ThemeColor::pink)));
}

} // namespace korvane
