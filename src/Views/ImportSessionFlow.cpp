/*
 * Loads the sessions once on a worker, keeps the full list, and rebuilds the visible rows from it
 * when the scan ends or the search text changes. build() stacks three alternatives under the
 * search field, the busy sign, the empty text and the list, and refresh() decides which of them
 * shows. A click on a row asks the store to resume that session and to close the home page. The
 * page's own state is touched on the main thread alone, so it needs no lock.
 */
#include "Views/ImportSessionFlow.h"

#include "Models/SessionRecord.h"
#include "Models/SessionStore.h"
#include "Services/BackgroundWork.h"
#include "Services/ClaudeSessionScanner.h"
#include "Services/SystemAppearance.h"
#include "Views/BusyIndicator.h"
#include "Views/ColorOpacity.h"
#include "Views/FlowHeader.h"
#include "Views/HomeFlowRow.h"
#include "Views/PlainSearchField.h"
#include "Views/RetireWidget.h"
#include "Views/RoundedPlate.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace korvane {

namespace {

// A widget that holds `inner` in the middle of the room it is given.
QWidget *centred(QWidget *inner, QWidget *parent) {
    auto *holder = new QWidget(parent);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    column->addWidget(inner, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return holder;
}

} // namespace

// The theme starts from the palette the widget has at construction; later palette changes arrive
// through changeEvent().
ImportSessionFlow::ImportSessionFlow(SessionStore &store, const QColor &accent, std::function<void()> onBack,
                                     QWidget *parent)
    : QWidget(parent), store_(store), accent_(accent), onBack_(std::move(onBack)),
      theme_(SystemAppearance::schemeOfPalette(palette())) {
    setObjectName(QStringLiteral("importSessionFlow"));
    setMaximumWidth(kMaxWidth);
    build();
    startScan();
}

ImportSessionFlow::~ImportSessionFlow() = default;

QList<ClaudeSession> ImportSessionFlow::filtered() const {
    QList<ClaudeSession> kept;
    for (const ClaudeSession &session : sessions_) {
        if (session.matches(query_)) {
            kept.append(session);
        }
    }
    return kept;
}

void ImportSessionFlow::startScan() {
    // The worker gets copies only: the scan, the folder, and a guarded
    // pointer it never follows itself. The result goes back through the
    // application object, which outlives every page, and the page is looked
    // up only there, on the main thread.
    const QPointer<ImportSessionFlow> self(this);
    // The captures are evaluated here, on the calling thread, so the worker never reads the store.
    // The lambda is mutable so that the guarded pointer can be moved on into the queued call.
    BackgroundWork::start([self, scan = store_.claudeScan(), root = ClaudeSessionScanner::transcriptRoot()]() mutable {
        QList<ClaudeSession> found = scan(root);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self = std::move(self), found = std::move(found)] {
                if (self) {
                    self->takeSessions(found);
                }
            },
            Qt::QueuedConnection);
    });
}

void ImportSessionFlow::takeSessions(const QList<ClaudeSession> &sessions) {
    sessions_ = sessions;
    // Cleared before refresh(), which would otherwise go on showing the busy sign and no rows.
    loading_ = false;
    refresh();
}

void ImportSessionFlow::changeEvent(QEvent *event) {
    if (event->type() == QEvent::PaletteChange) {
        // In place: the list keeps where it is scrolled, the search what is
        // typed and the keyboard.
        followPageScheme(*this, theme_, inks_);
    }
    QWidget::changeEvent(event);
}

void ImportSessionFlow::build() {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(14);
    header_ = new FlowHeader(QStringLiteral("square.and.arrow.down.on.square"), QStringLiteral("Import an AI session"),
                             QStringLiteral("Claude Code sessions found on this computer. Resume one and put it "
                                            "under the brain's supervision."),
                             accent_, onBack_, this);
    column->addWidget(header_);

    auto *plate = new RoundedPlate(QColor(), 8, this);
    // The fill is registered as a function of the theme, not set once, so that it can be worked
    // out again for another scheme.
    inks_.add(plate, theme_,
              [plate](const Theme &now) { plate->setFill(withOpacity(now.color(ThemeColor::primary), 0.05)); });
    auto *plateRow = new QHBoxLayout(plate);
    plateRow->setContentsMargins(9, 9, 9, 9);
    field_ = makePlainSearchField(QStringLiteral("Search sessions\u2026"), 12, plate);
    field_->setObjectName(QStringLiteral("importSearch"));
    // Filled before textChanged is connected, so that this cannot call refresh() while the widgets
    // it uses are still null.
    field_->setText(query_);
    connect(field_, &QLineEdit::textChanged, this, [this](const QString &text) {
        query_ = text;
        refresh();
    });
    plateRow->addWidget(field_);
    column->addWidget(plate);

    auto *busy = new BusyIndicator(BusyIndicator::Size::large, QColor(), this);
    busy_ = centred(busy, this);
    busy_->setObjectName(QStringLiteral("importBusy"));
    // This area and the two below have the same stretch; a hidden one takes no room in the layout,
    // so the one showing gets the remaining height.
    column->addWidget(busy_, 1);

    QLabel *none = inks_.inked(QStringLiteral("No Claude sessions found under ~/.claude/projects."), UIFont::system(12),
                               theme_, ThemeColor::secondaryLabel, this);
    none->setObjectName(QStringLiteral("importEmptyText"));
    empty_ = centred(none, this);
    empty_->setObjectName(QStringLiteral("importEmpty"));
    column->addWidget(empty_, 1);

    const HomeFlowRowList list = makeHomeFlowRowList(QStringLiteral("importRows"), this);
    listArea_ = list.area;
    rows_ = list.rows;
    column->addWidget(listArea_, 1);
    refresh();
}

void ImportSessionFlow::refresh() {
    // While loading, nothing counts as shown, which makes the three states exclude each other:
    // loading gives the busy sign, an empty result the text, and anything else the list.
    const QList<ClaudeSession> shown = loading_ ? QList<ClaudeSession>() : filtered();
    busy_->setVisible(loading_);
    empty_->setVisible(!loading_ && shown.isEmpty());
    listArea_->setVisible(!shown.isEmpty());
    // The former rows go before new ones are added; without this each keystroke would append
    // another set below the old one.
    retireLayoutContents(rows_);
    QWidget *list = rows_->parentWidget();
    // Caps the rows, not the search: 45 matches give the first 30, while 12 give all 12. The
    // minimum is needed because first() must not be asked for more elements than the list has.
    for (const ClaudeSession &session : shown.first(std::min<qsizetype>(shown.size(), kMaxRows))) {
        addRow(session, list);
    }
    // Takes up the spare height, so that a few rows stay together at the top.
    rows_->addStretch(1);
}

void ImportSessionFlow::addRow(const ClaudeSession &session, QWidget *list) {
    const QString detail = SessionRecord::dirTail(session.cwd) + QStringLiteral(" \u00B7 ") +
                           QString::number(session.messageCount) + QStringLiteral(" turns");
    auto *row = new HomeFlowRow(QStringLiteral("bubble.left.and.text.bubble.right"), accent_, session.summary, detail,
                                session.lastActive, theme_, list);
    row->setObjectName(QStringLiteral("agentSessionRow"));
    rows_->addWidget(row);
    const QPointer<SessionStore> store(&store_);
    // Id and folder are captured by value, because the session belongs to a list that is gone once
    // refresh() returns.
    connect(row, &HomeFlowRow::clicked, this, [store, id = session.id, cwd = session.cwd] {
        // The home page closes, and this page with it: after the click is
        // done with the row.
        QTimer::singleShot(0, store, [store, id, cwd] {
            if (store) {
                store->resumeClaudeSession(id, cwd);
                store->setHomeVisible(false);
            }
        });
    });
}

} // namespace korvane
