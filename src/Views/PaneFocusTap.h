#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>

class QWidget;

namespace korvane {

// Makes a click anywhere in a widget, its children included, run `onFocus`
// when the button is released, without taking the click from whatever is
// under the pointer: the terminal, buttons and menus inside still get it.
// A press that turns into a drag is not a tap.
class PaneFocusTap : public QObject {
    Q_OBJECT
public:
    PaneFocusTap(QWidget *target, std::function<void()> onFocus);

    // Disabled, clicks pass by untouched and nothing runs.
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QObject *object);

    QPointer<QWidget> target_;
    std::function<void()> onFocus_;
    bool enabled_ = false;
    bool pressed_ = false;
    QPoint pressAt_;
};

} // namespace korvane
