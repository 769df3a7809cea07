/*
 * Shows the form that sets up a supervised run, as a popover or as a full-window project page, and
 * hands the result to the hub. What the user enters lives in plain fields, while the widgets are a
 * throwaway body that rebuild() makes from those fields, the mode and a snapshot of the terminals
 * on screen. Hub changes arrive bundled in followHub(), which rebuilds for a new scene and only
 * recolours for a new theme. Edits go to a field and then to refreshStartState(). The start button
 * runs start(), which checks with canStart(), packs the fields with launch() and closes the form
 * only if the hub took the start.
 */
#include "Views/AFKIntakeView.h"

#include "Models/AFKMode.h"
#include "Models/SessionStore.h"
#include "Models/SpringCurve.h"
#include "Models/TerminalViewModel.h"
#include "Services/Text.h"
#include "Views/CoalescedRefresh.h"
#include "Views/ColorOpacity.h"
#include "Views/ElidingLabel.h"
#include "Views/HairlineDivider.h"
#include "Views/IconRegistry.h"
#include "Views/PlainScrollArea.h"
#include "Views/RoundedPlate.h"
#include "Views/SymbolLabel.h"
#include "Views/UIFont.h"
#include "Views/WarmAccent.h"
#include "Views/WidgetColors.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace korvane {

namespace {

// Reads the theme it is given, so the repaint closures below can call it with the current one.
QColor primaryInk(const Theme &theme, double opacity) {
    return withOpacity(theme.color(ThemeColor::primary), opacity);
}

// The header's tile: the symbol in white on a rounded square shaded from the
// accent to a lighter accent, glowing a little below.
class IconTile : public QWidget {
public:
    IconTile(const QString &symbol, QWidget *parent) : QWidget(parent), symbol_(symbol) {
        setFixedSize(36, 36);
        auto *glow = new QGraphicsDropShadowEffect(this);
        glow->setColor(withOpacity(warmAccent(), 0.4));
        glow->setBlurRadius(12);
        glow->setOffset(0, 2);
        // The widget takes ownership of the effect and holds one at a time; setting another would
        // delete this one.
        setGraphicsEffect(glow);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient shade(QPointF(0, 0), QPointF(width(), height()));
        shade.setColorAt(0, warmAccent());
        shade.setColorAt(1, withOpacity(warmAccent(), 0.7));
        QPainterPath plate;
        plate.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(plate, shade);
        const int edge = SymbolLabel::pixelSize(16);
        // The pixmap is requested in logical pixels along with the screen's pixel ratio, so the
        // symbol stays sharp on a dense display. The same edge then centres it in the tile.
        const QPixmap mark = IconRegistry::pixmap(symbol_, QSize(edge, edge), Qt::white, devicePixelRatioF());
        painter.drawPixmap(QPointF((width() - edge) / 2.0, (height() - edge) / 2.0), mark);
    }

private:
    QString symbol_;
};

// A symbol centred on a faint circle: the header's close or back button.
class CircleButton : public QAbstractButton {
public:
    CircleButton(const QString &symbol, const QColor &ink, const QColor &fill, QWidget *parent)
        : QAbstractButton(parent), symbol_(symbol), ink_(ink), fill_(fill) {
        setFixedSize(26, 26);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }

    // The header creates the button with empty colours and supplies them through this, again at
    // each change of theme, so the button itself needs no knowledge of themes.
    void setColors(const QColor &ink, const QColor &fill) {
        ink_ = ink;
        fill_ = fill;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill_);
        painter.drawEllipse(QRectF(rect()));
        const int edge = SymbolLabel::pixelSize(11);
        painter.drawPixmap(QPointF((width() - edge) / 2.0, (height() - edge) / 2.0),
                           IconRegistry::pixmap(symbol_, QSize(edge, edge), ink_, devicePixelRatioF()));
    }
    bool hitButton(const QPoint &pos) const override {
        // Only the circle takes clicks, not the corners of its square. At 26 pixels the radius is
        // 13, and a click at (0, 0) lies about 18.4 from the centre, so it misses.
        return QLineF(QPointF(pos), QRectF(rect()).center()).length() <= width() / 2.0;
    }

private:
    QString symbol_;
    QColor ink_;
    QColor fill_;
};

// One tab of the mode toggle: a title over a subtitle, on the accent while
// it is the chosen mode (deep enough there for both in white to read). A
// tab just chosen brings its plate in on the toggle's short spring.
class ModeTab : public QAbstractButton {
public:
    // on_ runs from 0 (not chosen) to 1 (chosen) and drives both the plate's opacity and the ink.
    // A chosen tab that springs in starts at 0 and lets the animation raise it; one that was
    // already chosen starts at 1, so a rebuild for another reason shows no movement.
    ModeTab(const QString &title, const QString &subtitle, bool on, bool springIn, const Theme &theme, QWidget *parent)
        : QAbstractButton(parent), on_(on && !springIn ? 1.0 : 0.0), offInk_(primaryInk(theme, 0.7)) {
        setText(title);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto *stack = new QVBoxLayout(this);
        stack->setContentsMargins(4, 7, 4, 7);
        stack->setSpacing(1);
        title_ = WidgetColors::label(title, UIFont::system(12, QFont::DemiBold), QColor(), this);
        subtitle_ = WidgetColors::label(subtitle, UIFont::system(9), QColor(), this);
        for (QLabel *label : {title_, subtitle_}) {
            label->setAlignment(Qt::AlignHCenter);
            // The labels fill the tab, so they must let the mouse through for the button beneath
            // to be clicked.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            stack->addWidget(label);
        }
        // Needs both labels and the starting value of on_. Later calls come from the animation and
        // from a change of theme.
        paintInk();
        if (on && springIn) {
            const SpringCurve spring(0.28, 0.82);
            auto *move = new QVariantAnimation(this);
            move->setStartValue(0.0);
            move->setEndValue(1.0);
            // The spring has no fixed length, so the animation lasts as long as the spring takes
            // to settle, converted to whole milliseconds.
            move->setDuration(int(spring.settlingSeconds() * 1000));
            move->setEasingCurve(spring.easingCurve());
            connect(move, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
                // A spring may run past its end value before it settles, and an opacity or a
                // colour mix above 1 makes no sense, so the value is held between 0 and 1.
                on_ = std::clamp(value.toDouble(), 0.0, 1.0);
                paintInk();
                update();
            });
            // The animation deletes itself at the end. As a child of the tab it also goes with it
            // if the form is rebuilt in the middle of the movement.
            move->start(QAbstractAnimation::DeleteWhenStopped);
        }
    }

    void setOffInk(const QColor &ink) {
        // Replaces only the unchosen end of the mix. on_ is left alone, so a theme change during
        // the spring carries on from the same point in the new colours.
        offInk_ = ink;
        paintInk();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        // An unchosen tab has no plate of its own; the toggle's shared background shows through.
        if (on_ <= 0) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The accent's shade its small white subtitle reads on.
        static const QColor plate = nearestReadable(warmAccent(), Qt::white, kReadableSmallContrast);
        painter.setBrush(withOpacity(plate, on_));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }

private:
    void paintInk() {
        // Text and plate move together: at on_ 0 the ink is offInk_, at 1 it is white. The
        // subtitle's opacity goes from 0.9 through 0.95 at the halfway point to 1.
        const QColor ink = mixed(offInk_, Qt::white, on_);
        WidgetColors::setInk(title_, ink);
        // Faded beside its title only off the accent, and only as far as
        // its small text still reads: on it, any fading would not.
        WidgetColors::setInk(subtitle_, withOpacity(ink, 0.9 + 0.1 * on_));
    }

    double on_;
    QColor offInk_;
    QLabel *title_;
    QLabel *subtitle_;
};

// The footer's start button: white symbol and text on the accent (deep
// enough for white to read), grey while there is nothing to start.
class StartButton : public QAbstractButton {
public:
    StartButton(const QString &symbol, const QString &text, const Theme &theme, QWidget *parent)
        : QAbstractButton(parent), symbol_(symbol), grey_(withOpacity(theme.color(ThemeColor::gray), 0.3)) {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setFont(UIFont::system(13, QFont::DemiBold));
        shadow_ = new QGraphicsDropShadowEffect(this);
        shadow_->setBlurRadius(12);
        shadow_->setOffset(0, 2);
        setGraphicsEffect(shadow_);
        // The initial state sends no EnabledChange, so the glow's colour is set by hand this first
        // time.
        followEnabled();
    }

    void setGrey(const QColor &grey) {
        grey_ = grey;
        update();
    }

    QSize sizeHint() const override {
        // These widths must match paintEvent: 20 of margin, the symbol, a gap of 6, the text, and
        // 20 again. If one is changed without the other, the text is cut off or sits off centre.
        const int edge = SymbolLabel::pixelSize(11);
        return {20 + edge + 6 + fontMetrics().horizontalAdvance(text()) + 20,
                10 + std::max(edge, fontMetrics().height()) + 10};
    }

protected:
    void changeEvent(QEvent *event) override {
        QAbstractButton::changeEvent(event);
        // The test for the event type also matters during construction: setFont sends a font
        // change through here before shadow_ has been assigned, and followEnabled uses that
        // pointer.
        if (event->type() == QEvent::EnabledChange) {
            followEnabled();
        }
    }
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isEnabled() ? warmAccentUnderWhite() : grey_);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
        const int edge = SymbolLabel::pixelSize(11);
        int x = 20;
        painter.drawPixmap(QPointF(x, (height() - edge) / 2.0),
                           IconRegistry::pixmap(symbol_, QSize(edge, edge), Qt::white, devicePixelRatioF()));
        x += edge + 6;
        painter.setPen(Qt::white);
        painter.setFont(font());
        painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    void followEnabled() {
        // A disabled button keeps the effect but with a transparent colour, so no glow surrounds
        // the grey plate and the effect need not be removed and created again.
        shadow_->setColor(isEnabled() ? withOpacity(warmAccent(), 0.35) : QColor(Qt::transparent));
        update();
    }

    QString symbol_;
    QColor grey_;
    QGraphicsDropShadowEffect *shadow_;
};

QWidget *divider(ThemeInks &inks, const Theme &theme, QWidget *parent) {
    auto *line = new HairlineDivider(QColor(), parent);
    inks.line(line, theme, ThemeColor::separator, 0.4);
    return line;
}

} // namespace

// The form's background as a function of the theme alone. paintEvent fills the card with it, and
// the instruction section uses it to choose an ink that can be read on it.
QColor AFKIntakeView::panelColor(const Theme &theme) {
    return theme.isDark() ? QColor::fromRgbF(0.086f, 0.094f, 0.118f) : QColor::fromRgbF(0.985f, 0.984f, 0.98f);
}

const QStringList &AFKIntakeView::singleExamples() {
    // Built at the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QStringList examples{
        QStringLiteral("Fix the failing build, then run the tests and confirm they pass."),
        QStringLiteral("Make the feature fully functional and verify it works end-to-end."),
        QStringLiteral("Prepare a KT: what you did, what's left, and what I should check."),
    };
    return examples;
}

const QStringList &AFKIntakeView::multiExamples() {
    static const QStringList examples{
        QStringLiteral("Terminal 1: run the tests and fix failures. Terminal 2: update the docs."),
        QStringLiteral("Terminal 1: build the API. Terminal 2: build the UI against it."),
    };
    return examples;
}

// The popover form. It has no close function, and that is how leave() knows to lower the hub's
// flag instead.
AFKIntakeView::AFKIntakeView(SessionStore &store, const Theme &environment, QWidget *parent)
    : AFKIntakeView(store, environment, false, nullptr, parent) {}

// The fields must be ready before the closing rebuild(), which fills the editors and the budget
// menu from them and picks the section by mode_. Of the environment only the scheme is kept,
// because theme() combines it with the hub's appearance setting whenever it is asked.
AFKIntakeView::AFKIntakeView(SessionStore &store, const Theme &environment, bool fullWindow,
                             std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), store_(store), environment_(environment.scheme()), fullWindow_(fullWindow),
      onClose_(std::move(onClose)), hubRefresh_(new CoalescedRefresh([this] { followHub(); }, this)),
      column_(new QVBoxLayout(this)) {
    // The last start's instruction and budget are offered again; the tasks,
    // the description and the provisioning choice always start fresh.
    instruction_ = store_.afk().instruction();
    duration_ = store_.afk().duration();
    if (fullWindow_) {
        // The full window gets no mode toggle in rebuild(), so the project mode is set here.
        mode_ = Mode::project;
    }
    const int width = fullWindow_ ? kFullWindowWidth : kPopoverWidth;
    setFixedWidth(width);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSizeConstraint(QLayout::SetMinAndMaxSize);
    // The constraint sizes the view by its layout, which would undo the
    // fixed width: the layout is held to that width as well.
    column_->addStrut(width);
    if (fullWindow_) {
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.1f));
        shadow->setBlurRadius(36);
        shadow->setOffset(0, 6);
        setGraphicsEffect(shadow);
    }
    // The form names the terminals on screen and takes the window's look.
    for (auto signal : {&SessionStore::sessionsChanged, &SessionStore::activeIDChanged, &SessionStore::splitChanged,
                        &SessionStore::appearanceChanged}) {
        // The signals ask for a refresh instead of calling followHub directly, so one action in
        // the hub that emits several of them needn't rebuild the form for each.
        connect(&store_, signal, hubRefresh_, &CoalescedRefresh::request);
    }
    connect(&store_, &SessionStore::sessionDescriptionChanged, hubRefresh_, &CoalescedRefresh::request);
    rebuild();
}

AFKIntakeView::~AFKIntakeView() = default;

void AFKIntakeView::setTheme(const Theme &environment) {
    // Compares schemes only, so being handed the same look again costs nothing and leaves the
    // widgets untouched.
    if (environment.scheme() != environment_) {
        environment_ = environment.scheme();
        followHub();
    }
}

// Worked out on each call from the hub's setting and the surrounding scheme. builtTheme_ holds the
// result the widgets were last coloured with, and followHub compares the two.
Theme AFKIntakeView::theme() const {
    return Theme(Theme::effectiveScheme(preferredScheme(store_.appearance()), environment_));
}

int AFKIntakeView::onScreenCount() {
    return int(store_.onScreenSessions().size());
}

// Complex needs two terminals on screen and acts as Simple below that. mode_ itself is not
// changed: if a split closes, the form falls back to the single instruction, and when a second
// terminal returns, the per-terminal tasks are back with their texts.
AFKIntakeView::Mode AFKIntakeView::effectiveMode() {
    return mode_ == Mode::complex && onScreenCount() < 2 ? Mode::simple : mode_;
}

// Choosing the current mode does nothing, which spares the editors a rebuild. modeChanged_ is up
// only while this rebuild runs, and makeModeToggle reads it to let the newly chosen tab spring in;
// rebuilds caused by the hub leave it down.
void AFKIntakeView::setMode(Mode mode) {
    if (mode == mode_) {
        return;
    }
    mode_ = mode;
    modeChanged_ = true;
    rebuild();
    modeChanged_ = false;
}

bool AFKIntakeView::complexHasWork() {
    // Only the positions on screen count: text kept for a position that has
    // left the screen would otherwise start a run with nothing to do.
    const int count = onScreenCount();
    // With two terminals on screen, tasks of {1: blank, 3: "run the tests"} give false: the first
    // has no text and the third has no terminal.
    for (auto it = perTerminal_.cbegin(); it != perTerminal_.cend(); ++it) {
        if (it.key() >= 1 && it.key() <= count && !text::trimmedWhitespace(it.value()).isEmpty()) {
            return true;
        }
    }
    return false;
}

// Goes by effectiveMode(), as launch() does, so the button is judged by the same fields that will
// be sent. A project needs a description and a budget, Complex needs a budget and at least one
// task that isn't blank, and Simple leaves the rule to AFKMode.
bool AFKIntakeView::canStart() {
    switch (effectiveMode()) {
    case Mode::project:
        return duration_ > 0 && !text::trimmedWhitespace(projectSpec_).isEmpty();
    case Mode::complex:
        return duration_ > 0 && complexHasWork();
    case Mode::simple:
        break;
    }
    return AFKMode::canStart(instruction_, duration_, true);
}

// Turns the fields into a plain record without touching the hub, so what would be sent can be
// looked at without starting anything. Each mode fills in only its own part.
AFKIntakeView::Launch AFKIntakeView::launch() {
    Launch launch;
    launch.duration = duration_;
    switch (effectiveMode()) {
    case Mode::simple:
        launch.instruction = instruction_;
        launch.perTerminal = std::nullopt;
        break;
    case Mode::complex: {
        const int count = onScreenCount();
        QMap<int, QString> onScreen;
        for (auto it = perTerminal_.cbegin(); it != perTerminal_.cend(); ++it) {
            // The same range as in complexHasWork. Tasks kept for positions that have left the
            // screen stay in the form but are not sent.
            if (it.key() >= 1 && it.key() <= count) {
                onScreen.insert(it.key(), it.value());
            }
        }
        QString first;
        // The map runs in ascending order of position, so this finds the lowest-numbered terminal
        // with a real task. With two on screen and {1: blank, 2: "update the docs", 3: "old"}, the
        // instruction is "update the docs" and perTerminal holds 1 and 2, the blank included.
        for (auto it = onScreen.cbegin(); it != onScreen.cend(); ++it) {
            if (!text::trimmedWhitespace(it.value()).isEmpty()) {
                first = it.value();
                break;
            }
        }
        launch.instruction = first;
        launch.perTerminal = onScreen;
        break;
    }
    case Mode::project:
        // With provisioning on, the description goes to the planned project and no instruction is
        // assigned here. Without it, the description itself becomes the instruction of an ordinary
        // start that is marked as a project kickoff.
        if (autoProvision_) {
            launch.operation = Launch::Operation::beginPlannedProject;
            launch.projectSpec = projectSpec_;
        } else {
            launch.instruction = projectSpec_;
            launch.projectKickoff = true;
        }
        break;
    }
    return launch;
}

// The state of the hub is noted before anything is sent and compared afterwards, because the calls
// in between report no result here. The fields are packed into plan first as well, so the rest of
// the method works from one fixed set of values.
void AFKIntakeView::start() {
    if (!canStart()) {
        return;
    }
    const Launch plan = launch();
    const bool wasRunning = store_.afk().isRunning();
    // Only a difference counts, not the value: a changed token means that the agent setup was
    // opened during this call.
    const int setupToken = store_.agentSetupToken();
    const bool wasPlanning = store_.projectClarify().has_value() || store_.projectPrep().has_value();
    // Budget and instruction are put into the hub before the start, since startAFK is given
    // neither of them as an argument.
    store_.afk().setDuration(plan.duration);
    if (plan.instruction) {
        store_.afk().setInstruction(*plan.instruction);
    }
    if (plan.operation == Launch::Operation::beginPlannedProject) {
        store_.beginPlannedProject(plan.projectSpec, false);
    } else {
        store_.startAFK(plan.perTerminal, plan.projectKickoff);
    }
    // The hub took the start when a run began, a project went into its
    // questions or preparation, or the agent setup opened for it. Anything
    // else leaves the form as typed.
    const bool taken = (!wasRunning && store_.afk().isRunning()) ||
                       (!wasPlanning && (store_.projectClarify() || store_.projectPrep())) ||
                       store_.agentSetupToken() != setupToken;
    // A run that was already on, or a project already in its questions, doesn't count as taken by
    // itself. The form then stays open, with everything still in its fields.
    if (!taken) {
        return;
    }
    if (fullWindow_) {
        if (onClose_) {
            onClose_();
        }
    } else if (plan.operation == Launch::Operation::beginPlannedProject) {
        // A run's start closes the popover itself; a project's questions
        // and preparation follow on their own cards.
        store_.setAfkIntakeVisible(false);
    }
}

// Closes without sending or clearing anything. With a close function the owner decides what
// happens; otherwise the hub's flag is lowered.
void AFKIntakeView::leave() {
    if (onClose_) {
        onClose_();
    } else {
        store_.setAfkIntakeVisible(false);
    }
}

// The snapshot that decides whether the built form still fits. It holds what the widgets display:
// the terminals in screen order, from which the positions are counted, and the active title for
// the scope strip. A new widget that shows other hub data needs that data in here, or it won't be
// rebuilt when the data changes. The hub must have an active terminal at this point.
AFKIntakeView::Scene AFKIntakeView::currentScene() {
    Scene scene;
    for (TerminalViewModel *terminal : store_.onScreenSessions()) {
        scene.terminals.append({terminal->id(), terminal->title()});
    }
    scene.activeTitle = store_.active()->title();
    return scene;
}

void AFKIntakeView::followHub() {
    // The scene is checked first because a rebuild takes up the new theme and refreshes the start
    // state too, so nothing is left to do after it.
    if (currentScene() != builtScene_) {
        rebuild();
        return;
    }
    if (theme() != builtTheme_) {
        restyle();
    }
    // Runs even if neither scene nor theme has changed, which also brings the return time up to
    // date.
    refreshStartState();
}

void AFKIntakeView::restyle() {
    // In place: the editors keep what is typed, the keyboard and the cursor,
    // the sections where they are scrolled.
    builtTheme_ = theme();
    inks_.repaint(builtTheme_);
    // The card itself is drawn in paintEvent and not through inks_, so it is asked to redraw
    // separately.
    update();
}

// Clears the pointers into the old body before the new one is built. Many parts exist in some
// modes only, and a null here is how refreshStartState, refreshProvisionTexts and keepFieldInSight
// tell that theirs isn't shown. What the user typed is not among these: it stays in instruction_,
// projectSpec_ and perTerminal_. A new part pointer belongs in this list.
void AFKIntakeView::forgetParts() {
    startButton_ = nullptr;
    closeButton_ = nullptr;
    tabs_.clear();
    instructionEditor_ = nullptr;
    projectEditor_ = nullptr;
    taskEditors_.clear();
    budgetMenu_ = nullptr;
    useDefaultButton_ = nullptr;
    exampleChips_.clear();
    autoProvisionBox_ = nullptr;
    titleLabel_ = nullptr;
    scopeTitle_ = nullptr;
    scopeDetail_ = nullptr;
    backAtText_ = nullptr;
    routingHint_ = nullptr;
    provisionDetail_ = nullptr;
    stepThree_ = nullptr;
    projectPlate_ = nullptr;
    instructionPlate_ = nullptr;
}

// Builds everything below the card anew from the fields. Since the editors are replaced, the
// cursor, the focus and the undo history are lost, which is why a change of theme alone goes
// through restyle() instead.
void AFKIntakeView::rebuild() {
    // The old body may hold the button whose click got us here: it goes
    // once that click is over.
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    forgetParts();
    // Taken once, before any section is made: the sections read builtScene_ and not the hub, so
    // all of them agree on the number and order of terminals.
    builtScene_ = currentScene();
    builtTheme_ = theme();
    const Theme &look = builtTheme_;

    auto *body = new QWidget(this);
    auto *stack = new QVBoxLayout(body);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto *header = makeHeader(look);
    // The builders create their widget as a child of the form. Moved under the body, it is hidden
    // and deleted with the body at the next rebuild.
    header->setParent(body);
    stack->addWidget(header);
    stack->addWidget(divider(inks_, look, body));

    auto *middle = new QWidget(body);
    auto *sections = new QVBoxLayout(middle);
    const int inset = fullWindow_ ? 24 : 20;
    sections->setContentsMargins(inset, inset, inset, inset);
    sections->setSpacing(fullWindow_ ? 22 : 20);
    // The popover puts scope, budget and modes above the chosen section. The full window has only
    // the project section, with its budget on one row below.
    if (!fullWindow_) {
        sections->addWidget(makeScopeStrip(look));
        sections->addWidget(makeDurationSection(look));
        sections->addWidget(makeModeToggle(look));
    }
    switch (effectiveMode()) {
    case Mode::complex:
        sections->addWidget(makeComplexSection(look));
        break;
    case Mode::project:
        sections->addWidget(makeProjectSection(look));
        break;
    case Mode::simple:
        sections->addWidget(makeInstructionSection(look));
        break;
    }
    if (fullWindow_) {
        sections->addWidget(makeDurationRowCompact(look));
    }
    for (int i = 0; i < sections->count(); ++i) {
        // Moves the sections under the scrolled widget, for the same reason as the header above.
        // widget() is null for a spacer or a nested layout, so such items are passed over.
        if (QWidget *section = sections->itemAt(i)->widget()) {
            section->setParent(middle);
        }
    }
    if (fullWindow_) {
        stack->addWidget(middle);
    } else {
        // In a window too short for the whole card the sections scroll
        // between the header and the footer, which keep the start button in
        // sight.
        sections_ = makePlainScrollArea(middle, body, kSmallestSectionsHeight);
        // Sized by the window, then by its content as that is laid out.
        sections_->viewport()->installEventFilter(this);
        // Both are watched because either can push the field out of sight: the viewport when the
        // window changes, the content when its own layout grows.
        middle->installEventFilter(this);
        stack->addWidget(sections_);
    }
    stack->addWidget(divider(inks_, look, body));
    auto *footer = makeFooter(look);
    footer->setParent(body);
    stack->addWidget(footer);

    column_->addWidget(body);
    // Shown now, not on the next turn of the event loop: the new parts are
    // the form from here on.
    body->show();
    body_ = body;
    // Only now do the start button and the return time both exist. This sets the first enabled
    // state and writes the time label, which was created empty.
    refreshStartState();
    update();
}

// Called after each edit that can affect the start, after hub changes and at the end of a rebuild.
// It returns at once while there is no start button, as is the case between forgetParts() and
// makeFooter().
void AFKIntakeView::refreshStartState() {
    if (startButton_ == nullptr) {
        return;
    }
    const bool ready = canStart();
    startButton_->setEnabled(ready);
    startButton_->setToolTip(ready ? QStringLiteral("Begin the hands-off run")
                                   : QStringLiteral("Enter an instruction first"));
    if (backAtText_ != nullptr) {
        const QString prefix = fullWindow_ ? QStringLiteral("\u00B7 back around ") : QStringLiteral("back around ");
        // Worked out again at each call, as the return time depends on the present moment as well
        // as on the budget.
        backAtText_->setText(prefix + backAtLabel());
    }
}

QWidget *AFKIntakeView::makeHeader(const Theme &theme) {
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    const int side = fullWindow_ ? 24 : 20;
    row->setContentsMargins(side, 16, side, 16);
    row->setSpacing(12);
    row->addWidget(new IconTile(fullWindow_ ? QStringLiteral("sparkles") : QStringLiteral("brain.fill"), header), 0,
                   Qt::AlignVCenter);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titleLabel_ = inks_.inked(fullWindow_ ? QStringLiteral("New Project") : QStringLiteral("Supervise Terminals"),
                              UIFont::system(16, QFont::Bold), theme, ThemeColor::label, header);
    titles->addWidget(titleLabel_);
    QLabel *pitch = WidgetColors::wrappingLabel(
        fullWindow_ ? QStringLiteral("Tell the brain what to build. It plans, builds, and verifies, spawning "
                                     "terminals as needed.")
                    : QStringLiteral("The brain watches every terminal, nudging stalls, flagging blockers, verifying "
                                     "with real tests."),
        UIFont::system(10.5), QColor(), header);
    inks_.ink(pitch, theme, ThemeColor::secondaryLabel);
    titles->addWidget(pitch);
    row->addLayout(titles, 1);
    row->addSpacing(8);

    auto *closing = new CircleButton(fullWindow_ ? QStringLiteral("chevron.left") : QStringLiteral("xmark"), QColor(),
                                     QColor(), header);
    inks_.add(closing, theme, [closing](const Theme &now) {
        closing->setColors(now.color(ThemeColor::secondaryLabel), primaryInk(now, 0.06));
    });
    closing->setToolTip(fullWindow_ ? QStringLiteral("Back") : QStringLiteral("Close"));
    // The button shows only a symbol, so a screen reader needs the name; it is taken from the
    // tooltip to keep the two the same.
    closing->setAccessibleName(closing->toolTip());
    connect(closing, &QAbstractButton::clicked, this, [this] { leave(); });
    closeButton_ = closing;
    row->addWidget(closing, 0, Qt::AlignVCenter);
    return header;
}

QWidget *AFKIntakeView::makeScopeStrip(const Theme &theme) {
    const int count = int(builtScene_.terminals.size());
    const bool several = count >= 2;
    auto *strip = new RoundedPlate(withOpacity(warmAccent(), 0.08), 10, this);
    strip->setStroke(withOpacity(warmAccent(), 0.18));
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(11, 11, 11, 11);
    row->setSpacing(9);
    auto *symbol = new SymbolLabel(several ? QStringLiteral("square.split.2x2.fill") : QStringLiteral("terminal.fill"),
                                   12, warmAccent(), strip);
    // The two possible symbols may differ in width. A fixed column makes the texts beside them
    // start at the same place in both cases.
    symbol->setFixedWidth(18);
    symbol->setAlignment(Qt::AlignCenter);
    row->addWidget(symbol);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(1);
    scopeTitle_ = inks_.inked(several ? QStringLiteral("Orchestrating %1 terminals").arg(count)
                                      : QStringLiteral("Driving this terminal"),
                              UIFont::system(12, QFont::DemiBold), theme, ThemeColor::label, strip);
    lines->addWidget(scopeTitle_);
    // With several terminals the line is a fixed sentence; with one it is the active terminal's
    // title, which is why a renamed terminal counts as a new scene.
    scopeDetail_ = ElidingLabel::line(several ? QStringLiteral("Each on-screen split pane gets its own routed task.")
                                              : builtScene_.activeTitle,
                                      UIFont::system(10), QColor(), strip);
    inks_.ink(scopeDetail_, theme, ThemeColor::secondaryLabel);
    lines->addWidget(scopeDetail_);
    row->addLayout(lines, 1);
    return strip;
}

// Makes the tabs from a small table, in the order shown. A click goes to setMode(), which rebuilds
// the form and with it this toggle, so a tab never has to change from chosen to unchosen in place.
QWidget *AFKIntakeView::makeModeToggle(const Theme &theme) {
    auto *toggle = new RoundedPlate(QColor(), 10, this);
    inks_.add(toggle, theme, [toggle](const Theme &now) {
        toggle->setFill(primaryInk(now, 0.05));
        toggle->setStroke(primaryInk(now, 0.08));
    });
    auto *row = new QHBoxLayout(toggle);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(0);
    struct Tab {
        Mode mode;
        const char *title;
        const char *subtitle;
    };
    const Tab all[] = {
        {Mode::simple, "Simple", "one goal"},
        {Mode::complex, "Complex", "per terminal"},
        {Mode::project, "Project", "plan \u2192 build \u2192 test"},
    };
    for (const Tab &tab : all) {
        // The same limit of two as in effectiveMode(), so the tab is missing exactly when the
        // built scene is too small for separate tasks.
        if (tab.mode == Mode::complex && builtScene_.terminals.size() < 2) {
            continue;
        }
        // modeChanged_ goes to all the tabs, but only the chosen one acts on it. The titles are
        // read as UTF-8 because of the arrows in the last subtitle.
        auto *button = new ModeTab(QString::fromUtf8(tab.title), QString::fromUtf8(tab.subtitle), tab.mode == mode_,
                                   modeChanged_, theme, toggle);
        inks_.add(button, theme, [button](const Theme &now) { button->setOffInk(primaryInk(now, 0.7)); });
        const Mode mode = tab.mode;
        connect(button, &QAbstractButton::clicked, this, [this, mode] { setMode(mode); });
        tabs_.append(button);
        row->addWidget(button, 1);
    }
    return toggle;
}

QWidget *AFKIntakeView::makeFooter(const Theme &theme) {
    auto *footer = new QWidget(this);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(20, 16, 20, 16);
    row->setSpacing(10);
    auto *note = new QHBoxLayout;
    note->setSpacing(5);
    note->addWidget(inks_.tinted(QStringLiteral("checkmark.shield"), 10, theme, ThemeColor::secondaryLabel, footer));
    ElidingLabel *promise =
        ElidingLabel::line(QStringLiteral("Verifies with tests before marking done"), UIFont::system(10), {}, footer);
    inks_.ink(promise, theme, ThemeColor::secondaryLabel);
    note->addWidget(promise, 1);
    row->addLayout(note, 1);
    // mode_ is enough here in place of effectiveMode(): the fallback only turns Complex into
    // Simple, and those two share the same symbol and text.
    const bool project = mode_ == Mode::project;
    auto *button =
        new StartButton(project ? QStringLiteral("hammer.fill") : QStringLiteral("play.fill"),
                        project ? QStringLiteral("Kick off") : QStringLiteral("Start Supervising"), theme, footer);
    inks_.add(button, theme,
              [button](const Theme &now) { button->setGrey(withOpacity(now.color(ThemeColor::gray), 0.3)); });
    connect(button, &QAbstractButton::clicked, this, [this] { start(); });
    startButton_ = button;
    row->addWidget(button);
    return footer;
}

// Only observes: the event always goes on to the base class. The flag bundles a burst of resizes
// into one queued check, so dragging the window's edge doesn't scroll the sections at each step.
bool AFKIntakeView::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Resize && sections_ != nullptr &&
        (watched == sections_->viewport() || watched == sections_->widget()) && !fieldCheckPending_) {
        // Once the layouts that follow the resize have placed the field.
        fieldCheckPending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Lowered before the check, so a resize that comes out of it can queue another
                // one.
                fieldCheckPending_ = false;
                keepFieldInSight();
            },
            Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

// Scrolls only if the text field isn't fully visible, and then no further than needed. At most one
// of the two plates is set in a build; with the per-terminal tasks neither is, and the position is
// left alone.
void AFKIntakeView::keepFieldInSight() {
    QWidget *field = instructionPlate_ != nullptr ? instructionPlate_ : projectPlate_;
    if (sections_ == nullptr || field == nullptr || sections_->widget() == nullptr) {
        return;
    }
    QWidget *content = sections_->widget();
    // Measured in the content's coordinates, the same that the scroll bar counts in, so the
    // position doesn't depend on how far the content is scrolled at the moment.
    const QRect plate(field->mapTo(content, QPoint(0, 0)), field->size());
    QScrollBar *bar = sections_->verticalScrollBar();
    const int room = sections_->viewport()->height();
    const int top = bar->value();
    // QRect's bottom() is the last row inside, hence the strict comparison here and the + 1 below.
    // A plate from 300 with a height of 100 ends at 399 and just fits a room of 400 at scroll
    // position 0.
    if (plate.top() >= top && plate.bottom() < top + room) {
        return;
    }
    // The field's end a section's spacing above the bottom edge, its
    // heading above it in sight; where the room is too short for that, the
    // field from its top.
    const int heading = field->parentWidget()->mapTo(content, QPoint(0, 0)).y();
    const int end = plate.bottom() + 1 + sections_->widget()->layout()->spacing();
    // Take that plate with its heading at 270 and a spacing of 20: end is 420, and heading to end
    // needs 150. A room of 350 is enough, so the bar goes to 70; a room of 120 is not, so it goes
    // to 300, the plate's top. The bar itself limits the value to its range.
    bar->setValue(end - heading <= room ? end - room : plate.top());
}

void AFKIntakeView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme look = theme();
    QPainterPath card;
    // Half a pixel inwards on each side, so the line one pixel wide runs along the middle of the
    // pixels and isn't cut off at the widget's edge.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    painter.fillPath(card, panelColor(look));
    painter.setPen(QPen(primaryInk(look, 0.08), 1));
    painter.drawPath(card);
}

} // namespace korvane
