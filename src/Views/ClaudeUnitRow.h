#pragma once

#include "Services/ColorScheme.h"
#include "Views/RowButton.h"

namespace korvane {

// The title row of the live agent unit that a card in notebook mode unfolds
// over its terminal: "claude", a "live" pill and a chevron. Pressing it
// folds the unit away again.
class ClaudeUnitRow : public RowButton {
    Q_OBJECT
public:
    explicit ClaudeUnitRow(ColorScheme scheme, QWidget *parent = nullptr);
};

} // namespace korvane
