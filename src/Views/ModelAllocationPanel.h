#pragma once

#include "Views/Theme.h"
#include "Views/ThemeInks.h"

#include <QList>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace korvane {

// One line of the model allocation: a model, the role its terminals run in,
// and those terminals by position ("T1, T3").
struct AllocationRow {
    QString model;
    QString role;
    QString terminals;

    // What the rows are grouped by: no two rows share it.
    QString id() const { return model + u'|' + role; }
    bool operator==(const AllocationRow &) const = default;
};

// Which model and role the terminals of an autonomous run are routed to, one
// line per pair, on a faint green plate under a "Model allocation" header.
class ModelAllocationPanel : public QWidget {
    Q_OBJECT
public:
    explicit ModelAllocationPanel(const Theme &theme, QWidget *parent = nullptr);

    // Rebuilds the lines when the rows differ from those shown.
    void setRows(const QList<AllocationRow> &rows);
    // Recoloured in place.
    void setTheme(const Theme &theme);
    const QList<AllocationRow> &rows() const { return rows_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *line(const AllocationRow &row);

    Theme theme_;
    ThemeInks inks_;
    QList<AllocationRow> rows_;
    QVBoxLayout *lines_;
};

} // namespace korvane
