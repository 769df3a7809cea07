/*
 * Shows a fixed header and, below it, one built widget for each allocation row on a tinted plate.
 * setRows keeps rows_ and the widgets in lines_ in step, rebuilding them all on a change. A new
 * theme takes two paths: the header labels are recoloured through inks_, while the row widgets,
 * whose colours are fixed when they are built, are replaced.
 */
#include "Views/ModelAllocationPanel.h"

#include "Views/ColorOpacity.h"
#include "Views/RetireWidget.h"
#include "Views/StatusSheetColors.h"
#include "Views/SymbolLabel.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace korvane {

using WidgetColors::label;

ModelAllocationPanel::ModelAllocationPanel(const Theme &theme, QWidget *parent)
    : QWidget(parent), theme_(theme), lines_(new QVBoxLayout) {
    setObjectName(QStringLiteral("modelAllocation"));
    const QColor green = StatusSheetColors::accentGreen();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(11, 11, 11, 11);
    column->setSpacing(7);
    auto *header = new QHBoxLayout;
    header->setSpacing(5);
    header->addWidget(new SymbolLabel(QStringLiteral("arrow.triangle.branch"), 10, green, this));
    QLabel *title = label(QStringLiteral("Model allocation"), UIFont::system(12, QFont::Bold), QColor(), this);
    // The label is made with no colour of its own; this callback picks one for the theme it is
    // handed. It must look only at `now`, so that a later repaint gets the new theme's ink.
    inks_.add(title, theme_,
              [title](const Theme &now) { WidgetColors::setInk(title, StatusSheetColors::primaryInk(now)); });
    header->addWidget(title);
    QLabel *routed =
        label(QStringLiteral("\u00B7 routed by the brain"), UIFont::system(10, QFont::Medium), QColor(), this);
    inks_.add(routed, theme_,
              [routed](const Theme &now) { WidgetColors::setInk(routed, StatusSheetColors::mutedInk(now)); });
    header->addWidget(routed);
    header->addStretch(1);
    column->addLayout(header);
    lines_->setContentsMargins(0, 0, 0, 0);
    lines_->setSpacing(7);
    // lines_ is created without a parent and gets its owner here, by joining the column.
    column->addLayout(lines_);
}

// Builds one row's widget with inks read from theme_ at this moment. They are not registered with
// inks_, so theme_ must already be the right one when this runs.
QWidget *ModelAllocationPanel::line(const AllocationRow &row) {
    const QColor green = StatusSheetColors::accentGreen();
    const QColor primary = StatusSheetColors::primaryInk(theme_);
    const QColor muted = StatusSheetColors::mutedInk(theme_);
    auto *line = new QWidget(this);
    line->setObjectName(QStringLiteral("allocationLine"));
    auto *items = new QHBoxLayout(line);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(8);
    items->addWidget(new SymbolLabel(QStringLiteral("cpu"), 9, green, line));
    items->addWidget(label(row.model, UIFont::system(11.5, QFont::Bold), primary, line));
    items->addWidget(new SymbolLabel(QStringLiteral("arrow.right"), 8, muted, line));
    items->addWidget(label(row.role, UIFont::system(11.5), withOpacity(primary, 0.85), line));
    items->addStretch(1);
    items->addWidget(label(row.terminals, UIFont::system(9.5, QFont::Medium), muted, line));
    return line;
}

void ModelAllocationPanel::setTheme(const Theme &theme) {
    if (theme == theme_) {
        return;
    }
    theme_ = theme;
    // theme_ is replaced before this, as both the repaint and the row widgets built below read it.
    inks_.repaint(theme_);
    // The lines are drawn for one theme: made again from what they show.
    const QList<AllocationRow> shown = std::exchange(rows_, {});
    // rows_ was emptied above so that the comparison in setRows sees a change. With two rows
    // shown, it compares two against none and rebuilds; with none shown, both sides are empty and
    // it returns at once.
    setRows(shown);
}

void ModelAllocationPanel::setRows(const QList<AllocationRow> &rows) {
    // Equal rows are skipped only while the layout also holds one item for each of them.
    if (rows == rows_ && lines_->count() == rows.size()) {
        return;
    }
    rows_ = rows;
    // The old lines have to leave the layout before the new ones join, or both sets would be laid
    // out and the count would no longer match rows_.
    retireLayoutContents(lines_);
    for (const AllocationRow &row : rows_) {
        lines_->addWidget(line(row));
    }
}

void ModelAllocationPanel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor green = StatusSheetColors::accentGreen();
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(green, 0.08));
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
    painter.setPen(QPen(withOpacity(green, 0.2), 1));
    painter.setBrush(Qt::NoBrush);
    // The stroke runs half a unit inside the plate so that its full width stays within the widget.
    // The radius shrinks by the same half, from 12 to 11.5, which keeps the corners concentric
    // with the fill.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
}

} // namespace korvane
