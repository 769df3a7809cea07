/*
 * Builds the sheet through which a user signs in to the web connector, connects it and follows its
 * activity, and keeps it in step with the connector. The constructor creates the widgets once;
 * from then on refresh() reads the connector's state, picks one of five card pages and fills in
 * texts, looks and visibility. Changes arrive through SessionStore::connectorChanged and a
 * CoalescedRefresh, while account and connection clicks go to the connector and show on the sheet
 * through refresh(). What is typed lives in members that updateForm() turns into the form's titles
 * and the submit button's state. Most colours are set by callbacks registered in inks_, so a
 * change of theme rebuilds no widget.
 */
#include "Views/ConnectorView.h"

#include "Models/SessionStore.h"
#include "Services/Text.h"
#include "Views/BusyIndicator.h"
#include "Views/CoalescedRefresh.h"
#include "Views/ColorOpacity.h"
#include "Views/ConnectorFeedList.h"
#include "Views/ElidingLabel.h"
#include "Views/PlainScrollArea.h"
#include "Views/PlainTextButton.h"
#include "Views/ReadableColour.h"
#include "Views/RoundedPlate.h"
#include "Views/RowButton.h"
#include "Views/SheetButton.h"
#include "Views/SheetColors.h"
#include "Views/SheetTextField.h"
#include "Views/StatusPill.h"
#include "Views/SymbolLabel.h"
#include "Views/ToggleSwitch.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QDesktopServices>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <array>

namespace korvane {

namespace {

using AuthKind = RemoteConnector::AuthState::Kind;
using StateKind = RemoteConnector::State::Kind;
using SheetColors::hairline;
using SheetColors::wash;
using WidgetColors::label;
using WidgetColors::wrappingLabel;

constexpr qreal kSheetRadius = 20;
// Leaves 520 − 2 × 28 = 464 px for the content, and 464 − 2 × 18 = 428 px inside the card's own
// margins.
constexpr int kSheetSidePadding = 28;
constexpr double kButtonFadeSeconds = 0.15;
// Goes to passwordAuth() when an account is created; signing in goes through signIn(), which takes
// no path.
const QString kSignUpPath = QStringLiteral("/auth/v1/signup");

// One word links three places: the preview button types it into both fields, isPreview() compares
// the fields with it, and previewMode() compares the connector's user ID with it.
QString previewWord() {
    return QString::fromLatin1(RemoteConnector::kPreviewWord);
}

// Opaque in both schemes, about (22, 24, 30) dark and (251, 251, 250) light in 8-bit values.
// paintEvent() fills the sheet with it and readable() judges text against it, so both have to take
// it from here.
QColor sheetBackground(const Theme &theme) {
    return theme.isDark() ? QColor::fromRgbF(0.086f, 0.094f, 0.118f) : QColor::fromRgbF(0.985f, 0.984f, 0.980f);
}

// The theme's ink at a chosen strength, with no check that it reads; text set in a faded ink is
// passed through readable() as well.
QColor ink(const Theme &theme, double opacity = 1.0) {
    return withOpacity(theme.color(ThemeColor::ink), opacity);
}

// A text's colour as it reads on the sheet and on the cards washed over it:
// the design's own where it does, otherwise its nearest shade that does.
QColor readable(const QColor &colour, const Theme &theme) {
    // The wash is laid over the sheet first, because what counts for legibility is the colour
    // finally seen behind the text, not the wash by itself.
    const QColor sheet = sheetBackground(theme);
    const std::array<QColor, 2> grounds{sheet, shownOver(wash(theme), sheet)};
    // The cards are a faint wash of the sheet's own lightness, so a shade
    // that reads on both is there for any ink; were it not, the ink reads
    // on the card, the darker (or, dark, the lighter) of the two.
    return nearestReadableOnEvery(colour, grounds).value_or(nearestReadable(colour, grounds[1]));
}

// Paints `label` in the theme's `role` at `opacity`, as it reads.
void inkReadably(ThemeInks &inks, QLabel *label, const Theme &theme, ThemeColor role, qreal opacity = 1) {
    // The callback outlives this call, so it copies the role and opacity and takes the theme as
    // its argument instead of holding on to `theme`. Opacity is applied before readable(), so it
    // is the faded colour that is tested, and it may come back stronger than asked for.
    inks.add(label, theme, [label, role, opacity](const Theme &now) {
        WidgetColors::setInk(label, readable(withOpacity(now.color(role), opacity), now));
    });
}

// Takes the font by value, so the caller's font keeps its spacing. The spacing is in pixels per
// letter: 1.3 spreads the small capitals, −0.7 draws the 30-point title together.
QFont tracked(QFont font, qreal spacing) {
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

// A full-width filled button; disabled, it is drawn muted on the wash.
SheetButton::Look primaryLook(const QString &title, const QString &symbol, const QColor &fill, bool enabled,
                              const Theme &theme) {
    SheetButton::Look look;
    look.title = title;
    look.symbol = symbol;
    if (enabled) {
        // The title stays white whatever the fill, so it is the fill that gives way. Contrast is
        // the same in both directions, which is why the fill can be tested as if it were text on
        // white.
        look.ink = Qt::white;
        // The fill's hue, deep enough for the white title to read on.
        look.fill = nearestReadable(fill, Qt::white);
    } else {
        // Read on its own wash over the card.
        const QColor card = shownOver(wash(theme), sheetBackground(theme));
        // The ground here is two washes deep: the card is one wash over the sheet, and the
        // button's own fill lays a second one on top. Testing against the card alone would judge
        // the title on a colour it does not stand on.
        look.ink = nearestReadable(ink(theme, 0.4), shownOver(wash(theme), card));
        look.fill = wash(theme);
        look.stroke = hairline(theme);
    }
    return look;
}

// The frame of a disabled primary button with full-strength text and the
// symbol after the title.
SheetButton::Look secondaryLook(const QString &title, const QString &symbol, const Theme &theme) {
    SheetButton::Look look;
    look.title = title;
    look.symbol = symbol;
    look.symbolAfterTitle = true;
    look.symbolSize = 10;
    // Full-strength ink marks the button as live; refresh() replaces it with ink at 0.4 when there
    // is no dashboard to open.
    look.ink = ink(theme);
    look.fill = wash(theme);
    look.stroke = hairline(theme);
    return look;
}

// The button starts without text, and the callback is the one place that hands it over, since
// text, font and colour travel together in a run. The text is therefore fixed for the button's
// life; modeSwitch_, whose words change, gets its runs from updateForm() instead.
PlainTextButton *textButton(const QString &text, qreal opacity, ThemeInks &inks, const Theme &theme, QWidget *parent) {
    auto *button = new PlainTextButton({}, parent);
    inks.add(button, theme, [button, text, opacity](const Theme &now) {
        button->setRuns({{text, UIFont::system(10.5, QFont::Medium), readable(ink(now, opacity), now)}});
    });
    return button;
}

// Installs the layout on `owner`, which must not have one yet, as a widget holds a single layout.
// The margins are zeroed because the style's defaults would indent each nested column a little
// further.
QVBoxLayout *column(QWidget *owner, int spacing) {
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

// build() has to come before refresh(), which uses the widgets through their pointers without
// checking them. feedCount_ starts at the present length of the feed, so opening the sheet does
// not count as a change: with 12 lines there, the first refresh compares 12 with 12 and starts no
// scroll.
ConnectorView::ConnectorView(SessionStore &store, const Theme &theme, QWidget *parent)
    : QWidget(parent), store_(store), theme_(theme), coalesced_(new CoalescedRefresh([this] { refresh(); }, this)),
      feedCount_(store.remote().feed().size()) {
    setObjectName(QStringLiteral("connectorSheet"));
    setFixedWidth(kWidth);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.28f));
    shadow->setBlurRadius(34);
    shadow->setOffset(0, 16);
    setGraphicsEffect(shadow);
    // The hub forwards every change of the connector.
    connect(&store_, &SessionStore::connectorChanged, coalesced_, &CoalescedRefresh::request);
    build();
    refresh();
}

// QWidget's destructor hides the children, which takes the keyboard focus out
// of a focused field; by then this view's members are gone, so the fields stop
// reporting their focus to it first.
ConnectorView::~ConnectorView() {
    // The search is recursive, which it must be, as the fields lie several levels down in the
    // form, the card and the scroll area. The null slot drops each connection of that signal to
    // this view, lambdas included, because they were made with the view as their context.
    for (SheetTextField *field : findChildren<SheetTextField *>()) {
        disconnect(field, &SheetTextField::focusChanged, this, nullptr);
    }
}

// The preview sentence comes before the switch, so it hides the channel state, even a failed one.
// The sign-in matters only while disconnected: the same channel state then reads "Signed in, not
// connected" or "Not signed in".
QString ConnectorView::statusText(const RemoteConnector::State &state, const RemoteConnector::AuthState &auth,
                                  bool previewMode) {
    if (previewMode) {
        return QStringLiteral("Kelp preview is web-only. No data of this computer is shared");
    }
    switch (state.kind) {
    case StateKind::disconnected:
        return auth.kind == AuthKind::signedIn ? QStringLiteral("Signed in, not connected")
                                               : QStringLiteral("Not signed in");
    case StateKind::connecting:
        return QStringLiteral("Connecting…");
    case StateKind::joined:
        return QStringLiteral("Browser control room connected");
    case StateKind::failed:
        break;
    }
    // Reached for a failed state. A connector without a backend ends here too, since shownState()
    // reports it as failed, and the pill reads "Error: Not configured".
    return QStringLiteral("Error: ") + state.message;
}

// Disconnected leaves the switch and takes the faint ink below, so a closed channel looks neutral
// and the danger colour is kept for failures.
QColor ConnectorView::statusColor(const RemoteConnector::State &state, const Theme &theme) {
    switch (state.kind) {
    case StateKind::disconnected:
        break;
    case StateKind::connecting:
        return theme.color(ThemeColor::warning);
    case StateKind::joined:
        return theme.color(ThemeColor::success);
    case StateKind::failed:
        return theme.color(ThemeColor::danger);
    }
    return ink(theme, 0.4);
}

// While connecting, the title already offers "Disconnect" but symbol and fill stay those of
// "Connect"; the danger fill comes only once joined. A failed channel offers "Connect" again, just
// as a disconnected one does.
ConnectorView::ConnectAction ConnectorView::connectAction(const RemoteConnector::State &state, const Theme &theme) {
    switch (state.kind) {
    case StateKind::joined:
        return {QStringLiteral("Disconnect"), QStringLiteral("pause.fill"), theme.color(ThemeColor::danger)};
    case StateKind::connecting:
        return {QStringLiteral("Disconnect"), QStringLiteral("bolt.horizontal.fill"), theme.color(ThemeColor::brand)};
    case StateKind::disconnected:
    case StateKind::failed:
        break;
    }
    return {QStringLiteral("Connect"), QStringLiteral("bolt.horizontal.fill"), theme.color(ThemeColor::brand)};
}

void ConnectorView::setTheme(const Theme &theme) {
    // In place: the form keeps what is typed and the keyboard, the sheet and
    // the feed where they are scrolled.
    if (!inks_.restyle(*this, theme_, theme)) {
        // Nothing was restyled, so the feed and the state-dependent looks can stay as they are
        // too.
        return;
    }
    // The feed has no callback in inks_, so it gets the theme by hand, and theme_ must already
    // hold the new one at this point. The refresh() after it recolours what depends on state as
    // well as theme: the status dot, the button looks and the mode switch.
    feed_->setTheme(theme_);
    refresh();
}

// About what is typed, not about the connector; previewMode() tells whether the preview is
// running. Spaces and tabs around the email are forgiven, but the password has to match exactly,
// so the word followed by a space counts in the first field and not in the second.
bool ConnectorView::isPreview() const {
    return text::trimmedSpacesAndTabs(loginEmail_) == previewWord() && loginPassword_ == previewWord();
}

bool ConnectorView::previewMode() const {
    return store_.remote().userID() == previewWord();
}

// The missing backend is turned into an ordinary failed state, so statusText() and statusColor()
// need no case of their own for it.
RemoteConnector::State ConnectorView::shownState() const {
    const RemoteConnector &remote = store_.remote();
    return remote.isConfigured() ? remote.state() : RemoteConnector::State::failed(QStringLiteral("Not configured"));
}

// Measures the content's layout, because the sheet's own layout holds just the scroll area, which
// does not ask for the full height of what it scrolls. The wrapping labels make the height depend
// on the width, so it is worked out at kWidth. body_ must exist, so this holds only after build().
QSize ConnectorView::sizeHint() const {
    QLayout *content = body_->layout();
    const int height =
        content->hasHeightForWidth() ? content->totalHeightForWidth(kWidth) : content->totalSizeHint().height();
    return {kWidth, height};
}

void ConnectorView::build() {
    // Stock widgets (the fields, the scroll bar) follow the sheet's scheme,
    // which may differ from the desktop's.
    setPalette(theme_.palette());
    body_ = new QWidget(this);
    // In a window shorter than the sheet, the sheet scrolls rather than
    // squeeze its title, card and buttons into the height there is.
    column(this, 0)->addWidget(makePlainScrollArea(body_, this));
    auto *sheet = column(body_, 0);
    sheet->addWidget(buildHero());
    auto *content = new QVBoxLayout;
    content->setContentsMargins(kSheetSidePadding, 0, kSheetSidePadding, 26);
    content->setSpacing(18);
    content->addWidget(buildCard());
    content->addWidget(buildPermissionRow());
    content->addWidget(buildFeedSection());
    // Until this line the layout belongs to no widget and the three sections are still children of
    // the sheet itself. Adding it moves them into body_, which is what makes them scroll with the
    // header.
    sheet->addLayout(content);
}

QWidget *ConnectorView::buildHero() {
    auto *hero = new QWidget(this);
    auto *layout = new QVBoxLayout(hero);
    layout->setContentsMargins(kSheetSidePadding, 26, kSheetSidePadding, 22);
    layout->setSpacing(0);

    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    QLabel *name =
        label(QStringLiteral("WEB CONNECTOR"), tracked(UIFont::system(9.5, QFont::Black), 1.3), QColor(), hero);
    inkReadably(inks_, name, theme_, ThemeColor::brand);
    top->addWidget(name, 0, Qt::AlignTop);
    top->addStretch(1);
    auto *close = new RowButton(QColor(), 13, hero);
    close->setObjectName(QStringLiteral("close"));
    inks_.add(close, theme_, [close](const Theme &now) { close->setFill(wash(now)); });
    close->setFixedSize(26, 26);
    close->setToolTip(QStringLiteral("Close"));
    // The button shows nothing but a symbol, so a screen reader has no text to read without this
    // name.
    close->setAccessibleName(QStringLiteral("Close"));
    auto *closeLayout = new QHBoxLayout(close);
    closeLayout->setContentsMargins(0, 0, 0, 0);
    closeLayout->addWidget(inks_.tinted(QStringLiteral("xmark"), 10, theme_, ThemeColor::ink, close, 0.62), 0,
                           Qt::AlignCenter);
    // The sheet does not close itself: it clears the flag in the store and leaves hiding or
    // deleting the view to whoever acts on that flag.
    connect(close, &QAbstractButton::clicked, this, [this] { store_.setConnectorVisible(false); });
    top->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(top);
    layout->addSpacing(14);

    QLabel *title = wrappingLabel(QStringLiteral("Your terminals,\nin your browser."),
                                  tracked(UIFont::system(30, QFont::Bold), -0.7), QColor(), hero);
    title->setObjectName(QStringLiteral("heroTitle"));
    inks_.ink(title, theme_, ThemeColor::ink);
    layout->addWidget(title);
    layout->addSpacing(10);
    QLabel *pitch = wrappingLabel(QStringLiteral("Watch supervised tasks, steer an agent, and kick off work while "
                                                 "you're away from this computer."),
                                  UIFont::system(12.5), QColor(), hero);
    inkReadably(inks_, pitch, theme_, ThemeColor::ink, 0.62);
    layout->addWidget(pitch);
    layout->addSpacing(16);

    // Used for the first look and again for each theme, so the two cannot drift apart. It captures
    // nothing and draws on its argument alone; the sentence and the dot's colour are set apart
    // from it, in refresh().
    const auto pillLook = [](const Theme &now) {
        return StatusPill::Look{UIFont::system(11, QFont::Medium), readable(ink(now, 0.62), now), wash(now),
                                hairline(now)};
    };
    pill_ = new StatusPill(pillLook(theme_), hero);
    pill_->setObjectName(QStringLiteral("statusPill"));
    inks_.add(pill_, theme_, [pill = pill_, pillLook](const Theme &now) { pill->setLook(pillLook(now)); });
    layout->addWidget(pill_, 0, Qt::AlignLeft);
    return hero;
}

QWidget *ConnectorView::buildCard() {
    auto *card = new RoundedPlate(QColor(), 14, this);
    card->setObjectName(QStringLiteral("card"));
    inks_.add(card, theme_, [card](const Theme &now) {
        card->setFill(wash(now));
        card->setStroke(hairline(now));
    });
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(12);
    notConfigured_ = buildNotConfigured();
    form_ = buildSignInForm();
    sendingLink_ = buildSendingLink();
    linkSent_ = buildLinkSent();
    signedIn_ = buildSignedIn();
    // All five pages share one column and refresh() shows one at a time; a hidden widget takes no
    // room in a layout, so the card is as tall as the page shown. The pages stay alive while
    // hidden, which is how the form still holds its text after a request. They are built without a
    // parent and get the card here.
    for (QWidget *page : {notConfigured_, form_, sendingLink_, linkSent_, signedIn_}) {
        page->setParent(card);
        layout->addWidget(page);
    }
    return card;
}

// The row comes back without a parent, so the caller has to put it in a widget or layout that will
// own it. `textLabel`, when given, receives the label for callers that change the words later, as
// the sent-link page does. Both items are aligned to the top, so the symbol stays beside the first
// line when the text wraps.
QWidget *ConnectorView::notice(const QString &symbol, const QString &text, QLabel **textLabel) {
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(inks_.tinted(symbol, 11, theme_, ThemeColor::brand, row), 0, Qt::AlignTop);
    QLabel *words = wrappingLabel(text, UIFont::system(11.5), QColor(), row);
    words->setObjectName(QStringLiteral("noticeText"));
    inks_.ink(words, theme_, ThemeColor::ink);
    layout->addWidget(words, 1, Qt::AlignTop);
    if (textLabel != nullptr) {
        *textLabel = words;
    }
    return row;
}

// The two setting names come from the DashboardEndpoint constants, so the advice stays right when
// a key is renamed.
QWidget *ConnectorView::buildNotConfigured() {
    QWidget *page = notice(QStringLiteral("exclamationmark.triangle"),
                           QStringLiteral("The web dashboard is not set up. Set %1 and %2 in the preferences.")
                               .arg(QString::fromLatin1(DashboardEndpoint::kBackendAddressKey),
                                    QString::fromLatin1(DashboardEndpoint::kClientKeyKey)));
    page->setObjectName(QStringLiteral("notConfigured"));
    return page;
}

QWidget *ConnectorView::buildSignInForm() {
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("signInForm"));
    auto *layout = column(form, 12);

    // Left empty here, like the submit button and the mode switch further down; updateForm() gives
    // all three their words, as they depend on the mode and on what is typed.
    formTitle_ = inks_.inked(QString(), UIFont::system(14, QFont::DemiBold), theme_, ThemeColor::ink, form);
    formTitle_->setObjectName(QStringLiteral("formTitle"));
    layout->addWidget(formTitle_);
    QLabel *subtitle = wrappingLabel(QStringLiteral("You and the browser share a private room automatically."),
                                     UIFont::system(11), QColor(), form);
    inkReadably(inks_, subtitle, theme_, ThemeColor::ink, 0.62);
    subtitle->setContentsMargins(0, 0, 0, 2);
    layout->addWidget(subtitle);

    // `text` is captured by reference in the connection below and written at each keystroke, so it
    // has to outlive the field. The two calls pass members of the view; a local variable would
    // dangle once this method returns.
    const auto field = [&](const QString &placeholder, QString &text, Field which, bool secure) {
        auto *input = new SheetTextField(placeholder, secure, theme_, form);
        input->setObjectName(which == Field::email ? QStringLiteral("emailField") : QStringLiteral("passwordField"));
        input->lineEdit()->setObjectName(which == Field::email ? QStringLiteral("emailInput")
                                                               : QStringLiteral("passwordInput"));
        inks_.add(input, theme_, [input](const Theme &now) { input->setTheme(now); });
        // Set before textChanged is connected: the signal would otherwise run updateForm() while
        // submitButton_ and modeSwitch_ are still null.
        input->lineEdit()->setText(text);
        // Return sends nothing: only the button submits the form.
        connect(input->lineEdit(), &QLineEdit::textChanged, this, [this, &text](const QString &typed) {
            text = typed;
            updateForm();
        });
        // A loss of focus clears focus_ only if it still names this field. When the keyboard moves
        // from email to password, the result is then the password field whichever of the two
        // reports first.
        connect(input, &SheetTextField::focusChanged, this, [this, which](bool focused) {
            if (focused) {
                focus_ = which;
            } else if (focus_ == which) {
                focus_.reset();
            }
        });
        layout->addWidget(input);
        return input;
    };
    emailField_ = field(QStringLiteral("you@example.com"), loginEmail_, Field::email, false);
    passwordField_ = field(QStringLiteral("Password"), loginPassword_, Field::password, true);

    submitButton_ = new SheetButton({}, form);
    submitButton_->setObjectName(QStringLiteral("submit"));
    connect(submitButton_, &QAbstractButton::clicked, this, &ConnectorView::submit);
    layout->addWidget(submitButton_);

    auto *secondary = new QHBoxLayout;
    secondary->setContentsMargins(0, 2, 0, 0);
    secondary->setSpacing(4);
    modeSwitch_ = new PlainTextButton({}, form);
    modeSwitch_->setObjectName(QStringLiteral("modeSwitch"));
    // Only the mode flips; the typed email and password stay and serve for the other mode.
    connect(modeSwitch_, &QAbstractButton::clicked, this, [this] {
        isSignup_ = !isSignup_;
        updateForm();
    });
    secondary->addWidget(modeSwitch_);
    secondary->addStretch(1);
    PlainTextButton *tryPreview = textButton(QStringLiteral("Try the kelp"), 0.4, inks_, theme_, form);
    tryPreview->setObjectName(QStringLiteral("tryPreview"));
    connect(tryPreview, &QAbstractButton::clicked, this, [this] {
        // Filling the fields sends nothing; the button then reads "Enter kelp".
        emailField_->lineEdit()->setText(previewWord());
        // Each setText() runs through textChanged into its member and updateForm(). After the
        // email alone the form is not yet a preview; this second text completes it, and the button
        // changes its title and becomes enabled.
        passwordField_->lineEdit()->setText(previewWord());
    });
    secondary->addWidget(tryPreview);
    layout->addLayout(secondary);
    return form;
}

QWidget *ConnectorView::buildSendingLink() {
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("sendingLink"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    busy_ = new BusyIndicator(BusyIndicator::Size::small, ink(theme_, 0.62), row);
    inks_.add(busy_, theme_, [busy = busy_](const Theme &now) { busy->setTint(ink(now, 0.62)); });
    layout->addWidget(busy_);
    QLabel *sending = label(QStringLiteral("Sending link…"), UIFont::system(11.5), QColor(), row);
    inkReadably(inks_, sending, theme_, ThemeColor::ink, 0.62);
    layout->addWidget(sending, 1);
    return row;
}

QWidget *ConnectorView::buildLinkSent() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("linkSent"));
    auto *layout = column(page, 12);
    // Starts with no words, because the sentence names the address the link went to; refresh()
    // writes it through linkSentText_ when this page is shown.
    QWidget *row = notice(QStringLiteral("envelope"), QString(), &linkSentText_);
    row->setParent(page);
    layout->addWidget(row);
    // Confirming the account happens in the mail; this leads back to the
    // form to sign in once it is done.
    PlainTextButton *back = textButton(QStringLiteral("Back to sign in"), 0.62, inks_, theme_, page);
    back->setObjectName(QStringLiteral("backToSignIn"));
    // Does not switch the page itself: card_ is set in refresh() alone, so the form returns when
    // the connector reports that it is signed out.
    connect(back, &QAbstractButton::clicked, this, [this] { store_.remote().signOut(); });
    layout->addWidget(back, 0, Qt::AlignLeft);
    return page;
}

QWidget *ConnectorView::buildSignedIn() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("signedIn"));
    auto *layout = column(page, 12);

    auto *account = new QHBoxLayout;
    account->setSpacing(8);
    account->addWidget(inks_.tinted(QStringLiteral("checkmark.seal.fill"), 12, theme_, ThemeColor::success, page));
    account_ = new ElidingLabel(page);
    account_->setObjectName(QStringLiteral("account"));
    account_->setFont(UIFont::system(12.5, QFont::DemiBold));
    inks_.ink(account_, theme_, ThemeColor::ink);
    // The account takes the stretch and shortens its text when room is short, so a long address
    // does not push "Sign out" off the card.
    account->addWidget(account_, 1);
    PlainTextButton *signOut = textButton(QStringLiteral("Sign out"), 0.62, inks_, theme_, page);
    signOut->setObjectName(QStringLiteral("signOut"));
    connect(signOut, &QAbstractButton::clicked, this, [this] { store_.remote().signOut(); });
    account->addWidget(signOut);
    layout->addLayout(account);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(10);
    connectButton_ = new SheetButton({}, page);
    connectButton_->setObjectName(QStringLiteral("connect"));
    connect(connectButton_, &QAbstractButton::clicked, this, [this] { store_.remote().toggle(); });
    // Equal stretch here and on the dashboard button shares the row evenly: with 428 px in the
    // card and 10 px between them, (428 − 10) / 2 = 209 px each.
    actions->addWidget(connectButton_, 1);
    dashboardButton_ = new SheetButton({}, page);
    dashboardButton_->setObjectName(QStringLiteral("openDashboard"));
    connect(dashboardButton_, &QAbstractButton::clicked, this, [this] {
        // The address is looked up at the click rather than kept from when the page was built, so
        // a changed endpoint is followed. If there is none, nothing opens.
        if (const auto page = store_.remote().endpoint().dashboardPage()) {
            QDesktopServices::openUrl(*page);
        }
    });
    actions->addWidget(dashboardButton_, 1);
    layout->addLayout(actions);
    return page;
}

// Title and detail start empty because their wording differs between a real account and the
// preview; refresh() sets them once signed in, and hides the row otherwise.
QWidget *ConnectorView::buildPermissionRow() {
    permissionRow_ = new QWidget(this);
    permissionRow_->setObjectName(QStringLiteral("permissionRow"));
    auto *row = new QHBoxLayout(permissionRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    permissionTitle_ =
        inks_.inked(QString(), UIFont::system(12.5, QFont::Medium), theme_, ThemeColor::ink, permissionRow_);
    permissionTitle_->setObjectName(QStringLiteral("permissionTitle"));
    texts->addWidget(permissionTitle_);
    permissionDetail_ = wrappingLabel(QString(), UIFont::system(10.5), QColor(), permissionRow_);
    inkReadably(inks_, permissionDetail_, theme_, ThemeColor::ink, 0.62);
    permissionDetail_->setObjectName(QStringLiteral("permissionDetail"));
    texts->addWidget(permissionDetail_);
    row->addLayout(texts, 1);
    permissionSwitch_ = new ToggleSwitch(theme_.color(ThemeColor::brand), permissionRow_);
    inks_.add(permissionSwitch_, theme_,
              [toggle = permissionSwitch_](const Theme &now) { toggle->setTint(now.color(ThemeColor::brand)); });
    permissionSwitch_->setObjectName(QStringLiteral("taskControl"));
    // Only a flip by the user sets the flag; refreshes set the switch quietly.
    connect(permissionSwitch_, &QAbstractButton::clicked, this,
            [this](bool on) { store_.remote().setAllowTaskControl(on); });
    row->addWidget(permissionSwitch_, 0, Qt::AlignVCenter);
    return permissionRow_;
}

QWidget *ConnectorView::buildFeedSection() {
    feedSection_ = new QWidget(this);
    feedSection_->setObjectName(QStringLiteral("feedSection"));
    auto *layout = column(feedSection_, 8);
    QLabel *heading =
        label(QStringLiteral("RECENT ACTIVITY"), tracked(UIFont::system(9, QFont::Black), 1.1), QColor(), feedSection_);
    inkReadably(inks_, heading, theme_, ThemeColor::ink, 0.4);
    layout->addWidget(heading);
    feed_ = new ConnectorFeedList(theme_, feedSection_);
    // The same feed length is already in feedCount_, so list and count agree before the first
    // refresh.
    feed_->setEntries(store_.remote().feed());
    layout->addWidget(feed_);
    return feedSection_;
}

// Safe to repeat at any time after build(): it derives everything from the connector's present
// state and the form's members. The widgets of the signed-in page are updated only while it is
// shown, and may hold old values while hidden.
void ConnectorView::refresh() {
    const RemoteConnector &remote = store_.remote();
    const RemoteConnector::AuthState auth = remote.auth();
    const RemoteConnector::State state = shownState();
    const bool preview = previewMode();

    pill_->setStatus(statusText(state, auth, preview), statusColor(state, theme_));

    // Asked before the sign-in state, so a missing backend wins over whatever the connector says
    // about the account, and no form is offered that could not reach anything.
    if (!remote.isConfigured()) {
        card_ = Card::notConfigured;
    } else {
        switch (auth.kind) {
        case AuthKind::signedOut:
            card_ = Card::signInForm;
            break;
        case AuthKind::sendingLink:
            card_ = Card::sendingLink;
            break;
        case AuthKind::linkSent:
            card_ = Card::linkSent;
            break;
        case AuthKind::signedIn:
            card_ = Card::signedIn;
            break;
        }
    }
    // card_ holds a single value, so exactly one of these five conditions is true and the card is
    // neither empty nor doubled.
    notConfigured_->setVisible(card_ == Card::notConfigured);
    form_->setVisible(card_ == Card::signInForm);
    sendingLink_->setVisible(card_ == Card::sendingLink);
    linkSent_->setVisible(card_ == Card::linkSent);
    signedIn_->setVisible(card_ == Card::signedIn);
    // Runs even while the form is hidden, so its looks follow a new theme and are right when the
    // form comes back.
    updateForm();
    if (card_ == Card::linkSent) {
        linkSentText_->setText(QStringLiteral("Check ") + auth.email +
                               QStringLiteral(" for a login link, then tap it."));
    }

    const bool signedIn = card_ == Card::signedIn;
    if (signedIn) {
        account_->setFullText(auth.email);
        const ConnectAction action = connectAction(state, theme_);
        // Passed as enabled in each state: while this page shows, the button always has something
        // to do, be it connecting or disconnecting.
        connectButton_->setLook(primaryLook(action.title, action.symbol, action.fill, true, theme_));
        const bool hasDashboard = remote.endpoint().dashboardPage().has_value();
        SheetButton::Look link =
            secondaryLook(QStringLiteral("Open dashboard"), QStringLiteral("arrow.up.right"), theme_);
        // The custom look carries its own ink, so the dimming is done here, along with
        // setEnabled() below, which stops the clicks.
        if (!hasDashboard) {
            link.ink = ink(theme_, 0.4);
        }
        dashboardButton_->setLook(link);
        dashboardButton_->setEnabled(hasDashboard);

        permissionTitle_->setText(preview ? QStringLiteral("Kelp preview is view-only")
                                          : QStringLiteral("Allow task control from the web"));
        permissionDetail_->setText(preview ? QStringLiteral("Sign in with your own account to start or steer tasks.")
                                           : QStringLiteral("Required to start tasks, change instructions, or add "
                                                            "terminals."));
        // setChecked() does not emit clicked(), the signal the switch is connected through, so
        // showing the connector's value does not send it back as if the user had flipped it.
        permissionSwitch_->setChecked(remote.allowTaskControl());
        permissionSwitch_->setEnabled(!preview);
    }
    permissionRow_->setVisible(signedIn);
    feedSection_->setVisible(signedIn);

    // Done while signed out as well, so that feedCount_ keeps pace and lines that came in
    // meanwhile do not set off a scroll at sign-in. The entries go in before scrollToEnd(), which
    // would otherwise aim at the old end.
    const QList<ConnectorServer::Entry> lines = remote.feed();
    feed_->setEntries(lines);
    // Only a change of the number of lines follows the newest: at the
    // feed's limit a new line replaces the oldest and the list stays put.
    if (lines.size() != feedCount_) {
        feedCount_ = lines.size();
        // Going from 3 lines to 4 scrolls to the newest; going from 3 to 0 just records the new
        // count, as there is no line to scroll to.
        if (signedIn && !lines.isEmpty()) {
            feed_->scrollToEnd();
        }
    }
}

// Works from the typed texts and the mode alone, without asking the connector, so it can run at
// each keystroke. A preview outranks the mode: the submit title is then the same for signing in
// and signing up.
void ConnectorView::updateForm() {
    const bool preview = isPreview();
    formTitle_->setText(isSignup_ ? QStringLiteral("Create an account") : QStringLiteral("Sign in"));
    const QString title = preview     ? QStringLiteral("Enter kelp")
                          : isSignup_ ? QStringLiteral("Create account")
                                      : QStringLiteral("Sign in");
    // A light check, not a validation: "a@b" with "12345" leaves the button disabled, and a sixth
    // character enables it. The preview word is let through without meeting either condition.
    const bool enabled =
        preview || (loginEmail_.contains(QLatin1Char('@')) && text::characterCount(loginPassword_) >= 6);
    // Compares with the button's state before setEnabled() below changes it, so the order matters:
    // set first, the two would be equal and the fade would never run. Keystrokes that leave the
    // state alone redraw at once, without restarting a fade.
    const Motion motion =
        submitButton_->isEnabled() != enabled ? Motion::easeOut(kButtonFadeSeconds) : Motion::immediate();
    submitButton_->setLook(primaryLook(title, QString(), theme_.color(ThemeColor::brand), enabled, theme_), motion);
    submitButton_->setEnabled(enabled);

    const QFont switchFont = UIFont::system(10.5);
    modeSwitch_->setRuns({{isSignup_ ? QStringLiteral("Already have an account?") : QStringLiteral("New here?"),
                           switchFont, readable(ink(theme_, 0.62), theme_)},
                          {isSignup_ ? QStringLiteral(" Sign in") : QStringLiteral(" Create one"),
                           UIFont::system(10.5, QFont::DemiBold), readable(theme_.color(ThemeColor::brand), theme_)}});
    // In a preview the mode has no effect, since submit() goes to signIn() either way, so the
    // switch to the other mode is taken away.
    modeSwitch_->setVisible(!preview);
}

void ConnectorView::submit() {
    // The button's enabled state is the one record of whether the form may be sent, so the rule
    // from updateForm() is read back here and not written out twice.
    if (!submitButton_->isEnabled()) {
        return;
    }
    RemoteConnector &remote = store_.remote();
    // The preview is entered through signIn() even in sign-up mode; without the second condition
    // the preview word would be sent off as a new account.
    if (isSignup_ && !isPreview()) {
        remote.passwordAuth(kSignUpPath, loginEmail_, loginPassword_);
    } else {
        remote.signIn(loginEmail_, loginPassword_);
    }
    // The connector's new state shows at once, not a frame later.
    refresh();
}

void ConnectorView::keyPressEvent(QKeyEvent *event) {
    // Return in a field submits nothing, and nothing behind the sheet acts
    // on it either.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Accepting the event ends its way up the parents; other keys go to the base class, which
        // leaves them for the widgets behind.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ConnectorView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset puts the 1 px outline on pixel centres: at 520 px wide the path runs
    // from 0.5 to 519.5 and the stroke fills whole columns instead of blurring over two or being
    // cut at the edge. The corners outside the path stay unpainted, so the shadow effect follows
    // the rounded shape.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kSheetRadius, kSheetRadius);
    painter.fillPath(shape, sheetBackground(theme_));
    painter.setPen(QPen(hairline(theme_), 1));
    painter.drawPath(shape);
}

} // namespace korvane
