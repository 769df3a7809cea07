#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace korvane {

class CapsuleButton;

// What an empty pane of a split shows: an invitation to drag a terminal in,
// and a button that opens a new terminal straight into the pane.
class EmptyPanePlaceholder : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kPrompt = "Drag a terminal here";
    static constexpr const char *kNewTerminal = "New terminal";

    EmptyPanePlaceholder(int paneIndex, std::function<void(int paneIndex)> onNewTerminal, QWidget *parent = nullptr);

    int paneIndex() const { return paneIndex_; }
    void setPaneIndex(int paneIndex) { paneIndex_ = paneIndex; }
    CapsuleButton *newTerminalButton() const { return newTerminal_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyColors();

    int paneIndex_;
    QLabel *prompt_;
    CapsuleButton *newTerminal_;
};

} // namespace korvane
