#include "Views/AppScene.h"

#include "Models/HarnessReceiver.h"
#include "Models/SessionStore.h"
#include "Services/RemoteConnector.h"
#include "Services/SystemAppearance.h"
#include "Views/ActiveSessionArea.h"
#include "Views/AppCommands.h"
#include "Views/AppDelegate.h"
#include "Views/AppMenus.h"
#include "Views/ApplicationStyle.h"
#include "Views/MainWindow.h"
#include "Views/RootView.h"

#include <QApplication>
#include <QMenuBar>

namespace korvane {

AppScene::AppScene(SystemAppearance &systemAppearance, std::unique_ptr<SessionStore> store, QObject *parent)
    : QObject(parent), store_(store ? std::move(store) : std::make_unique<SessionStore>()),
      delegate_(new AppDelegate(this)), window_(std::make_unique<MainWindow>()) {
    QApplication::setQuitOnLastWindowClosed(true);
    new HarnessReceiver(*store_);

    rootView_ = new RootView(*store_);
    rootView_->setSystemScheme(systemAppearance.scheme());
    connect(&systemAppearance, &SystemAppearance::schemeChanged, rootView_, &RootView::setSystemScheme);
    applyApplicationStyle(rootView_->theme());
    connect(rootView_, &RootView::themeChanged, this, [](const Theme &theme) { applyApplicationStyle(theme); });

    // Until the sidebar and the stage land, the working area is the active
    // session's terminal.
    SessionStore *hub = store_.get();
    RootView *root = rootView_;
    rootView_->setScreen(RootScreen::workingArea, [hub, root] {
        auto *area = new ActiveSessionArea(*hub, root->theme());
        connect(root, &RootView::themeChanged, area, &ActiveSessionArea::setTheme);
        return area;
    });
    window_->setWorkingAreaContent(rootView_);

    buildAppMenus(*window_->menuBar(), [hub](AppCommand command) { performAppCommand(*hub, command); });
    connect(window_.get(), &MainWindow::shown, this, &AppScene::windowShown);
}

AppScene::~AppScene() {
    // The window and its views refer to the hub: they go first.
    window_.reset();
}

void AppScene::show() {
    window_->show();
    if (LayerStack *working = rootView_->workingLayer()) {
        if (QWidget *area = working->layer(RootView::layerKey(RootScreen::workingArea))) {
            area->setFocus();
        }
    }
}

void AppScene::windowShown() {
    delegate_->setStore(store_.get());
    store_->remote().restoreSession();
}

} // namespace korvane
