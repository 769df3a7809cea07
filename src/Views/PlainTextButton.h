#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

namespace korvane {

// A button that is only text, without any chrome: one run, or several runs
// of their own font and colour set side by side on one line ("New here?"
// and " Create one"). Its text is the runs joined.
class PlainTextButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Run {
        QString text;
        QFont font;
        QColor ink;

        bool operator==(const Run &) const = default;
    };

    explicit PlainTextButton(const QList<Run> &runs, QWidget *parent = nullptr);

    const QList<Run> &runs() const { return runs_; }
    void setRuns(const QList<Run> &runs);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<Run> runs_;
};

} // namespace korvane
