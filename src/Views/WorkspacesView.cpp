#include "Views/WorkspacesView.h"

#include "Models/SessionStore.h"
#include "Views/ColorOpacity.h"
#include "Views/ElidingLabel.h"
#include "Views/HairlineDivider.h"
#include "Views/PlainScrollArea.h"
#include "Views/PlainSymbolButton.h"
#include "Views/RetireWidget.h"
#include "Views/RowButton.h"
#include "Views/SheetColors.h"
#include "Views/SymbolLabel.h"
#include "Views/ThemeRebuild.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvane {

namespace {

// The list's least height when the window is short: two rows and the list's
// own padding.
constexpr int kShortestListHeight = 128;

QColor cardColor(const Theme &theme) {
    return theme.isDark() ? QColor::fromRgbF(0.086f, 0.094f, 0.118f) : QColor::fromRgbF(0.985f, 0.984f, 0.98f);
}
QColor inkColor(const Theme &theme) {
    return theme.isDark() ? QColor::fromRgbF(0.9f, 0.91f, 0.93f) : QColor::fromRgbF(0.12f, 0.13f, 0.16f);
}
QColor brandColor(const Theme &theme) {
    return theme.isDark() ? QColor::fromRgbF(0.96f, 0.55f, 0.42f) : QColor::fromRgbF(0.93f, 0.43f, 0.35f);
}

// The card in place of an empty list: a faint plate with a dashed edge.
class EmptyCard : public QWidget {
public:
    EmptyCard(const QColor &fill, const QColor &edge, QWidget *parent) : QWidget(parent), fill_(fill), edge_(edge) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF inside = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(inside, 12, 12);
        painter.fillPath(shape, fill_);
        QPen pen(edge_, 1);
        pen.setDashPattern({5, 4});
        painter.setPen(pen);
        painter.drawPath(shape);
    }

private:
    QColor fill_;
    QColor edge_;
};

} // namespace

WorkspacesView::WorkspacesView(SessionStore &store, const Theme &theme, QWidget *parent)
    : QWidget(parent), store_(store), theme_(theme) {
    setObjectName(QStringLiteral("workspaces"));
    setFixedWidth(kWidth);
    connect(&store_, &SessionStore::workspacesChanged, this, &WorkspacesView::showState);
    connect(&store_, &SessionStore::sessionsChanged, this, &WorkspacesView::showState);
    build();
}

WorkspacesView::~WorkspacesView() = default;

void WorkspacesView::setTheme(const Theme &theme) {
    rebuildForTheme(*this, theme_, theme, [this] { build(); });
}

QString WorkspacesView::tabCount(const Workspace &workspace) {
    const qsizetype count = workspace.terminals.size();
    return QString::number(count) + (count == 1 ? QStringLiteral(" tab") : QStringLiteral(" tabs"));
}

QString WorkspacesView::summary(const Workspace &workspace) {
    return Workspace::restoreSummary(workspace, &Workspace::catalogueTool);
}

void WorkspacesView::build() {
    const QColor ink = inkColor(theme_);
    const QColor secondary = theme_.color(ThemeColor::secondaryLabel);
    const QColor divider = withOpacity(theme_.color(ThemeColor::primary), 0.12);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 12);
    header->addWidget(new SymbolLabel(QStringLiteral("square.grid.2x2"), 14, ink, this));
    header->addWidget(
        WidgetColors::label(QStringLiteral("Workspaces"), UIFont::system(14, QFont::DemiBold), ink, this));
    header->addStretch(1);
    auto *close = new PlainSymbolButton(QStringLiteral("xmark"), 11, secondary, QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("close"));
    connect(close, &QAbstractButton::clicked, this, [this] { store_.setWorkspacesVisible(false); });
    header->addWidget(close);
    column->addLayout(header);
    column->addWidget(new HairlineDivider(divider, this));

    auto *saveRow = new QHBoxLayout;
    saveRow->setContentsMargins(16, 10, 16, 10);
    saveRow->setSpacing(8);
    saveRow->addWidget(new SymbolLabel(QStringLiteral("tray.and.arrow.down"), 12, secondary, this));
    nameField_ = new QLineEdit(newName_, this);
    nameField_->setObjectName(QStringLiteral("name"));
    nameField_->setPlaceholderText(QStringLiteral("Name this workspace"));
    nameField_->setFrame(false);
    nameField_->setFont(UIFont::system(12));
    QPalette colors = nameField_->palette();
    colors.setColor(QPalette::Base, Qt::transparent);
    colors.setColor(QPalette::Text, ink);
    nameField_->setPalette(colors);
    connect(nameField_, &QLineEdit::textChanged, this, [this](const QString &typed) { newName_ = typed; });
    connect(nameField_, &QLineEdit::returnPressed, this, &WorkspacesView::save);
    saveRow->addWidget(nameField_, 1);
    saveButton_ = new QToolButton(this);
    saveButton_->setObjectName(QStringLiteral("save"));
    saveButton_->setText(QStringLiteral("Save current"));
    saveButton_->setFont(UIFont::system(11.5, QFont::DemiBold));
    saveButton_->setCursor(Qt::PointingHandCursor);
    saveButton_->setFocusPolicy(Qt::NoFocus);
    connect(saveButton_, &QToolButton::clicked, this, &WorkspacesView::save);
    saveRow->addWidget(saveButton_);
    column->addLayout(saveRow);
    column->addWidget(new HairlineDivider(divider, this));

    content_ = new QVBoxLayout;
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(0);
    column->addLayout(content_);
    showState();
}

QWidget *WorkspacesView::buildRow(const Workspace &workspace, QWidget *parent) {
    auto *row = new RowButton(withOpacity(theme_.color(ThemeColor::primary), 0.05), 10, parent);
    row->setObjectName(QStringLiteral("workspace"));
    row->setToolTip(QStringLiteral("Restore this workspace"));
    connect(row, &QAbstractButton::clicked, this, [this, workspace] { store_.restoreWorkspace(workspace); });
    auto *inside = new QHBoxLayout(row);
    inside->setContentsMargins(12, 9, 12, 9);
    inside->setSpacing(10);
    auto *icon = new SymbolLabel(QStringLiteral("square.stack.3d.up"), 15, brandColor(theme_), row);
    icon->setFixedWidth(24);
    inside->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // A long name or summary gives way: the tab count and the delete button
    // keep their place at the row's end.
    QLabel *name =
        ElidingLabel::line(workspace.name, UIFont::system(12.5, QFont::DemiBold), theme_.color(ThemeColor::label), row);
    name->setObjectName(QStringLiteral("name"));
    texts->addWidget(name);
    QLabel *line =
        ElidingLabel::line(summary(workspace), UIFont::system(10.5), theme_.color(ThemeColor::secondaryLabel), row);
    line->setObjectName(QStringLiteral("summary"));
    texts->addWidget(line);
    inside->addLayout(texts, 1);
    QLabel *tabs = WidgetColors::label(tabCount(workspace), UIFont::system(10, QFont::Medium),
                                       theme_.color(ThemeColor::tertiaryLabel), row);
    tabs->setObjectName(QStringLiteral("tabs"));
    inside->addWidget(tabs);
    auto *trash = new PlainSymbolButton(QStringLiteral("trash"), 10, theme_.color(ThemeColor::secondaryLabel),
                                        QStringLiteral("Delete this workspace"), row);
    trash->setObjectName(QStringLiteral("delete"));
    const QUuid id = workspace.id;
    connect(trash, &QAbstractButton::clicked, this, [this, id] { store_.deleteWorkspace(id); });
    inside->addWidget(trash);
    return row;
}

QWidget *WorkspacesView::buildEmptyState(QWidget *parent) {
    auto *holder = new QWidget(parent);
    auto *padding = new QVBoxLayout(holder);
    padding->setContentsMargins(16, 14, 16, 18);
    const QColor ink = inkColor(theme_);
    QColor fill = SheetColors::wash(theme_);
    fill.setAlphaF(fill.alphaF() * 0.5f);
    auto *card = new EmptyCard(fill, SheetColors::hairline(theme_), holder);
    card->setObjectName(QStringLiteral("emptyState"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(11);
    auto *icon = new SymbolLabel(QStringLiteral("square.grid.2x2"), 17, withOpacity(ink, 0.4), card);
    icon->setFixedWidth(24);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(WidgetColors::label(QStringLiteral("No saved workspaces yet"),
                                         UIFont::system(12.5, QFont::DemiBold), withOpacity(ink, 0.62), card));
    texts->addWidget(WidgetColors::wrappingLabel(
        QStringLiteral("Name your current set of terminals above, then save. Restoring reopens every tab and "
                       "resumes its Claude conversation."),
        UIFont::system(11), withOpacity(ink, 0.4), card));
    row->addLayout(texts, 1);
    padding->addWidget(card);
    return holder;
}

void WorkspacesView::showState() {
    const bool canSave = !store_.sessions().isEmpty();
    saveButton_->setEnabled(canSave);
    const QColor text = canSave ? QColor(Qt::white) : withOpacity(inkColor(theme_), 0.4);
    const QColor fill = canSave ? brandColor(theme_) : SheetColors::wash(theme_);
    saveButton_->setStyleSheet(
        QStringLiteral(
            "QToolButton { border: none; border-radius: 8px; padding: 6px 12px; background: %1; color: %2; }")
            .arg(fill.name(QColor::HexArgb), text.name(QColor::HexArgb)));

    retireLayoutContents(content_);
    if (store_.workspaces().isEmpty()) {
        content_->addWidget(buildEmptyState(this));
    } else {
        auto *list = new QWidget;
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(16, 12, 16, 12);
        rows->setSpacing(6);
        for (const Workspace &workspace : store_.workspaces()) {
            rows->addWidget(buildRow(workspace, list));
        }
        // All its rows up to the list's limit, giving way to a window too
        // short for them down to two rows.
        QScrollArea *scroll = makePlainScrollArea(list, this, kShortestListHeight);
        scroll->setObjectName(QStringLiteral("list"));
        scroll->setMaximumHeight(kMaxListHeight);
        content_->addWidget(scroll);
    }
    adjustSize();
}

void WorkspacesView::save() {
    if (store_.sessions().isEmpty()) {
        return;
    }
    store_.saveWorkspace(newName_);
    nameField_->clear();
}

void WorkspacesView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    nameField_->setFocus();
}

void WorkspacesView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF inside = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(inside, 16, 16);
    painter.fillPath(shape, cardColor(theme_));
    painter.setPen(QPen(withOpacity(theme_.color(ThemeColor::primary), 0.08), 1));
    painter.drawPath(shape);
}

} // namespace korvane
