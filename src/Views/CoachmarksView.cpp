/*
 * Draws a dimming layer with one card on it, fills the card from kMarks by idx_ and works out
 * where it stands. The constructor's build() makes the widgets and calls showMark(); next() moves
 * idx_ on and calls it again, and showMark() ends in placeCard(). That scrolls the explained
 * widget into sight, asks besideTarget() for a place and falls back on placed(). Resizing and
 * showing run placeCard() again, because what the card stands beside may have moved. Ending the
 * tour only changes the store.
 */
#include "Views/CoachmarksView.h"

#include "Models/SessionStore.h"
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Views/AFKControl.h"
#include "Views/AnimatedChange.h"
#include "Views/CoachmarkPlacement.h"
#include "Views/ColorOpacity.h"
#include "Views/IBeamTerminalView.h"
#include "Views/LineSpacedText.h"
#include "Views/MaterialCard.h"
#include "Views/PlainTextButton.h"
#include "Views/RoundedPlate.h"
#include "Views/SheetButton.h"
#include "Views/SidebarConnectorButton.h"
#include "Views/SidebarLauncherGrid.h"
#include "Views/StepCapsules.h"
#include "Views/SymbolLabel.h"
#include "Views/UIFont.h"
#include "Views/WarmAccent.h"
#include "Views/WidgetColors.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <array>

namespace korvane {

namespace {

using WidgetColors::label;
using Anchor = CoachmarksView::Anchor;
using CoachmarkPlacement::Side;

// The part of the window a card explains.
enum class MarkTarget { terminal, brain, tiles, connector };

struct Mark {
    const char *icon;
    const char *title;
    const char *body;
    Anchor anchor; // where the card stands when its target is not in sight
    MarkTarget target;
};

// The order here is the order of the tour, and idx_ indexes it directly. Adding a card means
// raising kMarkCount too, which also sets the number of step capsules and which card gets "Done".
const std::array<Mark, CoachmarksView::kMarkCount> kMarks{{
    {"sparkles", "This is your terminal",
     "Type here like any shell. When you want the brain to plan and build something end-to-end, head back home and "
     "pick \u201CNew Project\u201D.",
     Anchor::center, MarkTarget::terminal},
    {"brain", "The brain lives in the sidebar",
     "Pick which CLI powers it, and hit \u201CSupervise Terminals\u201D to have it watch every terminal, nudging "
     "stalls, flagging blockers, verifying with tests.",
     Anchor::topLeading, MarkTarget::brain},
    {"square.grid.2x2", "Agents run in these tiles",
     "Claude, Codex, and Gemini each get their own terminal. The brain routes work to whichever fits, then runs them "
     "in parallel.",
     Anchor::leading, MarkTarget::tiles},
    {"globe.badge.chevron.backward", "Drive it from anywhere",
     "The Web Connector mirrors your run to a browser, so you can watch progress and steer the brain from your phone "
     "or laptop.",
     Anchor::leading, MarkTarget::connector},
}};

// The space kept between a card and the window's edges.
constexpr int kEdgeInset = 12;

// Under the terminal's text first, where typing goes on.
constexpr Side kAroundText[] = {Side::below, Side::above, Side::trailing, Side::leading};
// Out of the sidebar toward the terminals first.
constexpr Side kBesideSidebar[] = {Side::trailing, Side::below, Side::leading, Side::above};

// The part of `widget` in sight, cut by whatever holds it (a scrolled
// sidebar), in the coordinates of `view`; none while it is hidden.
std::optional<QRect> partInSight(const QWidget *widget, const QRect &inWidget, const QWidget *view) {
    if (widget == nullptr || !widget->isVisible() || view == nullptr) {
        return std::nullopt;
    }
    // Everything is measured in window coordinates first, as the widget and the view may sit in
    // different branches of the window.
    const QWidget *window = widget->window();
    QRect seen(widget->mapTo(window, inWidget.topLeft()), inWidget.size());
    for (const QWidget *holder = widget->parentWidget(); holder != nullptr && holder != window;
         holder = holder->parentWidget()) {
        // Each holder cuts the rectangle to its own bounds. A widget spanning y 300 to 400 in a
        // holder that ends at 350 keeps only 300 to 350, and one scrolled out entirely becomes
        // empty.
        seen &= QRect(holder->mapTo(window, QPoint(0, 0)), holder->size());
    }
    // mapTo() needs an ancestor of the widget, so a view in another window has to be turned away
    // before the last step.
    if (seen.isEmpty() || view->window() != window) {
        return std::nullopt;
    }
    return seen.translated(-view->mapTo(window, QPoint(0, 0)));
}

// The shown widget of class `T` in the window, if any.
template <typename T>
QWidget *shownWidgetOf(const QWidget *window) {
    // findChildren() searches the whole tree below the window, so hidden instances have to be
    // passed over; the first visible one wins.
    for (T *found : window->findChildren<T *>()) {
        if (found->isVisible()) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

CoachmarksView::CoachmarksView(SessionStore &store, const Theme &theme, QWidget *parent)
    : QWidget(parent), store_(store), theme_(theme) {
    setObjectName(QStringLiteral("coachmarks"));
    build();
}

CoachmarksView::~CoachmarksView() = default;

// Works only from its arguments. In an area of 1000 by 700 with a card of 360 by 200, topLeading
// gives (52, 98), leading gives (52, 250) and center gives (320, 250). The card is not shrunk or
// clamped, so in an area too small for it the result can reach past the edges.
QRect CoachmarksView::placed(Anchor anchor, QSize size, QSize area) {
    // The anchor's extra insets, then the plain margin all round.
    int top = 0;
    int leading = 0;
    switch (anchor) {
    case Anchor::topLeading:
        top = 70;
        leading = 24;
        break;
    case Anchor::leading:
        leading = 24;
        break;
    case Anchor::top:
        top = 70;
        break;
    case Anchor::center:
        break;
    }
    const QRect frame(leading + kMargin, top + kMargin, area.width() - leading - 2 * kMargin,
                      area.height() - top - 2 * kMargin);
    const int x =
        anchor == Anchor::top || anchor == Anchor::center ? frame.x() + (frame.width() - size.width()) / 2 : frame.x();
    const int y = anchor == Anchor::leading || anchor == Anchor::center
                      ? frame.y() + (frame.height() - size.height()) / 2
                      : frame.y();
    return {QPoint(x, y), size};
}

QRect CoachmarksView::cardGeometry() const {
    return card_->geometry();
}

// Parts follow a theme change through the callbacks build() adds to inks_. A new part that takes a
// colour from the theme needs such a callback as well, or it keeps the colour it was built with.
void CoachmarksView::setTheme(const Theme &theme) {
    inks_.restyle(*this, theme_, theme);
}

// Runs once, from the constructor. The member pointers set here are used unchecked by showMark()
// and placeCard(), so each must be set before the showMark() call at the end.
void CoachmarksView::build() {
    setPalette(theme_.palette());
    auto *card = new MaterialCard(theme_, 16, withOpacity(warmAccent(), 0.3), this);
    card_ = card;
    inks_.add(card, theme_, [card](const Theme &now) { card->setTheme(now, withOpacity(warmAccent(), 0.3)); });
    card_->setObjectName(QStringLiteral("card"));
    card_->setFixedWidth(kCardWidth);
    auto *shadow = new QGraphicsDropShadowEffect(card_);
    shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.3f));
    shadow->setBlurRadius(44);
    shadow->setOffset(0, 8);
    // The card takes ownership of the effect.
    card_->setGraphicsEffect(shadow);

    auto *column = new QVBoxLayout(card_);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(10);
    auto *badge = new RoundedPlate(withOpacity(warmAccent(), 0.15), 10, card_);
    badge->setFixedSize(38, 38);
    auto *badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    icon_ = new SymbolLabel(QString(), 16, warmAccent(), badge);
    icon_->setObjectName(QStringLiteral("icon"));
    badgeLayout->addWidget(icon_, 0, Qt::AlignCenter);
    heading->addWidget(badge);
    title_ = inks_.inked(QString(), UIFont::system(16, QFont::Bold), theme_, ThemeColor::label, card_);
    title_->setObjectName(QStringLiteral("title"));
    heading->addWidget(title_, 1);
    column->addLayout(heading);
    body_ = new LineSpacedText(QString(),
                               {UIFont::system(13), theme_.color(ThemeColor::secondaryLabel), 2, Qt::AlignLeft}, card_);
    body_->setObjectName(QStringLiteral("body"));
    // The pointer is copied into the callback, which therefore does not depend on a local variable
    // of build() when it runs later.
    inks_.add(body_, theme_, [body = body_](const Theme &now) { body->setInk(now.color(ThemeColor::secondaryLabel)); });
    column->addWidget(body_);

    auto *controls = new QHBoxLayout;
    controls->setSpacing(6);
    StepCapsules::Look steps;
    steps.count = kMarkCount;
    steps.height = 6;
    steps.currentWidth = 18;
    steps.otherWidth = 6;
    steps.spacing = 6;
    steps.currentFill = warmAccent();
    steps.otherFill = withOpacity(theme_.color(ThemeColor::primary), 0.18);
    steps_ = new StepCapsules(steps, idx_, card_);
    steps_->setObjectName(QStringLiteral("steps"));
    inks_.add(steps_, theme_, [steps = steps_](const Theme &now) {
        steps->setColors(warmAccent(), withOpacity(now.color(ThemeColor::primary), 0.18));
    });
    controls->addWidget(steps_);
    controls->addStretch(1);
    auto *skip = new PlainTextButton({}, card_);
    skip->setObjectName(QStringLiteral("skip"));
    inks_.add(skip, theme_, [skip](const Theme &now) {
        skip->setRuns(
            {{QStringLiteral("Skip"), UIFont::system(12, QFont::Medium), now.color(ThemeColor::secondaryLabel)}});
    });
    // Without focus on click, pressing the button leaves the keyboard where it was, so typing in
    // the terminal goes on. The primary button is set the same way.
    skip->setFocusPolicy(Qt::NoFocus);
    connect(skip, &QAbstractButton::clicked, this, &CoachmarksView::finish);
    controls->addWidget(skip);
    SheetButton::Look look;
    look.title = QStringLiteral("Next");
    look.titleSize = 12.5;
    look.ink = Qt::white;
    look.fill = warmAccentUnderWhite();
    primary_ = new SheetButton(look, card_);
    primary_->setObjectName(QStringLiteral("primary"));
    primary_->setFocusPolicy(Qt::NoFocus);
    primary_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(primary_, &QAbstractButton::clicked, this, &CoachmarksView::next);
    controls->addWidget(primary_);
    column->addLayout(controls);
    // Fills the still empty icon, title, body and button for the first card.
    showMark();
}

// Brings every part of the card in line with idx_. The placing comes last because the new text can
// change the card's height.
void CoachmarksView::showMark() {
    const Mark &mark = kMarks.at(static_cast<size_t>(idx_));
    icon_->setSymbol(QString::fromLatin1(mark.icon));
    title_->setText(QString::fromUtf8(mark.title));
    body_->setText(QString::fromUtf8(mark.body));
    steps_->setCurrent(idx_);
    // Starts from the button's present look so that its size, ink and fill stay and only the title
    // changes.
    SheetButton::Look look = primary_->look();
    look.title = idx_ == kMarkCount - 1 ? QStringLiteral("Done") : QStringLiteral("Next");
    primary_->setLook(look);
    placeCard();
}

void CoachmarksView::next() {
    // Checked before the increment, which keeps idx_ between 0 and kMarkCount - 1; kMarks.at()
    // would throw beyond that.
    if (idx_ == kMarkCount - 1) {
        finish();
        return;
    }
    ++idx_;
    showMark();
}

// Doesn't hide the view or reset idx_ itself; it only changes the flag in the store. The fade
// object is made before that change and lives until the function returns, so the change falls
// within its lifetime.
void CoachmarksView::finish() {
    // The tour's own way out fades it.
    const AnimatedChange fade(Motion::easeOut(kFadeSeconds));
    store_.setCoachmarksVisible(false);
}

// Can be run at any time and as often as needed: it measures the card, the target and the terminal
// afresh and keeps nothing from the last run.
void CoachmarksView::placeCard() {
    card_->adjustSize();
    // The body wraps, so the height depends on the fixed width. heightForWidth() gives a negative
    // number when a widget has no such dependence, and then the size hint's height is used.
    const QSize size(kCardWidth, card_->heightForWidth(kCardWidth) > 0 ? card_->heightForWidth(kCardWidth)
                                                                       : card_->sizeHint().height());
    const Mark &mark = kMarks.at(static_cast<size_t>(idx_));
    // A part of the sidebar scrolled away comes into sight first.
    if (QWidget *target = targetWidget()) {
        // Goes up through every ancestor, so nested scroll areas are each moved. This has to come
        // before besideTarget(), which measures the target where it stands at that moment.
        for (QWidget *holder = target->parentWidget(); holder != nullptr; holder = holder->parentWidget()) {
            if (auto *scroll = qobject_cast<QScrollArea *>(holder)) {
                scroll->ensureWidgetVisible(target, 0, 0);
            }
        }
    }
    // besideTarget() is empty when nothing is in sight or no side has room; the mark's anchor then
    // decides.
    card_->setGeometry(besideTarget(size).value_or(placed(mark.anchor, size, this->size())));
}

// The terminal's card gets nullptr here because besideTarget() measures it by rows through
// terminalRows(), not as a whole widget. It also means placeCard() scrolls nothing for that card.
QWidget *CoachmarksView::targetWidget() const {
    const QWidget *window = this->window();
    switch (kMarks.at(static_cast<size_t>(idx_)).target) {
    case MarkTarget::terminal:
        return nullptr;
    case MarkTarget::brain:
        return shownWidgetOf<AFKControl>(window);
    case MarkTarget::tiles:
        return shownWidgetOf<SidebarLauncherGrid>(window);
    case MarkTarget::connector:
        return shownWidgetOf<SidebarConnectorButton>(window);
    }
    return nullptr;
}

// With the cursor on row 4 and rows 18 high, the full form is kPadding + 90 high from the widget's
// top, while the single row starts at kPadding + 72 and is 18 high. The result is empty without an
// active session, a shown terminal or a part of those rows in sight.
std::optional<QRect> CoachmarksView::terminalRows(bool typingRowOnly) const {
    TerminalViewModel *session = store_.active();
    const IBeamTerminalView *term =
        session != nullptr ? IBeamTerminalView::shownIn(*window(), session->bridge()) : nullptr;
    if (term == nullptr) {
        return std::nullopt;
    }
    // The inner max keeps the upper bound at 0 for a terminal with no rows, since std::clamp needs
    // its bounds in order.
    const int cursorRow = std::clamp(term->terminal().cursor().row, 0, std::max(term->terminal().rows() - 1, 0));
    const int rowHeight = term->cellSize().height();
    const QRect rows = typingRowOnly
                           ? QRect(0, TerminalView::kPadding + cursorRow * rowHeight, term->width(), rowHeight)
                           : QRect(0, 0, term->width(), TerminalView::kPadding + (cursorRow + 1) * rowHeight);
    return partInSight(term, rows, this);
}

// Tries places from the strictest wish to the loosest and returns the first found. For the
// terminal's card that is beside all its text, then beside the typing row alone; for a sidebar
// card, beside the widget and clear of the text, then beside the widget only.
std::optional<QRect> CoachmarksView::besideTarget(QSize size) const {
    using CoachmarkPlacement::beside;
    // Both this area and the rectangles from partInSight() are in the view's own coordinates,
    // which is what setGeometry() on the card expects.
    const QRect area = rect().adjusted(kEdgeInset, kEdgeInset, -kEdgeInset, -kEdgeInset);
    const std::optional<QRect> text = terminalRows(false);
    if (kMarks.at(static_cast<size_t>(idx_)).target == MarkTarget::terminal) {
        // With the screen full, beside the row being typed at.
        if (text) {
            if (std::optional<QRect> place = beside(size, *text, {}, area, kAroundText)) {
                return place;
            }
        }
        // Rows filled down to the bottom can leave no side free. Measured by one row, the card may
        // cover older output but still not the line being typed.
        const std::optional<QRect> typing = terminalRows(true);
        return typing ? beside(size, *typing, {}, area, kAroundText) : std::nullopt;
    }
    const QWidget *widget = targetWidget();
    const std::optional<QRect> shown = widget != nullptr ? partInSight(widget, widget->rect(), this) : std::nullopt;
    if (!shown) {
        // A hidden sidebar: the card still leaves the terminal's text clear.
        return text ? beside(size, *text, {}, area, kAroundText) : std::nullopt;
    }
    // Clear of the terminal's text too where there is room.
    if (text) {
        // The span points into the local optional, which outlives the call; beside() copies the
        // rectangles anyway.
        if (std::optional<QRect> place = beside(size, *shown, std::span(&*text, 1), area, kBesideSidebar)) {
            return place;
        }
    }
    // Here the card may cover terminal text, but never the widget it explains.
    return beside(size, *shown, {}, area, kBesideSidebar);
}

void CoachmarksView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Placed at once as well, so the card isn't left at its old position until the timer fires.
    placeCard();
    // What the cards stand beside is laid out for the new size after this.
    QTimer::singleShot(0, this, &CoachmarksView::placeCard);
}

void CoachmarksView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Waits for the next turn of the event loop, when the layout that goes with showing has had a
    // chance to settle. With this as the context object, the call is dropped if the view is
    // destroyed first.
    QTimer::singleShot(0, this, &CoachmarksView::placeCard);
}

void CoachmarksView::mousePressEvent(QMouseEvent *event) {
    // A tap on the dimmed window does nothing, and nothing behind it gets it.
    event->accept();
}

// QWidget's own handler would ignore the event, and Qt would then offer it to the parent.
void CoachmarksView::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
}

// Paints only the dimming; the card is a child widget and so is drawn on top of it.
void CoachmarksView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.5f));
}

} // namespace korvane
