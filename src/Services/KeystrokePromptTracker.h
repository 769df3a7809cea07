#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace korvane {

// Rebuilds, byte by byte, the line typed into a terminal, so a line submitted
// with Enter can be recorded although it never passed the command bar. Cursor
// and function keys and the brackets of a bracketed paste are skipped; the
// pasted text counts as typed.
class KeystrokePromptTracker {
public:
    static constexpr qsizetype kMaxLineCharacters = 4000;

    // The submitted line when this byte submits a non-empty line.
    std::optional<QString> feedByte(unsigned char byte);

    // Removes trailing spaces and the word before them.
    static QString deletingLastWord(const QString &text);

private:
    void flushPendingText(bool replacingInvalid);
    // Cuts the line to its last characters. Appending and then cutting gives
    // the same as cutting after every append, so the cut waits until the line
    // is edited, submitted or has grown well past the limit.
    void enforceLineLimit();

    QString line_;
    bool inEscape_ = false;
    int escLength_ = 0;
    QByteArray pendingUTF8_;
};

} // namespace korvane
