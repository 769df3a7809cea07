/*
 * Steps a card through the slides and the agent check by rebuilding its contents whenever
 * something changes. The constructor lays out the fixed frame once; showStep then empties and
 * refills the content and footer layouts from step_, the store's detections, theme_ and the two
 * transient states, refreshing_ and copiedHint_. Buttons and keys change that state and end in
 * showStep or in finish, which reports back to the store. Delayed resets go through scheduler_ and
 * redraw the same way, so anything that must survive a redraw belongs in a member and not in a
 * step's widgets.
 */
#include "Views/OnboardingView.h"

#include "Models/AgentToolChecking.h"
#include "Models/AgentToolChoice.h"
#include "Models/SessionStore.h"
#include "Services/Preferences.h"
#include "Views/BreathingBadge.h"
#include "Views/ColorOpacity.h"
#include "Views/FadeIn.h"
#include "Views/HairlineDivider.h"
#include "Views/InstallGuideButton.h"
#include "Views/LineSpacedText.h"
#include "Views/MaterialCard.h"
#include "Views/Pasteboard.h"
#include "Views/PlainTextButton.h"
#include "Views/ReadableColour.h"
#include "Views/RetireWidget.h"
#include "Views/RoundedPlate.h"
#include "Views/RowButton.h"
#include "Views/SheetButton.h"
#include "Views/SheetColors.h"
#include "Views/SoftShadow.h"
#include "Views/StepCapsules.h"
#include "Views/SymbolLabel.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <array>

namespace korvane {

namespace {

using WidgetColors::label;

struct Slide {
    const char *icon;
    const char *title;
    const char *body;
};

// The array's size comes from kSlideCount, so the two change together: a missing entry would still
// compile and leave null strings, while an extra one would not compile.
const std::array<Slide, OnboardingView::kSlideCount> kSlides{{
    {"brain", "Orvik is a brain for your terminals",
     "Instead of typing commands, you give a goal. The brain plans it, drives AI agents to build it, and checks "
     "the result. You supervise."},
    {"square.grid.2x2", "It runs many agents at once",
     "The brain splits work across terminals and routes each piece to the agent best suited to it (Claude, Codex, "
     "or Gemini), running in parallel."},
    {"checkmark.shield", "It verifies before it calls it done",
     "A finished claim is graded against the plan with real evidence: a build passing, tests green, the app "
     "loading. So \u201Cdone\u201D means it actually works."},
}};

const char *const kPartialClaude =
    "You have Claude's config on this machine but the `claude` command isn't on your PATH. That's a partial "
    "install. Finish installing Claude Code before continuing.";

// A text that wraps onto as many lines as it needs, centred, its lines 2
// points apart.
LineSpacedText *paragraph(const QString &text, qreal size, const QColor &ink, QWidget *parent) {
    return new LineSpacedText(text, {UIFont::system(size), ink, 2, Qt::AlignHCenter}, parent);
}

// A button on the card's faint plate with its hairline edge.
SheetButton::Look subtleLook(const QString &title, qreal titleSize, const QColor &ink, const Theme &theme) {
    SheetButton::Look look;
    look.title = title;
    look.titleSize = titleSize;
    look.ink = ink;
    look.fill = SheetColors::wash(theme);
    look.stroke = SheetColors::hairline(theme);
    return look;
}

} // namespace

OnboardingView::OnboardingView(SessionStore &store, const Theme &theme, QWidget *parent)
    : QWidget(parent), store_(store), theme_(theme) {
    setObjectName(QStringLiteral("onboarding"));
    setFocusPolicy(Qt::StrongFocus);
    // Only the agent check shows detections. A slide is left alone, so its running medallion is
    // not replaced when a scan reports.
    connect(&store_, &SessionStore::detectionsChanged, this, [this] {
        if (step_ == kSlideCount) {
            showStep();
        }
    });
    build();
}

OnboardingView::~OnboardingView() = default;

// Two passes let Claude win wherever it stands in the list. With codex first and claude second,
// both with a path, the first pass returns claude; if claude has no path, the second pass returns
// codex. Only the path counts, so an entry that is merely partial is not picked.
std::optional<CLIDetection> OnboardingView::brainPick(const QList<CLIDetection> &detections) {
    for (const CLIDetection &detection : detections) {
        if (detection.provider.id == QLatin1String("claude") && detection.path) {
            return detection;
        }
    }
    for (const CLIDetection &detection : detections) {
        if (detection.path) {
            return detection;
        }
    }
    return std::nullopt;
}

QString OnboardingView::readinessBlurb(const QList<CLIDetection> &detections) {
    const std::optional<CLIDetection> pick = brainPick(detections);
    if (!pick) {
        return QStringLiteral("Orvik still works as a normal terminal. Planning a project and supervising agents "
                              "need Claude Code, Codex, or Gemini CLI. Install one below, or continue and set it up "
                              "later.");
    }
    // The model label is optional: a provider with one reads as name, dot, label, and a provider
    // without one goes straight from its name to the closing sentence, with no stray dot.
    QString text = pick->provider.name;
    if (!pick->provider.modelLabel.isEmpty()) {
        text += QStringLiteral(" \u00B7 ") + pick->provider.modelLabel;
    }
    return text + QStringLiteral(" will drive the brain. That's all Orvik needs, so let's start.");
}

void OnboardingView::setTheme(const Theme &theme) {
    // The card stays; the step it shows is drawn again in the new colours.
    if (!inks_.restyle(*this, theme_, theme)) {
        return;
    }
    // Comes after restyle, which is handed theme_ along with the new theme: the step builders read
    // their colours from theme_.
    showStep();
}

// Lays out the parts that outlive a step. They are registered with inks_, so a theme change
// recolours them in place, whereas the widgets inside a step are simply made again by showStep.
void OnboardingView::build() {
    setPalette(theme_.palette());
    auto *centre = new QVBoxLayout(this);
    auto *card = new MaterialCard(theme_, kCardRadius, QColor(), this);
    card->setObjectName(QStringLiteral("card"));
    card_ = card;
    inks_.add(card, theme_,
              [card](const Theme &now) { card->setTheme(now, withOpacity(now.color(ThemeColor::brand), 0.25)); });
    card_->setFixedWidth(kCardWidth);
    centre->addWidget(card_, 0, Qt::AlignCenter);

    auto *column = new QVBoxLayout(card_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *content = new QWidget(card_);
    // A floor and not a fixed height: short slides keep the card from shrinking, while a long
    // agent list can still make it taller.
    content->setMinimumHeight(340);
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(32, 30, 32, 26);
    contentColumn->setSpacing(20);
    contentColumn->setAlignment(Qt::AlignTop);
    StepCapsules::Look dots;
    // One capsule per slide and one for the agent check, four in all, matching step_ values 0 to
    // 3.
    dots.count = kSlideCount + 1;
    dots.currentFill = theme_.color(ThemeColor::brand);
    dots.otherFill = withOpacity(theme_.color(ThemeColor::ink), 0.18);
    dots_ = new StepCapsules(dots, step_, content);
    dots_->setObjectName(QStringLiteral("progressDots"));
    // Repeats the two colours given in the Look above, so a change to one belongs in the other
    // too.
    inks_.add(dots_, theme_, [dots = dots_](const Theme &now) {
        dots->setColors(now.color(ThemeColor::brand), withOpacity(now.color(ThemeColor::ink), 0.18));
    });
    contentColumn->addWidget(dots_, 0, Qt::AlignHCenter);
    // A widget of its own, so that goTo can fade the step's content while the dots and the footer
    // stay put.
    stepContent_ = new QWidget(content);
    content_ = new QVBoxLayout(stepContent_);
    content_->setContentsMargins(0, 0, 0, 0);
    contentColumn->addWidget(stepContent_);
    column->addWidget(content);
    auto *divider = new HairlineDivider(QColor(), card_);
    inks_.line(divider, theme_, ThemeColor::separator, 0.35);
    column->addWidget(divider);
    footer_ = new QHBoxLayout;
    footer_->setContentsMargins(24, 16, 24, 16);
    column->addLayout(footer_);
    // Has to come last, since showStep uses dots_, content_ and footer_ straight away.
    showStep();
}

// Rebuilds whatever depends on the current state, without animation. Many calls come from the
// click of a button that sits in one of these two layouts, so the old widgets are retired through
// a helper: a plain delete here would destroy the button while it is still emitting its signal.
void OnboardingView::showStep() {
    retireLayoutContents(content_);
    retireLayoutContents(footer_);
    dots_->setCurrent(step_);
    if (step_ < kSlideCount) {
        buildSlide();
    } else {
        buildGate();
    }
    buildFooter();
}

// Needs step_ below kSlideCount, which showStep has checked; with 3, the call to at would throw.
void OnboardingView::buildSlide() {
    const Slide &slide = kSlides.at(static_cast<size_t>(step_));
    QWidget *parent = content_->parentWidget();
    const QColor brand = theme_.color(ThemeColor::brand);
    const QColor ink = theme_.color(ThemeColor::ink);
    // The layout is shared with the agent check, so each builder sets its own spacing; otherwise
    // the value of the step shown before would remain.
    content_->setSpacing(16);
    BreathingBadge::Look medallion;
    medallion.symbol = QString::fromLatin1(slide.icon);
    medallion.symbolSize = 30;
    medallion.tint = brand;
    medallion.fill = theme_.color(ThemeColor::brandWash);
    medallion.diameter = 76;
    medallion.restScale = 0.96;
    medallion.fullScale = 1.08;
    medallion.secondsEachWay = 1.3;
    auto *badge = new BreathingBadge(medallion, parent);
    badge->setObjectName(QStringLiteral("medallion"));
    content_->addWidget(badge, 0, Qt::AlignHCenter);
    QLabel *title = label(QString::fromUtf8(slide.title), UIFont::system(19, QFont::Bold), ink, parent);
    title->setObjectName(QStringLiteral("title"));
    title->setAlignment(Qt::AlignHCenter);
    content_->addWidget(title);
    // Decoded as UTF-8 because the third slide's text holds curly quotes, which Latin-1 decoding
    // would turn into several wrong characters each.
    LineSpacedText *body = paragraph(QString::fromUtf8(slide.body), 13, withOpacity(ink, 0.65), parent);
    body->setObjectName(QStringLiteral("body"));
    content_->addWidget(body);
}

// Builds the agent check from a fresh look at the store, top to bottom: medallion, title, blurb,
// one row per detection, the Claude callout if it applies, and the button to scan again. Medallion
// and title go by installedProviders while the blurb goes by brainPick, so both must agree on what
// counts as installed, or the title and the sentence under it would contradict each other.
void OnboardingView::buildGate() {
    QWidget *parent = content_->parentWidget();
    const QList<CLIDetection> &detections = store_.detections();
    const bool none = AgentToolChoice::installedProviders(detections).isEmpty();
    const QColor ink = theme_.color(ThemeColor::ink);
    const QColor amber = theme_.color(ThemeColor::warning);
    content_->setSpacing(14);

    // One colour serves twice: at full strength for the symbol, and at 14 percent for the disc
    // behind it.
    const QColor status = none ? theme_.color(ThemeColor::brand) : theme_.color(ThemeColor::success);
    BreathingBadge::Look medallion;
    medallion.symbol = none ? QStringLiteral("terminal") : QStringLiteral("checkmark.circle.fill");
    medallion.symbolSize = 26;
    medallion.tint = status;
    medallion.fill = withOpacity(status, 0.14);
    medallion.diameter = 64;
    auto *badge = new BreathingBadge(medallion, parent);
    badge->setObjectName(QStringLiteral("medallion"));
    content_->addWidget(badge, 0, Qt::AlignHCenter);
    QLabel *title = label(none ? QStringLiteral("No AI agent found yet") : QStringLiteral("You're ready to go"),
                          UIFont::system(18, QFont::Bold), ink, parent);
    title->setObjectName(QStringLiteral("title"));
    title->setAlignment(Qt::AlignHCenter);
    content_->addWidget(title);
    LineSpacedText *blurb = paragraph(readinessBlurb(detections), 12.5, withOpacity(ink, 0.65), parent);
    blurb->setObjectName(QStringLiteral("body"));
    content_->addWidget(blurb);

    auto *list = new QVBoxLayout;
    list->setSpacing(8);
    for (const CLIDetection &detection : detections) {
        list->addWidget(buildAgentRow(detection, parent));
    }
    content_->addLayout(list);

    const auto claude = std::find_if(detections.cbegin(), detections.cend(), [](const CLIDetection &detection) {
        return detection.provider.id == QLatin1String("claude");
    });
    // The end check comes first because an end iterator must not be read. A claude entry with no
    // path and partial set gets the callout; one with a path, or one with neither, does not.
    if (claude != detections.cend() && !claude->path && claude->partial) {
        auto *callout = new RoundedPlate(withOpacity(amber, 0.1), 10, parent);
        callout->setObjectName(QStringLiteral("partialCallout"));
        auto *row = new QHBoxLayout(callout);
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(8);
        auto *symbol = new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), 11, amber, callout);
        symbol->setContentsMargins(0, 1, 0, 0);
        row->addWidget(symbol, 0, Qt::AlignTop);
        QLabel *message = label(QString::fromUtf8(kPartialClaude), UIFont::system(11), amber, callout);
        message->setObjectName(QStringLiteral("calloutText"));
        message->setWordWrap(true);
        row->addWidget(message, 1);
        content_->addWidget(callout);
    }

    // While refreshing_ is set, the button reads "Checking…", looks busy and is disabled. Nothing
    // updates it in place: recheck clears the flag after its delay and has the whole step built
    // again.
    SheetButton::Look look =
        subtleLook(refreshing_ ? QStringLiteral("Checking\u2026") : QStringLiteral("Check again"), 12, ink, theme_);
    look.symbol = QStringLiteral("arrow.clockwise");
    look.busy = refreshing_;
    auto *checkAgain = new SheetButton(look, parent);
    checkAgain->setObjectName(QStringLiteral("checkAgain"));
    // The buttons of this view take no focus, so the keyboard stays with the view after a click
    // and keyPressEvent goes on receiving Return and Escape.
    checkAgain->setFocusPolicy(Qt::NoFocus);
    checkAgain->setToolTip(QStringLiteral("Re-scan this machine for agent CLIs"));
    checkAgain->setEnabled(!refreshing_);
    connect(checkAgain, &QAbstractButton::clicked, this, &OnboardingView::recheck);
    content_->addWidget(checkAgain);
}

// Builds one row: status symbol and name on the left, and one of three endings on the right. An
// installed tool ends in a label, one still being checked in a short text, and the rest in the
// install guide link, if there is one, and a copy button. The early returns keep these endings
// apart.
QWidget *OnboardingView::buildAgentRow(const CLIDetection &detection, QWidget *parent) {
    const CLIProvider &provider = detection.provider;
    const QColor ink = theme_.color(ThemeColor::ink);
    const QColor green = theme_.color(ThemeColor::success);
    const QColor brand = theme_.color(ThemeColor::brand);
    auto *row = new RoundedPlate(SheetColors::wash(theme_), 12, parent);
    // The id makes the row's name unique, for example row.claude, because the children inside use
    // the same names from row to row.
    row->setObjectName(QStringLiteral("row.") + provider.id);
    row->setStroke(SheetColors::hairline(theme_));
    auto *inside = new QHBoxLayout(row);
    inside->setContentsMargins(12, 12, 12, 12);
    inside->setSpacing(9);

    const bool installed = detection.path.has_value();
    // The path outranks partial, so an entry with both gets the checkmark. A partial entry without
    // a path gets the warning triangle, yet still goes on to the install offers below unless its
    // check is under way.
    auto *status = installed           ? new SymbolLabel(QStringLiteral("checkmark.circle.fill"), 13, green, row)
                   : detection.partial ? new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), 13,
                                                         theme_.color(ThemeColor::warning), row)
                                       : new SymbolLabel(QStringLiteral("circle"), 13, withOpacity(ink, 0.4), row);
    status->setObjectName(QStringLiteral("status"));
    // Gives the three symbols a common least width, so the names beside them line up from row to
    // row.
    status->setMinimumWidth(16);
    inside->addWidget(status);
    inside->addWidget(label(provider.name, UIFont::system(13, QFont::Medium), ink, row));
    inside->addSpacing(6);
    inside->addStretch(1);
    if (installed) {
        QLabel *done = label(QStringLiteral("Installed"), UIFont::system(11), green, row);
        done->setObjectName(QStringLiteral("installed"));
        inside->addWidget(done);
        return row;
    }
    // A tool whose check is still under way is not offered for installing.
    if (AgentToolChecking::isChecking(detection)) {
        QLabel *checking =
            label(AgentToolChecking::checkingText({provider}), UIFont::system(11), withOpacity(ink, 0.65), row);
        checking->setObjectName(QStringLiteral("checking"));
        inside->addWidget(checking);
        return row;
    }
    // A provider without a guide address gets no link, but its row still has the copy button for
    // the hint.
    if (const std::optional<QUrl> url = InstallGuideButton::guideURL(provider)) {
        auto *link = new RowButton(Qt::transparent, 0, row);
        link->setObjectName(QStringLiteral("installGuide"));
        link->setFocusPolicy(Qt::NoFocus);
        link->setToolTip(provider.installHint);
        auto *linkRow = new QHBoxLayout(link);
        linkRow->setContentsMargins(0, 0, 0, 0);
        linkRow->setSpacing(3);
        linkRow->addWidget(label(QStringLiteral("Install guide"), UIFont::system(11, QFont::DemiBold), brand, link));
        linkRow->addWidget(new SymbolLabel(QStringLiteral("arrow.up.right"), 8, brand, link));
        // The address is copied into the handler because the optional holding it is gone by the
        // time of a click.
        connect(link, &QAbstractButton::clicked, this, [url = *url] { QDesktopServices::openUrl(url); });
        inside->addWidget(link);
    }
    // An unset copiedHint_ equals no id, so no row is ticked before a copy. As it holds a single
    // id, copying from another row moves the checkmark there.
    const bool copied = copiedHint_ == provider.id;
    auto *copy = new RowButton(SheetColors::wash(theme_), 5, row);
    copy->setObjectName(QStringLiteral("copyHint"));
    copy->setFocusPolicy(Qt::NoFocus);
    copy->setToolTip(QStringLiteral("Copy the install instructions"));
    copy->setFixedSize(20, 18);
    auto *copyRow = new QHBoxLayout(copy);
    copyRow->setContentsMargins(0, 0, 0, 0);
    auto *copySymbol = new SymbolLabel(copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"), 9.5,
                                       copied ? green : withOpacity(ink, 0.65), copy);
    copySymbol->setObjectName(QStringLiteral("copySymbol"));
    copyRow->addWidget(copySymbol, 0, Qt::AlignCenter);
    // The capture copies the provider. The local name is a reference into a detection owned
    // elsewhere, which a later scan may replace before the click comes.
    connect(copy, &QAbstractButton::clicked, this, [this, provider] { copyHint(provider); });
    inside->addWidget(copy);
    return row;
}

// Fills the footer from left to right: the escape button, a stretch that pushes the rest to the
// right edge, the setup button when the check found no agent, and the primary button.
void OnboardingView::buildFooter() {
    QWidget *parent = card_;
    const QColor ink = theme_.color(ThemeColor::ink);
    const bool onGate = step_ == kSlideCount;
    const bool none = AgentToolChoice::installedProviders(store_.detections()).isEmpty();
    // With three slides this holds at every step. The second half matters only if there were no
    // slide to go back to, when Back would be left out.
    if (!onGate || step_ >= 1) {
        auto *slot = new PlainTextButton({{onGate ? QStringLiteral("Back") : QStringLiteral("Skip"),
                                           UIFont::system(12.5, QFont::Medium), withOpacity(ink, 0.65)}},
                                         parent);
        slot->setObjectName(QStringLiteral("escapeSlot"));
        slot->setFocusPolicy(Qt::NoFocus);
        if (!onGate) {
            slot->setToolTip(QStringLiteral("Skip to the agent check (esc)"));
        }
        connect(slot, &QAbstractButton::clicked, this, &OnboardingView::escape);
        footer_->addWidget(slot);
    }
    footer_->addStretch(1);
    if (onGate && none) {
        auto *setUp = new SheetButton(subtleLook(QStringLiteral("Set up an agent"), 12.5, ink, theme_), parent);
        setUp->setObjectName(QStringLiteral("setUpAgent"));
        setUp->setFocusPolicy(Qt::NoFocus);
        setUp->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(setUp, &QAbstractButton::clicked, this, &OnboardingView::finishIntoSetup);
        footer_->addWidget(setUp);
        // Two buttons side by side keep a gap between them.
        footer_->addSpacing(10);
    }
    // Title, symbol and tooltip follow the step, but the click goes to primary at each of them,
    // and primary decides between moving on and finishing. At the check with no agent found, the
    // title is "Continue without AI".
    SheetButton::Look look;
    look.title = !onGate ? QStringLiteral("Next")
                 : none  ? QStringLiteral("Continue without AI")
                         : QStringLiteral("Get started");
    look.symbol = onGate ? QString() : QStringLiteral("arrow.right");
    look.symbolAfterTitle = true;
    look.titleSize = 13;
    look.ink = Qt::white;
    // The title stays white, so it is the brand colour that is adjusted against it and not the
    // other way round.
    look.fill = nearestReadable(theme_.color(ThemeColor::brand), Qt::white);
    auto *button = new SheetButton(look, parent);
    button->setObjectName(QStringLiteral("primary"));
    button->setFocusPolicy(Qt::NoFocus);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setToolTip(!onGate ? QStringLiteral("Next (return)")
                       : none  ? QStringLiteral("Open Orvik as a standard terminal (return)")
                               : QStringLiteral("Enter Orvik (return)"));
    connect(button, &QAbstractButton::clicked, this, &OnboardingView::primary);
    footer_->addWidget(button);
}

// The one way to change step_. Clamping keeps it within 0 to 3, so 4 becomes 3 and -1 becomes 0.
// Only this path fades the content in; redraws for a theme, a scan or a copied hint call showStep
// directly and appear at once.
void OnboardingView::goTo(int step) {
    step_ = std::clamp(step, 0, kSlideCount);
    showStep();
    fadeIn(*stepContent_, Motion::spring(kStepResponse, kStepDamping));
}

void OnboardingView::primary() {
    if (step_ < kSlideCount) {
        goTo(step_ + 1);
    } else {
        finish();
    }
}

// From a slide this jumps straight to the check, and from the check it goes back one step. Escape
// on slide 0 leads to 3, and a second Escape leads to slide 2, not to the slide the user left.
void OnboardingView::escape() {
    if (step_ < kSlideCount) {
        goTo(kSlideCount);
    } else if (step_ >= 1) {
        goTo(step_ - 1);
    }
}

// Ends the first run through the store alone; the view neither hides nor deletes itself here.
void OnboardingView::finish() {
    store_.defaults().setBool(QString::fromLatin1(SessionStore::kHasOnboarded), true);
    store_.setOnboardingVisible(false);
    store_.setCoachmarksPending(true);
}

// Finishes first, so the overlay has been told to go before the setup panel is asked for.
void OnboardingView::finishIntoSetup() {
    finish();
    store_.requestAgentSetup(QStringLiteral("New Project and supervision need an AI agent CLI."), nullptr);
}

void OnboardingView::recheck() {
    if (refreshing_) {
        return;
    }
    // Set before the scan starts, because a detectionsChanged sent during the call would rebuild
    // the step, and that rebuild should already show the busy button. The showStep below covers a
    // scan that reports nothing at once.
    refreshing_ = true;
    store_.recheckAgents();
    showStep();
    // The scheduler may be one passed to setScheduler, which outlives the view, so the delayed
    // action must check that the view still exists.
    const QPointer<OnboardingView> self(this);
    // The delay is a fixed 1.2 seconds and does not wait for the scan. Results that come later are
    // still drawn, through detectionsChanged.
    scheduler_->runAfter(kRecheckSeconds, [self] {
        if (self) {
            self->refreshing_ = false;
            self->showStep();
        }
    });
}

// Copies the hint, ticks the row and unticks it 1.6 seconds later. If codex is copied at 0 s and
// claude at 1 s, the first timer finds claude's id at 1.6 s and does nothing; the second clears it
// at 2.6 s.
void OnboardingView::copyHint(const CLIProvider &provider) {
    putOnPasteboard(provider.installHint);
    copiedHint_ = provider.id;
    showStep();
    const QPointer<OnboardingView> self(this);
    scheduler_->runAfter(kCopiedSeconds, [self, id = provider.id] {
        // A later copy of another row keeps its own checkmark.
        if (self && self->copiedHint_ == id) {
            self->copiedHint_.reset();
            self->showStep();
        }
    });
}

void OnboardingView::keyPressEvent(QKeyEvent *event) {
    // The keypad's Enter arrives with KeypadModifier, so that one is let through. Other
    // combinations, such as Shift+Return, are left to QWidget and do not move the steps.
    if (event->modifiers() != Qt::NoModifier && event->modifiers() != Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        primary();
        return;
    case Qt::Key_Escape:
        escape();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void OnboardingView::mousePressEvent(QMouseEvent *event) {
    // The dimmed window around the card takes the click and does nothing.
    event->accept();
}

void OnboardingView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // After whatever the showing of the window focuses (the terminal): the
    // overlay's keys must not reach the shell behind it.
    QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
    // A show event comes again each time the view is hidden and shown, so the flag limits the
    // automatic scan to the first. It leaves refreshing_ alone, so "Check again" stays enabled
    // meanwhile.
    if (!rechecked_) {
        rechecked_ = true;
        store_.recheckAgents();
    }
}

// The card's shadow is painted here, under it, rather than by a graphics
// effect on the card: an effect blurs the whole card again at every frame of
// the breathing medallion inside it, which kept a core busy for as long as the
// first launch's slides were up. Each frame still repaints the medallion's
// square here, under the card: from the shadow's copy.
void OnboardingView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // The order counts: the dimming goes down first and the shadow over it, and Qt paints the
    // card, a child widget, after both. The card's geometry needs no mapping, as its parent is
    // this view.
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.55f));
    if (card_) {
        cardShadow_.paint(painter, card_->geometry());
    }
}

} // namespace korvane
