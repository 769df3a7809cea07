/*
 * Shows the state of a self-test: a header with phase mark, round, address, headline and one chip
 * per judged feature, above a live web page. The store holds the test and the web view; this
 * screen only mirrors them. A change signal leads to a refresh, which updates the labels in place
 * and replaces the chips only when the checks differ. The web view is borrowed: it moves into the
 * page area once it exists and the screen is visible, and it is released in the destructor before
 * child widgets are deleted.
 */
#include "Views/SelfTestView.h"

#include "Models/SessionStore.h"
#include "Models/WebPaneModel.h"
#include "Views/BusyIndicator.h"
#include "Views/CapsuleBadge.h"
#include "Views/ColorOpacity.h"
#include "Views/ElidingLabel.h"
#include "Views/PlainSymbolButton.h"
#include "Views/PlainToolTip.h"
#include "Views/SymbolLabel.h"
#include "Views/UIFont.h"
#include "Views/WebReadyWindow.h"
#include "Views/WidgetColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace korvane {

namespace {

const QColor kAccentGreen = QColor::fromRgbF(0.2f, 0.62f, 0.42f);
const QColor kFailedRed = QColor::fromRgbF(0.86f, 0.24f, 0.22f);
const QColor kFailedOrange = QColor::fromRgbF(0.95f, 0.55f, 0.1f);

QColor chipInk(const Theme &theme) {
    return theme.isDark() ? QColor::fromRgbF(0.9f, 0.91f, 0.93f) : QColor::fromRgbF(0.12f, 0.13f, 0.16f);
}

} // namespace

// One judged feature: its mark and name on a faint capsule of its colour.
class SelfTestView::Chip : public QWidget {
public:
    // Colours are fixed at construction, so a chip does not follow a theme change; the view
    // replaces its chips instead.
    Chip(const SelfTest::FeatureCheck &check, const Theme &theme, QWidget *parent)
        : QWidget(parent), fill_(withOpacity(check.passed ? kAccentGreen : kFailedRed, 0.12)) {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(7, 3, 7, 3);
        row->setSpacing(3);
        row->addWidget(new SymbolLabel(check.passed ? QStringLiteral("checkmark.circle.fill")
                                                    : QStringLiteral("xmark.circle.fill"),
                                       8.5, check.passed ? kAccentGreen : kFailedRed, this));
        row->addWidget(WidgetColors::label(check.name, UIFont::system(10, QFont::Medium), chipInk(theme), this));
        setToolTip(plainToolTip(chipToolTip(check)));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsule;
        const QRectF box = QRectF(rect());
        // A radius of half the height turns both ends into semicircles.
        capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.fillPath(capsule, fill_);
    }

private:
    QColor fill_;
};

SelfTestView::SelfTestView(SessionStore &store, const Theme &theme, QWidget *parent)
    : QWidget(parent), store_(store), theme_(theme) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ = new QWidget(this);
    headerRow_ = new QHBoxLayout(header_);
    // The bottom two points carry the accent line.
    headerRow_->setContentsMargins(14, 9, 14, 9 + 2);
    headerRow_->setSpacing(12);

    const QColor secondary = theme_.color(ThemeColor::secondaryLabel);
    // The spinner and the glyph share the place at the left; refresh() shows exactly one of them.
    spinner_ = new BusyIndicator(BusyIndicator::Size::small, QColor(), header_);
    glyph_ = new SymbolLabel(QStringLiteral("checkmark.seal.fill"), 16, kAccentGreen, header_);
    headerRow_->addWidget(spinner_);
    headerRow_->addWidget(glyph_);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    title_ = WidgetColors::label(QStringLiteral("Self-test"), UIFont::system(13, QFont::Bold),
                                 theme_.color(ThemeColor::primary), header_);
    round_ = WidgetColors::label(QString(), UIFont::system(10, QFont::Medium), secondary, header_);
    url_ = ElidingLabel::line(QString(), UIFont::monospaced(10), secondary, header_);
    // Eliding in the middle keeps both the start of the address and the end of its path readable.
    url_->setElideMode(Qt::ElideMiddle);
    url_->setMaximumWidth(260);
    titleLine->addWidget(title_);
    titleLine->addWidget(round_);
    // The address takes the room the line has, up to its own limit; the
    // stretch after it keeps the line to the left.
    titleLine->addWidget(url_, 1);
    titleLine->addStretch(1);
    headline_ = WidgetColors::label(QString(), UIFont::system(11), secondary, header_);
    titles->addLayout(titleLine);
    titles->addWidget(headline_);
    headerRow_->addLayout(titles, 1);
    // This gap stays ahead of the chips, because they are later inserted directly before the
    // reload button.
    headerRow_->addSpacing(12);

    reload_ = new PlainSymbolButton(QStringLiteral("arrow.clockwise"), 11, secondary, QStringLiteral("Reload the page"),
                                    header_);
    connect(reload_, &QAbstractButton::clicked, this, [this] {
        // There is no view until the first load has made one, so an earlier click does nothing.
        if (QWebEngineView *view = store_.selfTestWeb().webView()) {
            view->reload();
        }
    });
    CapsuleBadge::Style backStyle;
    backStyle.symbol = QStringLiteral("chevron.left");
    backStyle.symbolSize = 9;
    backStyle.font = UIFont::system(11, QFont::DemiBold);
    backStyle.ink = kAccentGreen;
    backStyle.fill = withOpacity(kAccentGreen, 0.14);
    backStyle.paddingH = 9;
    backStyle.paddingV = 5;
    backStyle.spacing = 4;
    back_ = new CapsuleBadge(QStringLiteral("Terminals"), backStyle, true, header_);
    back_->setToolTip(QStringLiteral("Back to the terminals"));
    connect(back_, &QAbstractButton::clicked, this, [this] { store_.setSelfTestVisible(false); });
    headerRow_->addWidget(reload_);
    headerRow_->addWidget(back_);
    column->addWidget(header_);

    page_ = new QWidget(this);
    page_->setObjectName(QStringLiteral("selfTestPage"));
    // White shows in the page area while no web view fills it.
    WidgetColors::setFill(page_, Qt::white);
    auto *pageLayout = new QVBoxLayout(page_);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(page_, 1);

    connect(&store_, &SessionStore::selfTestChanged, this, &SelfTestView::refresh);
    // The web view is made by the first load, which may start while the
    // screen is already up.
    connect(&store_.selfTestWeb(), &WebPaneModel::isLoadingChanged, this, &SelfTestView::adoptWebView);
    // The signals report only later changes, so the current state is read once here. The web view
    // is not taken yet, since the screen is not visible during construction; showEvent() does
    // that.
    refresh();
}

SelfTestView::~SelfTestView() {
    // The page belongs to the hub and keeps running while the screen is gone.
    if (QWebEngineView *view = store_.selfTestWeb().webView(); view && view->parentWidget() == page_) {
        view->hide();
        view->setParent(nullptr);
    }
}

void SelfTestView::setTheme(const Theme &theme) {
    if (theme == theme_) {
        return;
    }
    theme_ = theme;
    const QColor secondary = theme_.color(ThemeColor::secondaryLabel);
    // Labels are inked in place, while the glyph's tint and the chips are brought up to date
    // through refresh() below.
    WidgetColors::setInk(title_, theme_.color(ThemeColor::primary));
    for (QWidget *label :
         {static_cast<QWidget *>(round_), static_cast<QWidget *>(url_), static_cast<QWidget *>(headline_)}) {
        WidgetColors::setInk(label, secondary);
    }
    // The cast holds because the constructor creates reload_ as a PlainSymbolButton. The symbol is
    // set again just to give it the new colour.
    static_cast<PlainSymbolButton *>(reload_)->setSymbol(QStringLiteral("arrow.clockwise"), secondary,
                                                         QStringLiteral("Reload the page"));
    // The checks themselves have not changed, so comparing them would keep chips in the old
    // colours; clearing the flag forces a rebuild.
    chipsBuilt_ = false;
    refresh();
    update();
}

// An empty result means the test is still busy, and refresh() takes it as the sign to show the
// spinner. A new phase needs a case here, and one in the tint switch unless the neutral colour
// suits it.
QString SelfTestView::phaseSymbol(SelfTest::Phase phase) {
    switch (phase) {
    case SelfTest::Phase::loading:
    case SelfTest::Phase::testing:
        return {};
    case SelfTest::Phase::passed:
        return QStringLiteral("checkmark.seal.fill");
    case SelfTest::Phase::failed:
        return QStringLiteral("exclamationmark.triangle.fill");
    case SelfTest::Phase::reiterating:
        return QStringLiteral("arrow.triangle.2.circlepath");
    case SelfTest::Phase::unverified:
        return QStringLiteral("exclamationmark.circle");
    }
    // Reached only by a value outside the enumeration, which is then treated as busy.
    return {};
}

// A check named Login with the note "timed out" reads "Login: timed out"; without a note, the name
// stands alone.
QString SelfTestView::chipToolTip(const SelfTest::FeatureCheck &check) {
    return check.note.isEmpty() ? check.name : check.name + QStringLiteral(": ") + check.note;
}

// Can be called at any time and as often as needed: it reads the whole state from the store and
// keeps nothing between calls except the record of which chips are up.
void SelfTestView::refresh() {
    const SelfTest &test = store_.selfTest();
    const QString symbol = phaseSymbol(test.phase);
    spinner_->setVisible(symbol.isEmpty());
    glyph_->setVisible(!symbol.isEmpty());
    if (!symbol.isEmpty()) {
        glyph_->setSymbol(symbol);
        switch (test.phase) {
        case SelfTest::Phase::passed:
            glyph_->setTint(kAccentGreen);
            break;
        case SelfTest::Phase::failed:
            glyph_->setTint(kFailedOrange);
            break;
        case SelfTest::Phase::reiterating:
            glyph_->setTint(kAccentGreen);
            break;
        // Busy phases have no symbol and never get this far, so of the named phases only
        // unverified lands here.
        default:
            // No verdict: neither good nor bad.
            glyph_->setTint(theme_.color(ThemeColor::secondaryLabel));
            break;
        }
    }
    // A test that has not counted a round yet, at 0, is shown as round 1.
    round_->setText(QStringLiteral("\u00b7 round ") + QString::number(std::max(test.round, 1)));
    url_->setFullText(test.url);
    url_->setVisible(!test.url.isEmpty());
    headline_->setText(test.headline);
    // The store's signal also covers changes that leave the checks alone, such as a new headline;
    // comparing them avoids recreating the chip widgets each time. The flag covers the first call
    // and theme changes.
    if (!chipsBuilt_ || test.checks != shownChecks_) {
        rebuildChips(test.checks);
    }
}

void SelfTestView::rebuildChips(const QList<SelfTest::FeatureCheck> &checks) {
    shownChecks_ = checks;
    chipsBuilt_ = true;
    // Deleting the row also deletes the chips and the overflow label, which are its children, so
    // the pointers to them must be cleared before anything uses them. On the first call the row is
    // null and the delete does nothing.
    delete chipRow_;
    chipRow_ = nullptr;
    chips_.clear();
    more_ = nullptr;
    // With no checks there is no row at all. The flag is already set, so further refreshes with an
    // empty list do no work.
    if (checks.isEmpty()) {
        return;
    }
    chipRow_ = new QWidget(header_);
    auto *row = new QHBoxLayout(chipRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (qsizetype i = 0; i < std::min<qsizetype>(checks.size(), kMaxChips); ++i) {
        auto *chip = new Chip(checks.at(i), theme_, chipRow_);
        row->addWidget(chip);
        chips_.append(chip);
    }
    // The label counts what was left out: two checks beyond kMaxChips give "+2".
    if (checks.size() > kMaxChips) {
        more_ =
            WidgetColors::label(QStringLiteral("+") + QString::number(checks.size() - kMaxChips),
                                UIFont::system(9, QFont::DemiBold), theme_.color(ThemeColor::secondaryLabel), chipRow_);
        row->addWidget(more_);
    }
    // Between the spacer and the two buttons.
    headerRow_->insertWidget(headerRow_->indexOf(reload_), chipRow_);
}

// Runs on each loading change and each time the screen is shown, whichever comes last before both
// conditions hold. A view made while the screen is hidden is left alone and picked up by the next
// show event.
void SelfTestView::adoptWebView() {
    QWebEngineView *view = store_.selfTestWeb().webView();
    if (view == nullptr || !isVisible()) {
        return;
    }
    if (view->parentWidget() != page_) {
        composeWebViews(*this);
        page_->layout()->addWidget(view);
    }
    // A screen that was destroyed earlier hid the view explicitly, and adding it to a layout does
    // not undo that.
    view->show();
}

void SelfTestView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The widget already counts as visible when its show event arrives, so the visibility check
    // passes.
    adoptWebView();
}

QColor SelfTestView::background() const {
    return theme_.isDark() ? QColor::fromRgbF(0.086f, 0.094f, 0.118f) : QColor::fromRgbF(0.985f, 0.984f, 0.98f);
}

void SelfTestView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), background());
    const QRect bar = header_->geometry();
    painter.fillRect(bar, withOpacity(background(), 0.96));
    // QRect::bottom() is the last row inside the rectangle, so starting one above it covers the
    // final two rows: a bar at 0 with height 50 has bottom 49, and the line fills rows 48 and 49.
    // The header's bottom margin reserves these 2 points, so the two values must change together.
    painter.fillRect(QRect(bar.left(), bar.bottom() - 1, bar.width(), 2), withOpacity(kAccentGreen, 0.3));
}

} // namespace korvane
