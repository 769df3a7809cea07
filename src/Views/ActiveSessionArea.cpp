/*
 * Hosts one terminal view and replaces it when the store's active session becomes another one.
 * Each store change runs follow, which compares session ids and returns early in the usual case. A
 * theme change only restyles the existing view.
 */
#include "Views/ActiveSessionArea.h"

#include "Models/SessionStore.h"
#include "Models/TerminalViewModel.h"

#include <QApplication>
#include <QVBoxLayout>

namespace korvane {

ActiveSessionArea::ActiveSessionArea(SessionStore &store, const Theme &theme, QWidget *parent)
    : QWidget(parent), store_(store), theme_(theme) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&store_, &SessionStore::changed, this, &ActiveSessionArea::follow);
    follow();
}

TerminalEmulatorView::Appearance ActiveSessionArea::terminalAppearance(const Theme &theme) {
    const QColor background = theme.color(ThemeColor::textBackground);
    const QColor label = theme.color(ThemeColor::label);
    const qreal alpha = label.alphaF();
    // Blends the label colour over the background channel by channel, giving an opaque colour.
    // Black at alpha 0.85 on white gives 0 × 0.85 + 1 × 0.15 = 0.15 for each channel.
    const QColor foreground = QColor::fromRgbF(label.redF() * alpha + background.redF() * (1 - alpha),
                                               label.greenF() * alpha + background.greenF() * (1 - alpha),
                                               label.blueF() * alpha + background.blueF() * (1 - alpha));
    return {13, foreground, background, theme.scheme()};
}

void ActiveSessionArea::setTheme(const Theme &theme) {
    theme_ = theme;
    if (terminal_) {
        terminal_->setAppearance(terminalAppearance(theme_));
    }
}

void ActiveSessionArea::follow() {
    TerminalViewModel *session = nullptr;
    for (TerminalViewModel *candidate : store_.sessions()) {
        // The active session must not be null while the list has entries; with an empty list this
        // is never reached.
        if (candidate->id() == store_.active()->id()) {
            session = candidate;
        }
    }
    const QUuid id = session != nullptr ? session->id() : QUuid();
    // The id alone is not enough: if the view was destroyed elsewhere, terminal_ is null and the
    // view has to be built again.
    if (id == shownID_ && (terminal_ || session == nullptr)) {
        return;
    }
    shownID_ = id;
    // Asked before the deletion, which would take the focus away with the old view.
    const bool hadFocus = terminal_ && terminal_->isAncestorOf(QApplication::focusWidget());
    if (terminal_) {
        // The session keeps its view and shell; only this host goes.
        delete terminal_.data();
    }
    if (session == nullptr) {
        return;
    }
    session->startSessionIfNeeded();
    terminal_ = new TerminalEmulatorView(session->bridge(), terminalAppearance(theme_), this);
    layout()->addWidget(terminal_);
    setFocusProxy(terminal_);
    if (hadFocus) {
        terminal_->setFocus();
    }
}

} // namespace korvane
