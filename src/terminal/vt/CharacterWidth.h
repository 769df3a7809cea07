#pragma once

namespace korvane::vt {

// Cells a character takes: 0 for one that joins the character before it
// (a combining mark), 2 for a wide one, else 1. The tables follow the widths
// terminal programs of this platform assume (libvterm's, which the
// differential test holds the engine to).
int characterWidth(char32_t c);

} // namespace korvane::vt
