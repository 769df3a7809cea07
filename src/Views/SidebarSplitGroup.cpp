/*
 * Draws the sessions shown in panes as a painted header above one painted row per session.
 * setMembers rebuilds the rows only when the list of ids changes, and both it and setTheme end in
 * refreshTitles, which pushes count, position, title, active state and theme into the header and
 * rows. Each of these compares the new state with its own and repaints only on a difference. A
 * session's title change reaches refreshTitles through titleChanges_. Clicks travel the other way,
 * from a row or the exit button out through the group's signals.
 */
#include "Views/SidebarSplitGroup.h"

#include "Services/Text.h"
#include "Views/ClickTracking.h"
#include "Views/CoalescedRefresh.h"
#include "Views/ColorOpacity.h"
#include "Views/IconRegistry.h"
#include "Views/PlainToolTip.h"
#include "Views/SidebarStyle.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvane {

namespace {

constexpr qreal kGroupCornerRadius = 9;

} // namespace

// "N Terminals" with the split tag, on the active fill while the group holds
// the active session.
class SplitGroupHeader : public QWidget {
public:
    // The button is the only widget in the layout. The stretch pushes it to the right edge and
    // leaves the left to paintEvent, which draws the symbol, the count and the tag by hand.
    explicit SplitGroupHeader(QWidget *parent) : QWidget(parent), exit_(new QToolButton(this)) {
        setFixedHeight(32);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 0, 10, 0);
        row->addStretch(1);
        row->addWidget(exit_);
        exit_->setAutoRaise(true);
        // A click on the button leaves the keyboard focus where it was.
        exit_->setFocusPolicy(Qt::NoFocus);
        exit_->setToolTip(tr("Exit split view"));
        exit_->setAccessibleName(tr("Exit split view"));
        exit_->setIconSize(QSize(10, 10));
        exit_->setFixedSize(18, 18);
        exit_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    }

    QToolButton *exitButton() const { return exit_; }
    QString text() const { return QString::number(count_) + tr(" Terminals"); }

    void setState(int count, bool active, const Theme &theme) {
        if (count == count_ && active == active_ && theme == theme_) {
            return;
        }
        count_ = count;
        active_ = active;
        theme_ = theme;
        // The icon is made in the theme's muted ink, so it has to be made again for a new theme.
        // The painted parts read theme_ each time they are drawn.
        exit_->setIcon(IconRegistry::icon(QStringLiteral("rectangle"), SidebarStyle(theme).muted));
        update();
    }

protected:
    // Here x runs from left to right. From the margin of 10, the symbol of 12 sits in the middle
    // of a box 18 wide, at 13. With a gap of 9 the title then starts at 37, and the tag 9 after
    // the title's measured end.
    void paintEvent(QPaintEvent *) override {
        const SidebarStyle style(theme_);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (active_) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), kGroupCornerRadius, kGroupCornerRadius);
            painter.fillPath(shape, style.activeFill);
        }
        int x = 10;
        const QColor symbolInk = active_ ? style.text : withOpacity(style.text, 0.75);
        const QRect symbol(x + 3, (height() - 12) / 2, 12, 12);
        painter.drawPixmap(symbol, IconRegistry::pixmap(QStringLiteral("rectangle.split.2x2.fill"), symbol.size(),
                                                        symbolInk, devicePixelRatioF()));
        x += 18 + 9;
        const QFont titleFont = SidebarStyle::font(12.5, QFont::DemiBold);
        painter.setFont(titleFont);
        painter.setPen(style.text);
        // Measured with the very font the title is drawn in, because the tag's position depends on
        // this width.
        const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(text());
        painter.drawText(QRect(x, 0, titleWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
        x += titleWidth + 9;

        const QFont tagFont = SidebarStyle::font(8.5, QFont::Bold);
        const QString tag = tr("split");
        const QFontMetrics tagMetrics(tagFont);
        // The capsule leaves 5 on either side of the tag and 1 above and below it: a tag 20 wide
        // gets a capsule 30 wide.
        const QRectF capsule(x, (height() - tagMetrics.height() - 2) / 2.0, tagMetrics.horizontalAdvance(tag) + 10,
                             tagMetrics.height() + 2);
        const QColor wash = withOpacity(style.text, 0.1);
        // The wash is passed as the plate the ink has to read on. If the result brings a plate of
        // its own, that is painted in place of the wash, so ink and ground must be taken from the
        // same result.
        const ReadableInk tagInk = SidebarStyle::readableOn(style.muted, theme_, {wash});
        painter.setPen(Qt::NoPen);
        painter.setBrush(tagInk.plate.value_or(wash));
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        painter.setFont(tagFont);
        painter.setPen(tagInk.ink);
        painter.drawText(capsule, Qt::AlignCenter, tag);
    }

private:
    QToolButton *exit_;
    // No real count is −1, so the first setState always gets past its comparison and gives the
    // button its icon, even for an inactive group in the default dark theme.
    int count_ = -1;
    bool active_ = false;
    Theme theme_{ColorScheme::dark};
};

// One pane's session: its pane number, a dot that is green for the active
// session, and its title.
class SplitMemberRow : public QWidget {
public:
    // The group is also the row's parent and destroys it, so the plain pointer to it stays valid
    // for as long as the row can receive events.
    SplitMemberRow(QUuid id, SidebarSplitGroup *group) : QWidget(group), id_(id), group_(group) {
        setFixedHeight(26);
        setCursor(Qt::PointingHandCursor);
    }

    const QUuid &id() const { return id_; }
    QString title() const { return title_; }

    void setState(int position, const QString &title, bool active, const Theme &theme) {
        if (position == position_ && title == title_ && active == active_ && theme == theme_) {
            return;
        }
        position_ = position;
        title_ = title;
        active_ = active;
        theme_ = theme;
        setToolTip(plainToolTip(title));
        update();
    }

protected:
    void mousePressEvent(QMouseEvent *event) override {
        click_.press(*event);
        // Accepting keeps the press from going on to the parent widget, and the release then comes
        // to this row.
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (click_.release(*event, rect())) {
            // The row emits the group's signal, since it declares none of its own.
            emit group_->memberSelected(id_);
        }
    }

    void paintEvent(QPaintEvent *) override {
        // The badge starts at 22 and is 14 wide, the dot follows at 43 and the title at 55. Each
        // step of x is the width of the part just drawn plus a gap of 7.
        const SidebarStyle style(theme_);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        int x = 22;
        const QRectF badge(x, (height() - 14) / 2.0, 14, 14);
        const QColor wash = withOpacity(style.text, 0.1);
        const ReadableInk numberInk = SidebarStyle::readableOn(style.muted, theme_, {wash});
        painter.setPen(Qt::NoPen);
        painter.setBrush(numberInk.plate.value_or(wash));
        painter.drawEllipse(badge);
        QFont numberFont = SidebarStyle::font(9, QFont::Bold);
        numberFont.setStyleHint(QFont::Monospace);
        painter.setFont(numberFont);
        painter.setPen(numberInk.ink);
        painter.drawText(badge, Qt::AlignCenter, QString::number(position_));
        x += 14 + 7;

        painter.setPen(Qt::NoPen);
        painter.setBrush(active_ ? theme_.color(ThemeColor::green) : withOpacity(style.text, 0.3));
        painter.drawEllipse(QRectF(x, (height() - 5) / 2.0, 5, 5));
        x += 5 + 7;

        const QFont titleFont = SidebarStyle::font(11.5, active_ ? QFont::DemiBold : QFont::Normal);
        painter.setFont(titleFont);
        painter.setPen(withOpacity(style.text, 0.9));
        // In a row 200 wide the title gets 200 − 10 − 55 = 135. Below a width of 65 the difference
        // would be negative, so it is held at 0.
        const QRect titleBox(x, 0, std::max(0, width() - 10 - x), height());
        painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QFontMetrics(titleFont).elidedText(title_, Qt::ElideRight, titleBox.width()));
    }

private:
    QUuid id_;
    SidebarSplitGroup *group_;
    // Positions passed in start at 1, so the first setState is never taken for a repeat.
    int position_ = 0;
    QString title_;
    bool active_ = false;
    ClickTracking click_;
    Theme theme_{ColorScheme::dark};
};

SidebarSplitGroup::SidebarSplitGroup(const Theme &theme, QWidget *parent)
    : QWidget(parent), theme_(theme), header_(new SplitGroupHeader(this)), layout_(new QVBoxLayout(this)),
      titleChanges_(new CoalescedRefresh([this] { refreshTitles(); }, this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(2);
    // The header is the layout's first item and setMembers only appends rows, which keeps it on
    // top.
    layout_->addWidget(header_);
    connect(header_->exitButton(), &QToolButton::clicked, this, &SidebarSplitGroup::exitSplitRequested);
}

SidebarSplitGroup::~SidebarSplitGroup() = default;

// The ids are compared in order, so going from A, B to B, A rebuilds the rows as well. When only
// activeID differs, the rows stay and refreshTitles alone updates them. No member may be null,
// since the id of each is read. qDeleteAll destroys the old rows at once, so this must not run
// inside a mouse event of one of them.
void SidebarSplitGroup::setMembers(const QList<TerminalViewModel *> &members, const QUuid &activeID) {
    QList<QUuid> ids;
    for (TerminalViewModel *member : members) {
        ids.append(member->id());
    }
    QList<QUuid> current;
    for (const SplitMemberRow *row : std::as_const(rows_)) {
        current.append(row->id());
    }
    activeID_ = activeID;
    if (ids != current) {
        // The receiver, titleChanges_, outlives the rows. Without this step a session that stays
        // in the group would be connected twice, and one that left would go on asking for
        // refreshes.
        for (const QMetaObject::Connection &watch : std::as_const(titleWatches_)) {
            disconnect(watch);
        }
        titleWatches_.clear();
        qDeleteAll(rows_);
        rows_.clear();
        members_.clear();
        for (TerminalViewModel *member : members) {
            members_.append(member);
            auto *row = new SplitMemberRow(member->id(), this);
            rows_.append(row);
            layout_->addWidget(row);
            // Shown now, not on the layout's next turn: the list measures the
            // group at once, and a row still hidden would count for nothing
            // and later be drawn over the header.
            row->setVisible(true);
            titleWatches_.append(
                connect(member, &TerminalViewModel::displayTitleChanged, titleChanges_, &CoalescedRefresh::request));
        }
    }
    refreshTitles();
}

void SidebarSplitGroup::setTheme(const Theme &theme) {
    theme_ = theme;
    refreshTitles();
}

// rows_ and members_ are filled together, so one index serves both. A session destroyed since then
// leaves a null QPointer, and its row shows an empty title until the next setMembers.
void SidebarSplitGroup::refreshTitles() {
    header_->setState(int(rows_.size()), isActiveInSplit(), theme_);
    for (int i = 0; i < rows_.size(); ++i) {
        const QString title = members_[i] ? text::withoutDirectionalControls(members_[i]->displayTitle()) : QString();
        rows_[i]->setState(i + 1, title, rows_[i]->id() == activeID_, theme_);
    }
}

QString SidebarSplitGroup::headerText() const {
    return header_->text();
}

// QList::value gives a null pointer for an index out of range, negative ones included, so
// rows_[index] is reached only for a row that exists. memberTitle and memberRow rely on the same.
QUuid SidebarSplitGroup::memberID(int index) const {
    return rows_.value(index) ? rows_[index]->id() : QUuid();
}

QString SidebarSplitGroup::memberTitle(int index) const {
    return rows_.value(index) ? rows_[index]->title() : QString();
}

QWidget *SidebarSplitGroup::memberRow(int index) const {
    return rows_.value(index);
}

QToolButton *SidebarSplitGroup::exitButton() const {
    return header_->exitButton();
}

// Judged by the rows and not by the store, so it is false while there are no rows.
bool SidebarSplitGroup::isActiveInSplit() const {
    return std::any_of(rows_.cbegin(), rows_.cend(),
                       [this](const SplitMemberRow *row) { return row->id() == activeID_; });
}

} // namespace korvane
