#pragma once

#include "Models/Motion.h"

class QWidget;

namespace korvane {

// Brings `widget`, just filled with new content, in from transparent over
// `motion`; a spring's overshoot is held at full opacity. A fade already
// running on it starts again. Immediate motion shows it at once.
void fadeIn(QWidget &widget, const Motion &motion);

} // namespace korvane
