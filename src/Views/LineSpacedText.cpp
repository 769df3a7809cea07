/*
 * Lays a paragraph out in a QTextDocument and paints it from there. layOut rebuilds the document
 * after a change of text, while the colour is applied only at painting, so setInk needs no new
 * layout. The height, the size hint and the painting share the one document and each sets its text
 * width first, so none may count on the width an earlier call left behind.
 */
#include "Views/LineSpacedText.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextCursor>

#include <cmath>

namespace korvane {

LineSpacedText::LineSpacedText(const QString &text, const Look &look, QWidget *parent)
    : QWidget(parent), text_(text), look_(look) {
    // Mouse events pass through to what lies beneath, so a click on the paragraph reaches the
    // widget behind it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(look_.font);
    document_.setDocumentMargin(0);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    layOut();
}

void LineSpacedText::setInk(const QColor &ink) {
    look_.ink = ink;
    update();
}

void LineSpacedText::setText(const QString &text) {
    // An unchanged text skips the rebuild and the new geometry request that would come with it.
    if (text == text_) {
        return;
    }
    text_ = text;
    layOut();
}

// The order matters: setPlainText replaces the document's content, so the block format is merged
// afterwards, over a selection of the whole document. Each line break in the text starts a block
// of its own, and every block needs the spacing.
void LineSpacedText::layOut() {
    document_.setDefaultFont(look_.font);
    QTextOption option(look_.alignment);
    option.setWrapMode(QTextOption::WordWrap);
    document_.setDefaultTextOption(option);
    document_.setPlainText(text_);
    QTextCursor cursor(&document_);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setAlignment(look_.alignment);
    format.setLineHeight(look_.lineSpacing, QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(format);
    updateGeometry();
    update();
}

// The first block can speak for the whole document, because layOut gives all blocks the same
// format.
qreal LineSpacedText::lineSpacing() const {
    const QTextBlock block = document_.firstBlock();
    return block.blockFormat().lineHeightType() == QTextBlockFormat::LineDistanceHeight
               ? block.blockFormat().lineHeight()
               : 0;
}

int LineSpacedText::heightForWidth(int width) const {
    // A negative text width means no wrapping to QTextDocument, so the width is kept at 1 or more.
    document_.setTextWidth(std::max(1, width));
    return static_cast<int>(std::ceil(document_.size().height()));
}

QSize LineSpacedText::sizeHint() const {
    // Layouts that place a widget at its hint (a centred card) take its
    // height from here: the wrapped height at the width it was given, or,
    // before any, at a comfortable reading width of about 80 characters.
    document_.setTextWidth(-1);
    // With wrapping off, this is the width of the longest line. If an average character is 7
    // pixels wide, the cap below is 560: a natural width of 300 stays 300, and one of 900 wraps at
    // 560.
    const int natural = static_cast<int>(std::ceil(document_.size().width()));
    const int width = testAttribute(Qt::WA_Resized)
                          ? this->width()
                          : std::min(natural, QFontMetrics(look_.font).averageCharWidth() * 80);
    return {width, heightForWidth(width)};
}

QSize LineSpacedText::minimumSizeHint() const {
    return {0, QFontMetrics(look_.font).height()};
}

void LineSpacedText::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // A new width gives a new height: the layout asks again.
    if (event->size().width() != event->oldSize().width()) {
        updateGeometry();
    }
}

void LineSpacedText::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // The last height query may have been for another width, so the document is wrapped to the
    // real one before it is drawn.
    document_.setTextWidth(width());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.palette.setColor(QPalette::Text, look_.ink);
    document_.documentLayout()->draw(&painter, context);
}

} // namespace korvane
