#pragma once

#include "Services/BrainConsole.h"
#include "Views/Theme.h"
#include "Views/ThemeInks.h"
#include "Views/Themed.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <map>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QAbstractAnimation;

namespace korvane {

class BrainCallRow;
class BrainUsageSection;
class CoalescedRefresh;
class ElidingLabel;
class PlainSymbolButton;
class SessionStore;
class SymbolLabel;

// The Brain console: a modal panel over the log of model calls. It shows the
// totals of the calls in memory, their usage per feature with the all-time
// totals, a search and filter row, and the calls themselves, newest first,
// each of which opens to its prompt and reply. Its header copies the usage
// as CSV, clears the log and closes the panel.
//
// The panel keeps only its own view state (filters, the open row); every
// figure is read from the log. Changes of the log and of the hub reach it
// through one coalesced refresh, so a burst of finishing calls costs one
// rebuild; rows whose call did not change are kept as they are, and a row
// whose call changed is updated in place.
class BrainConsoleView : public QWidget, public Themed {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;
    static constexpr int kHeight = 560;

    BrainConsoleView(SessionStore &store, BrainConsole &console, const Theme &theme,
                     std::optional<QString> initialFilter = std::nullopt, QWidget *parent = nullptr);
    ~BrainConsoleView() override;

    // The panel's own size; a window too short for it gets a shorter panel,
    // whose list scrolls.
    QSize sizeHint() const override { return {kWidth, kHeight}; }

    // The calls that pass the three filters, in their order. The search text
    // is trimmed of white space; what remains is looked for in the prompt and
    // the reply without regard to case, diacritics or locale.
    static QList<BrainCall> filterCalls(const QList<BrainCall> &calls, const std::optional<QString> &feature,
                                        bool failuresOnly, const QString &search);

    // Figures for display and speech, the same in every locale.
    static QString fmtCost(double cost);
    static QString fmtTokens(qint64 count);
    static QString fmtDuration(double seconds);
    static QString spokenCost(double cost);
    static QString summaryAccessibilityLabel(double cost, qint64 tokens, qint64 calls, qint64 running);
    static QString agentAccessibilityLabel(const BrainConsole::AgentRollup &rollup);

    // Red from 5 dollars, orange from 1, green below.
    static QColor costColor(double cost, const Theme &theme);
    // What a text on a call row or in the usage section stands on: their
    // faint plate over the panel.
    static QColor plateGround(const Theme &theme);
    // The colour a feature's label is drawn on, compared exactly.
    static QColor featureColor(const QString &feature, const Theme &theme);

    // Redraws the whole panel in `theme`, keeping its filters and open row.
    void setTheme(const Theme &theme) override;

    // View state, for the screen's own pieces and for tests.
    const std::optional<QString> &filterFeature() const { return filterFeature_; }
    const QString &searchText() const { return searchText_; }
    bool failuresOnly() const { return failuresOnly_; }
    const std::optional<QUuid> &expandedID() const { return expandedID_; }
    // The calls the list shows now.
    QList<BrainCall> visibleCalls() const;
    // The rows built so far, top to bottom; rows are built as they scroll
    // into view.
    QList<BrainCallRow *> builtRows() const;
    // How often the panel was brought in line with the log, and how often
    // its call list was worked out again.
    int refreshCount() const { return refreshCount_; }
    int listBuildCount() const { return listBuildCount_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    QWidget *buildHeader();
    QWidget *buildSummaryStrip();
    QWidget *buildSearchBar();
    QWidget *buildEmptyState();
    QWidget *buildNoMatchesState();
    QWidget *buildFilterChip();

    // Brings everything in line with the log and the view state.
    void refresh();
    void updateSummaryStrip();
    void updateSearchBar();
    void rebuildList();
    // Builds rows until the built ones reach past the bottom of the view.
    void buildRowsIntoView();
    void placeRows();

    void setFilterFeature(const std::optional<QString> &feature);
    void setSearchText(const QString &text);
    void setFailuresOnly(bool on);
    void clearFilters();
    void toggle(const QUuid &id);
    void copyUsage();
    void clearTranscript();
    // Fades the running figure between full and `low` opacity while on.
    void setPulsing(bool on, double low);

    SessionStore &store_;
    BrainConsole &console_;
    Theme theme_;
    CoalescedRefresh *coalesced_;

    std::optional<QUuid> expandedID_;
    std::optional<QString> filterFeature_;
    QString searchText_;
    bool failuresOnly_ = false;

    QToolButton *copyButton_ = nullptr;
    QToolButton *clearButton_ = nullptr;
    QWidget *emptyState_ = nullptr;
    QWidget *content_ = nullptr;
    ElidingLabel *spentValue_ = nullptr;
    ElidingLabel *tokensValue_ = nullptr;
    QWidget *summaryStrip_ = nullptr;
    SymbolLabel *thirdSymbol_ = nullptr;
    QLabel *thirdLabel_ = nullptr;
    ElidingLabel *thirdValue_ = nullptr;
    QPointer<QAbstractAnimation> pulse_;
    double pulseLow_ = 1.0;
    QLineEdit *searchField_ = nullptr;
    PlainSymbolButton *clearSearchButton_ = nullptr;
    PlainSymbolButton *failuresButton_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    BrainUsageSection *usageSection_ = nullptr;
    QWidget *filterChipRow_ = nullptr;
    QLabel *filterChipText_ = nullptr;
    QWidget *noMatchesState_ = nullptr;
    QVBoxLayout *rowsLayout_ = nullptr;

    // The list as last worked out, and the rows built for its first calls.
    QList<BrainCall> visible_;
    std::map<QUuid, BrainCallRow *> rows_;
    ThemeInks inks_;
    qsizetype builtCount_ = 0;

    int refreshCount_ = 0;
    int listBuildCount_ = 0;
};

} // namespace korvane
