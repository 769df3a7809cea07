/*
 * Draws the usage part of the Brain console: one row per feature with its calls, tokens and cost,
 * and a footer with the all-time totals. The owner calls sync with a list of calls and the feature
 * filter; the calls are rolled up per feature, and each rollup goes to a row that redraws itself
 * only when its input differs. A click on a row changes nothing here: it leaves as featurePressed,
 * and the row looks selected once sync is called with that feature. The footer reads the console's
 * lifetime record instead of the calls passed in, so it also follows lifetimeChanged between
 * syncs.
 */
#include "Views/BrainUsageSection.h"

#include "Services/SaturatingAdd.h"
#include "Views/AccessibleElement.h"
#include "Views/BrainConsoleView.h"
#include "Views/CapsuleBadge.h"
#include "Views/ColorOpacity.h"
#include "Views/Pasteboard.h"
#include "Views/PlainSymbolButton.h"
#include "Views/ReadableColour.h"
#include "Views/RetireWidget.h"
#include "Views/StateDot.h"
#include "Views/SymbolLabel.h"
#include "Views/UIFont.h"
#include "Views/UsageBars.h"
#include "Views/WidgetColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace korvane {

namespace {

using WidgetColors::label;

// Floor for the divisor that turns costs into bar fractions. When no feature has cost anything,
// each fraction is 0 / 1e-7 = 0 instead of 0 / 0.
constexpr double kLeastMaximumCost = 1e-7;

// Expects a value already scaled to 0 to 100 and rounds it to a whole number, so 66.67 reads as
// 67% and 99.6 as 100%.
QString percent(double value) {
    return QString::number(value, 'f', 0) + u'%';
}

// A label and its figure side by side.
QWidget *metricPair(const QString &name, const QString &value, const Theme &theme, QWidget *parent) {
    auto *pair = new QWidget(parent);
    pair->setObjectName(QStringLiteral("metric:") + name);
    auto *row = new QHBoxLayout(pair);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    row->addWidget(
        label(name, UIFont::system(8, QFont::Bold), withOpacity(theme.color(ThemeColor::secondaryLabel), 0.7), pair));
    QLabel *figure = label(value, UIFont::monospaced(9), withOpacity(theme.color(ThemeColor::primary), 0.8), pair);
    figure->setObjectName(QStringLiteral("value"));
    row->addWidget(figure);
    return pair;
}

} // namespace

// Sets up only the empty column. Its contents come from rebuild, which relies on this layout being
// a QVBoxLayout.
BrainFeatureRow::BrainFeatureRow(const Theme &theme, QWidget *parent)
    : RowButton(Qt::transparent, 7, parent), theme_(theme) {
    setObjectName(QStringLiteral("featureRow"));
    makeSingleAccessibleElement(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(7, 5, 7, 5);
    column->setSpacing(3);
}

// The row's only way to take new figures. It returns early when nothing differs, so a sync that
// leaves a feature unchanged keeps that row's child widgets.
void BrainFeatureRow::setRollup(const BrainConsole::AgentRollup &rollup, double fraction, bool selected) {
    // A fraction that is not finite becomes 0 before it is compared and stored. A stored NaN would
    // never equal itself, so the check below would rebuild the row on every call.
    fraction = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    if (rollup == rollup_ && fraction == fraction_ && selected == selected_) {
        return;
    }
    rollup_ = rollup;
    fraction_ = fraction;
    selected_ = selected;
    rebuild();
}

void BrainFeatureRow::setTheme(const Theme &theme) {
    if (!(theme == theme_)) {
        theme_ = theme;
        rebuild();
    }
}

// Replaces all the row's contents from rollup_, fraction_, selected_ and theme_, so those must be
// set before it is called. Pointers to the row's child labels do not stay valid across a call;
// look them up by object name instead.
void BrainFeatureRow::rebuild() {
    const QColor featureColor = BrainConsoleView::featureColor(rollup_.feature, theme_);
    const QColor primary = theme_.color(ThemeColor::primary);
    const QColor secondary = theme_.color(ThemeColor::secondaryLabel);
    const QColor fill = selected_ ? withOpacity(featureColor, 0.14) : QColor(Qt::transparent);
    setFill(fill);
    // The status figures keep their colour's hue, deep (or light) enough to
    // read on the row.
    const QColor ground = shownOver(fill, BrainConsoleView::plateGround(theme_));
    // The ground includes the selection tint, so the same status colour can come out differently
    // on a selected row than on an unselected one.
    const auto status = [&](const QColor &colour) { return nearestReadable(colour, ground); };
    setProperty("feature", rollup_.feature);
    // The selected state is also carried by the property and the description, since the tint alone
    // tells a screen reader nothing.
    setProperty(kAccessibleSelectedProperty, selected_);
    setAccessibleName(BrainConsoleView::agentAccessibilityLabel(rollup_));
    setAccessibleDescription(selected_ ? QStringLiteral("Showing only this agent. Activate to clear.")
                                       : QStringLiteral("Activate to show only this agent's calls."));

    auto *column = static_cast<QVBoxLayout *>(layout());
    // The old contents have to leave the column first, or each rebuild would add another line and
    // bar below the previous ones.
    retireLayoutContents(column);

    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    CapsuleBadge::Style chip;
    chip.font = UIFont::system(10, QFont::Bold);
    chip.ink = Qt::white;
    chip.fill = featureColor;
    chip.paddingH = 6;
    chip.paddingV = 2;
    auto *badge = new CapsuleBadge(rollup_.feature, chip, false, this);
    badge->setObjectName(QStringLiteral("featureChip"));
    line->addWidget(badge);
    QLabel *calls = label(QString::number(rollup_.calls) +
                              (rollup_.calls == 1 ? QStringLiteral(" call") : QStringLiteral(" calls")),
                          UIFont::system(10), secondary, this);
    calls->setObjectName(QStringLiteral("calls"));
    line->addWidget(calls);
    if (rollup_.running >= 1) {
        QLabel *running = label(QStringLiteral("\u00B7 ") + QString::number(rollup_.running) + QStringLiteral("\u27F3"),
                                UIFont::system(9), status(theme_.color(ThemeColor::orange)), this);
        running->setObjectName(QStringLiteral("running"));
        line->addWidget(running);
    }
    if (rollup_.failures >= 1) {
        QLabel *failed = label(QStringLiteral("\u00B7 ") + QString::number(rollup_.failures) + QStringLiteral("\u2717"),
                               UIFont::system(9, QFont::DemiBold), status(theme_.color(ThemeColor::red)), this);
        failed->setObjectName(QStringLiteral("failures"));
        line->addWidget(failed);
    }
    line->addStretch(1);
    // The average is taken over the timed calls only, so calls without a duration do not pull it
    // down: 6 seconds over 3 timed calls shows 2 seconds even if the feature has 5 calls. With no
    // timed call, or an average of 0, the figure is left out.
    if (rollup_.timedCalls > 0) {
        const double average = rollup_.totalDuration / static_cast<double>(rollup_.timedCalls);
        if (average > 0) {
            QLabel *latency = label(BrainConsoleView::fmtDuration(average), UIFont::monospaced(9), secondary, this);
            latency->setObjectName(QStringLiteral("averageLatency"));
            latency->setToolTip(QStringLiteral("Average latency per call"));
            line->addWidget(latency);
        }
    }
    QLabel *tokens = label(BrainConsoleView::fmtTokens(rollup_.totalTokens) + QStringLiteral(" tok"),
                           UIFont::monospaced(10), withOpacity(primary, 0.8), this);
    tokens->setObjectName(QStringLiteral("tokens"));
    line->addWidget(tokens);
    QLabel *cost = label(BrainConsoleView::fmtCost(rollup_.costUSD), UIFont::monospaced(10, QFont::DemiBold),
                         status(BrainConsoleView::costColor(rollup_.costUSD, theme_)), this);
    cost->setObjectName(QStringLiteral("cost"));
    line->addWidget(cost);
    column->addLayout(line);

    auto *bar = new CostBar(withOpacity(primary, 0.08), withOpacity(featureColor, 0.7), this);
    bar->setFraction(fraction_);
    column->addWidget(bar);
    if (selected_) {
        column->addSpacing(4);
        column->addWidget(breakdown(this));
    }
    // The breakdown comes and goes with the selection, which changes the row's height, so the
    // surrounding layout is told to ask for its size again.
    updateGeometry();
}

// Builds the extra block of a selected row: a bar split by kind of token, its legend, and three
// derived figures. It is made afresh on each rebuild and belongs to the given parent.
QWidget *BrainFeatureRow::breakdown(QWidget *parent) const {
    struct Part {
        const char *name;
        qint64 count;
        ThemeColor color;
    };
    const Part parts[] = {
        {"in", rollup_.inputTokens, ThemeColor::blue},
        {"out", rollup_.outputTokens, ThemeColor::green},
        {"cache", rollup_.cacheReadTokens, ThemeColor::teal},
        {"create", rollup_.cacheCreationTokens, ThemeColor::purple},
    };
    const QColor secondary = theme_.color(ThemeColor::secondaryLabel);
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("breakdown"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);

    auto *bar = new SegmentBar(box);
    QList<SegmentBar::Segment> segments;
    auto *legend = new QHBoxLayout;
    legend->setSpacing(8);
    for (const Part &part : parts) {
        // Each part goes to the bar, even an empty one, while the legend names only parts with at
        // least one token.
        segments.append({part.count, withOpacity(theme_.color(part.color), 0.65)});
        if (part.count < 1) {
            continue;
        }
        auto *entry = new QWidget(box);
        entry->setObjectName(QStringLiteral("legend:") + QLatin1String(part.name));
        auto *entryRow = new QHBoxLayout(entry);
        entryRow->setContentsMargins(0, 0, 0, 0);
        entryRow->setSpacing(2);
        entryRow->addWidget(new StateDot(4, theme_.color(part.color), entry));
        entryRow->addWidget(label(QLatin1String(part.name) + u' ' + BrainConsoleView::fmtTokens(part.count),
                                  UIFont::monospaced(8), secondary, entry));
        legend->addWidget(entry);
    }
    legend->addStretch(1);
    bar->setSegments(segments);
    column->addWidget(bar);
    column->addLayout(legend);

    // Share of the input that was read from the cache. Tokens spent on creating the cache are not
    // in the base: 300 input and 700 cache read tokens give 70%. With neither kind the share is 0,
    // which avoids dividing by zero.
    const qint64 cacheBase = saturatingAdd(rollup_.inputTokens, rollup_.cacheReadTokens);
    const double cacheShare =
        cacheBase < 1 ? 0 : static_cast<double>(rollup_.cacheReadTokens) / static_cast<double>(cacheBase) * 100;
    // Divides by all calls, running ones included, unlike the success rate below.
    const double perCall = rollup_.calls < 1 ? 0 : rollup_.costUSD / static_cast<double>(rollup_.calls);
    // Running calls have no outcome yet, so they are taken out first. With 5 calls, 1 running and
    // 1 failed, 4 are done and 3 of them succeeded: 75%. While none is done the rate reads 100%.
    const qint64 done = rollup_.calls - rollup_.running;
    const double success =
        done < 1 ? 100 : static_cast<double>(done - rollup_.failures) / static_cast<double>(done) * 100;
    auto *figures = new QHBoxLayout;
    figures->setSpacing(10);
    figures->addWidget(metricPair(QStringLiteral("cache"), percent(cacheShare), theme_, box));
    figures->addWidget(metricPair(QStringLiteral("avg/call"), BrainConsoleView::fmtCost(perCall), theme_, box));
    figures->addWidget(metricPair(QStringLiteral("success"), percent(success), theme_, box));
    figures->addStretch(1);
    column->addLayout(figures);
    return box;
}

// Builds the frame without figures; rows and footer texts are filled in by the first sync. The
// console is held by reference and must outlive the section.
BrainUsageSection::BrainUsageSection(BrainConsole &console, const Theme &theme, QWidget *parent)
    : RoundedPlate(withOpacity(theme.color(ThemeColor::primary), 0.05), 9, parent), console_(console), theme_(theme) {
    setObjectName(QStringLiteral("usageSection"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(7);
    auto *title = new QHBoxLayout;
    title->addWidget(inks_.inked(QStringLiteral("PER-AGENT USAGE"), UIFont::system(8.5, QFont::Bold), theme_,
                                 ThemeColor::secondaryLabel, this));
    title->addStretch(1);
    totals_ = inks_.inked(QString(), UIFont::system(9.5, QFont::DemiBold), theme_, ThemeColor::secondaryLabel, this);
    totals_->setObjectName(QStringLiteral("sectionTotals"));
    title->addWidget(totals_);
    column->addLayout(title);
    // The footer sits closer to the rows than the rows sit to each other.
    auto *lower = new QVBoxLayout;
    lower->setSpacing(3);
    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setSpacing(7);
    lower->addLayout(rowsLayout_);
    lower->addWidget(buildFooter());
    column->addLayout(lower);
    // Connected after buildFooter, because syncFooter writes to the labels and buttons made there.
    connect(&console_, &BrainConsole::lifetimeChanged, this, &BrainUsageSection::syncFooter);
}

// Brings rows, totals and footer in line with the given calls. Rows are matched by feature name,
// so a feature that is still present keeps its widget even when its place changes.
void BrainUsageSection::sync(const QList<BrainCall> &calls, const std::optional<QString> &selected) {
    const QList<BrainConsole::AgentRollup> rollups = BrainConsole::rollups(calls);
    qint64 tokens = 0;
    double cost = 0;
    double maximum = 0;
    for (const BrainConsole::AgentRollup &rollup : rollups) {
        tokens = saturatingAdd(tokens, rollup.totalTokens);
        cost += rollup.costUSD;
        // Bars are relative to the costliest feature: costs of 2.00 and 0.50 give fractions 1 and
        // 0.25. A NaN cost fails this comparison and so cannot become the maximum.
        if (rollup.costUSD > maximum) {
            maximum = rollup.costUSD;
        }
    }
    if (!(maximum >= kLeastMaximumCost)) {
        maximum = kLeastMaximumCost;
    }
    totals_->setText(BrainConsoleView::fmtTokens(tokens) + QStringLiteral(" tok \u00B7 ") +
                     BrainConsoleView::fmtCost(cost));

    std::map<QString, BrainFeatureRow *> kept;
    QList<BrainFeatureRow *> ordered;
    for (const BrainConsole::AgentRollup &rollup : rollups) {
        BrainFeatureRow *row = nullptr;
        if (const auto found = rows_.find(rollup.feature); found != rows_.end()) {
            row = found->second;
            // A reused row is taken out of rows_, so whatever is left there after the loop belongs
            // to features that no longer occur.
            rows_.erase(found);
        } else {
            row = new BrainFeatureRow(theme_, this);
            // The handler needs its own copy of the name, since the rollup belongs to a list that
            // ends with this function.
            const QString feature = rollup.feature;
            connect(row, &BrainFeatureRow::clicked, this, [this, feature] { emit featurePressed(feature); });
        }
        row->setRollup(rollup, rollup.costUSD / maximum, selected && *selected == rollup.feature);
        kept[rollup.feature] = row;
        ordered.append(row);
    }
    for (auto &[feature, gone] : rows_) {
        retireWidget(gone);
    }
    rows_ = std::move(kept);
    for (qsizetype i = 0; i < ordered.size(); ++i) {
        // Moves only rows that are out of place. To get from A, B, C to C, A, B, C is inserted at
        // 0 and the other two already fit. A new row has index -1 and is therefore always
        // inserted.
        if (rowsLayout_->indexOf(ordered[i]) != i) {
            rowsLayout_->removeWidget(ordered[i]);
            rowsLayout_->insertWidget(static_cast<int>(i), ordered[i]);
        }
    }
    syncFooter();
}

// theme_ is replaced first because the later steps read it. The rows repaint themselves, and
// syncFooter is needed for the all-time cost, whose colour is not kept by inks_.
void BrainUsageSection::setTheme(const Theme &theme) {
    if (theme == theme_) {
        return;
    }
    theme_ = theme;
    setFill(withOpacity(theme_.color(ThemeColor::primary), 0.05));
    inks_.repaint(theme_);
    for (auto &[feature, row] : rows_) {
        row->setTheme(theme_);
    }
    syncFooter();
}

// Read from the layout because rows_ is sorted by feature name, not by position on screen. Items
// without a row widget are passed over.
QList<BrainFeatureRow *> BrainUsageSection::rows() const {
    QList<BrainFeatureRow *> ordered;
    for (int i = 0; i < rowsLayout_->count(); ++i) {
        if (auto *row = qobject_cast<BrainFeatureRow *>(rowsLayout_->itemAt(i)->widget())) {
            ordered.append(row);
        }
    }
    return ordered;
}

// Creates the footer's widgets and stores the ones syncFooter updates. The label colours that
// depend only on the theme are registered with inks_, so setTheme can repaint them together.
QWidget *BrainUsageSection::buildFooter() {
    auto *footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("lifetimeFooter"));
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(inks_.tinted(QStringLiteral("infinity"), 9.5, theme_, ThemeColor::secondaryLabel, footer));
    row->addWidget(inks_.inked(QStringLiteral("All-time"), UIFont::system(9.5, QFont::DemiBold), theme_,
                               ThemeColor::secondaryLabel, footer));
    row->addStretch(1);
    lifetimeFigures_ = inks_.inked(QString(), UIFont::monospaced(9.5), theme_, ThemeColor::secondaryLabel, footer);
    lifetimeFigures_->setObjectName(QStringLiteral("lifetimeFigures"));
    row->addWidget(lifetimeFigures_);
    // Its colour follows the figure: syncFooter sets it.
    lifetimeCost_ = label(QString(), UIFont::monospaced(9.5, QFont::DemiBold), QColor(), footer);
    lifetimeCost_->setObjectName(QStringLiteral("lifetimeCost"));
    row->addWidget(lifetimeCost_);
    auto *copyLifetime = new PlainSymbolButton(QStringLiteral("square.on.square"), 9.5, QColor(),
                                               QStringLiteral("Copy all-time usage (CSV)"), footer);
    inks_.symbol(copyLifetime, theme_, ThemeColor::secondaryLabel);
    copyLifetime_ = copyLifetime;
    copyLifetime_->setObjectName(QStringLiteral("copyLifetime"));
    connect(copyLifetime_, &QToolButton::clicked, this,
            [this] { putOnPasteboard(BrainConsole::lifetimeCSV(console_.lifetime())); });
    row->addWidget(copyLifetime_);
    auto *resetLifetime = new PlainSymbolButton(QStringLiteral("arrow.counterclockwise"), 9.5, QColor(),
                                                QStringLiteral("Reset all-time totals"), footer);
    inks_.symbol(resetLifetime, theme_, ThemeColor::secondaryLabel);
    resetLifetime_ = resetLifetime;
    resetLifetime_->setObjectName(QStringLiteral("resetLifetime"));
    connect(resetLifetime_, &QToolButton::clicked, this, [this] { console_.resetLifetime(); });
    row->addWidget(resetLifetime_);
    return footer;
}

// Runs after each sync, on lifetimeChanged and on a theme change. It reads everything afresh from
// the console, so calling it again is harmless.
void BrainUsageSection::syncFooter() {
    const LifetimeUsage &lifetime = console_.lifetime();
    lifetimeFigures_->setText(QString::number(lifetime.totalCalls()) + QStringLiteral(" calls \u00B7 ") +
                              BrainConsoleView::fmtTokens(lifetime.totalTokens()) + QStringLiteral(" tok"));
    lifetimeCost_->setText(BrainConsoleView::fmtCost(lifetime.totalCost()));
    WidgetColors::setInk(lifetimeCost_, nearestReadable(BrainConsoleView::costColor(lifetime.totalCost(), theme_),
                                                        BrainConsoleView::plateGround(theme_)));
    // With no calls on record there is nothing to copy or reset, so both buttons are disabled.
    const bool any = lifetime.totalCalls() != 0;
    copyLifetime_->setEnabled(any);
    resetLifetime_->setEnabled(any);
}

} // namespace korvane
