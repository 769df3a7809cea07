/*
 * Shows the log of model calls as a panel with totals, a search bar, usage per agent and a list of
 * rows that is built only as far as it is scrolled. Signals from the console reach refresh()
 * through one coalescing object, while a changed filter calls it directly; refresh() then brings
 * the totals, the controls and the list in line with the log. The list rests on three members that
 * must change together: visible_ holds the filtered calls, rows_ maps call ids to row widgets, and
 * builtCount_ says how many calls from the front of visible_ have a row. Scrolling, a changed
 * scroll range or a resized viewport extends that front part. build() has to run before the first
 * refresh(), which uses the widgets it creates.
 */
#include "Views/BrainConsoleView.h"

#include "Models/SessionStore.h"
#include "Views/AccessibleElement.h"
#include "Views/BrainCallRow.h"
#include "Views/BrainUsageSection.h"
#include "Views/CoalescedRefresh.h"
#include "Views/ColorOpacity.h"
#include "Views/ElidingLabel.h"
#include "Views/HairlineDivider.h"
#include "Views/MaterialPanel.h"
#include "Views/Pasteboard.h"
#include "Views/PlainSearchField.h"
#include "Views/PlainSymbolButton.h"
#include "Views/ReadableColour.h"
#include "Views/RetireWidget.h"
#include "Views/RowButton.h"
#include "Views/SymbolLabel.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSequentialAnimationGroup>
#include <QVBoxLayout>

namespace korvane {

namespace {

using WidgetColors::label;

// How far below the visible part of the list rows are built ahead.
constexpr int kBuildAheadPx = 240;
constexpr double kPulseLow = 0.45;
// Each direction takes this long, so a full pulse lasts 1.6 seconds.
constexpr int kPulseHalfPeriodMs = 800;

// The faintest the pulsing figure fades to: 45 %, or as much more as its ink
// needs to still read as large text on the panel at the pulse's low.
double readablePulseLow(const QColor &ink, const QColor &panel) {
    constexpr double kStep = 0.01;
    // Asking for slightly more than the limit leaves room for small rounding differences in the
    // blended colour.
    constexpr double kRoundingRoom = 0.04;
    // The search goes upward from the low, so the first opacity that passes is the faintest
    // readable one, to within a step of 0.01.
    for (double opacity = kPulseLow; opacity < 1.0; opacity += kStep) {
        if (contrastBetween(shownOver(withOpacity(ink, opacity), panel), panel) >=
            kReadableLargeContrast + kRoundingRoom) {
            return opacity;
        }
    }
    // No fainter value is readable, so the figure stays at full strength: both halves of the pulse
    // then run from 1.0 to 1.0.
    return 1.0;
}

// The callback keeps a bare pointer to the bar, so the bar has to live as long as the inks can
// still restyle it.
QWidget *statDivider(ThemeInks &inks, const Theme &theme, QWidget *parent) {
    auto *bar = new QWidget(parent);
    bar->setFixedSize(1, 28);
    inks.add(bar, theme, [bar](const Theme &now) {
        WidgetColors::setFill(bar, withOpacity(now.color(ThemeColor::primary), 0.08));
    });
    return bar;
}

} // namespace

// The initial filter is in place before the first refresh, so the panel opens already filtered.
// The refresh object gets the view as its parent because its callback captures the view.
BrainConsoleView::BrainConsoleView(SessionStore &store, BrainConsole &console, const Theme &theme,
                                   std::optional<QString> initialFilter, QWidget *parent)
    : QWidget(parent), store_(store), console_(console), theme_(theme),
      coalesced_(new CoalescedRefresh([this] { refresh(); }, this)), filterFeature_(std::move(initialFilter)) {
    setObjectName(QStringLiteral("brainConsole"));
    setFixedWidth(kWidth);
    setMaximumHeight(kHeight);
    // The list deduces a single element type, so a signal added here must have the same signature
    // as the others.
    for (auto signal :
         {&BrainConsole::callsChanged, &BrainConsole::runningCountChanged, &BrainConsole::lifetimeChanged}) {
        connect(&console_, signal, coalesced_, &CoalescedRefresh::request);
    }
    build();
    refresh();
}

BrainConsoleView::~BrainConsoleView() = default;

// The inks recolour what was registered with them. The usage section and the rows carry their own
// theme, and the figures and the failures button take colours that depend on current values, so
// these are updated separately. From the restyle on, theme_ is read as the new theme.
void BrainConsoleView::setTheme(const Theme &theme) {
    // In place: the search keeps what is typed and the keyboard, the list
    // where it is scrolled and which call is open.
    if (!inks_.restyle(*this, theme_, theme)) {
        return;
    }
    usageSection_->setTheme(theme_);
    for (auto &[id, row] : rows_) {
        row->setTheme(theme_);
    }
    updateSummaryStrip();
    updateSearchBar();
}

QList<BrainCall> BrainConsoleView::visibleCalls() const {
    return filterCalls(console_.calls(), filterFeature_, failuresOnly_, searchText_);
}

// Rows come in list order, which the map, sorted by id, can't give. at() throws if a call counted
// as built has no row, so builtCount_ must never run ahead of rows_.
QList<BrainCallRow *> BrainConsoleView::builtRows() const {
    QList<BrainCallRow *> ordered;
    for (qsizetype i = 0; i < builtCount_; ++i) {
        ordered.append(rows_.at(visible_[i].id));
    }
    return ordered;
}

// Creates the widgets once; later changes only update them. The empty state and the content share
// the space below the header, and refresh() shows one or the other. The scroll bar is connected
// last, when rowsLayout_, which the handler needs, already exists.
void BrainConsoleView::build() {
    // Stock widgets (the field, the button, the scroll bar) follow the
    // panel's scheme, which may differ from the desktop's.
    setPalette(theme_.palette());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    auto *headerLine = new HairlineDivider(QColor(), this);
    inks_.line(headerLine, theme_, ThemeColor::separator, 0.4);
    column->addWidget(headerLine);
    emptyState_ = buildEmptyState();
    column->addWidget(emptyState_, 1);

    content_ = new QWidget(this);
    auto *contentColumn = new QVBoxLayout(content_);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(0);
    contentColumn->addWidget(buildSummaryStrip());
    contentColumn->addWidget(buildSearchBar());
    auto *searchLine = new HairlineDivider(QColor(), content_);
    inks_.line(searchLine, theme_, ThemeColor::separator, 0.3);
    contentColumn->addWidget(searchLine);

    scroll_ = new QScrollArea(content_);
    scroll_->setObjectName(QStringLiteral("callScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An always visible bar keeps the width of the list the same whether or not the rows overflow,
    // so texts don't reflow as rows are added.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    auto *listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(12, 12, 12, 12);
    listColumn->setSpacing(6);
    usageSection_ = new BrainUsageSection(console_, theme_, list);
    // Pressing the agent that is already the filter removes the filter; pressing another one
    // switches to it.
    connect(usageSection_, &BrainUsageSection::featurePressed, this, [this](const QString &feature) {
        setFilterFeature(filterFeature_ == feature ? std::nullopt : std::optional<QString>(feature));
    });
    listColumn->addWidget(usageSection_);
    filterChipRow_ = buildFilterChip();
    filterChipRow_->setParent(list);
    listColumn->addWidget(filterChipRow_);
    noMatchesState_ = buildNoMatchesState();
    noMatchesState_->setParent(list);
    listColumn->addWidget(noMatchesState_);
    auto *rows = new QWidget(list);
    rows->setObjectName(QStringLiteral("callRows"));
    rowsLayout_ = new QVBoxLayout(rows);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(6);
    listColumn->addWidget(rows);
    // The stretch takes up spare height, so a short list stays at the top instead of spreading
    // out.
    listColumn->addStretch(1);
    // setWidget switches the list's background fill on, so switching it off has to come after this
    // call.
    scroll_->setWidget(list);
    // The scroll area fills what it holds; the panel's own plate shows here.
    list->setAutoFillBackground(false);
    contentColumn->addWidget(scroll_, 1);
    column->addWidget(content_, 1);

    // Scrolling changes the value, while rows that are added, opened or closed change the range.
    // Both can bring unbuilt rows near the visible part, so both lead to the same check.
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, &BrainConsoleView::buildRowsIntoView);
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, &BrainConsoleView::buildRowsIntoView);
    // A taller viewport also makes room for more rows, and eventFilter() watches for that.
    scroll_->viewport()->installEventFilter(this);
}

// The copy and clear buttons are kept as members because refresh() disables them while the log is
// empty; the close button needs no later update.
QWidget *BrainConsoleView::buildHeader() {
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(8);
    row->addWidget(inks_.tinted(QStringLiteral("brain"), 13, theme_, ThemeColor::purple, header));
    row->addWidget(inks_.inked(QStringLiteral("Brain Console"), UIFont::system(13, QFont::Bold), theme_,
                               ThemeColor::label, header));
    row->addStretch(1);
    auto *copy = new PlainSymbolButton(QStringLiteral("square.on.square"), 11, QColor(),
                                       QStringLiteral("Copy per-agent usage (CSV)"), header);
    inks_.symbol(copy, theme_, ThemeColor::label);
    copyButton_ = copy;
    copyButton_->setObjectName(QStringLiteral("copyUsage"));
    connect(copyButton_, &QToolButton::clicked, this, &BrainConsoleView::copyUsage);
    row->addWidget(copyButton_);
    auto *clear =
        new PlainSymbolButton(QStringLiteral("trash"), 11, QColor(), QStringLiteral("Clear transcript"), header);
    inks_.symbol(clear, theme_, ThemeColor::label);
    clearButton_ = clear;
    clearButton_->setObjectName(QStringLiteral("clearTranscript"));
    connect(clearButton_, &QToolButton::clicked, this, &BrainConsoleView::clearTranscript);
    row->addWidget(clearButton_);
    auto *close = new PlainSymbolButton(QStringLiteral("xmark"), 11, QColor(), QStringLiteral("Close"), header);
    close->setObjectName(QStringLiteral("close"));
    inks_.symbol(close, theme_, ThemeColor::label);
    // Closing only changes the visibility in the store; the view neither hides nor deletes itself
    // here.
    connect(close, &QToolButton::clicked, this, [this] { store_.setBrainConsoleVisible(false); });
    row->addWidget(close);
    return header;
}

// The strip counts as a single accessible element, whose name updateSummaryStrip() composes from
// the figures, so the tiles need no names of their own for a screen reader.
QWidget *BrainConsoleView::buildSummaryStrip() {
    summaryStrip_ = new QWidget(content_);
    summaryStrip_->setObjectName(QStringLiteral("summaryStrip"));
    makeSingleAccessibleElement(summaryStrip_);
    auto *row = new QHBoxLayout(summaryStrip_);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(0);

    // Builds one tile and hands its parts back through the reference parameters. The object names
    // set inside are generic; callers replace them where a part has to be told apart.
    const auto tile = [&](const QString &name, const QString &symbol, SymbolLabel *&icon, QLabel *&caption,
                          ElidingLabel *&value) {
        auto *box = new QWidget(summaryStrip_);
        box->setObjectName(QStringLiteral("tile"));
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(4, 0, 4, 0);
        column->setSpacing(3);
        auto *top = new QHBoxLayout;
        top->setSpacing(4);
        top->addStretch(1);
        // The spent and the third tile's symbols follow their figures.
        icon = new SymbolLabel(symbol, 9, QColor(), box);
        top->addWidget(icon);
        QFont captionFont = UIFont::system(8, QFont::Bold);
        captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        caption = inks_.inked(name, captionFont, theme_, ThemeColor::secondaryLabel, box);
        caption->setObjectName(QStringLiteral("caption"));
        top->addWidget(caption);
        top->addStretch(1);
        column->addLayout(top);
        value = new ElidingLabel(box);
        value->setObjectName(QStringLiteral("value"));
        value->setFont(UIFont::system(20, QFont::Bold));
        value->setAlignment(Qt::AlignCenter);
        value->setMinimumScale(0.6);
        column->addWidget(value);
        row->addWidget(box, 1);
    };
    SymbolLabel *spentIcon = nullptr;
    SymbolLabel *tokensIcon = nullptr;
    // The first two captions never change, so their pointers are dropped. The third tile's caption
    // is kept, as it switches between CALLS and RUNNING.
    QLabel *unusedCaption = nullptr;
    tile(QStringLiteral("SPENT"), QStringLiteral("dollarsign.circle.fill"), spentIcon, unusedCaption, spentValue_);
    // updateSummaryStrip() finds the symbol by this name. If the two names differ, the symbol
    // silently keeps its old tint.
    spentIcon->setObjectName(QStringLiteral("spentSymbol"));
    spentValue_->setObjectName(QStringLiteral("spentValue"));
    row->addWidget(statDivider(inks_, theme_, summaryStrip_), 0, Qt::AlignVCenter);
    tile(QStringLiteral("TOKENS"), QStringLiteral("number.circle.fill"), tokensIcon, unusedCaption, tokensValue_);
    // The token tile's colours depend on the theme alone, so they are registered with the inks
    // once and not set again with each figure.
    inks_.tint(tokensIcon, theme_, ThemeColor::primary, 0.8);
    tokensValue_->setObjectName(QStringLiteral("tokensValue"));
    inks_.ink(tokensValue_, theme_, ThemeColor::primary);
    row->addWidget(statDivider(inks_, theme_, summaryStrip_), 0, Qt::AlignVCenter);
    tile(QStringLiteral("CALLS"), QStringLiteral("checkmark.circle.fill"), thirdSymbol_, thirdLabel_, thirdValue_);
    thirdValue_->setObjectName(QStringLiteral("thirdValue"));
    thirdLabel_->setObjectName(QStringLiteral("thirdCaption"));
    return summaryStrip_;
}

QWidget *BrainConsoleView::buildSearchBar() {
    auto *bar = new QWidget(content_);
    bar->setObjectName(QStringLiteral("searchBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 6, 14, 6);
    row->setSpacing(6);
    row->addWidget(inks_.tinted(QStringLiteral("magnifyingglass"), 11, theme_, ThemeColor::secondaryLabel, bar));
    searchField_ = makePlainSearchField(QStringLiteral("Search prompts & replies\u2026"), 11, bar);
    searchField_->setObjectName(QStringLiteral("searchField"));
    searchField_->setText(searchText_);
    // The signal also fires when the code itself sets the text. That ends quickly, because
    // setSearchText() ignores a text equal to the stored one.
    connect(searchField_, &QLineEdit::textChanged, this, &BrainConsoleView::setSearchText);
    row->addWidget(searchField_, 1);
    clearSearchButton_ = new PlainSymbolButton(QStringLiteral("xmark.circle.fill"), 11, QColor(), QString(), bar);
    clearSearchButton_->setObjectName(QStringLiteral("clearSearch"));
    inks_.symbol(clearSearchButton_, theme_, ThemeColor::secondaryLabel);
    // The field is not cleared directly: the stored text changes first, and the refresh that
    // follows empties the field through updateSearchBar().
    connect(clearSearchButton_, &QToolButton::clicked, this, [this] { setSearchText(QString()); });
    row->addWidget(clearSearchButton_);
    // Its symbol and colour follow the filter: updateSearchBar sets them.
    failuresButton_ = new PlainSymbolButton(QStringLiteral("exclamationmark.circle"), 11, QColor(), QString(), bar);
    failuresButton_->setObjectName(QStringLiteral("failuresOnly"));
    connect(failuresButton_, &QToolButton::clicked, this, [this] { setFailuresOnly(!failuresOnly_); });
    row->addWidget(failuresButton_);
    return bar;
}

// Stands in for the whole content while the log holds no calls; a log whose calls are merely
// filtered out shows the no-matches state instead.
QWidget *BrainConsoleView::buildEmptyState() {
    auto *state = new QWidget(this);
    state->setObjectName(QStringLiteral("emptyState"));
    auto *column = new QVBoxLayout(state);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    column->addStretch(1);
    column->addWidget(inks_.tinted(QStringLiteral("brain"), 34, theme_, ThemeColor::secondaryLabel, state, 0.5), 0,
                      Qt::AlignHCenter);
    column->addWidget(inks_.inked(QStringLiteral("No brain activity yet."), UIFont::system(13, QFont::Medium), theme_,
                                  ThemeColor::secondaryLabel, state),
                      0, Qt::AlignHCenter);
    QLabel *hint =
        inks_.inked(QStringLiteral("Coaching with Vazaz, running a goal, or improving a site\nwill show the AI "
                                   "calls here as they happen."),
                    UIFont::system(11), theme_, ThemeColor::secondaryLabel, state);
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return state;
}

// Created without a parent; build() places it in the scrolled list, below the usage section, so
// agents can still be pressed while nothing matches.
QWidget *BrainConsoleView::buildNoMatchesState() {
    auto *state = new QWidget;
    state->setObjectName(QStringLiteral("noMatchesState"));
    auto *column = new QVBoxLayout(state);
    column->setContentsMargins(0, 24, 0, 24);
    column->setSpacing(8);
    column->addWidget(inks_.tinted(QStringLiteral("line.3.horizontal.decrease.circle"), 22, theme_,
                                   ThemeColor::secondaryLabel, state, 0.5),
                      0, Qt::AlignHCenter);
    column->addWidget(inks_.inked(QStringLiteral("No calls match the current filters."), UIFont::system(11), theme_,
                                  ThemeColor::secondaryLabel, state),
                      0, Qt::AlignHCenter);
    auto *clear = new QPushButton(QStringLiteral("Clear filters"), state);
    clear->setObjectName(QStringLiteral("clearFilters"));
    clear->setFont(UIFont::system(11));
    connect(clear, &QPushButton::clicked, this, &BrainConsoleView::clearFilters);
    column->addWidget(clear, 0, Qt::AlignHCenter);
    return state;
}

// The whole chip is the button that removes the agent filter, with the cross only as a sign of it.
// Its text starts empty and is set by refresh() while a filter is on.
QWidget *BrainConsoleView::buildFilterChip() {
    auto *chipRow = new QWidget;
    auto *row = new QHBoxLayout(chipRow);
    row->setContentsMargins(0, 0, 0, 0);
    auto *chip = new RowButton(QColor(), 10, chipRow);
    chip->setObjectName(QStringLiteral("filterChip"));
    inks_.add(chip, theme_,
              [chip](const Theme &now) { chip->setFill(withOpacity(now.color(ThemeColor::primary), 0.06)); });
    // The fixed policy keeps the chip as wide as its content instead of letting it stretch across
    // the list.
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *inside = new QHBoxLayout(chip);
    inside->setContentsMargins(9, 3, 9, 3);
    inside->setSpacing(4);
    filterChipText_ = inks_.inked(QString(), UIFont::system(10), theme_, ThemeColor::secondaryLabel, chip);
    filterChipText_->setObjectName(QStringLiteral("filterChipText"));
    inside->addWidget(filterChipText_);
    inside->addWidget(inks_.tinted(QStringLiteral("xmark.circle.fill"), 10, theme_, ThemeColor::secondaryLabel, chip));
    connect(chip, &RowButton::clicked, this, [this] { setFilterFeature(std::nullopt); });
    row->addWidget(chip);
    row->addStretch(1);
    return chipRow;
}

// Brings everything shown in line with the console and the filters. It can be called at any time
// after build(), and repeated calls with nothing new keep the built rows.
void BrainConsoleView::refresh() {
    ++refreshCount_;
    // This asks about the whole log, not the filtered list, so a search without matches keeps the
    // search bar on screen.
    const bool empty = console_.calls().isEmpty();
    copyButton_->setEnabled(!empty);
    clearButton_->setEnabled(!empty);
    emptyState_->setVisible(empty);
    content_->setVisible(!empty);
    updateSummaryStrip();
    updateSearchBar();
    // The section receives the unfiltered calls together with the filter, so the other agents'
    // calls still reach it while one agent is selected.
    usageSection_->sync(console_.calls(), filterFeature_);
    filterChipRow_->setVisible(filterFeature_.has_value());
    if (filterFeature_) {
        filterChipText_->setText(QStringLiteral("Showing ") + *filterFeature_ + QStringLiteral(" only"));
    }
    rebuildList();
}

// The figures come from the console and ignore the filters. The third tile shows the number of
// running calls while there are any, and the size of the log otherwise.
void BrainConsoleView::updateSummaryStrip() {
    const double cost = console_.totalCost();
    const qint64 tokens = console_.totalTokens();
    const qint64 calls = console_.calls().size();
    const qint64 running = console_.runningCount();
    summaryStrip_->setAccessibleName(summaryAccessibilityLabel(cost, tokens, calls, running));

    // The figures are large: their status colours need the lower contrast
    // on the panel only.
    const QColor panel = materialPanelColour(theme_);
    const QColor spent = costColor(cost, theme_);
    spentValue_->setFullText(fmtCost(cost));
    WidgetColors::setInk(spentValue_, nearestReadable(spent, panel, kReadableLargeContrast));
    // The symbol takes the plain status colour at 80 %, while the figure's ink is first moved to a
    // readable shade.
    if (auto *symbol = summaryStrip_->findChild<SymbolLabel *>(QStringLiteral("spentSymbol"))) {
        symbol->setTint(withOpacity(spent, 0.8));
    }
    tokensValue_->setFullText(fmtTokens(tokens));

    const bool isRunning = running >= 1;
    const QColor tint = isRunning ? theme_.color(ThemeColor::orange) : theme_.color(ThemeColor::primary);
    thirdLabel_->setText(isRunning ? QStringLiteral("RUNNING") : QStringLiteral("CALLS"));
    thirdSymbol_->setSymbol(isRunning ? QStringLiteral("bolt.circle.fill") : QStringLiteral("checkmark.circle.fill"));
    thirdSymbol_->setTint(withOpacity(tint, 0.8));
    thirdValue_->setFullText(QString::number(isRunning ? running : calls));
    // Running, the figure pulses: its ink reads at the body text's contrast
    // at full, so that it still reads as large text where the pulse fades it.
    const QColor figure = nearestReadable(tint, panel, isRunning ? kReadableContrast : kReadableLargeContrast);
    WidgetColors::setInk(thirdValue_, figure);
    // The low is worked out from the ink just set, so a new theme or tint can change it and
    // restart the pulse.
    setPulsing(isRunning, readablePulseLow(figure, panel));
}

// Starts, restarts or stops the fading of the third figure. Whether it runs is read from pulse_
// alone, which has to become null by itself when the animation is deleted, since nothing here
// resets it.
void BrainConsoleView::setPulsing(bool on, double low) {
    // Nothing to do when it is already off, whatever the low, or already running to the same low.
    // Without this test each refresh would throw the pulse back to its start.
    if (on == static_cast<bool>(pulse_) && (!on || low == pulseLow_)) {
        return;
    }
    if (pulse_ && on) {
        // Another appearance or tint: the pulse starts again to its new low.
        setPulsing(false, low);
    }
    pulseLow_ = low;
    // Past the first test, a request to stop means that a pulse exists, so pulse_ can be used
    // without a null check. The animation goes before the effect it drives; taking the effect off
    // the label deletes it and returns the figure to full strength.
    if (!on) {
        pulse_->stop();
        delete pulse_.data();
        thirdValue_->setGraphicsEffect(nullptr);
        return;
    }
    // The figure alone fades between full and its low for as long as calls
    // run.
    auto *effect = new QGraphicsOpacityEffect(thirdValue_);
    effect->setOpacity(1.0);
    thirdValue_->setGraphicsEffect(effect);
    // The effect owns the animation, and the label owns the effect, so destroying the label cleans
    // up both.
    auto *group = new QSequentialAnimationGroup(effect);
    // The first half fades from full to the low, the second back to full, so each loop starts
    // where the last one ended and the figure doesn't jump.
    for (const auto &[from, to] : {std::pair{1.0, low}, std::pair{low, 1.0}}) {
        auto *half = new QPropertyAnimation(effect, "opacity", group);
        half->setStartValue(from);
        half->setEndValue(to);
        half->setDuration(kPulseHalfPeriodMs);
        half->setEasingCurve(QEasingCurve::InOutSine);
        group->addAnimation(half);
    }
    // A count of -1 repeats until the group is stopped.
    group->setLoopCount(-1);
    pulse_ = group;
    group->start();
}

void BrainConsoleView::updateSearchBar() {
    const QColor secondary = theme_.color(ThemeColor::secondaryLabel);
    // Setting the text moves the cursor to the end and drops the undo history, so it is done only
    // when the field really differs. While the user types, the two are already equal.
    if (searchField_->text() != searchText_) {
        searchField_->setText(searchText_);
    }
    clearSearchButton_->setVisible(!searchText_.isEmpty());
    if (failuresOnly_) {
        failuresButton_->setSymbol(QStringLiteral("exclamationmark.circle.fill"), theme_.color(ThemeColor::red),
                                   QStringLiteral("Showing failures only. Tap to show all"));
    } else {
        failuresButton_->setSymbol(QStringLiteral("exclamationmark.circle"), secondary,
                                   QStringLiteral("Show failures only"));
    }
}

// Filters the log again and reuses the rows of calls that are still listed, so their unfolded
// texts survive. New calls above the last reused row get a row at once, because the built part
// must have no gaps; the calls below are left to buildRowsIntoView().
void BrainConsoleView::rebuildList() {
    ++listBuildCount_;
    visible_ = visibleCalls();
    // Rows already built stay built, down to the last one still listed.
    qsizetype keep = 0;
    // Finds the end of the part to keep. With visible calls A, B, C, D and rows for B and C only,
    // keep becomes 3: A gets a new row, and D waits until it comes near the visible part.
    for (qsizetype i = 0; i < visible_.size(); ++i) {
        if (rows_.contains(visible_[i].id)) {
            keep = i + 1;
        }
    }
    std::map<QUuid, BrainCallRow *> kept;
    for (qsizetype i = 0; i < keep; ++i) {
        const BrainCall &call = visible_[i];
        BrainCallRow *row = nullptr;
        if (const auto found = rows_.find(call.id); found != rows_.end()) {
            row = found->second;
            // Reused rows are taken out of the old map, so what remains in it after the loop is
            // exactly the rows whose calls are no longer listed.
            rows_.erase(found);
            row->setCall(call);
            row->setExpanded(expandedID_ == call.id);
        } else {
            // The id is copied because the callback outlives the reference, which points into
            // visible_, and that list is replaced at the next rebuild.
            const QUuid id = call.id;
            row = new BrainCallRow(
                call, expandedID_ == id, [this, id] { toggle(id); }, theme_, rowsLayout_->parentWidget());
        }
        kept[call.id] = row;
    }
    // A call that left the list gets a new row when it comes back.
    for (auto &[id, gone] : rows_) {
        // expandedID_ is left alone here, so the open call opens again when it returns to the
        // list, though its unfolded texts are gone with the old row.
        retireWidget(gone);
    }
    rows_ = std::move(kept);
    // The map and the count must both be set before placeRows(), which looks up a row for each
    // counted call.
    builtCount_ = keep;
    placeRows();
    // With an empty log the empty state is shown instead, so this message needs calls that exist
    // but were all filtered out.
    noMatchesState_->setVisible(!console_.calls().isEmpty() && visible_.isEmpty());
    buildRowsIntoView();
}

// Works from the top, so that after step i the positions 0 to i are right. With B, C in the layout
// and A new in front, A is inserted at 0, and B and C are then found in place and not touched.
void BrainConsoleView::placeRows() {
    for (qsizetype i = 0; i < builtCount_; ++i) {
        BrainCallRow *row = rows_.at(visible_[i].id);
        QLayoutItem *item = rowsLayout_->itemAt(static_cast<int>(i));
        if (item == nullptr || item->widget() != row) {
            rowsLayout_->removeWidget(row);
            rowsLayout_->insertWidget(static_cast<int>(i), row);
            row->show();
        }
    }
}

// Adds rows until they reach 240 pixels below the visible part. With the list scrolled to 0, a
// viewport of 400 and rows that start at 120 and take 40 each with spacing, the target is 640 and
// 13 rows are built. It never removes rows, so scrolling back up costs nothing.
void BrainConsoleView::buildRowsIntoView() {
    if (scroll_ == nullptr || builtCount_ >= visible_.size()) {
        return;
    }
    const QWidget *rows = rowsLayout_->parentWidget();
    const int wanted = scroll_->verticalScrollBar()->value() + scroll_->viewport()->height() + kBuildAheadPx;
    // The position is relative to the scrolled list, the same coordinates as the scroll bar's
    // value, so the two can be compared.
    int bottom = rows->y();
    for (qsizetype i = 0; i < builtCount_; ++i) {
        // Size hints are summed rather than real heights, because rows just inserted may not have
        // been laid out yet.
        bottom += rows_.at(visible_[i].id)->sizeHint().height() + rowsLayout_->spacing();
    }
    while (builtCount_ < visible_.size() && bottom < wanted) {
        const BrainCall &call = visible_[builtCount_];
        const QUuid id = call.id;
        auto *row = new BrainCallRow(
            call, expandedID_ == id, [this, id] { toggle(id); }, theme_, rowsLayout_->parentWidget());
        // The map, the layout and the count advance together, which keeps the built part of
        // visible_ without gaps.
        rows_[id] = row;
        rowsLayout_->insertWidget(static_cast<int>(builtCount_), row);
        ++builtCount_;
        bottom += row->sizeHint().height() + rowsLayout_->spacing();
    }
}

// The filter only observes: the resize still reaches the viewport, as the event is passed on to
// the base class.
bool BrainConsoleView::eventFilter(QObject *watched, QEvent *event) {
    if (scroll_ != nullptr && watched == scroll_->viewport() && event->type() == QEvent::Resize) {
        buildRowsIntoView();
    }
    return QWidget::eventFilter(watched, event);
}

void BrainConsoleView::setFilterFeature(const std::optional<QString> &feature) {
    if (feature != filterFeature_) {
        filterFeature_ = feature;
        refresh();
    }
}

// The comparison also breaks a loop: the refresh may set the field's text, which calls this method
// again with the text that is already stored.
void BrainConsoleView::setSearchText(const QString &text) {
    if (text != searchText_) {
        searchText_ = text;
        refresh();
    }
}

void BrainConsoleView::setFailuresOnly(bool on) {
    if (on != failuresOnly_) {
        failuresOnly_ = on;
        refresh();
    }
}

// The fields are reset directly and followed by one refresh; going through the three setters could
// rebuild the list up to three times.
void BrainConsoleView::clearFilters() {
    searchText_.clear();
    failuresOnly_ = false;
    filterFeature_.reset();
    refresh();
}

// At most one call is open, and toggling the open one closes it. Each built row is told its state,
// so the row that was open before closes too. The list isn't filtered again; if closing a row
// makes room, the changed scroll range has more rows built.
void BrainConsoleView::toggle(const QUuid &id) {
    expandedID_ = expandedID_ == id ? std::nullopt : std::optional<QUuid>(id);
    for (auto &[rowID, row] : rows_) {
        row->setExpanded(expandedID_ == rowID);
    }
}

// Exports the whole log, whatever the filters currently show.
void BrainConsoleView::copyUsage() {
    putOnPasteboard(BrainConsole::usageCSV(console_.calls()));
}

void BrainConsoleView::clearTranscript() {
    console_.clearCalls();
    // Refreshing here updates the panel at once, without waiting for the console's signals to come
    // through the coalescing object. The filters stay as they are.
    refresh();
}

// Paints the panel's plate beneath the children; those that don't fill their own background let it
// show through.
void BrainConsoleView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paintMaterialPanel(painter, QRectF(rect()), 16, theme_, 0.12);
}

} // namespace korvane
