/*
 * Shows why an agent is needed and one row for each known tool, with a way to use it, install it
 * or check again. The store holds the request and the detections; its two signals lead to
 * showReason and showRows, which rewrite the sentence and rebuild the rows. A re-check goes out
 * through refresh and comes back through finishRefresh, which acts only if the same request is
 * still open. Colours are registered with inks_ as functions of a theme, so that a theme change
 * can restyle the panel without rebuilding it.
 */
#include "Views/AgentSetupView.h"

#include "Models/AgentToolChecking.h"
#include "Models/AgentToolChoice.h"
#include "Models/SessionStore.h"
#include "Views/BreathingBadge.h"
#include "Views/CapsuleBadge.h"
#include "Views/ColorOpacity.h"
#include "Views/ElidingLabel.h"
#include "Views/InstallGuideButton.h"
#include "Views/MaterialPanel.h"
#include "Views/PlainTextButton.h"
#include "Views/ReadableColour.h"
#include "Views/RefreshButton.h"
#include "Views/RetireWidget.h"
#include "Views/RoundedPlate.h"
#include "Views/SymbolLabel.h"
#include "Views/UIFont.h"
#include "Views/WarmAccent.h"
#include "Views/WidgetColors.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace korvane {

namespace {

using WidgetColors::label;

constexpr int kReasonWidth = 380;
// How strongly a tool's row is tinted with the primary ink.
constexpr double kRowTint = 0.035;

} // namespace

AgentSetupView::AgentSetupView(SessionStore &store, const Theme &theme, QWidget *parent)
    : QWidget(parent), store_(store), theme_(theme) {
    setObjectName(QStringLiteral("agentSetup"));
    setFixedWidth(kWidth);
    // The effect works from the panel as painted, so the shadow follows its rounded shape. It
    // falls 8 below the panel.
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.25f));
    shadow->setBlurRadius(48);
    shadow->setOffset(0, 8);
    setGraphicsEffect(shadow);
    // A newer request keeps this panel and only changes its sentence.
    connect(&store_, &SessionStore::agentSetupChanged, this, &AgentSetupView::showReason);
    connect(&store_, &SessionStore::detectionsChanged, this, &AgentSetupView::showRows);
    build();
}

AgentSetupView::~AgentSetupView() = default;

QList<CLIProvider> AgentSetupView::orderedProviders(const QList<CLIDetection> &detections) {
    const QList<CLIProvider> installed = AgentToolChoice::installedProviders(detections);
    const auto isInstalled = [&installed](const CLIProvider &provider) { return installed.contains(provider); };
    QList<CLIProvider> ordered = CLIProvider::all();
    // Tools that are not installed come first and installed ones last. The stable form keeps the
    // order of CLIProvider::all() within both groups: of A, B, C and D with only B installed, the
    // result is A, C, D, B.
    std::stable_partition(ordered.begin(), ordered.end(), [&](const CLIProvider &p) { return !isInstalled(p); });
    return ordered;
}

bool AgentSetupView::isRefreshing() const {
    return refreshing_;
}

void AgentSetupView::setTheme(const Theme &theme) {
    // Repaints and rows built later read theme_, so it has to hold the new theme once this
    // returns.
    inks_.restyle(*this, theme_, theme);
}

void AgentSetupView::build() {
    setPalette(theme_.palette());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(18);

    auto *header = new QVBoxLayout;
    header->setSpacing(10);
    BreathingBadge::Look badge;
    badge.symbol = QStringLiteral("cpu");
    badge.symbolSize = 24;
    badge.tint = warmAccent();
    badge.fill = withOpacity(warmAccent(), 0.12);
    badge.diameter = 60;
    badge.restScale = 0.96;
    badge.fullScale = 1.12;
    badge.secondsEachWay = 1.2;
    header->addWidget(new BreathingBadge(badge, this), 0, Qt::AlignHCenter);
    header->addWidget(inks_.inked(QStringLiteral("Set up an AI agent"), UIFont::system(17, QFont::Bold), theme_,
                                  ThemeColor::label, this),
                      0, Qt::AlignHCenter);
    // Created empty; showReason fills in the sentence at the end of build and again for each newer
    // request.
    reason_ = inks_.inked(QString(), UIFont::system(12), theme_, ThemeColor::secondaryLabel, this);
    reason_->setObjectName(QStringLiteral("reason"));
    reason_->setTextFormat(Qt::PlainText);
    reason_->setWordWrap(true);
    reason_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // A wrapped line centred in its row is given the width it asks for, and
    // the height of that width: a fixed width makes it ask for every line.
    reason_->setFixedWidth(kReasonWidth);
    header->addWidget(reason_, 0, Qt::AlignHCenter);
    column->addLayout(header);

    rows_ = new QVBoxLayout;
    rows_->setSpacing(8);
    column->addLayout(rows_);

    auto *footer = new QHBoxLayout;
    footer->addWidget(inks_.inked(QStringLiteral("Follow the official guide, then check again."), UIFont::system(10.5),
                                  theme_, ThemeColor::secondaryLabel, this));
    footer->addStretch(1);
    refreshButton_ = new RefreshButton(theme_.color(ThemeColor::label), 11, this);
    inks_.add(refreshButton_, theme_,
              [refresh = refreshButton_](const Theme &now) { refresh->setInk(now.color(ThemeColor::label)); });
    refreshButton_->setRefreshing(refreshing_);
    connect(refreshButton_, &QPushButton::clicked, this, &AgentSetupView::refresh);
    footer->addWidget(refreshButton_);
    // Starts without text: a run carries its colour along with its words, so the function
    // registered below sets the whole caption anew for each theme.
    auto *notNow = new PlainTextButton({}, this);
    notNow->setObjectName(QStringLiteral("notNow"));
    inks_.add(notNow, theme_, [notNow](const Theme &now) {
        notNow->setRuns(
            {{QStringLiteral("Not now"), UIFont::system(12, QFont::Medium), now.color(ThemeColor::secondaryLabel)}});
    });
    connect(notNow, &QAbstractButton::clicked, this, [this] { store_.dismissAgentSetup(); });
    footer->addWidget(notNow);
    column->addLayout(footer);

    // These two come last because they write into reason_ and rows_, which must exist by then.
    showReason();
    showRows();
}

QWidget *AgentSetupView::buildRow(const CLIProvider &provider, bool installed, QWidget *parent) {
    auto *row = new RoundedPlate(QColor(), 10, parent);
    row->setObjectName(QStringLiteral("row.") + provider.id);
    // The function keeps its own copy of installed, so a theme change recolours the row for the
    // state it was built with. A change of that state arrives through showRows, which makes new
    // rows.
    inks_.add(row, theme_, [row, installed](const Theme &now) {
        const QColor primary = now.color(ThemeColor::primary);
        row->setFill(withOpacity(primary, kRowTint));
        row->setStroke(installed ? withOpacity(now.color(ThemeColor::green), 0.3) : withOpacity(primary, 0.08));
    });
    auto *inside = new QHBoxLayout(row);
    inside->setContentsMargins(11, 11, 11, 11);
    inside->setSpacing(12);

    auto *icon = new RoundedPlate(QColor(), 8, row);
    inks_.add(icon, theme_,
              [icon](const Theme &now) { icon->setFill(withOpacity(now.color(ThemeColor::primary), 0.06)); });
    icon->setFixedSize(30, 30);
    auto *iconLayout = new QHBoxLayout(icon);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    SymbolLabel *symbol =
        inks_.tinted(provider.icon, 15, theme_, installed ? ThemeColor::green : ThemeColor::primary, icon);
    symbol->setObjectName(QStringLiteral("toolIcon"));
    iconLayout->addWidget(symbol, 0, Qt::AlignCenter);
    inside->addWidget(icon);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(inks_.inked(provider.name, UIFont::system(13, QFont::DemiBold), theme_, ThemeColor::label, row));
    if (!provider.modelLabel.isEmpty()) {
        // One function gives both the first style and the one after a theme change, so that the
        // two cannot drift apart.
        const auto tagFor = [](const Theme &now) {
            return CapsuleBadge::modelTag(now.color(ThemeColor::secondaryLabel), now.color(ThemeColor::primary));
        };
        auto *model = new CapsuleBadge(provider.modelLabel, tagFor(theme_), false, row);
        model->setObjectName(QStringLiteral("modelLabel"));
        inks_.add(model, theme_, [model, tagFor](const Theme &now) { model->setStyle(tagFor(now)); });
        title->addWidget(model);
    }
    title->addStretch(1);
    texts->addLayout(title);
    // A tool whose check is still under way is not offered for installing.
    const bool checking = !installed && AgentToolChecking::isChecking(store_.detections(), provider);
    // One of three lines: the installed mark, the text of a check under way, or the provider's
    // install hint. The trailing control follows the same three cases: a Use button, nothing, or
    // the install guide button.
    auto *status = ElidingLabel::line(installed  ? QStringLiteral("Installed \u2713")
                                      : checking ? AgentToolChecking::checkingText({provider})
                                                 : provider.installHint,
                                      UIFont::system(10), QColor(), row);
    status->setObjectName(QStringLiteral("status"));
    inks_.add(status, theme_, [status, installed](const Theme &now) {
        // A found tool's green, deepened where its row is too light for it.
        const QColor row =
            shownOver(withOpacity(now.color(ThemeColor::primary), kRowTint), now.color(ThemeColor::windowBackground));
        WidgetColors::setInk(status, installed ? nearestReadable(now.color(ThemeColor::green), row)
                                               : now.color(ThemeColor::secondaryLabel));
    });
    // Cutting in the middle keeps both the start and the end of a long hint visible.
    status->setElideMode(Qt::ElideMiddle);
    texts->addWidget(status);
    inside->addLayout(texts, 1);

    if (installed) {
        auto *use = new QPushButton(QStringLiteral("Use"), row);
        use->setObjectName(QStringLiteral("use"));
        // Keeps the Return key in a dialog from pressing whichever Use button Qt would otherwise
        // pick as the default.
        use->setAutoDefault(false);
        use->setFont(UIFont::system(11));
        // The provider is captured by value, since the list that showRows walks is a temporary,
        // gone before the button can be clicked.
        connect(use, &QPushButton::clicked, this, [this, provider] { store_.useAgentFromSetup(provider); });
        inside->addWidget(use);
    } else if (!checking) {
        // Prominent: white on the warm accent, deepened for white to read, in
        // either appearance.
        inside->addWidget(new InstallGuideButton(provider, QColor(Qt::white), warmAccentUnderWhite(), row));
    }
    return row;
}

void AgentSetupView::showReason() {
    // With no request open the last sentence stays, so the label does not go blank when the
    // request is withdrawn.
    if (const std::optional<AgentSetup> &setup = store_.agentSetup()) {
        reason_->setText(setup->reason);
    }
}

void AgentSetupView::showRows() {
    // Rows are replaced rather than updated, because a change of detection can alter their order
    // as well as their text and buttons.
    retireLayoutContents(rows_);
    const QList<CLIDetection> &detections = store_.detections();
    for (const CLIProvider &provider : orderedProviders(detections)) {
        rows_->addWidget(buildRow(provider, AgentToolChoice::isInstalled(detections, provider), this));
    }
    // The number of rows and their heights may have changed; the width is fixed, so only the
    // height adapts.
    adjustSize();
}

void AgentSetupView::refresh() {
    const std::optional<AgentSetup> &setup = store_.agentSetup();
    // A second click during a check starts nothing, so at most one check from this panel is under
    // way.
    if (refreshing_ || !setup) {
        return;
    }
    // Copied now, because the store may hold another request, or none, when the answer comes.
    const int token = setup->token;
    // Set before the store is called: should the report arrive within that call, finishRefresh
    // clears the flag afterwards. Set later, the flag would stay true and block each further
    // refresh.
    refreshing_ = true;
    refreshButton_->setRefreshing(true);
    // The answer may arrive after the panel has been deleted; the guarded pointer is then null and
    // the result is dropped.
    const QPointer<AgentSetupView> self(this);
    store_.refreshDetectionThenReport([self, token](const QList<CLIDetection> &found) {
        if (self) {
            self->finishRefresh(token, found);
        }
    });
}

void AgentSetupView::finishRefresh(int token, const QList<CLIDetection> &found) {
    // Cleared before the token is compared, so that even an outdated answer frees the button. If a
    // check began for token 3 and token 4 is now open, the button stops showing progress but no
    // tool is picked; the user can then check again for the new request.
    refreshing_ = false;
    refreshButton_->setRefreshing(false);
    // A re-check answers only the request it was started for: once that
    // request is gone ("Not now", "Use") or replaced by a newer one, a late
    // result must neither select a tool nor run someone else's work.
    const std::optional<AgentSetup> &shown = store_.agentSetup();
    if (!shown || shown->token != token) {
        return;
    }
    // The choice is made from the list just reported and the store's current provider. Without a
    // pick nothing is called, and the request stays open for the user to decide.
    if (const std::optional<CLIProvider> pick = SessionStore::providerAfterSetupRefresh(found, store_.provider())) {
        store_.useAgentFromSetup(*pick);
    }
}

void AgentSetupView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // Painted from theme_ on each call, beneath the child widgets, with a faint warm accent that
    // is the same in either appearance.
    paintMaterialPanel(painter, QRectF(rect()), 20, theme_, withOpacity(warmAccent(), 0.25));
}

} // namespace korvane
