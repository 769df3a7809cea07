#pragma once

#include "Models/ClickAction.h"

namespace korvane::ClickSynthesizer {

// Whether a proposed click can be performed at all: a label that is not
// blank (line breaks count as text) and a position inside the window, both
// edges included.
bool isExecutable(const ClickAction &action);

} // namespace korvane::ClickSynthesizer
