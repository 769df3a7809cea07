#pragma once

#include "Services/ColorScheme.h"
#include "Views/RowButton.h"

class QLabel;

namespace korvane {

class CapsuleBadge;
class StateDot;
class SymbolLabel;

// The title row of the live agent unit that a card in notebook mode unfolds
// over its terminal: "claude", a "live" pill and a chevron. Pressing it
// folds the unit away again.
class ClaudeUnitRow : public RowButton {
    Q_OBJECT
public:
    explicit ClaudeUnitRow(ColorScheme scheme, QWidget *parent = nullptr);

    void setColorScheme(ColorScheme scheme);

private:
    SymbolLabel *m_chevron;
    StateDot *m_dot;
    QLabel *m_name;
    CapsuleBadge *m_live;
};

} // namespace korvane
