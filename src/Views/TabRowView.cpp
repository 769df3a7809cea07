/*
 * Draws one session row and turns pointer and keyboard input on it into select and close requests
 * and in-place renaming. Session notices are gathered into refresh(), which copies the session's
 * state into members, stops if nothing differs, and otherwise hands over to applyLook(). Changes
 * of hover, selection, theme and editing skip refresh() and call applyLook() directly, so that
 * method works from the members alone and never reads the session. The editing_ flag ties the
 * rename steps together: it decides what the trailing end shows, whether a click selects, and
 * whether a commit still has something to do.
 */
#include "Views/TabRowView.h"

#include "Services/Text.h"
#include "Views/CoalescedRefresh.h"
#include "Views/ColorOpacity.h"
#include "Views/IconRegistry.h"
#include "Views/PlainToolTip.h"
#include "Views/SidebarStyle.h"
#include "Views/TabActivityIcon.h"
#include "Views/WidgetColors.h"
#include "Views/WindowShortcuts.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace korvane {

namespace {

constexpr qreal kTabCornerRadius = 9;
constexpr int kHandleWidth = 10;
constexpr int kTrailingWidth = 18;
constexpr qreal kTitleSize = 12.5;

QPixmap symbolPixmap(const QString &symbol, int size, const QColor &tint, qreal ratio) {
    return IconRegistry::pixmap(symbol, QSize(size, size), tint, ratio);
}

} // namespace

// The title of a row on one line, cut with an ellipsis when the row is
// narrow. Clicks go through to the row.
class TabRowTitle : public QWidget {
public:
    explicit TabRowTitle(QWidget *parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The size hint is the full width of the text, but the minimum is zero, so the layout can
        // squeeze the title as far as it must and the painting cuts the text to fit.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setMinimumWidth(0);
    }

    QString text() const { return text_; }
    void setLook(const QString &text, const QFont &font, const QColor &color) {
        if (text == text_ && font == font_ && color == color_) {
            return;
        }
        text_ = text;
        font_ = font;
        color_ = color;
        // The size hint depends on the text and the font, so the layout has to ask again; a
        // repaint alone would keep the old width.
        updateGeometry();
        update();
    }

    QSize sizeHint() const override {
        return {QFontMetrics(font_).horizontalAdvance(text_), QFontMetrics(font_).height()};
    }
    QSize minimumSizeHint() const override { return {0, QFontMetrics(font_).height()}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setFont(font_);
        painter.setPen(color_);
        // The text is cut at paint time, so it follows each resize while text_ stays whole for the
        // next, wider layout.
        const QString shown = QFontMetrics(font_).elidedText(text_, Qt::ElideRight, width());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }

private:
    QString text_;
    QFont font_;
    QColor color_;
};

TabRowView::TabRowView(TerminalViewModel &session, const Theme &theme, QWidget *parent)
    : QWidget(parent), session_(&session), sessionID_(session.id()), theme_(theme), icon_(new TabActivityIcon(this)),
      titleView_(new TabRowTitle(this)), nameField_(new QLineEdit(this)), trailingSlot_(new QWidget(this)),
      closeButton_(new QToolButton(trailingSlot_)), badge_(new QLabel(trailingSlot_)),
      sessionChanges_(new CoalescedRefresh([this] { refresh(); }, this)) {
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 10, 0);
    row->setSpacing(8);
    row->addSpacing(kHandleWidth);
    row->addWidget(icon_);
    row->addWidget(titleView_, 1);
    row->addWidget(nameField_, 1);
    row->addWidget(trailingSlot_);

    nameField_->setPlaceholderText(tr("Terminal name"));
    nameField_->setFrame(false);
    nameField_->setAttribute(Qt::WA_MacShowFocusRect, false);
    nameField_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    nameField_->hide();
    nameField_->installEventFilter(this);
    EscapeHandler::letKeepEscape(nameField_);
    connect(nameField_, &QLineEdit::returnPressed, this, &TabRowView::commitRename);

    // The slot keeps 18 pixels even when empty. On a row without a badge the 16-pixel close button
    // can therefore come and go with the pointer without moving the end of the title.
    trailingSlot_->setMinimumWidth(kTrailingWidth);
    auto *trailing = new QHBoxLayout(trailingSlot_);
    trailing->setContentsMargins(0, 0, 0, 0);
    trailing->setSpacing(0);
    trailing->addStretch(1);
    trailing->addWidget(closeButton_);
    trailing->addWidget(badge_);
    closeButton_->setAutoRaise(true);
    // A click on the button leaves the keyboard focus where it was.
    closeButton_->setFocusPolicy(Qt::NoFocus);
    closeButton_->setCursor(Qt::ArrowCursor);
    closeButton_->setToolTip(tr("Close terminal"));
    closeButton_->setAccessibleName(tr("Close terminal"));
    closeButton_->setIconSize(QSize(9, 9));
    closeButton_->setFixedSize(16, 16);
    closeButton_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(closeButton_, &QToolButton::clicked, this, &TabRowView::closeRequested);
    badge_->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The row keeps what it shows in step with the session, one refresh per
    // burst of notices.
    const auto changed = [this] { sessionChanges_->request(); };
    // The braced list compiles only while these signals share one signature, because the loop
    // deduces a single member pointer type. A further session value read in refresh() needs its
    // signal here too, or the row shows it no sooner than the next listed notice.
    for (const auto signal : {&TerminalViewModel::displayTitleChanged, &TerminalViewModel::modeChanged,
                              &TerminalViewModel::goalCompleteChanged, &TerminalViewModel::goalStalledChanged,
                              &TerminalViewModel::workerBusyChanged, &TerminalViewModel::isEvaluatingChanged,
                              &TerminalViewModel::goalActiveChanged, &TerminalViewModel::progressChanged,
                              &TerminalViewModel::iterationChanged, &TerminalViewModel::liveActivityChanged}) {
        connect(&session, signal, this, changed);
    }
    // refresh() returns early when the session's values equal the members' defaults, such as an
    // empty title at iteration 0. The explicit applyLook() gives even such a row its colours,
    // fonts and trailing state.
    refresh();
    applyLook();
}

TabRowView::~TabRowView() = default;

void TabRowView::setSelected(bool selected) {
    if (selected != selected_) {
        selected_ = selected;
        applyLook();
    }
}

void TabRowView::setCanClose(bool canClose) {
    if (canClose != canClose_) {
        canClose_ = canClose;
        applyLook();
    }
}

void TabRowView::setTheme(const Theme &theme) {
    if (!(theme == theme_)) {
        theme_ = theme;
        applyLook();
    }
}

// This is the whole title, even where the row paints it cut.
QString TabRowView::shownTitle() const {
    return titleView_->text();
}

QRect TabRowView::titleGeometry() const {
    return titleView_->geometry();
}

// The order of the tests is the order of precedence: renaming clears the end, the close button
// covers a badge, and a tool error covers the goal. For example, a closable row at 40 percent
// shows the badge, swaps it for the button while hovered, and shows it again when the pointer
// leaves.
TabRowView::Trailing TabRowView::trailing() const {
    using Kind = TabActivity::Kind;
    if (editing_) {
        return Trailing::nothing;
    }
    if (hovered_ && canClose_) {
        return Trailing::closeButton;
    }
    if (!toolError_.isEmpty()) {
        return Trailing::toolErrorBadge;
    }
    switch (activity_.kind) {
    case Kind::progress:
        return Trailing::progressBadge;
    case Kind::complete:
        return Trailing::completeBadge;
    case Kind::stalled:
        return Trailing::stalledBadge;
    case Kind::idle:
    case Kind::working:
        break;
    }
    return Trailing::nothing;
}

QString TabRowView::badgeText() const {
    return badge_->text();
}

void TabRowView::refresh() {
    // The guarded pointer turns null once the session is destroyed; the row then keeps what it
    // last showed.
    if (!session_) {
        return;
    }
    const QString title = text::withoutDirectionalControls(session_->displayTitle());
    const TabActivity activity = session_->tabActivity();
    const AppMode mode = session_->mode();
    const qint64 iteration = session_->iteration();
    const WorkerActivity &live = session_->liveActivity();
    // The headline counts only while an error is set, so its other changes leave the comparison
    // below equal and cost no repaint.
    const QString toolError = live.error ? text::withoutDirectionalControls(live.headline) : QString();
    if (title == title_ && activity == activity_ && mode == mode_ && iteration == iteration_ &&
        toolError == toolError_) {
        return;
    }
    title_ = title;
    activity_ = activity;
    mode_ = mode;
    iteration_ = iteration;
    toolError_ = toolError;
    const QString help = helpText(title_, activity_, iteration_);
    // The error goes on a line of its own: a session "build" at 40 percent gives "build, goal 40%"
    // and the tool's words beneath.
    setToolTip(plainToolTip(toolError_.isEmpty() ? help : help + u'\n' + toolError_));
    applyLook();
}

// Pushes the members into the child widgets and schedules a repaint of the row. It can be run at
// any time and as often as needed, and must run after each change to a member that trailing() or
// the colours depend on, since nothing else updates the children.
void TabRowView::applyLook() {
    const SidebarStyle style(theme_);
    const qreal ratio = devicePixelRatioF();
    icon_->setState(activity_, mode_);
    icon_->setColors(style.text, theme_.color(ThemeColor::orange));
    titleView_->setLook(title_, SidebarStyle::font(kTitleSize, selected_ ? QFont::DemiBold : QFont::Medium),
                        style.text);
    nameField_->setFont(SidebarStyle::font(kTitleSize, QFont::Medium));
    QPalette fieldPalette = nameField_->palette();
    fieldPalette.setColor(QPalette::Text, style.text);
    nameField_->setPalette(fieldPalette);

    const Trailing shown = trailing();
    closeButton_->setVisible(shown == Trailing::closeButton);
    if (shown == Trailing::closeButton) {
        closeButton_->setIcon(IconRegistry::icon(QStringLiteral("xmark"), withOpacity(style.text, 0.7)));
    }
    badge_->setVisible(shown != Trailing::closeButton && shown != Trailing::nothing);
    switch (shown) {
    case Trailing::progressBadge: {
        QFont font = SidebarStyle::font(9, QFont::DemiBold);
        font.setStyleHint(QFont::SansSerif);
        badge_->setFont(font);
        WidgetColors::setInk(badge_, style.muted);
        badge_->setText(QString::number(activity_.percent) + QLatin1Char('%'));
        break;
    }
    case Trailing::completeBadge:
        badge_->setText(QString());
        badge_->setPixmap(
            symbolPixmap(QStringLiteral("checkmark.circle.fill"), 10, theme_.color(ThemeColor::green), ratio));
        break;
    case Trailing::stalledBadge:
    case Trailing::toolErrorBadge:
        badge_->setText(QString());
        badge_->setPixmap(
            symbolPixmap(QStringLiteral("exclamationmark.triangle.fill"), 10, theme_.color(ThemeColor::yellow), ratio));
        break;
    // The hidden badge keeps its last text or pixmap. Each badge case above sets the content anew,
    // so nothing stale appears when it is shown again.
    case Trailing::closeButton:
    case Trailing::nothing:
        break;
    }
    trailingSlot_->setVisible(true);
    update();
}

void TabRowView::paintEvent(QPaintEvent *) {
    const SidebarStyle style(theme_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Selection wins over hover, so a selected row keeps its fill under the pointer.
    const QColor fill = selected_ ? style.activeFill : hovered_ ? style.hoverFill : QColor(Qt::transparent);
    if (fill.alpha() > 0) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), kTabCornerRadius, kTabCornerRadius);
        painter.fillPath(shape, fill);
    }
    const QColor handleInk = withOpacity(style.muted, hovered_ ? 0.9 : 0.3);
    // The handle is painted, not a child widget: its left edge of 6 matches the layout's margin,
    // and its width is the spacing reserved there. In a row 34 high it starts at (34 - 9) / 2 =
    // 12.
    const QRect handle(6, (height() - 9) / 2, kHandleWidth, 9);
    painter.drawPixmap(
        handle.topLeft() + QPoint(0, 0),
        IconRegistry::pixmap(QStringLiteral("line.3.horizontal"), QSize(9, 9), handleInk, devicePixelRatioF()));
}

void TabRowView::setHovered(bool hovered) {
    if (hovered != hovered_) {
        hovered_ = hovered;
        applyLook();
    }
}

void TabRowView::enterEvent(QEnterEvent *event) {
    QWidget::enterEvent(event);
    setHovered(true);
}

void TabRowView::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

void TabRowView::mousePressEvent(QMouseEvent *event) {
    click_.press(*event);
    // Accepting keeps the press from going on to the parent and brings the matching release to
    // this row.
    event->accept();
}

void TabRowView::mouseReleaseEvent(QMouseEvent *event) {
    // The tracker is told of the release before editing_ is looked at, so a press made while
    // renaming does not linger in it.
    const bool click = click_.release(*event, rect());
    // While the rename field is open a click on the row does not select.
    if (click && !editing_) {
        emit selectRequested();
    }
}

// Qt sends press, release, double click, release. The first release has already selected the row
// when the rename begins here; the last one finds editing_ set and selects nothing. Away from the
// title, the double click counts as an ordinary press, so two quick clicks are not taken for one.
void TabRowView::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && !editing_ &&
        titleView_->geometry().contains(event->position().toPoint())) {
        beginRename();
        return;
    }
    click_.press(*event);
}

void TabRowView::beginRename() {
    if (!session_) {
        return;
    }
    nameField_->setText(session_->displayTitle());
    nameField_->selectAll();
    // Set before applyLook(), where trailing() reads it to clear the trailing end. The field is
    // shown before it is given the focus.
    editing_ = true;
    titleView_->hide();
    nameField_->show();
    applyLook();
    nameField_->setFocus(Qt::OtherFocusReason);
}

bool TabRowView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == nameField_) {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Escape belongs to the field while it renames, not to the
            // window's close-the-top-overlay shortcut.
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
                // Accepting the override makes Qt deliver the key as a normal key press, which the
                // next case handles.
                event->accept();
                return true;
            }
            break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Escape) {
                // Ends the rename without reading the field, so the typed name is dropped.
                endEditing();
                return true;
            }
            // Tab would hand the keyboard, and the rest of the name being
            // typed, to the terminal: the field keeps it.
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
                return true;
            }
            break;
        }
        case QEvent::FocusOut:
            // The reason for losing the focus is not checked, so each loss commits. The event
            // still goes on to the field for its own handling.
            commitRename();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TabRowView::commitRename() {
    // Return followed by the focus leaving the field commits once: the
    // second finds editing already over.
    if (!editing_) {
        return;
    }
    // A name that is blank after cleaning changes nothing, and neither does a session already
    // gone; the field closes in both cases.
    if (const std::optional<QString> name = sanitizedTabName(nameField_->text()); name && session_) {
        session_->setTitle(*name);
        session_->setUserRenamed(true);
    }
    endEditing();
}

void TabRowView::endEditing() {
    // Cleared before the field is hidden, because hiding a focused widget sends it a focus-out
    // event, which the filter turns into commitRename(). Were the flag still set then, Escape
    // would store the very name it is meant to drop.
    editing_ = false;
    nameField_->hide();
    titleView_->show();
    applyLook();
}

QString TabRowView::helpText(const QString &title, TabActivity activity, qint64 iteration) {
    using Kind = TabActivity::Kind;
    switch (activity.kind) {
    case Kind::idle:
        return title;
    case Kind::working:
        return title + QStringLiteral(", working (iter ") + QString::number(iteration) + QLatin1Char(')');
    case Kind::complete:
        return title + QStringLiteral(", goal complete ✓");
    case Kind::stalled:
        return title + QStringLiteral(", goal stalled");
    case Kind::progress:
        return title + QStringLiteral(", goal ") + QString::number(activity.percent) + QLatin1Char('%');
    }
    // Reached only by a kind outside the cases above; the switch has no default.
    return title;
}

// Line breaks and tabs become spaces first, so that those at the ends are trimmed too: a newline,
// "web", a tab, "api" and a space become "web api". The cut comes last, so trimmed blanks do not
// count towards the limit.
std::optional<QString> TabRowView::sanitizedTabName(const QString &raw) {
    QString name = raw;
    name.replace(QLatin1Char('\n'), QLatin1Char(' '));
    name.replace(QLatin1Char('\r'), QLatin1Char(' '));
    name.replace(QLatin1Char('\t'), QLatin1Char(' '));
    name = text::trimmedSpacesAndTabs(name);
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return text::prefixCharacters(name, kMaxNameCharacters);
}

} // namespace korvane
