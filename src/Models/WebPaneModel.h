#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace korvane {

class GoalEngine;

// The embedded web pane of a session (or of the finished-site self-test):
// its own model engine, the generation counter that drops stale work, and
// its web view, which is made only when the pane is first shown so that a
// session that never browses pays nothing for it.
class WebPaneModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool working READ working WRITE setWorking NOTIFY workingChanged)
public:
    explicit WebPaneModel(QObject *parent = nullptr);
    ~WebPaneModel() override;

    // The engine of the pane's site edits, logged under "Web".
    GoalEngine &engine() const { return *engine_; }

    // Advancing it makes the pane drop the results of work started before.
    qint64 generation() const { return generation_; }
    void advanceGeneration() { ++generation_; }

    // A prompt-driven edit of the site is under way.
    bool working() const { return working_; }
    void setWorking(bool working);

    // The web view, or null while the pane was never shown.
    QWidget *webView() const { return webView_; }

signals:
    void workingChanged();

private:
    std::unique_ptr<GoalEngine> engine_;
    qint64 generation_ = 0;
    bool working_ = false;
    QPointer<QWidget> webView_;
};

} // namespace korvane
