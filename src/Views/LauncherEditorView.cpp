/*
 * A form that gathers a label, a command, an icon and a tint, and appends the resulting tile to
 * the store's list. Fields and cells write into members as the user acts; showState() brings the
 * chosen marks and the Add button in line with them, and add() passes all four to the normaliser.
 * The view never hides itself: it clears the editor's visible flag in the store and leaves the
 * rest to that. A theme change rebuilds nothing, since colours are either registered with inks_ or
 * looked up while painting.
 */
#include "Views/LauncherEditorView.h"

#include "Models/LauncherStore.h"
#include "Models/SessionStore.h"
#include "Services/Text.h"
#include "Views/ColorOpacity.h"
#include "Views/IconRegistry.h"
#include "Views/MaterialPanel.h"
#include "Views/PlainSymbolButton.h"
#include "Views/PlainToolTip.h"
#include "Views/SidebarLauncherGrid.h"
#include "Views/SymbolLabel.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace korvane {

namespace {

// The twelve icon choices fill two rows of six.
constexpr int kIconColumns = 6;
constexpr int kIconCell = 34;
constexpr int kTintCircle = 24;

// A choice of the form that marks itself when it is the chosen one: an icon
// on a rounded square, or a colour circle ringed while chosen. `paint` draws
// it for its chosen state.
class ChoiceCell : public QAbstractButton {
public:
    using Painter = std::function<void(QPainter &, const QRectF &, bool chosen)>;

    // The name is more than a caption: showState() compares it with the selected icon or tint to
    // tell whether this cell is the chosen one.
    ChoiceCell(const QString &name, int edge, Painter paint, QWidget *parent)
        : QAbstractButton(parent), name_(name), paint_(std::move(paint)) {
        setFixedSize(edge, edge);
        setCursor(Qt::PointingHandCursor);
        // Takes no focus, so that a click on a cell leaves the keyboard in the field being typed
        // in.
        setFocusPolicy(Qt::NoFocus);
        setToolTip(plainToolTip(name));
        setAccessibleName(name);
    }

    const QString &name() const { return name_; }
    void setChosen(bool chosen) {
        // A property that was never set reads as false, so a new cell starts unchosen. The
        // comparison avoids needless repaints, as showState() visits all the cells at each change
        // of the label.
        if (chosen != property("chosen").toBool()) {
            setProperty("chosen", chosen);
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paint_(painter, QRectF(rect()), property("chosen").toBool());
    }

private:
    QString name_;
    Painter paint_;
};

// A field under its title, the title small and secondary.
QWidget *titled(const QString &title, QWidget *content, ThemeInks &inks, const Theme &theme, QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    column->addWidget(inks.inked(title, UIFont::system(10, QFont::DemiBold), theme, ThemeColor::secondaryLabel, box));
    // The content may arrive without a parent; from here on the box owns it.
    content->setParent(box);
    column->addWidget(content);
    return box;
}

// A borderless line edit on a faint rounded plate.
class PlateField : public QLineEdit {
public:
    PlateField(const QString &placeholder, const QFont &font, QWidget *parent) : QLineEdit(parent) {
        setPlaceholderText(placeholder);
        setFont(font);
        setFrame(false);
        setTextMargins(8, 8, 8, 8);
    }

    void paintFor(const Theme &theme) {
        // The plate colour is kept for paintEvent(). Qt knows nothing of this member, hence the
        // explicit update() below.
        plate_ = withOpacity(theme.color(ThemeColor::primary), 0.06);
        WidgetColors::setClearField(this, theme.color(ThemeColor::label), theme.color(ThemeColor::tertiaryLabel));
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override {
        {
            // The scope ends this painter before the base class opens its own, since a widget can
            // have just one active painter at a time. The plate is drawn first so that the text
            // lies on top of it.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 8, 8);
            painter.fillPath(shape, plate_);
        }
        QLineEdit::paintEvent(event);
    }

private:
    QColor plate_;
};

} // namespace

// Each string serves as the symbol to draw, as the end of the cell's object name ("icon.hammer")
// and as the value handed on by add(). The list order is the grid order, row by row.
const QStringList &LauncherEditorView::iconChoices() {
    static const QStringList choices{QStringLiteral("terminal"),
                                     QStringLiteral("sparkles"),
                                     QStringLiteral("chevron.left.forwardslash.chevron.right"),
                                     QStringLiteral("diamond"),
                                     QStringLiteral("hammer"),
                                     QStringLiteral("play.fill"),
                                     QStringLiteral("bolt.fill"),
                                     QStringLiteral("server.rack"),
                                     QStringLiteral("cloud.fill"),
                                     QStringLiteral("doc.text"),
                                     QStringLiteral("ant.fill"),
                                     QStringLiteral("leaf.fill")};
    return choices;
}

// Names, not colours: the circle's painter has each one turned into a colour for the current
// theme.
const QStringList &LauncherEditorView::tintChoices() {
    static const QStringList choices{QStringLiteral("blue"),   QStringLiteral("orange"), QStringLiteral("green"),
                                     QStringLiteral("purple"), QStringLiteral("red"),    QStringLiteral("pink"),
                                     QStringLiteral("teal"),   QStringLiteral("gray")};
    return choices;
}

LauncherEditorView::LauncherEditorView(SessionStore &store, const Theme &theme, QWidget *parent)
    : QWidget(parent), store_(store), theme_(theme) {
    setObjectName(QStringLiteral("launcherEditor"));
    // Only the width is fixed; the height is left to the layout.
    setFixedWidth(kWidth);
    build();
}

LauncherEditorView::~LauncherEditorView() = default;

void LauncherEditorView::setTheme(const Theme &theme) {
    if (theme == theme_) {
        return;
    }
    // Replaced before anything repaints, because the inks and the cells' painters both work from
    // this member.
    theme_ = theme;
    // In place: the fields keep what is typed and the keyboard. The choice
    // cells read the theme as they paint.
    inks_.repaint(theme_);
    // The cells are not registered with inks_, so they would keep their old colours until
    // something else made them repaint.
    for (QAbstractButton *button : findChildren<QAbstractButton *>()) {
        button->update();
    }
    update();
}

void LauncherEditorView::build() {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);

    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(inks_.inked(QStringLiteral("New Launcher Tile"), UIFont::system(13, QFont::Bold), theme_,
                                    ThemeColor::label, this));
    titleRow->addStretch(1);
    auto *close = new PlainSymbolButton(QStringLiteral("xmark"), 11, QColor(), QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("close"));
    inks_.symbol(close, theme_, ThemeColor::label);
    connect(close, &QAbstractButton::clicked, this, [this] { store_.setLauncherEditorVisible(false); });
    titleRow->addWidget(close);
    column->addLayout(titleRow);

    // Neither field submits: Return in them does nothing.
    auto *labelField = new PlateField(QStringLiteral("e.g. Claude"), UIFont::system(12), nullptr);
    labelField->setObjectName(QStringLiteral("label"));
    inks_.add(labelField, theme_, [labelField](const Theme &now) { labelField->paintFor(now); });
    // Set before the connection is made: the handler calls showState(), which uses addButton_, and
    // that button is created further down.
    labelField->setText(label_);
    connect(labelField, &QLineEdit::textChanged, this, [this](const QString &typed) {
        label_ = typed;
        showState();
    });
    column->addWidget(titled(QStringLiteral("Label"), labelField, inks_, theme_, this));

    auto *commandField =
        new PlateField(QStringLiteral("e.g. claude --dangerously-skip-permissions"), UIFont::monospaced(12), nullptr);
    commandField->setObjectName(QStringLiteral("command"));
    inks_.add(commandField, theme_, [commandField](const Theme &now) { commandField->paintFor(now); });
    commandField->setText(command_);
    // Nothing on screen depends on the command, and a blank one is allowed, so this handler needs
    // no showState().
    connect(commandField, &QLineEdit::textChanged, this, [this](const QString &typed) { command_ = typed; });
    column->addWidget(titled(QStringLiteral("Command (blank = plain shell)"), commandField, inks_, theme_, this));

    column->addWidget(titled(QStringLiteral("Icon"), buildIconGrid(), inks_, theme_, this));
    column->addWidget(titled(QStringLiteral("Color"), buildTintRow(), inks_, theme_, this));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, [this] { store_.setLauncherEditorVisible(false); });
    buttons->addWidget(cancel);
    addButton_ = new QPushButton(QStringLiteral("Add"), this);
    addButton_->setObjectName(QStringLiteral("add"));
    addButton_->setAutoDefault(false);
    inks_.add(addButton_, theme_,
              [add = addButton_](const Theme &now) { WidgetColors::setProminent(add, now.color(ThemeColor::accent)); });
    connect(addButton_, &QPushButton::clicked, this, &LauncherEditorView::add);
    buttons->addWidget(addButton_);
    column->addLayout(buttons);

    // Comes last because it needs the cells and the Add button to exist. It marks the initial icon
    // and tint and sets the button's first enabled state.
    showState();
}

QWidget *LauncherEditorView::buildIconGrid() {
    auto *grid = new QWidget;
    auto *cells = new QGridLayout(grid);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setVerticalSpacing(6);
    const qreal dpr = devicePixelRatioF();
    for (int i = 0; i < iconChoices().size(); ++i) {
        const QString symbol = iconChoices().at(i);
        // The painter function reads theme_ each time it runs instead of capturing colours, so
        // setTheme() need only ask for a repaint.
        auto *cell = new ChoiceCell(
            symbol, kIconCell,
            [this, symbol, dpr](QPainter &painter, const QRectF &box, bool chosen) {
                const QColor primary = theme_.color(ThemeColor::primary);
                const QColor chosenFill = withOpacity(theme_.color(ThemeColor::accent), 0.25);
                const QColor restingFill = withOpacity(primary, 0.06);
                QPainterPath shape;
                shape.addRoundedRect(box, 8, 8);
                painter.fillPath(shape, chosen ? chosenFill : restingFill);
                const int edge = SymbolLabel::pixelSize(14);
                // Centres the symbol by its top left corner: in a 34 pixel cell the middle is 17,
                // so an edge of 20, for instance, would start at 17 - 10 = 7.
                painter.drawPixmap(QPointF(box.center().x() - edge / 2.0, box.center().y() - edge / 2.0),
                                   IconRegistry::pixmap(symbol, QSize(edge, edge), primary, dpr));
            },
            grid);
        cell->setObjectName(QStringLiteral("icon.") + symbol);
        connect(cell, &QAbstractButton::clicked, this, [this, symbol] {
            icon_ = symbol;
            showState();
        });
        // The quotient gives the row and the remainder the column: index 8 lands in row 8 / 6 = 1,
        // column 8 % 6 = 2.
        cells->addWidget(cell, i / kIconColumns, i % kIconColumns, Qt::AlignCenter);
    }
    for (int c = 0; c < kIconColumns; ++c) {
        // Equal stretches share the spare width evenly, so the columns spread across the form.
        cells->setColumnStretch(c, 1);
        cells->setColumnMinimumWidth(c, 10);
    }
    return grid;
}

QWidget *LauncherEditorView::buildTintRow() {
    auto *row = new QWidget;
    auto *circles = new QHBoxLayout(row);
    circles->setContentsMargins(0, 0, 0, 0);
    circles->setSpacing(8);
    for (const QString &name : tintChoices()) {
        auto *cell = new ChoiceCell(
            name, kTintCircle,
            [this, name](QPainter &painter, const QRectF &box, bool chosen) {
                const QColor fill = SidebarLauncherGrid::tintColor(name, theme_);
                const QColor ring = theme_.color(ThemeColor::primary);
                painter.setPen(Qt::NoPen);
                painter.setBrush(fill);
                painter.drawEllipse(box);
                if (chosen) {
                    // Stroked inside the edge.
                    painter.setPen(QPen(ring, 2));
                    painter.setBrush(Qt::NoBrush);
                    // A pen is centred on its path, so a width of 2 reaches 1 pixel to either
                    // side. Inset by 1, the path of a 24 pixel circle is 22 across and the ring
                    // covers 20 to 24, with nothing cut off by the widget's edge.
                    painter.drawEllipse(box.adjusted(1, 1, -1, -1));
                }
            },
            row);
        cell->setObjectName(QStringLiteral("tint.") + name);
        connect(cell, &QAbstractButton::clicked, this, [this, name] {
            tint_ = name;
            showState();
        });
        circles->addWidget(cell);
    }
    // Keeps the circles together at the start of the row.
    circles->addStretch(1);
    return row;
}

// Derives the marks and the button from the members, so handlers set a member and then call this.
// It also makes the choices exclusive: the cells of both groups are compared afresh, which clears
// the former choice as the new one is marked.
void LauncherEditorView::showState() {
    // The cells have no meta-object of their own, so the search for them
    // asks for every button and keeps the cells.
    for (QAbstractButton *button : findChildren<QAbstractButton *>()) {
        auto *cell = dynamic_cast<ChoiceCell *>(button);
        if (cell == nullptr) {
            continue;
        }
        // The prefix tells the two groups apart: "icon.terminal" is held against icon_,
        // "tint.blue" against tint_.
        const bool isIcon = cell->objectName().startsWith(QStringLiteral("icon."));
        cell->setChosen(cell->name() == (isIcon ? icon_ : tint_));
    }
    // Only spaces and tabs disable it; a label of line breaks alone passes
    // here and is refused by the normaliser when added.
    addButton_->setEnabled(!text::trimmedSpacesAndTabs(label_).isEmpty());
}

void LauncherEditorView::add() {
    const std::optional<LauncherTile> tile = LauncherStore::normalized(label_, command_, icon_, tint_);
    if (!tile) {
        // A refused tile leaves the form open with its entries as they were.
        return;
    }
    // Works on a copy: the store's list changes only through the setter below, with the new tile
    // at the end.
    QList<LauncherTile> tiles = store_.launcherTiles();
    tiles.append(*tile);
    store_.setLauncherTiles(tiles);
    store_.setLauncherEditorVisible(false);
}

void LauncherEditorView::paintEvent(QPaintEvent *) {
    // Qt paints a parent before its children, so the panel lies behind the fields, cells and
    // buttons.
    QPainter painter(this);
    paintMaterialPanel(painter, QRectF(rect()), 16, theme_, 0.12);
}

} // namespace korvane
