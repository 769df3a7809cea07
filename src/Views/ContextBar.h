#pragma once

#include "Services/ColorScheme.h"
#include "Views/ContextUsage.h"

#include <QWidget>

class QLabel;
class QVariantAnimation;

namespace korvane {

class SymbolLabel;

// The strip under a card's header that shows how full the agent's context
// window is: a gauge tinted green, orange or red and the percentage beside
// it. The gauge grows in from a stub when the bar first shows and glides to
// each new value.
class ContextBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFillAnimationMs = 500;

    ContextBar(int percent, ColorScheme scheme, QWidget *parent = nullptr);

    ContextUsage usage() const { return m_usage; }
    void setPercent(int percent);
    // Recolours the bar in place; the gauge keeps its fill and its glide.
    void setColorScheme(ColorScheme scheme);
    // The width the gauge's fill is heading for (the stub until shown).
    double targetFillWidth() const;
    // The width it is drawn at now.
    double fillWidth() const { return m_fillWidth; }
    QString percentText() const;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    class Gauge;

    void applyUsage();
    void glideToTarget();
    void gaugeResized();

    ContextUsage m_usage;
    ColorScheme m_scheme;
    bool m_appeared = false;
    double m_fillWidth = ContextUsage::kMinimumFillWidth;
    SymbolLabel *m_icon = nullptr;
    QLabel *m_title = nullptr;
    Gauge *m_gauge = nullptr;
    QLabel *m_percent = nullptr;
    QVariantAnimation *m_animation = nullptr;
};

} // namespace korvane
