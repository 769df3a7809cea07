#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace korvane {

// Keeps the keyboard on the modal screens of a window. While one is up no
// key reaches a widget of the window outside the screens held (the
// terminals behind them above all); a screen takes the keyboard when it
// shows, on its first text field or else itself, and takes it back when a
// click elsewhere in the window moves it away; once the last screen goes,
// `returnKeyboard` hands it to what the window shows beneath.
class ModalKeyboard : public QObject {
    Q_OBJECT
public:
    // `scope` is any widget of the window whose keys are kept.
    ModalKeyboard(QWidget *scope, std::function<void()> returnKeyboard);
    ~ModalKeyboard() override;

    // A screen coming up, stacked by `rank` (higher lies in front). It may
    // still be hidden while it enters; it takes the keyboard once shown.
    void hold(QWidget *screen, double rank);
    // The screen going; nothing for a screen not held.
    void release(QWidget *screen);
    bool isHolding() const;
    // Puts the keyboard back where it belongs: on the front screen, or,
    // with none held, wherever `returnKeyboard` hands it.
    void restore();

    // Puts the keyboard on the screen's first text field that can take it,
    // or on the screen itself, unless it is already inside the screen.
    static void giveKeyboardTo(QWidget *screen);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Held {
        QPointer<QWidget> screen;
        double rank = 0;
    };

    void prune();
    QWidget *frontScreen() const;
    bool insideHeld(const QWidget *widget) const;
    bool inScope(const QWidget *widget) const;
    void focusChanged(QWidget *now);

    QPointer<QWidget> scope_;
    std::function<void()> returnKeyboard_;
    std::vector<Held> held_;
};

} // namespace korvane
