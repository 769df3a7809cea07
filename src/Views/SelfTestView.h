#pragma once

#include "Models/SelfTest.h"
#include "Views/Theme.h"
#include "Views/Themed.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QHBoxLayout;
class QLabel;

namespace korvane {

class BusyIndicator;
class ElidingLabel;
class SessionStore;
class SymbolLabel;

// The full-window screen of the finished site's self-test: a header bar with
// the phase, round, address and headline of the hub's self-test and a chip
// per judged feature, over the live page of the hub's own self-test web
// view. It keeps nothing of its own: it redraws from the hub, its reload
// button reloads the page and its back button hides the screen. The web
// view stays the hub's: it is lent to the screen while it is shown and
// handed back, still loaded, when the screen goes.
class SelfTestView : public QWidget, public Themed {
    Q_OBJECT
public:
    // At most this many feature chips; the rest are counted.
    static constexpr int kMaxChips = 6;

    SelfTestView(SessionStore &store, const Theme &theme, QWidget *parent = nullptr);
    ~SelfTestView() override;

    void setTheme(const Theme &theme) override;

    // The glyph of a phase: none for the phases that show a spinner.
    static QString phaseSymbol(SelfTest::Phase phase);
    // A chip's hover help: the name, and the note after ": " when there is one.
    static QString chipToolTip(const SelfTest::FeatureCheck &check);

    // The parts of the header, as shown now.
    BusyIndicator *spinner() const { return spinner_; }
    SymbolLabel *phaseGlyph() const { return glyph_; }
    QLabel *roundLabel() const { return round_; }
    ElidingLabel *urlLabel() const { return url_; }
    QLabel *headlineLabel() const { return headline_; }
    // Null while there are no checks.
    QWidget *chipRow() const { return chipRow_; }
    QList<QWidget *> chips() const { return chips_; }
    // Null unless there are more checks than chips.
    QLabel *moreLabel() const { return more_; }
    QAbstractButton *reloadButton() const { return reload_; }
    QAbstractButton *backButton() const { return back_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    class Chip;

    void refresh();
    void rebuildChips(const QList<SelfTest::FeatureCheck> &checks);
    void adoptWebView();
    QColor background() const;

    SessionStore &store_;
    Theme theme_;
    QWidget *header_ = nullptr;
    QHBoxLayout *headerRow_ = nullptr;
    BusyIndicator *spinner_ = nullptr;
    SymbolLabel *glyph_ = nullptr;
    QLabel *title_ = nullptr;
    QLabel *round_ = nullptr;
    ElidingLabel *url_ = nullptr;
    QLabel *headline_ = nullptr;
    QWidget *chipRow_ = nullptr;
    QList<QWidget *> chips_;
    QLabel *more_ = nullptr;
    QAbstractButton *reload_ = nullptr;
    QAbstractButton *back_ = nullptr;
    QWidget *page_ = nullptr;
    QList<SelfTest::FeatureCheck> shownChecks_;
    bool chipsBuilt_ = false;
};

} // namespace korvane
