#pragma once

#include <QPlainTextEdit>

namespace korvane {

// A plain multi-line editor without a frame or background of its own that
// grows downwards with its text, from `minLines` to `maxLines` lines, and
// scrolls beyond that. With equal limits it keeps one fixed height.
class GrowingTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    GrowingTextEdit(int minLines, int maxLines, QWidget *parent = nullptr);

    // A fixed height in pixels instead of a number of lines.
    void setFixedEditorHeight(int height);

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
    int fixedHeight_ = 0;
};

} // namespace korvane
