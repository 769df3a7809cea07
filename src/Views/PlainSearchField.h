#pragma once

#include <QLineEdit>
#include <QString>

#include <functional>

namespace korvane {

// A search field drawn as bare text on the panel behind it: no frame, no
// background, the system font at `pointSize`.
QLineEdit *makePlainSearchField(const QString &placeholder, qreal pointSize, QWidget *parent);

// The keys of a field that steers a list below it: the down and up arrows
// move the highlight by +1 and −1, Escape closes; each key is consumed.
// Lives as long as the field.
class ListNavigationKeys : public QObject {
    Q_OBJECT
public:
    ListNavigationKeys(QLineEdit *field, std::function<void(int step)> move, std::function<void()> close);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void(int)> move_;
    std::function<void()> close_;
};

} // namespace korvane
