/*
 * Works out where each session's card, each empty slot and the add-pane button sit on the terminal
 * stage. A TerminalStageLayout is built from a split state and the open sessions; paneRects()
 * takes the stage size, subtracts padding, gaps and the button's band, asks deviceColumnWidths()
 * for the columns and fills a PaneRects. That value then answers on its own where a card goes and
 * which pane holds a point. The session list is consulted only to tell live and device sessions
 * from the rest.
 */
#include "Views/TerminalStageLayout.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace korvane {

PaneRects::Placement PaneRects::placement(const QUuid &id, const QUuid &activeID, SplitLayout layout,
                                          const QList<QUuid> &paneIDs) const {
    if (layout == SplitLayout::single) {
        const bool shown = id == activeID;
        return {full, shown, shown ? 1.0 : 0.0, 0, 0};
    }
    const qsizetype index = paneIDs.indexOf(id);
    // The ID list can be longer than the grid, so an index past the rectangles is treated like an
    // ID that is not listed.
    if (index < 0 || index >= paneRects.size()) {
        return {full, false, 0, 0, 0};
    }
    if (id == activeID) {
        return {paneRects[index], true, 2, 0.32, 16};
    }
    return {paneRects[index], true, 1, 0.1, 5};
}

std::optional<int> PaneRects::paneIndex(QPointF point) const {
    for (qsizetype i = 0; i < paneRects.size(); ++i) {
        // QRectF counts its edges as inside, so a point exactly on a pane's border hits that pane.
        if (paneRects[i].contains(point)) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

TerminalStageLayout::TerminalStageLayout(SplitState split, QList<StageSession> sessions)
    : m_split(std::move(split)), m_sessions(std::move(sessions)) {}

GridDims TerminalStageLayout::dims() const {
    const auto [rows, cols] = m_split.gridDims();
    return {rows, cols};
}

PaneRects TerminalStageLayout::paneRects(QSizeF stage) const {
    const bool single = m_split.layout == SplitLayout::single;
    const double gap = single ? 0 : kSplitGap;
    const double pad = single ? 0 : kSplitPadding;
    const auto [rows, cols] = dims();
    const double band = showsAddPaneButton() ? kAddPaneBand : 0;
    // The band comes off the height once, the padding twice. A 1000 by 600 stage with one row and
    // the button showing gives 600 - 38 - 4 = 558.
    const double cellH = (stage.height() - band - 2 * pad - gap * (rows - 1)) / rows;
    const double usableW = stage.width() - 2 * pad;
    const QList<double> widths = deviceColumnWidths(cols, cellH, usableW, gap);

    PaneRects rects;
    rects.full = QRectF(QPointF(0, 0), stage);
    rects.paneRects.reserve(rows * cols);
    for (int r = 0; r < rows; ++r) {
        const double y = pad + (gap + cellH) * r;
        double x = pad;
        for (int c = 0; c < cols; ++c) {
            rects.paneRects.append(QRectF(x, y, widths[c], cellH));
            x += widths[c] + gap;
        }
    }
    return rects;
}

QList<double> TerminalStageLayout::deviceColumnWidths(int cols, double cellH, double usableW, double gap) const {
    const double room = usableW - gap * (cols - 1);
    const double even = room / cols;
    // One list of widths serves every row, so a column is shaped for a device only when a single
    // pane stands in it.
    if (dims().rows != 1) {
        return QList<double>(cols, even);
    }
    QList<bool> isDevice(cols, false);
    QList<double> widths(cols, 0);
    int deviceCount = 0;
    double deviceWidth = 0;
    for (int c = 0; c < cols; ++c) {
        if (c < m_split.paneSessionIDs.size() && isDeviceSession(m_split.paneSessionIDs[c])) {
            isDevice[c] = true;
            // The cap at half the usable width keeps a tall stage from giving one device most of
            // the row. With cellH 558 and usableW 996 the width is min(498, 257.8) = 257.8.
            widths[c] = std::min(usableW * 0.5, cellH * 0.462);
            deviceWidth += widths[c];
            ++deviceCount;
        }
    }
    // With nothing but devices there is no other column to take the leftover width, so the row is
    // split evenly. This also keeps the division below from having a zero divisor.
    if (deviceCount == 0 || deviceCount == cols) {
        return QList<double>(cols, even);
    }
    const double rest = (room - deviceWidth) / (cols - deviceCount);
    for (int c = 0; c < cols; ++c) {
        if (!isDevice[c]) {
            widths[c] = std::max(rest, kMinimumTerminalColumnWidth);
        }
    }
    // The terminal minimum can push the row past the stage's right edge,
    // where the last pane would be cut off and unreachable; shrink it back.
    const double total = std::accumulate(widths.cbegin(), widths.cend(), 0.0);
    if (total > room && total > 0) {
        // For usableW 300, a gap of 3 and one device of two columns, room is 297 and the widths
        // 150 and 200; the factor 297 / 350 makes them about 127 and 170. A room below zero counts
        // as zero, so no width turns negative here.
        const double factor = std::max(room, 0.0) / total;
        for (double &width : widths) {
            width *= factor;
        }
    }
    return widths;
}

QList<int> TerminalStageLayout::emptyPaneIndices() const {
    const auto [rows, cols] = dims();
    QList<int> empty;
    for (int i = 0; i < rows * cols; ++i) {
        // The size test must come first: the ID list may be shorter than the grid.
        if (i >= m_split.paneSessionIDs.size() || !isLiveSession(m_split.paneSessionIDs[i])) {
            empty.append(i);
        }
    }
    return empty;
}

bool TerminalStageLayout::showsAddPaneButton() const {
    return m_split.layout != SplitLayout::single && m_split.paneCount() < 4;
}

QRectF TerminalStageLayout::addPaneButtonRect(QSizeF stage) {
    const double offset = kAddPaneButtonInset + kAddPaneButtonDiameter;
    return {stage.width() - offset, stage.height() - offset, kAddPaneButtonDiameter, kAddPaneButtonDiameter};
}

// The pointer leads into m_sessions, so it must not outlive this layout.
const StageSession *TerminalStageLayout::session(const QUuid &id) const {
    const auto found = std::find_if(m_sessions.cbegin(), m_sessions.cend(),
                                    [&id](const StageSession &session) { return session.id == id; });
    return found != m_sessions.cend() ? &*found : nullptr;
}

bool TerminalStageLayout::isLiveSession(const QUuid &id) const {
    return session(id) != nullptr;
}

bool TerminalStageLayout::isDeviceSession(const QUuid &id) const {
    const StageSession *found = session(id);
    return found && found->mode == AppMode::device;
}

} // namespace korvane
