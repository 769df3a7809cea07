#pragma once

#include "Services/CLIProvider.h"
#include "Views/Theme.h"
#include "Views/ThemeInks.h"
#include "Views/Themed.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace korvane {

class RefreshButton;
class SessionStore;

// The "Brain: AI CLI" sheet: every catalogued agent tool in catalogue order
// with whether it is installed (its path) or not (its hint and guide), the
// selected one highlighted. "Use" selects an installed tool and the sheet
// stays; "Refresh" only detects again; "Done" (also Return, and Escape)
// closes the sheet. A footer warns while the selected tool is not installed.
class CLIPickerView : public QWidget, public Themed {
    Q_OBJECT
public:
    static constexpr int kSize = 540;

    CLIPickerView(SessionStore &store, const Theme &theme, QWidget *parent = nullptr);
    ~CLIPickerView() override;

    bool isRefreshing() const { return refreshing_; }
    void setTheme(const Theme &theme) override;
    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void build();
    QWidget *buildRow(const CLIProvider &provider, QWidget *parent);
    void showState();
    void refresh();
    void dismiss();

    SessionStore &store_;
    Theme theme_;
    ThemeInks inks_;
    bool refreshing_ = false;
    QVBoxLayout *rows_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QWidget *warning_ = nullptr;
    RefreshButton *refreshButton_ = nullptr;
};

} // namespace korvane
