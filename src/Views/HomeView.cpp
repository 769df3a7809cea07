/*
 * Shows the home card, which holds the tiles page, the new project form or one of two sub-pages,
 * as flow_ says. Tiles, back buttons and signals from the SessionStore change flow_; showPage then
 * retires the old page, clears the pointers into it and builds the next. The tiles page is
 * recoloured in place on a theme change, and its agents panel is refilled from the store's
 * detections. Pointers to parts of a page are null while another page is up, so the methods that
 * reach through them check first.
 */
#include "Views/HomeView.h"

#include "Models/AFKMode.h"
#include "Models/AgentToolChecking.h"
#include "Models/GoalHistoryStore.h"
#include "Models/SessionStore.h"
#include "Views/AFKIntakeView.h"
#include "Views/CapsuleButton.h"
#include "Views/ColorOpacity.h"
#include "Views/HomeAgentChip.h"
#include "Views/HomeTile.h"
#include "Views/ImportSessionFlow.h"
#include "Views/PlainScrollArea.h"
#include "Views/PlainSymbolButton.h"
#include "Views/RecentBrainFlow.h"
#include "Views/RetireWidget.h"
#include "Views/SoftShadow.h"
#include "Views/SymbolLabel.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace korvane {

namespace {

using WidgetColors::label;

constexpr int kTileRowMaxWidth = 860;
constexpr int kTileRowPadding = 40;
constexpr int kHomeTileSpacing = 14;
constexpr int kPageSpacing = 32;
constexpr int kIntakeMargin = 20;

// These names become the pages' object names and, after "tile.", those of the tiles, which tile()
// looks up. The New Project tile spells its name out where it is built, so that text has to stay
// in step with this one.
const char *flowName(HomeView::Flow flow) {
    switch (flow) {
    case HomeView::Flow::newProject:
        return "newProject";
    case HomeView::Flow::recent:
        return "recent";
    case HomeView::Flow::importSession:
        return "importSession";
    }
    return "";
}

} // namespace

HomeView::HomeView(SessionStore &store, const Theme &environment, QWidget *parent)
    : QWidget(parent), store_(store), environment_(environment.scheme()) {
    setObjectName(QStringLiteral("home"));
    // Set before showPage, since the build functions take their colours from pageTheme_.
    pageTheme_ = theme();
    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(kCardInset, kCardInset, kCardInset, kCardInset);
    frame->setSpacing(0);
    // Connected before the first page is shown, because showPage may start a detection whose
    // result has to reach showAgents.
    connect(&store_, &SessionStore::detectionsChanged, this, &HomeView::showAgents);
    connect(&store_, &SessionStore::appearanceChanged, this, &HomeView::followAppearance);
    connect(&store_, &SessionStore::homeNewProjectRequested, this, &HomeView::takeNewProjectWish);
    // A page built after an agent tool was set up for a new project opens on
    // that project's page.
    if (store_.takeHomeNewProject()) {
        flow_ = Flow::newProject;
    }
    showPage();
}

HomeView::~HomeView() {
    // A retired page waits for the event loop to delete it; it must not
    // outlive the page that used the hub for it.
    for (const QPointer<QWidget> &page : std::as_const(retired_)) {
        // A page the event loop has already deleted reads as null here, and deleting null does
        // nothing.
        delete page.data();
    }
}

QColor HomeView::accent(const Theme &theme) {
    return theme.color(ThemeColor::brand);
}

// Worked out afresh on each call from the store's appearance setting and the environment's scheme.
// pageTheme_ holds the result last applied, and comparing the two is how followAppearance notices
// a change.
Theme HomeView::theme() const {
    return Theme(Theme::effectiveScheme(preferredScheme(store_.appearance()), environment_));
}

void HomeView::setTheme(const Theme &environment) {
    environment_ = environment.scheme();
    // The form is given the environment's theme, as when it was built, and not the one theme()
    // works out. It is told even when followAppearance then finds nothing to change.
    if (intake_) {
        intake_->setTheme(environment);
    }
    followAppearance();
}

void HomeView::followAppearance() {
    const Theme now = theme();
    if (now == pageTheme_) {
        return;
    }
    // Replaced before any repainting, because showAgents and paintEvent read their colours from
    // it.
    pageTheme_ = now;
    setPalette(pageTheme_.palette());
    // The tiles page recolours in place, keeping the keyboard where it was;
    // the other pages follow the theme on their own.
    inks_.repaint(pageTheme_);
    // Away from the tiles page tiles() is empty and showAgents returns at once, so neither does
    // anything there.
    for (HomeTile *tile : tiles()) {
        tile->setTheme(pageTheme_);
    }
    showAgents();
    update();
}

// Asking for the page already shown does nothing, so a half-filled new project form is not thrown
// away by a second request for it.
void HomeView::setFlow(std::optional<Flow> flow) {
    if (flow == flow_ && page_) {
        return;
    }
    flow_ = flow;
    showPage();
}

// The signal only says that a wish was made; takeHomeNewProject decides whether this view acts on
// it.
void HomeView::takeNewProjectWish() {
    if (store_.takeHomeNewProject()) {
        setFlow(Flow::newProject);
    }
}

// Swaps the current page for one built from flow_, which the caller sets first. The pointers into
// the old page are cleared before the build, not after, because the build functions set them again
// for the new page. The detect flag matters only when the tiles are shown.
void HomeView::showPage(bool detect) {
    if (page_) {
        // The page may be what asked for the change (a back or close button).
        retired_.removeIf([](const QPointer<QWidget> &page) { return page.isNull(); });
        // Dropping the null entries just before this keeps the list from growing with every page
        // change.
        retired_.append(page_);
        retireWidget(page_);
    }
    // The parts of the old page are gone for everyone, though deleted later.
    tileRow_ = nullptr;
    terminalButton_ = nullptr;
    refreshButton_ = nullptr;
    agentsHeader_ = nullptr;
    agentsStatus_ = nullptr;
    chipRow_ = nullptr;
    intake_ = nullptr;
    // Set before the build so that a sub-page, which takes its scheme from the palette it
    // inherits, starts in the right colours.
    setPalette(pageTheme_.palette());
    QWidget *page = nullptr;
    if (!flow_) {
        page = buildTiles();
    } else if (*flow_ == Flow::newProject) {
        page = buildNewProject();
    } else {
        page = buildSubPage(*flow_);
    }
    page->setObjectName(flow_ ? QString::fromLatin1(flowName(*flow_)) : QStringLiteral("tiles"));
    page_ = page;
    layout()->addWidget(page);
    page->show();
    if (!flow_ && detect) {
        // The user may have installed a tool while away from the tiles.
        store_.refreshDetectionThenReport([](const QList<CLIDetection> &) {});
    }
}

// Stacks the brand, the tiles, the agents panel and the terminal button, with equal stretches at
// both ends to centre them vertically. It sets tileRow_ and terminalButton_ itself;
// buildAgentsPanel sets the panel's pointers.
QWidget *HomeView::buildTiles() {
    const Theme &theme = pageTheme_;
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kPageSpacing);
    column->addStretch(1);
    column->addWidget(buildBrand(page), 0, Qt::AlignHCenter);

    // The tiles, their row padded and at most kTileRowMaxWidth wide, centred.
    // Each tile keeps room for its shadow, so the row's own padding and
    // spacing give that room back.
    auto *rowHost = new QWidget(page);
    rowHost->setObjectName(QStringLiteral("tileRow"));
    rowHost->setMaximumWidth(kTileRowMaxWidth);
    rowHost->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(rowHost);
    // The side margin is 40 - 7 = 33 and the spacing 14 - 2 * 7 = 0, which still leaves the drawn
    // cards 40 from the row's edge and 14 apart. A shadow margin above 7 would make the spacing
    // negative, which Qt takes as a request for the style's default.
    const int side = kTileRowPadding - HomeTile::kShadowMargin;
    row->setContentsMargins(side, 0, side, 0);
    row->setSpacing(kHomeTileSpacing - 2 * HomeTile::kShadowMargin);
    // Built apart from the other two because its click goes through openNewProject, which first
    // looks for an installed agent tool, while theirs switch the page directly.
    auto *newProject = new HomeTile(QStringLiteral("sparkles"), QStringLiteral("New Project"),
                                    QStringLiteral("Describe what to build. The brain plans, builds, and verifies it."),
                                    theme, rowHost);
    newProject->setObjectName(QStringLiteral("tile.newProject"));
    connect(newProject, &QAbstractButton::clicked, this, &HomeView::openNewProject);
    row->addWidget(newProject, 1, Qt::AlignTop);
    const struct {
        Flow flow;
        const char *symbol;
        const char *title;
        const char *subtitle;
    } subPages[] = {
        {Flow::recent, "clock.arrow.circlepath", "Recent Sessions", "Reopen a past supervised run and keep going."},
        {Flow::importSession, "square.and.arrow.down", "Import Claude Session",
         "Resume a Claude Code session under supervision."},
    };
    for (const auto &entry : subPages) {
        auto *tile = new HomeTile(QString::fromLatin1(entry.symbol), QString::fromLatin1(entry.title),
                                  QString::fromLatin1(entry.subtitle), theme, rowHost);
        tile->setObjectName(QStringLiteral("tile.") + QString::fromLatin1(flowName(entry.flow)));
        // The flow is copied into the handler, since entry does not last beyond the loop.
        connect(tile, &QAbstractButton::clicked, this, [this, flow = entry.flow] { setFlow(flow); });
        row->addWidget(tile, 1, Qt::AlignTop);
    }
    tileRow_ = rowHost;
    auto *centring = new QHBoxLayout;
    // The sides have a factor of 0 against the row's 1, so the row widens up to its limit of 860
    // first and only the width beyond that goes to the sides, in equal parts.
    centring->addStretch(0);
    centring->addWidget(rowHost, 1);
    centring->addStretch(0);
    column->addLayout(centring);

    column->addWidget(buildAgentsPanel(page), 0, Qt::AlignHCenter);

    CapsuleButton::Look look;
    look.symbol = QStringLiteral("terminal");
    look.text = QStringLiteral("Just give me a terminal");
    look.pointSize = 12;
    look.weight = QFont::Medium;
    look.spacing = 6;
    look.padX = 14;
    look.padY = 8;
    auto *terminal = new CapsuleButton(look, page);
    terminal->setObjectName(QStringLiteral("justTerminal"));
    // Colours set through inks_ can be repainted by followAppearance without building the button
    // again.
    inks_.add(terminal, theme, [terminal](const Theme &now) {
        terminal->setColors(now.color(ThemeColor::secondaryLabel), withOpacity(now.color(ThemeColor::primary), 0.05),
                            std::nullopt);
    });
    connect(terminal, &QAbstractButton::clicked, this, &HomeView::leaveForTerminal);
    terminalButton_ = terminal;
    column->addWidget(terminal, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

QWidget *HomeView::buildBrand(QWidget *parent) {
    const Theme &theme = pageTheme_;
    auto *brand = new QWidget(parent);
    brand->setObjectName(QStringLiteral("brand"));
    auto *column = new QVBoxLayout(brand);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *mark = new QHBoxLayout;
    mark->setSpacing(10);
    // Made without a colour; the accent comes from the function registered with inks_ below.
    auto *symbol = new SymbolLabel(QStringLiteral("brain.fill"), 22, QColor(), brand);
    symbol->setObjectName(QStringLiteral("brandSymbol"));
    inks_.add(symbol, theme, [symbol](const Theme &now) { symbol->setTint(accent(now)); });
    mark->addWidget(symbol, 0, Qt::AlignVCenter);
    QLabel *wordmark =
        inks_.inked(QStringLiteral("Orvik"), UIFont::system(26, QFont::Bold), theme, ThemeColor::label, brand);
    wordmark->setObjectName(QStringLiteral("wordmark"));
    mark->addWidget(wordmark, 0, Qt::AlignVCenter);
    column->addLayout(mark);
    // addLayout takes no alignment, so the symbol and wordmark are centred by a call of their own.
    column->setAlignment(mark, Qt::AlignHCenter);
    QLabel *tagline = inks_.inked(QStringLiteral("A brain that supervises your terminals."), UIFont::system(13), theme,
                                  ThemeColor::secondaryLabel, brand);
    tagline->setObjectName(QStringLiteral("tagline"));
    column->addWidget(tagline, 0, Qt::AlignHCenter);
    return brand;
}

// Builds the lasting parts of the panel with an empty header and symbol. Whatever depends on the
// detections is left to showAgents, which can then run again without the panel being rebuilt.
QWidget *HomeView::buildAgentsPanel(QWidget *parent) {
    const Theme &theme = pageTheme_;
    auto *panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("detectedAgents"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    // Its symbol and colour follow the detections: showAgents sets them.
    agentsStatus_ = new SymbolLabel(QString(), 10, QColor(), panel);
    agentsStatus_->setObjectName(QStringLiteral("agentsStatus"));
    header->addWidget(agentsStatus_, 0, Qt::AlignVCenter);
    agentsHeader_ = inks_.inked(QString(), UIFont::system(11, QFont::Medium), theme, ThemeColor::secondaryLabel, panel);
    agentsHeader_->setObjectName(QStringLiteral("agentsHeader"));
    header->addWidget(agentsHeader_, 0, Qt::AlignVCenter);
    auto *refresh = new PlainSymbolButton(QStringLiteral("arrow.clockwise"), 9, QColor(),
                                          QStringLiteral("Check again after following an installation guide"), panel);
    refresh->setObjectName(QStringLiteral("refreshAgents"));
    inks_.symbol(refresh, theme, ThemeColor::secondaryLabel);
    // The panel follows the detections the hub publishes.
    connect(refresh, &QAbstractButton::clicked, this,
            [this] { store_.refreshDetectionThenReport([](const QList<CLIDetection> &) {}); });
    refreshButton_ = refresh;
    header->addWidget(refresh, 0, Qt::AlignVCenter);
    column->addLayout(header);
    column->setAlignment(header, Qt::AlignHCenter);

    auto *chips = new QWidget(panel);
    chips->setObjectName(QStringLiteral("chipRow"));
    // showAgents and chips() reach the chips through this layout, so the widget kept in chipRow_
    // must have one.
    auto *chipLayout = new QHBoxLayout(chips);
    chipLayout->setContentsMargins(0, 0, 0, 0);
    chipLayout->setSpacing(8);
    chipRow_ = chips;
    column->addWidget(chips, 0, Qt::AlignHCenter);
    // Called last: showAgents returns without doing anything until the status symbol, the header
    // and the chip row are all set.
    showAgents();
    return panel;
}

// Brings the panel in line with the store's detections and with pageTheme_. A theme change comes
// through here as well, because a chip takes its colours when it is made and has to be replaced to
// change them.
void HomeView::showAgents() {
    if (!chipRow_ || !agentsHeader_ || !agentsStatus_) {
        return;
    }
    const Theme &theme = pageTheme_;
    const bool installed = !store_.installedProviders().isEmpty();
    // A tool whose check is still under way is not a missing one.
    const QList<CLIProvider> checking = AgentToolChecking::checkingProviders(store_.detections());
    // A running check takes the header only while nothing is installed. With one tool installed
    // and another still being checked, the header reports agents detected and the second tool's
    // own chip shows the clock.
    if (!installed && !checking.isEmpty()) {
        agentsStatus_->setSymbol(QStringLiteral("clock"));
        agentsStatus_->setTint(theme.color(ThemeColor::secondaryLabel));
        agentsHeader_->setText(AgentToolChecking::checkingText(checking));
    } else {
        agentsStatus_->setSymbol(installed ? QStringLiteral("checkmark.seal.fill")
                                           : QStringLiteral("exclamationmark.triangle.fill"));
        agentsStatus_->setTint(theme.color(installed ? ThemeColor::success : ThemeColor::warning));
        agentsHeader_->setText(installed ? QStringLiteral("Agents detected on this machine")
                                         : QStringLiteral("No agent CLI found. Install one to let the brain build"));
    }
    QLayout *row = chipRow_->layout();
    // Old chips left in the layout would be listed by chips() next to the new ones.
    retireLayoutContents(row);
    for (const CLIDetection &detection : store_.detections()) {
        row->addWidget(new HomeAgentChip(detection, theme, chipRow_));
    }
    // The chips may differ in number and width from the last ones, so the row is resized to them
    // at once.
    chipRow_->adjustSize();
}

QWidget *HomeView::buildNewProject() {
    // In a window shorter than the card, the page scrolls to its button.
    auto *page = new QWidget(this);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto *inside = new QWidget;
    auto *column = new QVBoxLayout(inside);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // This spacer and its twin below the form share the spare height equally, which centres the
    // form in a tall window.
    column->addSpacerItem(new QSpacerItem(0, kIntakeMargin, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto *intake = new AFKIntakeView(
        store_, Theme(environment_), true, [this] { closeIntake(); }, inside);
    intake_ = intake;
    column->addWidget(intake, 0, Qt::AlignHCenter);
    column->addSpacerItem(new QSpacerItem(0, kIntakeMargin, QSizePolicy::Minimum, QSizePolicy::Expanding));
    pageLayout->addWidget(makePlainScrollArea(inside, page));
    return page;
}

// Any flow other than recent gives the import page, so showPage has to deal with newProject before
// calling this.
QWidget *HomeView::buildSubPage(Flow flow) {
    auto *page = new QWidget(this);
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const auto back = [this] { setFlow(std::nullopt); };
    QWidget *content = nullptr;
    if (flow == Flow::recent) {
        // The goals as they are now; the page does not follow later ones.
        content =
            new RecentBrainFlow(store_, accent(pageTheme_), GoalHistoryStore::load(store_.defaults()), back, page);
    } else {
        content = new ImportSessionFlow(store_, accent(pageTheme_), back, page);
    }
    // Centred in the card; the sub-page sets its own greatest width.
    row->addStretch(1);
    // Against 1 on each side, 1000 gives the content nearly all the width, 1000 of 1002, until it
    // reaches its own maximum; the two stretches then share what is left.
    row->addWidget(content, 1000);
    row->addStretch(1);
    return page;
}

void HomeView::closeIntake() {
    // Hiding the home page may end in this view being deleted, so self is made beforehand and
    // asked before setFlow touches any member.
    const QPointer<HomeView> self(this);
    if (store_.afk().isRunning()) {
        // The home page gives way to the running terminals.
        store_.setHomeVisible(false);
    }
    if (self) {
        setFlow(std::nullopt);
    }
}

// With no tool installed the way is longer: setup is requested from the store, its callback calls
// requestHomeNewProject, and the project page is opened either by takeNewProjectWish in a view
// that is still there or by the constructor of a new one.
void HomeView::openNewProject() {
    if (!store_.installedProviders().isEmpty()) {
        setFlow(Flow::newProject);
        return;
    }
    // The page that asks may be gone by the time a tool is set up, so the
    // way back is left with the hub.
    SessionStore *hub = &store_;
    store_.requestAgentSetup(QString::fromLatin1(kNewProjectReason), [hub] { hub->requestHomeNewProject(); });
}

void HomeView::leaveForTerminal() {
    // Hiding the home page retires this view: nothing of it is used after.
    store_.leaveHomeForTerminal();
}

// Null away from the tiles page, since showPage clears the pointer on each change; the same holds
// for the refresh button, the header and the status symbol below.
QAbstractButton *HomeView::terminalButton() const {
    return terminalButton_;
}

QAbstractButton *HomeView::refreshButton() const {
    return refreshButton_;
}

QLabel *HomeView::agentsHeader() const {
    return agentsHeader_;
}

SymbolLabel *HomeView::agentsStatus() const {
    return agentsStatus_;
}

// Set only while the new project page is up, and null otherwise.
AFKIntakeView *HomeView::intake() const {
    return intake_;
}

// Looks the tile up by object name, for example "tile.recent", and gives null when the tiles are
// not shown.
HomeTile *HomeView::tile(Flow flow) const {
    if (!tileRow_) {
        return nullptr;
    }
    return tileRow_->findChild<HomeTile *>(QStringLiteral("tile.") + QString::fromLatin1(flowName(flow)));
}

QList<HomeTile *> HomeView::tiles() const {
    QList<HomeTile *> shown;
    if (!tileRow_) {
        return shown;
    }
    // In the row's order, left to right.
    QLayout *row = tileRow_->layout();
    for (int i = 0; i < row->count(); ++i) {
        if (auto *tile = qobject_cast<HomeTile *>(row->itemAt(i)->widget())) {
            shown.append(tile);
        }
    }
    return shown;
}

// In the order the store listed the detections when showAgents last ran; empty when the tiles page
// is not up.
QList<HomeAgentChip *> HomeView::chips() const {
    QList<HomeAgentChip *> shown;
    if (!chipRow_) {
        return shown;
    }
    QLayout *row = chipRow_->layout();
    for (int i = 0; i < row->count(); ++i) {
        if (auto *chip = qobject_cast<HomeAgentChip *>(row->itemAt(i)->widget())) {
            shown.append(chip);
        }
    }
    return shown;
}

// Fills the whole view with the sidebar's gradient, then draws the card and its shadow over it.
// The card's inset equals the margins of the layout set in the constructor, so the page, a child
// widget painted on top, lies within the card's bounds.
void HomeView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    painter.fillRect(area, pageTheme_.sidebarGradient().topToBottom(area));
    const QRectF card = area.adjusted(kCardInset, kCardInset, -kCardInset, -kCardInset);
    // A view no larger than twice the inset in either direction leaves no room for a card, and
    // only the gradient is drawn.
    if (card.isEmpty()) {
        return;
    }
    paintSoftShadow(painter, card, kCardRadius, QColor::fromRgbF(0, 0, 0, 0.18f), 16, {0, 5});
    QPainterPath path;
    path.addRoundedRect(card, kCardRadius, kCardRadius);
    painter.fillPath(path, AFKIntakeView::panelColor(pageTheme_));
}

} // namespace korvane
