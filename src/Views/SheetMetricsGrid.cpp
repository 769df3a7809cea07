/*
 * Lays out four captioned figures in a row on a rounded plate and swaps their texts in place. The
 * constructor builds the cells once and keeps their value labels in values_, whose order ties a
 * caption to its figure. Child colours are registered in inks_ as callbacks that take a theme, so
 * a theme change recolours the existing widgets, while the plate is painted straight from theme_.
 * setFigures() relies on the labels and the dot already being there.
 */
#include "Views/SheetMetricsGrid.h"

#include "Views/ColorOpacity.h"
#include "Views/ElidingLabel.h"
#include "Views/RunningDot.h"
#include "Views/StatusSheetColors.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace korvane {

namespace {

// The thin rule between two cells: as tall as the row less 4 at each end.
class MetricDivider : public QWidget {
public:
    MetricDivider(const QColor &color, QWidget *parent) : QWidget(parent), color_(color) {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }

    void setColor(const QColor &color) {
        color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        // A height of 40 gives a rule from 4 to 36; below 8 the clamp leaves nothing to draw, not
        // a negative height.
        painter.fillRect(QRect(0, 4, width(), std::max(0, height() - 8)), color_);
    }

private:
    QColor color_;
};

} // namespace

SheetMetricsGrid::SheetMetricsGrid(const Theme &theme, QWidget *parent) : QWidget(parent), theme_(theme) {
    setObjectName(QStringLiteral("metricsGrid"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 12, 0, 12);
    row->setSpacing(0);
    // The order has to match the indexes in setFigures(): cost, tokens, calls, running.
    const std::array<const char *, 4> labels{"session cost", "tokens", "model invokes", "in flight"};
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            auto *rule = new MetricDivider(QColor(), this);
            inks_.add(rule, theme_, [rule](const Theme &now) {
                // The colour comes from the theme passed in, not from a captured one, so the same
                // callback serves later themes.
                rule->setColor(withOpacity(StatusSheetColors::primaryInk(now), 0.08));
            });
            row->addWidget(rule);
        }
        // Equal stretch shares the width evenly among the cells, while the rules keep their fixed
        // 1.
        row->addWidget(cell(i, QString::fromLatin1(labels[size_t(i)]), this), 1);
    }
    // Has to follow the loop, since it writes to the labels and the dot that cell() creates.
    setFigures({QStringLiteral("$0.00"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), false});
}

// Builds one column, value above caption, and stores the value label under `index`, which has to
// be 0 to 3. The last cell also creates the dot.
QWidget *SheetMetricsGrid::cell(int index, const QString &label, QWidget *parent) {
    auto *cell = new QWidget(parent);
    auto *column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *line = new QHBoxLayout;
    line->setSpacing(4);
    line->setContentsMargins(0, 0, 0, 0);
    auto *value = ElidingLabel::line(QString(), UIFont::system(17, QFont::Bold), QColor(), cell);
    inks_.add(value, theme_,
              [value](const Theme &now) { WidgetColors::setInk(value, StatusSheetColors::primaryInk(now)); });
    value->setMinimumScale(0.7);
    value->setAlignment(Qt::AlignCenter);
    value->setObjectName(QStringLiteral("metricValue%1").arg(index));
    values_[size_t(index)] = value;
    line->addWidget(value, 1);
    if (index == 3) {
        liveDot_ = new RunningDot(StatusSheetColors::accentGreen(), cell);
        liveDot_->setObjectName(QStringLiteral("inFlightDot"));
        liveDot_->hide();
        line->addWidget(liveDot_, 0, Qt::AlignVCenter);
    }
    column->addLayout(line);
    QLabel *caption = WidgetColors::label(label, UIFont::system(9, QFont::Medium), QColor(), cell);
    inks_.add(caption, theme_,
              [caption](const Theme &now) { WidgetColors::setInk(caption, StatusSheetColors::mutedInk(now)); });
    caption->setAlignment(Qt::AlignCenter);
    column->addWidget(caption);
    return cell;
}

void SheetMetricsGrid::setTheme(const Theme &theme) {
    theme_ = theme;
    inks_.repaint(theme_);
    update();
}

void SheetMetricsGrid::setFigures(const Figures &figures) {
    // Equal figures are skipped only once the first label has a text. A default Figures equals the
    // initial figures_, yet nothing has been written to the labels at that point.
    if (figures == figures_ && !values_[0]->fullText().isEmpty()) {
        return;
    }
    figures_ = figures;
    values_[0]->setFullText(figures.cost);
    values_[1]->setFullText(figures.tokens);
    values_[2]->setFullText(figures.calls);
    values_[3]->setFullText(figures.running);
    liveDot_->setVisible(figures.live);
}

QStringList SheetMetricsGrid::valueTexts() const {
    QStringList texts;
    for (const ElidingLabel *value : values_) {
        texts.append(value->fullText());
    }
    return texts;
}

bool SheetMetricsGrid::showsLiveDot() const {
    // isVisible() would be false while the grid or its window is not shown; isHidden() tells only
    // whether the dot itself was switched off.
    return !liveDot_->isHidden();
}

void SheetMetricsGrid::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = StatusSheetColors::primaryInk(theme_);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(ink, 0.06));
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
    painter.setPen(QPen(withOpacity(ink, 0.08), 1));
    painter.setBrush(Qt::NoBrush);
    // The edge is inset by 0.5 and its radius drops from 12 to 11.5 with it, so the stroke follows
    // the plate's corners from inside.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
}

} // namespace korvane
