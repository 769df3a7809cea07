/*
 * Shows a fixed-width panel with the latest summary of a running session, and lets the user ask
 * for a new one or dismiss the panel. The header, an empty body slot and the footer are built
 * once; from then on refresh() reads the loading flag, time and summary from the store's AFKMode
 * and swaps the body when its content differs. The buttons don't touch the panel's contents: they
 * call the store or its AFKMode, and the panel catches up when AFKMode emits changed. Colours go
 * through inks_, so a theme change recolours the existing widgets instead of rebuilding them.
 */
#include "Views/AFKPeekView.h"

#include "Models/AFKMode.h"
#include "Models/PromptTimeline.h"
#include "Models/SessionStore.h"
#include "Views/BulletSummary.h"
#include "Views/BusyIndicator.h"
#include "Views/ColorOpacity.h"
#include "Views/MaterialPanel.h"
#include "Views/PlainSymbolButton.h"
#include "Views/RetireWidget.h"
#include "Views/SymbolLabel.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimeZone>
#include <QVBoxLayout>

namespace korvane {

namespace {

constexpr qreal kPeekCornerRadius = 14;
constexpr int kInset = 18;

using WidgetColors::label;

} // namespace

AFKPeekView::AFKPeekView(SessionStore &store, const Theme &theme, QWidget *parent)
    : QWidget(parent), store_(store), theme_(theme) {
    setObjectName(QStringLiteral("peekPanel"));
    // Qt then leaves the background unfilled before paintEvent, so no plain rectangle shows behind
    // the rounded corners.
    setAttribute(Qt::WA_NoSystemBackground);
    setFixedWidth(kWidth);
    build();
    // Connected after build(), because refresh() uses the button, time label and body slot created
    // there.
    connect(&store_.afk(), &AFKMode::changed, this, &AFKPeekView::refresh);
}

void AFKPeekView::setTheme(const Theme &theme) {
    // In place, the summary and the loading row too.
    inks_.restyle(*this, theme_, theme);
}

// Wrapped text makes the height depend on the width, so the layout is asked for its height at
// exactly kWidth; its ordinary hint serves when nothing in it wraps.
QSize AFKPeekView::sizeHint() const {
    QLayout *own = layout();
    const int height = own->hasHeightForWidth() ? own->totalHeightForWidth(kWidth) : own->totalSizeHint().height();
    return {kWidth, height};
}

void AFKPeekView::build() {
    setPalette(theme_.palette());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kInset, kInset, kInset, kInset);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(inks_.tinted(QStringLiteral("eye.fill"), 13, theme_, ThemeColor::blue, this));
    header->addWidget(inks_.inked(QStringLiteral("What's happening"), UIFont::system(14, QFont::Bold), theme_,
                                  ThemeColor::label, this));
    header->addStretch();
    auto *again =
        new PlainSymbolButton(QStringLiteral("arrow.clockwise"), 11, QColor(), QStringLiteral("Refresh"), this);
    // The button was created with an invalid QColor; its real colour comes from here, and again on
    // a theme change.
    inks_.symbol(again, theme_, ThemeColor::label);
    refresh_ = again;
    refresh_->setObjectName(QStringLiteral("refresh"));
    // The peek runs on; the button does not wait for it.
    SessionStore *store = &store_;
    connect(refresh_, &QAbstractButton::clicked, this, [store] { store->peekAFK(); });
    header->addWidget(refresh_);
    auto *close = new PlainSymbolButton(QStringLiteral("xmark"), 11, QColor(), QString(), this);
    inks_.symbol(close, theme_, ThemeColor::label);
    close_ = close;
    close_->setObjectName(QStringLiteral("close"));
    // Only clears the flag in the shared state; the panel does not hide or delete itself here.
    connect(close_, &QAbstractButton::clicked, this, [store] { store->afk().setPeekVisible(false); });
    header->addWidget(close_);
    column->addLayout(header);

    // A layout of its own lets refresh() empty the body without disturbing the header or footer.
    bodySlot_ = new QVBoxLayout;
    bodySlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(bodySlot_);

    auto *footer = new QHBoxLayout;
    footer->addWidget(inks_.inked(QStringLiteral("Read-only. The session keeps running."), UIFont::system(9), theme_,
                                  ThemeColor::tertiaryLabel, this));
    footer->addStretch();
    time_ = inks_.inked(QString(), UIFont::system(9), theme_, ThemeColor::tertiaryLabel, this);
    time_->setObjectName(QStringLiteral("asOf"));
    footer->addWidget(time_);
    column->addLayout(footer);
    // Has to come last: it fills in the widgets made above and gives the panel its first body.
    refresh();
}

void AFKPeekView::refresh() {
    const AFKMode &afk = store_.afk();
    // The button and time are updated before the early return below, so they stay current even
    // when the body is kept.
    refresh_->setEnabled(!afk.peekLoading());
    const QDateTime at = afk.peekAt();
    time_->setVisible(at.isValid());
    time_->setText(at.isValid() ? QStringLiteral("as of ") + PromptTimeline::timeLabel(at, QTimeZone::systemTimeZone())
                                : QString());

    // The body is rebuilt only when what it shows changes, not on every
    // tick of the run.
    const Body body{afk.peekLoading(), afk.peekLoading() ? QString() : afk.peekSummary()};
    // While loading, the summary is left out of the comparison: a change from "A" to "B" during a
    // peek gives the same body twice, and the loading row with its running indicator stays.
    if (shownBody_ == body) {
        return;
    }
    shownBody_ = body;
    // The old body leaves the slot first, so the slot holds either the loading row or the summary.
    retireLayoutContents(bodySlot_);
    if (body.loading) {
        auto *row = new QWidget(this);
        row->setObjectName(QStringLiteral("loadingRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 8, 0, 8);
        line->setSpacing(8);
        line->addWidget(new BusyIndicator(BusyIndicator::Size::small, QColor(), row));
        line->addWidget(inks_.inked(QStringLiteral("Reading the session (no interruption)\u2026"), UIFont::system(11),
                                    theme_, ThemeColor::secondaryLabel, row));
        line->addStretch();
        bodySlot_->addWidget(row);
    } else {
        // The placeholder in the secondary style, as the dots.
        const auto styleFor = [](const Theme &now) {
            return BulletSummary::Style{UIFont::system(12), now.color(ThemeColor::label),
                                        now.color(ThemeColor::secondaryLabel), now.color(ThemeColor::secondaryLabel)};
        };
        auto *summary = new BulletSummary(body.summary, styleFor(theme_), QStringLiteral("No summary yet."), this);
        summary->setObjectName(QStringLiteral("peekSummary"));
        // The summary takes its colours as a ready-made style, so it registers a callback that
        // computes that style again; sharing styleFor keeps the first colours and later ones
        // consistent.
        inks_.add(summary, theme_, [summary, styleFor](const Theme &now) { summary->setColors(styleFor(now)); });
        bodySlot_->addWidget(summary);
    }
}

void AFKPeekView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // Colours are read from theme_ at each paint, so the panel's own surface needs no entry in
    // inks_.
    paintMaterialPanel(painter, QRectF(rect()), kPeekCornerRadius, theme_,
                       withOpacity(theme_.color(ThemeColor::blue), 0.25));
}

} // namespace korvane
