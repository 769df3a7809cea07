/*
 * Draws one call as a card: a clickable summary line that is there from the start and, while
 * expanded, a detail section below it. The line's widgets are made once and refreshed in place,
 * whereas the section is thrown away and built again whenever the call, the theme, the expanded
 * state or an unfolded field changes. The stored call, theme and flags are therefore the only
 * source of what is shown: each setter stores the new value first and then redraws from it. Which
 * long texts are unfolded is remembered outside the section, so that it survives the rebuilding.
 */
#include "Views/BrainCallRow.h"

#include "Services/SaturatingAdd.h"
#include "Services/Text.h"
#include "Views/BrainConsoleView.h"
#include "Views/CapsuleBadge.h"
#include "Views/ColorOpacity.h"
#include "Views/ElidingLabel.h"
#include "Views/Pasteboard.h"
#include "Views/PlainSymbolButton.h"
#include "Views/ReadableColour.h"
#include "Views/RetireWidget.h"
#include "Views/RowButton.h"
#include "Views/StateDot.h"
#include "Views/SymbolLabel.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"
#include "Views/WrappingTextBlock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvane {

namespace {

using WidgetColors::label;

// The switch has no default, so a compiler can warn when a new status is not handled; the grey
// after it covers a value outside the listed ones.
QColor statusColor(BrainCall::Status status, const Theme &theme) {
    switch (status) {
    case BrainCall::Status::Running:
        return theme.color(ThemeColor::orange);
    case BrainCall::Status::Ok:
        return theme.color(ThemeColor::green);
    case BrainCall::Status::Failed:
        return theme.color(ThemeColor::red);
    }
    return theme.color(ThemeColor::gray);
}

// The fill depends on both the feature and the theme, so the style is made afresh at each update
// of the line rather than kept.
CapsuleBadge::Style featureStyle(const QString &feature, const Theme &theme) {
    CapsuleBadge::Style style;
    style.font = UIFont::system(10, QFont::Bold);
    style.ink = Qt::white;
    style.fill = BrainConsoleView::featureColor(feature, theme);
    style.paddingH = 6;
    style.paddingV = 2;
    return style;
}

} // namespace

// The labels, dot and chevron start with an empty text or an invalid colour, as placeholders. The
// three calls at the end give them their real content, and must stay after the widgets are made
// because they use those pointers unchecked.
BrainCallRow::BrainCallRow(const BrainCall &call, bool expanded, std::function<void()> onToggle, const Theme &theme,
                           QWidget *parent)
    : RoundedPlate(withOpacity(theme.color(ThemeColor::primary), 0.05), 9, parent), call_(call), expanded_(expanded),
      onToggle_(std::move(onToggle)), theme_(theme) {
    setObjectName(QStringLiteral("callRow"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);

    line_ = new RowButton(Qt::transparent, 9, this);
    line_->setObjectName(QStringLiteral("collapsedLine"));
    auto *row = new QHBoxLayout(line_);
    row->setContentsMargins(9, 7, 9, 7);
    row->setSpacing(7);
    dot_ = new StateDot(7, QColor(), line_);
    row->addWidget(dot_);
    featureBadge_ = new CapsuleBadge(call.feature, featureStyle(call.feature, theme), false, line_);
    featureBadge_->setObjectName(QStringLiteral("featureLabel"));
    row->addWidget(featureBadge_);
    firstLine_ = new ElidingLabel(line_);
    firstLine_->setObjectName(QStringLiteral("firstLine"));
    firstLine_->setFont(UIFont::system(11));
    // The prompt is the only item with a stretch factor: it takes the spare width, and the figures
    // stay at the right edge.
    row->addWidget(firstLine_, 1);
    row->addSpacing(6);
    tokens_ = label(QString(), UIFont::monospaced(9), QColor(), line_);
    tokens_->setObjectName(QStringLiteral("tokenCount"));
    row->addWidget(tokens_);
    duration_ = label(QString(), UIFont::monospaced(9.5), QColor(), line_);
    duration_->setObjectName(QStringLiteral("duration"));
    row->addWidget(duration_);
    chevron_ = new SymbolLabel(QStringLiteral("chevron.right"), 9, QColor(), line_);
    chevron_->setObjectName(QStringLiteral("chevron"));
    row->addWidget(chevron_);
    // A click changes nothing here by itself: it only tells the owner, and the row opens or closes
    // when setExpanded is called. An empty callback is allowed and makes the click do nothing.
    connect(line_, &RowButton::clicked, this, [this] {
        if (onToggle_) {
            onToggle_();
        }
    });
    column_->addWidget(line_);

    paintLine();
    updateLine();
    rebuildSection();
}

// The section's colours are fixed when its widgets are built, so a new theme needs a rebuild
// there, while the plate and the line are recoloured in place.
void BrainCallRow::setTheme(const Theme &theme) {
    if (theme == theme_) {
        return;
    }
    theme_ = theme;
    setFill(withOpacity(theme_.color(ThemeColor::primary), 0.05));
    paintLine();
    updateLine();
    rebuildSection();
}

void BrainCallRow::paintLine() {
    const QColor secondary = theme_.color(ThemeColor::secondaryLabel);
    WidgetColors::setInk(firstLine_, theme_.color(ThemeColor::primary));
    WidgetColors::setInk(tokens_, secondary);
    WidgetColors::setInk(duration_, secondary);
    chevron_->setTint(secondary);
}

// An equal call returns early, so repeated updates with the same data leave the section's widgets
// alone. The unfolded fields are not reset for a new call.
void BrainCallRow::setCall(const BrainCall &call) {
    if (call == call_) {
        return;
    }
    call_ = call;
    updateLine();
    rebuildSection();
}

// Does not call onToggle_, so an owner may call this from that callback without starting a loop.
void BrainCallRow::setExpanded(bool expanded) {
    if (expanded == expanded_) {
        return;
    }
    expanded_ = expanded;
    updateLine();
    rebuildSection();
}

void BrainCallRow::updateLine() {
    dot_->setColor(statusColor(call_.status, theme_));
    featureBadge_->setStyle(featureStyle(call_.feature, theme_));
    featureBadge_->setBadgeText(call_.feature);
    firstLine_->setFullText(BrainConsole::firstLine(call_.prompt, kFirstLineMax));

    // A call without usage counts as 0 tokens, and a total below 1 hides the label rather than
    // showing a zero. The text and the tooltip are set only when the label is shown.
    const qint64 total = call_.usage ? call_.usage->totalTokens() : 0;
    tokens_->setVisible(call_.usage && total >= 1);
    if (call_.usage && total >= 1) {
        tokens_->setText(BrainConsoleView::fmtTokens(total));
        tokens_->setToolTip(QString::number(total) + QStringLiteral(" tokens \u00B7 ") +
                            BrainConsoleView::fmtCost(call_.usage->costUSD));
    }
    duration_->setVisible(call_.duration.has_value());
    if (call_.duration) {
        // One decimal is kept: a duration of 12.34 reads "12.3s".
        duration_->setText(QString::number(*call_.duration, 'f', 1) + u's');
    }
    chevron_->setSymbol(expanded_ ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"));
}

void BrainCallRow::rebuildSection() {
    if (section_ != nullptr) {
        // The click that asked for this may come from a button inside the
        // old section: it goes once that click is handled.
        retireWidget(section_);
        // Cleared at once, since a collapsed row returns just below and the next rebuild must not
        // retire the same widget again.
        section_ = nullptr;
    }
    if (!expanded_) {
        return;
    }
    section_ = new QWidget(this);
    section_->setObjectName(QStringLiteral("expandedSection"));
    auto *column = new QVBoxLayout(section_);
    column->setContentsMargins(9, 0, 9, 9);
    column->setSpacing(6);
    if (call_.usage) {
        column->addWidget(usageBreakdown(*call_.usage, section_));
    }
    column->addWidget(field(kPromptField, call_.prompt, false, section_));
    // A reply is shown whatever the status, even an empty one, which reads "0 chars". Without a
    // reply only a running call gets a line here, so a failed one shows just its prompt and any
    // usage.
    if (call_.reply) {
        column->addWidget(field(kReplyField, *call_.reply, true, section_));
    } else if (call_.status == BrainCall::Status::Running) {
        QLabel *running =
            label(QStringLiteral("Running\u2026"), UIFont::system(10),
                  nearestReadable(theme_.color(ThemeColor::orange), BrainConsoleView::plateGround(theme_)), section_);
        running->setObjectName(QStringLiteral("running"));
        column->addWidget(running);
    }
    column_->addWidget(section_);
}

// The cache chip joins two figures: 1200 tokens read and 300 created are formatted as 1500.
QWidget *BrainCallRow::usageBreakdown(const BrainUsage &usage, QWidget *parent) const {
    const QColor primary = theme_.color(ThemeColor::primary);
    const QColor secondary = theme_.color(ThemeColor::secondaryLabel);
    const std::pair<QString, QString> chips[] = {
        {QStringLiteral("in"), BrainConsoleView::fmtTokens(usage.inputTokens)},
        {QStringLiteral("out"), BrainConsoleView::fmtTokens(usage.outputTokens)},
        {QStringLiteral("cache"),
         BrainConsoleView::fmtTokens(saturatingAdd(usage.cacheReadTokens, usage.cacheCreationTokens))},
        {QStringLiteral("cost"), BrainConsoleView::fmtCost(usage.costUSD)},
    };
    auto *strip = new QWidget(parent);
    strip->setObjectName(QStringLiteral("usageChips"));
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (const auto &[name, value] : chips) {
        auto *chip = new RoundedPlate(withOpacity(primary, 0.06), 5, strip);
        chip->setObjectName(QStringLiteral("chip:") + name);
        auto *inside = new QHBoxLayout(chip);
        inside->setContentsMargins(5, 2, 5, 2);
        inside->setSpacing(3);
        inside->addWidget(label(name, UIFont::system(8, QFont::Bold), secondary, chip));
        QLabel *figure = label(value, UIFont::monospaced(9.5), withOpacity(primary, 0.85), chip);
        figure->setObjectName(QStringLiteral("value"));
        inside->addWidget(figure);
        row->addWidget(chip);
    }
    row->addStretch(1);
    return strip;
}

// A text is long only above kFieldCut characters: one of exactly that length is shown whole and
// gets no unfold button, one character more is cut and gets it.
QWidget *BrainCallRow::field(const QString &name, const QString &text, bool mono, QWidget *parent) {
    const QColor primary = theme_.color(ThemeColor::primary);
    const QColor secondary = theme_.color(ThemeColor::secondaryLabel);
    const int characters = text::characterCount(text);
    const bool isLong = characters > kFieldCut;
    const bool unfolded = expandedFields_.contains(name);

    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("field:") + name);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);

    auto *header = new QHBoxLayout;
    header->setSpacing(5);
    header->addWidget(label(name, UIFont::system(8.5, QFont::Bold), secondary, box));
    // A figure the user reads: the secondary ink itself, not faded under it.
    QLabel *count = label(QString::number(characters) + QStringLiteral(" chars"), UIFont::system(8), secondary, box);
    count->setObjectName(QStringLiteral("characterCount"));
    header->addWidget(count);
    header->addStretch(1);
    auto *copy = new PlainSymbolButton(QStringLiteral("doc.on.doc"), 8.5, secondary,
                                       QStringLiteral("Copy ") + name.toLower(), box);
    copy->setObjectName(QStringLiteral("copy"));
    // The lambda holds the full text, so copying a folded field still gives all of it, not the cut
    // form on screen.
    connect(copy, &QToolButton::clicked, box, [text] { putOnPasteboard(text); });
    header->addWidget(copy);
    column->addLayout(header);

    // The ellipsis belongs to the cut branch alone, as + binds tighter than the conditional
    // operator.
    const QString shown =
        unfolded || !isLong ? text : text::prefixCharacters(text, kFieldCut) + QStringLiteral("\u2026");
    auto *plate = new RoundedPlate(withOpacity(primary, 0.05), 6, box);
    auto *plateLayout = new QVBoxLayout(plate);
    plateLayout->setContentsMargins(6, 4, 6, 4);
    auto *body = new WrappingTextBlock(shown, plate);
    body->setObjectName(QStringLiteral("body"));
    body->setFont(mono ? UIFont::monospaced(10.5) : UIFont::system(10.5));
    WidgetColors::setInk(body, withOpacity(primary, 0.85));
    plateLayout->addWidget(body);
    column->addWidget(plate);

    if (isLong) {
        auto *unfold = new QToolButton(box);
        unfold->setObjectName(QStringLiteral("unfold"));
        unfold->setAutoRaise(true);
        unfold->setFont(UIFont::system(9));
        unfold->setText(unfolded
                            ? QStringLiteral("Show less")
                            : QStringLiteral("Show full (") + QString::number(characters) + QStringLiteral(" chars)"));
        WidgetColors::setInk(unfold, theme_.color(ThemeColor::accent));
        unfold->setCursor(Qt::PointingHandCursor);
        // The state is captured as it was drawn, not read at the click, so the button does what
        // its label says.
        connect(unfold, &QToolButton::clicked, this, [this, name, unfolded] { toggleField(name, unfolded); });
        column->addWidget(unfold, 0, Qt::AlignLeft);
    }
    return box;
}

// Sets the state opposite to the drawn one instead of flipping the current one: a second click on
// a button already being retired asks for the same result again and does not undo the first.
void BrainCallRow::toggleField(const QString &name, bool unfoldedAsDrawn) {
    if (unfoldedAsDrawn) {
        expandedFields_.remove(name);
    } else {
        expandedFields_.insert(name);
    }
    rebuildSection();
}

} // namespace korvane
