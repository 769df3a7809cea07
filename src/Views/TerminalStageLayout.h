#pragma once

#include "Models/AppMode.h"
#include "Models/SplitState.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QUuid>

#include <optional>

namespace korvane {

// What the stage needs of one open session: its identity, and whether its
// card mirrors a device (a tall, narrow phone screen).
struct StageSession {
    QUuid id;
    AppMode mode = AppMode::infinity;

    bool operator==(const StageSession &) const = default;
};

struct GridDims {
    int rows = 1;
    int cols = 1;

    bool operator==(const GridDims &) const = default;
};

// The pane rectangles of one layout pass, in the stage's own coordinates
// (origin top-left, y down), one per pane in row-major order.
struct PaneRects {
    // Where one session's card goes and how it is drawn.
    struct Placement {
        QRectF rect;
        bool isShown = false; // visible and taking mouse input
        double zOrder = 0;    // higher is in front
        double shadowOpacity = 0;
        double shadowRadius = 0;

        bool operator==(const Placement &) const = default;
    };

    QList<QRectF> paneRects;
    QRectF full; // the whole stage

    // In `single` only the active card is shown, over the whole stage. In a
    // split a session's card takes the first pane that lists it, the active
    // one raised with a stronger shadow; a card in no pane (or in a slot
    // past the grid) stays mounted behind everything, full size, invisible
    // and untouchable, so its terminal keeps running.
    Placement placement(const QUuid &id, const QUuid &activeID, SplitLayout layout, const QList<QUuid> &paneIDs) const;

    // The first pane whose rectangle holds `point`; none in a gap, in the
    // padding or past the grid.
    std::optional<int> paneIndex(QPointF point) const;

    bool operator==(const PaneRects &) const = default;
};

// The geometry of the terminal stage for one split state and the open
// sessions: the pane grid, device-shaped columns, the panes left empty and
// the add-pane button. Computed afresh on every layout pass; nothing cached.
class TerminalStageLayout {
public:
    static constexpr double kSplitGap = 3;
    static constexpr double kSplitPadding = 2;
    // A terminal column beside a device mirror keeps at least this width
    // while the row fits in the stage.
    static constexpr double kMinimumTerminalColumnWidth = 200;
    static constexpr double kAddPaneButtonDiameter = 30;
    // Room between the add-pane button and the stage's edges, for its shadow.
    static constexpr double kAddPaneButtonInset = 8;
    // While the add-pane button shows, the grid ends this far above the
    // stage's bottom edge: the button has the band below the panes to
    // itself, so it covers no card's controls or last line of text.
    static constexpr double kAddPaneBand = kAddPaneButtonDiameter + kAddPaneButtonInset;
    // Above every card (a pane card is 1, the active one 2), so nothing
    // draws over the button.
    static constexpr double kAddPaneButtonZOrder = 3;

    TerminalStageLayout(SplitState split, QList<StageSession> sessions);

    // Rows and columns of the grid; a custom grid counts at least 1 of each.
    GridDims dims() const;
    PaneRects paneRects(QSizeF stage) const;
    // Column widths of the grid's rows. In a single-row grid a device column
    // is sized from the pane height like a phone held upright and the other
    // columns share the rest, at least `kMinimumTerminalColumnWidth` each;
    // when that would run past the stage's edge every column shrinks by the
    // same factor so the row fits exactly.
    QList<double> deviceColumnWidths(int cols, double cellH, double usableW, double gap) const;

    // Grid panes with no live session in them, ascending.
    QList<int> emptyPaneIndices() const;

    // The button that grows the grid, offered in a split of fewer than 4
    // panes.
    bool showsAddPaneButton() const;
    // In the band below the panes, in its right-hand corner.
    static QRectF addPaneButtonRect(QSizeF stage);

    const SplitState &split() const { return m_split; }
    const QList<StageSession> &sessions() const { return m_sessions; }
    bool isLiveSession(const QUuid &id) const;

private:
    // The first open session with `id`; the empty-pane marker finds none.
    const StageSession *session(const QUuid &id) const;
    bool isDeviceSession(const QUuid &id) const;

    SplitState m_split;
    QList<StageSession> m_sessions;
};

} // namespace korvane
