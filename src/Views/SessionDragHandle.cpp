/*
 * Turns a press on the handle into a Qt drag once the pointer has moved far enough, and draws the
 * picture that follows it. A left press stores its position in pressAt_, a move measures the
 * distance from there and starts the drag, and a release forgets it. Since pressAt_ is empty
 * outside a press, it also tells the move handler whether a drag may begin.
 */
#include "Views/SessionDragHandle.h"

#include "Services/SystemAppearance.h"
#include "Views/ColorOpacity.h"
#include "Views/IconRegistry.h"
#include "Views/SessionDragPayload.h"
#include "Views/SystemFont.h"
#include "Views/Theme.h"

#include <QApplication>
#include <QDrag>
#include <QFontMetricsF>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace korvane {

SessionDragHandle::SessionDragHandle(QUuid sessionID, std::function<QString()> title, QWidget *parent)
    : CircleSymbolButton(Look::cardControl("line.3.horizontal", 12), parent), sessionID_(sessionID),
      title_(std::move(title)) {
    setToolTip(QString::fromLatin1(kToolTip));
    setCursor(Qt::OpenHandCursor);
}

QMimeData *SessionDragHandle::mimeData(const QUuid &sessionID) {
    auto *data = new QMimeData;
    data->setText(SessionDragPayload::text(sessionID));
    return data;
}

QPixmap SessionDragHandle::preview(const QString &title, const QPalette &palette, qreal devicePixelRatio) {
    const Theme theme(SystemAppearance::schemeOfPalette(palette));
    const QColor ink = theme.color(ThemeColor::label);
    const QFont titleFont = systemFont(12.5, QFont::DemiBold);
    const QFontMetricsF metrics(titleFont);
    // One line; a long title is cut with an ellipsis.
    const QString shown = metrics.elidedText(title, Qt::ElideRight, 320);

    const double spacing = 8, padX = 12, padY = 8, shadowRoom = 14;
    const QSizeF grip(10, 10), terminal(14, 14);
    const double contentW = grip.width() + spacing + terminal.width() + spacing + metrics.horizontalAdvance(shown);
    const double contentH = std::max({grip.height(), terminal.height(), metrics.height()});
    // The plate starts at (14, 10) and has 14 free below it. The shadow reaches 10 outwards and is
    // moved 4 down, so it needs 14 at the bottom but 6 at the top; with less room it would be cut
    // off.
    const QRectF plate(shadowRoom, shadowRoom - 4, contentW + 2 * padX, contentH + 2 * padY);
    const QSize size(static_cast<int>(std::ceil(plate.right() + shadowRoom)),
                     static_cast<int>(std::ceil(plate.bottom() + shadowRoom)));

    // Allocated in device pixels, while the ratio lets the painter keep working in logical units:
    // at ratio 2 a size of 200 by 60 gets 400 by 120 pixels.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Coats run from the widest to the narrowest, so the rim gets a single coat of 0.035 and the
    // area nearer the plate gets more, which softens the edge.
    for (int i = 10; i >= 1; --i) { // black shadow, 35 %, radius 10, 4 down
        QColor black(0, 0, 0);
        black.setAlphaF(0.35 / 10);
        QPainterPath ring;
        ring.addRoundedRect(plate.translated(0, 4).adjusted(-i, -i, i, i), 9 + i, 9 + i);
        painter.fillPath(ring, black);
    }
    QPainterPath platePath;
    platePath.addRoundedRect(plate, 9, 9);
    // The translucent material is opaque enough here to read the title.
    QColor material = theme.color(ThemeColor::windowBackground);
    painter.fillPath(platePath, material);
    painter.fillPath(platePath, theme.color(ThemeColor::ultraThinMaterial));

    double x = plate.left() + padX;
    const double midY = plate.center().y();
    painter.drawPixmap(QPointF(x, midY - grip.height() / 2),
                       IconRegistry::pixmap(QStringLiteral("line.3.horizontal"), grip.toSize(), withOpacity(ink, 0.5),
                                            devicePixelRatio));
    x += grip.width() + spacing;
    painter.drawPixmap(QPointF(x, midY - terminal.height() / 2),
                       IconRegistry::pixmap(QStringLiteral("terminal"), terminal.toSize(), ink, devicePixelRatio));
    x += terminal.width() + spacing;
    painter.setFont(titleFont);
    painter.setPen(ink);
    painter.drawText(QRectF(x, plate.top(), plate.right() - x, plate.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     shown);
    return pixmap;
}

void SessionDragHandle::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        pressAt_ = event->position().toPoint();
        setCursor(Qt::ClosedHandCursor);
    }
    CircleSymbolButton::mousePressEvent(event);
}

void SessionDragHandle::mouseMoveEvent(QMouseEvent *event) {
    // The distance is horizontal plus vertical travel: with a start distance of 10, moving 6 right
    // and 4 down begins a drag.
    if (!pressAt_ || (event->position().toPoint() - *pressAt_).manhattanLength() < QApplication::startDragDistance()) {
        CircleSymbolButton::mouseMoveEvent(event);
        return;
    }
    // exec() below blocks until the drop, and the release may not reach this button. Forgetting
    // the press and raising the button first keeps it from staying down or starting a second drag.
    pressAt_.reset();
    setDown(false);
    setCursor(Qt::OpenHandCursor);
    auto *drag = new QDrag(this);
    drag->setMimeData(mimeData(sessionID_));
    const QPixmap image = preview(title_ ? title_() : QString(), palette(), devicePixelRatioF());
    drag->setPixmap(image);
    // The pixmap's height is in device pixels but the hot spot is logical: 120 at ratio 2 gives
    // 30, the vertical middle.
    drag->setHotSpot(QPoint(20, static_cast<int>(image.height() / image.devicePixelRatio() / 2)));
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

void SessionDragHandle::mouseReleaseEvent(QMouseEvent *event) {
    pressAt_.reset();
    setCursor(Qt::OpenHandCursor);
    CircleSymbolButton::mouseReleaseEvent(event);
}

} // namespace korvane
