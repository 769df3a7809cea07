#pragma once

#include <QPlainTextEdit>

namespace korvane {

// A plain multi-line editor without a frame or background of its own that
// grows downwards with its text, from `minLines` to `maxLines` lines, and
// scrolls beyond that. With equal limits it keeps one fixed height. Its
// height is always whole lines of its font, so no line shows cut.
class GrowingTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    GrowingTextEdit(int minLines, int maxLines, QWidget *parent = nullptr);

    // As many lines, fixed, as come nearest to `height` pixels (at least
    // one), for the font the editor has now and later.
    void setLinesForHeight(int height);
    // The distance from one line of text to the next.
    qreal linePitch() const;

signals:
    void focusChanged(bool focused);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fitHeight();

    int minLines_;
    int maxLines_;
    int heightForLines_ = 0;
};

} // namespace korvane
