#pragma once

#include "Models/WebPaneModel.h"

#include <QUrl>

#include <optional>

namespace korvane {

// Puts a web pane into the states that loads, edits and undos leave it in,
// without a browser engine.
struct WebPaneModelTestAccess {
    // What a successful site edit leaves behind.
    static void setUndoState(WebPaneModel &pane, const QString &folder) {
        pane.preEditDir_ = folder;
        pane.canUndo_ = true;
        emit pane.canUndoChanged();
    }
    static std::optional<QString> preEditDir(const WebPaneModel &pane) { return pane.preEditDir_; }
    // Every copy taken before an edit fails.
    static void failCaptures(WebPaneModel &pane) {
        pane.captureSnapshot_ = [](const QString &) { return std::optional<WebProjectSnapshot>(); };
    }
    static void setLoaded(WebPaneModel &pane, const std::optional<QUrl> &url) { pane.setLoadedURL(url); }
    static void setLoading(WebPaneModel &pane, bool loading) { pane.setIsLoading(loading); }
    static void setHistory(WebPaneModel &pane, bool back, bool forward) {
        pane.setCanGoBack(back);
        pane.setCanGoForward(forward);
    }
    static void setError(WebPaneModel &pane, const std::optional<QString> &error) { pane.setLastError(error); }
    static void setStatus(WebPaneModel &pane, const QString &line) { pane.setStatusLine(line); }
    static void setFolder(WebPaneModel &pane, const std::optional<QString> &folder) { pane.setProjectDir(folder); }
};

} // namespace korvane
