#pragma once

class QWidget;

namespace korvane {

// Makes `widget` one element for assistive technology: it is spoken by its
// accessible name (and its description as the hint) and its child widgets
// are not offered at all, as a row of figures read as one sentence. A button
// keeps its button role and press action. The selected state is read from
// the widget's "accessibleSelected" property, which the owner keeps.
void makeSingleAccessibleElement(QWidget *widget);

inline constexpr const char *kAccessibleSelectedProperty = "accessibleSelected";

} // namespace korvane
