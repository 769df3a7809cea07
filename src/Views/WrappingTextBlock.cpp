/*
 * Shows read-only text and tells the layout how high it must be at a given width, so that no
 * scroll bar is needed. The height is measured on the live document, and a change of width makes
 * the layout ask again.
 */
#include "Views/WrappingTextBlock.h"

#include <QResizeEvent>
#include <QTextDocument>

#include <cmath>

namespace korvane {

WrappingTextBlock::WrappingTextBlock(const QString &text, QWidget *parent) : QTextEdit(parent) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setAcceptRichText(false);
    setPlainText(text);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    // Ignored lets the layout set the width without regard to the hint.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int WrappingTextBlock::heightForWidth(int width) const {
    const QMargins margins = contentsMargins() + viewportMargins();
    QTextDocument *document = this->document();
    const qreal oldWidth = document->textWidth();
    // A negative text width would turn wrapping off, so it stays at 1 or more.
    document->setTextWidth(std::max(1, width - margins.left() - margins.right()));
    // Rounded up, or the last line could lose a fraction of a pixel.
    const int height = static_cast<int>(std::ceil(document->size().height()));
    // The same document is on screen, so its own wrapping width is put back.
    document->setTextWidth(oldWidth);
    return height + margins.top() + margins.bottom();
}

QSize WrappingTextBlock::sizeHint() const {
    const int width = std::max(this->width(), 100);
    return {width, heightForWidth(width)};
}

QSize WrappingTextBlock::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

void WrappingTextBlock::resizeEvent(QResizeEvent *event) {
    QTextEdit::resizeEvent(event);
    // A new width gives a new height: the layout asks again.
    if (event->size().width() != event->oldSize().width()) {
        updateGeometry();
    }
}

} // namespace korvane
