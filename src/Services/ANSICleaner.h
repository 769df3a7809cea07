#pragma once

#include <QString>
#include <QStringView>

namespace korvane {

// Turns raw shell output into readable text: keeps colour and style
// sequences, drops every other control sequence, the shell's prompt and the
// typed command line (between the prompt-start and command-start markers),
// other control characters and the lone "%" lines a shell prints after output
// that did not end in a newline. Keep one instance for the whole stream: an
// escape sequence or a line cut by a chunk boundary is completed by the next
// chunk, so cleaning a stream in pieces gives the same text as cleaning it
// whole. (A cleaner made for a single chunk would lose what it held back.)
class ANSICleaner {
public:
    // The readable text of the chunk. A line that may still turn out to be a
    // lone "%" (blanks and at most one "%" so far), and the line feed before
    // it, are held back until the line is decided.
    QString feed(QStringView text);

    // The text still held back, decided as if the stream ended here (a lone
    // "%" line is dropped with the line feed before it, a waiting line feed
    // or blank line is given out), after which the cleaner starts over. For
    // a cleaner used on one piece of output only.
    QString finish();

    // Removes every line that is exactly "%" once spaces and tabs are trimmed.
    static QString dropZshPartialLineMarkers(const QString &text);

private:
    // Drops lone "%" lines from the escape-free text, line by line across chunks.
    QString dropMarkLines(QStringView text);

    QString carry_;
    bool inPromptRegion_ = false;
    QString scratch_;

    // State of the line being cut out of the stream.
    QString heldLine_;      // the current line while it may still be a lone "%"
    bool lineKept_ = false; // the current line is decided and being copied
    bool heldLineHasMark_ = false;
    bool keptAnyLine_ = false; // a line feed goes before the next kept line
};

} // namespace korvane
