#include "Views/MainWindow.h"

#include "Views/SnapshotHelper.h"
#include "Views/WebReadyWindow.h"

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
    // Any card may become a web pane: the window is made for one from the
    // start rather than being remade under the user when the first page
    // opens.
    prepareForWebViews(*this);
    // The test harness rides along with every window; it stays idle unless
    // KORVANE_TEST_HARNESS=1.
    new SnapshotHelper(this);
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

void MainWindow::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    emit shown();
}

void MainWindow::closeEvent(QCloseEvent *event) {
    emit closing();
    QMainWindow::closeEvent(event);
}

} // namespace korvane
