#include "Views/ArcSidebar.h"

#include "Models/BuiltScreens.h"
#include "Models/SessionStore.h"
#include "Services/DeviceManager.h"
#include "Services/KeyMap.h"
#include "Views/AFKControl.h"
#include "Views/IconRegistry.h"
#include "Views/OrvikWordmark.h"
#include "Views/PlainScrollArea.h"
#include "Views/SidebarBottomBar.h"
#include "Views/SidebarConnectorButton.h"
#include "Views/SidebarHover.h"
#include "Views/SidebarLauncherGrid.h"
#include "Views/SidebarShortcuts.h"
#include "Views/SidebarStyle.h"
#include "Views/SidebarTerminalList.h"
#include "Views/SplitLayoutPicker.h"
#include "Views/TabRowView.h"
#include "Views/WidgetColors.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvane {

namespace {

// A hairline across the sidebar between two sections.
class SectionDivider : public QWidget {
public:
    explicit SectionDivider(QWidget *parent) : QWidget(parent) { setFixedHeight(1 + 2 * 12); }
    void setColor(const QColor &color) {
        color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(QRect(14, 12, width() - 28, 1), color_);
    }

private:
    QColor color_;
};

// Fixes the height of a part of the column (and of the widgets a nested row
// holds) to what it asks for; the two lists are left as they are.
void keepNaturalHeight(QLayoutItem *item) {
    if (QWidget *widget = item->widget()) {
        if (qobject_cast<QAbstractScrollArea *>(widget) == nullptr &&
            qobject_cast<SidebarShortcuts *>(widget) == nullptr) {
            widget->setSizePolicy(widget->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        }
    } else if (QLayout *inner = item->layout()) {
        for (int i = 0; i < inner->count(); ++i) {
            keepNaturalHeight(inner->itemAt(i));
        }
    }
}

} // namespace

ArcSidebar::ArcSidebar(SessionStore &store, const Theme &theme, std::function<void()> collapse, bool hidesBrandMark,
                       QWidget *parent)
    : QWidget(parent), store_(store), theme_(theme), collapse_(std::move(collapse)),
      terminalList_(new SidebarTerminalList(store, theme, this)), hover_(new SidebarHover(this)) {
    setFixedWidth(kWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

    // In a window too short for every part at its natural height with the
    // lists at their smallest, the sidebar as a whole scrolls: nothing is
    // squeezed until it cuts its own texts.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(kTitlebarInset);
    column->addWidget(makeBrandRow(hidesBrandMark));
    afkControl_ = new AFKControl(store, theme, this);
    auto *supervisor = new QHBoxLayout;
    supervisor->setContentsMargins(12, 0, 12, 12);
    supervisor->addWidget(afkControl_);
    column->addLayout(supervisor);
    launcherGrid_ = new SidebarLauncherGrid(store, theme, this);
    auto *launchers = new QHBoxLayout;
    launchers->setContentsMargins(12, 0, 12, 12);
    launchers->addWidget(launcherGrid_);
    column->addLayout(launchers);
    column->addWidget(makeDivider());
    column->addWidget(makeTerminalsHeader());
    // The terminal list asks for the height of all its rows and never more.
    // Where even the shortcuts at their smallest leave it too little, it
    // gives way and scrolls rather than hide sessions and "New Terminal".
    auto *listHolder = new QWidget;
    auto *list = new QHBoxLayout(listHolder);
    list->setContentsMargins(10, 0, 10, 0);
    list->addWidget(terminalList_);
    terminalScroll_ = makePlainScrollArea(listHolder, this, kSmallestListHeight);
    terminalScroll_->setObjectName(QStringLiteral("terminalScroll"));
    terminalScroll_->setFocusPolicy(Qt::NoFocus);
    terminalScroll_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    keepRowsWhole(terminalScroll_, [this] {
        QList<QRect> rows = terminalList_->restingRows();
        for (QRect &row : rows) {
            row.translate(terminalList_->pos());
        }
        return rows;
    });
    column->addWidget(terminalScroll_);
    column->addWidget(makeDivider());
    // Only the shortcuts scroll: their list takes the height that is left.
    shortcuts_ = new SidebarShortcuts(store, *hover_, theme, this);
    column->addWidget(shortcuts_, 1);
    connectorButton_ = new SidebarConnectorButton(store, theme, this);
    connectorButton_->setVisible(BuiltScreens::contains(AppScreen::connector));
    auto *connectorRow = new QHBoxLayout;
    connectorRow->setContentsMargins(12, 0, 12, 6);
    connectorRow->addWidget(connectorButton_);
    column->addLayout(connectorRow);
    bottomBar_ = new SidebarBottomBar(store, theme, this);
    column->addWidget(bottomBar_);
    // Every part but the two lists keeps its natural height however short
    // the window: a squeezed card cuts its own texts.
    for (int i = 0; i < column->count(); ++i) {
        keepNaturalHeight(column->itemAt(i));
    }
    auto *whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    QScrollArea *scroll = makePlainScrollArea(content, this);
    scroll->setObjectName(QStringLiteral("sidebarScroll"));
    scroll->setFocusPolicy(Qt::NoFocus);
    // Where the whole sidebar scrolls, its parts are whole in sight or out
    // of it, as the rows of its lists are.
    keepRowsWhole(scroll, [column] {
        QList<QRect> parts;
        for (int i = 0; i < column->count(); ++i) {
            QLayoutItem *item = column->itemAt(i);
            if (item->spacerItem() == nullptr && !item->isEmpty()) {
                parts.append(item->geometry());
            }
        }
        return parts;
    });
    whole->addWidget(scroll);
    applyTheme();
    // A switch to a session far down a long list scrolls to its row; so does
    // the list growing or its room changing, once laid out.
    connect(&store_, &SessionStore::activeIDChanged, this,
            [this] { QTimer::singleShot(0, this, &ArcSidebar::revealActiveRow); });
    terminalList_->installEventFilter(this);
    terminalScroll_->installEventFilter(this);
}

bool ArcSidebar::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Resize && (watched == terminalList_ || watched == terminalScroll_)) {
        QTimer::singleShot(0, this, &ArcSidebar::revealActiveRow);
    }
    return QWidget::eventFilter(watched, event);
}

void ArcSidebar::revealActiveRow() {
    terminalList_->refreshNow();
    QWidget *row = terminalList_->rowFor(store_.activeID());
    if (row == nullptr || !row->isVisible()) {
        return;
    }
    terminalScroll_->ensureWidgetVisible(row, 0, 0);
}

void ArcSidebar::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The device list is fresh whenever the sidebar comes on screen; the
    // manager looks in the background.
    if (!event->spontaneous()) {
        store_.devices().refresh();
    }
}

QWidget *ArcSidebar::makeDivider() {
    auto *divider = new SectionDivider(this);
    dividers_.append(divider);
    return divider;
}

QWidget *ArcSidebar::brandMark() const {
    return brandMark_;
}

QWidget *ArcSidebar::makeBrandRow(bool hidesBrandMark) {
    auto *brand = new QWidget(this);
    auto *row = new QHBoxLayout(brand);
    row->setContentsMargins(14, 0, 14, 10);
    row->setSpacing(8);
    brandMark_ = new OrvikWordmark(kBrandMarkSize, QColor(), brand);
    if (hidesBrandMark) {
        // Drawn by the root layout over this place; here it only keeps it.
        auto *invisible = new QGraphicsOpacityEffect(brandMark_);
        invisible->setOpacity(0);
        brandMark_->setGraphicsEffect(invisible);
    }
    row->addWidget(brandMark_, 0, Qt::AlignVCenter);
    row->addStretch(1);

    hideButton_ = new QToolButton(brand);
    hideButton_->setToolTip(tr("Hide sidebar"));
    hideButton_->setAccessibleName(tr("Hide sidebar"));
    hideButton_->setAutoRaise(true);
    hideButton_->setCursor(Qt::PointingHandCursor);
    hideButton_->setFocusPolicy(Qt::NoFocus);
    hideButton_->setIconSize(QSize(16, 16));
    connect(hideButton_, &QToolButton::clicked, this, [this] {
        if (collapse_) {
            collapse_();
        }
    });
    row->addWidget(hideButton_, 0, Qt::AlignVCenter);
    return brand;
}

QWidget *ArcSidebar::makeTerminalsHeader() {
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    // Narrow insets at the end: the title and the buttons must all fit.
    row->setContentsMargins(16, 0, 8, 6);
    row->setSpacing(3);

    terminalsTitle_ = new QLabel(tr("TERMINALS"), header);
    terminalsTitle_->setObjectName(QStringLiteral("sidebarCaption"));
    QFont titleFont = SidebarStyle::font(9, QFont::Black);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    terminalsTitle_->setFont(titleFont);
    row->addWidget(terminalsTitle_);
    row->addStretch(1);
    row->addWidget(new SplitLayoutPicker(terminalList_->stageHub(), header));

    workspacesButton_ = new QToolButton(header);
    workspacesButton_->setObjectName(QStringLiteral("workspacesButton"));
    workspacesButton_->setToolTip(
        tr("Workspaces: save/restore all terminals (%1)").arg(KeyMap::shortcutText(AppCommand::workspaces)));
    workspacesButton_->setFocusPolicy(Qt::NoFocus);
    workspacesButton_->setVisible(BuiltScreens::contains(AppScreen::workspaces));
    connect(workspacesButton_, &QToolButton::clicked, this, [this] { store_.setWorkspacesVisible(true); });
    row->addWidget(workspacesButton_);

    // The badge names the key from the binding, as every shortcut hint does.
    switcherButton_ = new QToolButton(header);
    switcherButton_->setText(KeyMap::shortcutText(AppCommand::quickSwitcher));
    switcherButton_->setToolTip(tr("Quick switcher (%1)").arg(KeyMap::shortcutText(AppCommand::quickSwitcher)));
    switcherButton_->setFont(SidebarStyle::font(9, QFont::DemiBold));
    // Sidebar buttons are pointer targets: the keyboard stays with the terminal.
    switcherButton_->setFocusPolicy(Qt::NoFocus);
    switcherButton_->setVisible(BuiltScreens::contains(AppScreen::quickSwitcher));
    connect(switcherButton_, &QToolButton::clicked, this, [this] { store_.setSwitcherVisible(true); });
    row->addWidget(switcherButton_);
    return header;
}

void ArcSidebar::setTheme(const Theme &theme) {
    if (!(theme == theme_)) {
        theme_ = theme;
        applyTheme();
    }
}

void ArcSidebar::applyTheme() {
    const SidebarStyle style(theme_);
    for (QWidget *divider : std::as_const(dividers_)) {
        static_cast<SectionDivider *>(divider)->setColor(style.separator);
    }
    WidgetColors::setReadableInk(terminalsTitle_, style.mutedText);
    brandMark_->setColor(style.text);
    hideButton_->setIcon(IconRegistry::icon(QStringLiteral("sidebar.left"), style.muted));
    hideButton_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    workspacesButton_->setIcon(IconRegistry::icon(QStringLiteral("square.grid.2x2"), style.muted));
    workspacesButton_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));

    const ReadableInk keyInk = SidebarStyle::readableOn(style.muted, theme_, {style.separator});
    const QString plate = keyInk.plate.value_or(style.separator).name(QColor::HexArgb);
    const QString muted = keyInk.ink.name(QColor::HexArgb);
    switcherButton_->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 7px; padding: 1px 5px; background: %1; color: %2; }")
            .arg(plate, muted));
    terminalList_->setTheme(theme_);
    connectorButton_->setTheme(theme_);
    afkControl_->setTheme(theme_);
    launcherGrid_->setTheme(theme_);
    shortcuts_->setTheme(theme_);
    bottomBar_->setTheme(theme_);
}

} // namespace korvane
