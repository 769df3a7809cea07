#include "Views/QuickSwitcher.h"

#include "Models/SessionMatcher.h"
#include "Models/SessionStore.h"
#include "Services/JsonSupport.h"
#include "Services/KeyMap.h"
#include "Views/CoalescedRefresh.h"
#include "Views/ColorOpacity.h"
#include "Views/ElidingLabel.h"
#include "Views/HairlineDivider.h"
#include "Views/MaterialPanel.h"
#include "Views/PlainScrollArea.h"
#include "Views/PlainSearchField.h"
#include "Views/RetireWidget.h"
#include "Views/RowButton.h"
#include "Views/SymbolLabel.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace korvane {

namespace {

using WidgetColors::label;

} // namespace

QuickSwitcher::QuickSwitcher(SessionStore &store, const Theme &theme, QWidget *parent)
    : QWidget(parent), store_(store), theme_(theme), coalesced_(new CoalescedRefresh([this] { refresh(); }, this)) {
    setObjectName(QStringLiteral("quickSwitcher"));
    connect(&store_, &SessionStore::changed, coalesced_, &CoalescedRefresh::request);
    build();
    refresh();
}

QuickSwitcher::~QuickSwitcher() = default;

QString QuickSwitcher::modeSymbol(AppMode mode) {
    switch (mode) {
    case AppMode::infinity:
        return QStringLiteral("infinity");
    case AppMode::goal:
        return QStringLiteral("target");
    case AppMode::web:
        return QStringLiteral("globe");
    case AppMode::device:
        return QStringLiteral("iphone");
    }
    return {};
}

QString QuickSwitcher::subtitle(const TerminalViewModel &session) {
    if (session.mode() == AppMode::goal && !session.goal().isEmpty()) {
        return QStringLiteral("Goal: ") + session.goal();
    }
    return rawValue(session.mode()) + QStringLiteral(" mode");
}

QList<TerminalViewModel *> QuickSwitcher::listedSessions() const {
    QList<TerminalViewModel *> listed;
    for (TerminalViewModel *session : store_.sessions()) {
        if (SessionMatcher::matches(query_, session->title(), session->goal(), rawValue(session->mode()))) {
            listed.append(session);
        }
    }
    return listed;
}

QStringList QuickSwitcher::rowIDs() const {
    QStringList ids;
    for (const TerminalViewModel *session : listedSessions()) {
        ids.append(json::uuidText(session->id()));
    }
    ids.append(QStringLiteral("new"));
    return ids;
}

void QuickSwitcher::choose(int row) {
    const QList<TerminalViewModel *> listed = listedSessions();
    if (row < 0 || row > listed.size()) {
        return;
    }
    if (row == listed.size()) {
        store_.newSession();
    } else {
        store_.pick(listed.at(row)->id());
    }
}

void QuickSwitcher::chooseSelected() {
    choose(selection_);
}

void QuickSwitcher::move(int step) {
    const int count = int(listedSessions().size()) + 1;
    const int clamped = std::clamp(selection_, 0, count - 1);
    selection_ = (clamped + step + count) % count;
    paintSelection();
}

void QuickSwitcher::setQuery(const QString &query) {
    query_ = query;
    selection_ = 0;
    refresh();
}

void QuickSwitcher::setTheme(const Theme &theme) {
    if (theme == theme_) {
        return;
    }
    theme_ = theme;
    qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    delete layout();
    rows_.clear();
    build();
    refresh();
    update();
}

void QuickSwitcher::build() {
    setPalette(theme_.palette());
    const QColor secondary = theme_.color(ThemeColor::secondaryLabel);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, kTopInset, 0, 0);
    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("switcherPanel"));
    panel_->setFixedWidth(kPanelWidth);
    outer->addWidget(panel_, 0, Qt::AlignCenter);

    auto *column = new QVBoxLayout(panel_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 14, 16, 14);
    searchRow->setSpacing(10);
    searchRow->addWidget(new SymbolLabel(QStringLiteral("magnifyingglass"), 14, secondary, panel_));
    field_ = makePlainSearchField(QStringLiteral("Switch to a terminal\u2026 (or create one)"), 15, panel_);
    field_->setObjectName(QStringLiteral("switcherField"));
    new ListNavigationKeys(
        field_, [this](int step) { move(step); }, [this] { store_.setSwitcherVisible(false); });
    connect(field_, &QLineEdit::textEdited, this, &QuickSwitcher::setQuery);
    connect(field_, &QLineEdit::returnPressed, this, &QuickSwitcher::chooseSelected);
    searchRow->addWidget(field_, 1);
    QLabel *badge =
        label(KeyMap::shortcutText(AppCommand::quickSwitcher), UIFont::system(11, QFont::Medium), secondary, panel_);
    badge->setObjectName(QStringLiteral("switcherKey"));
    badge->setContentsMargins(6, 2, 6, 2);
    badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 8px; }")
                             .arg(withOpacity(theme_.color(ThemeColor::primary), 0.08).name(QColor::HexArgb)));
    searchRow->addWidget(badge);
    column->addLayout(searchRow);
    column->addWidget(new HairlineDivider(withOpacity(theme_.color(ThemeColor::separator), 0.5), panel_));

    auto *list = new QWidget;
    rowsLayout_ = new QVBoxLayout(list);
    rowsLayout_->setContentsMargins(8, 8, 8, 8);
    rowsLayout_->setSpacing(2);
    scroll_ = makePlainScrollArea(list, panel_);
    column->addWidget(scroll_);
}

void QuickSwitcher::refresh() {
    retireLayoutContents(rowsLayout_);
    rows_.clear();
    const QColor secondary = theme_.color(ThemeColor::secondaryLabel);
    const QColor ink = theme_.color(ThemeColor::label);
    QWidget *list = scroll_->widget();
    const QList<TerminalViewModel *> listed = listedSessions();
    for (qsizetype i = 0; i <= listed.size(); ++i) {
        auto *row = new RowButton(Qt::transparent, 8, list);
        row->setObjectName(QStringLiteral("switcherRow"));
        auto *inside = new QHBoxLayout(row);
        inside->setContentsMargins(10, 7, 10, 7);
        inside->setSpacing(10);
        if (i < listed.size()) {
            const TerminalViewModel *session = listed.at(i);
            const bool current = session->id() == store_.activeID();
            auto *symbol = new SymbolLabel(modeSymbol(session->mode()), 13,
                                           current ? theme_.color(ThemeColor::accent) : secondary, row);
            symbol->setObjectName(QStringLiteral("modeSymbol"));
            symbol->setFixedWidth(18);
            symbol->setAlignment(Qt::AlignCenter);
            inside->addWidget(symbol);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(1);
            texts->addWidget(ElidingLabel::line(session->displayTitle(), UIFont::system(13, QFont::Medium), ink, row));
            ElidingLabel *under = ElidingLabel::line(subtitle(*session), UIFont::system(10.5), secondary, row);
            under->setObjectName(QStringLiteral("rowSubtitle"));
            texts->addWidget(under);
            inside->addLayout(texts, 1);
            if (current) {
                QLabel *mark = label(QStringLiteral("current"), UIFont::system(9, QFont::DemiBold), secondary, row);
                mark->setObjectName(QStringLiteral("currentMark"));
                inside->addWidget(mark);
            }
        } else {
            auto *plus = new SymbolLabel(QStringLiteral("plus.circle.fill"), 13, theme_.color(ThemeColor::green), row);
            plus->setFixedWidth(18);
            plus->setAlignment(Qt::AlignCenter);
            inside->addWidget(plus);
            inside->addWidget(label(QStringLiteral("New Terminal"), UIFont::system(13, QFont::Medium), ink, row), 1);
            QLabel *key =
                label(KeyMap::shortcutText(AppCommand::newTerminal), UIFont::system(9, QFont::Medium), secondary, row);
            key->setObjectName(QStringLiteral("newTerminalKey"));
            inside->addWidget(key);
        }
        const int index = int(i);
        connect(row, &RowButton::clicked, this, [this, index] {
            // The hub closes the switcher; after the click is done with the row.
            QTimer::singleShot(0, this, [this, index] { choose(index); });
        });
        rowsLayout_->addWidget(row);
        rows_.append(row);
    }
    fitScrollAreaHeight(scroll_, kMaxListHeight);
    paintSelection();
}

void QuickSwitcher::paintSelection() {
    const QColor selected = withOpacity(theme_.color(ThemeColor::accent), 0.22);
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        rows_[i]->setFill(i == selection_ ? selected : QColor(Qt::transparent));
    }
    if (selection_ >= 0 && selection_ < rows_.size()) {
        scroll_->ensureWidgetVisible(rows_.at(selection_), 0, 8);
    }
}

void QuickSwitcher::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    selection_ = 0;
    paintSelection();
    field_->setFocus();
}

void QuickSwitcher::mousePressEvent(QMouseEvent *event) {
    pressedOnBackdrop_ = !panel_->geometry().contains(event->position().toPoint());
    event->accept();
}

void QuickSwitcher::mouseReleaseEvent(QMouseEvent *event) {
    // A click on the backdrop, outside the panel, closes the switcher.
    const bool onBackdrop = !panel_->geometry().contains(event->position().toPoint());
    if (std::exchange(pressedOnBackdrop_, false) && onBackdrop) {
        store_.setSwitcherVisible(false);
    }
}

void QuickSwitcher::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.28));
    paintMaterialPanel(painter, QRectF(panel_->geometry()), 14, theme_, 0.1);
}

} // namespace korvane
