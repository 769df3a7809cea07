/*
 * Builds a column of address bar, page area and prompt bar, and keeps it in step with a
 * WebPaneModel. A user's edit or click calls the model, the model signals a change, and refresh
 * then reads the model again and sets texts, enabled states and visibility from it. The web view
 * belongs to the model: showEvent takes it into the page area, and the destructor lets it go if it
 * is still there. The make methods must run before colourBars and refresh, which use the widgets
 * they create. A scheme change inks again what was coloured at build time, then goes through those
 * same two methods.
 */
#include "Views/WebPaneView.h"

#include "Models/WebPaneModel.h"
#include "Services/GoalEngine.h"
#include "Views/CardColors.h"
#include "Views/HairlineDivider.h"
#include "Views/IconRegistry.h"
#include "Views/PlainSymbolButton.h"
#include "Views/RowEndsInset.h"
#include "Views/Theme.h"
#include "Views/UIFont.h"
#include "Views/WebReadyWindow.h"
#include "Views/WidgetColors.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace korvane {

namespace {

// Shared by makeAddressBar, which lays the row out with it, and setCornerInset, which passes it on
// as the row's padding, so both start from the same margin.
constexpr int kBarSidePadding = 12;

// Spaces and tabs (not line breaks) trimmed from both ends leave nothing.
bool isBlank(const QString &text) {
    // An empty text counts as blank too, since all_of is true over no characters. So "" and " \t"
    // disable Go and Improve, while a text holding only a line feed does not.
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c.isSpace() && c != u'\n' && c != u'\r' && c != QChar::LineSeparator; });
}

// The primary text colour at 0.65 strength; icons, hints and the status line share it, so a change
// here reaches all of them.
QColor secondaryInk(ColorScheme scheme) {
    return CardColors::primaryText(scheme, 0.65);
}

// Black behind fields and bars, weaker in the light scheme.
QColor fieldShade(ColorScheme scheme, qreal factor = 1.0) {
    // The factor scales the opacity: the address field at 1.0 gets 0.15 in dark and 0.04 in light,
    // and the prompt bar at 0.5 gets 0.075 and 0.02.
    return QColor::fromRgbF(0, 0, 0, float((scheme == ColorScheme::dark ? 0.15 : 0.04) * factor));
}

// A range of 0 to 0 puts a QProgressBar in its busy state, which shows activity without a
// percentage. Nothing has to feed it a value; refresh only shows or hides it.
QProgressBar *spinner(int edge, QWidget *parent) {
    auto *bar = new QProgressBar(parent);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(edge, edge);
    return bar;
}

QPushButton *smallTextButton(const QString &text, QWidget *parent) {
    auto *button = new QPushButton(text, parent);
    button->setFont(UIFont::system(11));
    return button;
}

// The scheme's divider: a faint rule, never the stock frame line, which
// draws in the text colour.
HairlineDivider *toolbarDivider(ColorScheme scheme, QWidget *parent) {
    // Both dividers carry the same object name, by which setColorScheme finds and recolours them;
    // the pane keeps no pointer to either.
    auto *line = new HairlineDivider(Theme(scheme).color(ThemeColor::separator), parent);
    line->setObjectName(QStringLiteral("webDivider"));
    return line;
}

// The default chooser, blocking in exec until the dialog closes. Cancelling gives nullopt, and so
// does accepting with nothing selected, which keeps first() from being called on an empty list.
std::optional<QString> chooseFolderWithDialog(QWidget *parent) {
    QFileDialog dialog(parent, QStringLiteral("Choose the source folder this site is served from"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Bind"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().first();
}

} // namespace

// The pane keeps the model by guarded pointer and does not own it. The three make methods come
// first because the focus proxy, colourBars and refresh all use the widgets they create.
WebPaneView::WebPaneView(WebPaneModel &model, ColorScheme scheme, QWidget *parent)
    : QWidget(parent), m_model(&model), m_scheme(scheme), m_chooser(chooseFolderWithDialog) {
    setObjectName(QStringLiteral("webPane"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeAddressBar());
    column->addWidget(toolbarDivider(m_scheme, this));
    column->addWidget(makePageArea(), 1);
    column->addWidget(toolbarDivider(m_scheme, this));
    column->addWidget(makePromptBar());
    // Given the keyboard as a whole (the card switching to the web), the
    // pane hands it to its address field.
    setFocusProxy(m_address);
    colourBars();

    // The braced list needs every signal in it to have the same member pointer type. A model
    // property that refresh reads has to have its signal listed here, or the pane goes on showing
    // the old value until some other change comes in.
    for (auto signal :
         {&WebPaneModel::urlStringChanged, &WebPaneModel::loadedURLChanged, &WebPaneModel::isLoadingChanged,
          &WebPaneModel::canGoBackChanged, &WebPaneModel::canGoForwardChanged, &WebPaneModel::lastErrorChanged,
          &WebPaneModel::promptChanged, &WebPaneModel::workingChanged, &WebPaneModel::statusLineChanged,
          &WebPaneModel::projectDirChanged, &WebPaneModel::canUndoChanged, &WebPaneModel::dialogWaitingChanged}) {
        connect(&model, signal, this, &WebPaneView::refresh);
    }
    // No signal has fired yet, so this first call is what gives the widgets the model's present
    // state.
    refresh();
}

WebPaneView::~WebPaneView() {
    // The web view is the model's: its page (and a dialog it may be waiting
    // in) outlives this pane.
    if (m_model) {
        // Another pane may have taken the view since, in which case its parent is no longer this
        // page area and it must be left where it is. If it is still here it has to be detached
        // now, because Qt deletes a widget's remaining children along with it.
        if (QWebEngineView *view = m_model->webView(); view && view->parentWidget() == m_pageArea) {
            view->hide();
            view->setParent(nullptr);
        }
    }
}

void WebPaneView::setColorScheme(ColorScheme scheme) {
    // Must be set before the calls below: colourBars, refresh and paintEvent all read m_scheme
    // rather than the argument.
    m_scheme = scheme;
    // What was inked once, when the pane was built, takes the new scheme's
    // ink; the rest follows from the model on the refresh.
    const QColor ink = secondaryInk(scheme);
    // Reload is not listed because refresh sets its symbol and ink each time. The cast further
    // down holds because makeAddressBar builds these three as PlainSymbolButton, though their
    // fields are typed QToolButton; a stock tool button must not be added to the list.
    const std::pair<QToolButton *, const char *> symbols[] = {
        {m_back, "chevron.left"}, {m_forward, "chevron.right"}, {m_renderCheck, "stethoscope"}};
    for (const auto &[button, symbol] : symbols) {
        static_cast<PlainSymbolButton *>(button)->setSymbol(QString::fromLatin1(symbol), ink, button->toolTip());
    }
    // These names must match the ones given in makeEmptyState and makeErrorState. A name that
    // finds no label yields null, and setInk uses its widget without checking.
    for (const char *name : {"webEmptyTitle", "webErrorTitle"}) {
        WidgetColors::setInk(findChild<QLabel *>(QString::fromLatin1(name)), CardColors::primaryText(scheme));
    }
    for (QLabel *label : {findChild<QLabel *>(QStringLiteral("webEmptyHint")), m_errorMessage, m_status}) {
        WidgetColors::setInk(label, ink);
    }
    if (auto *globe = findChild<QLabel *>(QStringLiteral("webEmptyIcon"))) {
        globe->setPixmap(IconRegistry::pixmap(QStringLiteral("globe"), QSize(34, 34), ink));
    }
    // Undo is a stock QToolButton, so it takes a new icon instead of going through setSymbol. The
    // warning triangle and the wand have fixed colours and need nothing here.
    m_undo->setIcon(IconRegistry::icon(QStringLiteral("arrow.uturn.backward"), ink));
    for (HairlineDivider *divider : findChildren<HairlineDivider *>(QStringLiteral("webDivider"))) {
        divider->setColor(Theme(scheme).color(ThemeColor::separator));
    }
    colourBars();
    refresh();
    // Repaints the pane's own background, which paintEvent fills from m_scheme.
    update();
}

// Run once by the constructor and again on each scheme change. The fields are coloured through
// style sheets and the bar through its palette, so each call replaces the earlier colours.
void WebPaneView::colourBars() {
    WidgetColors::setFieldColors(m_address, fieldShade(m_scheme), CardColors::primaryText(m_scheme));
    // The prompt bar's own shade shows through its field.
    WidgetColors::setFill(m_promptBar, fieldShade(m_scheme, 0.5));
    WidgetColors::setFieldColors(m_prompt, Qt::transparent, CardColors::primaryText(m_scheme));
}

void WebPaneView::setFolderChooser(FolderChooser chooser) {
    m_chooser = std::move(chooser);
}

void WebPaneView::setCornerInset(int inset) {
    // Works on the layout that makeAddressBar installed, so it can be called at any time after
    // construction.
    insetRowEnds(*m_addressBar->layout(), kBarSidePadding, inset);
}

QWidget *WebPaneView::makeAddressBar() {
    auto *bar = new QWidget(this);
    m_addressBar = bar;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(kBarSidePadding, 8, kBarSidePadding, 8);
    row->setSpacing(8);
    const QColor ink = secondaryInk(m_scheme);

    m_back = new PlainSymbolButton(QStringLiteral("chevron.left"), 12, ink, QStringLiteral("Back"), bar);
    // Each way off the page first answers a dialog it has waiting.
    connect(m_back, &QToolButton::clicked, this, [this] { m_model->leavePage(&QWebEngineView::back); });
    m_forward = new PlainSymbolButton(QStringLiteral("chevron.right"), 12, ink, QStringLiteral("Forward"), bar);
    connect(m_forward, &QToolButton::clicked, this, [this] { m_model->leavePage(&QWebEngineView::forward); });
    m_reload = new PlainSymbolButton(QStringLiteral("arrow.clockwise"), 12, ink, QStringLiteral("Reload"), bar);
    // While a load runs it is Stop, which also answers a dialog first: a
    // page that asks without end never finishes its load.
    connect(m_reload, &QToolButton::clicked, this,
            [this] { m_model->leavePage(m_model->isLoading() ? &QWebEngineView::stop : &QWebEngineView::reload); });

    // The field and its spinner share one grid cell, so the spinner lies over the field's right
    // end and takes no width from the row. It is created after the field, which puts it on top.
    auto *fieldHolder = new QWidget(bar);
    auto *fieldLayers = new QGridLayout(fieldHolder);
    fieldLayers->setContentsMargins(0, 0, 0, 0);
    m_address = new QLineEdit(fieldHolder);
    m_address->setObjectName(QStringLiteral("webAddress"));
    m_address->setFrame(false);
    m_address->setFont(UIFont::monospaced(12));
    m_address->setPlaceholderText(QStringLiteral("Enter a URL or a local site path…"));
    m_address->setTextMargins(10, 6, 10, 6);
    // textEdited fires only for the user's typing, not for setText, so when refresh writes the
    // model's address into the field it is not sent back to the model.
    connect(m_address, &QLineEdit::textEdited, this, [this](const QString &text) { m_model->setUrlString(text); });
    connect(m_address, &QLineEdit::returnPressed, this, [this] { m_model->go(); });
    m_loading = spinner(14, fieldHolder);
    fieldLayers->addWidget(m_address, 0, 0);
    fieldLayers->addWidget(m_loading, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    fieldLayers->setColumnStretch(0, 1);

    m_renderCheck = new PlainSymbolButton(QStringLiteral("stethoscope"), 12, ink,
                                          QStringLiteral("Test this page. Check it rendered without errors"), bar);
    connect(m_renderCheck, &QToolButton::clicked, this, [this] { m_model->runRenderCheck(); });
    m_go = smallTextButton(QStringLiteral("Go"), bar);
    connect(m_go, &QPushButton::clicked, this, [this] { m_model->go(); });

    row->addWidget(m_back);
    row->addWidget(m_forward);
    row->addWidget(m_reload);
    row->addWidget(fieldHolder, 1);
    row->addWidget(m_renderCheck);
    row->addWidget(m_go);
    return bar;
}

// Both states share one grid cell, and adoptWebView later adds the web view to the same cell.
// Later siblings stack higher, so the error state, created second, covers the empty state when
// both are visible.
QWidget *WebPaneView::makePageArea() {
    m_pageArea = new QWidget(this);
    m_pageLayers = new QGridLayout(m_pageArea);
    m_pageLayers->setContentsMargins(0, 0, 0, 0);
    m_emptyState = makeEmptyState();
    m_errorState = makeErrorState();
    m_pageLayers->addWidget(m_emptyState, 0, 0);
    m_pageLayers->addWidget(m_errorState, 0, 0);
    return m_pageArea;
}

QWidget *WebPaneView::makeEmptyState() {
    auto *state = new QWidget(m_pageArea);
    state->setObjectName(QStringLiteral("webEmptyState"));
    // The fill makes the state opaque; without it the web view lying beneath in the same cell
    // would show through.
    state->setAutoFillBackground(true);
    auto *stack = new QVBoxLayout(state);
    stack->setContentsMargins(40, 40, 40, 40);
    stack->setSpacing(10);
    stack->setAlignment(Qt::AlignCenter);
    auto *icon = new QLabel(state);
    icon->setObjectName(QStringLiteral("webEmptyIcon"));
    icon->setPixmap(IconRegistry::pixmap(QStringLiteral("globe"), QSize(34, 34), secondaryInk(m_scheme)));
    icon->setAlignment(Qt::AlignCenter);
    stack->addWidget(icon);
    auto *title = WidgetColors::label(QStringLiteral("Load a website or a local site"),
                                      UIFont::system(13, QFont::Medium), CardColors::primaryText(m_scheme), state);
    title->setObjectName(QStringLiteral("webEmptyTitle"));
    title->setAlignment(Qt::AlignCenter);
    stack->addWidget(title);
    auto *hint = WidgetColors::label(
        QStringLiteral("Enter a URL (example.com) or a local path\n(~/my-site/index.html) to preview it here."),
        UIFont::system(11), secondaryInk(m_scheme), state);
    hint->setObjectName(QStringLiteral("webEmptyHint"));
    hint->setAlignment(Qt::AlignCenter);
    stack->addWidget(hint);
    return state;
}

QWidget *WebPaneView::makeErrorState() {
    auto *state = new QWidget(m_pageArea);
    state->setObjectName(QStringLiteral("webErrorState"));
    state->setAutoFillBackground(true);
    auto *stack = new QVBoxLayout(state);
    stack->setContentsMargins(30, 30, 30, 30);
    stack->setSpacing(8);
    stack->setAlignment(Qt::AlignCenter);
    auto *icon = new QLabel(state);
    icon->setPixmap(
        IconRegistry::pixmap(QStringLiteral("exclamationmark.triangle"), QSize(26, 26), QColor(255, 149, 0)));
    icon->setAlignment(Qt::AlignCenter);
    stack->addWidget(icon);
    auto *title = WidgetColors::label(QStringLiteral("Couldn't load that page"), UIFont::system(13, QFont::Medium),
                                      CardColors::primaryText(m_scheme), state);
    title->setObjectName(QStringLiteral("webErrorTitle"));
    title->setAlignment(Qt::AlignCenter);
    stack->addWidget(title);
    m_errorMessage = WidgetColors::label(QString(), UIFont::system(11), secondaryInk(m_scheme), state);
    m_errorMessage->setTextFormat(Qt::PlainText);
    m_errorMessage->setAlignment(Qt::AlignCenter);
    m_errorMessage->setWordWrap(true);
    stack->addWidget(m_errorMessage);
    return state;
}

// Builds two rows: the prompt with its buttons, and a status line beneath. Which of them show is
// left to refresh.
QWidget *WebPaneView::makePromptBar() {
    m_promptBar = new QWidget(this);
    m_promptBar->setAutoFillBackground(true);
    auto *stack = new QVBoxLayout(m_promptBar);
    stack->setContentsMargins(12, 8, 12, 8);
    stack->setSpacing(6);

    auto *first = new QHBoxLayout();
    first->setSpacing(8);
    auto *wand = new QLabel(m_promptBar);
    wand->setPixmap(IconRegistry::pixmap(QStringLiteral("wand.and.stars"), QSize(14, 14), QColor(175, 82, 222)));
    first->addWidget(wand);
    m_prompt = new QLineEdit(m_promptBar);
    m_prompt->setObjectName(QStringLiteral("webPrompt"));
    m_prompt->setFrame(false);
    m_prompt->setFont(UIFont::system(12));
    // As with the address, only typing reaches the model here, not the text that refresh sets.
    connect(m_prompt, &QLineEdit::textEdited, this, [this](const QString &text) { m_model->setPrompt(text); });
    connect(m_prompt, &QLineEdit::returnPressed, this, [this] { m_model->improveWithPrompt(); });
    first->addWidget(m_prompt, 1);
    m_bindFolder = smallTextButton(QStringLiteral("Bind folder…"), m_promptBar);
    m_bindFolder->setToolTip(
        QStringLiteral("Choose the source folder this dev server serves, so the brain can edit it"));
    connect(m_bindFolder, &QPushButton::clicked, this, &WebPaneView::bindFolder);
    first->addWidget(m_bindFolder);
    m_working = spinner(14, m_promptBar);
    first->addWidget(m_working);
    m_undo = new QToolButton(m_promptBar);
    m_undo->setIcon(IconRegistry::icon(QStringLiteral("arrow.uturn.backward"), secondaryInk(m_scheme)));
    m_undo->setToolTip(QStringLiteral("Undo the last improvement"));
    connect(m_undo, &QToolButton::clicked, this, [this] { m_model->undoLastImprove(); });
    first->addWidget(m_undo);
    m_improve = smallTextButton(QStringLiteral("Improve"), m_promptBar);
    connect(m_improve, &QPushButton::clicked, this, [this] { m_model->improveWithPrompt(); });
    first->addWidget(m_improve);
    stack->addLayout(first);

    // The status line sits in a widget of its own so that refresh can hide it with one call; a
    // hidden widget takes no room in the layout, and the bar shrinks to its first row.
    m_statusRow = new QWidget(m_promptBar);
    auto *second = new QHBoxLayout(m_statusRow);
    second->setContentsMargins(0, 0, 0, 0);
    second->setSpacing(6);
    m_statusWorking = spinner(10, m_statusRow);
    second->addWidget(m_statusWorking);
    m_status = WidgetColors::label(QString(), UIFont::system(10), secondaryInk(m_scheme), m_statusRow);
    m_status->setTextFormat(Qt::PlainText);
    second->addWidget(m_status);
    second->addStretch(1);
    stack->addWidget(m_statusRow);
    return m_promptBar;
}

// With no chooser set, or when the chooser returns none, the model is not called and any folder
// already bound stays. The check on m_chooser matters because calling an empty std::function
// throws.
void WebPaneView::bindFolder() {
    if (const std::optional<QString> folder = m_chooser ? m_chooser(this) : std::nullopt) {
        m_model->bindProjectDir(*folder);
    }
}

// Names the first thing still missing, so the order of the checks counts. With an engine
// available, no folder bound and a local server open, it asks for the source folder, which is the
// same folder and server state in which refresh shows the Bind button.
QString WebPaneView::promptPlaceholder() const {
    if (!m_model->engine().isAvailable()) {
        return QStringLiteral("No AI CLI installed. Set one up first");
    }
    if (m_model->projectDir()) {
        return QStringLiteral("Describe an improvement, e.g. \"make the header sticky and blue\"");
    }
    if (m_model->isLocalServer()) {
        return QStringLiteral("Bind the dev server's source folder to edit it…");
    }
    return QStringLiteral("Open a LOCAL site to edit it with a prompt…");
}

// composeWebViews has to run before the view joins this window. Adding the view to the layout also
// reparents it, which takes it away from any pane that held it.
void WebPaneView::adoptWebView() {
    QWebEngineView *view = m_model->ensureWebView();
    if (view->parentWidget() != m_pageArea) {
        composeWebViews(*this);
        m_pageLayers->addWidget(view, 0, 0);
    }
    // A newly added child lands on top of its siblings, so it is lowered beneath the empty and
    // error states. Reparenting also hides a widget, so it needs an explicit show.
    view->lower();
    view->show();
}

// Taking the view on each show, rather than once at construction, lets a pane get it back after
// another pane has held it.
void WebPaneView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (m_model) {
        adoptWebView();
    }
}

// This surface shows wherever a child paints no background of its own, as behind the address bar.
void WebPaneView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), CardColors::surface(m_scheme));
}

// Sets everything from the model on each call, whichever signal fired, so it can be repeated at
// will. It does nothing once the model is gone.
void WebPaneView::refresh() {
    if (!m_model) {
        return;
    }
    const WebPaneModel &model = *m_model;
    const bool pageLoaded = model.loadedURL().has_value();
    const bool brain = model.engine().isAvailable();
    const bool working = model.working();
    const bool hasFolder = model.projectDir().has_value();

    m_back->setEnabled(model.canGoBack());
    m_forward->setEnabled(model.canGoForward());
    m_reload->setSymbol(model.isLoading() ? QStringLiteral("xmark") : QStringLiteral("arrow.clockwise"),
                        secondaryInk(m_scheme), model.isLoading() ? QStringLiteral("Stop") : QStringLiteral("Reload"));
    // The loading case keeps Stop usable during a first load, when there is no loaded address yet.
    m_reload->setEnabled(pageLoaded || model.isLoading());
    // Writing the same text again would still move the cursor to the end, and this runs on each
    // keystroke through urlStringChanged. While the user types the two texts are equal and the
    // field is left alone.
    if (m_address->text() != model.urlString()) {
        m_address->setText(model.urlString());
    }
    m_loading->setVisible(model.isLoading());
    m_renderCheck->setEnabled(pageLoaded && !model.isLoading());
    m_go->setEnabled(!isBlank(model.urlString()));

    // A dialog the page waits on is shown over the page, even before its
    // first load has finished.
    const bool pageShown = pageLoaded || model.dialogWaiting();
    // After a failed first load, with no page and no dialog, both states are visible and the error
    // covers the empty one. With a page loaded or a dialog waiting both are hidden, so an error
    // that arrives over a loaded page does not bring up the error state.
    m_emptyState->setVisible(!pageShown);
    m_errorState->setVisible(!pageShown && model.lastError().has_value());
    m_errorMessage->setText(model.lastError().value_or(QString()));
    for (QWidget *state : {m_emptyState, m_errorState}) {
        WidgetColors::setFill(state, CardColors::surface(m_scheme));
    }

    if (m_prompt->text() != model.prompt()) {
        m_prompt->setText(model.prompt());
    }
    m_prompt->setPlaceholderText(promptPlaceholder());
    // Typing needs a bound folder and no run in progress. Improve also needs an available engine
    // and a prompt that is not blank, so a prompt can be written while no engine is there.
    m_prompt->setEnabled(!working && hasFolder);
    m_bindFolder->setVisible(!hasFolder && model.isLocalServer());
    m_working->setVisible(working);
    m_undo->setVisible(!working && model.canUndo());
    m_improve->setVisible(!working);
    m_improve->setEnabled(!isBlank(model.prompt()) && hasFolder && brain);

    m_statusRow->setVisible(!model.statusLine().isEmpty());
    // Seen only while the status row is visible too, since a child of a hidden widget is not
    // shown: work without a status text shows just the spinner in the row above.
    m_statusWorking->setVisible(working);
    m_status->setText(model.statusLine());
}

} // namespace korvane
