#pragma once

#include <QByteArray>
#include <QString>

namespace korvane {

// What a paste may put into a terminal. Pasted text is text: escape and
// other control bytes are removed, so a paste can neither end a bracketed
// paste early (an embedded ESC [ 2 0 1 ~) nor smuggle key sequences or
// terminal commands to the program. Line ends become carriage returns, as a
// typed Return would be; tabs stay.
namespace TerminalPaste {

QByteArray sanitized(const QString &text);

} // namespace TerminalPaste

} // namespace korvane
