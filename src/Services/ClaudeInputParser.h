#pragma once

#include <QStringView>

namespace korvane {

// Whether an agent's input box, where the user types the next prompt, shows at
// the bottom of a terminal screen. Only the last 16 non-empty lines count.
// Two kinds of evidence: a drawn box (a corner anywhere, and a box line whose
// content starts with a prompt glyph), or a bare prompt line together with one
// of the hints the tool prints under its box.
namespace ClaudeInputParser {

bool hasInputBox(QStringView screen);

} // namespace ClaudeInputParser

} // namespace korvane
