#include "Views/MainWindow.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace korvane {

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Korvane"));
    setMinimumSize(kMinimumSize);
    resize(kDefaultSize);
    auto *surface = new QWidget(this);
    surface->setObjectName(QStringLiteral("workingArea"));
    auto *layout = new QVBoxLayout(surface);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(surface);
}

void MainWindow::setWorkingAreaContent(QWidget *content) {
    QLayout *layout = centralWidget()->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->deleteLater();
        }
        delete item;
    }
    layout->addWidget(content);
}

void MainWindow::closeEvent(QCloseEvent *event) {
    emit closing();
    QMainWindow::closeEvent(event);
}

} // namespace korvane
