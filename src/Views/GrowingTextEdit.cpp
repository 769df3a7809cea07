/*
 * Fits a text editor's height to its content, in whole lines. Changes of text, size, font or
 * wanted height all end in fitHeight, which counts the wrapped lines, clamps them between the two
 * limits and fixes the height from linePitch. Focus changes are passed on as a signal after the
 * base class has handled them.
 */
#include "Views/GrowingTextEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QFocusEvent>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace korvane {

// A maximum below the minimum is raised to it, so 4 and 2 become 4 and 4; std::clamp in fitHeight
// requires ordered limits.
GrowingTextEdit::GrowingTextEdit(int minLines, int maxLines, QWidget *parent)
    : QPlainTextEdit(parent), minLines_(minLines), maxLines_(std::max(minLines, maxLines)) {
    setFrameShape(QFrame::NoFrame);
    setBackgroundVisible(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    document()->setDocumentMargin(0);
    setTabChangesFocus(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QPlainTextEdit::textChanged, this, &GrowingTextEdit::fitHeight);
    fitHeight();
}

void GrowingTextEdit::setLinesForHeight(int height) {
    heightForLines_ = height;
    fitHeight();
}

qreal GrowingTextEdit::linePitch() const {
    // A line as the editor's layout sets it, its leading included, which
    // rounds up where the font's own line spacing rounds to the nearest.
    QTextLayout layout(QStringLiteral("Xg"), font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLeadingIncluded(true);
    line.setLineWidth(1000);
    layout.endLayout();
    qreal pitch = line.height();
    // Negative leading is rounded towards zero before it is added: -1.5 takes 1 off the pitch.
    if (line.leading() < 0) {
        pitch += std::ceil(line.leading());
    }
    return std::max<qreal>(1, pitch);
}

void GrowingTextEdit::fitHeight() {
    const qreal pitch = linePitch();
    if (heightForLines_ > 0) {
        // A wanted height replaces both limits, anew for each font: 50 pixels at a pitch of 17
        // give 2.94, so 3 lines.
        minLines_ = maxLines_ = std::max(1, int(std::lround(heightForLines_ / pitch)));
    }
    // Visual lines, wrapped ones included, as the layout has them now.
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        lines += std::max(1, block.lineCount());
    }
    const int shown = std::clamp(lines, minLines_, maxLines_);
    const int height = int(std::ceil(pitch * shown)) + contentsMargins().top() + contentsMargins().bottom();
    setFixedHeight(height);
    setVerticalScrollBarPolicy(lines > maxLines_ ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void GrowingTextEdit::focusInEvent(QFocusEvent *event) {
    QPlainTextEdit::focusInEvent(event);
    emit focusChanged(true);
}

void GrowingTextEdit::focusOutEvent(QFocusEvent *event) {
    QPlainTextEdit::focusOutEvent(event);
    emit focusChanged(false);
}

void GrowingTextEdit::resizeEvent(QResizeEvent *event) {
    QPlainTextEdit::resizeEvent(event);
    // A new width can change the wrapping. Fixing an unchanged height causes no further resize, so
    // this does not go round endlessly.
    fitHeight();
}

void GrowingTextEdit::changeEvent(QEvent *event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        fitHeight();
    }
}

} // namespace korvane
