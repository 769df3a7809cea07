/*
 * Shows the agent tools as a scrolling list of rows between a fixed header and footer, with the
 * SessionStore as the source of what is selected and detected. The header and footer are built
 * once and recoloured through inks_, while the rows are thrown away and rebuilt by showState.
 * Buttons do not change the rows themselves: they call the store, whose detectionsChanged and
 * providerChanged signals lead back to showState. Closing likewise goes through the store.
 */
#include "Views/CLIPickerView.h"

#include "Models/AgentToolChecking.h"
#include "Models/AgentToolChoice.h"
#include "Models/SessionStore.h"
#include "Views/ColorOpacity.h"
#include "Views/ElidingLabel.h"
#include "Views/HairlineDivider.h"
#include "Views/InstallGuideButton.h"
#include "Views/MaterialPanel.h"
#include "Views/PlainScrollArea.h"
#include "Views/ReadableColour.h"
#include "Views/RefreshButton.h"
#include "Views/RetireWidget.h"
#include "Views/RoundedPlate.h"
#include "Views/SymbolLabel.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace korvane {

namespace {

using WidgetColors::label;

// A symbol before a short text, in one colour.
QWidget *symbolAndText(const QString &symbol, const QString &text, const QFont &font, const QColor &ink,
                       QWidget *parent) {
    auto *pair = new QWidget(parent);
    auto *row = new QHBoxLayout(pair);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    // pixelSize() is -1 for a font sized in points, so the point size is used then.
    row->addWidget(new SymbolLabel(symbol, font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF(), ink, pair));
    row->addWidget(label(text, font, ink, pair));
    return pair;
}

// The pair above in another colour.
void recolorPair(QWidget *pair, const QColor &ink) {
    // The parts are found by type, so a caller needs to keep only the pair itself to recolour it.
    for (SymbolLabel *symbol : pair->findChildren<SymbolLabel *>()) {
        symbol->setTint(ink);
    }
    for (QLabel *text : pair->findChildren<QLabel *>()) {
        WidgetColors::setInk(text, ink);
    }
}

} // namespace

CLIPickerView::CLIPickerView(SessionStore &store, const Theme &theme, QWidget *parent)
    : QWidget(parent), store_(store), theme_(theme) {
    setObjectName(QStringLiteral("cliPicker"));
    // Its own size where the window has room; in a shorter window the list
    // scrolls.
    setMaximumSize(kSize, kSize);
    // Lets the sheet itself take the focus by click or Tab, so that Return and Escape can reach
    // keyPressEvent even when no button has it.
    setFocusPolicy(Qt::StrongFocus);
    connect(&store_, &SessionStore::detectionsChanged, this, &CLIPickerView::showState);
    connect(&store_, &SessionStore::providerChanged, this, &CLIPickerView::showState);
    build();
}

CLIPickerView::~CLIPickerView() = default;

void CLIPickerView::setTheme(const Theme &theme) {
    // In place; the rows are drawn again from what they show, the list kept
    // where it is scrolled.
    if (!inks_.restyle(*this, theme_, theme)) {
        return;
    }
    // Read before showState replaces the rows, because the change in content can move the scroll
    // bar.
    const int scrolled = scroll_->verticalScrollBar()->value();
    showState();
    // Lays the new rows out now rather than on a later event. The scroll bar limits a value to its
    // current range, so restoring the position against an outdated range could lose it.
    scroll_->widget()->layout()->activate();
    scroll_->widget()->adjustSize();
    scroll_->verticalScrollBar()->setValue(scrolled);
}

// Runs once, from the constructor. The coloured widgets made here register with inks_ so that a
// theme change can reach them; the rows do not, since they take their colours from theme_ when
// built and are built again in setTheme.
void CLIPickerView::build() {
    setPalette(theme_.palette());
    const auto divider = [this] {
        auto *line = new HairlineDivider(QColor(), this);
        inks_.line(line, theme_, ThemeColor::separator);
        return line;
    };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    header->setSpacing(10);
    header->addWidget(inks_.tinted(QStringLiteral("cpu"), 18, theme_, ThemeColor::orange, this));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(1);
    titles->addWidget(
        inks_.inked(QStringLiteral("Brain: AI CLI"), UIFont::system(13, QFont::Bold), theme_, ThemeColor::label, this));
    titles->addWidget(inks_.inked(QStringLiteral("Choose which CLI runs the goal worker and testing agent."),
                                  UIFont::system(10), theme_, ThemeColor::secondaryLabel, this));
    header->addLayout(titles);
    header->addStretch(1);
    column->addLayout(header);
    column->addWidget(divider());

    auto *list = new QWidget;
    rows_ = new QVBoxLayout(list);
    rows_->setContentsMargins(16, 16, 16, 16);
    rows_->setSpacing(10);
    scroll_ = makePlainScrollArea(list, this);
    column->addWidget(scroll_, 1);
    column->addWidget(divider());

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(16, 16, 16, 16);
    // Made without a colour; the callback registered with inks_ below gives it the theme's orange.
    warning_ = symbolAndText(QStringLiteral("info.circle"),
                             QStringLiteral("Selected brain isn't installed. Goals can't run yet."), UIFont::system(10),
                             QColor(), this);
    inks_.add(warning_, theme_,
              [warning = warning_](const Theme &now) { recolorPair(warning, now.color(ThemeColor::orange)); });
    warning_->setObjectName(QStringLiteral("notInstalledWarning"));
    footer->addWidget(warning_);
    footer->addStretch(1);
    refreshButton_ = new RefreshButton(theme_.color(ThemeColor::label), 12, this);
    inks_.add(refreshButton_, theme_,
              [refresh = refreshButton_](const Theme &now) { refresh->setInk(now.color(ThemeColor::label)); });
    refreshButton_->setRefreshing(refreshing_);
    connect(refreshButton_, &QPushButton::clicked, this, &CLIPickerView::refresh);
    footer->addWidget(refreshButton_);
    auto *done = new QPushButton(QStringLiteral("Done"), this);
    done->setObjectName(QStringLiteral("done"));
    done->setFont(UIFont::system(12));
    // The sheet's default action: Return anywhere in it.
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &CLIPickerView::dismiss);
    footer->addWidget(done);
    column->addLayout(footer);

    // Comes last because it fills rows_ and shows or hides warning_, both created above.
    showState();
}

namespace {

// The green of a found tool, deepened where the row it stands on (`fill`
// over the window) is too light for it to read.
QColor foundToolInk(const Theme &theme, const QColor &fill) {
    // The row's fill is translucent, so the green is judged against the fill laid over the window
    // background and not against the fill alone.
    return nearestReadable(theme.color(ThemeColor::green), shownOver(fill, theme.color(ThemeColor::windowBackground)));
}

} // namespace

// Builds a row in one of three states. A found tool shows its path and a "Use" button, a tool
// still being checked shows a clock with neither detail nor button, and a missing one shows its
// install hint and a guide button. The colours are fixed at this moment, so a change of selection,
// detection or theme needs a new row.
QWidget *CLIPickerView::buildRow(const CLIProvider &provider, QWidget *parent) {
    const QList<CLIDetection> &detections = store_.detections();
    const std::optional<QString> path = AgentToolChoice::detectedPath(detections, provider);
    const bool selected = store_.provider().id == provider.id;
    const QColor primary = theme_.color(ThemeColor::primary);
    const QColor accent = theme_.color(ThemeColor::accent);
    const QColor secondary = theme_.color(ThemeColor::secondaryLabel);

    // Also passed to foundToolInk below, as the green text has to read on this very fill.
    const QColor fill = selected ? withOpacity(accent, 0.08) : withOpacity(primary, 0.03);
    auto *row = new RoundedPlate(fill, 10, parent);
    row->setObjectName(QStringLiteral("row.") + provider.id);
    row->setProperty("selected", selected);
    row->setStroke(selected ? withOpacity(accent, 0.4) : withOpacity(primary, 0.08));
    auto *inside = new QHBoxLayout(row);
    inside->setContentsMargins(12, 12, 12, 12);
    inside->setSpacing(12);

    auto *tile = new RoundedPlate(selected ? accent : withOpacity(primary, 0.08), 7, row);
    tile->setFixedSize(26, 26);
    auto *tileLayout = new QHBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(new SymbolLabel(provider.icon, 16, selected ? QColor(Qt::white) : primary, tile), 0,
                          Qt::AlignCenter);
    inside->addWidget(tile);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(label(provider.name, UIFont::system(13, QFont::DemiBold), theme_.color(ThemeColor::label), row));
    // A tool whose check is still under way is not called missing.
    const bool checking = AgentToolChecking::isChecking(detections, provider);
    // A known path wins over a check under way, so a tool already found stays "Installed" while it
    // is looked for again.
    const QString stateText = path       ? QStringLiteral("Installed")
                              : checking ? AgentToolChecking::checkingText({provider})
                                         : QStringLiteral("Not installed");
    QWidget *state = path ? symbolAndText(QStringLiteral("checkmark.circle.fill"), stateText,
                                          UIFont::system(10, QFont::Medium), foundToolInk(theme_, fill), row)
                          : symbolAndText(checking ? QStringLiteral("clock") : QStringLiteral("xmark.circle"),
                                          stateText, UIFont::system(10, QFont::Medium), secondary, row);
    state->setObjectName(QStringLiteral("state"));
    state->setAccessibleName(stateText);
    title->addWidget(state);
    title->addStretch(1);
    texts->addLayout(title);
    auto *detail = ElidingLabel::line(path ? *path : (checking ? QString() : provider.installHint),
                                      path ? UIFont::monospaced(10.5) : UIFont::system(10.5), secondary, row);
    detail->setObjectName(QStringLiteral("detail"));
    // Cutting the middle keeps both the start of a long path and the executable's name at its end.
    detail->setElideMode(Qt::ElideMiddle);
    texts->addWidget(detail);
    inside->addLayout(texts, 1);

    if (path) {
        auto *use = new QPushButton(selected ? QStringLiteral("Selected") : QStringLiteral("Use"), row);
        use->setObjectName(QStringLiteral("use"));
        // In a dialog, a focused auto-default button takes over as the default one; turning that
        // off leaves Return to "Done".
        use->setAutoDefault(false);
        use->setFont(UIFont::system(11));
        // On the selected row the button is a mere label, as pressing it would change nothing.
        use->setEnabled(!selected);
        WidgetColors::setProminent(use, accent);
        // The provider is captured by value because the button outlives this call, and with it the
        // reference passed in.
        connect(use, &QPushButton::clicked, this, [this, provider] { store_.setProvider(provider); });
        inside->addWidget(use);
    } else if (!checking) {
        // Offered only once the check has ended without a path; until then it is not known whether
        // an install is needed.
        inside->addWidget(new InstallGuideButton(provider, theme_.color(ThemeColor::label), std::nullopt, row));
    }
    return row;
}

// Brings rows and warning in line with the store, from scratch. The warning needs both conditions:
// the selected tool is not installed and no check of it is under way.
void CLIPickerView::showState() {
    // A "Use" click can lead here through setProvider and providerChanged while the pressed button
    // is still sending its signal, so the old rows must outlive that signal.
    retireLayoutContents(rows_);
    QWidget *list = rows_->parentWidget();
    for (const CLIProvider &provider : CLIProvider::all()) {
        rows_->addWidget(buildRow(provider, list));
    }
    // Takes up the spare height, so that a short list stays at the top.
    rows_->addStretch(1);
    // While the selected tool is being checked, its row says so.
    warning_->setVisible(!store_.activeProviderInstalled() &&
                         !AgentToolChecking::isChecking(store_.detections(), store_.provider()));
}

void CLIPickerView::refresh() {
    // A second request during a running one is dropped, so there is one report to wait for.
    if (refreshing_) {
        return;
    }
    // Flag and button are set before the store is called, so that a report arriving during the
    // call still leaves both switched off at the end.
    refreshing_ = true;
    refreshButton_->setRefreshing(true);
    // The sheet may be gone by the time the store reports; the guarded pointer is null then and
    // the report is ignored.
    const QPointer<CLIPickerView> self(this);
    store_.refreshDetectionThenReport([self](const QList<CLIDetection> &) {
        if (self) {
            self->refreshing_ = false;
            self->refreshButton_->setRefreshing(false);
        }
    });
}

void CLIPickerView::dismiss() {
    // Only the store's flag changes; the view neither hides nor deletes itself here.
    store_.setCliPickerVisible(false);
}

void CLIPickerView::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    // "Done" is the sheet's default action, and Escape closes a sheet.
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        dismiss();
        // Returns without the base class, which would ignore the event and pass the key on to the
        // parent widget.
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void CLIPickerView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paintMaterialPanel(painter, QRectF(rect()), 16, theme_, 0.12);
}

} // namespace korvane
