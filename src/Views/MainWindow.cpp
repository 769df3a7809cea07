#include "Views/MainWindow.h"

#include <QCloseEvent>

namespace korvane {

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Korvane"));
    setMinimumSize(kMinimumSize);
    resize(kDefaultSize);
    auto *surface = new QWidget(this);
    surface->setObjectName(QStringLiteral("workingArea"));
    setCentralWidget(surface);
}

void MainWindow::closeEvent(QCloseEvent *event) {
    emit closing();
    QMainWindow::closeEvent(event);
}

} // namespace korvane
