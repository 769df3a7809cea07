#pragma once

#include "Views/Theme.h"
#include "Views/ThemeInks.h"
#include "Views/Themed.h"

#include <QWidget>

class QLabel;

namespace korvane {

class SessionStore;

// What the brain is, in the sidebar control's info popover, and which tool
// and model it runs on while the selected tool is installed.
class AFKBrainInfoCard : public QWidget, public Themed {
    Q_OBJECT
public:
    static constexpr int kWidth = 280;

    AFKBrainInfoCard(SessionStore &store, const Theme &theme, QWidget *parent = nullptr);

    void setTheme(const Theme &theme) override { inks_.repaint(theme); }

    // Null while the selected tool is not installed.
    QLabel *usageLine() const { return usage_; }
    // "Now using <name> · <model>.", from the selected tool's detection;
    // empty when that tool is not installed.
    static QString usageText(const SessionStore &store);

private:
    QLabel *usage_ = nullptr;
    ThemeInks inks_;
};

} // namespace korvane
