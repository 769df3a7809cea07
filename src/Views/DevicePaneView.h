#pragma once

#include "Services/DeviceTarget.h"
#include "Views/Theme.h"
#include "Views/Themed.h"

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPainter;
class QStackedLayout;

namespace korvane {

class ActionScheduler;
class DeviceManager;
class ElidingLabel;
class PlainSymbolButton;
class SessionStore;
class SymbolLabel;
class TerminalViewModel;

// The live picture of a simulator or emulator inside a terminal card. While
// on screen it asks the device manager for a still frame every half second,
// shows the newest one scaled to fit on black, and turns a click on the
// frame into a tap at the same relative point of the device's screen. A
// session that has lost its device closes its pane through the hub.
class DevicePaneView : public QWidget, public Themed {
    Q_OBJECT
public:
    static constexpr double kFrameIntervalSeconds = 0.5;

    // What the mirror area shows.
    enum class Shown {
        empty,      // no device: the pane closes itself
        connecting, // no frame yet, still trying
        failure,    // no frame, captures failed past the threshold
        frame,      // the newest frame
        staleFrame, // the last frame, dimmed under the failure, once captures failed past the threshold
    };

    DevicePaneView(TerminalViewModel &vm, DeviceManager &devices, SessionStore &store, const Theme &theme,
                   QWidget *parent = nullptr);
    ~DevicePaneView() override;

    // Where the frame ticks are timed; the event loop by default. Must
    // outlive the pane.
    void setScheduler(ActionScheduler &scheduler);
    void setTheme(const Theme &theme) override;
    // Keeps the toolbar's ends clear of controls laid over the card's top
    // corners; 0 when there are none.
    void setCornerInset(int inset);

    // Failed captures in a row after which mirroring stops: more than 9 for
    // a booted device (about 5 s), more than 119 for one still booting.
    static bool capturesHaveFailed(int failures, bool booted);
    // The frame's rectangle in an area: as large as fits without cropping
    // or stretching, centred.
    static QRectF fittedFrame(QSizeF area, QSizeF framePixelSize);
    // Draws the frame fitted into an area of `area` at `opacity`.
    static void paintFrame(QPainter &painter, QSizeF area, const QImage &frame, qreal opacity);
    // The point of a click as fractions of the frame shown aspect-fit and
    // centred in an area of `area`, from its top-left corner; none for a
    // click on the margins or before any frame (a pixel size of 0).
    static std::optional<QPointF> frameFraction(QPointF click, QSizeF area, QSizeF framePixelSize);

    void startMirroring(const DeviceTarget &target);
    void stopMirroring();
    void captureOnce(const DeviceTarget &target);
    void forwardTap(QPointF click, QSizeF area, const DeviceTarget &target);

    Shown shown() const;
    bool isMirroring() const { return mirroring_; }
    bool isLoading() const { return loading_; }
    int captureFailures() const { return captureFailures_; }
    const QImage &frame() const { return frame_; }
    QSizeF framePixelSize() const { return framePixelSize_; }
    QWidget *mirrorArea() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    class MirrorArea;

    void targetChanged();
    void closeSoon();
    void scheduleTick(quint64 generation, const DeviceTarget &target);
    void takeCapture(const QImage &image);
    void render();
    QColor background() const;
    QColor toolbarInk() const;

    QPointer<TerminalViewModel> vm_;
    DeviceManager &devices_;
    QPointer<SessionStore> store_;
    Theme theme_;
    QImage frame_;
    QSizeF framePixelSize_;
    bool loading_ = false;
    int captureFailures_ = 0;
    bool mirroring_ = false;
    // Each start or stop of mirroring; a tick of an older one does nothing.
    quint64 generation_ = 0;
    std::unique_ptr<ActionScheduler> ownScheduler_;
    ActionScheduler *scheduler_;

    QWidget *toolbar_;
    SymbolLabel *platformSymbol_;
    ElidingLabel *nameLabel_;
    PlainSymbolButton *refreshButton_;
    PlainSymbolButton *closeButton_;
    MirrorArea *area_;
    QWidget *connectingBlock_;
    ElidingLabel *connectingText_;
    QWidget *failureBlock_;
    ElidingLabel *failureTitle_;
};

} // namespace korvane
