#pragma once

#include <QString>

#include <optional>

namespace korvane {

// What a shell accepts as quoting. Bash and zsh read $'…' words, whose
// backslash escapes can spell any byte; a plain POSIX shell has only single
// quotes, which must hold every character literally.
enum class ShellDialect { Posix, BashOrZsh };

// The dialect of the shell at `shellPath`, judged by its file name as the
// shell integration does: a name containing "zsh" or "bash".
ShellDialect shellDialectOf(const QString &shellPath);

// Quotes text as one word for a shell, so the shell reads back exactly the
// text. The result never holds a C0 control, DEL or a C1 control: a line
// editor acts on those as keys before the shell parses any quotes, so they
// may not be typed even inside quotes. Text without such characters is put
// inside single quotes, each single quote written as '\''. Otherwise, for
// bash and zsh, the word is written as $'…' with each of them (and each
// kept byte of a name that is not UTF-8, see utf8::decodeKeepingBytes) as
// \xNN escapes of its bytes. Nothing when the text cannot be quoted safely:
// it holds a NUL, or needs escapes a POSIX shell does not have.
std::optional<QString> shellQuote(const QString &text, ShellDialect dialect = ShellDialect::Posix);

} // namespace korvane
