#pragma once

#include "Views/Theme.h"
#include "Views/ThemeInks.h"
#include "Views/Themed.h"

#include <QRect>
#include <QWidget>

#include <optional>

class QLabel;

namespace korvane {

class LineSpacedText;
class SessionStore;
class SheetButton;
class StepCapsules;
class SymbolLabel;

// The one-time tour after the first run: four cards, one at a time, each
// standing beside the part of the window it explains (the shown terminal's
// text, the brain's control in the sidebar, the launcher tiles, the web
// connector), found where it shows now, never over it, and clear of the
// terminal's text where the window has room; a part out of sight leaves its
// card at a fixed place of the window. "Next" moves on, "Done" on the last
// card and "Skip" on any end the tour; there is no way back. The dimmed
// window swallows clicks; the tour takes no keys, which go on to the shown
// terminal, as the first card invites.
class CoachmarksView : public QWidget, public Themed {
    Q_OBJECT
public:
    enum class Anchor { topLeading, leading, top, center };

    static constexpr int kCardWidth = 360;
    static constexpr int kMargin = 28;
    static constexpr int kMarkCount = 4;
    // How long the tour takes to fade out when "Done" or "Skip" ends it.
    static constexpr double kFadeSeconds = 0.2;

    CoachmarksView(SessionStore &store, const Theme &theme, QWidget *parent = nullptr);
    ~CoachmarksView() override;

    int index() const { return idx_; }
    // Where the current card stands in the view.
    QRect cardGeometry() const;
    // Where a card of `size` stands for `anchor` in a view of `area`, when
    // what it explains is not in sight.
    static QRect placed(Anchor anchor, QSize size, QSize area);

    void setTheme(const Theme &theme) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void build();
    void showMark();
    void next();
    void finish();
    void placeCard();
    // The part of the sidebar the current card explains; none for the
    // terminal's, or while it is not shown.
    QWidget *targetWidget() const;
    // Where a card of `size` stands beside what the current card explains.
    std::optional<QRect> besideTarget(QSize size) const;
    // The shown terminal's rows from its top to the one being typed at, or
    // only that row, in this view's coordinates.
    std::optional<QRect> terminalRows(bool typingRowOnly) const;

    SessionStore &store_;
    Theme theme_;
    ThemeInks inks_;
    int idx_ = 0;
    QWidget *card_ = nullptr;
    SymbolLabel *icon_ = nullptr;
    QLabel *title_ = nullptr;
    LineSpacedText *body_ = nullptr;
    StepCapsules *steps_ = nullptr;
    SheetButton *primary_ = nullptr;
};

} // namespace korvane
