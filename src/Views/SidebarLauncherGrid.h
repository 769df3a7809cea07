#pragma once

#include "Models/LauncherTile.h"
#include "Views/Theme.h"
#include "Views/Themed.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QGridLayout;
class QMenu;
class QMessageBox;

namespace korvane {

class SessionStore;

// The sidebar's one-tap launchers: a grid of four columns holding one cell
// per launcher tile of the hub, in order, then the cell that opens the tile
// editor. A tap opens a terminal running the tile's command; a tile whose
// agent tool can continue its last conversation first asks whether to resume
// it or to start fresh. Each tile's context menu removes it.
class SidebarLauncherGrid : public QWidget, public Themed {
    Q_OBJECT
public:
    static constexpr int kColumns = 4;

    SidebarLauncherGrid(SessionStore &store, const Theme &theme, QWidget *parent = nullptr);

    void setTheme(const Theme &theme) override;

    // A tile's tint by name: the seven named colours, exactly as written;
    // any other name, "gray" included, is gray.
    static QColor tintColor(const QString &name, const Theme &theme);

    // One button per tile, in order.
    const QList<QAbstractButton *> &tileButtons() const { return tileButtons_; }
    QAbstractButton *addCell() const { return addCell_; }
    // Row and column of a widget of the grid; nothing when it is not in it.
    std::optional<std::pair<int, int>> cellOf(QWidget *cell) const;

    // The tile whose resume question is open, and the question itself.
    const std::optional<LauncherTile> &resumeTile() const { return resumeTile_; }
    QMessageBox *resumeQuestion() const;

    // The context menu of the tile at `index` (owned by the caller).
    QMenu *makeContextMenu(int index);

private:
    void rebuild();
    void tap(const LauncherTile &tile);
    void ask(const LauncherTile &tile);
    void remove(const QUuid &id);

    SessionStore &store_;
    Theme theme_;
    QGridLayout *grid_;
    QList<QAbstractButton *> tileButtons_;
    QAbstractButton *addCell_ = nullptr;
    std::optional<LauncherTile> resumeTile_;
    QPointer<QMessageBox> resumeQuestion_;
};

} // namespace korvane
