#pragma once

#include "Views/Theme.h"
#include "Views/Themed.h"

#include <QAbstractButton>

namespace korvane {

class SessionStore;

// The sidebar's way to the web connector sheet: a globe symbol and "Web
// Connector" on a soft plate that brightens under the pointer. While the
// dashboard's room is joined the symbol turns green and a green dot shows at
// the trailing end; any other state of the link looks the same.
class SidebarConnectorButton : public QAbstractButton, public Themed {
    Q_OBJECT
public:
    SidebarConnectorButton(SessionStore &store, const Theme &theme, QWidget *parent = nullptr);

    void setTheme(const Theme &theme) override;
    bool isLinked() const { return linked_; }
    bool isHovered() const { return hovered_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void followConnector();

    SessionStore &store_;
    Theme theme_;
    bool linked_ = false;
    bool hovered_ = false;
};

} // namespace korvane
