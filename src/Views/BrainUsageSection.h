#pragma once

#include "Services/BrainConsole.h"
#include "Views/RoundedPlate.h"
#include "Views/RowButton.h"
#include "Views/Theme.h"
#include "Views/ThemeInks.h"

#include <QList>
#include <QString>

#include <map>
#include <optional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace korvane {

// One feature's line in the Brain console's usage section: its calls,
// running and failed counts, average latency, tokens and cost, a cost bar
// against the costliest feature and, while the list is narrowed to it, how
// its tokens split up. Pressing it narrows or widens the list.
class BrainFeatureRow : public RowButton {
    Q_OBJECT
public:
    BrainFeatureRow(const Theme &theme, QWidget *parent = nullptr);

    // Redraws only when something differs. The fraction is clamped.
    void setRollup(const BrainConsole::AgentRollup &rollup, double fraction, bool selected);
    // Drawn again in the colours of `theme`.
    void setTheme(const Theme &theme);
    const BrainConsole::AgentRollup &rollup() const { return rollup_; }
    bool isSelected() const { return selected_; }

private:
    void rebuild();
    QWidget *breakdown(QWidget *parent) const;

    Theme theme_;
    BrainConsole::AgentRollup rollup_;
    double fraction_ = -1;
    bool selected_ = false;
};

// The Brain console's usage per feature over the calls in memory, costliest
// first, with the all-time totals at its foot.
class BrainUsageSection : public RoundedPlate {
    Q_OBJECT
public:
    BrainUsageSection(BrainConsole &console, const Theme &theme, QWidget *parent = nullptr);

    // Brings the section in line with `calls` (the whole log), the log's
    // all-time totals and the feature the list is narrowed to.
    void sync(const QList<BrainCall> &calls, const std::optional<QString> &selected);

    // The rows in their order.
    QList<BrainFeatureRow *> rows() const;

    // Recoloured in place, rows included.
    void setTheme(const Theme &theme);

signals:
    void featurePressed(const QString &feature);

private:
    QWidget *buildFooter();
    void syncFooter();

    BrainConsole &console_;
    Theme theme_;
    ThemeInks inks_;
    QLabel *totals_;
    QVBoxLayout *rowsLayout_;
    std::map<QString, BrainFeatureRow *> rows_;
    QLabel *lifetimeFigures_ = nullptr;
    QLabel *lifetimeCost_ = nullptr;
    QToolButton *copyLifetime_ = nullptr;
    QToolButton *resetLifetime_ = nullptr;
};

} // namespace korvane
