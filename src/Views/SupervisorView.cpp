/*
 * Shows one supervisor in a fixed-width panel and lets the user edit it: goal, schedule, attached
 * terminals and, once there is something to report, progress. build lays the widgets out once;
 * refresh fills them from the supervisor the hub holds and picks between the empty state and the
 * editor. Edits travel the other way, through the supervisor's setters or calls on the hub, and
 * the panel catches up at the next refresh. Signals from the hub's session list and from the
 * supervisor go through coalesced_, so a burst of them is folded. While a run is on, the inputs
 * are locked and Stop takes the place of Start.
 */
#include "Views/SupervisorView.h"

#include "Models/SessionStore.h"
#include "Models/Supervisor.h"
#include "Services/Text.h"
#include "Views/BusyIndicator.h"
#include "Views/CoalescedRefresh.h"
#include "Views/ColorOpacity.h"
#include "Views/ElidingLabel.h"
#include "Views/HairlineDivider.h"
#include "Views/MaterialPanel.h"
#include "Views/PlainScrollArea.h"
#include "Views/PlainSymbolButton.h"
#include "Views/RetireWidget.h"
#include "Views/RowButton.h"
#include "Views/SymbolLabel.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

namespace korvane {

namespace {

using WidgetColors::label;

// Ids of the two segments in kindGroup_: idClicked hands them back as the tag, and refresh looks
// the button to check up by them, so both ends have to use the same numbers.
constexpr int kKindContinuous = 0;
constexpr int kKindRecurring = 1;

// The seconds stepper: shows the model's own seconds as a short text, and a
// step writes the model's value moved by the step and clamped, even when
// that value lies outside the bounds. Nothing is typed into it.
class SecondsStepper : public QSpinBox {
public:
    // Only the line edit is made read-only, so the arrows still step.
    explicit SecondsStepper(QWidget *parent) : QSpinBox(parent) {
        lineEdit()->setReadOnly(true);
        // The box's own value just flips between 0 and 1 in display, so the range has to hold
        // both. The real bounds come from stepperRange, through stepEnabled and steppedSchedule.
        setRange(0, 1 << 30);
        setFont(UIFont::system(11, QFont::Medium));
        setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        // Wide enough for the longest interval it shows: the box measures
        // itself by the text it had when made, and would cut the first
        // digits of a longer one.
        int widest = 0;
        // The upper bound of each kind and the last step below it: 3570 reads "59m 30s", 3600
        // "60m", 115 "1m 55s" and 120 "2m". The widest is not the largest, hence both. If the
        // bounds or steps in stepperRange change, these figures have to follow.
        for (const double seconds : {3570.0, 3600.0, 115.0, 120.0}) {
            widest = std::max(widest, fontMetrics().horizontalAdvance(SupervisorView::humanInterval(seconds)));
        }
        // The width of the arrows depends on the platform's style, so the style is asked for it
        // instead of assuming a number.
        QStyleOptionSpinBox option;
        initStyleOption(&option);
        const int buttons = style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, this).width();
        setMinimumWidth(widest + buttons + 24);
    }

    // Receives the wanted seconds before any clamping; the receiver has to bring them into range.
    // May be left empty, and then a step does nothing.
    std::function<void(double)> onStep;

    // Takes over the model's kind and seconds, which later steps start from. Both fields are set
    // before setValue, because the redraw it causes reads seconds_ through textFromValue.
    void display(SupervisorSchedule::Kind kind, double seconds) {
        kind_ = kind;
        seconds_ = seconds;
        const SupervisorView::StepperRange range = SupervisorView::stepperRange(kind);
        setSingleStep(int(range.step));
        // The shown text comes from `seconds_`; the value only makes the
        // box redraw it.
        setValue(value() == 0 ? 1 : 0);
        lineEdit()->setText(SupervisorView::humanInterval(seconds_));
        updateGeometry();
    }

    // Replaces the base class's stepping, so the box's own value stays out of it. `steps` is
    // signed and can be more than one: Page Up asks for 10, which takes a recurring 1800 to 1800 +
    // 10 * 30 = 2100. seconds_ is left alone here; it moves when display is called with what the
    // model then holds.
    void stepBy(int steps) override {
        const double step = SupervisorView::stepperRange(kind_).step;
        if (onStep) {
            onStep(seconds_ + steps * step);
        }
    }

protected:
    // Ignores the number it is given, since that is just the 0 or 1 used to force a redraw.
    QString textFromValue(int) const override { return SupervisorView::humanInterval(seconds_); }

    // Decides from seconds_ which arrows work, as the base class would judge by the box's own
    // value. For a continuous 200, above the bound of 120, up is off but down is on: it asks for
    // 195, which is clamped to 120, so the value gets back into range.
    StepEnabled stepEnabled() const override {
        if (!isEnabled()) {
            return StepNone;
        }
        const SupervisorView::StepperRange range = SupervisorView::stepperRange(kind_);
        StepEnabled enabled = StepNone;
        if (seconds_ < range.max) {
            enabled |= StepUpEnabled;
        }
        if (seconds_ > range.min) {
            enabled |= StepDownEnabled;
        }
        return enabled;
    }

private:
    // Copies of what display was last given, not the source of truth: the schedule itself lives in
    // the supervisor.
    SupervisorSchedule::Kind kind_ = SupervisorSchedule::Kind::continuous;
    double seconds_ = 0;
};

// A time of day in the user's locale, with seconds and without a zone.
QString localTimeOfDay(const QDateTime &at) {
    const QLocale locale = QLocale::system();
    // The long format carries the zone as the pattern letter t, so "HH:mm:ss t" becomes "HH:mm:ss
    // " and the trim below takes the blank left behind. The time is converted to local time first,
    // so the zone would add nothing.
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return locale.toString(at.toLocalTime().time(), format.trimmed());
}

} // namespace

// Bounds and step in seconds: recurring runs go from 30 seconds to an hour by 30, continuous
// checks from 5 seconds to two minutes by 5. The arrows, the step and the clamping all read them
// here, so they agree.
SupervisorView::StepperRange SupervisorView::stepperRange(SupervisorSchedule::Kind kind) {
    return kind == SupervisorSchedule::Kind::recurring ? StepperRange{30, 3600, 30} : StepperRange{5, 120, 5};
}

// refresh uses the widgets without checking them for null, so build has to run before it. The hub
// has to outlive the panel, which keeps a reference to it.
SupervisorView::SupervisorView(SessionStore &store, const Theme &theme, QWidget *parent)
    : QWidget(parent), store_(store), theme_(theme), coalesced_(new CoalescedRefresh([this] { refresh(); }, this)) {
    setObjectName(QStringLiteral("supervisorPanel"));
    setFixedWidth(kWidth);
    setMaximumHeight(kHeight);
    // The attach rows name the hub's sessions; the supervisor's own changes
    // are followed directly, so a new pass count shows at once.
    connect(&store_, &SessionStore::sessionsChanged, coalesced_, &CoalescedRefresh::request);
    connect(&store_, &SessionStore::sessionDescriptionChanged, coalesced_, &CoalescedRefresh::request);
    connect(&store_, &SessionStore::supervisorChanged, this, &SupervisorView::followSupervisor);
    followSupervisor();
    build();
    // Called directly rather than requested, so the panel has its contents by the time the
    // constructor returns.
    refresh();
}

SupervisorView::~SupervisorView() = default;

// Cuts fractions off and stops at minutes: 59.9 reads "59s", 60 "1m", 90 "1m 30s" and 3600 "60m".
// Negative, infinite and NaN values read "0s", which also keeps them away from the integer casts.
QString SupervisorView::humanInterval(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) {
        return QStringLiteral("0s");
    }
    if (seconds < 60) {
        return QString::number(qint64(std::trunc(seconds))) + u's';
    }
    // Beyond any interval the stepper offers; kept finite for the cast.
    const qint64 whole = qint64(std::min(std::trunc(seconds), 1e15));
    const qint64 minutes = whole / 60;
    const qint64 rest = whole % 60;
    QString text = QString::number(minutes) + u'm';
    if (rest != 0) {
        text += u' ' + QString::number(rest) + u's';
    }
    return text;
}

// Truncates instead of rounding, so 99.9 reads "99%" and "100%" appears only once 100 is reached.
// There is no cap at 100: 140 reads "140%". The limit of 1e15 just keeps the cast within the
// integer's range.
QString SupervisorView::percentText(double progress) {
    if (!std::isfinite(progress) || progress < 0) {
        return QStringLiteral("0%");
    }
    return QString::number(qint64(std::trunc(std::min(progress, 1e15)))) + u'%';
}

// A goal made of blanks alone counts as none, and at least one terminal has to be attached.
bool SupervisorView::canStart(const Supervisor &supervisor) {
    return !text::trimmedWhitespace(supervisor.goal()).isEmpty() && !supervisor.terminals().isEmpty();
}

// Clamps to the bounds of the given kind, whatever the value was before: a continuous 118 stepped
// up asks for 123 and gets 120, and 7 stepped down asks for 2 and gets 5.
SupervisorSchedule SupervisorView::steppedSchedule(SupervisorSchedule::Kind kind, double value) {
    const StepperRange range = stepperRange(kind);
    const double clamped = std::max(std::min(value, range.max), range.min);
    return kind == SupervisorSchedule::Kind::recurring ? SupervisorSchedule::recurring(clamped)
                                                       : SupervisorSchedule::continuous(clamped);
}

void SupervisorView::setTheme(const Theme &theme) {
    // In place: the goal keeps what is typed in it and the keyboard, the
    // editor where it is scrolled.
    if (!inks_.restyle(*this, theme_, theme)) {
        return;
    }
    // The overall percentage and its bar are not registered with inks_, because their colours
    // depend on whether the supervisor is complete as well as on the theme. They are painted again
    // here from the current supervisor.
    if (const Supervisor *sup = store_.supervisor()) {
        paintProgress(*sup);
    }
}

void SupervisorView::followSupervisor() {
    if (followed_) {
        followed_->disconnect(this);
    }
    followed_ = store_.supervisor();
    if (followed_) {
        connect(followed_, &Supervisor::changed, coalesced_, &CoalescedRefresh::request);
    }
    // Requested with no supervisor too, as the panel then has to switch to the empty state.
    coalesced_->request();
}

void SupervisorView::build() {
    setPalette(theme_.palette());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    auto *headerLine = new HairlineDivider(QColor(), this);
    // Widgets are made with an empty colour and get their real one by registering with inks_ under
    // a theme colour. That is what lets setTheme recolour them without building them again, so a
    // new widget has to be registered as well.
    inks_.line(headerLine, theme_, ThemeColor::separator, 0.4);
    column->addWidget(headerLine);
    // The empty state and the editor share the space under the header with equal stretch; refresh
    // shows exactly one of them.
    emptyState_ = buildEmptyState();
    column->addWidget(emptyState_, 1);
    editor_ = buildEditor();
    column->addWidget(editor_, 1);
}

QWidget *SupervisorView::buildHeader() {
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(14, 11, 14, 11);
    row->setSpacing(8);
    row->addWidget(inks_.tinted(QStringLiteral("eye.circle.fill"), 14, theme_, ThemeColor::purple, header));
    row->addWidget(
        inks_.inked(QStringLiteral("Supervisor"), UIFont::system(13, QFont::Bold), theme_, ThemeColor::label, header));

    runningMark_ = new QWidget(header);
    runningMark_->setObjectName(QStringLiteral("runningMark"));
    auto *mark = new QHBoxLayout(runningMark_);
    mark->setContentsMargins(0, 0, 0, 0);
    mark->setSpacing(4);
    mark->addWidget(new BusyIndicator(BusyIndicator::Size::small, QColor(), runningMark_));
    passLabel_ = label(QString(), UIFont::system(10), QColor(), runningMark_);
    inks_.ink(passLabel_, theme_, ThemeColor::orange);
    passLabel_->setObjectName(QStringLiteral("passCount"));
    mark->addWidget(passLabel_);
    row->addWidget(runningMark_);
    row->addStretch(1);

    auto *close = new PlainSymbolButton(QStringLiteral("xmark"), 11, QColor(), QString(), header);
    inks_.symbol(close, theme_, ThemeColor::label);
    close->setObjectName(QStringLiteral("close"));
    // Closing just asks the hub to hide the panel; it does not call stopSupervisor.
    connect(close, &QToolButton::clicked, this, [this] { store_.setSupervisorVisible(false); });
    row->addWidget(close);
    return header;
}

QWidget *SupervisorView::buildEmptyState() {
    auto *state = new QWidget(this);
    state->setObjectName(QStringLiteral("emptyState"));
    auto *column = new QVBoxLayout(state);
    column->setSpacing(12);
    column->addStretch(1);
    column->addWidget(inks_.tinted(QStringLiteral("eye.circle"), 32, theme_, ThemeColor::secondaryLabel, state, 0.5), 0,
                      Qt::AlignHCenter);
    column->addWidget(inks_.inked(QStringLiteral("No supervisor yet."), UIFont::system(12, QFont::Medium), theme_,
                                  ThemeColor::secondaryLabel, state),
                      0, Qt::AlignHCenter);
    auto *create = new QPushButton(QStringLiteral("New Supervisor"), state);
    create->setObjectName(QStringLiteral("newSupervisor"));
    create->setDefault(true);
    inks_.add(create, theme_,
              [create](const Theme &now) { WidgetColors::setProminent(create, now.color(ThemeColor::accent)); });
    connect(create, &QPushButton::clicked, this, &SupervisorView::newSupervisor);
    column->addWidget(create, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return state;
}

// Returns the section along with its column, which already holds the heading, so callers append
// their own widgets below it.
std::pair<QWidget *, QVBoxLayout *> SupervisorView::headedSection(const QString &title, const QString &symbol,
                                                                  QWidget *parent) {
    auto *section = new QWidget(parent);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *heading = new QWidget(section);
    auto *row = new QHBoxLayout(heading);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    auto *mark = new SymbolLabel(symbol, 11, QColor(), heading);
    inks_.tint(mark, theme_, ThemeColor::secondaryLabel);
    row->addWidget(mark);
    QLabel *named = label(title, UIFont::system(11, QFont::DemiBold), QColor(), heading);
    inks_.ink(named, theme_, ThemeColor::secondaryLabel);
    row->addWidget(named);
    row->addStretch(1);
    column->addWidget(heading);
    return {section, column};
}

QWidget *SupervisorView::buildEditor() {
    auto *editor = new QWidget(this);
    editor->setObjectName(QStringLiteral("editor"));
    auto *column = new QVBoxLayout(editor);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *sections = new QWidget;
    auto *stack = new QVBoxLayout(sections);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(16);
    stack->addWidget(buildGoalSection(sections));
    stack->addWidget(buildScheduleSection(sections));
    stack->addWidget(buildAttachSection(sections));
    statusSection_ = buildStatusSection(sections);
    stack->addWidget(statusSection_);
    // Takes up the spare height, so the sections stay together at the top when they do not fill
    // the scroll area.
    stack->addStretch(1);
    column->addWidget(makePlainScrollArea(sections, editor), 1);

    // The buttons sit outside the scroll area and stay in reach however far the sections are
    // scrolled. Start and Stop are both built here, and refresh shows the one that applies.
    auto *controls = new QHBoxLayout;
    controls->setContentsMargins(14, 14, 14, 14);
    controls->setSpacing(10);
    controls->addStretch(1);
    startButton_ = new QPushButton(QStringLiteral("Start"), editor);
    startButton_->setObjectName(QStringLiteral("start"));
    startButton_->setDefault(true);
    startButton_->setMinimumHeight(30);
    connect(startButton_, &QPushButton::clicked, this, [this] { store_.startSupervisor(); });
    stopButton_ = new QPushButton(QStringLiteral("Stop"), editor);
    stopButton_->setObjectName(QStringLiteral("stop"));
    stopButton_->setMinimumHeight(30);
    connect(stopButton_, &QPushButton::clicked, this, [this] { store_.stopSupervisor(); });
    controls->addWidget(startButton_);
    controls->addWidget(stopButton_);
    column->addLayout(controls);
    return editor;
}

QWidget *SupervisorView::buildGoalSection(QWidget *parent) {
    auto [section, column] = headedSection(QStringLiteral("Goal / instruction"), QStringLiteral("target"), parent);

    goalField_ = new QPlainTextEdit(section);
    goalField_->setObjectName(QStringLiteral("goalField"));
    goalField_->setPlaceholderText(QStringLiteral("e.g. Build the API and keep all tests green"));
    goalField_->setFont(UIFont::system(12));
    goalField_->setFrameShape(QFrame::NoFrame);
    // Tab moves on to the next control instead of typing a tab character into the goal.
    goalField_->setTabChangesFocus(true);
    inks_.add(goalField_, theme_, [field = goalField_](const Theme &now) {
        // HexArgb writes the colour as #AARRGGBB, which style sheets accept. The default name
        // leaves the alpha out, and the faint 6% tint would turn into a solid fill.
        field->setStyleSheet(QStringLiteral("QPlainTextEdit { border-radius: 8px; padding: 4px; background: %1; }")
                                 .arg(withOpacity(now.color(ThemeColor::primary), 0.06).name(QColor::HexArgb)));
        WidgetColors::setInk(field, now.color(ThemeColor::label));
    });
    const auto fitLines = [field = goalField_] {
        // Two to four lines tall; longer text scrolls inside the field.
        const int lines = std::clamp(int(field->document()->size().height()), 2, 4);
        // The document of a QPlainTextEdit reports its height in lines, not pixels, so the clamp
        // above works on a line count (1 gives 2, 7 gives 4) and is turned into pixels here.
        const int height =
            lines * field->fontMetrics().lineSpacing() + 16 + 2 * int(field->document()->documentMargin());
        field->setFixedHeight(height);
    };
    // Each change of the text goes straight to the supervisor, so there is no separate step to
    // commit the goal, and the field and the supervisor agree before the next refresh compares
    // them.
    connect(goalField_, &QPlainTextEdit::textChanged, this, [this, fitLines] {
        fitLines();
        if (Supervisor *sup = store_.supervisor()) {
            sup->setGoal(goalField_->toPlainText());
        }
    });
    // textChanged has not fired yet, so the empty field is given its height of two lines by hand.
    fitLines();
    column->addWidget(goalField_);
    return section;
}

QWidget *SupervisorView::buildScheduleSection(QWidget *parent) {
    auto [section, column] = headedSection(QStringLiteral("Schedule"), QStringLiteral("clock"), parent);

    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    kindGroup_ = new QButtonGroup(section);
    kindGroup_->setExclusive(true);
    const std::pair<int, const char *> kinds[] = {{kKindContinuous, "Continuous"},
                                                  {kKindRecurring, "Recurring (timer)"}};
    for (const auto &[tag, title] : kinds) {
        auto *segment = new QPushButton(QString::fromUtf8(title), section);
        segment->setObjectName(tag == kKindRecurring ? QStringLiteral("recurringKind")
                                                     : QStringLiteral("continuousKind"));
        segment->setCheckable(true);
        kindGroup_->addButton(segment, tag);
        segments->addWidget(segment, 1);
    }
    // idClicked comes from clicks and not from setChecked, so refresh can check the current
    // segment without resetting the schedule. Clicking the segment that is already checked does
    // emit it, and puts an adjusted interval back to the default.
    connect(kindGroup_, &QButtonGroup::idClicked, this, [this](int tag) {
        // Choosing a kind always starts from that kind's default.
        if (Supervisor *sup = store_.supervisor()) {
            sup->setSchedule(tag == kKindRecurring ? SupervisorSchedule::recurring(kDefaultInterval)
                                                   : SupervisorSchedule::continuous(kDefaultCadence));
        }
    });
    column->addLayout(segments);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    everyLabel_ = label(QString(), UIFont::system(11), QColor(), section);
    inks_.ink(everyLabel_, theme_, ThemeColor::secondaryLabel);
    row->addWidget(everyLabel_);
    auto *stepper = new SecondsStepper(section);
    stepper->setObjectName(QStringLiteral("secondsStepper"));
    // The stepper hands over an unclamped value; steppedSchedule brings it into the range of the
    // supervisor's current kind. The supervisor is looked up at each step, as the one the hub held
    // at build time may be gone.
    stepper->onStep = [this](double value) {
        if (Supervisor *sup = store_.supervisor()) {
            sup->setSchedule(steppedSchedule(sup->schedule().kind, value));
        }
    };
    stepper_ = stepper;
    row->addWidget(stepper_);
    nextLabel_ = label(QString(), UIFont::system(10), QColor(), section);
    inks_.ink(nextLabel_, theme_, ThemeColor::secondaryLabel);
    nextLabel_->setObjectName(QStringLiteral("nextRun"));
    row->addWidget(nextLabel_);
    row->addStretch(1);
    column->addLayout(row);
    return section;
}

QWidget *SupervisorView::buildAttachSection(QWidget *parent) {
    auto [section, column] =
        headedSection(QStringLiteral("Attach terminals"), QStringLiteral("rectangle.connected.to.line.below"), parent);
    attachRows_ = new QVBoxLayout;
    attachRows_->setSpacing(4);
    // Adding the layout to the column is what gives it a parent widget, which refreshAttachRows
    // asks for when it creates rows.
    column->addLayout(attachRows_);
    return section;
}

QWidget *SupervisorView::buildStatusSection(QWidget *parent) {
    auto *section = new QWidget(parent);
    section->setObjectName(QStringLiteral("statusSection"));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *divider = new HairlineDivider(QColor(), section);
    inks_.line(divider, theme_, ThemeColor::separator, 0.4);
    column->addWidget(divider);
    auto *line = new QHBoxLayout;
    statusSummary_ = label(QString(), UIFont::system(11, QFont::Medium), QColor(), section);
    inks_.ink(statusSummary_, theme_, ThemeColor::label);
    statusSummary_->setObjectName(QStringLiteral("statusSummary"));
    // A QLabel otherwise guesses whether its text is rich text, so a summary that happens to
    // contain tags would be rendered instead of shown as written.
    statusSummary_->setTextFormat(Qt::PlainText);
    line->addWidget(statusSummary_);
    line->addStretch(1);
    statusPercent_ = label(QString(), UIFont::system(12, QFont::Bold), QColor(), section);
    statusPercent_->setObjectName(QStringLiteral("statusPercent"));
    line->addWidget(statusPercent_);
    column->addLayout(line);
    statusBar_ = new QProgressBar(section);
    // Matches the clamp to 0 to 100 in refreshStatusRows.
    statusBar_->setRange(0, 100);
    statusBar_->setTextVisible(false);
    statusBar_->setFixedHeight(6);
    column->addWidget(statusBar_);
    statusRows_ = new QVBoxLayout;
    statusRows_->setSpacing(8);
    column->addLayout(statusRows_);
    return section;
}

// Stops the current supervisor before asking for a new one, which starts with no text and the
// default continuous schedule, and then makes sure the panel is showing.
void SupervisorView::newSupervisor() {
    store_.stopSupervisor();
    store_.createSupervisor(QString(), SupervisorSchedule::continuous(kDefaultCadence));
    store_.setSupervisorVisible(true);
}

// Reads everything again instead of tracking what changed, so it can be called at any time after
// build.
void SupervisorView::refresh() {
    Supervisor *sup = store_.supervisor();
    const bool running = sup != nullptr && sup->isRunning();
    runningMark_->setVisible(running);
    passLabel_->setText(sup != nullptr ? QStringLiteral("pass ") + QString::number(sup->passCount()) : QString());
    emptyState_->setVisible(sup == nullptr);
    editor_->setVisible(sup != nullptr);
    // The editor is hidden by now, so what it still holds from an earlier supervisor does not
    // show.
    if (sup == nullptr) {
        return;
    }

    // Writing the text resets the cursor and the undo history, so it is done only when the
    // supervisor's goal really differs, not after every keystroke. The blocker keeps the write
    // from coming back as an edit through textChanged.
    if (goalField_->toPlainText() != sup->goal()) {
        const QSignalBlocker quiet(goalField_);
        goalField_->setPlainText(sup->goal());
    }
    goalField_->setReadOnly(running);
    goalField_->setEnabled(!running);

    const SupervisorSchedule schedule = sup->schedule();
    const bool recurring = schedule.kind == SupervisorSchedule::Kind::recurring;
    // The group is exclusive, so checking one segment unchecks the other.
    kindGroup_->button(recurring ? kKindRecurring : kKindContinuous)->setChecked(true);
    for (QAbstractButton *segment : kindGroup_->buttons()) {
        segment->setEnabled(!running);
    }
    everyLabel_->setText(recurring ? QStringLiteral("Run every") : QStringLiteral("Check every"));
    // The cast relies on stepper_ being the SecondsStepper made in buildScheduleSection; another
    // kind of box there would break it.
    static_cast<SecondsStepper *>(stepper_)->display(schedule.kind, schedule.seconds);
    stepper_->setEnabled(!running);
    // The next run is shown for a recurring schedule while it runs, and only if the time is valid,
    // so localTimeOfDay is not given an empty one.
    const bool showNext = recurring && running && sup->nextRunAt().isValid();
    nextLabel_->setVisible(showNext);
    nextLabel_->setText(showNext ? QStringLiteral("\u00B7 next ") + localTimeOfDay(sup->nextRunAt()) : QString());

    refreshAttachRows(*sup);

    // Appears as soon as a run starts and stays after it stops if at least one pass was made, so
    // the last result can still be read.
    statusSection_->setVisible(running || sup->passCount() > 0);
    refreshStatusRows(*sup);

    startButton_->setVisible(!running);
    // Set even while Start is hidden, so it is right when the button comes back.
    startButton_->setEnabled(canStart(*sup));
    stopButton_->setVisible(running);
}

// Builds the rows anew from the hub's full list, attached or not. No row is updated in place: the
// fill, mark and percentage are chosen when it is made, and a later change shows through a new
// row.
void SupervisorView::refreshAttachRows(const Supervisor &sup) {
    retireLayoutContents(attachRows_);
    QWidget *parent = attachRows_->parentWidget();
    const bool running = sup.isRunning();
    for (TerminalViewModel *terminal : store_.sessions()) {
        const bool attached = store_.isAttached(terminal->id());
        auto *row = new RowButton(QColor(), 7, parent);
        inks_.add(row, theme_, [row, attached](const Theme &now) {
            row->setFill(withOpacity(now.color(ThemeColor::primary), attached ? 0.08 : 0.04));
        });
        row->setObjectName(QStringLiteral("attachRow"));
        row->setAccessibleName(terminal->title());
        row->setEnabled(!running);
        auto *inside = new QHBoxLayout(row);
        inside->setContentsMargins(9, 7, 9, 7);
        inside->setSpacing(8);
        auto *check = new SymbolLabel(attached ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), 13,
                                      QColor(), row);
        inks_.tint(check, theme_, attached ? ThemeColor::green : ThemeColor::secondaryLabel);
        inside->addWidget(check);
        // A long title ends in an ellipsis rather than running under the
        // panel's edge.
        ElidingLabel *title = ElidingLabel::line(terminal->title(), UIFont::system(12, QFont::Medium), QColor(), row);
        inks_.ink(title, theme_, ThemeColor::label);
        inside->addWidget(title, 1);
        const std::optional<SupervisedTerminal> entry = sup.terminal(terminal->id());
        // Before the first pass there is no progress to report, so the percentage is left out
        // rather than shown as 0%. A terminal the supervisor has no entry for gets none either.
        if (entry && sup.passCount() >= 1) {
            QLabel *percent = label(percentText(entry->progress), UIFont::system(10), QColor(), row);
            inks_.ink(percent, theme_, entry->complete ? ThemeColor::green : ThemeColor::secondaryLabel);
            percent->setObjectName(QStringLiteral("attachPercent"));
            inside->addWidget(percent);
        }
        // The terminal can be closed while its row is still on screen. The guarded pointer turns
        // null then, and a click on the row does nothing.
        QPointer<TerminalViewModel> target(terminal);
        connect(row, &RowButton::clicked, this, [this, target] {
            if (target) {
                store_.toggleAttach(*target);
            }
        });
        attachRows_->addWidget(row);
    }
}

// Lists the supervisor's own entries, with the titles they carry, and not the hub's sessions as
// the attach rows do.
void SupervisorView::refreshStatusRows(const Supervisor &sup) {
    statusSummary_->setText(sup.summary());
    statusPercent_->setText(percentText(sup.overallProgress()));
    // A NaN or infinite figure counts as 0, since casting it to an int is undefined. The bar stops
    // at its ends while the label does not: 140 fills the bar and reads "140%".
    statusBar_->setValue(std::clamp(int(std::isfinite(sup.overallProgress()) ? sup.overallProgress() : 0), 0, 100));
    paintProgress(sup);

    retireLayoutContents(statusRows_);
    QWidget *parent = statusRows_->parentWidget();
    for (const SupervisedTerminal &entry : sup.terminals()) {
        auto *row = new QWidget(parent);
        row->setObjectName(QStringLiteral("statusRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto *dot = new SymbolLabel(QStringLiteral("circle.fill"), 6, QColor(), row);
        inks_.tint(dot, theme_, entry.complete ? ThemeColor::green : ThemeColor::orange);
        dot->setObjectName(QStringLiteral("statusDot"));
        line->addWidget(dot, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        QLabel *title = label(entry.title, UIFont::system(11, QFont::DemiBold), QColor(), row);
        inks_.ink(title, theme_, ThemeColor::label);
        title->setTextFormat(Qt::PlainText);
        texts->addWidget(title);
        QLabel *summary = label(entry.summary, UIFont::system(10), QColor(), row);
        inks_.ink(summary, theme_, ThemeColor::secondaryLabel);
        summary->setTextFormat(Qt::PlainText);
        summary->setWordWrap(true);
        // Keeps each row short: the summary wraps, and whatever goes past two lines is cut off.
        summary->setMaximumHeight(2 * summary->fontMetrics().lineSpacing());
        texts->addWidget(summary);
        line->addLayout(texts, 1);
        QLabel *percent = label(percentText(entry.progress), UIFont::system(10), QColor(), row);
        inks_.ink(percent, theme_, ThemeColor::secondaryLabel);
        percent->setObjectName(QStringLiteral("statusRowPercent"));
        line->addWidget(percent, 0, Qt::AlignTop);
        statusRows_->addWidget(row);
    }
}

// Green once the whole supervisor is complete, otherwise the label colour for the percentage and
// the accent for the bar. Called when the figures change and when the theme does, as either can
// change the colours.
void SupervisorView::paintProgress(const Supervisor &sup) {
    const QColor done = theme_.color(ThemeColor::green);
    WidgetColors::setInk(statusPercent_, sup.isComplete() ? done : theme_.color(ThemeColor::label));
    // Starts from the bar's own palette, so the roles other than the highlight keep their colours.
    QPalette bar = statusBar_->palette();
    bar.setColor(QPalette::Highlight, sup.isComplete() ? done : theme_.color(ThemeColor::accent));
    statusBar_->setPalette(bar);
}

// Draws just the panel's background; the child widgets paint themselves on top of it. The theme is
// read at each paint, so the background needs no entry in inks_.
void SupervisorView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paintMaterialPanel(painter, QRectF(rect()), 16, theme_, 0.12);
}

} // namespace korvane
