/*
 * Turns the application's aboutToQuit signal into a single shutdown of the hub, so the application
 * object must exist before the delegate is constructed.
 */
#include "Views/AppDelegate.h"

#include "Models/SessionStore.h"

#include <QCoreApplication>

namespace korvane {

AppDelegate::AppDelegate(QObject *parent) : QObject(parent) {
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
}

void AppDelegate::setStore(SessionStore *store) {
    store_ = store;
}

void AppDelegate::applicationWillTerminate() {
    // A call without a hub leaves the flag unset, so a later call can still shut one down.
    if (terminated_ || !store_) {
        return;
    }
    // Set before the shutdown, so a call arriving during shutdownAll() does nothing.
    terminated_ = true;
    store_->shutdownAll();
    emit terminated();
}

} // namespace korvane
