#pragma once

#include "Models/AFKMode.h"
#include "Views/Theme.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace korvane {

// The digest laid over an attached terminal's card while the run's
// summaries show: what the run knows of the terminal, at a glance. It keeps
// no state, starts nothing and writes nothing; a click on it is reported to
// the card that hosts it. Its colours are fixed: the same on light and dark
// cards.
class AFKTerminalSummary : public QWidget {
    Q_OBJECT
public:
    using State = AFKMode::TerminalAFKState;

    // What a state shows, by one rule in which completion wins over a
    // blocker (an empty blocker text still counts as one).
    struct Face {
        ThemeColor color;
        QString symbol;
        QString badge;    // the status word, with the pass once one has judged the terminal
        QString headline; // the blocker while there is one, else the progress
        bool showsInstruction;
        bool showsChecks;

        bool operator==(const Face &) const = default;
    };
    static Face faceOf(const State &state);

    // No state yet: the loading face.
    AFKTerminalSummary(const std::optional<State> &state, const Theme &theme, QWidget *parent = nullptr);

    // The digest of another state (the host's terminal was judged again).
    void setState(const std::optional<State> &state);
    const std::optional<State> &state() const { return state_; }

    // The fixed colour of a role, whatever the card's scheme.
    static QColor fixedColor(ThemeColor role);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *makeLoadingFace();
    QWidget *makeStateFace(const State &state);

    std::optional<State> state_;
    Theme theme_;
    bool pressed_ = false;
};

} // namespace korvane
