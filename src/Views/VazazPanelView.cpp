/*
 * Builds a floating card that mirrors a VazazManager and keeps no coaching state of its own. The
 * manager's changed signal leads to refresh(), which compares the fingerprint from shownState()
 * with the one the card was built from, and rebuild() replaces the widgets when they differ.
 * content() picks the body from the manager's phase, and confirmOverlay() covers the card while an
 * action is pending. Clicks travel the other way: they call the manager and leave the redraw to
 * its next signal. Anything newly displayed has to enter shownState() too, or a change in it will
 * not reach the screen.
 */
#include "Views/VazazPanelView.h"

#include "Services/VazazManager.h"
#include "Views/BusyIndicator.h"
#include "Views/ElidingLabel.h"
#include "Views/HairlineDivider.h"
#include "Views/IconRegistry.h"
#include "Views/MaterialPanel.h"
#include "Views/PlainScrollArea.h"
#include "Views/PlainSymbolButton.h"
#include "Views/PlainToolTip.h"
#include "Views/ReadableColour.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace korvane {

namespace {

using PhaseKind = VazazManager::Phase::Kind;

QFont systemFont(qreal size, QFont::Weight weight = QFont::Normal) {
    return UIFont::system(size, weight);
}

// Replaces the colour's alpha rather than scaling it, so a colour that was already half
// transparent comes out at exactly `opacity`.
QColor faded(QColor color, double opacity) {
    color.setAlphaF(opacity);
    return color;
}

// Plain text is forced because headlines, steps, labels and error messages come from the manager;
// with Qt's automatic detection, text that looks like markup would be rendered instead of shown as
// written. The ink goes into the label's own palette, so a new theme reaches it through a rebuild.
QLabel *panelLabel(const QString &text, qreal points, const QColor &ink, QWidget *parent,
                   QFont::Weight weight = QFont::Normal, bool wrap = true) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(systemFont(points, weight));
    label->setWordWrap(wrap);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ink);
    label->setPalette(palette);
    return label;
}

// The pixels a click read off a screenshot lands on, with a ring and a
// crosshair at the point, drawn at the crop's own size (one pixel a point).
QPixmap confirmationSpotPixmap(const ClickPreview &preview, const Theme &look) {
    QPixmap spot = QPixmap::fromImage(preview.crop);
    QPainter painter(&spot);
    painter.setRenderHint(QPainter::Antialiasing);
    // The marker is taken in the crop's own coordinates, with no scaling or clamping here. The
    // ring reaches 10 from it and the crosshair's arms 14, so each arm sticks out 4 past the ring.
    const QPointF c = preview.marker;
    QColor red = look.color(ThemeColor::red);
    red.setAlphaF(0.9);
    painter.setPen(QPen(red, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(c, 10, 10);
    red.setAlphaF(0.7);
    painter.setPen(QPen(red, 1));
    painter.drawLine(QPointF(c.x() - 14, c.y()), QPointF(c.x() + 14, c.y()));
    painter.drawLine(QPointF(c.x(), c.y() - 14), QPointF(c.x(), c.y() + 14));
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.color(ThemeColor::yellow));
    painter.drawEllipse(c, 2, 2);
    // Pulled in by half a pixel, a pen one pixel wide covers whole pixels along the edge; on the
    // bare rectangle half of the stroke would fall outside the pixmap.
    painter.setPen(QPen(faded(look.color(ThemeColor::label), 0.3), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(spot.rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    return spot;
}

QLabel *symbolLabel(const QString &symbol, qreal points, const QColor &tint, QWidget *parent) {
    auto *label = new QLabel(parent);
    // The box is 1.3 times the point size, rounded: 12 points give 15.6 and so 16, 11 points give
    // 14.3 and so 14. The label is fixed to the same edge, which keeps a layout from stretching
    // it.
    const int edge = qRound(points * 1.3);
    label->setPixmap(IconRegistry::pixmap(symbol, QSize(edge, edge), tint, label->devicePixelRatioF()));
    label->setFixedSize(edge, edge);
    return label;
}

// A push button that Return and Escape never press.
QPushButton *styled(QPushButton *push, const QString &objectName, bool prominent, bool small, const Theme &theme) {
    push->setObjectName(objectName);
    push->setAutoDefault(false);
    push->setDefault(false);
    // Without a focus policy, clicking a button leaves the keyboard with the question field.
    push->setFocusPolicy(Qt::NoFocus);
    // A caller that wants another size or weight sets its font after this call, which would
    // otherwise overwrite it.
    push->setFont(systemFont(small ? 11 : 12));
    if (prominent) {
        WidgetColors::setProminent(push, theme.color(ThemeColor::accent));
    }
    return push;
}

QPushButton *button(const QString &title, const QString &objectName, QWidget *parent, bool prominent, bool small,
                    const Theme &theme) {
    return styled(new QPushButton(title, parent), objectName, prominent, small, theme);
}

// A proposed click's button: its title on one line, as wide as the card
// gives it and cut with an ellipsis where the card is narrower, rather than
// widening the answer past the card's edge.
class ActionButton final : public QPushButton {
public:
    ActionButton(const QString &title, QWidget *parent) : QPushButton(title, parent), title_(title) {
        // Ignored lets the layout size the button without regard to its text, so the setText() in
        // resizeEvent() cannot ask for a new width and start another round of resizing.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setAccessibleName(title);
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QPushButton::resizeEvent(event);
        QStyleOptionButton option;
        initStyleOption(&option);
        const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
        // What is left for the text once the icon and a gap of 4 are taken off: contents 200 wide
        // with an icon 16 wide leave 180. An icon wider than the contents makes this negative,
        // hence the clamp below.
        const int room = contents.width() - (icon().isNull() ? 0 : iconSize().width() + 4);
        // Cuts the stored full title, not the current text, so a button that grows gets its words
        // back. The text is fitted only on a resize, so icon and font have to be in place before
        // the button is given its size.
        setText(fontMetrics().elidedText(title_, Qt::ElideRight, std::max(0, room)));
    }

private:
    QString title_;
};

// The question field: wraps its text over two to four lines; Return asks
// (Shift+Return starts a new line).
class QuestionField final : public QPlainTextEdit {
public:
    QuestionField(std::function<void()> submit, QWidget *parent) : QPlainTextEdit(parent), submit_(std::move(submit)) {}

protected:
    void keyPressEvent(QKeyEvent *event) override {
        // Key_Enter is the keypad's key. Submitting may lead to a rebuild that retires this very
        // field; deletion is only scheduled there, so the field is still alive on return. The key
        // is swallowed so that no line break is typed.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            !(event->modifiers() & Qt::ShiftModifier)) {
            submit_();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }

private:
    std::function<void()> submit_;
};

// Kind and message together, so that an error replaced by another with a different message counts
// as a change.
QString phaseKey(const VazazManager::Phase &phase) {
    return QString::number(static_cast<int>(phase.kind)) + u'|' + phase.message;
}

} // namespace

// The manager is held by reference and must outlive the panel, while the theme is copied. layout_
// has to exist before rebuild() fills it.
VazazPanelView::VazazPanelView(VazazManager &manager, bool x11Available, const Theme &theme, QWidget *parent)
    : QWidget(parent), manager_(manager), x11Available_(x11Available), theme_(theme) {
    setFixedSize(kWidth, kHeight);
    // A window of its own: it does not inherit the main window's colours.
    setPalette(theme_.palette());
    // With a translucent background Qt puts no opaque fill behind the card, so its surface comes
    // from paintEvent().
    setAttribute(Qt::WA_TranslucentBackground);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    connect(&manager_, &VazazManager::changed, this, &VazazPanelView::refresh);
    rebuild();
}

void VazazPanelView::setTheme(const Theme &theme) {
    if (theme == theme_) {
        return;
    }
    // Stored before refresh(), which reads the theme through shownState(). The fingerprint records
    // the scheme, so a different scheme is what brings a rebuild here.
    theme_ = theme;
    setPalette(theme_.palette());
    refresh();
}

// Joins what the card displays into one string, with control characters between the entries so
// that neighbours do not run together. The question's text is left out: with it in, typing would
// replace the field being typed in and lose its cursor. x11Available_ is left out because it is
// set once, in the constructor.
QString VazazPanelView::shownState() const {
    QStringList parts{phaseKey(manager_.phase()), QString::number(static_cast<int>(theme().scheme())),
                      manager_.engineAvailable() ? QStringLiteral("engine") : QStringLiteral("no engine"),
                      manager_.needsPermission() ? QStringLiteral("perm") : QString(),
                      manager_.needsAccessibility() ? QStringLiteral("ax") : QString()};
    if (const auto &target = manager_.target()) {
        parts << QString::number(target->id) + target->displayName();
    }
    for (const CapturableWindow &window : manager_.windows()) {
        parts << QString::number(window.id) + window.ownerName + u'\x1f' + window.title;
    }
    if (const auto &result = manager_.result()) {
        parts << result->headline << result->steps << result->tip;
        for (const ClickAction &action : result->actions) {
            parts << clickKindName(action.kind) + action.label;
        }
    }
    if (const auto &action = manager_.pendingAction()) {
        parts << QStringLiteral("pending") + clickKindName(action->kind) + action->label;
        if (const auto &preview = manager_.pendingPreview()) {
            // QImage gives new or altered pixels a new cache key, so a fresh crop for the same
            // action is noticed without comparing images. A preview that arrives after its action
            // changes the fingerprint as well.
            parts << QString::number(preview->crop.cacheKey());
        }
    }
    return parts.join(u'\x1e');
}

void VazazPanelView::refresh() {
    if (shownState() != shown_) {
        rebuild();
    }
}

void VazazPanelView::rebuild() {
    // Recorded before anything is built, so a changed signal raised meanwhile is compared with the
    // state being built and does not start a nested rebuild for it.
    shown_ = shownState();
    // A control of the old card may be the one whose click led here: the
    // old parts go once the event loop is back.
    const auto retire = [](QWidget *part) {
        if (part) {
            // Hidden at once, because deleteLater() waits for the event loop and the old part
            // would stay visible among the new ones until then.
            part->hide();
            part->deleteLater();
        }
    };
    // takeAt() hands over the layout item but does not dispose of its widget: the item is deleted
    // here, while the widget stays a child of the panel until its deferred deletion.
    while (QLayoutItem *item = layout_->takeAt(0)) {
        retire(item->widget());
        delete item;
    }
    // The overlay is not in the layout, so the loop above misses it. Clearing the pointer keeps
    // the next rebuild from retiring it a second time.
    retire(overlay_);
    overlay_ = nullptr;

    QWidget *top = header();
    layout_->addWidget(top);
    auto *divider = new HairlineDivider(faded(theme().color(ThemeColor::separator), 0.4), this);
    layout_->addWidget(divider);
    QWidget *body = content();
    layout_->addWidget(body, 1);
    // Shown now rather than on the layout's next turn, so that what the card
    // shows always matches the controller.
    for (QWidget *part : {top, static_cast<QWidget *>(divider), body}) {
        part->show();
    }

    if (manager_.pendingAction()) {
        overlay_ = confirmOverlay();
        // Being outside the layout, the overlay is sized by hand; once is enough because the
        // constructor fixes the panel's size. It is raised so that it lies above the header and
        // body just added.
        overlay_->setGeometry(rect());
        overlay_->show();
        overlay_->raise();
    }
    update();
}

void VazazPanelView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintMaterialPanel(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, theme(), 0.12);
}

void VazazPanelView::mousePressEvent(QMouseEvent *event) {
    // The card's background drags the panel.
    if (event->button() == Qt::LeftButton && window()->windowHandle()) {
        window()->windowHandle()->startSystemMove();
        return;
    }
    QWidget::mousePressEvent(event);
}

// The target decides the subtitle and whether the switch button exists. It is part of the
// fingerprint, so attaching or detaching brings a new header.
QWidget *VazazPanelView::header() {
    const Theme look = theme();
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("coachingHeader"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 11, 14, 11);
    layout->setSpacing(8);
    layout->addWidget(symbolLabel(QStringLiteral("pin.fill"), 12, look.color(ThemeColor::orange), row));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(panelLabel(QStringLiteral("Vazaz"), 13, look.color(ThemeColor::label), row, QFont::Bold));
    const auto &target = manager_.target();
    auto *subtitle = ElidingLabel::line(target ? target->displayName() : QStringLiteral("Attach to a window"),
                                        systemFont(9.5), look.color(ThemeColor::secondaryLabel), row);
    subtitle->setObjectName(QStringLiteral("coachingSubtitle"));
    titles->addWidget(subtitle);
    // The stretch gives the titles the spare width, which keeps the buttons at the right edge.
    layout->addLayout(titles, 1);
    if (target) {
        auto *change =
            new PlainSymbolButton(QStringLiteral("arrow.left.arrow.right"), 11, look.color(ThemeColor::secondaryLabel),
                                  QStringLiteral("Attach to a different window"), row);
        change->setObjectName(QStringLiteral("switchWindow"));
        connect(change, &QAbstractButton::clicked, &manager_, &VazazManager::detach);
        layout->addWidget(change);
    }
    auto *close = new PlainSymbolButton(QStringLiteral("xmark"), 11, look.color(ThemeColor::secondaryLabel),
                                        QStringLiteral("Close Vazaz"), row);
    close->setObjectName(QStringLiteral("closeCoaching"));
    connect(close, &QAbstractButton::clicked, &manager_, &VazazManager::stop);
    layout->addWidget(close);
    return row;
}

QWidget *VazazPanelView::content() {
    const VazazManager::Phase &phase = manager_.phase();
    // There is no default case, so a compiler that checks switches can point out a kind added
    // later; the empty widget after the switch still gives rebuild() a body for a value not
    // listed. The builders parent their widget to the panel and rebuild() places it in the layout.
    switch (phase.kind) {
    case PhaseKind::pickingWindow:
        return windowPicker();
    case PhaseKind::ready:
        return askView();
    case PhaseKind::capturing:
    case PhaseKind::coaching:
        return workingView();
    case PhaseKind::showingTips:
        return tipsView();
    case PhaseKind::error:
        return errorView(phase.message);
    }
    return new QWidget(this);
}

QWidget *VazazPanelView::windowPicker() {
    const Theme look = theme();
    auto *picker = new QWidget(this);
    picker->setObjectName(QStringLiteral("windowPicker"));
    auto *layout = new QVBoxLayout(picker);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(12, 10, 12, 0);
    // One line: beside a stretch, a wrapping label is given the least width
    // it can take and breaks after every word.
    titleRow->addWidget(panelLabel(QStringLiteral("Pick a window to coach"), 11, look.color(ThemeColor::secondaryLabel),
                                   picker, QFont::DemiBold, false));
    titleRow->addStretch(1);
    auto *reload = new PlainSymbolButton(QStringLiteral("arrow.clockwise"), 10, look.color(ThemeColor::secondaryLabel),
                                         QString(), picker);
    reload->setObjectName(QStringLiteral("refreshWindows"));
    connect(reload, &QAbstractButton::clicked, &manager_, &VazazManager::refreshWindows);
    titleRow->addWidget(reload);
    layout->addLayout(titleRow);

    // A missing X11 session wins over an empty list, so the user reads the reason rather than that
    // nothing was found. The early return keeps the title row and its reload button above the
    // message.
    if (!x11Available_ || manager_.windows().isEmpty()) {
        auto *empty = panelLabel(x11Available_ ? QStringLiteral("No other windows found.")
                                               : QStringLiteral("Window coaching needs an X11 session."),
                                 11, look.color(ThemeColor::secondaryLabel), picker);
        // Padded by a layout: the style sheet's polish takes a label's own
        // margins away.
        auto *padded = new QVBoxLayout;
        padded->setContentsMargins(12, 12, 12, 12);
        padded->addWidget(empty);
        layout->addLayout(padded);
        layout->addStretch(1);
        return picker;
    }
    auto *list = new QWidget(picker);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(10, 0, 10, 0);
    rows->setSpacing(3);
    for (const CapturableWindow &window : manager_.windows()) {
        auto *row = new QPushButton(list);
        row->setObjectName(QStringLiteral("windowRow"));
        row->setFlat(true);
        row->setFocusPolicy(Qt::NoFocus);
        row->setAutoDefault(false);
        row->setProperty("windowId", window.id);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(9, 6, 9, 6);
        rowLayout->setSpacing(8);
        rowLayout->addWidget(symbolLabel(QStringLiteral("macwindow"), 11, look.color(ThemeColor::secondaryLabel), row));
        auto *names = new QVBoxLayout;
        names->setSpacing(0);
        names->addWidget(
            ElidingLabel::line(window.ownerName, systemFont(11.5, QFont::Medium), look.color(ThemeColor::label), row));
        if (!window.title.isEmpty()) {
            names->addWidget(
                ElidingLabel::line(window.title, systemFont(9.5), look.color(ThemeColor::secondaryLabel), row));
        }
        rowLayout->addLayout(names, 1);
        // QPushButton works out its size hint from its own text and icon, which are empty here,
        // and takes no account of a layout placed inside it. Without this minimum a row could be
        // squeezed below the height of its names.
        row->setMinimumHeight(rowLayout->sizeHint().height());
        // The handler keeps its own copy, since `window` is only a reference for this turn of the
        // loop and the manager's list may be refreshed before the click.
        const CapturableWindow picked = window;
        connect(row, &QPushButton::clicked, &manager_, [this, picked] { manager_.attach(picked); });
        rows->addWidget(row);
    }
    // Keeps a short list together at the top instead of spreading its rows over the height.
    rows->addStretch(1);
    layout->addWidget(makePlainScrollArea(list, picker), 1);
    return picker;
}

QWidget *VazazPanelView::askView() {
    const Theme look = theme();
    auto *view = new QWidget(this);
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);
    layout->addWidget(panelLabel(QStringLiteral("What do you want to do here? Leave blank for a quick tour."), 11,
                                 look.color(ThemeColor::secondaryLabel), view));
    // Return and the button below both end in coachNow(), which takes no text: the question must
    // already be in the manager, and textChanged puts it there on each edit.
    auto *field = new QuestionField([this] { manager_.coachNow(); }, view);
    field->setObjectName(QStringLiteral("questionField"));
    field->setPlaceholderText(QStringLiteral("e.g. How do I export as PDF?"));
    // Filled before textChanged is connected, so restoring the text does not write it back to the
    // manager. This is also how a question survives a rebuild of the card.
    field->setPlainText(manager_.question());
    field->setFont(systemFont(12));
    field->setFrameShape(QFrame::NoFrame);
    // Measured after setFont(), because the height follows from the font: a line spacing of 15
    // gives 4 * 15 + 16 = 76.
    const int line = field->fontMetrics().lineSpacing();
    field->setFixedHeight(4 * line + 16);
    connect(field, &QPlainTextEdit::textChanged, &manager_,
            [this, field] { manager_.setQuestion(field->toPlainText()); });
    layout->addWidget(field);
    auto *coach = button(QStringLiteral("Coach me"), QStringLiteral("coachMe"), view, true, false, look);
    coach->setIcon(IconRegistry::icon(QStringLiteral("wand.and.stars"), QColor(Qt::white)));
    coach->setFont(systemFont(12, QFont::DemiBold));
    // Availability is part of the fingerprint, so once the manager signals that an engine has
    // turned up, the view is rebuilt with the button enabled and the warning gone.
    coach->setEnabled(manager_.engineAvailable());
    connect(coach, &QPushButton::clicked, &manager_, &VazazManager::coachNow);
    layout->addWidget(coach);
    if (!manager_.engineAvailable()) {
        auto *warning = panelLabel(QStringLiteral("No AI CLI installed. Set one up from the sidebar brain."), 9.5,
                                   look.color(ThemeColor::orange), view);
        warning->setObjectName(QStringLiteral("noAgentTool"));
        layout->addWidget(warning);
    }
    layout->addStretch(1);
    return view;
}

QWidget *VazazPanelView::workingView() {
    const Theme look = theme();
    auto *view = new QWidget(this);
    auto *layout = new QVBoxLayout(view);
    layout->setSpacing(12);
    layout->addStretch(1);
    layout->addWidget(new BusyIndicator(BusyIndicator::Size::large, QColor(), view), 0, Qt::AlignHCenter);
    // content() sends only capturing and coaching here, so the second text stands for coaching.
    // Going from one to the other changes the fingerprint and builds this view afresh, indicator
    // included.
    auto *status = panelLabel(manager_.phase().kind == PhaseKind::capturing ? QStringLiteral("Capturing window…")
                                                                            : QStringLiteral("Reading the screen…"),
                              11, look.color(ThemeColor::secondaryLabel), view);
    status->setAlignment(Qt::AlignHCenter);
    layout->addWidget(status);
    auto *cancel = button(QStringLiteral("Cancel"), QStringLiteral("cancelCoaching"), view, false, true, look);
    connect(cancel, &QPushButton::clicked, &manager_, &VazazManager::cancelCoaching);
    layout->addSpacing(4);
    layout->addWidget(cancel, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return view;
}

QWidget *VazazPanelView::tipsView() {
    const Theme look = theme();
    auto *view = new QWidget(this);
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);
    // Without a result the view still comes up, holding just the button to ask again.
    if (const auto &result = manager_.result()) {
        layout->addWidget(panelLabel(result->headline, 13, look.color(ThemeColor::label), view, QFont::Bold));
        auto *steps = new QVBoxLayout;
        steps->setSpacing(8);
        for (qsizetype i = 0; i < result->steps.size(); ++i) {
            auto *row = new QHBoxLayout;
            row->setSpacing(8);
            auto *number = panelLabel(QString::number(i + 1), 10, Qt::white, view, QFont::Bold, false);
            number->setObjectName(QStringLiteral("stepNumber"));
            number->setAlignment(Qt::AlignCenter);
            number->setFixedSize(17, 17);
            // The accent goes through nearestReadable() with white because the digit on the badge
            // is white. A radius of 8 is just under half of the 17 pixel side, which makes the
            // square look round.
            number->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;")
                                      .arg(nearestReadable(look.color(ThemeColor::accent), Qt::white).name()));
            row->addWidget(number, 0, Qt::AlignTop);
            row->addWidget(panelLabel(result->steps[i], 11.5, look.color(ThemeColor::label), view), 1);
            steps->addLayout(row);
        }
        layout->addLayout(steps);
        if (!result->actions.isEmpty()) {
            layout->addWidget(new HairlineDivider(faded(look.color(ThemeColor::separator), 0.4), view));
            layout->addWidget(panelLabel(QStringLiteral("Do it for me"), 10, look.color(ThemeColor::secondaryLabel),
                                         view, QFont::DemiBold));
            for (const ClickAction &action : result->actions) {
                auto *press = styled(new ActionButton(kindVerb(action.kind) + u' ' + action.label, view),
                                     QStringLiteral("actionButton"), true, false, look);
                press->setIcon(IconRegistry::icon(kindSymbol(action.kind), QColor(Qt::white)));
                press->setFont(systemFont(11, QFont::Medium));
                // The button's title may be cut, so the tooltip gives the label in full.
                press->setToolTip(plainToolTip(action.label));
                // The action is copied into the handler, so it does not depend on the result it
                // came from. The press hands it to requestAction(), and once the manager reports
                // it as pending, rebuild() lays the confirmation over these tips.
                connect(press, &QPushButton::clicked, &manager_, [this, action] { manager_.requestAction(action); });
                layout->addWidget(press);
            }
        }
        if (!result->tip.isEmpty()) {
            auto *tip = new QWidget(view);
            tip->setObjectName(QStringLiteral("tipBox"));
            // A plain QWidget paints no background by itself; with this on, Qt fills it with the
            // palette's Window colour set below.
            tip->setAutoFillBackground(true);
            QPalette palette = tip->palette();
            palette.setColor(QPalette::Window, faded(look.color(ThemeColor::yellow), 0.12));
            tip->setPalette(palette);
            auto *tipLayout = new QHBoxLayout(tip);
            tipLayout->setContentsMargins(8, 8, 8, 8);
            tipLayout->setSpacing(6);
            tipLayout->addWidget(symbolLabel(QStringLiteral("lightbulb.fill"), 10, look.color(ThemeColor::yellow), tip),
                                 0, Qt::AlignTop);
            tipLayout->addWidget(panelLabel(result->tip, 10.5, look.color(ThemeColor::secondaryLabel), tip), 1);
            layout->addWidget(tip);
        }
    }
    auto *again = button(QStringLiteral("Ask again"), QStringLiteral("askAgain"), view, false, false, look);
    again->setIcon(IconRegistry::icon(QStringLiteral("arrow.counterclockwise"), look));
    again->setFont(systemFont(11, QFont::Medium));
    connect(again, &QPushButton::clicked, &manager_, [this] {
        // The phase moves first: if the manager signals after each call, the first refresh already
        // shows the question view, whereas clearing the result first would build a tips view with
        // nothing in it. Target and question are not touched by this handler.
        manager_.setPhase({PhaseKind::ready, QString()});
        manager_.setResult(std::nullopt);
    });
    layout->addSpacing(2);
    layout->addWidget(again);
    layout->addStretch(1);
    // An answer can outgrow the panel's fixed height, so the whole view scrolls, its last button
    // included.
    return makePlainScrollArea(view, this);
}

QWidget *VazazPanelView::errorView(const QString &message) {
    const Theme look = theme();
    auto *view = new QWidget(this);
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);
    layout->addStretch(1);
    layout->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle"), 22, look.color(ThemeColor::orange), view),
                      0, Qt::AlignHCenter);
    auto *text = panelLabel(message, 11, look.color(ThemeColor::secondaryLabel), view);
    text->setObjectName(QStringLiteral("errorMessage"));
    text->setAlignment(Qt::AlignHCenter);
    layout->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto *back = button(QStringLiteral("Back"), QStringLiteral("back"), view, false, true, look);
    connect(back, &QPushButton::clicked, &manager_, [this] {
        // Reads the target at the moment of the click: with a window attached it returns to the
        // question, otherwise to the picker.
        manager_.setPhase({manager_.target() ? PhaseKind::ready : PhaseKind::pickingWindow, QString()});
    });
    buttons->addWidget(back);
    // Retrying repeats coachNow() with whatever question the manager holds. It is offered only
    // with a window attached; otherwise Back is the one way on.
    if (manager_.target()) {
        auto *retry = button(QStringLiteral("Try again"), QStringLiteral("tryAgain"), view, true, true, look);
        connect(retry, &QPushButton::clicked, &manager_, &VazazManager::coachNow);
        buttons->addWidget(retry);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);
    return view;
}

QWidget *VazazPanelView::confirmOverlay() {
    const Theme look = theme();
    // Call this only while an action is pending: the optional is dereferenced without a test here,
    // and rebuild() makes that test first.
    const ClickAction action = *manager_.pendingAction();
    auto *overlay = new QWidget(this);
    overlay->setObjectName(QStringLiteral("confirmOverlay"));
    // The filled background hides the card beneath, and because the overlay spans the panel, mouse
    // presses land on it instead of on the controls it covers.
    overlay->setAutoFillBackground(true);
    QPalette palette = overlay->palette();
    palette.setColor(QPalette::Window, look.color(ThemeColor::windowBackground));
    overlay->setPalette(palette);
    auto *layout = new QVBoxLayout(overlay);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    layout->addStretch(1);
    layout->addWidget(symbolLabel(kindSymbol(action.kind), 26, look.color(ThemeColor::orange), overlay), 0,
                      Qt::AlignHCenter);
    auto *question = panelLabel(QStringLiteral("Let Orvik ") + kindVerb(action.kind).toLower() + u'?', 13,
                                look.color(ThemeColor::label), overlay, QFont::DemiBold);
    question->setObjectName(QStringLiteral("confirmQuestion"));
    question->setAlignment(Qt::AlignHCenter);
    layout->addWidget(question);
    auto *label = panelLabel(u'"' + action.label + u'"', 12, look.color(ThemeColor::secondaryLabel), overlay);
    label->setObjectName(QStringLiteral("confirmLabel"));
    label->setAlignment(Qt::AlignHCenter);
    // At most two lines.
    label->setMaximumHeight(2 * label->fontMetrics().lineSpacing() + 2);
    // A click read off a screenshot is confirmed on the pixels it lands on,
    // beside the model's name for them; without them it cannot be confirmed.
    const bool byPosition = !action.axIndex;
    const std::optional<ClickPreview> &preview = manager_.pendingPreview();
    if (byPosition && preview) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        row->addStretch(1);
        auto *spot = new QLabel(overlay);
        spot->setObjectName(QStringLiteral("confirmSpot"));
        spot->setPixmap(confirmationSpotPixmap(*preview, look));
        spot->setFixedSize(preview->crop.size());
        row->addWidget(spot, 0, Qt::AlignVCenter);
        // Beside the crop the label reads from the left; the centring set above remains for the
        // branch where it stands on its own line.
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // 280 is the panel's width of 320 less the two margins of 20, and 10 is the row's spacing.
        // A crop 120 wide leaves 150 for the label.
        label->setMaximumWidth(280 - 10 - preview->crop.width());
        row->addWidget(label, 0, Qt::AlignVCenter);
        row->addStretch(1);
        layout->addLayout(row);
    } else {
        layout->addWidget(label);
    }
    // Gives the user the reason why the confirming button below is disabled.
    if (byPosition && !preview) {
        auto *unseen = panelLabel(
            QStringLiteral("Where this click lands can't be shown."), 9.5,
            nearestReadable(look.color(ThemeColor::orange), look.color(ThemeColor::windowBackground)), overlay);
        unseen->setObjectName(QStringLiteral("confirmSpotUnseen"));
        unseen->setAlignment(Qt::AlignHCenter);
        layout->addWidget(unseen);
    }
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    auto *cancel = button(QStringLiteral("Cancel"), QStringLiteral("confirmCancel"), overlay, false, false, look);
    // Clearing the pending action is what closes the overlay: the fingerprint changes, and
    // rebuild() makes no overlay without one.
    connect(cancel, &QPushButton::clicked, &manager_, [this] { manager_.setPendingAction(std::nullopt); });
    buttons->addWidget(cancel);
    auto *verb = button(kindVerb(action.kind), QStringLiteral("confirmVerb"), overlay, true, false, look);
    // An action with an axIndex needs only needsAccessibility() to be false; one without it needs
    // its preview as well. Both are in the fingerprint, so when either changes while the overlay
    // is up, the next signal rebuilds it with the button's state brought up to date.
    verb->setEnabled(!manager_.needsAccessibility() && (!byPosition || preview));
    connect(verb, &QPushButton::clicked, &manager_, &VazazManager::confirmPendingAction);
    buttons->addWidget(verb);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);
    return overlay;
}

} // namespace korvane
