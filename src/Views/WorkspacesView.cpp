/*
 * Builds the sheet once, then keeps its lower part in step with the store. The constructor
 * connects two of the store's change signals to showState(), and build() lays out the fixed header
 * and save row before calling it for the first time. Saving, restoring, deleting and closing are
 * handed to the store, and the list is rebuilt when the store signals back. Most colours are
 * registered in inks_ as functions of the theme, so a theme change repaints the widgets already
 * there; the save button and the sheet's background read theme_ themselves and are refreshed
 * apart.
 */
#include "Views/WorkspacesView.h"

#include "Models/SessionStore.h"
#include "Models/WorkspaceStore.h"
#include "Views/ColorOpacity.h"
#include "Views/ElidingLabel.h"
#include "Views/HairlineDivider.h"
#include "Views/PlainScrollArea.h"
#include "Views/PlainSymbolButton.h"
#include "Views/ReadableColour.h"
#include "Views/RetireWidget.h"
#include "Views/RowButton.h"
#include "Views/SheetColors.h"
#include "Views/SymbolLabel.h"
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

// The sheet's own background. Like the ink and brand colours below, it depends on the theme's dark
// flag alone and does not go through Theme::color().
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
    explicit EmptyCard(QWidget *parent) : QWidget(parent) {}

    void setColors(const QColor &fill, const QColor &edge) {
        fill_ = fill;
        edge_ = edge;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen one pixel wide is centred on its path, so the half pixel inset keeps the whole
        // edge inside the widget: at a width of 100 the path runs from 0.5 to 99.5 and the stroke
        // covers 0 to 1 and 99 to 100.
        const QRectF inside = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(inside, 12, 12);
        painter.fillPath(shape, fill_);
        QPen pen(edge_, 1);
        // Counted in pen widths: at width 1, five pixels drawn and four left open.
        pen.setDashPattern({5, 4});
        painter.setPen(pen);
        painter.drawPath(shape);
    }

private:
    QColor fill_;
    QColor edge_;
};

// Text in the sheet's own ink, at an opacity.
void inkSheetText(ThemeInks &inks, QWidget *widget, const Theme &theme, qreal opacity = 1) {
    // The function is kept and run again for a later theme, after this call has returned, so it
    // holds the pointer and the opacity by value.
    inks.add(widget, theme, [widget, opacity](const Theme &now) {
        WidgetColors::setInk(widget, withOpacity(inkColor(now), opacity));
    });
}

} // namespace

WorkspacesView::WorkspacesView(SessionStore &store, const Theme &theme, QWidget *parent)
    : QWidget(parent), store_(store), theme_(theme) {
    setObjectName(QStringLiteral("workspaces"));
    setFixedWidth(kWidth);
    // Either signal rebuilds the lower part: the first because the list may differ, the second
    // because saving needs at least one open session. showState() uses saveButton_ and content_,
    // which are null until build() has made them.
    connect(&store_, &SessionStore::workspacesChanged, this, &WorkspacesView::showState);
    connect(&store_, &SessionStore::sessionsChanged, this, &WorkspacesView::showState);
    build();
}

WorkspacesView::~WorkspacesView() = default;

void WorkspacesView::setTheme(const Theme &theme) {
    if (theme == theme_) {
        return;
    }
    // Has to change before the repainting below, since paintSaveButton() and paintEvent() read
    // theme_ and are not passed a theme.
    theme_ = theme;
    // In place: the name field keeps the keyboard, the list where it is
    // scrolled.
    inks_.repaint(theme_);
    // The button's colours sit in its style sheet and the sheet's background is drawn in
    // paintEvent(), so neither is reached by inks_.
    paintSaveButton();
    update();
}

QString WorkspacesView::tabCount(const Workspace &workspace) {
    const qsizetype count = workspace.terminals.size();
    return QString::number(count) + (count == 1 ? QStringLiteral(" tab") : QStringLiteral(" tabs"));
}

std::optional<QString> WorkspacesView::limitNote(const QList<Workspace> &workspaces) {
    const std::optional<Workspace> nextToGo = WorkspaceStore::nextToGo(workspaces);
    if (!nextToGo) {
        return std::nullopt;
    }
    // The name is filled in last: with another arg() after it, a "%1" typed into a workspace's
    // name would be taken for a place to fill.
    return QStringLiteral("Keeps the %1 newest workspaces: saving another removes \u201C%2\u201D.")
        .arg(WorkspaceStore::kMaxWorkspaces)
        .arg(nextToGo->name);
}

QString WorkspacesView::summary(const Workspace &workspace) {
    return Workspace::restoreSummary(workspace, &Workspace::catalogueTool);
}

void WorkspacesView::build() {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto divider = [this] {
        // Created with an empty QColor, as are the symbols below; the real colour comes from what
        // is registered in inks_ for the widget.
        auto *line = new HairlineDivider(QColor(), this);
        inks_.line(line, theme_, ThemeColor::primary, 0.12);
        return line;
    };

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 12);
    auto *mark = new SymbolLabel(QStringLiteral("square.grid.2x2"), 14, QColor(), this);
    inks_.add(mark, theme_, [mark](const Theme &now) { mark->setTint(inkColor(now)); });
    header->addWidget(mark);
    QLabel *title = WidgetColors::label(QStringLiteral("Workspaces"), UIFont::system(14, QFont::DemiBold), {}, this);
    inkSheetText(inks_, title, theme_);
    header->addWidget(title);
    header->addStretch(1);
    auto *close = new PlainSymbolButton(QStringLiteral("xmark"), 11, QColor(), QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("close"));
    inks_.symbol(close, theme_, ThemeColor::secondaryLabel);
    // The sheet does not hide itself here; it asks the store, which is told whether the workspaces
    // are to be visible.
    connect(close, &QAbstractButton::clicked, this, [this] { store_.setWorkspacesVisible(false); });
    header->addWidget(close);
    column->addLayout(header);
    column->addWidget(divider());

    auto *saveRow = new QHBoxLayout;
    saveRow->setContentsMargins(16, 10, 16, 10);
    saveRow->setSpacing(8);
    saveRow->addWidget(
        inks_.tinted(QStringLiteral("tray.and.arrow.down"), 12, theme_, ThemeColor::secondaryLabel, this));
    nameField_ = new QLineEdit(newName_, this);
    nameField_->setObjectName(QStringLiteral("name"));
    nameField_->setPlaceholderText(QStringLiteral("Name this workspace"));
    nameField_->setFrame(false);
    nameField_->setFont(UIFont::system(12));
    inks_.add(nameField_, theme_,
              [field = nameField_](const Theme &now) { WidgetColors::setClearField(field, inkColor(now)); });
    // newName_ follows every change of the field, the clear() in save() included, so save() can
    // rely on it without reading the field.
    connect(nameField_, &QLineEdit::textChanged, this, [this](const QString &typed) { newName_ = typed; });
    connect(nameField_, &QLineEdit::returnPressed, this, &WorkspacesView::save);
    saveRow->addWidget(nameField_, 1);
    saveButton_ = new QToolButton(this);
    saveButton_->setObjectName(QStringLiteral("save"));
    saveButton_->setText(QStringLiteral("Save current"));
    saveButton_->setFont(UIFont::system(11.5, QFont::DemiBold));
    saveButton_->setCursor(Qt::PointingHandCursor);
    // A click on the button leaves the keyboard in the name field.
    saveButton_->setFocusPolicy(Qt::NoFocus);
    connect(saveButton_, &QToolButton::clicked, this, &WorkspacesView::save);
    saveRow->addWidget(saveButton_);
    column->addLayout(saveRow);
    column->addWidget(divider());

    // showState() empties and refills this layout alone. The name field sits outside it, so a
    // change in the store disturbs neither the typed text nor the focus.
    content_ = new QVBoxLayout;
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(0);
    column->addLayout(content_);
    showState();
}

// Makes the clickable row of one saved workspace. The two lines of text take the spare width, and
// every widget inside has the row as its parent, so deleting the row deletes them too.
QWidget *WorkspacesView::buildRow(const Workspace &workspace, QWidget *parent) {
    auto *row = new RowButton(QColor(), 10, parent);
    inks_.add(row, theme_,
              [row](const Theme &now) { row->setFill(withOpacity(now.color(ThemeColor::primary), 0.05)); });
    row->setObjectName(QStringLiteral("workspace"));
    row->setToolTip(QStringLiteral("Restore this workspace"));
    // The handler holds its own copy of the workspace, because a click comes long after the loop
    // in showState() that passed the reference.
    connect(row, &QAbstractButton::clicked, this, [this, workspace] { store_.restoreWorkspace(workspace); });
    auto *inside = new QHBoxLayout(row);
    inside->setContentsMargins(12, 9, 12, 9);
    inside->setSpacing(10);
    auto *icon = new SymbolLabel(QStringLiteral("square.stack.3d.up"), 15, QColor(), row);
    inks_.add(icon, theme_, [icon](const Theme &now) { icon->setTint(brandColor(now)); });
    icon->setFixedWidth(24);
    inside->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // A long name or summary gives way: the tab count and the delete button
    // keep their place at the row's end.
    QLabel *name = ElidingLabel::line(workspace.name, UIFont::system(12.5, QFont::DemiBold), {}, row);
    inks_.ink(name, theme_, ThemeColor::label);
    // The name field of the sheet is called "name" as well, and so is this label in each row; a
    // search by object name needs the widget type and the row to be exact.
    name->setObjectName(QStringLiteral("name"));
    texts->addWidget(name);
    QLabel *line = ElidingLabel::line(summary(workspace), UIFont::system(10.5), {}, row);
    inks_.ink(line, theme_, ThemeColor::secondaryLabel);
    line->setObjectName(QStringLiteral("summary"));
    texts->addWidget(line);
    inside->addLayout(texts, 1);
    QLabel *tabs =
        inks_.inked(tabCount(workspace), UIFont::system(10, QFont::Medium), theme_, ThemeColor::tertiaryLabel, row);
    tabs->setObjectName(QStringLiteral("tabs"));
    inside->addWidget(tabs);
    auto *trash =
        new PlainSymbolButton(QStringLiteral("trash"), 10, QColor(), QStringLiteral("Delete this workspace"), row);
    trash->setObjectName(QStringLiteral("delete"));
    inks_.symbol(trash, theme_, ThemeColor::secondaryLabel);
    // Deleting goes by id, so this handler carries just that and no second copy of the workspace.
    const QUuid id = workspace.id;
    connect(trash, &QAbstractButton::clicked, this, [this, id] { store_.deleteWorkspace(id); });
    inside->addWidget(trash);
    return row;
}

// The holder supplies the space around the card. EmptyCard paints its full rectangle, so margins
// set on the card's own layout would only move its contents inward.
QWidget *WorkspacesView::buildEmptyState(QWidget *parent) {
    auto *holder = new QWidget(parent);
    auto *padding = new QVBoxLayout(holder);
    padding->setContentsMargins(16, 14, 16, 18);
    auto *card = new EmptyCard(holder);
    card->setObjectName(QStringLiteral("emptyState"));
    inks_.add(card, theme_, [card](const Theme &now) {
        QColor fill = SheetColors::wash(now);
        // Scales the opacity the wash already has: a wash at 0.1 would end at 0.05.
        fill.setAlphaF(fill.alphaF() * 0.5f);
        card->setColors(fill, SheetColors::hairline(now));
    });
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(11);
    auto *icon = new SymbolLabel(QStringLiteral("square.grid.2x2"), 17, QColor(), card);
    inks_.add(icon, theme_, [icon](const Theme &now) { icon->setTint(withOpacity(inkColor(now), 0.4)); });
    icon->setFixedWidth(24);
    // Held at the top, beside the heading, however many lines the hint wraps to.
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    QLabel *heading =
        WidgetColors::label(QStringLiteral("No saved workspaces yet"), UIFont::system(12.5, QFont::DemiBold), {}, card);
    inkSheetText(inks_, heading, theme_, 0.65);
    texts->addWidget(heading);
    QLabel *hint = WidgetColors::wrappingLabel(
        QStringLiteral("Name your current set of terminals above, then save. Restoring reopens every tab and "
                       "resumes its Claude conversation."),
        UIFont::system(11), {}, card);
    // At the ink's secondary 62 %, not the muted 40 % the heading's
    // companions elsewhere take: at 11 pt on the card the muted ink could not
    // be read in either appearance, and the hint says how to save one.
    inkSheetText(inks_, hint, theme_, 0.65);
    texts->addWidget(hint);
    row->addLayout(texts, 1);
    padding->addWidget(card);
    return holder;
}

// Replaces everything under the save row with the empty card or the list, plus the limit note when
// there is one. Nothing is updated in place, so no pointer to a row may be kept across a change in
// the store, and the new list starts unscrolled.
void WorkspacesView::showState() {
    // Comes before the painting, which picks the button's colours by whether it is enabled.
    saveButton_->setEnabled(!store_.sessions().isEmpty());
    paintSaveButton();

    retireLayoutContents(content_);
    if (store_.workspaces().isEmpty()) {
        content_->addWidget(buildEmptyState(this));
    } else {
        auto *list = new QWidget;
        auto *rows = new QVBoxLayout(list);
        // kShortestListHeight counts on these margins and the spacing: 128 less 12 above, 12 below
        // and 6 between leaves 98, or 49 for each of two rows. Change them together.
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
    if (const std::optional<QString> note = limitNote(store_.workspaces())) {
        QLabel *line = WidgetColors::wrappingLabel(*note, UIFont::system(10.5), {}, this);
        line->setObjectName(QStringLiteral("limitNote"));
        // No margin on top, as the list above already leaves 12 pixels under its last row.
        line->setContentsMargins(16, 0, 16, 12);
        inks_.ink(line, theme_, ThemeColor::secondaryLabel);
        content_->addWidget(line);
    }
    // The width is fixed at kWidth, so only the height follows the new content.
    adjustSize();
}

void WorkspacesView::paintSaveButton() {
    const bool canSave = saveButton_->isEnabled();
    // Disabled, the title is the sheet's ink at 0.4 on the plain wash, so the button recedes
    // without disappearing.
    const QColor text = canSave ? QColor(Qt::white) : withOpacity(inkColor(theme_), 0.4);
    // Enabled, the brand's nearest shade its white title reads on.
    const QColor fill = canSave ? nearestReadable(brandColor(theme_), text) : SheetColors::wash(theme_);
    // HexArgb keeps the alpha in the style sheet; the default form of name() drops it, and the
    // faint disabled title would come out solid.
    saveButton_->setStyleSheet(
        QStringLiteral(
            "QToolButton { border: none; border-radius: 8px; padding: 6px 12px; background: %1; color: %2; }")
            .arg(fill.name(QColor::HexArgb), text.name(QColor::HexArgb)));
}

void WorkspacesView::save() {
    // Return in the name field gets here even while the button is disabled, so the button's state
    // alone is not enough.
    if (store_.sessions().isEmpty()) {
        return;
    }
    // An empty name is passed on as it is. The field is cleared only afterwards, because clearing
    // it empties newName_ through textChanged.
    store_.saveWorkspace(newName_);
    nameField_->clear();
}

void WorkspacesView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Done at every showing and not just the first, so a name can be typed as soon as the sheet
    // appears.
    nameField_->setFocus();
}

void WorkspacesView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The same half pixel inset as in EmptyCard: across the sheet's 470 pixels the path runs from
    // 0.5 to 469.5, and the edge is not cut off.
    const QRectF inside = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(inside, 16, 16);
    painter.fillPath(shape, cardColor(theme_));
    painter.setPen(QPen(withOpacity(theme_.color(ThemeColor::primary), 0.08), 1));
    painter.drawPath(shape);
}

} // namespace korvane
