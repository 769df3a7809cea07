#pragma once

#include "Views/RowButton.h"
#include "Views/Theme.h"
#include "Views/ThemeInks.h"

#include <QColor>
#include <QDateTime>
#include <QString>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace korvane {

class ElidingLabel;
class SymbolLabel;

// One row of the home sub-pages' lists (past goals, recent sessions, agent
// sessions found on disk): a tinted symbol, a title over a detail line, and
// how long ago it happened, on a faint plate that takes the click.
class HomeFlowRow : public RowButton {
    Q_OBJECT
public:
    HomeFlowRow(const QString &symbol, const QColor &tint, const QString &title, const QString &detail,
                const QDateTime &when, const Theme &theme, QWidget *parent = nullptr);

    SymbolLabel *symbolLabel() const { return symbol_; }
    QString title() const;
    QString detail() const;
    // The date as shown, in words relative to when the row was made.
    QString when() const;

    // Recoloured in place; the symbol keeps the tint it was given.
    void setTheme(const Theme &theme);

private:
    SymbolLabel *symbol_;
    ElidingLabel *title_;
    ElidingLabel *detail_;
    QLabel *when_;
};

// A home sub-page takes the scheme of the palette it inherits: when that
// differs from `current`, the colours kept in `inks` and every row on the
// page are recoloured in place.
void followPageScheme(QWidget &page, Theme &current, ThemeInks &inks);

// The scrolling list a sub-page shows its rows in: rows go into `rows`,
// spaced 6 apart with room below the last.
struct HomeFlowRowList {
    QScrollArea *area;
    QVBoxLayout *rows;
};
HomeFlowRowList makeHomeFlowRowList(const QString &objectName, QWidget *parent);

} // namespace korvane
