#pragma once

#include <QString>

#include <optional>

namespace korvane {

// What a shell accepts as quoting. Bash and zsh read $'…' words, whose
// backslash escapes can spell any byte; a plain POSIX shell has only single
// quotes, which must hold every character literally. Fish reads a backslash
// before a quote or before another backslash inside single quotes as an
// escape, so those two characters are escaped there. Any other shell may
// read single quotes its own way (the csh family expands "!" in them):
// nothing is quoted for it.
enum class ShellDialect { Posix, BashOrZsh, Fish, Unsupported };

// The dialect of the shell at `shellPath`, judged by its file name: a name
// containing "zsh" or "bash" as the shell integration does, "fish", or one
// of the shells known to read POSIX single quotes exactly; anything else is
// Unsupported.
ShellDialect shellDialectOf(const QString &shellPath);

// Quotes text as one word for a shell, so the shell reads back exactly the
// text. The result never holds a C0 control, DEL or a C1 control: a line
// editor acts on those as keys before the shell parses any quotes, so they
// may not be typed even inside quotes. Text without such characters is put
// inside single quotes, each single quote written as '\''. Otherwise, for
// bash and zsh, the word is written as $'…' with each of them (and each
// kept byte of a name that is not UTF-8, see utf8::decodeKeepingBytes) as
// \xNN escapes of its bytes. For fish the single-quoted word has each
// backslash and quote escaped with a backslash. Nothing when the text cannot
// be quoted safely: it holds a NUL, needs escapes a POSIX shell or fish does
// not have, or the shell is Unsupported.
std::optional<QString> shellQuote(const QString &text, ShellDialect dialect = ShellDialect::Posix);

} // namespace korvane
