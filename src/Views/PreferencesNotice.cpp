/*
 * Shows warnings about the settings file over the top of a parent widget and keeps them there
 * while that parent changes. A notice watches its parent through an event filter, so a resize, or
 * a child coming or going, leads back to place(), which stacks the notices by the order of their
 * kinds. The save-failure notice has a controller that follows the write error of Preferences: the
 * first failure makes the notice, later ones change its text, and a success removes it and forgets
 * an earlier dismissal.
 */
#include "Views/PreferencesNotice.h"

#include "Services/Preferences.h"
#include "Views/ColorOpacity.h"
#include "Views/MaterialPanel.h"
#include "Views/PlainSymbolButton.h"
#include "Views/SymbolLabel.h"
#include "Views/UIFont.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace korvane {

namespace {

// Used both as the margin inside the notice and, in place(), as the least gap to the parent's
// sides.
constexpr int kInset = 14;
constexpr qreal kCornerRadius = 12;

} // namespace

PreferencesNotice *PreferencesNotice::createIfDamaged(const Preferences &preferences, const Theme &theme,
                                                      QWidget *parent) {
    // Whether a reason is there decides, not its text: an empty reason still brings up a notice.
    const std::optional<QString> reason = preferences.loadError();
    if (!reason) {
        return nullptr;
    }
    return new PreferencesNotice(
        Kind::damage, damageMessage(preferences.filePath(), *reason, preferences.keptCopyPath()), theme, parent);
}

QString PreferencesNotice::damageMessage(const QString &filePath, const QString &reason,
                                         const std::optional<QString> &keptAt) {
    const QString kept = keptAt ? QStringLiteral("The file was kept as %1.").arg(*keptAt)
                                : QStringLiteral("The file was left where it is and is not written over.");
    // All three values go in through one arg() call, which fills the markers in a single pass. In
    // chained calls a "%1" inside a path or reason would itself be taken for a marker.
    return QStringLiteral("Your settings file %1 could not be read (%2). %3 Settings, workspaces, launcher tiles and "
                          "session history start empty.")
        .arg(filePath, reason, kept);
}

QString PreferencesNotice::saveFailureMessage(const QString &filePath, const QString &reason) {
    return QStringLiteral("Your settings file %1 could not be saved (%2). It still holds what was last saved; changes "
                          "made now are not kept.")
        .arg(filePath, reason);
}

QString PreferencesNotice::unguardedMessage(const QString &filePath, const QString &reason) {
    return QStringLiteral("Korvane could not take the lock that keeps a second copy off your settings file %1 (%2). "
                          "A second copy started now may overwrite this one's settings.")
        .arg(filePath, reason);
}

namespace {

// The notice's object name and its title.
std::pair<QString, QString> noticeNameAndTitle(PreferencesNotice::Kind kind) {
    switch (kind) {
    case PreferencesNotice::Kind::damage:
        return {QStringLiteral("preferencesDamageNotice"), QStringLiteral("Settings could not be read")};
    case PreferencesNotice::Kind::saveFailure:
        return {QStringLiteral("preferencesSaveNotice"), QStringLiteral("Settings could not be saved")};
    case PreferencesNotice::Kind::unguarded:
        return {QStringLiteral("preferencesUnguardedNotice"),
                QStringLiteral("Another copy may overwrite your settings")};
    }
    // Reached only by a value outside the enum. With no default case, a compiler can warn when a
    // new kind is not handled above.
    return {};
}

} // namespace

PreferencesNotice::PreferencesNotice(Kind kind, const QString &message, const Theme &theme, QWidget *parent)
    : QWidget(parent), kind_(kind), theme_(theme) {
    const auto [objectName, title] = noticeNameAndTitle(kind_);
    setObjectName(objectName);
    setAttribute(Qt::WA_NoSystemBackground);
    setPalette(theme_.palette());

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kInset, kInset, kInset - 4, kInset);
    row->setSpacing(10);
    SymbolLabel *mark =
        inks_.tinted(QStringLiteral("exclamationmark.triangle.fill"), 13, theme_, ThemeColor::orange, this);
    row->addWidget(mark, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    title_ = inks_.inked(title, UIFont::system(13, QFont::DemiBold), theme_, ThemeColor::label, this);
    column->addWidget(title_);
    text_ = inks_.inked(message, UIFont::system(12), theme_, ThemeColor::secondaryLabel, this);
    text_->setObjectName(objectName + QStringLiteral("Text"));
    text_->setWordWrap(true);
    // The paths are there to be copied.
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(text_);
    row->addLayout(column, 1);

    auto *dismiss = new PlainSymbolButton(QStringLiteral("xmark"), 9, QColor(), QStringLiteral("Dismiss"), this);
    dismiss->setObjectName(objectName + QStringLiteral("Dismiss"));
    // A click here leaves the keyboard with the widget the user was typing in.
    dismiss->setFocusPolicy(Qt::NoFocus);
    inks_.symbol(dismiss, theme_, ThemeColor::secondaryLabel);
    // Once hidden, the notice no longer counts in the place() of later kinds. Deletion has to
    // wait, as the button sending this click is a child of the notice.
    connect(dismiss, &QAbstractButton::clicked, this, [this] {
        hide();
        deleteLater();
    });
    dismiss_ = dismiss;
    row->addWidget(dismiss, 0, Qt::AlignTop);

    // A child gets no event when its parent is resized, so the notice listens in on the parent's
    // own events.
    if (parent != nullptr) {
        parent->installEventFilter(this);
    }
    place();
    raise();
    show();
}

QString PreferencesNotice::title() const {
    return title_->text();
}

QString PreferencesNotice::text() const {
    return text_->text();
}

void PreferencesNotice::setText(const QString &text) {
    // New words may wrap onto more or fewer lines, so the height is worked out again.
    if (text_->text() != text) {
        text_->setText(text);
        place();
    }
}

void PreferencesNotice::place() {
    QWidget *parent = parentWidget();
    if (parent == nullptr) {
        return;
    }
    // A parent 800 wide gives a notice of 560 at x = 120; one 400 wide gives 400 - 28 = 372 at x =
    // 14. The floor of 1 keeps the width positive in a parent narrower than both gaps.
    const int width = std::max(1, std::min(kMaxWidth, parent->width() - 2 * kInset));
    // The text wraps, so its height follows from the width, which has to be settled first.
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
    // Below the notices of an earlier kind that still show.
    int top = kTopInset;
    for (const PreferencesNotice *other : parent->findChildren<PreferencesNotice *>(Qt::FindDirectChildrenOnly)) {
        // Asks isHidden(), not isVisible(): a notice shown in a window that is not on screen yet
        // must keep its room too.
        if (other->kind_ < kind_ && !other->isHidden()) {
            // bottom() is the last row inside the notice, hence the 1. One at 14 with height 60
            // ends at row 73, so the next starts at 73 + 1 + 8 = 82.
            top = std::max(top, other->geometry().bottom() + 1 + kGap);
        }
    }
    setGeometry((parent->width() - width) / 2, top, width, height);
    // Over every layer, also those made after it.
    raise();
}

void PreferencesNotice::setTheme(const Theme &theme) {
    if (inks_.restyle(*this, theme_, theme)) {
        update();
    }
}

void PreferencesNotice::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintMaterialPanel(painter, QRectF(rect()), kCornerRadius, theme_,
                       withOpacity(theme_.color(ThemeColor::orange), 0.45));
}

bool PreferencesNotice::eventFilter(QObject *watched, QEvent *event) {
    // A new child is stacked on top, so the notice has to raise itself again; a removed one may be
    // a notice above, whose room is now free.
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded ||
                                      event->type() == QEvent::ChildRemoved)) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

PreferencesSaveFailures::PreferencesSaveFailures(Preferences &preferences, std::function<Theme()> theme,
                                                 QWidget *parent)
    : QObject(parent), preferences_(preferences), theme_(std::move(theme)), parent_(parent) {
    connect(&preferences_, &Preferences::writeErrorChanged, this, &PreferencesSaveFailures::follow);
    // A save may have failed before the window was made (the start-up cut of
    // a long stored list).
    follow();
}

void PreferencesSaveFailures::follow() {
    const std::optional<QString> reason = preferences_.writeError();
    if (!reason) {
        // A save has worked, so the next failure may show a notice again even if the user
        // dismissed the last one.
        dismissed_ = false;
        if (notice_) {
            notice_->hide();
            notice_->deleteLater();
            // Cleared by hand, as the pointer would turn null by itself only once the deferred
            // deletion has run.
            notice_.clear();
        }
        return;
    }
    const QString message = PreferencesNotice::saveFailureMessage(preferences_.filePath(), *reason);
    if (notice_) {
        notice_->setText(message);
        return;
    }
    if (dismissed_) {
        return;
    }
    // The theme is asked for now, not at construction, so a notice made late has the colours of
    // the moment.
    notice_ = new PreferencesNotice(PreferencesNotice::Kind::saveFailure, message, theme_(), parent_);
    // Dismissed by the user: no more until a save has worked again.
    connect(notice_->dismissButton(), &QAbstractButton::clicked, this, [this] { dismissed_ = true; });
}

} // namespace korvane
