#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace korvane {

class CapsuleButton;

// Shown in place of the stage while no terminal is open: a way to open one
// or to restore a workspace.
class EmptyWorkspacePlaceholder : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kTitle = "No terminals open";
    static constexpr const char *kSubtitle = "Open one to get started, or pick a workspace to restore.";

    EmptyWorkspacePlaceholder(std::function<void()> onNewTerminal, std::function<void()> onWorkspaces,
                              QWidget *parent = nullptr);

    CapsuleButton *newTerminalButton() const { return newTerminal_; }
    CapsuleButton *workspacesButton() const { return workspaces_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyColors();

    QLabel *symbol_;
    QLabel *title_;
    QLabel *subtitle_;
    CapsuleButton *newTerminal_;
    CapsuleButton *workspaces_;
};

} // namespace korvane
