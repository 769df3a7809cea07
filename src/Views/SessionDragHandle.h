#pragma once

#include "Views/CircleSymbolButton.h"

#include <QPoint>
#include <QUuid>

#include <functional>
#include <optional>

class QMimeData;

namespace korvane {

// The handle at a split card's top-left corner: dragging it carries the
// session's id as text, which a pane of the stage takes (the sessions trade
// places) and the sidebar takes to pop the session out of the split.
class SessionDragHandle : public CircleSymbolButton {
    Q_OBJECT
public:
    static constexpr const char *kToolTip = "Drag to move this terminal, or drop it on the sidebar to pop it out";

    // `title` gives the text of the drag preview when the drag starts.
    SessionDragHandle(QUuid sessionID, std::function<QString()> title, QWidget *parent = nullptr);

    // What a drag of the session carries.
    static QMimeData *mimeData(const QUuid &sessionID);
    // The preview under the pointer: grip, terminal symbol and title on a
    // rounded plate.
    static QPixmap preview(const QString &title, const QPalette &palette, qreal devicePixelRatio);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QUuid sessionID_;
    std::function<QString()> title_;
    std::optional<QPoint> pressAt_;
};

} // namespace korvane
