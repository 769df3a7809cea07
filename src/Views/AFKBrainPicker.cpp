/*
 * Builds the list of installed tools once, in the constructor: rows, their checkmarks and the
 * setup entry reflect the store at that moment, and AFKControl makes a new picker for each
 * opening. A click on a row passes its tool to the store and then runs the close callback. The
 * setup entry exists only while a tool is missing; it closes the popover and asks the store to
 * show the CLI picker.
 */
#include "Views/AFKBrainPicker.h"

#include "Models/SessionStore.h"
#include "Views/ColorOpacity.h"
#include "Views/HairlineDivider.h"
#include "Views/PlainTextButton.h"
#include "Views/RowButton.h"
#include "Views/SymbolLabel.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace korvane {

// `close` is called without a test, so it must hold a callable; the store is kept by reference and
// must outlive the picker.
AFKBrainPicker::AFKBrainPicker(SessionStore &store, const Theme &theme, std::function<void()> close, QWidget *parent)
    : QWidget(parent), store_(store), close_(std::move(close)) {
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(2);

    QFont caps = UIFont::system(9, QFont::Black);
    caps.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    QLabel *title = inks_.inked(QStringLiteral("BRAIN"), caps, theme, ThemeColor::secondaryLabel, this);
    title->setContentsMargins(10, 10, 10, 4);
    column->addWidget(title);

    // Rows follow the order of installedProviders(); with none installed the title stands alone
    // above the setup entry.
    for (const CLIProvider &provider : store_.installedProviders()) {
        const bool selected = provider.id == store_.provider().id;
        auto *row = new RowButton(Qt::transparent, 6, this);
        row->setText(provider.name);
        row->setFocusPolicy(Qt::NoFocus);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(10, 6, 10, 6);
        line->setSpacing(8);
        line->addWidget(selected
                            ? inks_.tinted(QStringLiteral("checkmark.circle.fill"), 12, theme, ThemeColor::brand, row)
                            : inks_.tinted(QStringLiteral("circle"), 12, theme, ThemeColor::secondaryLabel, row, 0.5));
        auto *names = new QVBoxLayout;
        names->setSpacing(1);
        names->addWidget(
            inks_.inked(provider.name, UIFont::system(12.5, QFont::Medium), theme, ThemeColor::label, row));
        // Without a model label no second line is made, so the name keeps the row to itself.
        if (!provider.modelLabel.isEmpty()) {
            names->addWidget(
                inks_.inked(provider.modelLabel, UIFont::system(10), theme, ThemeColor::secondaryLabel, row));
        }
        line->addLayout(names);
        line->addStretch(1);
        line->addSpacing(12);
        // The hub stores and applies the choice, the one already selected
        // included.
        connect(row, &QAbstractButton::clicked, this, [this, provider] {
            // The lambda holds its own copy of the provider, since the click comes long after the
            // loop's reference has ended.
            store_.setProvider(provider);
            close_();
        });
        rows_.append({provider.id, selected, row});
        column->addWidget(row);
    }

    if (!store_.missingProviders().isEmpty()) {
        auto *rule = new HairlineDivider(QColor(), this);
        inks_.line(rule, theme, ThemeColor::separator);
        auto *ruleBox = new QVBoxLayout;
        ruleBox->setContentsMargins(0, 3, 0, 3);
        ruleBox->addWidget(rule);
        column->addLayout(ruleBox);
        divider_ = rule;
        auto *setup = new PlainTextButton({}, this);
        // The colour is part of the run, so a theme change has to set the whole run again. The
        // lambda uses the theme it is handed, not the constructor's reference, which may be gone
        // by then.
        inks_.add(setup, theme, [setup](const Theme &now) {
            setup->setRuns(
                {{QStringLiteral("Set up another CLI\u2026"), UIFont::system(11.5), now.color(ThemeColor::brand)}});
        });
        setup->setCursor(Qt::PointingHandCursor);
        setup->setContentsMargins(10, 6, 10, 6);
        auto *setupRow = new QHBoxLayout;
        setupRow->setContentsMargins(10, 6, 10, 6);
        setupRow->addWidget(setup);
        setupRow->addStretch(1);
        column->addLayout(setupRow);
        connect(setup, &QAbstractButton::clicked, this, [this] {
            close_();
            store_.setCliPickerVisible(true);
        });
        setupButton_ = setup;
    }
}

} // namespace korvane
