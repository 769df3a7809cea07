#include "Views/WebReadyWindow.h"

#include <QBackingStore>
#include <QOpenGLContext>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformbackingstore.h>

namespace korvane {

namespace {

// The context the browser engine shares is made with the application where
// the platform draws with OpenGL at all; where it does not (the offscreen
// platform) no web page draws either, and windows stay as they are.
bool platformDrawsWebViews() {
    const QOpenGLContext *shared = QOpenGLContext::globalShareContext();
    return shared != nullptr && shared->isValid();
}

} // namespace

void prepareForWebViews(QWidget &window) {
    if (!platformDrawsWebViews() || !window.isWindow() || window.testAttribute(Qt::WA_WState_Created)) {
        return;
    }
    // Asking for a native window makes the window object now, before the
    // native window itself, so its surface can still be chosen.
    window.setAttribute(Qt::WA_NativeWindow);
    if (QWindow *handle = window.windowHandle()) {
        handle->setSurfaceType(QSurface::OpenGLSurface);
    }
}

void composeWebViews(QWidget &widget) {
    QWidget *window = widget.window();
    if (!platformDrawsWebViews() || window->windowHandle() == nullptr ||
        window->windowHandle()->surfaceType() != QSurface::OpenGLSurface) {
        return; // a window not prepared is remade by the toolkit itself
    }
    QBackingStore *store = window->backingStore();
    if (store == nullptr || store->handle() == nullptr || store->handle()->rhi() != nullptr) {
        return;
    }
    // What the toolkit gives a window made with a texture widget in it: the
    // window then composes through this as soon as the view's texture joins.
    store->handle()->setRhiConfig(QPlatformBackingStoreRhiConfig(QPlatformBackingStoreRhiConfig::OpenGL));
}

} // namespace korvane
