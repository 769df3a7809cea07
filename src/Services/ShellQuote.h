#pragma once

#include <QString>

namespace korvane {

// Quotes text as one word for a POSIX shell (bash, zsh, sh): the text inside
// single quotes, each single quote written as '\''. Everything else, line
// breaks included, stays literal, so the shell reads back exactly the text.
QString shellQuote(const QString &text);

} // namespace korvane
