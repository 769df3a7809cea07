#pragma once

#include "Views/Theme.h"
#include "Views/Themed.h"

#include <QWidget>

class QToolButton;

namespace korvane {

class SessionStore;

// Back and forward through the hub's history of active sessions, at the left
// of the floating top bar. A button is enabled only while its side of the
// history holds a session that is still open; a press passes over the ids of
// closed ones on the way.
class NavButtons : public QWidget, public Themed {
    Q_OBJECT
public:
    NavButtons(SessionStore &store, const Theme &theme, QWidget *parent = nullptr);

    void setTheme(const Theme &theme) override;

    QToolButton *backButton() const { return back_; }
    QToolButton *forwardButton() const { return forward_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QToolButton *makeButton(const QString &symbol, const QString &help);
    // Whether `history` holds the id of an open session.
    bool leadsSomewhere(const QList<QUuid> &history) const;
    void follow();

    SessionStore &store_;
    Theme theme_;
    QToolButton *back_;
    QToolButton *forward_;
};

} // namespace korvane
