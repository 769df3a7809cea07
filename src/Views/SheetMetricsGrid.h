#pragma once

#include "Views/Theme.h"
#include "Views/ThemeInks.h"

#include <QString>
#include <QWidget>

#include <array>

class QLabel;

namespace korvane {

class ElidingLabel;
class RunningDot;

// The four figures of the brain's model calls on the expanded status sheet,
// side by side with thin rules between them: what they cost, how many tokens
// they used, how many there were and how many are still running. It shows the
// texts it is given; the sheet works them out.
class SheetMetricsGrid : public QWidget {
    Q_OBJECT
public:
    struct Figures {
        QString cost;
        QString tokens;
        QString calls;
        QString running;
        bool live = false; // a call is running: the last figure carries a dot

        bool operator==(const Figures &) const = default;
    };

    explicit SheetMetricsGrid(const Theme &theme, QWidget *parent = nullptr);

    // Does nothing when the figures are those shown.
    void setFigures(const Figures &figures);
    // Recoloured in place.
    void setTheme(const Theme &theme);
    const Figures &figures() const { return figures_; }
    // The value texts, left to right.
    QStringList valueTexts() const;
    bool showsLiveDot() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *cell(int index, const QString &label, QWidget *parent);

    Theme theme_;
    ThemeInks inks_;
    Figures figures_;
    std::array<ElidingLabel *, 4> values_{};
    RunningDot *liveDot_ = nullptr;
};

} // namespace korvane
