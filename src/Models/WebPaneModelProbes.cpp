// The web pane's looks into its page: the render probe with its verdict and
// the page summary. Both run in the page's main frame, in the application's
// own script world, where nothing the page's scripts define or replace is
// seen, and answer with JSON text. The error count in their answers is the
// page's own count of script errors (WebPanePage::scriptErrors), written into
// the script: the page cannot reach it.
#include "Models/WebPaneModel.h"

#include "Services/WebPanePage.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <cmath>

namespace korvane {

namespace {

// The body's size, the length of its trimmed text, and the error count (%1).
// A page without a doctype is laid out in quirks mode, where a body of
// automatic height is stretched to the window: there its height is that of
// what it holds, as a body in standards mode measures.
const QString kRenderProbe = QStringLiteral(R"JS((function () {
  var errors = %1;
  var body = document.body;
  if (!body) { return JSON.stringify({h: 0, w: 0, text: 0, err: errors}); }
  var box = body.getBoundingClientRect();
  var height = box.height;
  if (document.compatMode === 'BackCompat') {
    var contents = document.createRange();
    contents.selectNodeContents(body);
    height = Math.min(height, contents.getBoundingClientRect().height);
  }
  return JSON.stringify({h: Math.round(height), w: Math.round(box.width),
                         text: (body.innerText || '').trim().length, err: errors});
})())JS");

// What the page holds, for a model judging it against a request; %1 is the
// error count.
const QString kPageSummary = QStringLiteral(R"JS((function () {
  var body = document.body;
  var text = body ? (body.innerText || '').trim() : '';
  var count = function (selector) {
    try { return document.querySelectorAll(selector).length; } catch (e) { return 0; }
  };
  var headings = [];
  var found = document.querySelectorAll('h1,h2,h3');
  for (var i = 0; i < found.length && headings.length < 25; i++) {
    var heading = (found[i].innerText || '').trim();
    if (heading) { headings.push(heading); }
  }
  var webgl = false;
  var canvases = document.querySelectorAll('canvas');
  for (var j = 0; j < canvases.length && !webgl; j++) {
    var context = null;
    try { context = canvases[j].getContext('webgl'); } catch (e) { context = null; }
    if (!context) {
      try { context = canvases[j].getContext('webgl2'); } catch (e) { context = null; }
    }
    webgl = !!context;
  }
  return JSON.stringify({
    title: document.title || '',
    textLen: text.length,
    text: text.substring(0, 1800),
    height: body ? Math.round(body.getBoundingClientRect().height) : 0,
    headings: headings,
    counts: {buttons: count('button'), links: count('a'), inputs: count('input,textarea,select'),
             forms: count('form'), images: count('img'), canvas: count('canvas'),
             sections: count('section'), navs: count('nav'), videos: count('video')},
    webgl: webgl,
    errors: %1
  });
})())JS");

// The largest magnitude a JSON number holds exactly.
constexpr double kLargestExactWhole = 9007199254740992.0;

std::optional<qint64> wholeNumber(const QJsonValue &value) {
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::floor(number) != number || std::fabs(number) > kLargestExactWhole) {
        return std::nullopt;
    }
    return static_cast<qint64>(number);
}

// Evaluates `script` in the application's world of the page and hands its
// answer to `read` exactly once; the engine answers a page that goes away
// with an empty value.
template <typename Result, typename Read>
QFuture<Result> evaluate(QWebEngineView *view, const QString &script, Read read) {
    if (view == nullptr) {
        return QtFuture::makeReadyFuture(read(QVariant()));
    }
    auto promise = std::make_shared<QPromise<Result>>();
    promise->start();
    QFuture<Result> answer = promise->future();
    view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [promise, read](const QVariant &value) {
        if (promise->future().isFinished()) {
            return;
        }
        promise->addResult(read(value));
        promise->finish();
    });
    return answer;
}

} // namespace

WebPaneModel::RenderHealth WebPaneModel::classifyRender(qint64 height, qint64 width, qint64 textLen,
                                                        qint64 errorCount) {
    if (textLen <= 0 && (height < 4 || width <= 0)) {
        return RenderHealth::blank();
    }
    if (errorCount > 0) {
        return RenderHealth::scriptError(errorCount);
    }
    return RenderHealth::ok();
}

WebPaneModel::RenderHealth WebPaneModel::renderHealthFromProbe(const QVariant &answer) {
    if (answer.typeId() != QMetaType::QString) {
        return RenderHealth::unknown();
    }
    const QJsonDocument document = QJsonDocument::fromJson(answer.toString().toUtf8());
    if (!document.isObject()) {
        return RenderHealth::unknown();
    }
    const QJsonObject members = document.object();
    for (auto member = members.begin(); member != members.end(); ++member) {
        if (!wholeNumber(member.value())) {
            return RenderHealth::unknown();
        }
    }
    const auto read = [&members](const char *key) {
        return wholeNumber(members.value(QLatin1String(key))).value_or(0);
    };
    return classifyRender(read("h"), read("w"), read("text"), read("err"));
}

QString WebPaneModel::renderVerdictLine(const RenderHealth &health) {
    switch (health.kind) {
    case RenderHealth::Kind::ok:
        return QStringLiteral("✓ Page renders OK. No script errors.");
    case RenderHealth::Kind::blank:
        return QStringLiteral("⚠︎ Page looks blank (no visible content).");
    case RenderHealth::Kind::scriptError:
        return QStringLiteral("⚠︎ ") + QString::number(health.scriptErrors) +
               QStringLiteral(" script error(s) on this page.");
    case RenderHealth::Kind::unknown:
        break;
    }
    return QStringLiteral("Couldn't introspect this page.");
}

qint64 WebPaneModel::scriptErrorCount() const {
    return page_ ? page_->scriptErrors() : 0;
}

QFuture<WebPaneModel::RenderHealth> WebPaneModel::checkRenderHealth() {
    return evaluate<RenderHealth>(webView_, kRenderProbe.arg(scriptErrorCount()), &WebPaneModel::renderHealthFromProbe);
}

void WebPaneModel::runRenderCheck() {
    if (!loadedURL_ || working_ || detached_) {
        return;
    }
    setStatusLine(QStringLiteral("Testing the page…"));
    checkRenderHealth().then(this, [this](const RenderHealth &health) {
        if (!detached_) {
            setStatusLine(renderVerdictLine(health));
        }
    });
}

QFuture<QString> WebPaneModel::domSummary() {
    return evaluate<QString>(webView_, kPageSummary.arg(scriptErrorCount()), [](const QVariant &value) {
        return value.typeId() == QMetaType::QString ? value.toString() : QString();
    });
}

} // namespace korvane
