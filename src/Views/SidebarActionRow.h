#pragma once

#include "Views/ClickTracking.h"
#include "Views/Theme.h"
#include "Views/Themed.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace korvane {

// A row under the sidebar's sessions that runs one action ("New Terminal",
// "Recent Sessions"): a symbol, a title and an optional count badge, with
// a soft fill while it is the sidebar's hovered row.
class SidebarActionRow : public QWidget, public Themed {
    Q_OBJECT
public:
    static constexpr int kHeight = 34;

    SidebarActionRow(QString hoverID, QString symbol, QString title, const Theme &theme, QWidget *parent = nullptr);

    const QString &hoverID() const { return hoverID_; }
    QString title() const { return title_; }
    void setTheme(const Theme &theme) override;
    void setBadge(std::optional<int> count);
    std::optional<int> badge() const { return badge_; }
    // Drawn with the hover fill; the sidebar decides which row that is.
    void setHighlighted(bool highlighted);

    QSize sizeHint() const override;

signals:
    void clicked();
    // The pointer entered (true) or left (false) the row.
    void hoverChanged(bool inside);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    const QString hoverID_;
    const QString symbol_;
    const QString title_;
    Theme theme_;
    std::optional<int> badge_;
    bool highlighted_ = false;
    ClickTracking click_;
};

} // namespace korvane
