#pragma once

#include "Models/SearchResult.h"
#include "Views/Theme.h"
#include "Views/ThemeInks.h"
#include "Views/Themed.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace korvane {

class CoalescedRefresh;
class PlainSymbolButton;
class RowButton;
class SessionStore;

// The global search palette: a field over everything the hub knows (the
// other open terminals, recent sessions, past agent sessions, the active
// terminal's prompts and shortcuts, the launcher tiles), the ranked hits
// grouped by kind, the recent queries while the field is blank, and "Ask
// the brain" when nothing matches. Return or a click runs the highlighted
// hit through the hub, which closes the palette; a query that led somewhere
// is remembered.
//
// The palette keeps only its query, highlight and recent queries; the hits
// are worked out afresh from the hub whenever they are needed.
class GlobalSearchView : public QWidget, public Themed {
    Q_OBJECT
public:
    static constexpr int kWidth = 600;
    static constexpr int kMaxListHeight = 420;
    static constexpr int kMaxRecentsHeight = 300;

    GlobalSearchView(SessionStore &store, const Theme &theme, QWidget *parent = nullptr);
    ~GlobalSearchView() override;

    // The heading of a kind's group, as stored ("Open Tabs", …).
    static QString groupHeading(SearchResult::Kind kind);
    static QString kindSymbol(SearchResult::Kind kind);
    static ThemeColor kindTint(SearchResult::Kind kind);

    // View state and what it derives, for the screen's pieces and tests.
    QString query() const { return query_; }
    int selection() const { return selection_; }
    const QStringList &recents() const { return recents_; }
    QList<SearchResult> results() const;
    bool showingRecents() const;
    SearchResult brainResult() const;
    QString searchProviderName() const;

    // Runs the highlighted hit, or asks the brain when a query matches
    // nothing.
    void runSelected();
    // Moves the highlight by `step`, wrapping around.
    void move(int step);
    // Deletes every recent query equal to `entry` when case is ignored.
    void removeRecent(const QString &entry);

    void setTheme(const Theme &theme) override;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void build();
    QWidget *buildSearchRow();
    QWidget *buildFooter();
    QWidget *hint(const QString &key);
    void setQuery(const QString &query);
    void refresh();
    void rebuildRecents();
    void rebuildHits(const QList<SearchResult> &hits);
    void rebuildNoMatch();
    void paintSelection();
    void revealSelection();
    void recordQuery();

    SessionStore &store_;
    Theme theme_;
    CoalescedRefresh *coalesced_;
    QString query_;
    int selection_ = 0;
    QStringList recents_;

    QLineEdit *field_ = nullptr;
    PlainSymbolButton *clearButton_ = nullptr;
    QWidget *recentsSection_ = nullptr;
    QVBoxLayout *recentsLayout_ = nullptr;
    QWidget *noMatch_ = nullptr;
    QVBoxLayout *noMatchLayout_ = nullptr;
    QScrollArea *hitScroll_ = nullptr;
    QVBoxLayout *hitsLayout_ = nullptr;
    QLabel *footerTrailing_ = nullptr;
    QList<RowButton *> hitRows_;
    QList<QPointer<QWidget>> returnMarks_;
    ThemeInks inks_;
};

} // namespace korvane
