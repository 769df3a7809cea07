// Prompt-driven edits of the bound site folder, with one level of undo.
#include "Models/WebPaneModel.h"

#include "Models/AssignIfChanged.h"
#include "Services/GoalEngine.h"

#include <QFutureWatcher>
#include <QTimer>
#include <QWebEngineView>

namespace korvane {

namespace {

// From the reload request, not from the end of the load.
constexpr std::chrono::milliseconds kRenderCheckDelay{1200};

} // namespace

// The guards come before any change of state, so a refused request leaves the prompt and the undo
// copy alone. After them the work is a chain: the folder is copied on a pool thread, the engine
// edits it, and editFinished() takes the answer back on this object's thread.
void WebPaneModel::improveWithPrompt() {
    const QString request = prompt_.trimmed();
    if (request.isEmpty()) {
        return;
    }
    if (!engine_->isAvailable()) {
        setStatusLine(QStringLiteral("No AI CLI installed. Set one up from the sidebar brain."));
        return;
    }
    if (!projectDir_) {
        setStatusLine(QStringLiteral("Open a local site (a file path or file://) so the brain can edit its source."));
        return;
    }
    // One edit or undo at a time; the status line stays that of the running one.
    if (working_) {
        return;
    }
    setWorking(true);
    setStatusLine(QStringLiteral("Brain is editing the site…"));
    // The continuations compare this number with generation_, so an answer that arrives after a
    // newer operation has begun is dropped.
    const qint64 edit = ++generation_;
    const QString folder = *projectDir_;

    // The pool thread gets its own copies of the function and the folder and never reads this
    // object.
    const auto capture = captureSnapshot_;
    QtFuture::makeReadyFuture()
        .then(QtFuture::Launch::Async, [capture, folder] { return capture(folder); })
        .then(this, [this, edit, request, folder](const std::optional<WebProjectSnapshot> &snapshot) {
            // Checked before the engine is called, so a superseded request does not start editing
            // the folder.
            if (generation_ != edit) {
                return;
            }
            const QString url = loadedURL_ ? loadedURL_->toString() : QString();
            engine_->improveWebsite(request, folder, pageTitle_, url)
                .then(this, [this, edit, snapshot, folder](const std::optional<QString> &answer) {
                    if (generation_ == edit) {
                        editFinished(answer, snapshot, folder);
                    }
                });
        });
}

// Without an answer only the working flag and the status line change: the prompt stays for
// rephrasing, and an earlier undo stays available.
void WebPaneModel::editFinished(const std::optional<QString> &answer, std::optional<WebProjectSnapshot> snapshot,
                                const QString &folder) {
    setWorking(false);
    if (!answer) {
        setStatusLine(QStringLiteral("The brain couldn't apply that change. Try rephrasing."));
        return;
    }
    if (snapshot) {
        preEditSnapshot_ = std::move(snapshot);
        // Undo restores into this folder rather than into whatever projectDir_ names by then.
        preEditDir_ = folder;
        assignIfChanged(this, canUndo_, true, &WebPaneModel::canUndoChanged);
    } else {
        // Without a copy of the folder as it was there is nothing to undo
        // to, and the undo of an earlier edit no longer fits the folder.
        clearUndo();
    }
    assignIfChanged(this, lastSummary_, *answer, &WebPaneModel::lastSummaryChanged);
    setStatusLine(QStringLiteral("Done. Reloading preview"));
    setPrompt(QString());
    if (webView_) {
        webView_->reload();
    }
    scheduleRenderCheck();
}

void WebPaneModel::scheduleRenderCheck() {
    // Read, not raised: the check belongs to the edit just finished, and any later edit or undo
    // makes it stale.
    const qint64 started = generation_;
    if (!webView_) {
        // With no view there is no load to wait for; the probe then answers unknown and the status
        // line stays.
        checkRenderAfterScriptsRan(started);
        return;
    }
    // The verdict is of the edited page: the look waits for the reload to
    // end, as a busy machine may take longer to reload than the scripts are
    // given, and the page it would look at then is still the old one.
    auto reloaded = std::make_shared<QMetaObject::Connection>();
    *reloaded = connect(this, &WebPaneModel::loadEnded, this, [this, reloaded, started](bool) {
        // One load end is enough; left connected, every later navigation would start another
        // check. The lambda reaches its own connection through the shared pointer, as the handle
        // exists only once connect() has returned.
        disconnect(*reloaded);
        checkRenderAfterScriptsRan(started);
    });
}

void WebPaneModel::checkRenderAfterScriptsRan(qint64 started) {
    // The wait starts at this call, which with a view comes after loadEnded.
    QTimer::singleShot(kRenderCheckDelay, this, [this, started] {
        if (generation_ != started || working_) {
            return;
        }
        checkRenderHealth().then(this, [this, started](const RenderHealth &health) {
            // Tested again because the probe answers asynchronously, and a newer operation may
            // have set its own status meanwhile.
            if (generation_ != started) {
                return;
            }
            switch (health.kind) {
            case RenderHealth::Kind::ok:
                setStatusLine(QStringLiteral("Applied. Page renders OK. ") + lastSummary_);
                break;
            case RenderHealth::Kind::blank:
                setStatusLine(QStringLiteral("⚠︎ Page looks blank after the edit. Consider Undo."));
                break;
            case RenderHealth::Kind::scriptError:
                setStatusLine(QStringLiteral("⚠︎ %1 script error(s) after the edit. Consider Undo.")
                                  .arg(health.scriptErrors));
                break;
            // No verdict, so the "Done" line from editFinished() is kept.
            case RenderHealth::Kind::unknown:
                break;
            }
        });
    });
}

void WebPaneModel::undoLastImprove() {
    if (!preEditSnapshot_ || !preEditDir_ || working_) {
        return;
    }
    setWorking(true);
    setStatusLine(QStringLiteral("Reverting…"));
    // Raising the number also silences a render check still pending from the edit being undone.
    const qint64 undo = ++generation_;
    const WebProjectSnapshot snapshot = *preEditSnapshot_;
    const QString folder = *preEditDir_;

    QtFuture::makeReadyFuture()
        .then(QtFuture::Launch::Async, [snapshot, folder] { return snapshot.restore(folder); })
        .then(this, [this, undo](const WebProjectSnapshot::RestoreCounts &counts) {
            if (generation_ != undo) {
                return;
            }
            setWorking(false);
            // One level only: with the copy gone, a second call returns at the first guard.
            clearUndo();
            QString line = QStringLiteral("Reverted %1 file(s)").arg(counts.restored);
            // Three files restored and one removed read "Reverted 3 file(s), removed 1 new
            // file(s)"; with none removed the second part is left out.
            if (counts.removed >= 1) {
                line += QStringLiteral(", removed %1 new file(s)").arg(counts.removed);
            }
            setStatusLine(line);
            if (webView_) {
                webView_->reload();
            }
        });
}

} // namespace korvane
