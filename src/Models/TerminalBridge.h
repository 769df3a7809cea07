#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace korvane {

// One terminal session's connection to its shell.
class TerminalBridge {
public:
    // The last non-empty window title (OSC 0, 1 or 2) completed within the
    // chunk, trimmed; none when the chunk sets none. A title cut by a chunk
    // boundary, or longer than 511 scalars, is not found.
    static std::optional<QString> parseOSCTitle(QStringView text);

    // Removes every complete control sequence (ESC "[" ... final byte), not
    // only colours. An unfinished sequence at the end stays as text.
    static QString stripSGR(const QString &text);
};

} // namespace korvane
