#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

namespace korvane {

// A paragraph that wraps at word boundaries onto at most `maxLines` lines
// and cuts the last of them with an ellipsis when the text runs on. It is
// as high as the lines it shows. The text is drawn as given, never read as
// markup.
class LineLimitedText : public QWidget {
    Q_OBJECT
public:
    LineLimitedText(const QString &text, const QFont &font, const QColor &ink, int maxLines,
                    Qt::Alignment alignment = Qt::AlignLeft, QWidget *parent = nullptr);

    QString text() const { return text_; }
    // The lines drawn at the current width, the cut one with its ellipsis.
    QStringList shownLines() const { return linesFor(width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList linesFor(int width) const;

    QString text_;
    QFont font_;
    QColor ink_;
    int maxLines_;
    Qt::Alignment alignment_;
};

} // namespace korvane
