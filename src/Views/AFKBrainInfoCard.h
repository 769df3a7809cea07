#pragma once

#include "Views/Theme.h"

#include <QWidget>

class QLabel;

namespace korvane {

class SessionStore;

// What the brain is, in the sidebar control's info popover, and which tool
// and model it runs on while the selected tool is installed.
class AFKBrainInfoCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 280;

    AFKBrainInfoCard(SessionStore &store, const Theme &theme, QWidget *parent = nullptr);

    // Null while the selected tool is not installed.
    QLabel *usageLine() const { return usage_; }
    // "Now using <name> · <model>.", from the selected tool's detection;
    // empty when that tool is not installed.
    static QString usageText(const SessionStore &store);

private:
    QLabel *usage_ = nullptr;
};

} // namespace korvane
