#pragma once

#include <QMainWindow>

namespace korvane {

// The one application window. Its working area is filled by the screens that
// the hub maps in; until then it is an empty surface of the right size.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize kMinimumSize{720, 460};
    static constexpr QSize kDefaultSize{980, 660};

    explicit MainWindow(QWidget *parent = nullptr);

    // Fills the working area with `content` (the window takes ownership),
    // replacing what was there.
    void setWorkingAreaContent(QWidget *content);

signals:
    void closing();
    // The window's content went on screen (again).
    void shown();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
};

} // namespace korvane
