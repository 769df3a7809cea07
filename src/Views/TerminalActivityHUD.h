#pragma once

#include "Services/ColorScheme.h"
#include "Services/WorkerActivity.h"
#include "Views/Themed.h"

#include <QHash>
#include <QMargins>
#include <QPixmap>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace korvane {

class FlowingChips;

// The strip a card lays over the top of its terminal while an agent works
// there: an icon, the agent's headline and a status line, the live token
// count (a button that opens the model-call console), the newest tool steps
// as coloured chips, and for a workflow the grid of its sub-agents.
//
// The strip sits over a terminal that redraws whenever the agent prints, so
// it is opaque: its plate and shadow are drawn over the terminal's own
// background colour, and nothing the terminal draws under it makes the strip
// draw again. It repaints when its activity changes and, for the turning
// icon and the pulsing agent dot, only the small square that moves.
class TerminalActivityHUD : public QWidget, public Themed {
    Q_OBJECT
public:
    // Around the plate, room for its shadow.
    static constexpr QMargins kShadowMargins{6, 4, 6, 10};
    static constexpr int kSpinMs = 3000;

    TerminalActivityHUD(const WorkerActivity &activity, ColorScheme scheme, std::function<void()> onOpenConsole,
                        QWidget *parent = nullptr);

    // Redraws only when the activity differs.
    void setActivity(const WorkerActivity &activity);
    const WorkerActivity &activity() const { return m_activity; }
    void setColorScheme(ColorScheme scheme);
    void setTheme(const Theme &theme) override { setColorScheme(theme.scheme()); }

    // Whether a card shows the strip for this activity: the agent thinks,
    // has taken steps, runs a workflow or has counted tokens, or its tool
    // reports an error.
    static bool showsWork(const WorkerActivity &activity);
    // The status line under the headline.
    static QString subtitle(const WorkerActivity &activity);
    // A token count in few characters: 999, 1.0k, 2.5M.
    static QString fmtTokens(qint64 tokens);

    // The rounded plate, inside the shadow's room.
    QRect plateRect() const { return rect().marginsRemoved(kShadowMargins); }
    // Empty while no token badge shows.
    QRect badgeRect() const;
    QRect iconRect() const;
    // The headline icon's rotation now, in degrees.
    qreal iconAngle() const { return m_angle; }
    bool isSpinning() const;
    // The chip of the action at `index`, in the strip's coordinates, as the
    // chips row is scrolled now.
    QRect chipRect(int index) const;
    // Present while the activity is a workflow.
    FlowingChips *agentChips() const { return m_agentChips; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    struct Geometry;
    Geometry geometryFor(int width) const;
    QColor tint() const;
    QPixmap symbol(const QString &name, qreal pointSize, const QColor &color);
    void updateSpin();
    void placeAgentChips();
    int chipsContentWidth() const;
    QRect chipsRow() const;

    WorkerActivity m_activity;
    ColorScheme m_scheme;
    std::function<void()> m_onOpenConsole;
    // Set when the strip comes on screen. The icon turns for as long as the
    // strip stays there when the agent was thinking at that moment, and
    // rests whenever it is not thinking.
    bool m_spin = false;
    bool m_spinRepeats = false;
    qreal m_angle = 0;
    QVariantAnimation *m_spinAnimation;
    int m_chipsScroll = 0;
    bool m_badgePressed = false;
    FlowingChips *m_agentChips = nullptr;
    QHash<QString, QPixmap> m_symbols;
};

} // namespace korvane
