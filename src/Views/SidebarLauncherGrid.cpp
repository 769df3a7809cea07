/*
 * Builds a grid of hand-painted buttons from the store's launcher tiles, and builds it anew on
 * each launcherTilesChanged. Edits go round through the store: remove writes a shorter list back
 * and leaves the rebuilding to that signal. A tap either launches at once or goes through ask,
 * which keeps the tile in resumeTile_ until its message box has finished. The cells refer to the
 * grid's own theme_, so a new theme needs a repaint but no new buttons.
 */
#include "Views/SidebarLauncherGrid.h"

#include "Models/BuiltScreens.h"
#include "Models/SessionStore.h"
#include "Views/ColorOpacity.h"
#include "Views/IconRegistry.h"
#include "Views/PlainToolTip.h"
#include "Views/SidebarStyle.h"
#include "Views/SymbolLabel.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <cmath>

namespace korvane {

namespace {

constexpr int kPlate = 38;
constexpr qreal kPlateRadius = 10;
constexpr int kLabelGap = 3;
constexpr int kTileSpacing = 8;

// One launcher: the tile's symbol in white on a plate of its tint, and its
// label under it on one line. It draws with the grid's theme, which outlives
// it, so a change of appearance only repaints it.
class TileButton : public QAbstractButton {
public:
    // The tile is copied, so the button does not depend on the store's list staying as it was. The
    // theme is kept by reference and must therefore be the grid's member, not a temporary.
    TileButton(const LauncherTile &tile, const Theme &theme, QWidget *parent)
        : QAbstractButton(parent), tile_(tile), theme_(theme) {
        setText(tile.label);
        setFont(SidebarStyle::font(8.5, QFont::Medium));
        setToolTip(plainToolTip(tr("Open a terminal: ") + (tile.command.isEmpty() ? tr("shell") : tile.command)));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        // A right click now arrives as customContextMenuRequested, which the grid connects to in
        // rebuild.
        setContextMenuPolicy(Qt::CustomContextMenu);
    }

    QSize sizeHint() const override {
        return {kPlate, kPlate + kLabelGap + static_cast<int>(std::ceil(QFontMetricsF(font()).height()))};
    }
    // Less than the plate's width, so the four columns put no large minimum on the sidebar. The
    // height is not given up, as the label needs its line.
    QSize minimumSizeHint() const override { return {10, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Centred on the cell, so one squeezed below 38 loses the same amount on both sides: at
        // width 30 the plate starts at -4.
        const QRectF plate((width() - kPlate) / 2.0, 0, kPlate, kPlate);
        QPainterPath path;
        path.addRoundedRect(plate, kPlateRadius, kPlateRadius);
        painter.fillPath(path, SidebarLauncherGrid::tintColor(tile_.tint, theme_));
        const int symbol = SymbolLabel::pixelSize(15);
        painter.drawPixmap(QPointF(plate.center().x() - symbol / 2.0, plate.center().y() - symbol / 2.0),
                           IconRegistry::pixmap(tile_.icon, QSize(symbol, symbol), Qt::white, devicePixelRatioF()));
        painter.setFont(font());
        painter.setPen(SidebarStyle(theme_).text);
        const QRectF label(0, kPlate + kLabelGap, width(), height() - kPlate - kLabelGap);
        painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop,
                         QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, label.width()));
    }

private:
    LauncherTile tile_;
    const Theme &theme_;
};

// The last cell: a plus on a dashed outline, no fill and no label.
class AddCell : public QAbstractButton {
public:
    AddCell(const Theme &theme, QWidget *parent) : QAbstractButton(parent), theme_(theme) {
        setToolTip(tr("Add a launcher tile"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }
    QSize sizeHint() const override { return {kPlate, kPlate}; }

protected:
    void paintEvent(QPaintEvent *) override {
        const QColor muted = SidebarStyle(theme_).muted;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen 1 wide reaches half a pixel to each side of its path. Starting at 0.5 with a size
        // of 37 puts the outline's outer edges at 0 and 38, so the widget's border does not cut
        // it.
        const QRectF plate((width() - kPlate) / 2.0 + 0.5, 0.5, kPlate - 1, kPlate - 1);
        QPen pen(withOpacity(muted, 0.3), 1);
        pen.setDashPattern({3, 3});
        painter.setPen(pen);
        painter.drawRoundedRect(plate, kPlateRadius, kPlateRadius);
        const int symbol = SymbolLabel::pixelSize(14);
        painter.drawPixmap(
            QPointF(plate.center().x() - symbol / 2.0, plate.center().y() - symbol / 2.0),
            IconRegistry::pixmap(QStringLiteral("plus"), QSize(symbol, symbol), muted, devicePixelRatioF()));
    }

private:
    const Theme &theme_;
};

} // namespace

SidebarLauncherGrid::SidebarLauncherGrid(SessionStore &store, const Theme &theme, QWidget *parent)
    : QWidget(parent), store_(store), theme_(theme), grid_(new QGridLayout(this)) {
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(kTileSpacing);
    grid_->setVerticalSpacing(kTileSpacing);
    // Columns get equal stretch whether or not they hold a cell, so a single tile stays in the
    // first quarter of the row instead of moving to its middle.
    for (int column = 0; column < kColumns; ++column) {
        grid_->setColumnStretch(column, 1);
        grid_->setColumnMinimumWidth(column, 10);
    }
    connect(&store_, &SessionStore::launcherTilesChanged, this, &SidebarLauncherGrid::rebuild);
    rebuild();
}

QColor SidebarLauncherGrid::tintColor(const QString &name, const Theme &theme) {
    static const std::pair<QLatin1String, ThemeColor> table[] = {
        {QLatin1String("orange"), ThemeColor::orange}, {QLatin1String("green"), ThemeColor::green},
        {QLatin1String("blue"), ThemeColor::blue},     {QLatin1String("purple"), ThemeColor::purple},
        {QLatin1String("red"), ThemeColor::red},       {QLatin1String("pink"), ThemeColor::pink},
        {QLatin1String("teal"), ThemeColor::teal},
    };
    for (const auto &[tint, color] : table) {
        if (name == tint) {
            return theme.color(color);
        }
    }
    return theme.color(ThemeColor::gray);
}

void SidebarLauncherGrid::setTheme(const Theme &theme) {
    if (!(theme == theme_)) {
        theme_ = theme;
        // The cells see the new theme through their reference, so theme_ must be assigned before
        // they repaint. Old buttons still waiting for deletion turn up here too; they are hidden,
        // and update does nothing for them.
        for (QWidget *cell : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            cell->update();
        }
    }
}

void SidebarLauncherGrid::rebuild() {
    // Later, not now: the change may come from a tile's own menu.
    while (QLayoutItem *item = grid_->takeAt(0)) {
        // takeAt gives up the item but leaves the widget a child of the grid, so both have to be
        // released. Hiding takes the old button off the screen at once, since deleteLater waits
        // for the event loop.
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    tileButtons_.clear();
    const QList<LauncherTile> tiles = store_.launcherTiles();
    for (int index = 0; index < tiles.size(); ++index) {
        const LauncherTile tile = tiles.at(index);
        auto *button = new TileButton(tile, theme_, this);
        button->setObjectName(QStringLiteral("launcherTile"));
        connect(button, &QAbstractButton::clicked, this, [this, tile] { tap(tile); });
        // The index is turned into a tile only when the menu is asked for; the click above uses
        // its own copy of the tile.
        connect(button, &QWidget::customContextMenuRequested, this, [this, button, index](const QPoint &at) {
            QMenu *menu = makeContextMenu(index);
            // Without this each closed menu would stay behind as a child of the grid, one more for
            // every right click.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(button->mapToGlobal(at));
        });
        // Index 6 goes to row 6 / 4 = 1, column 6 % 4 = 2. The alignment keeps the button at its
        // size hint instead of stretching it, so the label has about the plate's width before it
        // is elided.
        grid_->addWidget(button, index / kColumns, index % kColumns, Qt::AlignHCenter | Qt::AlignTop);
        tileButtons_.append(button);
    }
    auto *add = new AddCell(theme_, this);
    // The editor it opens is not there yet: until then the cell stays hidden.
    add->setVisible(BuiltScreens::contains(AppScreen::launcherEditor));
    connect(add, &QAbstractButton::clicked, this, [this] { store_.setLauncherEditorVisible(true); });
    // The number of tiles is also the index of the next free cell: 5 tiles put the plus in row 1,
    // column 1, and 8 tiles open row 2 with it.
    grid_->addWidget(add, tiles.size() / kColumns, tiles.size() % kColumns, Qt::AlignHCenter | Qt::AlignTop);
    addCell_ = add;
}

std::optional<std::pair<int, int>> SidebarLauncherGrid::cellOf(QWidget *cell) const {
    const int index = grid_->indexOf(cell);
    if (index < 0) {
        return std::nullopt;
    }
    int row = 0;
    int column = 0;
    // getItemPosition wants the spans as well; they are dropped because each cell takes one row
    // and one column.
    int rowSpan = 0;
    int columnSpan = 0;
    grid_->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    return std::pair{row, column};
}

QMessageBox *SidebarLauncherGrid::resumeQuestion() const {
    return resumeQuestion_;
}

void SidebarLauncherGrid::tap(const LauncherTile &tile) {
    if (tile.resumeCommand()) {
        ask(tile);
    } else {
        // Nothing can be resumed here, so the flag that asks for resuming is false.
        store_.launch(tile, false);
    }
}

void SidebarLauncherGrid::ask(const LauncherTile &tile) {
    // The QPointer turns null when the box deletes itself, so taps are ignored just as long as a
    // question exists.
    if (resumeQuestion_) {
        return;
    }
    resumeTile_ = tile;
    auto *question = new QMessageBox(window());
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->setWindowModality(Qt::WindowModal);
    question->setIcon(QMessageBox::Question);
    question->setWindowTitle(tr("Resume or start new?"));
    question->setText(tr("Resume or start new?"));
    question->setTextFormat(Qt::PlainText);
    question->setInformativeText(tr("Open ") + tile.label + tr(": resume your previous session, or start fresh?"));
    QPushButton *resume = question->addButton(tr("Resume last session"), QMessageBox::AcceptRole);
    QPushButton *fresh = question->addButton(tr("Start new session"), QMessageBox::AcceptRole);
    question->addButton(QMessageBox::Cancel);
    question->setDefaultButton(resume);
    // The grid is the context of this connection: if it is destroyed before the box, the handler
    // is never run on a dead grid.
    connect(question, &QMessageBox::finished, this, [this, question, resume, fresh] {
        // Whatever closed it, the question is over; only a choice launches.
        const std::optional<LauncherTile> tile = std::exchange(resumeTile_, std::nullopt);
        // Both choices have the accept role, so the role cannot tell them apart and the button
        // itself is compared. Cancel matches neither.
        QAbstractButton *chosen = question->clickedButton();
        if (tile && (chosen == resume || chosen == fresh)) {
            store_.launch(*tile, chosen == resume);
        }
    });
    resumeQuestion_ = question;
    // open returns at once instead of running an event loop of its own, so the answer can only be
    // dealt with in the finished handler.
    question->open();
}

// An index outside the list gives an empty menu rather than null, so the caller always has a menu
// to show and to delete.
QMenu *SidebarLauncherGrid::makeContextMenu(int index) {
    auto *menu = new QMenu(this);
    if (index < 0 || index >= store_.launcherTiles().size()) {
        return menu;
    }
    // The id is fixed now and searched for again in remove. If the tiles change places while the
    // menu is open, the chosen tile still goes, where an index might by then name its neighbour.
    const QUuid id = store_.launcherTiles().at(index).id;
    QAction *remove =
        menu->addAction(IconRegistry::icon(QStringLiteral("trash"), theme_.color(ThemeColor::red)), tr("Remove"));
    connect(remove, &QAction::triggered, this, [this, id] { this->remove(id); });
    return menu;
}

void SidebarLauncherGrid::remove(const QUuid &id) {
    QList<LauncherTile> tiles = store_.launcherTiles();
    // An id that is no longer in the list removes nothing, and the same list is written back.
    tiles.removeIf([&id](const LauncherTile &tile) { return tile.id == id; });
    store_.setLauncherTiles(tiles);
}

} // namespace korvane
