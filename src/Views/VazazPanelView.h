#pragma once

#include "Views/Theme.h"
#include "Views/Themed.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace korvane {

class VazazManager;

// The whole card of the floating coaching panel: a header naming the coached
// window, and below it what the coaching phase calls for (the window picker,
// the question, the work in progress, the answer with its proposed clicks, or
// a message), with the click confirmation laid over everything while a click
// waits. It keeps no state of the coaching itself: it is rebuilt from the
// controller whenever what it shows changes, and each control calls the
// controller. No control has a keyboard shortcut.
class VazazPanelView : public QWidget, public Themed {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 380;

    // `x11Available`: whether windows can be listed and clicked here at all;
    // without it the picker says so instead of listing windows.
    VazazPanelView(VazazManager &manager, bool x11Available, const Theme &theme, QWidget *parent = nullptr);

    // The colours of the hub's window; a new scheme redraws the whole card.
    void setTheme(const Theme &theme) override;
    Theme theme() const { return theme_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    // Rebuilds the card when anything it shows has changed; typing in the
    // question field alone changes nothing here.
    void refresh();
    QString shownState() const;
    void rebuild();

    QWidget *header();
    QWidget *content();
    QWidget *windowPicker();
    QWidget *askView();
    QWidget *workingView();
    QWidget *tipsView();
    QWidget *errorView(const QString &message);
    QWidget *confirmOverlay();

    VazazManager &manager_;
    bool x11Available_;
    Theme theme_;
    QString shown_;
    QVBoxLayout *layout_ = nullptr;
    QWidget *overlay_ = nullptr;
};

} // namespace korvane
