/*
 * Shows a search palette: a field on top, one of three bodies below it and a footer with key hints
 * and a count. Typing, picking a recent search and the clear button go through setQuery(), which
 * stores the query and calls refresh(); that picks the body from the query and the hits and
 * rebuilds it. Changes in the store reach refresh() through coalesced_. selection_ is an index
 * into the hits, and hitRows_ and returnMarks_ follow the same order. build() runs once, and
 * colours registered with inks_ follow a theme change without a rebuild.
 */
#include "Views/GlobalSearchView.h"

#include "Models/GlobalSearch.h"
#include "Models/RecentSearchStore.h"
#include "Models/SessionStore.h"
#include "Services/Text.h"
#include "Views/CapsuleBadge.h"
#include "Views/CoalescedRefresh.h"
#include "Views/ColorOpacity.h"
#include "Views/ElidingLabel.h"
#include "Views/HairlineDivider.h"
#include "Views/MaterialPanel.h"
#include "Views/PlainScrollArea.h"
#include "Views/PlainSearchField.h"
#include "Views/PlainSymbolButton.h"
#include "Views/RetireWidget.h"
#include "Views/RowButton.h"
#include "Views/SymbolLabel.h"
#include "Views/SymbolTile.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace korvane {

namespace {

bool isBlankQuery(const QString &query) {
    return text::trimmedSpacesAndTabs(query).isEmpty();
}

// A text with room around it. The room is the layout's: a label is a frame,
// and a frame sets its own inner margins to its border's width when it is
// first shown.
QHBoxLayout *inset(QWidget *text, const QMargins &room) {
    auto *line = new QHBoxLayout;
    line->setContentsMargins(room);
    line->addWidget(text);
    return line;
}

} // namespace

GlobalSearchView::GlobalSearchView(SessionStore &store, const Theme &theme, QWidget *parent)
    : QWidget(parent), store_(store), theme_(theme), coalesced_(new CoalescedRefresh([this] { refresh(); }, this)),
      recents_(RecentSearchStore::load(store.defaults())) {
    setObjectName(QStringLiteral("searchPalette"));
    setFixedWidth(kWidth);
    // Only hub changes that reach the hits redraw the list.
    for (auto signal :
         {&SessionStore::sessionsChanged, &SessionStore::activeIDChanged, &SessionStore::sessionHistoryChanged,
          &SessionStore::launcherTilesChanged, &SessionStore::claudeSessionsChanged, &SessionStore::detectionsChanged,
          &SessionStore::providerChanged}) {
        connect(&store_, signal, coalesced_, &CoalescedRefresh::request);
    }
    // refresh() uses the widgets and layouts that build() creates, so the two can't change places.
    build();
    refresh();
}

GlobalSearchView::~GlobalSearchView() = default;

// The switch has no default label, so a compiler that checks enum switches can point out a kind
// added without a heading. The empty string after it covers values outside the enum.
QString GlobalSearchView::groupHeading(SearchResult::Kind kind) {
    switch (kind) {
    case SearchResult::Kind::openTab:
        return QStringLiteral("Open Tabs");
    case SearchResult::Kind::recentSession:
        return QStringLiteral("Recent Sessions");
    case SearchResult::Kind::claudeResume:
        return QStringLiteral("Resume Claude Session");
    case SearchResult::Kind::prompt:
        return QStringLiteral("Prompts");
    case SearchResult::Kind::shortcut:
        return QStringLiteral("Shortcuts");
    }
    return {};
}

QString GlobalSearchView::kindSymbol(SearchResult::Kind kind) {
    switch (kind) {
    case SearchResult::Kind::openTab:
        return QStringLiteral("macwindow");
    case SearchResult::Kind::recentSession:
        return QStringLiteral("clock.arrow.circlepath");
    case SearchResult::Kind::claudeResume:
        return QStringLiteral("arrow.clockwise.circle.fill");
    case SearchResult::Kind::prompt:
        return QStringLiteral("text.cursor");
    case SearchResult::Kind::shortcut:
        return QStringLiteral("bolt.fill");
    }
    return {};
}

ThemeColor GlobalSearchView::kindTint(SearchResult::Kind kind) {
    switch (kind) {
    case SearchResult::Kind::openTab:
        return ThemeColor::blue;
    case SearchResult::Kind::recentSession:
        return ThemeColor::indigo;
    case SearchResult::Kind::claudeResume:
        return ThemeColor::purple;
    case SearchResult::Kind::prompt:
        return ThemeColor::green;
    case SearchResult::Kind::shortcut:
        return ThemeColor::orange;
    }
    return ThemeColor::gray;
}

// ----- derived values -----

QList<SearchResult> GlobalSearchView::results() const {
    // Nothing is cached: each call ranks the candidates the store has at that moment, so a caller
    // that needs both the count and a hit keeps one list for both.
    return GlobalSearch::rank(store_.searchCandidates(), query_);
}

bool GlobalSearchView::showingRecents() const {
    return isBlankQuery(query_);
}

// Wraps the query as a result of its own for when nothing matched. The query goes in twice, as the
// subtitle and as the AskBrain payload, and untrimmed. The values are positional, so they follow
// the field order of SearchResult.
SearchResult GlobalSearchView::brainResult() const {
    return SearchResult{QStringLiteral("brain"),
                        SearchResult::Kind::shortcut,
                        QStringLiteral("Ask the brain"),
                        query_,
                        0,
                        QString(),
                        SearchResult::AskBrain{query_}};
}

QString GlobalSearchView::searchProviderName() const {
    // The active provider comes first, then the first installed one; the generic phrase is left
    // for when none is installed, so first() is not called on an empty list.
    if (store_.activeProviderInstalled()) {
        return store_.provider().name;
    }
    const QList<CLIProvider> installed = store_.installedProviders();
    return installed.isEmpty() ? QStringLiteral("an installed agent") : installed.first().name;
}

// ----- actions -----

void GlobalSearchView::recordQuery() {
    // The trimmed text is what gets stored, so "build" typed with or without spaces around it goes
    // in as the same entry. A blank query leaves the list and its saved copy untouched.
    const QString trimmed = text::trimmedSpacesAndTabs(query_);
    if (trimmed.isEmpty()) {
        return;
    }
    recents_ = RecentSearchStore::adding(trimmed, recents_);
    RecentSearchStore::save(recents_, store_.defaults());
}

// Handles Enter in the field and, through a timer, a click on a hit. A query that matches nothing
// goes to the brain as it stands. With hits, selection_ picks one, and an index outside the list,
// as after the hits have shrunk, does nothing.
void GlobalSearchView::runSelected() {
    const QList<SearchResult> hits = results();
    if (hits.isEmpty() && !showingRecents()) {
        recordQuery();
        store_.runSearchResult(brainResult());
        return;
    }
    if (selection_ < 0 || selection_ >= hits.size()) {
        return;
    }
    const SearchResult hit = hits.at(selection_);
    // The query is recorded before the result runs, so the entry is saved whatever running it does
    // to this view.
    recordQuery();
    store_.runSearchResult(hit);
}

void GlobalSearchView::move(int step) {
    const qsizetype count = results().size();
    if (count == 0) {
        return;
    }
    // Adding count keeps the sum from going negative on a step up from the first row: with 5 hits,
    // 0 - 1 + 5 gives 4, the last, and 4 + 1 + 5 wraps to 0. This holds for steps up no larger
    // than the count.
    selection_ = int((selection_ + step + count) % count);
    paintSelection();
    revealSelection();
}

void GlobalSearchView::removeRecent(const QString &entry) {
    recents_ = RecentSearchStore::removing(entry, recents_);
    RecentSearchStore::save(recents_, store_.defaults());
    // refresh() retires the row the click came from, which is why the remove button calls this
    // method through a timer.
    refresh();
}

void GlobalSearchView::setQuery(const QString &query) {
    // When typing leads here, the field holds the text already, and leaving out setText() keeps
    // the cursor in place; it would jump to the end. The call matters for the clear button and for
    // a picked recent search.
    if (field_->text() != query) {
        field_->setText(query); // not an edit: no signal comes back
    }
    query_ = query;
    // The old index belonged to another list of hits, so the highlight goes back to the first.
    selection_ = 0;
    refresh();
}

void GlobalSearchView::setTheme(const Theme &theme) {
    // In place: the field keeps what is typed and the keyboard, the hits
    // where they are scrolled and which is highlighted.
    if (!inks_.restyle(*this, theme_, theme)) {
        return;
    }
    // Row fills are set straight from theme_ and not registered with inks_, so the highlight is
    // recoloured separately.
    paintSelection();
}

// ----- building -----

void GlobalSearchView::build() {
    setPalette(theme_.palette());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildSearchRow());
    auto *divider = new HairlineDivider(QColor(), this);
    inks_.line(divider, theme_, ThemeColor::separator, 0.4);
    column->addWidget(divider);

    // The three bodies sit in the column together, and refresh() shows one at a time; a hidden
    // widget takes no room in a layout, so the palette is as tall as the body on show needs.
    recentsSection_ = new QWidget(this);
    recentsSection_->setObjectName(QStringLiteral("recentsSection"));
    recentsLayout_ = new QVBoxLayout(recentsSection_);
    recentsLayout_->setContentsMargins(0, 0, 0, 0);
    recentsLayout_->setSpacing(0);
    column->addWidget(recentsSection_);

    noMatch_ = new QWidget(this);
    noMatch_->setObjectName(QStringLiteral("noMatchState"));
    noMatchLayout_ = new QVBoxLayout(noMatch_);
    noMatchLayout_->setContentsMargins(0, 24, 0, 24);
    noMatchLayout_->setSpacing(12);
    column->addWidget(noMatch_);

    auto *hits = new QWidget;
    hits->setObjectName(QStringLiteral("hitList"));
    hitsLayout_ = new QVBoxLayout(hits);
    hitsLayout_->setContentsMargins(8, 8, 8, 8);
    hitsLayout_->setSpacing(1);
    hitScroll_ = makePlainScrollArea(hits, this);
    hitScroll_->setObjectName(QStringLiteral("hitScroll"));
    column->addWidget(hitScroll_);

    column->addWidget(buildFooter());
}

QWidget *GlobalSearchView::buildSearchRow() {
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(18, 15, 18, 15);
    layout->setSpacing(12);
    layout->addWidget(inks_.tinted(QStringLiteral("magnifyingglass"), 16, theme_, ThemeColor::secondaryLabel, row));
    field_ = makePlainSearchField(QStringLiteral("Search terminals, sessions, prompts, and more"), 16, row);
    field_->setObjectName(QStringLiteral("searchField"));
    field_->setText(query_);
    // The view doesn't hide itself: the second callback here and the close button both ask the
    // store to do it.
    new ListNavigationKeys(
        field_, [this](int step) { move(step); }, [this] { store_.setSearchVisible(false); });
    // With textChanged instead, the setText() inside setQuery() would call setQuery() a second
    // time and rebuild the body twice.
    connect(field_, &QLineEdit::textEdited, this, &GlobalSearchView::setQuery);
    connect(field_, &QLineEdit::returnPressed, this, &GlobalSearchView::runSelected);
    layout->addWidget(field_, 1);
    clearButton_ =
        new PlainSymbolButton(QStringLiteral("xmark.circle.fill"), 13, QColor(), QStringLiteral("Clear search"), row);
    clearButton_->setObjectName(QStringLiteral("clearSearch"));
    inks_.symbol(clearButton_, theme_, ThemeColor::secondaryLabel);
    connect(clearButton_, &QToolButton::clicked, this, [this] {
        setQuery(QString());
        field_->setFocus();
    });
    layout->addWidget(clearButton_);
    auto *close = new PlainSymbolButton(QStringLiteral("xmark"), 13, QColor(), QStringLiteral("Close (Esc)"), row);
    close->setObjectName(QStringLiteral("close"));
    inks_.symbol(close, theme_, ThemeColor::secondaryLabel);
    connect(close, &QToolButton::clicked, this, [this] { store_.setSearchVisible(false); });
    layout->addWidget(close);
    return row;
}

// Draws one key as a rounded box for the footer. The label has no parent here; the footer's layout
// gives it one when it is added.
QWidget *GlobalSearchView::hint(const QString &key) {
    auto *box = new QLabel(key);
    box->setFont(UIFont::system(10, QFont::Bold));
    box->setAlignment(Qt::AlignCenter);
    box->setMinimumWidth(16);
    box->setContentsMargins(4, 2, 4, 2);
    inks_.add(box, theme_, [box](const Theme &now) {
        const QColor fill = withOpacity(now.color(ThemeColor::primary), 0.08);
        // The fill is translucent, so it is written with its alpha: in the #AARRGGBB form an alpha
        // of 20 out of 255 becomes a leading 14. The ink is written without one.
        box->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 4px; color: %2; }")
                               .arg(fill.name(QColor::HexArgb), now.color(ThemeColor::secondaryLabel).name()));
    });
    return box;
}

QWidget *GlobalSearchView::buildFooter() {
    auto *footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("footer"));
    footer->setAutoFillBackground(true);
    inks_.add(footer, theme_, [footer](const Theme &now) {
        WidgetColors::setFill(footer, withOpacity(now.color(ThemeColor::primary), 0.03));
    });
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(16, 9, 16, 9);
    row->setSpacing(10);
    row->addWidget(hint(QStringLiteral("\u2191")));
    row->addWidget(hint(QStringLiteral("\u2193")));
    row->addWidget(
        inks_.inked(QStringLiteral("Select"), UIFont::system(10), theme_, ThemeColor::tertiaryLabel, footer));
    row->addStretch(1);
    footerTrailing_ = inks_.inked(QString(), UIFont::system(10), theme_, ThemeColor::tertiaryLabel, footer);
    footerTrailing_->setObjectName(QStringLiteral("footerTrailing"));
    row->addWidget(footerTrailing_);
    return footer;
}

// ----- bringing the view in line -----

void GlobalSearchView::refresh() {
    // Any text at all brings up the clear button, spaces included: with two spaces typed the
    // recent searches stay and the button shows.
    clearButton_->setVisible(!query_.isEmpty());
    const bool recentsShown = showingRecents();
    const QList<SearchResult> hits = recentsShown ? QList<SearchResult>() : results();
    recentsSection_->setVisible(recentsShown);
    noMatch_->setVisible(!recentsShown && hits.isEmpty());
    // Visibility is settled before the rebuild, since revealSelection() leaves the scroll position
    // alone while hitScroll_ is hidden. The three conditions exclude each other, and only the body
    // they pick is rebuilt below.
    hitScroll_->setVisible(!recentsShown && !hits.isEmpty());
    if (recentsShown) {
        rebuildRecents();
        footerTrailing_->setText(QStringLiteral("esc to close"));
    } else if (hits.isEmpty()) {
        rebuildNoMatch();
        footerTrailing_->setText(QStringLiteral("0 results"));
    } else {
        rebuildHits(hits);
        footerTrailing_->setText(QString::number(hits.size()) +
                                 (hits.size() == 1 ? QStringLiteral(" result") : QStringLiteral(" results")));
    }
}

// Fills the body for a blank query: a fixed row on top, then either a line of advice or the stored
// searches in a scroll area. The old contents are retired first and everything is built anew from
// recents_.
void GlobalSearchView::rebuildRecents() {
    retireLayoutContents(recentsLayout_);

    auto *primaryRow = new QWidget(recentsSection_);
    primaryRow->setObjectName(QStringLiteral("primaryRow"));
    primaryRow->setAutoFillBackground(true);
    inks_.add(primaryRow, theme_, [primaryRow](const Theme &now) {
        WidgetColors::setFill(primaryRow, withOpacity(now.color(ThemeColor::primary), 0.05));
    });
    auto *row = new QHBoxLayout(primaryRow);
    row->setContentsMargins(18, 12, 18, 12);
    row->setSpacing(12);
    SymbolLabel *glass =
        inks_.tinted(QStringLiteral("magnifyingglass"), 13, theme_, ThemeColor::secondaryLabel, primaryRow);
    glass->setFixedWidth(20);
    glass->setAlignment(Qt::AlignCenter);
    row->addWidget(glass);
    auto *searchIn = new QHBoxLayout;
    searchIn->setSpacing(0);
    searchIn->addWidget(
        inks_.inked(QStringLiteral("Search in "), UIFont::system(13), theme_, ThemeColor::label, primaryRow));
    searchIn->addWidget(inks_.inked(QStringLiteral("Orvik"), UIFont::system(13, QFont::DemiBold), theme_,
                                    ThemeColor::label, primaryRow));
    row->addLayout(searchIn);
    row->addStretch(1);
    QLabel *enter = inks_.inked(QStringLiteral("Enter"), UIFont::system(11, QFont::Medium), theme_,
                                ThemeColor::secondaryLabel, primaryRow);
    enter->setContentsMargins(8, 3, 8, 3);
    inks_.keyCap(enter, theme_, ThemeColor::secondaryLabel, 5);
    row->addWidget(enter);
    recentsLayout_->addWidget(primaryRow);
    auto *divider = new HairlineDivider(QColor(), recentsSection_);
    inks_.line(divider, theme_, ThemeColor::separator, 0.3);
    recentsLayout_->addWidget(divider);

    if (recents_.isEmpty()) {
        QLabel *empty =
            inks_.inked(QStringLiteral("Type to search, or run a command and open a session. It'll show here."),
                        UIFont::system(11), theme_, ThemeColor::tertiaryLabel, recentsSection_);
        empty->setObjectName(QStringLiteral("recentsEmpty"));
        recentsLayout_->addLayout(inset(empty, QMargins(18, 22, 18, 22)));
        return;
    }
    QLabel *caption = inks_.inked(QStringLiteral("Recent searches"), UIFont::system(11, QFont::Medium), theme_,
                                  ThemeColor::secondaryLabel, recentsSection_);
    recentsLayout_->addLayout(inset(caption, QMargins(18, 12, 18, 4)));
    auto *list = new QWidget;
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    // as_const keeps the loop from detaching the list, which a range-for over a non-const Qt
    // container can do.
    for (const QString &entry : std::as_const(recents_)) {
        auto *button = new RowButton(Qt::transparent, 0, list);
        button->setObjectName(QStringLiteral("recentRow"));
        button->setAccessibleName(entry);
        auto *line = new QHBoxLayout(button);
        line->setContentsMargins(18, 9, 18, 9);
        line->setSpacing(14);
        SymbolLabel *clock = inks_.tinted(QStringLiteral("clock"), 13, theme_, ThemeColor::secondaryLabel, button);
        clock->setFixedWidth(20);
        clock->setAlignment(Qt::AlignCenter);
        line->addWidget(clock);
        ElidingLabel *named = ElidingLabel::line(entry, UIFont::system(13), {}, button);
        inks_.ink(named, theme_, ThemeColor::label);
        line->addWidget(named, 1);
        line->addSpacing(4);
        auto *remove = new PlainSymbolButton(QStringLiteral("xmark"), 9, QColor(), QStringLiteral("Remove"), button);
        remove->setObjectName(QStringLiteral("removeRecent"));
        inks_.symbol(remove, theme_, ThemeColor::tertiaryLabel);
        // The entry is captured by value, since removeRecent() replaces recents_, the list that
        // the loop's reference points into.
        connect(remove, &QToolButton::clicked, this, [this, entry] {
            // After the click has finished with the row being rebuilt.
            QTimer::singleShot(0, this, [this, entry] { removeRecent(entry); });
        });
        line->addWidget(remove);
        // A picked entry goes into the field and is searched for, not run: the hits appear first,
        // and Enter or a click runs one.
        connect(button, &RowButton::clicked, this, [this, entry] {
            QTimer::singleShot(0, this, [this, entry] {
                setQuery(entry);
                field_->setFocus();
            });
        });
        listLayout->addWidget(button);
    }
    QScrollArea *scroll = makePlainScrollArea(list, recentsSection_);
    recentsLayout_->addWidget(scroll);
    fitScrollAreaHeight(scroll, kMaxRecentsHeight);
}

// Fills the body for a query without hits: the query in quotes and one row that hands it to the
// brain. Whether a provider is installed changes the row's symbol and texts; the click runs
// brainResult() in both cases.
void GlobalSearchView::rebuildNoMatch() {
    retireLayoutContents(noMatchLayout_);
    noMatchLayout_->addWidget(
        inks_.tinted(QStringLiteral("questionmark.circle"), 22, theme_, ThemeColor::secondaryLabel, noMatch_, 0.5), 0,
        Qt::AlignHCenter);
    QLabel *line = inks_.inked(QStringLiteral("No matches for \u201C") + query_ + QStringLiteral("\u201D"),
                               UIFont::system(11), theme_, ThemeColor::secondaryLabel, noMatch_);
    line->setObjectName(QStringLiteral("noMatchText"));
    // The text holds what was typed, and a label left to detect the format itself could render
    // typed HTML tags instead of showing them.
    line->setTextFormat(Qt::PlainText);
    noMatchLayout_->addWidget(line, 0, Qt::AlignHCenter);

    const bool installed = !store_.installedProviders().isEmpty();
    auto *holder = new QWidget(noMatch_);
    auto *holderLayout = new QHBoxLayout(holder);
    holderLayout->setContentsMargins(12, 0, 12, 0);
    auto *brain = new RowButton(QColor(), 8, holder);
    brain->setObjectName(QStringLiteral("brainRow"));
    inks_.add(brain, theme_,
              [brain](const Theme &now) { brain->setFill(withOpacity(now.color(ThemeColor::accent), 0.2)); });
    auto *row = new QHBoxLayout(brain);
    row->setContentsMargins(10, 7, 10, 7);
    row->setSpacing(11);
    auto *tile = new SymbolTile(installed ? QStringLiteral("sparkles") : QStringLiteral("cpu"), QColor(), 28, 7, 12,
                                0.16, brain);
    inks_.add(tile, theme_, [tile](const Theme &now) { tile->setTint(now.color(ThemeColor::pink)); });
    row->addWidget(tile);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    ElidingLabel *title =
        ElidingLabel::line(installed ? QStringLiteral("Ask the brain") : QStringLiteral("Set up an AI agent"),
                           UIFont::system(12.5, QFont::Medium), {}, brain);
    title->setObjectName(QStringLiteral("brainTitle"));
    inks_.ink(title, theme_, ThemeColor::label);
    texts->addWidget(title);
    ElidingLabel *subtitle =
        ElidingLabel::line(installed ? QStringLiteral("Run \u201C") + query_ + QStringLiteral("\u201D with ") +
                                           searchProviderName() + QStringLiteral(" in a new tab")
                                     : QStringLiteral("AI search is unavailable until a supported CLI is installed"),
                           UIFont::system(10), {}, brain);
    subtitle->setObjectName(QStringLiteral("brainSubtitle"));
    inks_.ink(subtitle, theme_, ThemeColor::secondaryLabel);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    row->addSpacing(4);
    row->addWidget(inks_.tinted(QStringLiteral("return"), 10, theme_, ThemeColor::secondaryLabel, brain));
    connect(brain, &RowButton::clicked, this, [this] {
        // The result is built at the click, so a change to the query before the timer fires
        // doesn't alter what is asked.
        const SearchResult ask = brainResult();
        // The timer's context is the store, not this view, so the call still goes through if the
        // view is gone by then.
        QTimer::singleShot(0, &store_, [store = &store_, ask] { store->runSearchResult(ask); });
    });
    holderLayout->addWidget(brain);
    noMatchLayout_->addWidget(holder);
}

// Fills the body with one row per hit and a heading wherever a new group begins. Row i and mark i
// belong to hit i; headings sit in the layout only, so a layout position is not a hit index.
void GlobalSearchView::rebuildHits(const QList<SearchResult> &hits) {
    retireLayoutContents(hitsLayout_);
    // Both lists still refer to the rows just retired, so they are emptied before new ones are
    // appended; otherwise selection_ would pick from the old rows.
    hitRows_.clear();
    returnMarks_.clear();
    QWidget *list = hitScroll_->widget();
    for (qsizetype i = 0; i < hits.size(); ++i) {
        const SearchResult &hit = hits.at(i);
        // A heading is set where the kind differs from the hit before, so this counts on hits of
        // one kind standing together: two tabs and a prompt give two headings, but tab, prompt,
        // tab would give three.
        if (i == 0 || hits.at(i - 1).kind != hit.kind) {
            QFont headingFont = UIFont::system(9, QFont::Bold);
            headingFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
            QLabel *heading =
                inks_.inked(groupHeading(hit.kind).toUpper(), headingFont, theme_, ThemeColor::secondaryLabel, list);
            heading->setObjectName(QStringLiteral("groupHeading"));
            hitsLayout_->addLayout(inset(heading, QMargins(10, 8, 10, 3)));
        }
        auto *row = new RowButton(Qt::transparent, 8, list);
        row->setObjectName(QStringLiteral("hitRow"));
        row->setAccessibleName(hit.title);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(10, 7, 10, 7);
        line->setSpacing(11);
        auto *tile = new SymbolTile(kindSymbol(hit.kind), QColor(), 28, 7, 12, 0.16, row);
        // The tint is copied into the lambda, which is kept for later theme changes and so
        // outlives the reference to the hit.
        inks_.add(tile, theme_,
                  [tile, tint = kindTint(hit.kind)](const Theme &now) { tile->setTint(now.color(tint)); });
        line->addWidget(tile);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        ElidingLabel *title = ElidingLabel::line(hit.title, UIFont::system(12.5, QFont::Medium), {}, row);
        inks_.ink(title, theme_, ThemeColor::label);
        texts->addWidget(title);
        if (!hit.subtitle.isEmpty()) {
            ElidingLabel *subtitle = ElidingLabel::line(hit.subtitle, UIFont::monospaced(10), {}, row);
            inks_.ink(subtitle, theme_, ThemeColor::secondaryLabel);
            subtitle->setObjectName(QStringLiteral("hitSubtitle"));
            texts->addWidget(subtitle);
        }
        line->addLayout(texts, 1);
        line->addSpacing(4);
        if (hit.kind == SearchResult::Kind::claudeResume) {
            const auto styleFor = [](const Theme &now) {
                CapsuleBadge::Style style = CapsuleBadge::tag(now.color(ThemeColor::purple));
                style.font = UIFont::system(8, QFont::Bold);
                style.fill = withOpacity(now.color(ThemeColor::purple), 0.15);
                return style;
            };
            auto *badge = new CapsuleBadge(QStringLiteral("resume"), styleFor(theme_), false, row);
            badge->setObjectName(QStringLiteral("resumeBadge"));
            inks_.add(badge, theme_, [badge, styleFor](const Theme &now) { badge->setStyle(styleFor(now)); });
            line->addWidget(badge);
        }
        SymbolLabel *mark = inks_.tinted(QStringLiteral("return"), 10, theme_, ThemeColor::secondaryLabel, row);
        line->addWidget(mark);
        returnMarks_.append(mark);
        const int index = int(i);
        connect(row, &RowButton::clicked, this, [this, index] {
            // selection_ changes at once and the run waits for the event loop, so runSelected()
            // takes the clicked index rather than the one highlighted before, once the click has
            // finished with the row.
            selection_ = index;
            QTimer::singleShot(0, this, &GlobalSearchView::runSelected);
        });
        hitsLayout_->addWidget(row);
        hitRows_.append(row);
    }
    fitScrollAreaHeight(hitScroll_, kMaxListHeight);
    paintSelection();
    revealSelection();
}

void GlobalSearchView::paintSelection() {
    const QColor selected = withOpacity(theme_.color(ThemeColor::accent), 0.2);
    // All rows are visited, not just the selected one, so the row that was highlighted before is
    // cleared. An index past the end highlights nothing.
    for (qsizetype i = 0; i < hitRows_.size(); ++i) {
        const bool on = i == selection_;
        hitRows_[i]->setFill(on ? selected : QColor(Qt::transparent));
        if (returnMarks_.value(i)) {
            returnMarks_[i]->setVisible(on);
        }
    }
}

void GlobalSearchView::revealSelection() {
    if (selection_ >= 0 && selection_ < hitRows_.size() && hitScroll_->isVisible()) {
        RowButton *row = hitRows_.at(selection_);
        // Centres the row in the viewport: a row at y 300, 40 high, in a viewport of 200 gives 300
        // + 20 - 100 = 220. Near the top the result can be negative, and the scroll bar then holds
        // it at its minimum.
        const int middle = row->y() + row->height() / 2 - hitScroll_->viewport()->height() / 2;
        hitScroll_->verticalScrollBar()->setValue(middle);
    }
}

// ----- events -----

QSize GlobalSearchView::sizeHint() const {
    // The width is fixed; the height comes from the layout, so it changes as refresh() switches
    // between the bodies.
    return QSize(kWidth, layout()->sizeHint().height());
}

void GlobalSearchView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    field_->setFocus();
}

void GlobalSearchView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paintMaterialPanel(painter, QRectF(rect()), 14, theme_, 0.12);
}

} // namespace korvane
