/*
 * Builds the whole list of finished goals once, in the constructor: a header with a clear button,
 * then either a notice for an empty history or a scrolling column of rows with a hint below. Each
 * record goes through makeRow, which takes symbol, colour and word from outcomeLook and the score
 * from criteriaText. A left click travels from TappableRow through a closure holding its own copy
 * of the record to the host's re-run callback. Nothing here updates a built row, so changed
 * records, theme or permission need a new view.
 */
#include "Views/GoalHistoryView.h"

#include "Services/RelativeDate.h"
#include "Views/HairlineDivider.h"
#include "Views/LineLimitedText.h"
#include "Views/PlainScrollArea.h"
#include "Views/ReadableColour.h"
#include "Views/SymbolLabel.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvane {

namespace {

// A row that takes a tap anywhere inside its insets, empty stretches too.
class TappableRow : public QWidget {
public:
    // An empty `onTap` is allowed and gives a row that swallows clicks without acting on them.
    TappableRow(std::function<void()> onTap, QWidget *parent) : QWidget(parent), onTap_(std::move(onTap)) {}

protected:
    // Accepting the press ends it at the row; QWidget's own handler would ignore it and pass it on
    // to the parent.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // The tap counts on release, so pressing and then dragging off the row cancels it. The
        // callback is tested last because calling an empty std::function throws.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) {
            onTap_();
        }
    }

private:
    std::function<void()> onTap_;
};

// A wrapping text cut after its second line, with an ellipsis where it
// runs on.
LineLimitedText *twoLineText(const QString &text, const QFont &font, const QColor &ink, QWidget *parent) {
    return new LineLimitedText(text, font, ink, 2, Qt::AlignLeft, parent);
}

} // namespace

GoalHistoryView::OutcomeLook GoalHistoryView::outcomeLook(GoalRecord::Outcome outcome) {
    switch (outcome) {
    case GoalRecord::Outcome::Completed:
        return {QStringLiteral("checkmark.seal.fill"), ThemeColor::green, tr("Completed")};
    case GoalRecord::Outcome::Stalled:
        return {QStringLiteral("exclamationmark.triangle.fill"), ThemeColor::yellow, tr("Stalled")};
    case GoalRecord::Outcome::Stopped:
        return {QStringLiteral("stop.circle.fill"), ThemeColor::orange, tr("Stopped")};
    }
    // Reached by a value that none of the cases names, which is drawn like a stopped goal.
    return {QStringLiteral("stop.circle.fill"), ThemeColor::orange, tr("Stopped")};
}

QString GoalHistoryView::criteriaText(const QList<GoalRecord::CriterionSnapshot> &criteria) {
    if (criteria.isEmpty()) {
        return {};
    }
    // Counts the passed snapshots against the full list: with flags true, false, true it gives 2
    // and the text starts "2/3". With none passed it still reads "0/3"; just an empty list gives
    // no text.
    const auto passed = std::count_if(criteria.begin(), criteria.end(),
                                      [](const GoalRecord::CriterionSnapshot &criterion) { return criterion.passed; });
    return QStringLiteral("%1/%2").arg(passed).arg(criteria.size()) + tr(" criteria met");
}

// The callbacks are taken by value and moved on, so the body must test onRerun_, not the
// moved-from `onRerun`.
GoalHistoryView::GoalHistoryView(const QList<GoalRecord> &records, std::function<void()> onClear, RerunAction onRerun,
                                 bool canRerun, const Theme &theme, Clock now, QWidget *parent)
    : QWidget(parent), onRerun_(std::move(onRerun)), theme_(theme) {
    setFixedWidth(kWidth);
    const QColor separator = theme_.color(ThemeColor::separator);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    header->addWidget(WidgetColors::label(tr("Goal History"), UIFont::system(13, QFont::DemiBold),
                                          theme_.color(ThemeColor::label), this));
    header->addStretch(1);
    auto *clear = new QPushButton(tr("Clear"), this);
    clear->setFont(UIFont::system(10));
    clear->setEnabled(!records.isEmpty());
    clear->setFocusPolicy(Qt::NoFocus);
    // The closure owns the host's callback from here on, and the connection ends with this view,
    // its context object. An empty callback makes the click do nothing.
    connect(clear, &QPushButton::clicked, this, [onClear = std::move(onClear)] {
        if (onClear) {
            onClear();
        }
    });
    clearButton_ = clear;
    header->addWidget(clear);
    column->addLayout(header);
    column->addWidget(new HairlineDivider(separator, this));

    // Without records the constructor stops here, so the list and footer pointers stay null and
    // rows_ stays empty, even when a re-run callback was given.
    if (records.isEmpty()) {
        emptyText_ = WidgetColors::label(tr("No finished goals yet."), UIFont::system(10),
                                         theme_.color(ThemeColor::secondaryLabel), this);
        emptyText_->setAlignment(Qt::AlignCenter);
        emptyText_->setContentsMargins(0, 24, 0, 24);
        column->addWidget(emptyText_);
        return;
    }

    // Read once for all rows, so that their ages are told from the same moment.
    const QDateTime moment = now ? now() : QDateTime::currentDateTime();
    // A tap needs both the permission and a callback. makeRow gets `canRerun` as well because that
    // alone decides the dimming: permitted but without a callback, a row shows at full strength
    // yet takes no tap.
    const bool tappable = canRerun && static_cast<bool>(onRerun_);
    auto *content = new QWidget;
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const GoalRecord &record : records) {
        QWidget *row = makeRow(record, moment, canRerun, tappable);
        rows_.append(row);
        // The row was created as a child of the view; adding it to this layout moves it under
        // `content`, so it scrolls with the rest.
        rows->addWidget(row);
        rows->addWidget(new HairlineDivider(separator, content));
    }
    list_ = makePlainScrollArea(content, this);
    // As tall as the rows at the list's width, up to the cap; beyond it the
    // rows scroll. Measured at that width: the rows' texts wrap.
    list_->setFixedHeight(std::min(kMaxListHeight, rows->totalHeightForWidth(kWidth)));
    column->addWidget(list_);

    // The hint depends on the callback alone, so it also shows while re-runs are blocked and then
    // says why the rows don't respond.
    if (onRerun_) {
        footer_ = WidgetColors::label(canRerun ? tr("Tap a goal to load it for re-run.")
                                               : tr("Stop the running goal to re-run a past one."),
                                      UIFont::system(9), theme_.color(ThemeColor::tertiaryLabel), this);
        footer_->setContentsMargins(12, 6, 12, 6);
        column->addWidget(footer_);
    }
}

QWidget *GoalHistoryView::makeRow(const GoalRecord &record, const QDateTime &now, bool canRerun, bool tappable) {
    std::function<void()> tap;
    if (tappable) {
        // Copies the record, since the reference points into the caller's list, which may be gone
        // by the time of a tap. onRerun_ needs no test here: `tappable` is true only when it is
        // set.
        tap = [this, record] { onRerun_(record); };
    }
    auto *row = new TappableRow(std::move(tap), this);
    if (tappable) {
        row->setCursor(Qt::PointingHandCursor);
    }
    const OutcomeLook look = outcomeLook(record.outcome);
    const QColor tint = theme_.color(look.color);
    // The outcome's word and score in its colour's hue, deep (or light)
    // enough to read on the popover; its symbol keeps the colour itself.
    const QColor outcomeInk = nearestReadable(tint, theme_.color(ThemeColor::windowBackground));
    const QColor ink = theme_.color(ThemeColor::label);
    const QColor secondary = theme_.color(ThemeColor::secondaryLabel);
    const QColor tertiary = theme_.color(ThemeColor::tertiaryLabel);

    auto *lines = new QVBoxLayout(row);
    lines->setContentsMargins(12, 8, 12, 8);
    lines->setSpacing(4);

    auto *title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(new SymbolLabel(look.symbol, 11, tint, row), 0, Qt::AlignVCenter);
    // The stretch of 1 gives the goal text all the spare width and so pushes the percentage to the
    // right edge.
    title->addWidget(twoLineText(record.goal, UIFont::system(12, QFont::Medium), ink, row), 1);
    title->addWidget(WidgetColors::label(QString::number(record.finalProgress) + QStringLiteral("%"),
                                         UIFont::monospaced(11, QFont::Bold), outcomeInk, row),
                     0, Qt::AlignVCenter);
    lines->addLayout(title);

    auto *facts = new QHBoxLayout;
    facts->setSpacing(8);
    facts->addWidget(WidgetColors::label(look.word, UIFont::system(9, QFont::DemiBold), outcomeInk, row));
    // Its small figure in the secondary ink as far deepened as it must be
    // to read on the window.
    QLabel *iterations = WidgetColors::label(
        QStringLiteral("\u00B7 ") + QString::number(record.iterations) + tr(" iter"), UIFont::system(9),
        nearestReadable(secondary, theme_.color(ThemeColor::windowBackground), kReadableSmallContrast), row);
    // The name lets this label be looked up among the row's otherwise unnamed children.
    iterations->setObjectName(QStringLiteral("iterations"));
    facts->addWidget(iterations);
    facts->addWidget(WidgetColors::label(QStringLiteral("\u00B7 ") + RelativeDate::describe(record.finishedAt(), now),
                                         UIFont::system(9), tertiary, row));
    facts->addStretch(1);
    lines->addLayout(facts);

    // A missing summary or criteria list adds no line at all, which leaves the row shorter rather
    // than with a gap.
    if (!record.summary.isEmpty()) {
        lines->addWidget(twoLineText(record.summary, UIFont::system(10), secondary, row));
    }
    if (!record.criteria.isEmpty()) {
        lines->addWidget(WidgetColors::label(criteriaText(record.criteria), UIFont::monospaced(9), tertiary, row));
    }
    // One effect on the row fades its children with it, and the row takes ownership of the effect.
    if (!canRerun) {
        auto *dim = new QGraphicsOpacityEffect(row);
        dim->setOpacity(kDimmedOpacity);
        row->setGraphicsEffect(dim);
    }
    return row;
}

} // namespace korvane
