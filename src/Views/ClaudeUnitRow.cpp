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
    : RowButton(withOpacity(Theme(scheme).color(ThemeColor::primary), 0.05), 8, parent) {
    setObjectName(QStringLiteral("claudeUnitRow"));
    const Theme theme(scheme);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 7, 10, 7);
    row->setSpacing(8);
    auto *chevron = new SymbolLabel(QStringLiteral("chevron.down"), 9, theme.color(ThemeColor::secondaryLabel), this);
    chevron->setFixedWidth(12);
    row->addWidget(chevron);
    row->addWidget(new StateDot(7, theme.color(ThemeColor::green), this));
    auto *name = WidgetColors::label(QStringLiteral("claude"), UIFont::monospaced(12, QFont::Medium),
                                     CardColors::primaryText(scheme), this);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(name);
    row->addWidget(
        new CapsuleBadge(QStringLiteral("live"), CapsuleBadge::tag(theme.color(ThemeColor::pink)), false, this));
    row->addStretch(1);
    row->addSpacing(6);
}

} // namespace korvane
