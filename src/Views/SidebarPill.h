#pragma once

#include "Views/Theme.h"

#include <QAbstractButton>

namespace korvane {

class SidebarHover;

// The sidebar's row button: a symbol and a label on a rounded plate that
// shows the active fill when selected, the hover fill while the sidebar's
// hover names this row, and nothing otherwise. The whole padded row takes
// clicks.
class SidebarPill : public QAbstractButton {
    Q_OBJECT
public:
    SidebarPill(const QString &hoverID, const QString &icon, const QString &label, bool selected, SidebarHover &hover,
                const Theme &theme, QWidget *parent = nullptr);

    QString hoverID() const { return hoverID_; }
    QString icon() const { return icon_; }
    // The plate's colour now: active fill, hover fill or transparent.
    QColor fill() const;

    void setTheme(const Theme &theme);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString hoverID_;
    QString icon_;
    bool selected_;
    SidebarHover &hover_;
    Theme theme_;
};

} // namespace korvane
