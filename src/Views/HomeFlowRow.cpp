/*
 * Builds the clickable rows of the home sub-pages, recolours them when the page changes scheme,
 * and makes the scrolling list that holds them. A row's texts are fixed when it is made; setTheme
 * touches only colours. followPageScheme compares the page's palette with the theme last used
 * there, then repaints the page's own inks and each row found beneath it.
 */
#include "Views/HomeFlowRow.h"

#include "Services/RelativeDate.h"
#include "Services/SystemAppearance.h"
#include "Views/ColorOpacity.h"
#include "Views/ElidingLabel.h"
#include "Views/PlainScrollArea.h"
#include "Views/SymbolLabel.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace korvane {

HomeFlowRow::HomeFlowRow(const QString &symbol, const QColor &tint, const QString &title, const QString &detail,
                         const QDateTime &when, const Theme &theme, QWidget *parent)
    : RowButton(withOpacity(theme.color(ThemeColor::primary), 0.04), 9, parent),
      symbol_(new SymbolLabel(symbol, 12, tint, this)),
      title_(ElidingLabel::line(title, UIFont::system(12.5, QFont::Medium), theme.color(ThemeColor::label), this)),
      detail_(ElidingLabel::line(detail, UIFont::system(10), theme.color(ThemeColor::secondaryLabel), this)),
      when_(WidgetColors::label(RelativeDate::describe(when), UIFont::system(10),
                                theme.color(ThemeColor::secondaryLabel), this)) {
    // The title is drawn by a child label, so the row itself is given it as the name a screen
    // reader announces.
    setAccessibleName(title);
    // One width for the symbol column keeps the titles aligned from row to row.
    symbol_->setFixedWidth(20);
    when_->setObjectName(QStringLiteral("rowDate"));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 9, 12, 9);
    row->setSpacing(10);
    row->addWidget(symbol_, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(1);
    texts->addWidget(title_);
    texts->addWidget(detail_);
    // The texts give way (cut at the tail) before the date does.
    row->addLayout(texts, 1);
    row->addWidget(when_, 0, Qt::AlignVCenter);
}

void HomeFlowRow::setTheme(const Theme &theme) {
    setFill(withOpacity(theme.color(ThemeColor::primary), 0.04));
    WidgetColors::setInk(title_, theme.color(ThemeColor::label));
    WidgetColors::setInk(detail_, theme.color(ThemeColor::secondaryLabel));
    WidgetColors::setInk(when_, theme.color(ThemeColor::secondaryLabel));
}

QString HomeFlowRow::title() const {
    return title_->fullText();
}

QString HomeFlowRow::detail() const {
    return detail_->fullText();
}

QString HomeFlowRow::when() const {
    return when_->text();
}

void followPageScheme(QWidget &page, Theme &current, ThemeInks &inks) {
    const Theme now(SystemAppearance::schemeOfPalette(page.palette()));
    // With the scheme unchanged a call costs only this comparison, so it can be made on every
    // palette change.
    if (now == current) {
        return;
    }
    // Stored before the recolouring, so a further call made while that runs compares equal and
    // returns.
    current = now;
    inks.repaint(current);
    for (HomeFlowRow *row : page.findChildren<HomeFlowRow *>()) {
        row->setTheme(current);
    }
}

HomeFlowRowList makeHomeFlowRowList(const QString &objectName, QWidget *parent) {
    auto *list = new QWidget;
    list->setObjectName(objectName);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 12);
    rows->setSpacing(6);
    return {makePlainScrollArea(list, parent), rows};
}

} // namespace korvane
