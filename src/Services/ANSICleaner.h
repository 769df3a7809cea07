#pragma once

#include <QString>
#include <QStringView>

namespace korvane {

// Turns raw shell output into readable text: keeps colour and style
// sequences, drops every other control sequence, the shell's prompt and the
// typed command line (between the prompt-start and command-start markers),
// other control characters and the lone "%" lines a shell prints after output
// that did not end in a newline. One instance per stream; an escape sequence
// cut by a chunk boundary is completed by the next chunk.
class ANSICleaner {
public:
    QString feed(QStringView text);

    // Removes every line that is exactly "%" once spaces and tabs are trimmed.
    static QString dropZshPartialLineMarkers(const QString &text);

private:
    QString carry_;
    bool inPromptRegion_ = false;
    QString scratch_;
};

} // namespace korvane
