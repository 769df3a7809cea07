/*
 * Shows the state of one terminal as a bordered row: a header with glyph, title, pills and pass,
 * then progress, blocker and test checks. The constructor builds the fixed parts without content,
 * and setState() fills them and hides what does not apply. Glyph and edge are derived from the
 * stored state by separate rules, so they can differ. Label colours follow the theme through
 * paintInks(), whereas glyph and check marks also depend on the state and are tinted apart. shown_
 * records that a first state has arrived.
 */
#include "Views/SheetTerminalRow.h"

#include "Views/CapsuleBadge.h"
#include "Views/ColorOpacity.h"
#include "Views/ElidingLabel.h"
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
using WidgetColors::wrappingLabel;

namespace {

CapsuleBadge::Style pillStyle(const QString &symbol, const QFont &font, double paddingV) {
    CapsuleBadge::Style style;
    style.symbol = symbol;
    style.symbolSize = 7.5;
    style.font = font;
    style.ink = StatusSheetColors::accentGreen();
    style.fill = withOpacity(StatusSheetColors::accentGreen(), 0.15);
    style.paddingH = 5;
    // The style takes whole units, and lround() rounds halves away from zero: 1.5 becomes 2, the
    // same as a padding given as 2.
    style.paddingV = int(std::lround(paddingV));
    style.spacing = 3;
    return style;
}

QFont supervisingFont() {
    QFont font = UIFont::system(8.5, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return font;
}

} // namespace

// Completion wins over a blocker here, while edgeOf() looks at the blocker first. A state with
// both shows the checkmark inside a red edge.
SheetTerminalRow::Glyph SheetTerminalRow::glyphOf(const AFKMode::TerminalAFKState &state) {
    if (state.complete) {
        return Glyph::complete;
    }
    return state.blocker ? Glyph::blocked : Glyph::working;
}

// A blocker hides the supervising edge, though the supervising pill still shows in that case.
SheetTerminalRow::Edge SheetTerminalRow::edgeOf(const AFKMode::TerminalAFKState &state) {
    if (state.blocker) {
        return Edge::blocked;
    }
    return state.supervising ? Edge::supervising : Edge::plain;
}

QString SheetTerminalRow::symbolOf(Glyph glyph) {
    // With no default case, a compiler can warn when a new Glyph is not handled; the working
    // symbol is returned after the switch.
    switch (glyph) {
    case Glyph::complete:
        return QStringLiteral("checkmark.circle.fill");
    case Glyph::blocked:
        return QStringLiteral("exclamationmark.triangle.fill");
    case Glyph::working:
        break;
    }
    return QStringLiteral("arrow.triangle.2.circlepath");
}

SheetTerminalRow::SheetTerminalRow(const Theme &theme, QWidget *parent) : QWidget(parent), theme_(theme) {
    setObjectName(QStringLiteral("terminalRow"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(5);

    auto *header = new QHBoxLayout;
    header->setSpacing(7);
    glyph_ = new SymbolLabel(symbolOf(Glyph::working), 11, StatusSheetColors::accentGreen(), this);
    header->addWidget(glyph_);
    title_ = label(QString(), UIFont::system(12, QFont::DemiBold), QColor(), this);
    title_->setObjectName(QStringLiteral("rowTitle"));
    header->addWidget(title_);
    modelPill_ =
        new CapsuleBadge(QString(), pillStyle(QStringLiteral("cpu"), UIFont::system(9, QFont::Bold), 2), false, this);
    modelPill_->setObjectName(QStringLiteral("modelPill"));
    header->addWidget(modelPill_);
    supervisingPill_ =
        new CapsuleBadge(QStringLiteral("supervising"), pillStyle(QString(), supervisingFont(), 1.5), false, this);
    supervisingPill_->setObjectName(QStringLiteral("supervisingPill"));
    header->addWidget(supervisingPill_);
    // Takes up the spare width, which pushes the pass text to the right end.
    header->addStretch(1);
    pass_ = label(QString(), UIFont::system(9, QFont::Medium), QColor(), this);
    pass_->setObjectName(QStringLiteral("rowPass"));
    header->addWidget(pass_);
    column->addLayout(header);

    progress_ = wrappingLabel(QString(), UIFont::system(11), QColor(), this);
    progress_->setObjectName(QStringLiteral("rowProgress"));
    column->addWidget(progress_);

    // Mark and text share a widget of their own, so one call hides both and the column closes the
    // gap.
    blockerLine_ = new QWidget(this);
    blockerLine_->setObjectName(QStringLiteral("rowBlocker"));
    auto *blockerItems = new QHBoxLayout(blockerLine_);
    blockerItems->setContentsMargins(0, 0, 0, 0);
    blockerItems->setSpacing(5);
    blockerMark_ = new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), 9, QColor(), blockerLine_);
    blockerItems->addWidget(blockerMark_, 0, Qt::AlignTop);
    blocker_ = wrappingLabel(QString(), UIFont::system(11), QColor(), blockerLine_);
    blockerItems->addWidget(blocker_, 1, Qt::AlignTop);
    column->addWidget(blockerLine_);

    checksLine_ = new QWidget(this);
    checksLine_->setObjectName(QStringLiteral("rowChecks"));
    checks_ = new QHBoxLayout(checksLine_);
    checks_->setContentsMargins(0, 0, 0, 0);
    checks_->setSpacing(8);
    column->addWidget(checksLine_);
    // Comes last because it touches labels and the blocker mark, which have to exist by then; they
    // were created with an invalid colour as a placeholder.
    paintInks();
}

void SheetTerminalRow::setTheme(const Theme &theme) {
    theme_ = theme;
    paintInks();
    // Before the first setState() there is no state to derive the glyph's tint or the checks from.
    // Afterwards showChecks() has to run again, as it is what recolours the check marks.
    if (shown_) {
        tintGlyph();
        showChecks();
    }
    update();
}

void SheetTerminalRow::paintInks() {
    const QColor muted = StatusSheetColors::mutedInk(theme_);
    const QColor red = theme_.color(ThemeColor::red);
    WidgetColors::setInk(title_, StatusSheetColors::primaryInk(theme_));
    WidgetColors::setInk(pass_, muted);
    WidgetColors::setInk(progress_, muted);
    blockerMark_->setTint(red);
    WidgetColors::setInk(blocker_, withOpacity(red, 0.9));
    // Only the names are done here, since the colour of a mark depends on whether its test passed.
    // Names of reused items rely on this loop, because showChecks() gives them a colour only on
    // creation.
    for (const CheckItem &check : checkItems_) {
        WidgetColors::setInk(check.name, muted);
    }
}

void SheetTerminalRow::tintGlyph() {
    // Reads state_, so setState() has to store the new state before calling this.
    const Glyph glyph = glyphOf(state_);
    glyph_->setTint(glyph == Glyph::complete  ? theme_.color(ThemeColor::green)
                    : glyph == Glyph::blocked ? theme_.color(ThemeColor::red)
                                              : StatusSheetColors::accentGreen());
}

void SheetTerminalRow::setState(const AFKMode::TerminalAFKState &state, const std::optional<QString> &model) {
    // shown_ lets the first call through even when it brings a state equal to the default one.
    if (shown_ && state == state_ && model == model_) {
        return;
    }
    // Both comparisons need the old state and so come before it is overwritten.
    const bool checksChanged = !shown_ || state.tests != state_.tests;
    const bool edgeChanged = !shown_ || edgeOf(state) != edgeOf(state_);
    shown_ = true;
    state_ = state;
    model_ = model;

    glyph_->setSymbol(symbolOf(glyphOf(state_)));
    tintGlyph();
    title_->setText(state_.title);
    const std::optional<QString> pill = shownModel();
    modelPill_->setBadgeText(pill.value_or(QString()));
    modelPill_->setVisible(pill.has_value());
    supervisingPill_->setVisible(state_.supervising);
    pass_->setText(QStringLiteral("pass ") + QString::number(state_.lastPass));
    // Pass 0 is not shown; from 1 on the text reads, for example, "pass 3".
    pass_->setVisible(state_.lastPass >= 1);
    progress_->setText(state_.progress);
    blocker_->setText(state_.blocker.value_or(QString()));
    blockerLine_->setVisible(state_.blocker.has_value());
    if (checksChanged) {
        showChecks();
    }
    // The child widgets repaint themselves when they change; of what this row paints, only the
    // edge depends on the state.
    if (edgeChanged) {
        update();
    }
}

// Items are created when there are too few and afterwards reused, never removed. With 3 tests,
// then 1, then 2, three items are made at first; later calls only show one and then two of them,
// so a changing count costs no new widgets.
void SheetTerminalRow::showChecks() {
    const qsizetype count = state_.tests.size();
    while (checkItems_.size() < size_t(count)) {
        auto *item = new QWidget(checksLine_);
        item->setObjectName(QStringLiteral("rowCheck"));
        auto *parts = new QHBoxLayout(item);
        parts->setContentsMargins(0, 0, 0, 0);
        parts->setSpacing(3);
        auto *mark =
            new SymbolLabel(QStringLiteral("checkmark.circle.fill"), 8.5, theme_.color(ThemeColor::green), item);
        parts->addWidget(mark);
        // Names give way to keep every check on the one line.
        auto *name = ElidingLabel::line(QString(), UIFont::system(10), StatusSheetColors::mutedInk(theme_), item);
        parts->addWidget(name, 1);
        checks_->addWidget(item, 1);
        // Stored in the order they stand in the layout, so item i belongs to test i.
        checkItems_.push_back({item, mark, name});
    }
    for (size_t i = 0; i < checkItems_.size(); ++i) {
        const CheckItem &check = checkItems_[i];
        const bool used = qsizetype(i) < count;
        // Spare items have no test behind them, so the list must not be indexed for them.
        if (used) {
            const AFKMode::TerminalAFKState::TestLine &test = state_.tests[qsizetype(i)];
            check.mark->setSymbol(test.passed ? QStringLiteral("checkmark.circle.fill")
                                              : QStringLiteral("xmark.circle.fill"));
            check.mark->setTint(theme_.color(test.passed ? ThemeColor::green : ThemeColor::red));
            check.name->setFullText(test.name);
        }
        // A hidden item leaves the line and its share of the width.
        check.item->setVisible(used);
        checks_->setStretchFactor(check.item, used ? 1 : 0);
    }
    // Without tests the whole line goes, so the column keeps no spacing for it.
    checksLine_->setVisible(count > 0);
}

std::optional<QString> SheetTerminalRow::shownModel() const {
    // An empty model name counts as no model, which hides the pill instead of showing it blank.
    if (!model_ || model_->isEmpty()) {
        return std::nullopt;
    }
    return model_;
}

QColor SheetTerminalRow::edgeColor() const {
    switch (edgeOf(state_)) {
    case Edge::blocked:
        return withOpacity(theme_.color(ThemeColor::red), 0.4);
    case Edge::supervising:
        return withOpacity(StatusSheetColors::accentGreen(), 0.4);
    case Edge::plain:
        break;
    }
    // Plain rows get a far fainter edge, 0.06 against 0.4, so that blocked and supervised ones
    // stand out.
    return withOpacity(StatusSheetColors::primaryInk(theme_), 0.06);
}

void SheetTerminalRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(StatusSheetColors::primaryInk(theme_), 0.04));
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
    painter.setPen(QPen(edgeColor(), 1));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the pen's width, with the radius reduced from 10 to 9.5 to match, so the edge
    // is not clipped at the widget's border.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
}

} // namespace korvane
