/*
 * Shows the state of a supervised run as a card at the bottom of its slot: a one-line strip, or
 * the strip with a panel of figures and terminal rows below it. The widgets are built once, and
 * refresh() then fills them from the SessionStore, its AFKMode and the BrainConsole. Clicks change
 * only the store or the run, and the display follows from refresh() reading them back. Change
 * signals pass through a CoalescedRefresh, except for the countdown and for expanding, which act
 * directly. Colours that depend on the theme are registered with inks_, so a theme switch
 * recolours the existing widgets.
 */
#include "Views/SupervisorSheet.h"

#include "Models/BuiltScreens.h"
#include "Models/SessionStore.h"
#include "Models/TerminalViewModel.h"
#include "Services/BrainConsole.h"
#include "Views/CoalescedRefresh.h"
#include "Views/ColorOpacity.h"
#include "Views/ElidingLabel.h"
#include "Views/HairlineDivider.h"
#include "Views/IconRegistry.h"
#include "Views/PlainScrollArea.h"
#include "Views/PlainSymbolButton.h"
#include "Views/ReadableColour.h"
#include "Views/RunningBorder.h"
#include "Views/RunningDot.h"
#include "Views/SheetMetricsGrid.h"
#include "Views/SheetTerminalRow.h"
#include "Views/StatusSheetColors.h"
#include "Views/SymbolLabel.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvane {

using StatusSheetColors::accentGreen;
using WidgetColors::label;

namespace {

// SheetCard picks between the two by its state. The collapsed radius is also given to the running
// border, which lies over the card and has to follow the same corner.
constexpr int kCollapsedRadius = 12;
constexpr int kExpandedRadius = 16;

// The card under the strip and the panel: the material with a faint green
// over it; while expanded, a still green edge whose strength says whether the
// run needs the user. With no live blur behind the material, the window
// colour goes under it, or the terminals' text would show through the
// sheet's own.
class SheetCard : public QWidget {
public:
    SheetCard(const Theme &theme, QWidget *parent) : QWidget(parent), theme_(theme) {
        setAttribute(Qt::WA_NoSystemBackground);
    }

    void setTheme(const Theme &theme) {
        theme_ = theme;
        update();
    }

    // Called on every refresh, so it repaints only when one of the two flags changes.
    void setLook(bool expanded, bool blocked) {
        if (expanded != expanded_ || blocked != blocked_) {
            expanded_ = expanded;
            blocked_ = blocked;
            update();
        }
    }
    // Answers for the present blocked state even while collapsed, when paintEvent() draws no such
    // edge.
    double edgeOpacity() const { return blocked_ ? 0.6 : 0.3; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal radius = expanded_ ? kExpandedRadius : kCollapsedRadius;
        const QRectF area(rect());
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme_.color(ThemeColor::windowBackground));
        painter.drawRoundedRect(area, radius, radius);
        painter.setBrush(theme_.color(ThemeColor::ultraThinMaterial));
        painter.drawRoundedRect(area, radius, radius);
        painter.setBrush(withOpacity(accentGreen(), 0.06));
        painter.drawRoundedRect(area, radius, radius);
        if (expanded_) {
            painter.setPen(QPen(withOpacity(accentGreen(), edgeOpacity()), 1));
            painter.setBrush(Qt::NoBrush);
            // The half-pixel inset keeps the one-pixel edge inside the widget, and the radius
            // shrinks by as much so that the edge stays parallel to the fill's corner.
            painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
        }
    }

private:
    Theme theme_;
    bool expanded_ = false;
    bool blocked_ = false;
};

// The strip: a press and release inside it, away from its buttons (which
// take their own clicks), is a tap.
class TapStrip : public QWidget {
public:
    TapStrip(std::function<void()> onTap, QWidget *parent) : QWidget(parent), onTap_(std::move(onTap)) {
        setObjectName(QStringLiteral("sheetStrip"));
        setFixedHeight(SupervisorSheet::kStripHeight);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Accepting the press makes the strip the receiver of the matching release, even when the
    // pointer has left it by then.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        event->accept();
        // A release outside the strip does nothing, so a press can be called off by dragging away.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            onTap_();
        }
    }

private:
    std::function<void()> onTap_;
};

// The thin upright rule between the strip's segments.
class StripDivider : public QWidget {
public:
    StripDivider(const QColor &color, QWidget *parent) : QWidget(parent), color_(color) { setFixedSize(1, 14); }

    void setColor(const QColor &color) {
        color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), color_); }

private:
    QColor color_;
};

// The digest switch: a symbol and a word on a small rounded plate, green on
// a green wash while the terminals are live, white on green while the
// digests show.
class SummarySwitch : public QAbstractButton {
public:
    explicit SummarySwitch(QWidget *parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("summarySwitch"));
        setFont(UIFont::system(11, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setDigestsShown(false);
    }

    void setDigestsShown(bool shown) {
        // The text is empty only during the constructor's call. Without that test the call would
        // return early, since false is already the default, and the button would have no title,
        // tooltip or accessible name.
        if (shown == shown_ && !text().isEmpty()) {
            return;
        }
        shown_ = shown;
        setText(shown ? QStringLiteral("Live view") : QStringLiteral("Summary"));
        setToolTip(shown ? QStringLiteral("Return to live terminal output")
                         : QStringLiteral("Show a digest for every supervised terminal"));
        setAccessibleName(shown ? QStringLiteral("Show live terminals") : QStringLiteral("Show terminal summaries"));
        // The two titles differ in width, and the size policy is Fixed, so the layout has to ask
        // for the new hint.
        updateGeometry();
        update();
    }

    QSize sizeHint() const override {
        const int symbol = SymbolLabel::pixelSize(10);
        // Left padding, symbol, gap, title, right padding. paintEvent() repeats the 8 and the 5 to
        // place the symbol and the title, so the numbers must change together.
        return {8 + symbol + 5 + fontMetrics().horizontalAdvance(text()) + 8, 26};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor green = accentGreen();
        const QColor ink = shown_ ? QColor(Qt::white) : green;
        painter.setPen(Qt::NoPen);
        // On, the green's nearest shade its white title reads on.
        painter.setBrush(shown_ ? nearestReadable(green, ink) : withOpacity(green, 0.14));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
        const int symbol = SymbolLabel::pixelSize(10);
        const QString name = shown_ ? QStringLiteral("rectangle.grid.2x2.fill") : QStringLiteral("rectangle.grid.2x2");
        painter.drawPixmap(QPoint(8, (height() - symbol) / 2),
                           IconRegistry::pixmap(name, QSize(symbol, symbol), ink, devicePixelRatioF()));
        painter.setPen(ink);
        painter.setFont(font());
        // The rectangle is as wide as the whole button and so runs past its right edge; with left
        // alignment this does not move the title.
        painter.drawText(QRect(8 + symbol + 5, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    bool shown_ = false;
};

// The round expand button: a chevron on a green wash, pointing up while the
// sheet is collapsed and down while it is expanded.
class ExpandButton : public QAbstractButton {
public:
    explicit ExpandButton(QWidget *parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("expandButton"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        // The symbol's size plus 6 on each side. Equal width and height make the painted ellipse a
        // circle.
        const int edge = SymbolLabel::pixelSize(11) + 12;
        setFixedSize(edge, edge);
        setExpanded(false);
    }

    void setExpanded(bool expanded) {
        expanded_ = expanded;
        setToolTip(expanded ? QStringLiteral("Collapse") : QStringLiteral("Show what the supervisor is doing"));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(accentGreen(), 0.14));
        painter.drawEllipse(QRectF(rect()));
        const int symbol = SymbolLabel::pixelSize(11);
        // With the origin at the centre, the half turn spins the chevron in place; about the
        // corner it would swing it out of the button.
        painter.translate(width() / 2.0, height() / 2.0);
        if (expanded_) {
            painter.rotate(180);
        }
        painter.drawPixmap(QPointF(-symbol / 2.0, -symbol / 2.0),
                           IconRegistry::pixmap(QStringLiteral("chevron.up"), QSize(symbol, symbol), accentGreen(),
                                                devicePixelRatioF()));
    }

private:
    bool expanded_ = false;
};

// Lays `widgets` side by side with `spacing`, centred upright.
QWidget *segment(int spacing, std::initializer_list<QWidget *> widgets, QWidget *parent) {
    auto *holder = new QWidget(parent);
    // This covers the holder's children too, so a press on a figure reaches the strip and counts
    // as a tap.
    holder->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The figures keep their room; the banner and the status line give way.
    holder->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    for (QWidget *widget : widgets) {
        // The strip's labels and symbols are created without a parent; from here on the holder
        // owns them.
        widget->setParent(holder);
        row->addWidget(widget, 0, Qt::AlignVCenter);
    }
    return holder;
}

// Text in the sheet's primary or muted ink, at an opacity.
void inkPrimary(ThemeInks &inks, QWidget *widget, const Theme &theme, double opacity = 1) {
    // The registered function gets the theme as an argument and captures only the widget and the
    // opacity, so a later repaint of the inks uses the new theme, not the one at creation.
    inks.add(widget, theme, [widget, opacity](const Theme &now) {
        WidgetColors::setInk(widget, withOpacity(StatusSheetColors::primaryInk(now), opacity));
    });
}
void inkMuted(ThemeInks &inks, QWidget *widget, const Theme &theme) {
    inks.add(widget, theme,
             [widget](const Theme &now) { WidgetColors::setInk(widget, StatusSheetColors::mutedInk(now)); });
}

} // namespace

SupervisorSheet::SupervisorSheet(SessionStore &store, BrainConsole &console, const Theme &theme, QWidget *parent)
    : QWidget(parent), store_(store), console_(console), theme_(theme),
      refresher_(new CoalescedRefresh([this] { refresh(); }, this)) {
    setObjectName(QStringLiteral("supervisorSheet"));
    setAttribute(Qt::WA_NoSystemBackground);
    // Every change of the hub (its terminals' output included), of the run
    // and of the call log is one request; they are folded into few refreshes.
    connect(&store_, &SessionStore::changed, refresher_, &CoalescedRefresh::request);
    // AFKMode belongs to the store but has signals of its own, so it needs a connection beside the
    // store's.
    connect(&store_.afk(), &AFKMode::changed, refresher_, &CoalescedRefresh::request);
    connect(&console_, &BrainConsole::callsChanged, refresher_, &CoalescedRefresh::request);
    connect(&console_, &BrainConsole::runningCountChanged, refresher_, &CoalescedRefresh::request);
    // A tick of the countdown rewrites one label and leaves the rest of the sheet alone.
    connect(&store_.afk(), &AFKMode::remainingChanged, this, &SupervisorSheet::refreshCountdown);
    // Expanding or collapsing shows at once.
    connect(&store_, &SessionStore::supervisorSheetExpandedChanged, this, [this] {
        // placeCard() has to run here because the expanded state changes the card's rectangle even
        // when the sheet itself is not resized.
        placeCard();
        refresh();
    });
    // The widgets must exist before the first refresh(), which uses their pointers without
    // checking them.
    build();
    refresh();
}

SupervisorSheet::~SupervisorSheet() = default;

void SupervisorSheet::setTheme(const Theme &theme) {
    if (theme == theme_) {
        return;
    }
    theme_ = theme;
    // In place: the rows keep where they are scrolled.
    inks_.repaint(theme_);
    // card_ is held as a plain widget because SheetCard is local to this source. The cast relies
    // on build() being where card_ is set, always to a SheetCard; the switch and the expand button
    // are cast in refresh() on the same terms.
    static_cast<SheetCard *>(card_)->setTheme(theme_);
    metrics_->setTheme(theme_);
    allocation_->setTheme(theme_);
    for (SheetTerminalRow *row : rowWidgets_) {
        row->setTheme(theme_);
    }
    // The red of a blocked run comes from the theme and is applied in refresh(), not through
    // inks_, so the dot and the border need this call to change.
    refresh();
}

// The card holds strip, divider and body in one column, with the body taking the height that is
// left. The running border is the card's sibling, not its child, so that it can lie over the whole
// of it.
void SupervisorSheet::build() {
    auto *card = new SheetCard(theme_, this);
    card_ = card;
    auto *column = new QVBoxLayout(card_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    strip_ = buildStrip(card_);
    column->addWidget(strip_);
    auto *bodyDivider = new HairlineDivider(QColor(), card_);
    inks_.add(bodyDivider, theme_, [bodyDivider](const Theme &now) {
        bodyDivider->setColor(withOpacity(StatusSheetColors::primaryInk(now), 0.1));
    });
    bodyDivider_ = bodyDivider;
    column->addWidget(bodyDivider_);
    body_ = buildBody(card_);
    column->addWidget(body_, 1);
    border_ = new RunningBorder(kCollapsedRadius, accentGreen(), this);
    border_->setObjectName(QStringLiteral("runningBorder"));
    border_->raise();
    card_->show();
    // Comes last because it sets the geometry of both the card and the border.
    placeCard();
}

// Builds the row from left to right: the figures with their dividers, then the banner or the
// status line, then the buttons. The texts set here are placeholders until refresh() replaces
// them.
QWidget *SupervisorSheet::buildStrip(QWidget *parent) {
    auto *strip = new TapStrip([this] { toggleExpanded(); }, parent);
    const auto rule = [this, strip] {
        auto *divider = new StripDivider(QColor(), strip);
        inks_.add(divider, theme_, [divider](const Theme &now) {
            divider->setColor(withOpacity(StatusSheetColors::primaryInk(now), 0.14));
        });
        return divider;
    };
    const auto mutedSymbol = [this](const QString &name, qreal size, QWidget *parent) {
        auto *symbol = new SymbolLabel(name, size, QColor(), parent);
        inks_.add(symbol, theme_, [symbol](const Theme &now) { symbol->setTint(StatusSheetColors::mutedInk(now)); });
        return symbol;
    };
    const auto mutedButton = [this](const QString &name, qreal size, const QString &help, QWidget *parent) {
        auto *button = new PlainSymbolButton(name, size, QColor(), help, parent);
        inks_.add(button, theme_, [button](const Theme &now) {
            // The button's own symbol and tooltip are passed back in, so that only the tint
            // changes.
            button->setSymbol(button->symbol(), StatusSheetColors::mutedInk(now), button->toolTip());
        });
        return button;
    };
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(10);

    statusDot_ = new RunningDot(accentGreen());
    statusDot_->setObjectName(QStringLiteral("statusDot"));
    statusLabel_ = label(QStringLiteral("Running"), UIFont::system(12, QFont::DemiBold), QColor(), nullptr);
    statusLabel_->setObjectName(QStringLiteral("statusLabel"));
    inkPrimary(inks_, statusLabel_, theme_);
    row->addWidget(segment(7, {statusDot_, statusLabel_}, strip));
    row->addWidget(rule());

    remaining_ = label(QStringLiteral("0:00"), UIFont::system(12, QFont::DemiBold), QColor(), nullptr);
    remaining_->setObjectName(QStringLiteral("remainingLabel"));
    inkPrimary(inks_, remaining_, theme_, 0.9);
    row->addWidget(segment(4, {mutedSymbol(QStringLiteral("timer"), 10, nullptr), remaining_}, strip));
    row->addWidget(rule());

    terminals_ = label(terminalsText(1), UIFont::system(12), QColor(), nullptr);
    terminals_->setObjectName(QStringLiteral("terminalsLabel"));
    inkMuted(inks_, terminals_, theme_);
    done_ = inks_.inked(QString(), UIFont::system(11, QFont::DemiBold), theme_, ThemeColor::green, nullptr);
    done_->setObjectName(QStringLiteral("doneLabel"));
    row->addWidget(
        segment(5, {new SymbolLabel(QStringLiteral("terminal.fill"), 10, accentGreen()), terminals_, done_}, strip));

    // Parts the figures from the banner or status line. Both of those are hidden while the sheet
    // is expanded, so refresh() hides this divider with them.
    collapsedDivider_ = rule();
    row->addWidget(collapsedDivider_);

    // Shares its place with statusLine_ below: refresh() shows the banner until it is dismissed
    // and the status line afterwards.
    banner_ = new QWidget(strip);
    banner_->setObjectName(QStringLiteral("takeOverBanner"));
    banner_->setMaximumWidth(400);
    banner_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *bannerRow = new QHBoxLayout(banner_);
    bannerRow->setContentsMargins(0, 0, 0, 0);
    bannerRow->setSpacing(6);
    bannerRow->addWidget(new SymbolLabel(QStringLiteral("hand.raised.fill"), 9, accentGreen(), banner_));
    ElidingLabel *bannerText =
        ElidingLabel::line(QStringLiteral("You can take over anytime. The brain will wait until you finish."),
                           UIFont::system(11, QFont::Medium), QColor(), banner_);
    bannerText->setObjectName(QStringLiteral("bannerText"));
    inkPrimary(inks_, bannerText, theme_, 0.85);
    bannerText->setMinimumScale(0.9);
    // Lets a press on the text through, so that it still toggles the sheet.
    bannerText->setAttribute(Qt::WA_TransparentForMouseEvents);
    bannerRow->addWidget(bannerText, 1);
    QAbstractButton *dismiss = mutedButton(QStringLiteral("xmark"), 8, QStringLiteral("Dismiss"), banner_);
    dismiss->setObjectName(QStringLiteral("dismissBanner"));
    dismiss->setFocusPolicy(Qt::NoFocus);
    // The click only sets the flag on AFKMode; swapping the banner for the status line is left to
    // refresh().
    connect(dismiss, &QAbstractButton::clicked, this, [this] { store_.afk().setBannerDismissed(true); });
    dismissBanner_ = dismiss;
    bannerRow->addWidget(dismiss);
    row->addWidget(banner_, 1);

    statusLine_ = ElidingLabel::line(QString(), UIFont::system(11), QColor(), strip);
    statusLine_->setObjectName(QStringLiteral("statusLine"));
    inkMuted(inks_, statusLine_, theme_);
    statusLine_->setMaximumWidth(360);
    statusLine_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(statusLine_, 1);

    row->addSpacing(8);
    // Takes up the width that the banner or the status line does not use, which keeps the buttons
    // at the right end, also when both are hidden.
    row->addStretch(0);

    auto *summary = new SummarySwitch(strip);
    // The switch does not flip itself. The store holds the choice, and refresh() copies
    // summaryVisible() back into the button.
    connect(summary, &QAbstractButton::clicked, this, [this] { store_.toggleRunSummary(); });
    // Out of sight until the per-terminal digest cards it turns on exist;
    // made and wired all the same.
    summary->setVisible(BuiltScreens::contains(AppScreen::runSummaries));
    summarySwitch_ = summary;
    row->addWidget(summary);

    QAbstractButton *stop = mutedButton(QStringLiteral("stop.fill"), 10, QStringLiteral("Stop supervising"), strip);
    stop->setObjectName(QStringLiteral("stopButton"));
    stop->setFocusPolicy(Qt::NoFocus);
    connect(stop, &QAbstractButton::clicked, this, [this] { store_.stopAFK(QStringLiteral("Stopped")); });
    stopButton_ = stop;
    row->addWidget(stop);

    auto *expand = new ExpandButton(strip);
    // The button takes its own click, so the strip's tap does not fire as well and undo the
    // toggle.
    connect(expand, &QAbstractButton::clicked, this, [this] { toggleExpanded(); });
    expandButton_ = expand;
    row->addWidget(expand);
    return strip;
}

// Stacks the figures, the allocation panel, a header line and the scrolling terminal rows. Only
// the rows stretch, so they get the height the others leave. The rows themselves are made in
// refreshExpanded().
QWidget *SupervisorSheet::buildBody(QWidget *parent) {
    auto *body = new QWidget(parent);
    body->setObjectName(QStringLiteral("expandedBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);
    metrics_ = new SheetMetricsGrid(theme_, body);
    column->addWidget(metrics_);
    allocation_ = new ModelAllocationPanel(theme_, body);
    column->addWidget(allocation_);

    auto *actions = new QWidget(body);
    actions->setObjectName(QStringLiteral("actionsHeader"));
    auto *actionsRow = new QHBoxLayout(actions);
    actionsRow->setContentsMargins(0, 0, 0, 0);
    actionsRow->setSpacing(6);
    QLabel *did = label(QStringLiteral("What the supervisor did"), UIFont::system(12, QFont::Bold), QColor(), actions);
    inkPrimary(inks_, did, theme_);
    actionsRow->addWidget(did);
    passLabel_ = label(QString(), UIFont::system(11, QFont::Medium), QColor(), actions);
    passLabel_->setObjectName(QStringLiteral("passLabel"));
    inkMuted(inks_, passLabel_, theme_);
    actionsRow->addWidget(passLabel_);
    actionsRow->addStretch(1);
    actionsStatus_ = ElidingLabel::line(QString(), UIFont::system(11), QColor(), actions);
    actionsStatus_->setObjectName(QStringLiteral("actionsStatus"));
    inkMuted(inks_, actionsStatus_, theme_);
    actionsStatus_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    actionsStatus_->setMaximumWidth(360);
    actionsStatus_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    actionsRow->addWidget(actionsStatus_, 1);
    column->addWidget(actions);

    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("terminalRows"));
    rows_ = new QVBoxLayout(list);
    rows_->setContentsMargins(0, 0, 0, 6);
    rows_->setSpacing(8);
    // This stretch must stay the last item: refreshExpanded() inserts new rows just before it by
    // counting items.
    rows_->addStretch(1);
    column->addWidget(makePlainScrollArea(list, body), 1);
    return body;
}

// In a sheet 800 wide the collapsed card starts at 12 and is 776 wide; the expanded one starts at
// 10, is 780 wide and reaches up to the top. The widths and the expanded height stop at 0 in a
// slot smaller than the insets.
QRect SupervisorSheet::cardGeometry() const {
    if (store_.supervisorSheetExpanded()) {
        return QRect(10, 0, std::max(0, width() - 20), std::max(0, height() - kBottomInset));
    }
    // The strip keeps its height and its inset; a slot too short for both
    // loses the card's top.
    return QRect(12, height() - kBottomInset - kStripHeight, std::max(0, width() - 24), kStripHeight);
}

// Has to run whenever the sheet's size or its expanded state changes, as card, border and mask
// must agree on one rectangle. With a stale mask, part of the card would be cut off and deaf to
// clicks.
void SupervisorSheet::placeCard() {
    const QRect card = cardGeometry();
    card_->setGeometry(card);
    border_->setGeometry(card);
    // Outside the card the sheet lets clicks through to the stage below.
    setMask(QRegion(card));
}

void SupervisorSheet::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeCard();
}

// Only the store's flag is flipped here. The card moves when the store answers with
// supervisorSheetExpandedChanged, so a change made elsewhere takes the same path.
void SupervisorSheet::toggleExpanded() {
    store_.setSupervisorSheetExpanded(!store_.supervisorSheetExpanded());
}

// Rewrites every changing part of the strip from the present state, keeping no record of what was
// shown before, so it can be called at any time after build(). One blocked terminal is enough to
// turn the status to "Needs you" and red.
void SupervisorSheet::refresh() {
    const AFKMode &afk = store_.afk();
    const bool expanded = store_.supervisorSheetExpanded();
    const bool blocked = blockedCount(afk) > 0;
    const QColor status = blocked ? theme_.color(ThemeColor::red) : accentGreen();

    statusDot_->setColor(status);
    statusLabel_->setText(blocked ? QStringLiteral("Needs you") : QStringLiteral("Running"));
    terminals_->setText(terminalsText(termCount(afk)));
    const int done = doneCount(afk);
    done_->setText(QStringLiteral("\u00B7 ") + QString::number(done) + QStringLiteral(" done"));
    // A count of 0 is hidden instead of reading "0 done".
    done_->setVisible(done >= 1);
    collapsedDivider_->setVisible(!expanded);
    // While collapsed, exactly one of the banner and the status line is shown; while expanded,
    // neither, since the panel's header carries the status text.
    banner_->setVisible(!expanded && !afk.bannerDismissed());
    statusLine_->setFullText(afk.status());
    statusLine_->setVisible(!expanded && afk.bannerDismissed());
    static_cast<SummarySwitch *>(summarySwitch_)->setDigestsShown(afk.summaryVisible());
    static_cast<ExpandButton *>(expandButton_)->setExpanded(expanded);

    static_cast<SheetCard *>(card_)->setLook(expanded, blocked);
    border_->setColor(status);
    // The running border marks the collapsed card only; when expanded, SheetCard draws its still
    // edge instead.
    border_->setVisible(!expanded);
    bodyDivider_->setVisible(expanded);
    body_->setVisible(expanded);
    refreshCountdown();
    // The panel is not kept up to date while hidden. Expanding triggers a refresh() of its own,
    // which fills it then.
    if (expanded) {
        refreshExpanded();
    }
    // Sent last, when the strip and, if expanded, the panel already show the new state.
    emit refreshed();
}

void SupervisorSheet::refreshCountdown() {
    // Takes the time from the store, so the countdown follows the same clock as the store and not
    // one read here.
    remaining_->setText(remainingText(store_.afk().endsAt(), store_.now()));
}

// Fills the panel and matches the number of row widgets to the number of states. Existing rows are
// reused by position, so updates do not rebuild the list.
void SupervisorSheet::refreshExpanded() {
    const AFKMode &afk = store_.afk();
    const qint64 running = console_.runningCount();
    metrics_->setFigures({costText(console_.totalCost()), compactTokens(console_.totalTokens()),
                          QString::number(console_.calls().size()), QString::number(running), running > 0});
    const QList<AllocationRow> allocation = allocationRows();
    allocation_->setRows(allocation);
    // An empty panel is hidden, so it takes no room in the column.
    allocation_->setVisible(!allocation.isEmpty());
    passLabel_->setText(QStringLiteral("\u00B7 pass ") + QString::number(afk.passCount()));
    actionsStatus_->setFullText(afk.status());

    const QList<StateEntry> entries = orderedStates();
    // Surplus rows go from the end: with 5 rows and 3 entries, the last two are removed and the
    // first three are refilled below.
    while (rowWidgets_.size() > size_t(entries.size())) {
        SheetTerminalRow *row = rowWidgets_.back();
        rowWidgets_.pop_back();
        rows_->removeWidget(row);
        // Deletion waits for the event loop, in case the call came from within the row itself.
        // Until then the row is out of the layout but still a child of the list, so it is hidden
        // or it would linger at its old place.
        row->deleteLater();
        row->hide();
    }
    while (rowWidgets_.size() < size_t(entries.size())) {
        auto *row = new SheetTerminalRow(theme_);
        // Before the stretch that keeps the rows at the top.
        rows_->insertWidget(rows_->count() - 1, row);
        rowWidgets_.push_back(row);
    }
    // A row may now stand for another terminal than before, so each one gets both its state and
    // its model anew.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const StateEntry &entry = entries[i];
        // Stays empty when no session has the entry's id, which also clears a model the reused row
        // showed earlier.
        std::optional<QString> model;
        for (const TerminalViewModel *session : store_.sessions()) {
            if (session->id() == entry.first) {
                model = session->runningModelLabel();
                break;
            }
        }
        rowWidgets_[size_t(i)]->setState(entry.second, model);
    }
}

// The list is a copy, but the pointers are the live rows. A later refresh may delete some of them,
// so they should not be kept.
QList<SheetTerminalRow *> SupervisorSheet::terminalRows() const {
    return QList<SheetTerminalRow *>(rowWidgets_.begin(), rowWidgets_.end());
}

double SupervisorSheet::expandedEdgeOpacity() const {
    return static_cast<SheetCard *>(card_)->edgeOpacity();
}

} // namespace korvane
