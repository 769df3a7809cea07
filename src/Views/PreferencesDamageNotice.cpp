/*
 * Shows a dismissible panel over the parent widget when the preferences report a load error. The
 * factory turns the error into a message and builds the widget, which lays itself out, places
 * itself and then follows the parent through an event filter. `place` sets both size and position,
 * since no layout of the parent is asked to do so. Dismissal destroys the widget.
 */
#include "Views/PreferencesDamageNotice.h"

#include "Services/Preferences.h"
#include "Views/ColorOpacity.h"
#include "Views/MaterialPanel.h"
#include "Views/PlainSymbolButton.h"
#include "Views/SymbolLabel.h"
#include "Views/UIFont.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace korvane {

namespace {

// Serves both as the padding inside the panel and as the least gap between the panel and the
// parent's sides.
constexpr int kInset = 14;
constexpr qreal kCornerRadius = 12;

} // namespace

// The parent given here owns the notice. Dismissing it also deletes it, so a pointer kept by the
// caller does not outlive the click.
PreferencesDamageNotice *PreferencesDamageNotice::createIfDamaged(const Preferences &preferences, const Theme &theme,
                                                                  QWidget *parent) {
    const std::optional<QString> reason = preferences.loadError();
    if (!reason) {
        return nullptr;
    }
    return new PreferencesDamageNotice(message(preferences.filePath(), *reason, preferences.keptCopyPath()), theme,
                                       parent);
}

QString PreferencesDamageNotice::message(const QString &filePath, const QString &reason,
                                         const std::optional<QString> &keptAt) {
    const QString kept = keptAt ? QStringLiteral("The file was kept as %1.").arg(*keptAt)
                                : QStringLiteral("The file was left where it is and is not written over.");
    // All three values go in through a single `arg` call, so a "%2" that happens to be part of a
    // path is left as text and not filled in by a later substitution.
    return QStringLiteral("Your settings file %1 could not be read (%2). %3 Settings, workspaces, launcher tiles and "
                          "session history start empty.")
        .arg(filePath, reason, kept);
}

PreferencesDamageNotice::PreferencesDamageNotice(const QString &message, const Theme &theme, QWidget *parent)
    : QWidget(parent), theme_(theme) {
    setObjectName(QStringLiteral("preferencesDamageNotice"));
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
    QLabel *title = inks_.inked(QStringLiteral("Settings could not be read"), UIFont::system(13, QFont::DemiBold),
                                theme_, ThemeColor::label, this);
    column->addWidget(title);
    text_ = inks_.inked(message, UIFont::system(12), theme_, ThemeColor::secondaryLabel, this);
    text_->setObjectName(QStringLiteral("preferencesDamageText"));
    text_->setWordWrap(true);
    // The paths are there to be copied.
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(text_);
    row->addLayout(column, 1);

    auto *dismiss = new PlainSymbolButton(QStringLiteral("xmark"), 9, QColor(), QStringLiteral("Dismiss"), this);
    dismiss->setObjectName(QStringLiteral("dismissPreferencesDamage"));
    dismiss->setFocusPolicy(Qt::NoFocus);
    inks_.symbol(dismiss, theme_, ThemeColor::secondaryLabel);
    connect(dismiss, &QAbstractButton::clicked, this, [this] {
        hide();
        // The click comes from a child button that is still handling it, so deletion waits for the
        // event loop; `hide` takes the notice away at once.
        deleteLater();
    });
    dismiss_ = dismiss;
    row->addWidget(dismiss, 0, Qt::AlignTop);

    if (parent != nullptr) {
        // Brings the parent's resizes and new children to `eventFilter`. Qt removes the filter by
        // itself when the notice is destroyed.
        parent->installEventFilter(this);
    }
    place();
    raise();
    // A child made after its parent is already on screen stays hidden until it is shown. Placing
    // comes first, so it appears where it belongs.
    show();
}

QString PreferencesDamageNotice::text() const {
    return text_->text();
}

void PreferencesDamageNotice::place() {
    QWidget *parent = parentWidget();
    if (parent == nullptr) {
        return;
    }
    // A parent 800 wide gives the full 560, at x = 120; one 500 wide gives 500 − 28 = 472. The
    // floor of 1 keeps the width positive in a parent narrower than the two insets.
    const int width = std::max(1, std::min(kMaxWidth, parent->width() - 2 * kInset));
    // The message wraps, so the height depends on the width just chosen: a narrower window can
    // need more lines.
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
    setGeometry((parent->width() - width) / 2, kTopInset, width, height);
    // Over every layer, also those made after it.
    raise();
}

void PreferencesDamageNotice::setTheme(const Theme &theme) {
    // The labels and symbols are recoloured through `inks_`, but the panel itself is painted by
    // hand and needs its own repaint.
    if (inks_.restyle(*this, theme_, theme)) {
        update();
    }
}

void PreferencesDamageNotice::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintMaterialPanel(painter, QRectF(rect()), kCornerRadius, theme_,
                       withOpacity(theme_.color(ThemeColor::orange), 0.45));
}

bool PreferencesDamageNotice::eventFilter(QObject *watched, QEvent *event) {
    // A new child is stacked above its older siblings, so an added one calls for placing again
    // just as a resize does.
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
        place();
    }
    // The event is only observed here; the parent still handles it.
    return QWidget::eventFilter(watched, event);
}

} // namespace korvane
