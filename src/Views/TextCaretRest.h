#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

namespace korvane {

// A text caret left alone stops blinking, shown, as a terminal's cursor
// does. Every blink repaints the field, and once a web page has joined the
// window each repaint composes the whole window anew, in software where
// there is no GPU: a caret blinking in a focused address field would cost the
// idle app several per cent of a core. A key, a click or a focus change
// starts the blinking again at the desktop's own pace. One per application;
// the desktop's pace is set back when it goes.
class TextCaretRest : public QObject {
public:
    // How long a caret blinks after the last key, click or focus change.
    static constexpr std::chrono::milliseconds kBlinking{10000};

    explicit TextCaretRest(std::chrono::milliseconds blinking = kBlinking, QObject *parent = nullptr);
    ~TextCaretRest() override;
    TextCaretRest(const TextCaretRest &) = delete;
    TextCaretRest &operator=(const TextCaretRest &) = delete;

    // The carets stand still, shown, until the next key, click or focus
    // change.
    bool resting() const { return resting_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void wake();
    void rest();

    int blinkMilliseconds_;
    QTimer restTimer_;
    bool resting_ = false;
};

} // namespace korvane
