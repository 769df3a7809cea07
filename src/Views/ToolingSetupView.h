#pragma once

#include "Models/ToolingSetup.h"
#include "Views/Theme.h"
#include "Views/Themed.h"

#include <QWidget>

class QAbstractButton;
class QLabel;
class QVariantAnimation;

namespace korvane {

class SessionStore;

// The toolchain card laid over the whole window while the hub has a pending
// setup: what is missing, the command that installs it, Skip, and the
// install button (Return) that runs the command in a terminal the user can
// watch. Where no command can install the toolchain here (iOS needs macOS)
// the card says so and offers Skip alone. Only its two buttons dismiss it.
class ToolingSetupView : public QWidget, public Themed {
    Q_OBJECT
public:
    static constexpr int kWidth = 460;

    ToolingSetupView(SessionStore &store, const ToolingSetup &setup, const Theme &theme, QWidget *parent = nullptr);
    ~ToolingSetupView() override;

    void setTheme(const Theme &theme) override;

    // "Install Android SDK", "Install iOS Simulator tools".
    static QString installLabel(ToolingSetup::Kind kind);
    // "candybarphone", "iphone".
    static QString symbol(ToolingSetup::Kind kind);

    const ToolingSetup &setup() const { return setup_; }
    // Null when the toolchain cannot be installed here.
    QAbstractButton *installButton() const { return install_; }
    QAbstractButton *skipButton() const { return skip_; }
    QLabel *commandLabel() const { return command_; }
    // The breathing of the icon's circle, running while the card is shown.
    QVariantAnimation *pulse() const { return pulse_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    class PulseIcon;
    class CommandLine;

    // Makes the card's content for the current setup, replacing any.
    void build();

    SessionStore &store_;
    ToolingSetup setup_;
    Theme theme_;
    QWidget *content_ = nullptr;
    PulseIcon *icon_ = nullptr;
    QLabel *command_ = nullptr;
    QAbstractButton *skip_;
    QAbstractButton *install_ = nullptr;
    QVariantAnimation *pulse_;
};

} // namespace korvane
