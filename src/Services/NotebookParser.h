#pragma once

#include "Services/NotebookCell.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace korvane {

// Cuts a shell's output into command cells from the shell-integration markers
// around each prompt and command. Streaming: fed every decoded chunk in order;
// a chunk may split an escape sequence anywhere. Full-screen programs' screens
// are left out, and the cell list is bounded.
class NotebookParser {
public:
    static constexpr qsizetype kMaxCells = 500;
    static constexpr qsizetype kOutputByteLimit = 131072;
    static constexpr qsizetype kOutputKeptCharacters = 65536;
    // A running command's output may grow this far past the limit before it
    // is cut, so each cut is paid for by as much new output as it keeps; the
    // output of a command that ended is cut exactly.
    static constexpr qsizetype kOutputCutSlack = 3 * kOutputByteLimit;

    void feed(QStringView text);
    const QList<NotebookCell> &cells() const { return cells_; }

    // Removes the lone "%" lines a shell prints after output without a newline.
    static QString dropPartialLineMarkers(const QString &text);
    static QString trimTrailingBlankLines(const QString &text);
    // True for agent tools, editors, pagers, REPLs and other full-screen programs.
    static bool isInteractiveCommand(QStringView command);
    // True when `sequence` ends with `final` and switches the alternate screen.
    static bool isAltScreenEnter(QStringView sequence, QChar final);

private:
    // Text scanned since the last marker waits in `pending_` (a scratch area
    // as large as the chunk) until a marker hands it to the open cell, or a
    // return from the alternate screen throws it away.
    void flushCollected();
    // Keeps the open cell's last kOutputKeptCharacters characters when its
    // output is over `bytes` long in UTF-8.
    void cutOutputPast(qsizetype bytes);
    void discardCollected();
    void handleMarker(QStringView payload);
    void openCell(const QString &command);
    void closeCell(std::optional<int> exitCode);
    void enterAltScreen();
    bool collecting() const { return openIndex_.has_value() && !inAltScreen_ && !inCommandInput_; }

    QList<NotebookCell> cells_;
    int nextID_ = 0;
    std::optional<qsizetype> openIndex_;
    QString pendingCommand_;
    bool inCommandInput_ = false;
    QString carry_;
    bool inAltScreen_ = false;

    QString pending_;
    char16_t *pendingOut_ = nullptr;
    qsizetype pendingLength_ = 0;
    // UTF-8 size of the open cell's output up to `countedLength_` units.
    qsizetype countedLength_ = 0;
    qsizetype countedBytes_ = 0;
    qsizetype cutAtBytes_ = kOutputByteLimit + kOutputCutSlack;
    QString scratch_;
};

} // namespace korvane
