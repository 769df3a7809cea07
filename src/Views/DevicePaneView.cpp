/*
 * Polls a device for still frames and shows the newest, deriving its look from the view model's
 * target, the last frame and the failure count. startMirroring() captures at once and begins a
 * chain of timed ticks. captureOnce() hands the slow work to the device manager's background
 * runner, and the result returns queued to takeCapture(), which updates the state and calls
 * render(). shown() turns that state into what is visible, for the widgets and the painting alike.
 * Hiding the pane, closing it or too many failures end the chain by raising generation_. Taps
 * travel the other way, from MirrorArea through forwardTap().
 */
#include "Views/DevicePaneView.h"

#include "Models/SessionStore.h"
#include "Models/TerminalViewModel.h"
#include "Services/ActionScheduler.h"
#include "Services/DeviceFrameFile.h"
#include "Services/DeviceManager.h"
#include "Services/RuntimeDirectory.h"
#include "Views/BusyIndicator.h"
#include "Views/ColorOpacity.h"
#include "Views/ElidingLabel.h"
#include "Views/PlainSymbolButton.h"
#include "Views/RowEndsInset.h"
#include "Views/SymbolLabel.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane {

namespace {

// Painted over black, this dims a white pixel of 255 to about 77.
constexpr qreal kStaleFrameOpacity = 0.3;
constexpr int kToolbarSidePadding = 12;

// The mirror area is black in either appearance, so its quieter texts take
// the dark scheme's secondary ink.
QColor onBlackSecondary() {
    return Theme(ColorScheme::dark).color(ThemeColor::secondaryLabel);
}

QString platformSymbol(DeviceTarget::Platform platform) {
    return platform == DeviceTarget::Platform::ios ? QStringLiteral("apple.logo") : QStringLiteral("smartphone");
}

} // namespace

// The black area under the toolbar: the frame fitted into it, clicks on the
// frame forwarded as taps, and the connecting or failure block centred on
// top.
class DevicePaneView::MirrorArea : public QWidget {
public:
    explicit MirrorArea(DevicePaneView &pane) : QWidget(&pane), pane_(pane) {
        setObjectName(QStringLiteral("mirrorArea"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    // The black fill comes first because the fitted frame seldom covers the whole area and a stale
    // frame is blended with what lies under it.
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        const QImage &frame = pane_.frame();
        const Shown shown = pane_.shown();
        if (frame.isNull() || (shown != Shown::frame && shown != Shown::staleFrame)) {
            return;
        }
        paintFrame(painter, size(), frame, shown == Shown::staleFrame ? kStaleFrameOpacity : 1.0);
    }

    // Acts on release of the left button, and needs both a target and a held frame: without a
    // frame there is no picture to relate the click to.
    void mouseReleaseEvent(QMouseEvent *event) override {
        const TerminalViewModel *vm = pane_.vm_;
        if (event->button() != Qt::LeftButton || vm == nullptr || !vm->deviceTarget() || pane_.frame().isNull()) {
            return;
        }
        pane_.forwardTap(event->position(), size(), *vm->deviceTarget());
    }

private:
    DevicePaneView &pane_;
};

// ownScheduler_ is declared before scheduler_ in the class, so it is already built when scheduler_
// takes its pointer; keep the two in that order.
DevicePaneView::DevicePaneView(TerminalViewModel &vm, DeviceManager &devices, SessionStore &store, const Theme &theme,
                               QWidget *parent)
    : QWidget(parent), vm_(&vm), devices_(devices), store_(&store), theme_(theme),
      ownScheduler_(std::make_unique<TimerActionScheduler>(this)), scheduler_(ownScheduler_.get()) {
    setObjectName(QStringLiteral("devicePane"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    toolbar_ = new QWidget(this);
    toolbar_->setObjectName(QStringLiteral("deviceToolbar"));
    auto *row = new QHBoxLayout(toolbar_);
    row->setContentsMargins(kToolbarSidePadding, 6, kToolbarSidePadding, 6);
    row->setSpacing(8);
    platformSymbol_ = new SymbolLabel(QStringLiteral("smartphone"), 11, toolbarInk(), toolbar_);
    // A device's name, and the lines that name it in the mirror, are cut
    // with an ellipsis where the pane is too narrow for them.
    nameLabel_ = ElidingLabel::line(QString(), UIFont::system(11, QFont::DemiBold), toolbarInk(), toolbar_);
    nameLabel_->setObjectName(QStringLiteral("deviceName"));
    refreshButton_ = new PlainSymbolButton(QStringLiteral("arrow.clockwise"), 10, toolbarInk(),
                                           QStringLiteral("Refresh now"), toolbar_);
    refreshButton_->setObjectName(QStringLiteral("refreshButton"));
    closeButton_ =
        new PlainSymbolButton(QStringLiteral("xmark"), 10, toolbarInk(),
                              QStringLiteral("Close device. Pick another from the iOS/Android menu"), toolbar_);
    closeButton_->setObjectName(QStringLiteral("closeButton"));
    row->addWidget(platformSymbol_);
    row->addWidget(nameLabel_, 1);
    row->addWidget(refreshButton_);
    row->addWidget(closeButton_);
    column->addWidget(toolbar_);

    area_ = new MirrorArea(*this);
    // Equal stretches above and below centre whichever block is visible. render() never shows the
    // connecting and failure blocks together, so they don't share the space.
    auto *blocks = new QVBoxLayout(area_);
    blocks->addStretch(1);

    connectingBlock_ = new QWidget(area_);
    auto *connecting = new QVBoxLayout(connectingBlock_);
    connecting->setSpacing(10);
    connecting->addWidget(new BusyIndicator(BusyIndicator::Size::small, Qt::white, connectingBlock_), 0,
                          Qt::AlignHCenter);
    connectingText_ = ElidingLabel::line(QString(), UIFont::system(11), onBlackSecondary(), connectingBlock_);
    connectingText_->setObjectName(QStringLiteral("connectingText"));
    connectingText_->setAlignment(Qt::AlignHCenter);
    connecting->addWidget(connectingText_);
    blocks->addWidget(connectingBlock_);

    failureBlock_ = new QWidget(area_);
    failureBlock_->setObjectName(QStringLiteral("failureBlock"));
    // The block may lie over the last frame, dimmed but still bright in
    // places: a dark plate of its own keeps its sentences readable.
    failureBlock_->setAttribute(Qt::WA_StyledBackground);
    failureBlock_->setStyleSheet(QStringLiteral("QWidget#failureBlock { background: rgba(0, 0, 0, 82%); "
                                                "border-radius: 12px; }"));
    auto *failure = new QVBoxLayout(failureBlock_);
    failure->setContentsMargins(18, 16, 18, 16);
    failure->setSpacing(10);
    failure->addWidget(new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), 22,
                                       theme_.color(ThemeColor::orange), failureBlock_),
                       0, Qt::AlignHCenter);
    failureTitle_ = ElidingLabel::line(QString(), UIFont::system(12, QFont::DemiBold), Qt::white, failureBlock_);
    failureTitle_->setObjectName(QStringLiteral("failureTitle"));
    failureTitle_->setAlignment(Qt::AlignHCenter);
    failure->addWidget(failureTitle_);
    QLabel *advice =
        WidgetColors::label(QStringLiteral("Make sure the device is booted and its command-line tools are available."),
                            UIFont::system(10), onBlackSecondary(), failureBlock_);
    advice->setObjectName(QStringLiteral("failureAdvice"));
    // The sentence spans the plate, so the height it is given is the height
    // it needs at the width it is shown.
    advice->setWordWrap(true);
    advice->setAlignment(Qt::AlignHCenter);
    failure->addWidget(advice);
    auto *retry = new QPushButton(QStringLiteral("Retry"), failureBlock_);
    retry->setObjectName(QStringLiteral("retryButton"));
    failure->addWidget(retry, 0, Qt::AlignHCenter);
    blocks->addWidget(failureBlock_);
    blocks->addStretch(1);
    column->addWidget(area_, 1);

    // Leaves the failure count as it is. After a booted device has failed 10 times, a refresh that
    // fails makes it 11 and stops the mirroring again, while one that succeeds clears the count.
    connect(refreshButton_, &QAbstractButton::clicked, this, [this] {
        if (vm_ && vm_->deviceTarget()) {
            startMirroring(*vm_->deviceTarget());
        }
    });
    connect(retry, &QAbstractButton::clicked, this, [this] {
        if (vm_ && vm_->deviceTarget()) {
            // Cleared before startMirroring(), whose render() reads the count: the failure block
            // goes away at once, and the device gets a full run of attempts again.
            captureFailures_ = 0;
            startMirroring(*vm_->deviceTarget());
        }
    });
    connect(closeButton_, &QAbstractButton::clicked, this, [this] {
        // Stopped first, so no tick starts another capture while the queued close waits its turn.
        stopMirroring();
        closeSoon();
    });
    connect(&vm, &TerminalViewModel::deviceTargetChanged, this, &DevicePaneView::targetChanged);
    // Sets the texts and the visibility of the blocks from the current target, before the pane is
    // first shown.
    render();
}

// Defined here and not in the header, where ActionScheduler is only declared: the unique_ptr needs
// the complete type to delete it.
DevicePaneView::~DevicePaneView() = default;

// Applies from the next scheduled tick on. A tick already pending still fires from the earlier
// scheduler, and its successor goes to the new one.
void DevicePaneView::setScheduler(ActionScheduler &scheduler) {
    scheduler_ = &scheduler;
}

void DevicePaneView::setTheme(const Theme &theme) {
    if (theme == theme_) {
        return;
    }
    theme_ = theme;
    render();
}

void DevicePaneView::setCornerInset(int inset) {
    insetRowEnds(*toolbar_->layout(), kToolbarSidePadding, inset);
}

// The tenth failure in a row is the first past the limit for a booted device, and the 120th for
// one still booting, which at two ticks a second is about a minute at the least.
bool DevicePaneView::capturesHaveFailed(int failures, bool booted) {
    return failures > (booted ? 9 : 119);
}

// The smaller of the two ratios wins, so neither side overflows. A 1000 x 2000 frame in a 400 x
// 600 area gives ratios 0.4 and 0.3, so it is shown at 300 x 600 with its corner at (50, 0).
// Divides by the frame's sides, so callers must rule out an empty frame first.
QRectF DevicePaneView::fittedFrame(QSizeF area, QSizeF framePixelSize) {
    const qreal scale = std::min(area.width() / framePixelSize.width(), area.height() / framePixelSize.height());
    const QSizeF shown(framePixelSize.width() * scale, framePixelSize.height() * scale);
    return {QPointF((area.width() - shown.width()) / 2, (area.height() - shown.height()) / 2), shown};
}

void DevicePaneView::paintFrame(QPainter &painter, QSizeF area, const QImage &frame, qreal opacity) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(opacity);
    painter.drawImage(fittedFrame(area, frame.size()), frame);
}

std::optional<QPointF> DevicePaneView::frameFraction(QPointF click, QSizeF area, QSizeF framePixelSize) {
    // Written as negated comparisons so that NaN is refused too. Before the first capture
    // framePixelSize_ is a default QSizeF, -1 by -1, which also ends here.
    if (!(framePixelSize.width() > 0) || !(framePixelSize.height() > 0) || !(area.width() > 0) ||
        !(area.height() > 0)) {
        return std::nullopt;
    }
    // Uses the same rectangle as the painting, so a click maps to the pixel seen under it. With a
    // 1000 x 2000 frame in a 400 x 600 area, a click at (200, 300) is (150, 300) inside the 300 x
    // 600 picture and gives (0.5, 0.5); one at (20, 300) falls on the left margin and gives none.
    const QRectF shown = fittedFrame(area, framePixelSize);
    const QPointF inFrame = click - shown.topLeft();
    // The edges count as inside.
    if (inFrame.x() < 0 || inFrame.y() < 0 || inFrame.x() > shown.width() || inFrame.y() > shown.height()) {
        return std::nullopt;
    }
    return QPointF(inFrame.x() / shown.width(), inFrame.y() / shown.height());
}

// The target is checked first, so a frame still held from earlier isn't shown once the device is
// gone. After that a held frame decides between the two picture states, and its absence between
// the two text states.
DevicePaneView::Shown DevicePaneView::shown() const {
    if (!vm_ || !vm_->deviceTarget()) {
        return Shown::empty;
    }
    const bool failed = capturesHaveFailed(captureFailures_, vm_->deviceTarget()->isBooted);
    if (!frame_.isNull()) {
        return failed ? Shown::staleFrame : Shown::frame;
    }
    return failed ? Shown::failure : Shown::connecting;
}

QWidget *DevicePaneView::mirrorArea() const {
    return area_;
}

void DevicePaneView::stopMirroring() {
    // Pending ticks aren't cancelled; they find a newer number when they fire and return. A
    // capture already running isn't stopped either, and its result still reaches takeCapture().
    ++generation_;
    mirroring_ = false;
}

// Safe to call while already mirroring: the stop raises generation_, say from 4 to 5, so the chain
// numbered 4 dies at its next tick and the one numbered 5 replaces it. Without that, each restart
// would add another chain.
void DevicePaneView::startMirroring(const DeviceTarget &target) {
    stopMirroring();
    captureOnce(target);
    mirroring_ = true;
    // Must come after stopMirroring(), so that the tick carries the new number.
    scheduleTick(generation_, target);
    render();
}

void DevicePaneView::scheduleTick(quint64 generation, const DeviceTarget &target) {
    QPointer<DevicePaneView> self(this);
    // The closure holds a copy of the target, so a chain keeps asking for the device it began
    // with; a changed target needs a new startMirroring(). The QPointer covers a pane destroyed
    // before the tick fires.
    scheduler_->runAfter(kFrameIntervalSeconds, [self, generation, target] {
        if (!self || self->generation_ != generation) {
            return;
        }
        self->captureOnce(target);
        // Each tick books the next, whether or not its capture was dropped, so a slow capture
        // doesn't break the chain.
        self->scheduleTick(generation, target);
    });
}

void DevicePaneView::captureOnce(const DeviceTarget &target) {
    // One capture in flight per pane; ticks during a slow one are dropped.
    if (loading_) {
        return;
    }
    // Set before the work is handed over and cleared in takeCapture(), so every path through the
    // background job has to post a result, or the pane would never capture again.
    loading_ = true;
    const std::optional<QString> folder = runtimeDirectory();
    DeviceManager *devices = &devices_;
    QPointer<DevicePaneView> self(this);
    // Runs off the pane: it works on copies and on the device manager, which must outlive the job.
    // With no runtime folder or a failed capture the image stays null, which takeCapture() counts
    // as a failure.
    devices_.runInBackground([devices, self, target, folder] {
        QImage image;
        if (folder) {
            const QString path = deviceFramePath(*folder, target.id);
            if (devices->captureFrame(target, path)) {
                image = readDeviceFrame(path);
            }
        }
        // Queued to the device manager's thread, so the pane's state is changed from the event
        // loop and not from the job. The pane may have been destroyed in the meantime, hence the
        // check inside.
        QMetaObject::invokeMethod(
            devices,
            [self, image] {
                if (self) {
                    self->takeCapture(image);
                }
            },
            Qt::QueuedConnection);
    });
}

void DevicePaneView::takeCapture(const QImage &image) {
    loading_ = false;
    if (!image.isNull()) {
        // The image and its size change together, because forwardTap() maps clicks by the size and
        // the painting uses the image.
        frame_ = image;
        framePixelSize_ = image.size();
        captureFailures_ = 0;
    } else {
        // The last good frame is kept, so past the limit shown() reports a stale frame and not a
        // bare failure.
        ++captureFailures_;
        if (vm_ && vm_->deviceTarget() && capturesHaveFailed(captureFailures_, vm_->deviceTarget()->isBooted)) {
            // Ends the ticks. The count stays past the limit, which keeps the failure block up
            // until a capture succeeds or Retry clears it.
            stopMirroring();
        }
    }
    render();
}

void DevicePaneView::forwardTap(QPointF click, QSizeF area, const DeviceTarget &target) {
    const auto fraction = frameFraction(click, area, framePixelSize_);
    if (!fraction) {
        return;
    }
    // The frame's pixel size goes along with the fractions, so the tap carries the scale they
    // refer to.
    const int width = static_cast<int>(framePixelSize_.width());
    const int height = static_cast<int>(framePixelSize_.height());
    DeviceManager *devices = &devices_;
    const QPointF at = *fraction;
    devices_.runInBackground(
        [devices, target, at, width, height] { devices->tap(target, at.x(), at.y(), width, height); });
}

// A hidden pane neither starts nor closes here: showEvent() looks at the target again and does
// whichever is due.
void DevicePaneView::targetChanged() {
    if (!vm_ || !vm_->deviceTarget()) {
        stopMirroring();
        if (isVisible()) {
            closeSoon();
        }
    } else if (isVisible()) {
        startMirroring(*vm_->deviceTarget());
    }
    render();
}

void DevicePaneView::closeSoon() {
    // Queued: closing the pane's session takes this pane away, and the
    // request comes from inside it.
    QPointer<SessionStore> store = store_;
    QPointer<TerminalViewModel> vm = vm_;
    // The pane is the context object, so the call is dropped if the pane is destroyed first. The
    // store and the view model are held as QPointers because either may also go before the call
    // runs.
    QMetaObject::invokeMethod(
        this,
        [store, vm] {
            if (store && vm) {
                store->closeDevicePane(vm->id());
            }
        },
        Qt::QueuedConnection);
}

// Begins a new chain at each showing, since hideEvent() ended the previous one. A pane shown
// without a device asks to be closed instead.
void DevicePaneView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (vm_ && vm_->deviceTarget()) {
        startMirroring(*vm_->deviceTarget());
    } else {
        closeSoon();
    }
}

void DevicePaneView::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    stopMirroring();
}

QColor DevicePaneView::background() const {
    return theme_.isDark() ? QColor::fromRgbF(0.086f, 0.094f, 0.118f) : QColor::fromRgbF(0.985f, 0.984f, 0.98f);
}

QColor DevicePaneView::toolbarInk() const {
    return theme_.isDark() ? QColor::fromRgbF(0.9f, 0.91f, 0.93f) : QColor::fromRgbF(0.12f, 0.13f, 0.16f);
}

// Brings all widgets in line with the state, so whatever changes the target, the frame, the
// failure count or the theme has to end in a call to it. Without a target the texts are left
// alone, as the widgets that carry them are hidden.
void DevicePaneView::render() {
    const std::optional<DeviceTarget> target = vm_ ? vm_->deviceTarget() : std::nullopt;
    const Shown now = shown();
    toolbar_->setVisible(target.has_value());
    area_->setVisible(target.has_value());
    if (target) {
        const QColor ink = toolbarInk();
        platformSymbol_->setSymbol(platformSymbol(target->platform));
        platformSymbol_->setTint(ink);
        nameLabel_->setFullText(target->name);
        WidgetColors::setInk(nameLabel_, ink);
        refreshButton_->setSymbol(QStringLiteral("arrow.clockwise"), ink, QStringLiteral("Refresh now"));
        closeButton_->setSymbol(QStringLiteral("xmark"), ink,
                                QStringLiteral("Close device. Pick another from the iOS/Android menu"));
        connectingText_->setFullText(
            (target->isBooted ? QStringLiteral("Connecting to ") : QStringLiteral("Booting ")) + target->name +
            QStringLiteral("…"));
        failureTitle_->setFullText(QStringLiteral("Unable to mirror ") + target->name);
    }
    connectingBlock_->setVisible(now == Shown::connecting);
    failureBlock_->setVisible(now == Shown::failure || now == Shown::staleFrame);
    // Asked for explicitly: a new frame often changes no text or visibility, and the area would go
    // on showing the old picture.
    area_->update();
    update();
}

void DevicePaneView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const bool hasTarget = vm_ && vm_->deviceTarget();
    if (!hasTarget) {
        return; // the empty pane is transparent
    }
    // The toolbar is a plain child widget with no background of its own, so what is painted here
    // shows through behind its buttons.
    painter.fillRect(rect(), background());
    QColor bar = background();
    bar.setAlphaF(0.6f);
    const QRect toolbarRect = toolbar_->geometry();
    painter.fillRect(toolbarRect, bar);
    // QRect::bottom() is the last row inside the rectangle, so the line lies within the toolbar:
    // at top 0 and height 30 it is drawn on row 29.
    painter.fillRect(QRect(toolbarRect.left(), toolbarRect.bottom(), toolbarRect.width(), 1),
                     withOpacity(theme_.color(ThemeColor::primary), 0.06));
}

} // namespace korvane
