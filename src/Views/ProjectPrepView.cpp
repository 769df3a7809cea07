/*
 * Shows how far the preparation of a new project has come, with a title, a bar, the plan once
 * there is one and a row for each stage. The constructor builds the fixed frame and then calls
 * refresh(), which also runs on projectPrepChanged. Title, brief and bar change in place, whereas
 * the plan box and the stage rows are made anew whenever the record differs from shown_, the one
 * last drawn. Data goes one way, from SessionStore to the card; Cancel is the one request sent
 * back.
 */
#include "Views/ProjectPrepView.h"

#include "Models/SessionStore.h"
#include "Views/BusyIndicator.h"
#include "Views/ColorOpacity.h"
#include "Views/HairlineDivider.h"
#include "Views/PlainScrollArea.h"
#include "Views/PlainTextButton.h"
#include "Views/PlanningColors.h"
#include "Views/PulsingMark.h"
#include "Views/RetireWidget.h"
#include "Views/RoundedPlate.h"
#include "Views/SymbolLabel.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cmath>

namespace korvane {

namespace {

// The card's least height in a short window.
constexpr int kShortestCard = 240;
// How strongly the plan's plate, and a model's chip on it, are tinted with
// the accent.
constexpr double kPlanTint = 0.06;
// This and kPlanTint go into the fills as well as into the ink colours worked out for the text on
// them, so both uses have to share the same constants.
constexpr double kModelTint = 0.14;

using WidgetColors::label;
using WidgetColors::wrappingLabel;

// The faint ring of a stage not begun yet.
class PendingRing : public QWidget {
public:
    PendingRing(const QColor &ink, QWidget *parent) : QWidget(parent), ink_(ink) { setFixedSize(16, 16); }

    void setInk(const QColor &ink) {
        ink_ = ink;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ink_, 1.5));
        // The pen is 1.5 wide and centred on the path, so an inset of half that, 0.75, keeps the
        // whole ring inside the 16 by 16 widget.
        painter.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
    }

private:
    QColor ink_;
};

} // namespace

ProjectPrepView::ProjectPrepView(SessionStore &store, const Theme &theme, QWidget *parent)
    : QWidget(parent), store_(store), theme_(theme) {
    setObjectName(QStringLiteral("projectPrep"));
    connect(&store_, &SessionStore::projectPrepChanged, this, &ProjectPrepView::refresh);
    // Must come before refresh(), which writes through the labels and layouts made here.
    build();
    refresh();
}

ProjectPrepView::~ProjectPrepView() = default;

QString ProjectPrepView::title(const ProjectPrep &prep) {
    return prep.currentStageName().value_or(QStringLiteral("Preparing your project"));
}

bool ProjectPrepView::showsDetail(const ProjectPrep::Stage &stage) {
    // A detail that is already there while its stage is pending or running stays hidden until the
    // stage is done.
    return stage.state == ProjectPrep::Stage::State::done && stage.detail.has_value();
}

void ProjectPrepView::setTheme(const Theme &theme) {
    // In place: the card stays where it is scrolled.
    inks_.restyle(*this, theme_, theme);
}

void ProjectPrepView::build() {
    setPalette(theme_.palette());
    const QColor accent = planningAccent();
    // The card scrolls, as a window too short for all of it would otherwise
    // cut its stages and the Cancel button below them.
    auto *whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(36, 36, 36, 36);
    column->setSpacing(22);

    // Widgets made with `this` as parent move under `content` when they join its layout, and so
    // scroll with the rest of the card.
    column->addWidget(new PulsingMark({.diameter = 72,
                                       .smallScale = 0.95,
                                       .largeScale = 1.15,
                                       .fill = withOpacity(accent, 0.12),
                                       .innerCircle = std::make_pair(qreal(54), withOpacity(accent, 0.18)),
                                       .symbol = QStringLiteral("brain.fill"),
                                       .symbolSize = 24,
                                       .tint = accent},
                                      this),
                      0, Qt::AlignHCenter);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(5);
    title_ = inks_.inked(QString(), UIFont::system(17, QFont::Bold), theme_, ThemeColor::label, this);
    title_->setObjectName(QStringLiteral("title"));
    // The title can be a stage's name from the record, so it is shown letter by letter and never
    // read as markup.
    title_->setTextFormat(Qt::PlainText);
    titles->addWidget(title_, 0, Qt::AlignHCenter);
    spec_ = wrappingLabel(QString(), UIFont::system(11.5), QColor(), this);
    inks_.ink(spec_, theme_, ThemeColor::secondaryLabel);
    spec_->setObjectName(QStringLiteral("projectBrief"));
    spec_->setAlignment(Qt::AlignHCenter);
    spec_->setFixedWidth(380);
    // With the width fixed at 380, a long brief wraps and is cut after two lines, so it cannot
    // push the stages down.
    spec_->setMaximumHeight(2 * spec_->fontMetrics().lineSpacing());
    titles->addWidget(spec_, 0, Qt::AlignHCenter);
    titles->addSpacing(3);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("progress"));
    // The bar takes whole numbers, so the fraction is shown in thousandths: 0.4567 becomes 457 in
    // refresh().
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setFixedSize(220, 4);
    QPalette bar = progress_->palette();
    bar.setColor(QPalette::Highlight, accent);
    progress_->setPalette(bar);
    titles->addWidget(progress_, 0, Qt::AlignHCenter);
    column->addLayout(titles);

    // An empty layout that holds the plan's place between the titles and the stages. refresh()
    // fills it when a summary arrives and empties it again, without touching its neighbours.
    planSlot_ = new QVBoxLayout;
    planSlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(planSlot_);

    auto *stages = new RoundedPlate(QColor(), 12, content);
    stages->setObjectName(QStringLiteral("stages"));
    inks_.add(stages, theme_,
              [stages](const Theme &now) { stages->setFill(withOpacity(now.color(ThemeColor::primary), 0.04)); });
    stages->setFixedWidth(kBoxWidth);
    stageRows_ = new QVBoxLayout(stages);
    stageRows_->setContentsMargins(18, 18, 18, 18);
    stageRows_->setSpacing(9);
    column->addWidget(stages, 0, Qt::AlignHCenter);

    auto *cancel = new PlainTextButton({}, this);
    cancel->setObjectName(QStringLiteral("cancel"));
    // The button's text carries its own colour, so the whole run is set again for each theme.
    inks_.add(cancel, theme_, [cancel](const Theme &now) {
        cancel->setRuns(
            {{QStringLiteral("Cancel"), UIFont::system(11.5, QFont::Medium), now.color(ThemeColor::secondaryLabel)}});
    });
    connect(cancel, &QAbstractButton::clicked, this, [this] { store_.cancelPlannedProject(); });
    column->addWidget(cancel, 0, Qt::AlignHCenter);
    // Comes last, when the content is complete. The height passed along is the least the card
    // should keep in a short window.
    whole->addWidget(makePlainScrollArea(content, this, kShortestCard));
}

// Builds a new box from the record each time and keeps no pointer to it, so a changed plan means a
// new box. refresh() calls this only when there is a summary.
QWidget *ProjectPrepView::buildPlanBox(const ProjectPrep &prep, QWidget *parent) {
    const QColor accent = planningAccent();
    auto *box = new RoundedPlate(withOpacity(accent, kPlanTint), 12, parent);
    box->setObjectName(QStringLiteral("planBox"));
    box->setStroke(withOpacity(accent, 0.18));
    box->setFixedWidth(kBoxWidth);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(9);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(6);
    heading->addWidget(new SymbolLabel(QStringLiteral("sparkles"), 10, accent, box));
    QLabel *theplan = label(QStringLiteral("THE PLAN"), UIFont::system(9, QFont::Bold), QColor(), box);
    // The ink depends on the theme and also on the tint behind it, so the plate's strength is
    // passed along.
    inks_.add(theplan, theme_,
              [theplan](const Theme &now) { WidgetColors::setInk(theplan, planningAccentInk(now, kPlanTint)); });
    // font() gives a constant reference, so the spacing is set on a copy that is then given back
    // to the label.
    QFont spaced = theplan->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    theplan->setFont(spaced);
    heading->addWidget(theplan);
    heading->addStretch(1);
    column->addLayout(heading);
    QLabel *summary = wrappingLabel(prep.planSummary.value_or(QString()), UIFont::system(11.5), QColor(), box);
    inks_.ink(summary, theme_, ThemeColor::label, 0.85);
    column->addWidget(summary);
    // Without allocations the line would divide the summary from nothing, so it is left out
    // together with the rows.
    if (!prep.allocations.isEmpty()) {
        auto *divider = new HairlineDivider(QColor(), box);
        inks_.line(divider, theme_, ThemeColor::separator, 0.4);
        column->addWidget(divider);
        for (const ProjectPrep::Allocation &allocation : prep.allocations) {
            auto *row = new QWidget(box);
            row->setObjectName(QStringLiteral("allocation"));
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(7);
            line->addWidget(new SymbolLabel(QStringLiteral("circle.fill"), 5, withOpacity(accent, 0.7), row), 0,
                            Qt::AlignTop);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(1);
            auto *names = new QHBoxLayout;
            names->setSpacing(5);
            QLabel *role =
                inks_.inked(allocation.role, UIFont::system(11, QFont::DemiBold), theme_, ThemeColor::label, row);
            role->setTextFormat(Qt::PlainText);
            names->addWidget(role);
            auto *model = new RoundedPlate(withOpacity(accent, kModelTint), -1, row);
            auto *modelLayout = new QHBoxLayout(model);
            modelLayout->setContentsMargins(5, 1, 5, 1);
            QLabel *modelName = label(allocation.model, UIFont::monospaced(9.5, QFont::Medium), QColor(), model);
            // On the model's chip, itself on the plan's plate.
            inks_.add(modelName, theme_, [modelName](const Theme &now) {
                // Two layers of the accent lie behind this text. The plate lets 0.94 of the ground
                // through and the chip 0.86 of that, about 0.81 in all, so the accent's share is 1
                // - 0.8084 = 0.1916, a little less than the plain sum of 0.20.
                WidgetColors::setInk(modelName, planningAccentInk(now, 1 - (1 - kPlanTint) * (1 - kModelTint)));
            });
            modelName->setTextFormat(Qt::PlainText);
            modelLayout->addWidget(modelName);
            names->addWidget(model);
            names->addStretch(1);
            texts->addLayout(names);
            QLabel *why = wrappingLabel(allocation.why, UIFont::system(10), QColor(), row);
            inks_.ink(why, theme_, ThemeColor::secondaryLabel);
            texts->addWidget(why);
            line->addLayout(texts, 1);
            column->addWidget(row);
        }
    }
    return box;
}

// A row is built for one state and never changed afterwards; a stage that moves on gets a new row
// from refresh().
QWidget *ProjectPrepView::buildStageRow(const ProjectPrep::Stage &stage, QWidget *parent) {
    using State = ProjectPrep::Stage::State;
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("stageRow"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    // Each state has to set this in the switch, as it is used below without a check for null. A
    // new state therefore needs a case of its own.
    QWidget *indicator = nullptr;
    switch (stage.state) {
    case State::pending: {
        auto *ring = new PendingRing(QColor(), row);
        inks_.add(ring, theme_,
                  [ring](const Theme &now) { ring->setInk(withOpacity(now.color(ThemeColor::secondaryLabel), 0.35)); });
        indicator = ring;
        break;
    }
    case State::running:
        indicator = new BusyIndicator(BusyIndicator::Size::small, QColor(), row);
        break;
    case State::done:
        indicator = inks_.tinted(QStringLiteral("checkmark.circle.fill"), 15, theme_, ThemeColor::green, row);
        break;
    }
    indicator->setObjectName(QStringLiteral("stageIndicator"));
    // The three indicators are different widget types, so the state is also put on the widget as a
    // number that can be read without knowing which type it is.
    indicator->setProperty("stageState", int(stage.state));
    line->addWidget(indicator, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    // The running stage stands out by its weight and a pending one by its fainter ink; a finished
    // stage has neither.
    QLabel *name =
        inks_.inked(stage.name, UIFont::system(12.5, stage.state == State::running ? QFont::DemiBold : QFont::Normal),
                    theme_, stage.state == State::pending ? ThemeColor::secondaryLabel : ThemeColor::label, row);
    name->setObjectName(QStringLiteral("stageName"));
    name->setTextFormat(Qt::PlainText);
    texts->addWidget(name);
    // showsDetail() is true only when there is a detail, which is what allows the dereference on
    // the next line.
    if (showsDetail(stage)) {
        QLabel *detail = wrappingLabel(*stage.detail, UIFont::system(10), QColor(), row);
        detail->setObjectName(QStringLiteral("stageDetail"));
        inks_.ink(detail, theme_, ThemeColor::secondaryLabel);
        texts->addWidget(detail);
    }
    line->addLayout(texts, 1);
    return row;
}

void ProjectPrepView::refresh() {
    const std::optional<ProjectPrep> &held = store_.projectPrep();
    // An unchanged record is skipped too, as a rebuild would replace every stage row, the running
    // stage's busy indicator among them, for nothing.
    if (!held || held == shown_) {
        return; // gone: the root view takes the card away
    }
    const ProjectPrep &prep = *held;
    title_->setText(title(prep));
    spec_->setText(prep.brief);
    progress_->setValue(int(std::lround(prep.fraction() * 1000)));
    // Emptied even when no new plan follows, so a plan that is gone from the record leaves the
    // card and two boxes never stand one above the other.
    retireLayoutContents(planSlot_);
    if (prep.planSummary) {
        // The slot is nested in the column, so its parentWidget() is the scrolled content and not
        // the card itself.
        planSlot_->addWidget(buildPlanBox(prep, planSlot_->parentWidget()), 0, Qt::AlignHCenter);
    }
    // Rows are not matched to stages, so all of them are replaced, which also covers stages that
    // were added, removed or renamed.
    retireLayoutContents(stageRows_);
    QWidget *stages = stageRows_->parentWidget();
    for (const ProjectPrep::Stage &stage : prep.stages) {
        stageRows_->addWidget(buildStageRow(stage, stages));
    }
    // Remembered only after everything is drawn, for the comparison at the top. It is a copy, as
    // the store's own record may change before the next call.
    shown_ = prep;
    // A plan, a detail or another number of stages changes the height the card asks for.
    adjustSize();
}

void ProjectPrepView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // Painted from theme_ over the whole widget, behind the scroll area that holds the content.
    paintPlanningCard(painter, QRectF(rect()), theme_);
}

} // namespace korvane
