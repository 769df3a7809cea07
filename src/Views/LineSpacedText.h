#pragma once

#include <QColor>
#include <QTextDocument>
#include <QWidget>

namespace korvane {

// A paragraph that wraps at word boundaries onto as many lines as it needs
// (it is exactly as high as its wrapped text and never cut off), with extra
// room between its lines. The text is shown as given, never read as markup.
class LineSpacedText : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QFont font;
        QColor ink;
        qreal lineSpacing = 2; // points added between two lines
        Qt::Alignment alignment = Qt::AlignLeft;
    };

    LineSpacedText(const QString &text, const Look &look, QWidget *parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString &text);
    void setInk(const QColor &ink);
    // The gap between two lines, as laid out.
    qreal lineSpacing() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layOut();

    QString text_;
    Look look_;
    // Laid out again for each width asked; mutable for heightForWidth.
    mutable QTextDocument document_;
};

} // namespace korvane
