#pragma once

#include "Services/ColorScheme.h"
#include "Services/WorkerActivity.h"
#include "Views/Themed.h"

#include <QList>
#include <QWidget>

class QVariantAnimation;

namespace korvane {

// The sub-agents of a workflow as a grid of chips: as many columns as fit,
// each 90 to 220 wide, the chips in order, row by row. The active agent's
// dot pulses for as long as the grid is on screen; a frame of the pulse
// repaints only that dot.
class FlowingChips : public QWidget, public Themed {
    Q_OBJECT
public:
    static constexpr int kMinColumn = 90;
    static constexpr int kMaxColumn = 220;
    static constexpr int kSpacing = 5;
    static constexpr int kPulseMs = 700; // each way

    FlowingChips(const QList<WorkflowAgent> &agents, ColorScheme scheme, QWidget *parent = nullptr);

    // Repaints only when the agents differ.
    void setAgents(const QList<WorkflowAgent> &agents);
    const QList<WorkflowAgent> &agents() const { return m_agents; }
    void setColorScheme(ColorScheme scheme);
    void setTheme(const Theme &theme) override { setColorScheme(theme.scheme()); }

    // How many columns a grid of `width` has.
    static int columnsFor(int width);
    // The chip of the agent at `index` in the grid's own coordinates.
    QRect chipRect(int index) const;
    QRect dotRect(int index) const;
    // The dot's opacity now: pulsing between 1 and 0.4 for an active agent.
    qreal dotOpacity(int index) const;
    bool isPulsing() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int chipHeight() const;
    QRect chipRect(int index, int width) const;
    void updatePulse();

    QList<WorkflowAgent> m_agents;
    ColorScheme m_scheme;
    // Set once the grid is on screen, as the pulse starts.
    bool m_pulse = false;
    qreal m_pulsePhase = 0; // 0 at full opacity, 1 at the faintest
    QVariantAnimation *m_pulseAnimation;
};

} // namespace korvane
