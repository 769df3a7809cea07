#pragma once

#include "Views/Theme.h"
#include "Views/ThemeInks.h"
#include "Views/Themed.h"

#include <QList>
#include <QWidget>

#include <functional>

class QAbstractButton;

namespace korvane {

class SessionStore;

// The list in the sidebar control's brain popover: one row per installed
// agent tool, the selected one checked, and a way to set up another tool
// while any is missing. Choosing closes the popover through `close`.
class AFKBrainPicker : public QWidget, public Themed {
    Q_OBJECT
public:
    static constexpr int kWidth = 230;

    struct Row {
        QString providerID;
        bool selected = false;
        QAbstractButton *button = nullptr;
    };

    AFKBrainPicker(SessionStore &store, const Theme &theme, std::function<void()> close, QWidget *parent = nullptr);

    void setTheme(const Theme &theme) override { inks_.repaint(theme); }

    const QList<Row> &rows() const { return rows_; }
    // Null while every catalogue tool is installed.
    QWidget *divider() const { return divider_; }
    QAbstractButton *setupButton() const { return setupButton_; }

private:
    SessionStore &store_;
    std::function<void()> close_;
    QList<Row> rows_;
    QWidget *divider_ = nullptr;
    QAbstractButton *setupButton_ = nullptr;
    ThemeInks inks_;
};

} // namespace korvane
