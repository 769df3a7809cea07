#pragma once

#include "Views/Theme.h"
#include "Views/ThemeInks.h"
#include "Views/Themed.h"

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace korvane {

// What a close or a quit asks while work runs: its title and text, the
// word of the button that goes ahead, and what going ahead does.
struct RunningWorkAsk {
    QString title;
    QString body;
    QString confirm;
    std::function<void()> proceed;
};

// The question as a sheet inside the window: a warning, the title, the text,
// and two buttons, the one that goes ahead and "Cancel". The sheet takes the
// keyboard itself, so a key typed on into it presses nothing; "Cancel" is
// the default: Return presses it (or the button Tab moved to, ringed), and
// Escape cancels. The sheet only reports the answer; whoever put it up acts
// on it.
class RunningWorkQuestionSheet : public QWidget, public Themed {
    Q_OBJECT
public:
    static constexpr int kWidth = 400;

    RunningWorkQuestionSheet(const RunningWorkAsk &ask, const Theme &theme, QWidget *parent = nullptr);
    ~RunningWorkQuestionSheet() override;

    QAbstractButton *confirmButton() const { return confirm_; }
    QAbstractButton *cancelButton() const { return cancel_; }

    void setTheme(const Theme &theme) override;

signals:
    void answered(bool proceed);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void build();

    QString title_;
    QString body_;
    QString confirmTitle_;
    Theme theme_;
    ThemeInks inks_;
    QPointer<QAbstractButton> confirm_;
    QPointer<QAbstractButton> cancel_;
};

} // namespace korvane
