#pragma once

class QLayout;

namespace korvane {

// Keeps the ends of a bar along a card's top edge clear of the controls a
// split lays over the card's top corners: the bar's side padding grows to
// `inset` while there are such controls (0 when there are none), so the
// bar's own first and last controls stay visible and take their clicks.
void insetRowEnds(QLayout &row, int sidePadding, int inset);

} // namespace korvane
