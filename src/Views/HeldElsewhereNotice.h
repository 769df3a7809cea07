#pragma once

#include <QMessageBox>
#include <QString>

class QAbstractButton;

namespace korvane {

// The window of a launch that found another copy running on its settings
// file and could not reach it to bring that copy's window forward: it says
// so, and that this copy ends without touching the settings. Shown before
// anything of the settings is read; closing it ends the launch.
class HeldElsewhereNotice : public QMessageBox {
    Q_OBJECT
public:
    HeldElsewhereNotice(const QString &filePath, const QString &reason, QWidget *parent = nullptr);

    static QString title();
    // The words shown for the settings file at `filePath`, whose running
    // copy could not be reached for `reason`.
    static QString message(const QString &filePath, const QString &reason);

    QAbstractButton *quitButton() const { return quit_; }

private:
    QAbstractButton *quit_ = nullptr;
};

} // namespace korvane
