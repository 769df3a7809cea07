/*
 * Builds a strip from a header button and an optional body below it. A click on the header only
 * flips the expanded flag on the view model; the model's signals then refresh the header and build
 * the body anew, so the model holds the state and the widgets merely mirror it. Header, body and
 * rows register their colours with one shared ThemeInks, which lets a change of colour scheme
 * recolour them in place. A click on a row hands its entry back to the view model.
 */
#include "Views/PromptTimelineView.h"

#include "Models/PromptTimeline.h"
#include "Models/TerminalViewModel.h"
#include "Views/BreathingBadge.h"
#include "Views/CapsuleBadge.h"
#include "Views/ColorOpacity.h"
#include "Views/ElidingLabel.h"
#include "Views/HairlineDivider.h"
#include "Views/PlainScrollArea.h"
#include "Views/SymbolLabel.h"
#include "Views/Theme.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimeZone>
#include <QVBoxLayout>

namespace korvane {

namespace {

constexpr int kBadgeDiameter = 22;
// Equals the row's left margin of 12 plus the badge's 22, so a divider starts where the badge
// ends. Change it together with either of those.
constexpr int kDividerIndent = 34;
constexpr int kTextLines = 2;

// Gives the colour shared by a row's badge and its kind label. It returns a theme role rather than
// a fixed colour, so the inks can resolve it again for another theme.
ThemeColor colorOf(PromptEntry::Kind kind) {
    switch (kind) {
    case PromptEntry::Kind::command:
        return ThemeColor::green;
    case PromptEntry::Kind::shortcut:
        return ThemeColor::blue;
    case PromptEntry::Kind::goal:
        return ThemeColor::orange;
    }
    // Reached only for a value outside the enumerators. Leaving out a default case lets the
    // compiler warn when a new kind is not handled above.
    return ThemeColor::green;
}

// The children of a button show what it says; the button takes the click.
void passMouseThrough(QWidget *widget) {
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
}

} // namespace

// The braces fill KindStyle in its declared order: badge symbol, label, trailing symbol, tooltip.
// Commands and shortcuts share the reload tooltip and arrow, since both go back to the input,
// while a goal has its own pair.
PromptTimelineView::KindStyle PromptTimelineView::styleOf(PromptEntry::Kind kind) {
    const QString reload = QStringLiteral("Load this prompt into the input to run again");
    switch (kind) {
    case PromptEntry::Kind::command:
        return {"chevron.right", rawValue(kind), "arrow.uturn.left", reload};
    case PromptEntry::Kind::shortcut:
        return {"bolt.fill", rawValue(kind), "arrow.uturn.left", reload};
    case PromptEntry::Kind::goal:
        return {"target", rawValue(kind), "arrow.up.forward.square", QStringLiteral("Load this goal into Goal mode")};
    }
    return {};
}

// Lays out the badge, then a column with the prompt above its kind and time, then the trailing
// symbol. The entry is copied into the row, so entry() does not depend on the model's list.
PromptTimelineView::Row::Row(const PromptEntry &entry, ThemeInks &inks, const Theme &theme, QWidget *parent)
    : RowButton(Qt::transparent, 0, parent), m_entry(entry) {
    setObjectName(QStringLiteral("timelineRow"));
    const KindStyle style = styleOf(entry.kind);
    const ThemeColor kindColor = colorOf(entry.kind);
    setToolTip(style.tooltip);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(9);
    BreathingBadge::Look look;
    look.symbol = style.badgeSymbol;
    look.symbolSize = 9;
    look.diameter = kBadgeDiameter;
    auto *badge = new BreathingBadge(look, this);
    badge->setObjectName(QStringLiteral("kindBadge"));
    // Starts from the badge's present look and replaces only the two colours, so symbol, symbol
    // size and diameter survive a recolouring. The fill is the tint at 16 percent opacity and has
    // to be derived again with each new tint.
    inks.add(badge, theme, [badge, kindColor](const Theme &now) {
        BreathingBadge::Look tinted = badge->look();
        tinted.tint = now.color(kindColor);
        tinted.fill = withOpacity(tinted.tint, 0.16);
        badge->setLook(tinted);
    });
    row->addWidget(badge, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    const QFont textFont = UIFont::monospaced(11);
    QLabel *text = WidgetColors::wrappingLabel(entry.text, textFont, QColor(), this);
    inks.ink(text, theme, ThemeColor::label);
    text->setObjectName(QStringLiteral("promptText"));
    // Caps the label at two lines of this font: with a line spacing of 14 it may be at most 28
    // high, and further wrapped lines are cut off.
    text->setMaximumHeight(QFontMetrics(textFont).lineSpacing() * kTextLines);
    // Ignoring the width hint makes the text wrap to whatever width the row has; otherwise a long
    // prompt could push the row wider than the strip.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(text);
    auto *meta = new QHBoxLayout;
    meta->setContentsMargins(0, 0, 0, 0);
    meta->setSpacing(6);
    QFont labelFont = UIFont::system(8, QFont::Bold);
    labelFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    QLabel *kind = inks.inked(style.label, labelFont, theme, kindColor, this);
    kind->setObjectName(QStringLiteral("kindLabel"));
    meta->addWidget(kind, 0, Qt::AlignVCenter);
    // The time is turned into text once, in the system's time zone, and stays as it is until the
    // row is built again.
    m_time = inks.inked(PromptTimeline::timeLabel(entry.at, QTimeZone::systemTimeZone()), UIFont::monospaced(8.5),
                        theme, ThemeColor::tertiaryLabel, this);
    meta->addWidget(m_time, 0, Qt::AlignVCenter);
    meta->addStretch(1);
    column->addLayout(meta);
    row->addLayout(column, 1);
    row->addSpacing(4);
    SymbolLabel *trailing = inks.tinted(style.trailingSymbol, 9, theme, ThemeColor::tertiaryLabel, this);
    trailing->setObjectName(QStringLiteral("trailingSymbol"));
    row->addWidget(trailing, 0, Qt::AlignTop);
    // Must come after the last child is created, because a widget added later would take clicks
    // itself. Direct children are enough, as the attribute also covers whatever lies inside them.
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        passMouseThrough(child);
    }
}

QString PromptTimelineView::Row::timeText() const {
    return m_time->text();
}

// Creates the header once for the life of the view; only its contents change later. The view model
// is kept in a QPointer, which turns null when the model is destroyed, hence the checks before
// each use outside this constructor.
PromptTimelineView::PromptTimelineView(TerminalViewModel &vm, ColorScheme scheme, QWidget *parent)
    : QWidget(parent), m_vm(&vm), m_scheme(scheme), m_column(new QVBoxLayout(this)),
      m_header(new RowButton(Qt::transparent, 0, this)) {
    setObjectName(QStringLiteral("promptTimeline"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    m_header->setObjectName(QStringLiteral("timelineHeader"));
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(8);
    const Theme theme(scheme);
    m_clock = m_inks.tinted(QStringLiteral("clock.arrow.circlepath"), 11, theme, ThemeColor::secondaryLabel, m_header);
    row->addWidget(m_clock, 0, Qt::AlignVCenter);
    m_title = m_inks.inked(QStringLiteral("Prompt Timeline"), UIFont::system(11, QFont::DemiBold), theme,
                           ThemeColor::label, m_header);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    CapsuleBadge::Style countStyle;
    countStyle.font = UIFont::system(9, QFont::Bold);
    countStyle.paddingH = 6;
    countStyle.paddingV = 1;
    m_count = new CapsuleBadge(QString(), countStyle, false, m_header);
    m_count->setObjectName(QStringLiteral("timelineCount"));
    // Like the row badges, the count keeps its font and padding and gets only new colours, with a
    // fill at 18 percent of its ink.
    m_inks.add(m_count, theme, [count = m_count](const Theme &now) {
        CapsuleBadge::Style tinted = count->style();
        tinted.ink = now.color(ThemeColor::secondaryLabel);
        tinted.fill = withOpacity(tinted.ink, 0.18);
        count->setStyle(tinted);
    });
    row->addWidget(m_count, 0, Qt::AlignVCenter);
    row->addStretch(1);
    m_preview = ElidingLabel::line(QString(), UIFont::monospaced(10), QColor(), m_header);
    m_inks.ink(m_preview, theme, ThemeColor::tertiaryLabel);
    m_preview->setObjectName(QStringLiteral("timelinePreview"));
    m_preview->setMaximumWidth(kMaxPreviewWidth);
    m_preview->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_preview, 1, Qt::AlignVCenter);
    m_chevron = m_inks.tinted(QStringLiteral("chevron.up"), 9, theme, ThemeColor::secondaryLabel, m_header);
    row->addWidget(m_chevron, 0, Qt::AlignVCenter);
    for (QWidget *child : m_header->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        passMouseThrough(child);
    }
    m_column->addWidget(m_header);

    // Only the model is told here. The strip itself changes when timelineExpandedChanged comes
    // back, so expanding from elsewhere takes the same path as a click.
    connect(m_header, &QAbstractButton::clicked, this, [this] {
        if (m_vm) {
            m_vm->setTimelineExpanded(!m_vm->timelineExpanded());
        }
    });
    connect(&vm, &TerminalViewModel::promptTimelineChanged, this, [this] {
        refreshHeader();
        rebuildBody();
    });
    connect(&vm, &TerminalViewModel::timelineExpandedChanged, this, [this] {
        refreshHeader();
        rebuildBody();
    });
    // The signals report later changes only, so the first state has to be drawn by hand.
    refreshHeader();
    rebuildBody();
}

// Asks isHidden() rather than isVisible(), so the answer depends on the badge's own setting and is
// right even before the strip's window is shown.
QString PromptTimelineView::countText() const {
    return m_count->isHidden() ? QString() : m_count->text();
}

// Returns the text as refreshHeader() set it, not the shortened form that may be on screen.
QString PromptTimelineView::previewText() const {
    return m_preview->isHidden() ? QString() : m_preview->fullText();
}

QString PromptTimelineView::chevronSymbol() const {
    return m_chevron->symbol();
}

// Brings tooltip, count, preview and chevron in line with the model. The list runs from oldest to
// newest, so its last entry is the preview.
void PromptTimelineView::refreshHeader() {
    if (!m_vm) {
        return;
    }
    const QList<PromptEntry> &timeline = m_vm->promptTimeline();
    const bool expanded = m_vm->timelineExpanded();
    m_header->setToolTip(expanded ? QStringLiteral("Collapse the prompt timeline")
                                  : QStringLiteral("Show all prompts from this session"));
    m_count->setVisible(!timeline.isEmpty());
    m_count->setBadgeText(QString::number(timeline.size()));
    // The preview is for the collapsed strip only, as the open list already starts with the same
    // prompt. The emptiness check also guards the call to last() below.
    const bool preview = !expanded && !timeline.isEmpty();
    m_preview->setFullText(preview ? timeline.last().text : QString());
    // Without a preview the space before the chevron stays flexible.
    m_preview->setVisible(preview);
    m_chevron->setSymbol(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.up"));
}

// Throws the body away and, if the timeline is expanded, builds it again from the model. While
// collapsed m_body stays null and the accessors report no rows, list or empty state.
void PromptTimelineView::rebuildBody() {
    // Deleting the body takes its child widgets with it, so the three members cleared next would
    // otherwise point at destroyed widgets.
    delete std::exchange(m_body, nullptr);
    m_scroll = nullptr;
    m_empty = nullptr;
    m_rows.clear();
    if (!m_vm || !m_vm->timelineExpanded()) {
        return;
    }
    const Theme theme(m_scheme);
    m_body = new QWidget(this);
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    auto *top = new HairlineDivider(QColor(), m_body);
    m_inks.line(top, theme, ThemeColor::separator, 0.4);
    body->addWidget(top);

    const QList<PromptEntry> &timeline = m_vm->promptTimeline();
    if (timeline.isEmpty()) {
        m_empty = m_inks.inked(QStringLiteral("No prompts yet. Run a command or start a goal."), UIFont::system(10),
                               theme, ThemeColor::tertiaryLabel, m_body);
        m_empty->setObjectName(QStringLiteral("timelineEmpty"));
        m_empty->setAlignment(Qt::AlignCenter);
        m_empty->setContentsMargins(0, 14, 0, 14);
        body->addWidget(m_empty);
    } else {
        auto *list = new QWidget;
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 4, 0, 4);
        rows->setSpacing(0);
        // Walks backwards to put the newest entry on top. With three entries the indexes run 2, 1,
        // 0, and dividers follow the rows for 2 and 1 but not the last.
        for (qsizetype index = timeline.size() - 1; index >= 0; --index) {
            auto *row = new Row(timeline[index], m_inks, theme, list);
            // The entry is captured by value, so the click does not rely on an index or reference
            // into a list that may have changed since.
            connect(row, &QAbstractButton::clicked, this, [this, entry = timeline[index]] {
                if (m_vm) {
                    m_vm->reusePrompt(entry);
                }
            });
            rows->addWidget(row);
            m_rows.append(row);
            // Dividers stand only between rows.
            if (index > 0) {
                // The line sits inside a wrapper whose left margin makes the indent; the row keeps
                // a pointer to the wrapper for hasDivider().
                auto *divider = new QWidget(list);
                auto *indent = new QHBoxLayout(divider);
                indent->setContentsMargins(kDividerIndent, 0, 0, 0);
                auto *line = new HairlineDivider(QColor(), divider);
                m_inks.line(line, theme, ThemeColor::separator, 0.18);
                indent->addWidget(line);
                rows->addWidget(divider);
                row->m_divider = divider;
            }
        }
        m_scroll = makePlainScrollArea(list, m_body);
        m_scroll->setObjectName(QStringLiteral("timelineList"));
        // A short list gets just the height it needs and a long one scrolls: a hint of 120 gives
        // 120, a hint of 640 gives 200.
        m_scroll->setFixedHeight(std::min(kMaxListHeight, list->sizeHint().height()));
        body->addWidget(m_scroll);
    }
    m_column->addWidget(m_body);
}

void PromptTimelineView::setColorScheme(ColorScheme scheme) {
    if (scheme == m_scheme) {
        return;
    }
    // Stored first because paintEvent() and any later rebuildBody() read the scheme from here.
    m_scheme = scheme;
    // The rows stay, and the list where it was scrolled.
    m_inks.repaint(Theme(scheme));
    // The background is painted by this widget and is not among the inks, so it needs its own
    // repaint.
    update();
}

// Darkens whatever lies behind the strip with translucent black, 15 percent in the dark scheme and
// 4 percent otherwise.
void PromptTimelineView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, m_scheme == ColorScheme::dark ? 0.15f : 0.04f));
}

} // namespace korvane
