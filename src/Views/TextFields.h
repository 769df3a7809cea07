#pragma once

class QWidget;

namespace korvane {

// A field where the user types text of their own (a line or text edit that
// is not read-only, a spin box, an editable combo box): the keyboard is left
// there when the shown session changes, and a screen's first such field is
// where its keyboard goes.
bool isTextField(const QWidget *widget);

} // namespace korvane
