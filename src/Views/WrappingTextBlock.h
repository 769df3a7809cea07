#pragma once

#include <QTextEdit>

namespace korvane {

// A read-only block of text the user can select and copy from. It wraps at
// word boundaries, and inside a word too long for a line, so it never grows
// wider than it is given; it is exactly as high as its text and never
// scrolls on its own.
class WrappingTextBlock : public QTextEdit {
    Q_OBJECT
public:
    explicit WrappingTextBlock(const QString &text, QWidget *parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
};

} // namespace korvane
