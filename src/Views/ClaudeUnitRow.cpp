#include "Views/ClaudeUnitRow.h"

#include "Views/CapsuleBadge.h"
#include "Views/CardColors.h"
#include "Views/StateDot.h"
#include "Views/SymbolLabel.h"
#include "Views/Theme.h"
#include "Views/UIFont.h"

#include <QHBoxLayout>
#include <QLabel>

namespace korvane {

ClaudeUnitRow::ClaudeUnitRow(ColorScheme scheme, QWidget *parent)
    : RowButton(CardColors::faded(Theme(scheme).color(ThemeColor::primary), 0.05), 8, parent) {
    setObjectName(QStringLiteral("claudeUnitRow"));
    const Theme theme(scheme);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 7, 10, 7);
    row->setSpacing(8);
    auto *chevron = new SymbolLabel(QStringLiteral("chevron.down"), 9, theme.color(ThemeColor::secondaryLabel), this);
    chevron->setFixedWidth(12);
    row->addWidget(chevron);
    row->addWidget(new StateDot(7, theme.color(ThemeColor::green), this));
    auto *name = new QLabel(QStringLiteral("claude"), this);
    name->setFont(UIFont::monospaced(12, QFont::Medium));
    QPalette ink = name->palette();
    ink.setColor(QPalette::WindowText, CardColors::primaryText(scheme));
    name->setPalette(ink);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(name);
    CapsuleBadge::Style live;
    live.font = UIFont::system(9, QFont::Bold);
    live.ink = theme.color(ThemeColor::pink);
    live.fill = CardColors::faded(theme.color(ThemeColor::pink), 0.15);
    live.paddingH = 5;
    live.paddingV = 1;
    row->addWidget(new CapsuleBadge(QStringLiteral("live"), live, false, this));
    row->addStretch(1);
    row->addSpacing(6);
}

} // namespace korvane
