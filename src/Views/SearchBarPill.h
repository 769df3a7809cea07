#pragma once

#include "Views/Theme.h"
#include "Views/Themed.h"

#include <QAbstractButton>

namespace korvane {

class SessionStore;

// The wide search field of the floating top bar, which is a button drawn
// like a field: a magnifying glass, "Search everything…" and the key hint.
// A press opens the search palette (it sets the flag, never flips it) and
// starts a fresh scan of the agent's past sessions for the palette to offer.
class SearchBarPill : public QAbstractButton, public Themed {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;

    SearchBarPill(SessionStore &store, const Theme &theme, QWidget *parent = nullptr);

    void setTheme(const Theme &theme) override;
    QString keyHint() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    SessionStore &store_;
    Theme theme_;
    bool hovering_ = false;
};

} // namespace korvane
